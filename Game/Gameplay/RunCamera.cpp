/*
 * Moves the run camera once per frame in a fixed order: the intro check, the follow, the shake
 * offset, then the grid object that trails the camera. The follow places a pivot on the target
 * first and derives the camera's place and view from it, so the pivot has to be current before the
 * camera moves. Reset, StartIntro and EndIntro put that state into a known position between
 * phases, while Shake only fills in values that later frames use up. A second, independent script
 * at the end mirrors one camera onto another.
 */
#include "Game/Gameplay/RunCamera.h"

#include <cmath>
#include <string>

#include "Game/Gameplay/DebugDraw.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/ScreenBase.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/input/Input.h"
#include "ScriptAPI/math/Mathf.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

using KemraEngine::Vector3;

RunCamera* RunCamera::Instance = nullptr;

namespace
{
constexpr const char* kMissingCameraText = "RunCamera: no Camera on ";

// Gives null when the controller is not live, so callers need to test only one pointer and the
// camera also works without a run.
RunController* Run()
{
    return Game::IsLive(RunController::Instance) ? RunController::Instance : nullptr;
}
}

void RunCamera::Construct()
{
    GameEntity::Construct();
    introDuration = 8.0f;
    startPosition = Vector3(90.0f, 110.0f, 150.0f);
    runViewPosition = Vector3(0.0f, 10.0f, 86.0f);
    shakeFrequency = 1.0f;
    // The live offsets start equal to their ground settings, which is the case Follow picks when
    // neither the override nor a jump applies.
    upOffset = groundUp = 31.0f;
    backDistance = groundBack = 40.0f;
    heightOffset = groundHeight = 14.0f;
    airUp = 35.0f;
    airBack = 45.0f;
    airHeight = 12.0f;
    overrideUp = 45.0f;
    overrideBack = 60.0f;
    overrideHeight = 10.0f;
}

// Raises a null reference when no pivot is set, which is why Awake, Start, Reset and Update test
// pivot before they get here.
KemraEngine::Transform* RunCamera::PivotTransform()
{
    if (!pivot)
        Game::RaiseNullReference();
    return static_cast<KemraEngine::Transform*>(pivot->get_transform());
}

void RunCamera::LookAtPivot()
{
    OwnTransform()->LookAt(PivotTransform());
}

void RunCamera::Awake()
{
    Instance = this;
    // The target is declared as a plain GameEntity, so its script class is checked before the
    // cast. For another kind of target player stays null, and Update falls back to the target's
    // own velocity.
    static covane::Class* playerClass = covane::ClassFromFullName(PlayerCharacter::kScriptTypeName);
    player = target && covane::ObjectIsInstanceOf(target.Get(), playerClass) ? static_cast<PlayerCharacter*>(target.Get())
                                                                             : nullptr;
    OwnTransform()->set_position(startPosition);
    if (pivot)
        LookAtPivot();
    childComponents = GetComponentsInChildren<KemraEngine::Renderer>(true);
}

void RunCamera::Start()
{
    Reset();
    // Reset has just put the camera at its run or follow position, so the start position has to be
    // set again after it, and the view turned again to match.
    OwnTransform()->set_position(startPosition);
    if (pivot)
        LookAtPivot();
    cameraComponent = GetComponent<KemraEngine::Camera>();
    const std::string text = kMissingCameraText + covane::StringToUTF8(get_gameObject()->get_name());
    DebugDraw::Assert(static_cast<bool>(cameraComponent), covane::StringNew(text.c_str()));
}

// Looks the component up on demand, so a call that comes before Start has stored it still works.
KemraEngine::Camera* RunCamera::GetCamera()
{
    if (!cameraComponent)
        cameraComponent = GetComponent<KemraEngine::Camera>();
    return cameraComponent.Get();
}

void RunCamera::Reset()
{
    ++resets;
    StopPath();
    introActive = shaking = shakePending = false;
    shakeTime = shakeDecay = shakeAmplitude = shakeDuration = 0.0f;
    shakeFrequency = 1.0f;
    // The same 31, 40 and 14 that Construct sets, written as literals and not read from the ground
    // settings.
    upOffset = 31.0f;
    backDistance = 40.0f;
    heightOffset = 14.0f;
    // The shake, path and offset state above is cleared in any case; only the placement below
    // needs both objects.
    if (!target || !pivot)
        return;
    KemraEngine::Transform* followed = target->OwnTransform();
    KemraEngine::Transform* centre = PivotTransform();
    const Vector3 at = followed->get_position();
    // The pivot takes the target's x and z but a fixed height, and its rotation, so that the
    // pivot's forward and up axes can be used to stand behind and above the target.
    centre->set_position(Vector3(at.x, groundHeight, at.z));
    centre->set_rotation(followed->get_rotation());
    RunController* run = Run();
    // In the intro the camera waits at the run view; otherwise it goes straight to its follow
    // place without easing. With the defaults, a target at the origin and pivot axes forward (0,
    // 0, 1) and up (0, 1, 0), the pivot is at (0, 14, 0) and the camera at (0, 45, -40).
    if (run != nullptr && run->intro)
        OwnTransform()->set_position(runViewPosition);
    else
        OwnTransform()->set_position(centre->get_position() - centre->get_forward() * groundBack + centre->get_up() * upOffset);
    LookAtPivot();
}

void RunCamera::StartIntro(bool skip)
{
    if (skip)
    {
        // Skipping goes directly to the end state of the intro, then fades the picture in over the
        // jump.
        EndIntro();
        if (!fadeScreen)
            Game::RaiseNullReference();
        fadeScreen->FadeInOver(0.0f, 0.25f);
        return;
    }
    OwnTransform()->set_position(startPosition);
    StopPath();
    // Two keys make up the flight: the start position at 0 and the run view at introDuration, by
    // default from (90, 110, 150) to (0, 10, 86) in 8 seconds.
    AddPathKeyAt(0.0f, startPosition.x, startPosition.y, startPosition.z, true);
    AddPathKeyAt(introDuration, runViewPosition.x, runViewPosition.y, runViewPosition.z, true);
    StartPath();
    introActive = true;
}

void RunCamera::EndIntro()
{
    introActive = false;
    PausePath();
    StopPath();
    OwnTransform()->set_position(runViewPosition);
    if (!player)
        return;
    // Starts the height tracking at the player's ground. From an old value Follow would have to
    // close the gap at its limited speed, and the camera would drift up or down as the run begins.
    trackedHeight = player->groundHeight;
    PlacePivotOnTarget();
}

void RunCamera::PlacePivotOnTarget()
{
    if (!target)
        Game::RaiseNullReference();
    const Vector3 at = target->OwnTransform()->get_position();
    PivotTransform()->set_position(Vector3(at.x, groundHeight, at.z));
}

void RunCamera::Shake(float amplitude, float duration, float frequency, float delay)
{
    // Written as a negated test so that NaN is turned away too. A duration above 0 also keeps the
    // division for shakeDecay valid.
    if (!(amplitude > 0.0f && duration > 0.0f))
        return;
    const float now = KemraEngine::Time::get_time();
    if (delay > 0.0f)
    {
        // A delayed request fills only the pending values and the start time, so a shake that is
        // already running goes on unchanged.
        pendingAmplitude = amplitude;
        pendingDuration = duration;
        pendingFrequency = frequency;
        pendingDelay = delay;
        shakePending = true;
        shakeStartTime = now + delay;
        return;
    }
    shaking = true;
    shakePending = false;
    shakeTime = 0.0f;
    // The strength falls in a straight line and reaches 0 after the duration: amplitude 6 over 3
    // seconds loses 2 per second. A new shake replaces the running one; the two are not added.
    shakeDecay = amplitude / duration;
    shakeAmplitude = amplitude;
    shakeDuration = duration;
    shakeFrequency = frequency;
    shakeStartTime = now;
}

// Strength 1 with a decay of 1 per second gives the one second. Unlike Shake, it leaves the
// pending request and shakeStartTime alone.
void RunCamera::StartCrashReaction()
{
    shaking = true;
    shakeTime = 0.0f;
    shakeDecay = shakeAmplitude = shakeDuration = shakeFrequency = 1.0f;
}

void RunCamera::Update()
{
    RunController* run = Run();
    // Returning before everything else freezes the follow and the shake together, so both go on
    // from the same state afterwards.
    if (run != nullptr && (run->IsHalted() || run->pauseResumeCountdown))
        return;
    CallStep();
    if (introActive)
        UpdateIntro();
    // The follow, unless the player is down or a revival waits.
    Vector3 speedReference(0.0f, 0.0f, 0.0f);
    bool airborne = false;
    bool follow = true;
    if (player)
    {
        // Only the level part of the player's velocity counts, so rising or falling in a jump does
        // not raise the camera's speed limit in Follow.
        speedReference = Vector3(player->velocity.x, 0.0f, player->velocity.z);
        airborne = player->jumping;
        follow = !player->isDown;
    }
    else if (target)
        speedReference = target->velocity;
    // During the resume countdown the follow is off and the camera is only turned to the pivot, a
    // few lines below.
    if (run != nullptr && run->resumeCountdown)
        follow = false;
    if (follow && target && pivot)
        Follow(speedReference, airborne);
    if (run != nullptr && run->resumeCountdown && pivot)
        LookAtPivot();
    // Comes after the follow and its LookAt, so the offset is added on top of this frame's
    // placement and is not turned away again. The grid object then uses the final position.
    StepShake();
    if (run != nullptr && run->running)
        SnapGridFollower();
}

void RunCamera::UpdateIntro()
{
    // While the path is moving, a click or touch skips the rest; StartIntro(true) clears
    // introActive through EndIntro. Once the path has stopped by itself, only the flag and the
    // fade screen are left to deal with.
    if (IsMoving())
    {
        if (KemraEngine::Input::GetMouseButtonDown(0) || KemraEngine::Input::get_touchCount() > 0)
            StartIntro(true);
        return;
    }
    introActive = false;
    if (fadeScreen)
        fadeScreen->CallHide();
}

void RunCamera::Follow(Vector3 speedReference, bool airborne)
{
    RunController* run = Run();
    KemraEngine::Transform* followed = target->OwnTransform();
    KemraEngine::Transform* centre = PivotTransform();
    centre->set_position(followed->get_position());
    centre->set_rotation(followed->get_rotation());
    float h;
    // The override wins over the airborne case, so a jump does not change the view while it is on.
    if (useOverride)
    {
        upOffset = overrideUp;
        backDistance = overrideBack;
        h = overrideHeight;
    }
    else if (airborne)
    {
        // dy is the height above the tracked ground, which still holds last frame's value here.
        // With the defaults and dy = 10, up is 40, back is 50 and the pivot offset 14.5, so the
        // view widens with the jump while the pivot rises by a quarter of it.
        const float dy = followed->get_position().y - trackedHeight;
        upOffset = airUp + dy * 0.5f;
        backDistance = airBack + dy * 0.5f;
        h = airHeight + dy * 0.25f;
    }
    else
    {
        upOffset = groundUp;
        backDistance = groundBack;
        h = groundHeight;
        if (run != nullptr && run->intro)
        {
            // Blends the pivot height from 10 to the ground setting between 2.3 and 3.0 seconds of
            // run time. At 2.65 s is 0.5, which gives 12 with the default of 14.
            const float s = KemraEngine::Mathf::Clamp01((run->runTime - 2.3f) / 0.7f);
            h = h * s + (1.0f - s) * kIntroPivotHeight;
        }
    }
    heightOffset = h;
    const float delta = FrameTime::Delta(true);
    const float g = player ? player->groundHeight : followed->get_position().y;
    // Moves towards the ground by at most 50 units a second, and fmax and fmin stop it from
    // overshooting. With a delta of 0.02 the step is 1: from 20 towards 0 it goes to 19, and from
    // 0.5 it lands on 0 exactly.
    if (g < trackedHeight)
        trackedHeight = std::fmax(trackedHeight - kHeightTrackingSpeed * delta, g);
    else if (g > trackedHeight)
        trackedHeight = std::fmin(trackedHeight + kHeightTrackingSpeed * delta, g);
    const Vector3 c = centre->get_position();
    // Replaces the height copied from the target above, so the pivot follows the smoothed ground
    // and not each movement of the target.
    centre->set_position(Vector3(c.x, trackedHeight + heightOffset, c.z));
    // While the run's intro flag is set the camera's position is left alone, and it is only turned
    // to the pivot.
    if (run == nullptr || !run->intro)
    {
        // Measured from the tracked ground and not from the raised pivot, so heightOffset changes
        // what the camera looks at but not where it stands.
        desiredPosition =
            Vector3(c.x, trackedHeight, c.z) - centre->get_forward() * backDistance + centre->get_up() * upOffset;
        KemraEngine::Transform* own = OwnTransform();
        const Vector3 d = desiredPosition - own->get_position();
        const float distance = d.get_magnitude();
        // Also keeps the division by distance below from dividing by zero.
        if (distance > 0.0f)
        {
            // The limit is 1.25 times the reference speed, so the camera can catch up with a
            // moving target. At speed 100 and a delta of 0.02 it moves up to 2.5 units; a gap of
            // 10 is then closed by a quarter. At speed 0 it stays put unless snapToDesired is set.
            const float maxStep = speedReference.get_magnitude() * 1.25f * delta;
            if (distance <= maxStep || snapToDesired)
                own->set_position(desiredPosition);
            else
                own->set_position(own->get_position() + d * (maxStep / distance));
        }
    }
    LookAtPivot();
}

void RunCamera::StepShake()
{
    if (!shaking)
        return;
    const float step = KemraEngine::Time::get_smoothDeltaTime();
    // Counts down from 0 and so goes negative; it serves only as the phase of the sines. The shake
    // ends when its amplitude is used up, not by this value or shakeDuration.
    shakeTime -= step;
    shakeAmplitude -= step * shakeDecay;
    if (shakeAmplitude <= 0.0f)
    {
        shaking = false;
        return;
    }
    const float a = shakeAmplitude;
    const float f = shakeFrequency;
    const float t = shakeTime;
    // The two axes swing at different rates, 35 and 50, so the movement does not run along one
    // straight line.
    OwnTransform()->Translate(a * std::sin(35.0f * f * t), a * std::sin(50.0f * f * t), 0.0f);
}

float RunCamera::GridSnap(float value)
{
    // 450 gives 400 and -450 gives -400. As both 199 and -199 give 0, the cell around zero is
    // twice as wide as the others.
    return std::trunc(value / kGridStep) * kGridStep;
}

void RunCamera::SnapGridFollower()
{
    // A scene without the follower keeps nothing under the camera.
    if (!gridFollower)
        return;
    const Vector3 at = OwnTransform()->get_position();
    KemraEngine::Transform* follower = gridFollower.Get();
    // The object jumps a whole grid step when the camera crosses a multiple of 200 and stands
    // still in between; its own height is kept.
    follower->set_position(Vector3(GridSnap(at.x), follower->get_position().y, GridSnap(at.z)));
}

// ---- CameraClipSetup ----

void CameraClipSetup::Awake()
{
    ownTransform = static_cast<KemraEngine::Transform*>(get_transform());
    ownCamera = GetComponent<KemraEngine::Camera>();
}

void CameraClipSetup::Update()
{
    // All three references are required: a missing one raises a null reference instead of skipping
    // the frame.
    if (!source || !ownTransform || !ownCamera)
        Game::RaiseNullReference();
    KemraEngine::Camera* from = source.Get();
    auto* fromTransform = static_cast<KemraEngine::Transform*>(from->get_transform());
    ownTransform->set_position(fromTransform->get_position());
    ownTransform->set_rotation(fromTransform->get_rotation());
    ownCamera->set_nearClipPlane(from->get_nearClipPlane());
    ownCamera->set_farClipPlane(from->get_farClipPlane());
    ownCamera->set_fieldOfView(from->get_fieldOfView());
}

namespace
{
using namespace covane;

// Fields marked kFieldNotSerialized hold state of the running game; the others are settings stored
// with the object. A new field needs an entry here to be known to the script side.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(RunCamera, pivot, kFieldPublic),
    COVANE_FIELD(RunCamera, target, kFieldPublic),
    COVANE_FIELD(RunCamera, player, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, gridFollower, kFieldPublic),
    COVANE_FIELD_TYPED(RunCamera, childComponents, "KemraEngine.Renderer[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, cameraComponent, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, trackedHeight, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, upOffset, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, backDistance, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, heightOffset, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, groundUp, kFieldPublic),
    COVANE_FIELD(RunCamera, airUp, kFieldPublic),
    COVANE_FIELD(RunCamera, overrideUp, kFieldPublic),
    COVANE_FIELD(RunCamera, groundBack, kFieldPublic),
    COVANE_FIELD(RunCamera, airBack, kFieldPublic),
    COVANE_FIELD(RunCamera, overrideBack, kFieldPublic),
    COVANE_FIELD(RunCamera, groundHeight, kFieldPublic),
    COVANE_FIELD(RunCamera, airHeight, kFieldPublic),
    COVANE_FIELD(RunCamera, overrideHeight, kFieldPublic),
    COVANE_FIELD(RunCamera, useOverride, kFieldPublic),
    COVANE_FIELD(RunCamera, introDuration, kFieldPublic),
    COVANE_FIELD(RunCamera, startPosition, kFieldPublic),
    COVANE_FIELD(RunCamera, runViewPosition, kFieldPublic),
    COVANE_FIELD(RunCamera, desiredPosition, kFieldPublic),
    COVANE_FIELD(RunCamera, shaking, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, shakePending, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, pendingDelay, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, pendingAmplitude, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, pendingDuration, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, pendingFrequency, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, shakeTime, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, shakeDecay, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, shakeAmplitude, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, shakeDuration, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, shakeFrequency, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, fadeScreen, kFieldPublic),
    COVANE_FIELD(RunCamera, introActive, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, snapToDesired, kFieldPublic),
    COVANE_FIELD(RunCamera, guideFlag, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, menuView, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, resets, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(RunCamera, shakeStartTime, kFieldPublic | kFieldNotSerialized),
    COVANE_STATIC_FIELD(RunCamera, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &RunCamera::Construct, kMethodPublic),
    COVANE_METHOD(RunCamera, Awake, kMethodPrivate),
    COVANE_METHOD(RunCamera, Start, kMethodPrivate),
    COVANE_METHOD(RunCamera, Update, kMethodPrivate),
    COVANE_METHOD(RunCamera, GetCamera, kMethodPublic),
    COVANE_METHOD(RunCamera, Reset, kMethodPublic),
    COVANE_METHOD(RunCamera, SetMenuView, kMethodPublic),
    COVANE_METHOD(RunCamera, StartIntro, kMethodPublic),
    COVANE_METHOD(RunCamera, EndIntro, kMethodPublic),
    COVANE_METHOD(RunCamera, Shake, kMethodPublic),
    COVANE_METHOD(RunCamera, StartCrashReaction, kMethodPublic),
    COVANE_METHOD(RunCamera, SnapGridFollower, kMethodPublic),
    COVANE_METHOD(RunCamera, GridSnap, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(RunCameraClass, With(Game::DeclareGameClass("RunCamera", "GameEntity",
    kTypePublic | kTypeSerializable, sizeof(RunCamera)), kFields, kMethods))

constexpr FieldDef kClipFields[] = {
    COVANE_FIELD(CameraClipSetup, source, kFieldPublic),
    COVANE_FIELD(CameraClipSetup, ownTransform, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CameraClipSetup, ownCamera, kFieldPrivate | kFieldNotSerialized),
};
// The empty Start and LateUpdate are registered as well, so the script class has them as methods.
constexpr MethodDef kClipMethods[] = {
    COVANE_METHOD(CameraClipSetup, Awake, kMethodPrivate),
    COVANE_METHOD(CameraClipSetup, Start, kMethodPrivate),
    COVANE_METHOD(CameraClipSetup, Update, kMethodPrivate),
    COVANE_METHOD(CameraClipSetup, LateUpdate, kMethodPrivate),
};
KEMRA_GAME_CLASS(CameraClipSetupClass, With(Game::DeclareGameClass("CameraClipSetup", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(CameraClipSetup)), kClipFields, kClipMethods))
}
