#pragma once

#include <cstdint>

#include "ScriptAPI/core/EngineAssembly.h"

// KemraEngine.TouchScreenKeyboard: one on-screen keyboard a script opened.
// The object holds the handle of the engine's keyboard record from its
// constructor until Destroy (explicit, or from the finaliser); without one
// the text reads "", done reads false and writes are ignored.
namespace KemraEngine
{
// Passed through to the platform keyboard.
enum class TouchScreenKeyboardType : int32_t
{
    Default = 0,
    ASCIICapable = 1,
    NumbersAndPunctuation = 2,
    URL = 3,
    NumberPad = 4,
    PhonePad = 5,
    NamePhonePad = 6,
    EmailAddress = 7,
};

// The constructor's settings, by address: each an unsigned 32-bit value,
// the flags 0 or 1.
struct TouchScreenKeyboard_InternalConstructorHelperArguments
{
    static constexpr const char* kScriptTypeName = "KemraEngine.TouchScreenKeyboard_InternalConstructorHelperArguments";
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
};
static_assert(sizeof(TouchScreenKeyboard_InternalConstructorHelperArguments) == 20, "20-byte arguments");

struct TouchScreenKeyboard : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.TouchScreenKeyboard";

    void* keyboardWrapper;  // the engine record's handle; null when there is none

    void Construct(covane::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline,
        bool secure, bool alert, covane::String* textPlaceholder);
    void TouchScreenKeyboard_InternalConstructorHelper(TouchScreenKeyboard_InternalConstructorHelperArguments* arguments,
        covane::String* text, covane::String* textPlaceholder);

    static TouchScreenKeyboard* Open(covane::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
        bool multiline, bool secure, bool alert, covane::String* textPlaceholder);
    // Alert false, placeholder "".
    static TouchScreenKeyboard* Open(covane::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
        bool multiline, bool secure);
    // Autocorrection on, the rest off, placeholder "".
    static TouchScreenKeyboard* Open(covane::String* text, TouchScreenKeyboardType keyboardType);

    covane::String* get_text();
    void set_text(covane::String* value);
    void set_active(bool value);
    bool get_done();
    void Destroy();

    // Destroy, then the base finaliser in every case; what Destroy raised is
    // logged, so the runtime's finaliser pass goes on.
    static void Finalize(covane::Object* self);
};
}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::TouchScreenKeyboardType, "KemraEngine.TouchScreenKeyboardType")
