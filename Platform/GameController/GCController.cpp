/*
 * Keeps the process-wide list of scripted game controllers and turns scripted input into the state
 * that readers poll. A script connects a controller by number, then sets its buttons and axes by
 * name. Both setters go through SetInput, so the analog value and the pressed flag change
 * together, and a pad's axes stay in step with its four directions. The list is also reachable
 * through a small table of function pointers, handed out by class name once the framework is
 * registered. A controller pointer is valid until that controller is disconnected.
 */
#include "Platform/GameController/GCController.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Platform/Foundation/NSBundle.h"

const char* const kGameControllerFrameworkPath = "/System/Library/Frameworks/GameController.framework";

namespace
{
const float kPressedFrom = 0.5f;

// The list owns its controllers: those still connected when the process
// ends (a scripted run that never disconnects them) go with it.
struct ConnectedControllers
{
    std::vector<GCController*> controllers;
    ~ConnectedControllers()
    {
        for (GCController* controller : controllers)
            delete controller;
    }
};

// A function-local static, so the list is built on first use, whatever the initialization order of
// other files.
std::vector<GCController*>& Connected()
{
    static ConnectedControllers s_Connected;
    return s_Connected.controllers;
}

void SetInput(GCControllerButtonInput& button, float value)
{
    button.value = std::clamp(value, 0.0f, 1.0f);
    button.pressed = button.value >= kPressedFrom;
}

// A pad's axes and its four directions describe one position.
void SetPadAxis(GCControllerDirectionPad& pad, bool xAxis, float value)
{
    value = std::clamp(value, -1.0f, 1.0f);
    (xAxis ? pad.xAxis : pad.yAxis) = value;
    // Both sides are written each time, so the direction the stick has left falls back to zero: x
    // at -0.6 gives right 0 and left 0.6, pressed.
    SetInput(xAxis ? pad.right : pad.up, std::max(value, 0.0f));
    SetInput(xAxis ? pad.left : pad.down, std::max(-value, 0.0f));
}

// The reverse of SetPadAxis. Opposite directions cancel: right at 1 and left at 0.25 give an x
// axis of 0.75.
void UpdatePadAxes(GCControllerDirectionPad& pad)
{
    pad.xAxis = pad.right.value - pad.left.value;
    pad.yAxis = pad.up.value - pad.down.value;
}

const GCControllerClass kControllerClass = {&GCController::Controllers};

void* LookupSymbol(const char* name)
{
    if (std::strcmp(name, "GCController") == 0)
        return const_cast<GCControllerClass*>(&kControllerClass);
    return nullptr;
}
}

const std::vector<GCController*>& GCController::Controllers()
{
    return Connected();
}

GCController* GCController::Find(int number)
{
    for (GCController* controller : Connected())
    {
        if (controller->m_Number == number)
            return controller;
    }
    return nullptr;
}

GCController* GCController::Connect(int number, Profile profile)
{
    // A number already connected gives back the existing controller with its state and its first
    // profile; `profile` is then ignored.
    if (GCController* existing = Find(number))
        return existing;
    Connected().push_back(new GCController(number, profile));
    return Connected().back();
}

bool GCController::Disconnect(int number)
{
    GCController* controller = Find(number);
    if (controller == nullptr)
        return false;
    // Taken out of the list before it is deleted, so the list keeps no dangling pointer; the
    // others keep their order.
    Connected().erase(std::find(Connected().begin(), Connected().end(), controller));
    delete controller;
    return true;
}

void GCController::DisconnectAll()
{
    for (GCController* controller : Connected())
        delete controller;
    Connected().clear();
}

GCControllerButtonInput* GCController::FindButton(const std::string& name)
{
    GCExtendedGamepad& e = m_Extended;
    // Both profiles share the extended storage, so the triggers exist in a plain gamepad too and
    // must be refused here by profile.
    const bool extended = m_Profile == kExtendedGamepad;
    if (name == "a")
        return &e.buttonA;
    if (name == "b")
        return &e.buttonB;
    if (name == "x")
        return &e.buttonX;
    if (name == "y")
        return &e.buttonY;
    if (name == "left-shoulder")
        return &e.leftShoulder;
    if (name == "right-shoulder")
        return &e.rightShoulder;
    if (name == "left-trigger")
        return extended ? &e.leftTrigger : nullptr;
    if (name == "right-trigger")
        return extended ? &e.rightTrigger : nullptr;
    if (name == "dpad-up")
        return &e.dpad.up;
    if (name == "dpad-down")
        return &e.dpad.down;
    if (name == "dpad-left")
        return &e.dpad.left;
    if (name == "dpad-right")
        return &e.dpad.right;
    return nullptr;
}

bool GCController::SetButton(const std::string& name, float value)
{
    GCControllerButtonInput* button = FindButton(name);
    if (button == nullptr)
        return false;
    SetInput(*button, value);
    // Runs after any button; for those outside the pad it changes nothing, as the axes already
    // match the directions.
    UpdatePadAxes(m_Extended.dpad);
    return true;
}

bool GCController::SetAxis(const std::string& name, float value)
{
    const bool extended = m_Profile == kExtendedGamepad;
    if (name == "dpad-x" || name == "dpad-y")
        SetPadAxis(m_Extended.dpad, name == "dpad-x", value);
    else if (extended && (name == "left-x" || name == "left-y"))
        SetPadAxis(m_Extended.leftThumbstick, name == "left-x", value);
    else if (extended && (name == "right-x" || name == "right-y"))
        SetPadAxis(m_Extended.rightThumbstick, name == "right-x", value);
    else
        return false;
    return true;
}

void GCController::SetMotion(const GCMotion& motion)
{
    m_Motion = motion;
    m_HasMotion = true;
}

void GCController::PressPause()
{
    // Nothing of the controller is used after the call.
    if (m_PauseHandler != nullptr)
        m_PauseHandler(this);
}

void GCInstallSystemFramework()
{
    if (std::getenv("KEMRA_NO_GAMECONTROLLER") != nullptr)
        return;
    NSBundle::RegisterFramework(kGameControllerFrameworkPath, &LookupSymbol);
}
