/*
 * Runs a target's phases through one integer state, which changes in SetState, on a timer or a
 * motion step in Update, or through the calls that start a flight. SetState hands the old and new
 * state to OnStateChanged, which does the leaving work and raises events first, then sets up the
 * phase being entered. Update then moves the projectile or the prize picture with the values that
 * set-up stored, so the goal of a flight must be written before its state is entered. Finish is
 * the exception: it writes the state directly and no event goes out. A separate component at the
 * end sizes an orthographic camera from the screen's proportions.
 */
#include "Game/Gameplay/MiniGameTarget.h"

#include <algorithm>
#include <cmath>

#include "Game/Gameplay/MiniGameController.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/TweenPosition.h"
#include "Game/UIKit/TweenRotation.h"
#include "Game/UIKit/TweenScale.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/animation/Animation.h"
#include "ScriptAPI/core/Screen.h"
#include "ScriptAPI/core/Time.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/particles/Particles.h"

namespace
{
using KemraEngine::Vector3;

// Throw progress gained per second; progress runs from 0 to 1, so a throw lasts 1 / 4 = 0.25 s.
constexpr float kThrowSpeed = 4.0f;
constexpr float kHitSpread = 20.0f;
// Growth is divided by the current scale, so the square of the scale rises by 2 * 1.5 = 3 per
// second: a picture starting at 1 reaches about 2 after one second.
constexpr float kCenterGrowth = 1.5f;
// Share of the distance to the goal that remains after one second. Raised to the power dt, it
// gives the share left after one frame, so the approach does not depend on the frame rate.
constexpr float kCenterLeftAfterSecond = 0.01f;
// Within this distance of the counter the picture counts as arrived. The fade spans the 200 units
// before it: opaque from 250 units out, half transparent at 150, gone at 50.
constexpr float kCounterReach = 50.0f;
constexpr float kCounterFade = 200.0f;
constexpr float kCounterSpeed = 400.0f;
constexpr float kPictureDepth = -445.0f;

KemraEngine::Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<KemraEngine::Transform*>(component->get_transform());
}

KemraEngine::Transform* TransformOf(KemraEngine::GameObject* object)
{
    return static_cast<KemraEngine::Transform*>(object->get_transform());
}
}

// None rather than Idle is the starting state, so that the SetState(Idle) in Start is a real
// change. pendingState needs None as well, because zero means Idle and Update would take it for a
// scheduled state.
void MiniGameTarget::Construct()
{
    state = None;
    timer = -1.0f;
    pendingState = None;
    centerHoldTime = 1.0f;
    scaleFactor = 1.0f;
}

// Drops whatever was scheduled earlier, looks up the components the other methods use, and hides
// the projectile until a throw. Body and projectile are optional, and each later use checks for
// them again.
void MiniGameTarget::Start()
{
    timer = -1.0f;
    pendingState = None;
    opened = applied = false;
    collectRoutine = nullptr;
    if (body)
    {
        auto* clips = body->GetComponent<KemraEngine::Animation>();
        animation = clips;
        PlayClip(kIdleClip);
        ReadBaseScale();
    }
    if (projectile)
    {
        projectileRenderer = projectile->GetComponent<KemraEngine::Renderer>();
        if (projectileRenderer)
            projectileRenderer->set_enabled(false);
        projectileState = projectile->GetComponent<MiniGameProjectile>();
        if (projectileState)
            projectileState->flying = false;
    }
    // Applies the stored factor again, which may have been set before Start. The product is taken
    // from the saved base scale, so a repeat changes nothing.
    SetScaleFactor(scaleFactor);
    SetState(Idle);
}

// Does nothing until Start has found an Animation on the body, so state changes also work for a
// target without clips.
void MiniGameTarget::PlayClip(const char* name)
{
    if (animation)
        static_cast<KemraEngine::Animation*>(animation.Get())->PlayNamed(covane::StringNew(name));
}

// Setting the current state again is ignored: no event is raised and no set-up is repeated.
void MiniGameTarget::SetState(int32_t s)
{
    if (s == state)
        return;
    const int32_t old = state;
    // Written before the handlers run, so they see the new state. A handler that calls SetState
    // completes its own transition first, and the outer one then carries on with its own `to`.
    state = s;
    OnStateChanged(old, s);
}

// Invokes the whole handler chain with this target as the argument; a null event has no listeners.
// An exception from a handler is raised again here, so it leaves through SetState and the entry
// steps of that transition do not run, although the state is already written.
void MiniGameTarget::Raise(covane::Delegate* event)
{
    if (event == nullptr)
        return;
    void* args[] = {this};
    covane::Object* exception = nullptr;
    covane::DelegateInvoke(event, args, 1, &exception);
    if (exception != nullptr)
        covane::Raise(static_cast<covane::Exception*>(exception));
}

// Each event field holds its full chain of handlers, so the result of combining or removing must
// be stored back into the field.
#define TARGET_EVENT(name, type)                                                              \
    void MiniGameTarget::add_##name(type* handler)                                            \
    {                                                                                         \
        name = static_cast<type*>(covane::DelegateCombine(name, handler));                    \
    }                                                                                         \
    void MiniGameTarget::remove_##name(type* handler)                                         \
    {                                                                                         \
        name = static_cast<type*>(covane::DelegateRemove(name, handler));                     \
    }
TARGET_EVENT(Pressed, TargetEvent1)
TARGET_EVENT(HitFinished, TargetEvent3)
TARGET_EVENT(CenterFinished, TargetEvent4)
TARGET_EVENT(CounterReached, TargetEvent2)
#undef TARGET_EVENT

void MiniGameTarget::Subscribe(KemraEngine::MonoBehaviour* listener, const char* pressed, const char* hitFinished,
    const char* centerFinished, const char* counterReached)
{
    // Looks the method up by name on the listener's own class, accepting only one with a single
    // parameter. A wrong name raises MissingMethodException here, at subscription, instead of
    // passing unnoticed until the event is due.
    const auto handler = [listener](const char* delegateClass, const char* method) {
        const covane::Method* called = covane::ClassGetMethod(covane::ObjectGetClass(listener), method, 1);
        if (called == nullptr)
            covane::RaiseNew("System", "MissingMethodException", method);
        return covane::DelegateNew(covane::ClassFromFullName(delegateClass), listener, called);
    };
    // The numbers of the delegate classes do not follow the order of the parameters: hitFinished
    // goes with 3, centerFinished with 4 and counterReached with 2. Subscribing the same listener
    // twice adds its handlers twice.
    add_Pressed(static_cast<TargetEvent1*>(handler(TargetEvent1::kScriptTypeName, pressed)));
    add_HitFinished(static_cast<TargetEvent3*>(handler(TargetEvent3::kScriptTypeName, hitFinished)));
    add_CenterFinished(static_cast<TargetEvent4*>(handler(TargetEvent4::kScriptTypeName, centerFinished)));
    add_CounterReached(static_cast<TargetEvent2*>(handler(TargetEvent2::kScriptTypeName, counterReached)));
}

// Leaving steps come before entering steps, so listeners hear that a phase ended before the next
// one is set up. The events depend on the state being left and not on the one that follows: going
// straight from Centering to ToCounter still raises CenterFinished.
void MiniGameTarget::OnStateChanged(int32_t from, int32_t to)
{
    if (from == ToCounter)
        Raise(CounterReached);
    if (from == Centering)
        Raise(CenterFinished);
    if (from == Hit)
    {
        // The turn is undone and the rest clip started before the event, so a handler finds the
        // target already at rest and may start something else.
        TransformOf(this)->set_rotation(KemraEngine::Quaternion::get_identity());
        PlayClip(kRestClip);
        Raise(HitFinished);
    }
    if (to == Thrown && projectile)
    {
        KemraEngine::Transform* shot = TransformOf(projectile.Get());
        KemraEngine::Transform* parent = shot->get_parent();
        // Picks a random point within 20 units of the parent's origin on x and y. It is turned
        // into a world position because the flight in Update works in world space; hitOffset is
        // therefore a point, not an offset.
        const Vector3 local(KemraEngine::Random::Range(-kHitSpread, kHitSpread),
            KemraEngine::Random::Range(-kHitSpread, kHitSpread), 0.0f);
        hitOffset = parent != nullptr ? parent->TransformPoint(local) : local;
        throwStart = Vector3(-2500.0f, -400.0f, -600.0f);
        throwProgress = 0.0f;
        // The position must be set before LookAt, which works out the direction from where the
        // projectile stands.
        shot->set_position(throwStart);
        shot->LookAt(hitOffset);
        if (projectileRenderer)
            projectileRenderer->set_enabled(true);
        if (projectileState)
            projectileState->flying = true;
    }
    if (to == Hit)
    {
        if (hitEffect)
            if (auto* particles = hitEffect->GetComponent<KemraEngine::ParticleSystem>())
                particles->Play();
        if (prizeSlot != nullptr && prizeSlot->label)
            prizeSlot->label->set_enabled(true);
        PlayClip(kHitClip);
    }
    // Both flights ask for the picture, so a target can go to the counter without having been
    // centred. When centring came first, the same picture flies on.
    if (to == Centering || to == ToCounter)
        SpawnPrizePicture();
}

// Copies the prize label once, under a holder object that the flights move and scale in its place.
// The early return keeps a single copy per target, and without a slot or label there is no holder,
// which the flight code checks for.
void MiniGameTarget::SpawnPrizePicture()
{
    if (prizeWidget || prizeSlot == nullptr || !prizeSlot->label)
        return;
    prizeHolder = KemraEngine::GameObject::New(covane::StringNew("Prize"));
    auto* copy = static_cast<UILabel*>(KemraEngine::Object::Instantiate(prizeSlot->label.Get()));
    prizeWidget = copy;
    KemraEngine::Transform* holder = TransformOf(prizeHolder.Get());
    // The copy is attached before the holder is placed, so it moves along with the holder from
    // here on.
    TransformOf(copy)->set_parent(holder);
    copy->depth += 1;
    holder->set_position(TransformOf(prizeSlot->label.Get())->get_position());
    holder->set_parent(TransformOf(this));
    // Only the world z is replaced, which puts the picture at a fixed depth while x and y stay
    // where they were.
    Vector3 at = holder->get_position();
    at.z = kPictureDepth;
    holder->set_position(at);
}

// Also resets the tint to white, so any colour the copy took over from its label is lost with the
// first call.
void MiniGameTarget::SetPrizeAlpha(float alpha)
{
    if (prizeWidget)
        prizeWidget->SetColor(KemraEngine::Color{1.0f, 1.0f, 1.0f, alpha});
}

void MiniGameTarget::Update()
{
    const float dt = KemraEngine::Time::get_smoothDeltaTime();
    // The timer runs before the switch, so a state it enters gets its first motion step in the
    // same frame. A zero or negative delay fires on the next Update.
    if (pendingState != None)
    {
        timer -= dt;
        if (timer <= 0.0f)
        {
            // Both are cleared before SetState so that a handler called from it can schedule a new
            // state without having it wiped afterwards.
            timer = -1.0f;
            const int32_t next = pendingState;
            pendingState = None;
            SetState(next);
        }
    }
    switch (state)
    {
    case Thrown:
    {
        // Capped at 1 so that the last step lands exactly on the hit point however long the frame
        // was.
        throwProgress = std::min(1.0f, throwProgress + kThrowSpeed * dt);
        const float p = throwProgress;
        if (projectile)
        {
            KemraEngine::Transform* shot = TransformOf(projectile.Get());
            shot->set_position(hitOffset * p + throwStart * (1.0f - p));
            // Shrinks the projectile as if it flew away from the viewer: scale 10 at the start,
            // about 1.8 halfway and 1 on arrival.
            const float scale = 1.0f / (0.9f * p + 0.1f);
            shot->set_localScale(Vector3(scale, scale, scale));
            if (p >= 1.0f && labelAnchor)
            {
                // On landing the projectile joins the label's parent, so it moves with the target
                // from then on, with a small local z and a random turn so that hits look
                // different. A later throw scatters around this new parent.
                shot->set_parent(TransformOf(labelAnchor.Get())->get_parent());
                Vector3 local = shot->get_localPosition();
                local.z = 0.1f;
                shot->set_localPosition(local);
                shot->set_localEulerAngles(
                    Vector3(0.0f, KemraEngine::Random::Range(135.0f, 225.0f), KemraEngine::Random::Range(-45.0f, 45.0f)));
            }
        }
        if (p >= 1.0f)
        {
            if (projectileState)
                projectileState->flying = false;
            SetState(Hit);
        }
        break;
    }
    case Hit:
        // The end of the clip ends the phase, and leaving it raises HitFinished. Without an
        // Animation the phase ends at the first check, so the sequence does not stall.
        if (!animation || !static_cast<KemraEngine::Animation*>(animation.Get())->get_isPlaying())
            SetState(Done);
        break;
    case Centering:
        if (prizeHolder)
        {
            KemraEngine::Transform* holder = TransformOf(prizeHolder.Get());
            const float s = holder->get_localScale().x;
            const float grown = s + dt * kCenterGrowth / s;
            // No state change happens in this case: the timer set by FlyToCenter ends the phase,
            // even when there is no picture to move.
            holder->set_localScale(Vector3(grown, grown, grown));
            // The goal is the first argument, so the power is the share of distance kept. At 60
            // frames per second that is about 0.926 per frame, and 0.01 after a full second.
            holder->set_position(
                Vector3::Lerp(flightGoal, holder->get_position(), std::pow(kCenterLeftAfterSecond, dt)));
        }
        break;
    case ToCounter:
        if (prizeHolder)
        {
            KemraEngine::Transform* holder = TransformOf(prizeHolder.Get());
            const Vector3 d = flightGoal - holder->get_position();
            if (d.get_sqrMagnitude() < kCounterReach * kCounterReach)
            {
                // Hidden before the state changes, so the CounterReached handlers find the picture
                // already gone.
                SetPrizeAlpha(0.0f);
                SetState(Done);
            }
            else
            {
                SetPrizeAlpha(std::min((d.get_magnitude() - kCounterReach) / kCounterFade, 1.0f));
                holder->set_position(holder->get_position() + d.get_normalized() * (kCounterSpeed * dt));
            }
        }
        break;
    default:
        break;
    }
}

// Goes to Hit without passing through Thrown, so the projectile is not moved. Presses are ignored
// during the wait.
void MiniGameTarget::HitAfter(float delay)
{
    SetState(Waiting);
    pendingState = Hit;
    timer = delay;
}

void MiniGameTarget::FlyToCenter(Vector3 point)
{
    flightGoal = point;
    SetState(Centering);
    // Set after SetState, whose handlers may schedule something themselves; this order lets the
    // hold time win. Calling again while already centring moves the goal and restarts the hold.
    timer = centerHoldTime;
    pendingState = Done;
}

void MiniGameTarget::FlyToCounter(Vector3 point)
{
    flightGoal = point;
    SetState(ToCounter);
}

void MiniGameTarget::StartCollect(Vector3 point, float duration)
{
    collectRoutine = Game::StartCoroutine(this, CollectRoutine(point, duration));
}

// Moves the picture by tweens instead of the state machine: the state stays as it is and no event
// is raised. Creates the picture if no flight did so before, and ends at once if there is nothing
// to copy.
covane::CoroutineEnumerator* MiniGameTarget::CollectRoutine(Vector3 point, float duration)
{
    if (!prizeHolder)
        SpawnPrizePicture();
    if (!prizeHolder)
        co_return;
    KemraEngine::GameObject* holder = prizeHolder.Get();
    KemraEngine::Transform* parent = TransformOf(holder)->get_parent();
    // The tween is given a position relative to the holder's parent, so the world point is
    // converted first.
    const Vector3 local = parent != nullptr ? parent->InverseTransformPoint(point) : point;
    TweenPosition::Begin(holder, duration, local)->easing = UITweener::kEaseInOut;
    TweenScale::Begin(holder, duration, Vector3(1.0f, 1.0f, 1.0f));
    TweenRotation::Begin(holder, duration, KemraEngine::Quaternion::get_identity());
    // The three tweens run side by side; the routine only waits out their common duration.
    co_yield Game::WaitSeconds(duration);
}

// Cuts a running phase short without telling the listeners, since SetState is bypassed. A centring
// timer still counting toward Done later finds that state already set and has no effect.
void MiniGameTarget::Finish()
{
    if (state == Hit || state == Centering || state == ToCounter)
    {
        state = Done;
        SetPrizeAlpha(0.0f);
    }
}

// A thrown target keeps its current clip; every state other than Idle and Thrown gets the rest
// clip.
void MiniGameTarget::PlayRestAnimation()
{
    if (state == Idle)
        PlayClip(kIdleClip);
    else if (state != Thrown)
        PlayClip(kRestClip);
}

// Reads the scale once, before any factor touches it. Reading it again later would compound the
// factors: with a base of 2, factors 1.5 and then 0.5 must give 3 and then 1, not 1.5.
void MiniGameTarget::ReadBaseScale()
{
    if (baseScaleRead || !body)
        return;
    baseScale = TransformOf(body.Get())->get_localScale();
    baseScaleRead = true;
}

void MiniGameTarget::SetScaleFactor(float f)
{
    scaleFactor = f;
    ReadBaseScale();
    if (body)
        TransformOf(body.Get())->set_localScale(baseScale * f);
}

// Has no effect before Start has found the projectile's component.
void MiniGameTarget::SetProjectileValue(int32_t v)
{
    if (projectileState)
        projectileState->value = v;
}

// Zero stands for no slot or no prize, so a caller cannot tell that from a prize whose kind is 0.
int32_t MiniGameTarget::PrizeKind()
{
    return prizeSlot != nullptr && prizeSlot->prize != nullptr ? prizeSlot->prize->kind : 0;
}

float MiniGameTarget::PrizeAmount()
{
    return prizeSlot != nullptr && prizeSlot->prize != nullptr ? prizeSlot->prize->amount : 0.0f;
}

// A press during a throw still goes out, so the listener must decide what it means then.
void MiniGameTarget::OnPressed()
{
    if (state == Waiting || state == Hit)
        return;
    Raise(Pressed);
}

// ---- Camera fitter ----

void MiniGameCameraFitter::Awake()
{
    camera = GetComponent<KemraEngine::Camera>();
}

// An orthographic size is half the visible height, so the visible width is 2 * size / ratio. If
// that is less than the design width, the size grows until it fits. With 960 pixels and a design
// width of 640 the size is 480; a screen 1920 high and 1080 wide raises it to about 569, while one
// of 960 by 640 keeps 480.
float MiniGameCameraFitter::FittedSize(float current, float pixels, float design, float height, float width)
{
    float size = current;
    if (pixels > 0.0f)
        size = std::trunc(pixels * 0.5f);
    // A zero width gives ratio 0, which skips the widening instead of dividing by zero.
    const float ratio = width > 0.0f ? height / width : 0.0f;
    if (design > 0.0f && ratio > 2.0f * size / design)
        size = ratio * design * 0.5f;
    return size;
}

// With no pixelHeight set, the camera's present size is the starting point, so repeated calls can
// enlarge it but never shrink it back.
void MiniGameCameraFitter::Fit()
{
    if (!camera)
        Game::RaiseNullReference();
    camera->set_orthographicSize(FittedSize(camera->get_orthographicSize(), pixelHeight, designWidth,
        static_cast<float>(KemraEngine::Screen::get_height()), static_cast<float>(KemraEngine::Screen::get_width())));
}

namespace
{
using namespace covane;

constexpr FieldDef kProjectileFields[] = {
    COVANE_FIELD(MiniGameProjectile, value, kFieldPublic),
    COVANE_FIELD(MiniGameProjectile, flying, kFieldPublic),
};
// Fields flagged as not serialized are working state that Construct, Start or later calls fill in;
// the public ones are settings. A new field of the struct needs its own entry here.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(MiniGameTarget, state, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, timer, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, pendingState, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, centerHoldTime, kFieldPublic),
    COVANE_FIELD(MiniGameTarget, body, kFieldPublic),
    COVANE_FIELD(MiniGameTarget, labelAnchor, kFieldPublic),
    COVANE_FIELD(MiniGameTarget, hitEffect, kFieldPublic),
    COVANE_FIELD(MiniGameTarget, projectile, kFieldPublic),
    COVANE_FIELD(MiniGameTarget, projectileRenderer, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, projectileState, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, prizeSlot, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, prizeHolder, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, prizeWidget, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, baseScale, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, scaleFactor, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, baseScaleRead, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, opened, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, applied, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, hitOffset, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, throwStart, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, throwProgress, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, animation, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, collectRoutine, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameTarget, flightGoal, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(MiniGameTarget, Pressed, "MiniGameTarget/TargetEvent1", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(MiniGameTarget, HitFinished, "MiniGameTarget/TargetEvent3", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(MiniGameTarget, CenterFinished, "MiniGameTarget/TargetEvent4",
        kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(MiniGameTarget, CounterReached, "MiniGameTarget/TargetEvent2",
        kFieldPrivate | kFieldNotSerialized),
};
// The constructor is listed under its script name, since Construct is only its C++ name.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &MiniGameTarget::Construct, kMethodPublic),
    COVANE_METHOD(MiniGameTarget, Start, kMethodPrivate),
    COVANE_METHOD(MiniGameTarget, Update, kMethodPrivate),
    COVANE_METHOD(MiniGameTarget, SetState, kMethodPublic),
    COVANE_METHOD(MiniGameTarget, Throw, kMethodPublic),
    COVANE_METHOD(MiniGameTarget, HitAfter, kMethodPublic),
    COVANE_METHOD(MiniGameTarget, Finish, kMethodPublic),
    COVANE_METHOD(MiniGameTarget, IsBusy, kMethodPublic),
    COVANE_METHOD(MiniGameTarget, PlayRestAnimation, kMethodPublic),
    COVANE_METHOD(MiniGameTarget, OnPressed, kMethodPublic),
    COVANE_METHOD(MiniGameTarget, OnClick, kMethodPublic),
    COVANE_METHOD(MiniGameTarget, CollectRoutine, kMethodPrivate),
    COVANE_METHOD(MiniGameTarget, add_Pressed, kMethodPublic),
    COVANE_METHOD(MiniGameTarget, remove_Pressed, kMethodPublic),
    COVANE_METHOD(MiniGameTarget, add_HitFinished, kMethodPublic),
    COVANE_METHOD(MiniGameTarget, remove_HitFinished, kMethodPublic),
    COVANE_METHOD(MiniGameTarget, add_CenterFinished, kMethodPublic),
    COVANE_METHOD(MiniGameTarget, remove_CenterFinished, kMethodPublic),
    COVANE_METHOD(MiniGameTarget, add_CounterReached, kMethodPublic),
    COVANE_METHOD(MiniGameTarget, remove_CounterReached, kMethodPublic),
};
constexpr FieldDef kFitterFields[] = {
    COVANE_FIELD(MiniGameCameraFitter, camera, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MiniGameCameraFitter, pixelHeight, kFieldPublic),
    COVANE_FIELD(MiniGameCameraFitter, designWidth, kFieldPublic),
};
constexpr MethodDef kFitterMethods[] = {
    COVANE_METHOD(MiniGameCameraFitter, Awake, kMethodPrivate),
    COVANE_METHOD(MiniGameCameraFitter, Start, kMethodPrivate),
};
// These names must match the kScriptTypeName of the delegate structs, because Subscribe looks the
// classes up by that text.
KEMRA_GAME_CLASS(TargetEvent1Class, Game::DeclareGameClass("MiniGameTarget/TargetEvent1", "System.MulticastDelegate",
    kTypePublic | kTypeSealed, sizeof(MiniGameTarget::TargetEvent1)))
KEMRA_GAME_CLASS(TargetEvent2Class, Game::DeclareGameClass("MiniGameTarget/TargetEvent2", "System.MulticastDelegate",
    kTypePublic | kTypeSealed, sizeof(MiniGameTarget::TargetEvent2)))
KEMRA_GAME_CLASS(TargetEvent3Class, Game::DeclareGameClass("MiniGameTarget/TargetEvent3", "System.MulticastDelegate",
    kTypePublic | kTypeSealed, sizeof(MiniGameTarget::TargetEvent3)))
KEMRA_GAME_CLASS(TargetEvent4Class, Game::DeclareGameClass("MiniGameTarget/TargetEvent4", "System.MulticastDelegate",
    kTypePublic | kTypeSealed, sizeof(MiniGameTarget::TargetEvent4)))
KEMRA_GAME_CLASS(MiniGameProjectileClass, WithFields(Game::DeclareGameClass("MiniGameProjectile",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(MiniGameProjectile)), kProjectileFields))
KEMRA_GAME_CLASS(MiniGameTargetClass, With(Game::DeclareGameClass("MiniGameTarget", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(MiniGameTarget)), kFields, kMethods))
KEMRA_GAME_CLASS(MiniGameCameraFitterClass, With(Game::DeclareGameClass("MiniGameCameraFitter",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(MiniGameCameraFitter)), kFitterFields,
    kFitterMethods))
}
