#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.TouchScreenKeyboard. The script object keeps the
// handle of its keyboard record in its first field (0: none); the platform
// side makes and frees records through the input binding hooks. Without a
// record the text reads "", done reads false and writes are ignored. A null
// object raises NullReferenceException.
// Thread safety: main thread, but Destroy, which the finaliser may call on
// the runtime's finaliser thread for an object nothing else can reach.

// The keyboard's settings as the script side passes them: five unsigned
// 32-bit values, the flags 0 or 1.
struct TouchScreenKeyboardArguments
{
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
};
static_assert(sizeof(TouchScreenKeyboardArguments) == 20, "the constructor's arguments are 20 bytes");

// Opens a keyboard with the text and placeholder (null reads as "") and
// keeps its record in the object, releasing one it held before.
void TouchScreenKeyboard_CUSTOM_TouchScreenKeyboard_InternalConstructorHelper(ScriptingObjectPtr self,
    TouchScreenKeyboardArguments* arguments, ScriptingStringPtr text, ScriptingStringPtr textPlaceholder);
// Frees the record and sets the handle to 0; nothing without one.
void TouchScreenKeyboard_CUSTOM_Destroy(ScriptingObjectPtr self);
ScriptingStringPtr TouchScreenKeyboard_Get_Custom_PropText(ScriptingObjectPtr self);
void TouchScreenKeyboard_Set_Custom_PropText(ScriptingObjectPtr self, ScriptingStringPtr value);
void TouchScreenKeyboard_Set_Custom_PropActive(ScriptingObjectPtr self, bool value);
bool TouchScreenKeyboard_Get_Custom_PropDone(ScriptingObjectPtr self);
