#pragma once

#include "Game/GameAssembly.h"

// The base of the run's input readers: request flags with their ages, which
// the run controller consumes, and the lock the pause screen's buttons hold.
// ReadTilt is a kMethodVirtual row (0 here; the touch reader answers it).
struct InputController : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "InputController";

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

    void Init();
    void SetInputLock(bool locked) { inputLocked = locked; }
    float ReadTilt() { return 0.0f; }
    // The per-frame request ageing of the readers.
    void UpdateRequests() {}
    void TickLock() {}
    void ApplyTilt() {}
};
