#pragma once

#include "Game/Gameplay/InputController.h"

struct SectionGenerator;

// The run's input on a development machine: arrows or W, A, S, D raise the
// up, left, down and right requests, Z and X steer, a left click is a
// touch-target tap, and debug keys start effects, save and load the run
// snapshot and break into a debugger. It disables itself at set-up and runs
// only when the development set-up enables it.
struct KeyMouseInput : InputController
{
    static constexpr const char* kScriptTypeName = "KeyMouseInput";
    // The turn pieces within this distance of the player count as near.
    static constexpr float kTurnSearchRadius = 50.0f;

    float steer;
    float steerReturnRate;
    float steerRate;
    bool holdVariant;
    int32_t sidePressCount;
    // What the run's movement reads: Z or X held, and which (X 1, Z -1).
    bool sidewaysKey;
    int32_t sidewaysDirection;

    static KeyMouseInput* Instance;

    void Construct();
    void Awake() { Instance = this; }
    void Start();
    void Update();
    // The steering input of the base: steer.
    float ReadTilt() { return steer; }
    void KeySteer();
    void MouseClick();
    // The base's empty handler.
    void OnInputEvent() {}

private:
    void DebugKeys();
    // Up or W, Down or S: the up and down requests.
    void UpAndDownKeys();
    void PlainKeys(SectionGenerator* piece);
    void HeldKeys(SectionGenerator* piece);
    void RaiseSideways(bool right);
};
