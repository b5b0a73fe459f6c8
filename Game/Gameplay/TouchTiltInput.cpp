/*
 * Turns touch events into request flags for the run. OnTouchDown opens a touch and counts taps;
 * OnTouchMove measures distance and direction from the starting point and, once a swipe is
 * accepted, raises its request and closes the touch, so later moves do nothing until the next
 * down. Update runs down the tap timers. The tilt filter also has a part in swipes, as it turns
 * the direction sectors slightly. Awake loads the sensitivity before Start shows it and registers
 * with the run controller.
 */
#include "Game/Gameplay/TouchTiltInput.h"

#include <cmath>

#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/RunCamera.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/UISlider.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "ScriptAPI/core/Screen.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/input/Input.h"
#include "ScriptAPI/math/Mathf.h"

using KemraEngine::Vector2;
using KemraEngine::Vector3;

TouchTiltInput* TouchTiltInput::Instance = nullptr;

namespace
{
covane::String* SensitivityKey()
{
    // Created on first use and then shared, so that reading and storing use the same key.
    static covane::String* key = covane::StringNew(TouchTiltInput::kSensitivityKey);
    return key;
}

void Log(const char* text)
{
    KemraEngine::Debug::Log(covane::StringNew(text));
}
}

void TouchTiltInput::Construct()
{
    sensitivity = kDefaultSensitivity;
    tiltInterval = 1.0f / 60.0f;
    tiltKernel = 0.1f;
}

float TouchTiltInput::SanitizedSensitivity(float stored)
{
    // The preferences file is outside data: a spoiled value must not give
    // thresholds of zero, below zero or NaN.
    if (!std::isfinite(stored))
        return kDefaultSensitivity;
    // The finite test comes first because comparisons with NaN are false, so a clamp built on them
    // could let it through. 1.7 becomes 1 and -3 becomes 0, but infinity gives the default 0.5,
    // not 1.
    return KemraEngine::Mathf::Clamp01(stored);
}

void TouchTiltInput::Awake()
{
    Instance = this;
    sensitivity = SanitizedSensitivity(KemraEngine::PlayerPrefs::GetFloat(SensitivityKey(), kDefaultSensitivity));
    Init();
    set_enabled(true);
}

void TouchTiltInput::Start()
{
    if (sensitivitySlider)
        sensitivitySlider->SetValue(sensitivity);
    else
        KemraEngine::Debug::LogWarningMessage(
            covane::StringNew("The touch input has no sensitivity slider; the options do not show its value"));
    RunController* run = RunController::Instance;
    // The run controller must have published its instance before this Start runs.
    if (!Game::IsLive(run))
        Game::RaiseNullReference();
    run->inputController = this;
}

void TouchTiltInput::Update()
{
    // Stands ahead of the lock test, so it also runs while input is locked or disabled, when the
    // tap timers stand still.
    UpdateRequests();
    if (inputLocked || !get_enabled())
        return;
    const float delta = KemraEngine::Time::get_smoothDeltaTime();
    if (tapWindow > 0.0f)
    {
        tapWindow -= delta;
        if (tapWindow <= 0.0f)
        {
            // The window ran out, so the first tap is forgotten and the next one starts a new
            // pair.
            tapCount = 0;
            tapWindow = 0.0f;
        }
    }
    if (tapDebounce > 0.0f)
        tapDebounce -= delta;
}

void TouchTiltInput::SetSensitivity(float value)
{
    sensitivity = value;
    KemraEngine::PlayerPrefs::SetFloat(SensitivityKey(), value);
}

void TouchTiltInput::OnSensitivityChanged(float value)
{
    // Blank while storing, so that nothing the store does reaches back here.
    UISlider* slider = sensitivitySlider ? sensitivitySlider.Get() : nullptr;
    covane::String* name = slider != nullptr ? slider->messageName : nullptr;
    if (slider != nullptr)
        slider->messageName = covane::StringNew("");
    SetSensitivity(value);
    // The pointer was taken before the store, so the same slider gets its name back even if the
    // field changes in between.
    if (slider != nullptr)
        slider->messageName = name;
}

void TouchTiltInput::OnTouchDown(float x, float y)
{
    RunController* run = RunController::Instance;
    if (!get_enabled() || !Game::IsLive(run) || run->IsPaused() || run->intro)
        return;
    if (run->IsTouchTargetMode())
        if (PlayerCharacter* player = run->GetPlayer())
            player->CallTouchTarget(GetFirstTouchPosition());
    // The touch opens before the debounce test: a touch-down that is too early to count as a tap
    // can still become a swipe.
    touching = true;
    touchStart = Vector2(x, y);
    if (tapDebounce > 0.0f)
        return;
    // After a tap at 0 s, a touch-down at 0.05 s is not counted, one at 0.15 s completes the
    // double tap, and one at 0.3 s finds the 0.25 s window closed and counts as a first tap again.
    if (tapCount == 0)
    {
        tapCount = 1;
        tapWindow = kDoubleTapSeconds;
    }
    else
    {
        OnDoubleTap();
        tapCount = 0;
    }
    tapDebounce = kTapDebounceSeconds;
}

void TouchTiltInput::OnDoubleTap()
{
    RunController* run = RunController::Instance;
    if (!Game::IsLive(run) || run->IsTouchTargetMode())
        return;
    run->UseCarriedItem();
}

float TouchTiltInput::ThresholdFactor()
{
    // Higher sensitivity means shorter swipes: 0 gives a factor of 2, 0.5 gives 1.375 and 1 gives
    // 0.75, so the swipe threshold is 88, 60.5 or 33 pixels. On a low-dpi screen the middle value
    // drops to 30.25. A reported dpi of 0 counts as low too.
    float factor = 0.75f + 1.25f * (1.0f - sensitivity);
    if (KemraEngine::Screen::get_dpi() < kLowDpi)
        factor *= 0.5f;
    return factor;
}

void TouchTiltInput::OnTouchMove(float x, float y)
{
    RunController* run = RunController::Instance;
    if (!get_enabled() || !Game::IsLive(run) || run->runOver || run->IsHalted() || run->intro || !touching)
        return;
    const float swipe = SwipeThreshold();
    const float longSwipe = LongSwipeThreshold();
    const Vector2 at(x, y);
    // Measured from where the touch began, not from the last move, so a slow drag adds up to a
    // swipe. Passing the threshold also ensures that the vector normalized below has a length.
    const float d = Vector2::Distance(touchStart, at);
    if (d < swipe)
        return;
    const Vector2 v = Vector2::op_Subtraction(at, touchStart).get_normalized();
    // 0 degrees straight up, growing clockwise.
    float angle = (KemraEngine::Mathf::Atan2(1.0f, 0.0f) - KemraEngine::Mathf::Atan2(v.y, v.x)) *
                  KemraEngine::Mathf::Rad2Deg;
    // The difference lies between -90 and 270 degrees. Right gives 90 and down 180, while left
    // gives -90 and becomes 270 here.
    if (angle < 0.0f)
        angle += 360.0f;
    // Reading the tilt also advances its filter by one step. A tilt of 0.5 gives a shift of -1,
    // which turns every sector boundary back by one degree.
    const float shift = -2.0f * ReadTilt();

    PlayerCharacter* player = run->GetPlayer();
    SectionGenerator* from = run->currentSection ? run->currentSection.Get() : nullptr;
    SectionGenerator* piece = nullptr;
    if (from != nullptr && player != nullptr)
        piece = from->FindSectionNear(player->OwnTransform()->get_position(), longSwipe, run->heading, true,
            kTurnSearchDepth);

    if (KemraEngine::Input::GetKeyDown(KemraEngine::KeyCode::Space))
        KemraEngine::Debug::Break();

    // Without the null test, a missing piece would equal an unset last turn and pass for a turn
    // already taken.
    const bool turnedAlready = piece != nullptr && piece == run->lastTurnSection.Get();
    // The upward sector spans 0 degrees, hence the "or" where the downward one uses "and". With no
    // shift, up is above 315 or up to 45, right runs to 135, down to 225, and left is the rest.
    if (angle > 315.0f + shift || angle <= 45.0f + shift)
    {
        jumpRequest = true;
        jumpRequestTime = 0.0f;
        CloseTouch();
    }
    else if (angle > 135.0f + shift && angle <= 225.0f + shift)
    {
        specialMoveRequest = true;
        specialMoveRequestTime = 0.0f;
        CloseTouch();
    }
    else
        Sideways(angle <= 135.0f + shift, d, longSwipe, piece != nullptr, turnedAlready);
}

void TouchTiltInput::Sideways(bool right, float distance, float longThreshold, bool pieceFound, bool turnedAlready)
{
    // At sensitivity 0.5 on a normal screen the thresholds are 60.5 and 121 pixels. A move of 80
    // is enough when a new turn is near, but too short in the open; 130 in the open raises the
    // request and dodges as well. At a turn already taken, no length is enough.
    const bool turnAhead = pieceFound && !turnedAlready;
    const bool longInOpen = !pieceFound && distance > longThreshold;
    if (!turnAhead && !longInOpen)
    {
        // The touch stays open: a longer move of it can still swipe.
        Log(right ? "Right swipe too short, or at the turn already taken" :
                    "Left swipe too short, or at the turn already taken");
        return;
    }
    if (right)
        turnRightRequest = true;
    else
        turnLeftRequest = true;
    turnRequestTime = 0.0f;
    if (longInOpen)
        DodgeSideways(right, false);
    CloseTouch();
}

void TouchTiltInput::CloseTouch()
{
    touching = false;
    // A swipe must not count as the first half of a double tap.
    tapCount = 0;
}

Vector2 TouchTiltInput::GetFirstTouchPosition()
{
    if (KemraEngine::Input::get_touchCount() == 0)
        return Vector2(0.0f, 0.0f);
    covane::Array* touches = KemraEngine::Input::get_touches();
    if (covane::ArrayLength(touches) == 0)
        return Vector2(0.0f, 0.0f);
    // The touches lie in the array by value, so the first is read through its element address; the
    // length test above keeps that address valid.
    const auto* first = reinterpret_cast<const KemraEngine::Touch*>(
        covane::ArrayElementAddress(touches, 0, sizeof(KemraEngine::Touch)));
    return first->position;
}

float TouchTiltInput::ReadTilt()
{
    // The defaults blend by (1/60) / 0.1, one sixth per call whatever time has passed. From 0 with
    // a steady 0.6, x goes to 0.1 and then to about 0.183. tiltKernel is the divisor and must not
    // be zero.
    tilt = Vector3::Lerp(tilt, KemraEngine::Input::get_acceleration(), tiltInterval / tiltKernel);
    return tilt.x;
}

namespace
{
using namespace covane;

// Apart from the slider and the two filter settings, the instance fields are runtime state and not
// serialized; the sensitivity comes from the preferences in Awake.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(TouchTiltInput, sensitivitySlider, kFieldPublic),
    COVANE_FIELD(TouchTiltInput, sensitivity, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(TouchTiltInput, touching, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(TouchTiltInput, touchStart, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(TouchTiltInput, tapCount, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(TouchTiltInput, tapWindow, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(TouchTiltInput, tapDebounce, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(TouchTiltInput, tiltInterval, kFieldPublic),
    COVANE_FIELD(TouchTiltInput, tiltKernel, kFieldPublic),
    COVANE_FIELD(TouchTiltInput, tilt, kFieldPublic | kFieldNotSerialized),
    COVANE_STATIC_FIELD(TouchTiltInput, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &TouchTiltInput::Construct, kMethodPublic),
    COVANE_METHOD(TouchTiltInput, Awake, kMethodPrivate),
    COVANE_METHOD(TouchTiltInput, Start, kMethodPrivate),
    COVANE_METHOD(TouchTiltInput, Update, kMethodPrivate),
    COVANE_METHOD(TouchTiltInput, GetSensitivity, kMethodPublic),
    COVANE_METHOD(TouchTiltInput, SetSensitivity, kMethodPublic),
    COVANE_METHOD(TouchTiltInput, OnSensitivityChanged, kMethodPublic),
    COVANE_METHOD(TouchTiltInput, OnTouchDown, kMethodPublic),
    COVANE_METHOD(TouchTiltInput, OnTouchMove, kMethodPublic),
    COVANE_METHOD(TouchTiltInput, OnTouchUp, kMethodPublic),
    COVANE_METHOD(TouchTiltInput, OnDoubleTap, kMethodPublic | kMethodStatic),
    COVANE_METHOD(TouchTiltInput, GetFirstTouchPosition, kMethodPublic | kMethodStatic),
    COVANE_METHOD(TouchTiltInput, ReadTilt, kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(TouchTiltInputClass, With(Game::DeclareGameClass("TouchTiltInput", "InputController",
    kTypePublic | kTypeSerializable, sizeof(TouchTiltInput)), kFields, kMethods))
}
