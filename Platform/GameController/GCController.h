#pragma once

#include <string>
#include <vector>

// Game controllers as the shell reads them once per frame: the connected
// controllers in connection order, each with an extended gamepad or a gamepad
// profile, optional motion, and a pause handler the system calls when the
// controller's pause button is pressed. This host has no controller
// hardware: controllers connect, press, move and disconnect from scripts
// (tests and the headless shell's "controller-…" lines). A button counts as
// pressed from half its travel up, as an analog trigger does on a device.
// Thread safety: main thread only.

struct GCControllerButtonInput
{
    float value = 0.0f;
    bool pressed = false;
};

struct GCControllerDirectionPad
{
    float xAxis = 0.0f;
    float yAxis = 0.0f;
    GCControllerButtonInput up;
    GCControllerButtonInput down;
    GCControllerButtonInput left;
    GCControllerButtonInput right;
};

struct GCGamepad
{
    GCControllerDirectionPad dpad;
    GCControllerButtonInput buttonA;
    GCControllerButtonInput buttonB;
    GCControllerButtonInput buttonX;
    GCControllerButtonInput buttonY;
    GCControllerButtonInput leftShoulder;
    GCControllerButtonInput rightShoulder;
};

struct GCExtendedGamepad : GCGamepad
{
    GCControllerDirectionPad leftThumbstick;
    GCControllerDirectionPad rightThumbstick;
    GCControllerButtonInput leftTrigger;
    GCControllerButtonInput rightTrigger;
};

struct GCMotion
{
    double gravity[3] = {};
    double userAcceleration[3] = {};
    double rotationRate[3] = {};
    double attitude[4] = {0.0, 0.0, 0.0, 1.0};
};

class GCController
{
public:
    typedef void (*PauseHandler)(GCController* controller);
    enum Profile
    {
        kGamepad,
        kExtendedGamepad,
    };

    // The connected controllers, in the order they connected.
    static const std::vector<GCController*>& Controllers();

    // Null when the controller has not that profile.
    const GCExtendedGamepad* GetExtendedGamepad() const { return m_Profile == kExtendedGamepad ? &m_Extended : nullptr; }
    const GCGamepad* GetGamepad() const { return &m_Extended; }
    const GCMotion* GetMotion() const { return m_HasMotion ? &m_Motion : nullptr; }
    PauseHandler GetControllerPausedHandler() const { return m_PauseHandler; }
    void SetControllerPausedHandler(PauseHandler handler) { m_PauseHandler = handler; }

    // Scripted controllers, by a number of the script's choosing.
    static GCController* Connect(int number, Profile profile);
    static bool Disconnect(int number);
    static GCController* Find(int number);
    static void DisconnectAll();
    // Buttons: "a", "b", "x", "y", "left-shoulder", "right-shoulder",
    // "left-trigger", "right-trigger" (extended only), "dpad-up",
    // "dpad-right", "dpad-down", "dpad-left". Axes: "left-x", "left-y",
    // "right-x", "right-y" (extended only), "dpad-x", "dpad-y". False for a
    // name the profile has not.
    bool SetButton(const std::string& name, float value);
    bool SetAxis(const std::string& name, float value);
    void SetMotion(const GCMotion& motion);
    // The pause button: the pause handler, when there is one.
    void PressPause();

private:
    GCController(int number, Profile profile) : m_Number(number), m_Profile(profile) {}
    GCControllerButtonInput* FindButton(const std::string& name);

    int m_Number;
    Profile m_Profile;
    GCExtendedGamepad m_Extended;
    GCMotion m_Motion;
    bool m_HasMotion = false;
    PauseHandler m_PauseHandler = nullptr;
};

// The framework's bundle path and the class the shell looks up in it.
extern const char* const kGameControllerFrameworkPath;
struct GCControllerClass
{
    const std::vector<GCController*>& (*controllers)();
};
// Registers the framework with the platform base, unless
// $KEMRA_NO_GAMECONTROLLER is set (a system without it).
void GCInstallSystemFramework();
