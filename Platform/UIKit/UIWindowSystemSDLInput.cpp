/*
 * Translates SDL keyboard and controller events into short text lines for the application's
 * device-input sink. An event is tried as keyboard input first and then as a controller event, and
 * the result tells the caller whether it was taken. Controllers are opened when they are added and
 * kept in one map by instance id until they are removed or the window closes. That id begins the
 * arguments of a controller line, so the receiver can tell several controllers apart.
 */
#include "Platform/UIKit/UIWindowSystemSDLInput.h"

#include <map>
#include <string>

#include <SDL.h>

#include "Platform/UIKit/UIApplication.h"

namespace
{
// Built on first use and shared by connecting, disconnecting and closing; the map holds the open
// handles, which must be closed before their entries go.
std::map<SDL_JoystickID, SDL_GameController*>& OpenControllers()
{
    static std::map<SDL_JoystickID, SDL_GameController*> s_Controllers;
    return s_Controllers;
}

// Without a sink the line is dropped, though the event still counts as handled. The argument text
// lasts only for the call, so a sink that keeps it must copy it.
void Send(UIApplication& application, const char* kind, const std::string& arguments)
{
    if (UIApplication::DeviceInputSink sink = application.GetDeviceInputSink())
        sink(kind, arguments.c_str());
}

// Null for a button that has no line of its own; the caller then sends nothing.
const char* ButtonName(Uint8 button)
{
    switch (button)
    {
        case SDL_CONTROLLER_BUTTON_A: return "a";
        case SDL_CONTROLLER_BUTTON_B: return "b";
        case SDL_CONTROLLER_BUTTON_X: return "x";
        case SDL_CONTROLLER_BUTTON_Y: return "y";
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return "left-shoulder";
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return "right-shoulder";
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return "dpad-up";
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "dpad-right";
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "dpad-down";
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "dpad-left";
        default: return nullptr;
    }
}

// The triggers are pressure buttons; the sticks' y grows downwards in SDL.
void SendAxis(UIApplication& application, SDL_JoystickID id, Uint8 axis, Sint16 raw)
{
    // The raw range is lopsided, so each side has its own divisor: -32768 gives -1 and 32767 gives
    // 1.
    const float value = raw < 0 ? float(raw) / 32768.0f : float(raw) / 32767.0f;
    // Negating a centred stick would give negative zero, which prints as "-0.000000".
    const float up = value == 0.0f ? 0.0f : -value;
    const std::string number = std::to_string(id) + " ";
    switch (axis)
    {
        case SDL_CONTROLLER_AXIS_LEFTX: Send(application, "controller-axis", number + "left-x " + std::to_string(value)); break;
        case SDL_CONTROLLER_AXIS_LEFTY: Send(application, "controller-axis", number + "left-y " + std::to_string(up)); break;
        case SDL_CONTROLLER_AXIS_RIGHTX: Send(application, "controller-axis", number + "right-x " + std::to_string(value)); break;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            Send(application, "controller-axis", number + "right-y " + std::to_string(up));
            break;
        // Triggers go out as buttons with a graded value: a raw 16384 is sent as 0.500015, where a
        // plain button sends 1 or 0.
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            Send(application, "controller-button", number + "left-trigger " + std::to_string(value));
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            Send(application, "controller-button", number + "right-trigger " + std::to_string(value));
            break;
        default: break;
    }
}

void ConnectController(UIApplication& application, int deviceIndex)
{
    // The device index is a position in SDL's current list and may shift as devices come and go,
    // so it serves just to open the controller; the instance id identifies it afterwards.
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (controller == nullptr)
        return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    // Opening a controller twice returns the same handle with its count raised. A second arrival
    // therefore closes once, to undo that count, and sends no second connect line.
    if (!OpenControllers().emplace(id, controller).second)
    {
        SDL_GameControllerClose(controller);
        return;
    }
    Send(application, "controller-connect", std::to_string(id) + " extended");
}

void DisconnectController(UIApplication& application, SDL_JoystickID id)
{
    // An id that was not opened here, such as one whose opening failed, ends without a disconnect
    // line.
    auto found = OpenControllers().find(id);
    if (found == OpenControllers().end())
        return;
    SDL_GameControllerClose(found->second);
    OpenControllers().erase(found);
    Send(application, "controller-disconnect", std::to_string(id));
}

// The engine's key code of an SDL key, 0 for the keys the game does not
// read: letters (their lower-case character), Space, the arrows, F1, F2 and
// both shifts.
int EngineKeyCode(SDL_Keycode key)
{
    // SDL's letter key codes are their ASCII characters, so the A key gives 97 with or without
    // shift.
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<int>(key);
    switch (key)
    {
        case SDLK_SPACE: return 32;
        case SDLK_UP: return 273;
        case SDLK_DOWN: return 274;
        case SDLK_RIGHT: return 275;
        case SDLK_LEFT: return 276;
        case SDLK_F1: return 282;
        case SDLK_F2: return 283;
        case SDLK_RSHIFT: return 303;
        case SDLK_LSHIFT: return 304;
        default: return 0;
    }
}

bool HandleKeyboard(const SDL_Event& event, UIApplication& application)
{
    // Typed text arrives apart from key presses: with text input on, typing "a" gives both "key 97
    // down" and "key-text a".
    if (event.type == SDL_TEXTINPUT)
    {
        Send(application, "key-text", event.text.text);
        return true;
    }
    // The type is tested first, because the repeat field has meaning only in key events.
    // Auto-repeats are left unhandled, so a held key sends a single "down".
    if ((event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) || event.key.repeat != 0)
        return false;
    const bool down = event.type == SDL_KEYDOWN;
    bool handled = false;
    if (const int code = EngineKeyCode(event.key.keysym.sym); code != 0)
    {
        Send(application, "key", std::to_string(code) + (down ? " down" : " up"));
        handled = true;
    }
    // Return and Escape act on the press alone. They have no engine code, so their release comes
    // back as not handled.
    if (!down)
        return handled;
    if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
        Send(application, "key-return", "");
    else if (event.key.keysym.sym == SDLK_ESCAPE)
        Send(application, "key-cancel", "");
    else
        return handled;
    return true;
}
} // namespace

bool UIWindowSystemSDLHandleInput(const SDL_Event& event, UIApplication& application)
{
    if (HandleKeyboard(event, application))
        return true;
    switch (event.type)
    {
        // SDL gives this field two meanings: a device index when a controller is added, an
        // instance id when one is removed.
        case SDL_CONTROLLERDEVICEADDED: ConnectController(application, event.cdevice.which); return true;
        case SDL_CONTROLLERDEVICEREMOVED: DisconnectController(application, event.cdevice.which); return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        {
            const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
            const std::string number = std::to_string(event.cbutton.which);
            // Start sends one pause line on the press; its release is taken silently.
            if (event.cbutton.button == SDL_CONTROLLER_BUTTON_START)
            {
                if (down)
                    Send(application, "controller-pause", number);
            }
            else if (const char* name = ButtonName(event.cbutton.button))
                Send(application, "controller-button", number + " " + name + (down ? " 1" : " 0"));
            return true;
        }
        case SDL_CONTROLLERAXISMOTION:
            SendAxis(application, event.caxis.which, event.caxis.axis, event.caxis.value);
            return true;
        default: return false;
    }
}

void UIWindowSystemSDLCloseControllers()
{
    // Sends no disconnect lines. Clearing afterwards keeps closed handles from being found by a
    // later window.
    for (const auto& [id, controller] : OpenControllers())
        SDL_GameControllerClose(controller);
    OpenControllers().clear();
}
