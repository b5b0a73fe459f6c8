#pragma once

#include "Game/GameAssembly.h"

// The base of the run's input readers: request flags with their ages, which
// the run controller consumes, the lock the pause screen's buttons hold, and
// the steering that turns the reader's tilt into the player's sideways
// target. ReadTilt is a kMethodVirtual row (0 here; the touch reader answers
// it); the readers call UpdateRequests at the start of their frame.
struct InputController : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "InputController";
    // A sideways request lives this long, the up and down requests half as long.
    static constexpr float kTurnRequestSeconds = 1.0f;
    static constexpr float kMoveRequestSeconds = 0.5f;
    static constexpr int32_t kGraceFrames = 5;
    // The tilt that gives the full sideways target, and that target.
    static constexpr float kTiltGain = 10.125f;
    static constexpr float kMaxSteering = 7.0f;
    // The lateral target beyond which a dodge is the full one.
    static constexpr float kWideOffset = 7.5f;
    static constexpr float kDodgeSpeed = 9.5f;
    static constexpr float kWideDodgeSpeed = 15.0f;

    bool turnCooldown;
    bool turnLeftRequest;
    bool turnRightRequest;
    float turnRequestTime;
    float turnCooldownTime;
    bool jumpRequest;
    float jumpRequestTime;
    bool specialMoveRequest;
    float specialMoveRequestTime;
    bool inputLocked;
    int32_t lockFrames;

    // Clears the lock and its frame count.
    void Init();
    void SetInputLock(bool locked) { inputLocked = locked; }
    // Every request flag and age, from turnCooldown to specialMoveRequestTime.
    void ClearRequests();
    // A lock set now ends by itself in the fifth UpdateRequests.
    void GraceFrames() { lockFrames = kGraceFrames; }
    float ReadTilt() { return 0.0f; }
    // ReadTilt through the object's script class: a reader's override answers.
    float CallReadTilt();

    // The per-frame step: the lock, the steering, then the requests' ages.
    void UpdateRequests();
    // The lock alone. False while the lock holds this frame; true when the
    // controller is unlocked or its counted lock ended in this call.
    bool TickLock();
    // The tilt onto the player's sideways target, unless the run's start
    // countdown runs or the player staggers.
    void ApplyTilt();
    // The player's sideways dodge with no turn ahead, unless a blocking flag
    // is set: far off the lane centre a wide one, else a short one with a
    // camera shake. The keyboard's plain keys test only the left bound and
    // shake at once, swipes and held keys shake after a quarter second.
    void DodgeSideways(bool right, bool plainKeys);
};
