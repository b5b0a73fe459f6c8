/*
 * Ages the player's move requests, runs the input lock and turns tilt and dodges into sideways
 * motion. UpdateRequests drives a frame: TickLock first, and only if it lets the frame through
 * ApplyTilt and then the ageing. Steering and dodging both reach the player through
 * RunController::Instance and do nothing without a live run and a character. DodgeSideways is
 * called separately and reads the lateral target that ApplyTilt writes.
 */
#include "Game/Gameplay/InputController.h"

#include <cmath>

#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/RunCamera.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Time.h"

// Touches only the lock; pending requests stay until ClearRequests.
void InputController::Init()
{
    inputLocked = false;
    lockFrames = 0;
}

// The lock and its count are left alone, so requests can be dropped while input is locked.
void InputController::ClearRequests()
{
    turnCooldown = turnLeftRequest = turnRightRequest = false;
    turnRequestTime = turnCooldownTime = 0.0f;
    jumpRequest = false;
    jumpRequestTime = 0.0f;
    specialMoveRequest = false;
    specialMoveRequestTime = 0.0f;
}

float InputController::CallReadTilt()
{
    // Looked up once and shared by all readers; the name and the argument count must match the
    // ReadTilt row in kMethods.
    static const covane::Method* declared = Game::FindScriptMethod(kScriptTypeName, "ReadTilt", 0);
    static Game::VirtualCache cache;
    // When no override exists the call is made directly, which spares boxing the float; an
    // override's result comes back boxed.
    if (Game::ResolveVirtual(this, declared, cache) == declared)
        return ReadTilt();
    return *static_cast<float*>(covane::UnboxValue(Game::CallVirtual(this, declared, nullptr)));
}

bool InputController::TickLock()
{
    if (!inputLocked)
        return true;
    // A lock without a count holds until SetInputLock(false).
    if (lockFrames <= 0)
        return false;
    // From a count of 5 the first four calls leave 4, 3, 2 and 1 and answer false. The fifth
    // reaches 0 and answers true, so steering and ageing resume in that same frame.
    if (--lockFrames > 0)
        return false;
    inputLocked = false;
    return true;
}

void InputController::ApplyTilt()
{
    // Read before the run is checked, so a reader's override is called in every unlocked frame,
    // even during the intro.
    const float t = CallReadTilt();
    RunController* run = RunController::Instance;
    if (!Game::IsLive(run) || run->intro)
        return;
    const float sign = t < 0.0f ? -1.0f : (t > 0.0f ? 1.0f : 0.0f);
    const float m = std::fabs(t) * kTiltGain;
    // A tilt of 0.04 gives 0.405 * 7 = 2.835; from about 0.099 on the speed stays at 7.
    const float speed = m > 1.0f ? kMaxSteering : m * kMaxSteering;
    const float sx = speed * sign;
    // A run without a character steers nothing.
    PlayerCharacter* player = run->GetPlayer();
    if (player == nullptr || player->staggering || player->stumblePending)
        return;
    // Negated because right is the negative side, as in DodgeSideways: a positive tilt gives a
    // negative target.
    player->lateralTargetSpeed = -sx;
}

void InputController::DodgeSideways(bool right, bool plainKeys)
{
    RunController* run = RunController::Instance;
    PlayerCharacter* player = Game::IsLive(run) ? run->GetPlayer() : nullptr;
    if (player == nullptr || player->dodgeBlockA || player->dodgeBlockB || player->dodgeBlockC)
        return;
    // Right moves towards negative sideways speeds.
    const float side = right ? -1.0f : 1.0f;
    const float offset = player->lateralTargetSpeed;
    // At an offset of 8 a swipe gets the wide dodge at 15 while plain keys get the short one at
    // 9.5; at -8 both are wide. ApplyTilt's own targets stay within 7, short of this bound.
    if (offset <= -kWideOffset || (!plainKeys && offset >= kWideOffset))
    {
        player->PlayDodge(1.0f);
        player->sidewaysSpeed = side * kWideDodgeSpeed;
        return;
    }
    player->PlayDodge(0.25f);
    // The shake is optional: without a live camera the dodge still gets its speed below.
    if (Game::IsLive(RunCamera::Instance))
    {
        if (plainKeys)
            RunCamera::Instance->Shake(1.0f, 0.5f, 0.25f, 0.0f);
        else
            RunCamera::Instance->Shake(1.0f, 0.5f, 1.0f, 0.25f);
    }
    player->sidewaysSpeed = side * kDodgeSpeed;
}

void InputController::UpdateRequests()
{
    // Returning here also stops the ages, so a request made before a lock does not run out during
    // it.
    if (!TickLock())
        return;
    ApplyTilt();
    const float delta = KemraEngine::Time::get_smoothDeltaTime();
    // Left and right share one age and expire together. The comparison is strict: a request aged
    // exactly one second is still alive.
    if (turnLeftRequest || turnRightRequest)
    {
        turnRequestTime += delta;
        if (turnRequestTime > kTurnRequestSeconds)
        {
            turnLeftRequest = turnRightRequest = false;
            turnRequestTime = 0.0f;
        }
    }
    // Jump and special move each have their own age, so one running out leaves the other pending.
    if (jumpRequest)
    {
        jumpRequestTime += delta;
        if (jumpRequestTime > kMoveRequestSeconds)
        {
            jumpRequest = false;
            jumpRequestTime = 0.0f;
        }
    }
    if (specialMoveRequest)
    {
        specialMoveRequestTime += delta;
        if (specialMoveRequestTime > kMoveRequestSeconds)
        {
            specialMoveRequest = false;
            specialMoveRequestTime = 0.0f;
        }
    }
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(InputController, turnCooldown, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, turnLeftRequest, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, turnRightRequest, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, turnRequestTime, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, turnCooldownTime, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, jumpRequest, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, jumpRequestTime, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, specialMoveRequest, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, specialMoveRequestTime, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, inputLocked, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(InputController, lockFrames, kFieldPublic | kFieldNotSerialized),
};
// ReadTilt must stay marked virtual here, since CallReadTilt finds readers' overrides through this
// row.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(InputController, ReadTilt, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(InputController, Init, kMethodPublic),
    COVANE_METHOD(InputController, SetInputLock, kMethodPublic),
    COVANE_METHOD(InputController, ClearRequests, kMethodPublic),
    COVANE_METHOD(InputController, GraceFrames, kMethodPublic),
    COVANE_METHOD(InputController, UpdateRequests, kMethodPublic),
    COVANE_METHOD(InputController, TickLock, kMethodPublic),
    COVANE_METHOD(InputController, ApplyTilt, kMethodPublic),
    COVANE_METHOD(InputController, DodgeSideways, kMethodPublic),
};
KEMRA_GAME_CLASS(InputControllerClass, With(Game::DeclareGameClass("InputController", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(InputController)), kFields, kMethods))
}
