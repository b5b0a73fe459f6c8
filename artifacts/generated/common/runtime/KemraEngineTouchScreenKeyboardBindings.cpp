/*
 * Forwards a script keyboard object's calls to the platform's input hooks, which do the real work.
 * The handle stored in the object decides whether a call is forwarded: opening stores what the
 * open hook returns, destroying clears it, and the other natives only test it. The text, active
 * and done hooks are not given the handle, so they cannot tell one record from another. A hook may
 * be null, so each is tested before it is called.
 */
#include "artifacts/generated/common/runtime/KemraEngineTouchScreenKeyboardBindings.h"

#include <string>

#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "artifacts/generated/common/runtime/KemraEngineInputBindings.h"

namespace
{
// Returns a reference into the script object itself, just past the object header, so assigning to
// the result updates the object.
void*& RecordHandle(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullException(self);
    return *reinterpret_cast<void**>(reinterpret_cast<char*>(self) + covane::kObjectHeaderSize);
}

EngineString Utf8OrEmpty(ScriptingStringPtr text)
{
    EngineString utf8;
    if (text != nullptr)
        ScriptingStringToUTF8(utf8, text);
    return utf8;
}
}

void TouchScreenKeyboard_CUSTOM_TouchScreenKeyboard_InternalConstructorHelper(ScriptingObjectPtr self,
    TouchScreenKeyboardArguments* arguments, ScriptingStringPtr text, ScriptingStringPtr textPlaceholder)
{
    void*& handle = RecordHandle(self);
    // Releases the old record first, so reopening does not lose its handle. The reference above
    // stays valid, because Destroy changes only the value it refers to.
    TouchScreenKeyboard_CUSTOM_Destroy(self);
    const InputBindingHooks& hooks = GetInputBindingHooks();
    if (hooks.openKeyboard == nullptr)
        return;
    // Named locals keep both UTF-8 buffers alive until the hook returns.
    EngineString utf8Text = Utf8OrEmpty(text);
    EngineString utf8Placeholder = Utf8OrEmpty(textPlaceholder);
    handle = hooks.openKeyboard(utf8Text.c_str(), arguments->keyboardType, arguments->autocorrection != 0,
        arguments->multiline != 0, arguments->secure != 0, arguments->alert != 0, utf8Placeholder.c_str());
}

void TouchScreenKeyboard_CUSTOM_Destroy(ScriptingObjectPtr self)
{
    void*& handle = RecordHandle(self);
    void* record = handle;
    if (record == nullptr)
        return;
    // Cleared before the hook runs, so a repeated Destroy finds no record and cannot free it
    // twice.
    handle = nullptr;
    const InputBindingHooks& hooks = GetInputBindingHooks();
    if (hooks.destroyKeyboard != nullptr)
        hooks.destroyKeyboard(record);
}

ScriptingStringPtr TouchScreenKeyboard_Get_Custom_PropText(ScriptingObjectPtr self)
{
    const InputBindingHooks& hooks = GetInputBindingHooks();
    std::string text;
    // The handle is tested first, so a null object raises even when the hook is missing.
    if (RecordHandle(self) != nullptr && hooks.getKeyboardText != nullptr)
        hooks.getKeyboardText(text);
    return ScriptingStringNew(text.c_str());
}

void TouchScreenKeyboard_Set_Custom_PropText(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    const InputBindingHooks& hooks = GetInputBindingHooks();
    if (RecordHandle(self) == nullptr || hooks.setKeyboardText == nullptr)
        return;
    hooks.setKeyboardText(Utf8OrEmpty(value).c_str());
}

void TouchScreenKeyboard_Set_Custom_PropActive(ScriptingObjectPtr self, bool value)
{
    const InputBindingHooks& hooks = GetInputBindingHooks();
    if (RecordHandle(self) != nullptr && hooks.setKeyboardActive != nullptr)
        hooks.setKeyboardActive(value);
}

bool TouchScreenKeyboard_Get_Custom_PropDone(ScriptingObjectPtr self)
{
    const InputBindingHooks& hooks = GetInputBindingHooks();
    return RecordHandle(self) != nullptr && hooks.isKeyboardDone != nullptr && hooks.isKeyboardDone();
}
