#pragma once

union SDL_Event;
class UIApplication;

// What a keyboard and game controllers hand the window's SDL back end,
// passed on as the device-input lines the scripted events use, to the
// application's device-input sink: typed text as "key-text TEXT", Return as
// "key-return", Escape as "key-cancel", the keys the game reads (letters,
// Space, arrows, F1, F2, shifts) going down and up as "key CODE down|up" by
// the engine's key codes; a controller SDL knows as
// "controller-connect N extended" (N its SDL instance), its buttons and
// sticks as "controller-button N NAME VALUE" and "controller-axis N NAME
// VALUE" (y up), its start button as "controller-pause N", and its removal
// as "controller-disconnect N". True when the event was one of these.
// Thread safety: main thread only.
bool UIWindowSystemSDLHandleInput(const SDL_Event& event, UIApplication& application);
// Lets go of the controllers opened for their events.
void UIWindowSystemSDLCloseControllers();
