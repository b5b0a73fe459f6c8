/*
 * Wraps the platform's on-screen keyboard in a script object whose work is done by engine natives.
 * The Open overloads fill in defaults and end in the longest one, which allocates the object and
 * runs Construct; that packs the options into a fixed record and hands it to the native
 * constructor. The other members forward the object itself to a native, so they are for use after
 * construction. Destroy is reached either from script or through the finalizer.
 */
#include "ScriptAPI/input/TouchScreenKeyboard.h"

#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/HandleFinalizer.h"

// The engine's name of the 20-byte arguments its native reads.
struct TouchScreenKeyboardArguments;

namespace KemraEngine
{
using namespace covane;

// Packs the keyboard type and four flags into the record of five 32-bit fields, 20 bytes, that the
// native reads. The two strings are not part of it and travel as separate arguments.
void TouchScreenKeyboard::Construct(String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
    bool multiline, bool secure, bool alert, String* textPlaceholder)
{
    TouchScreenKeyboard_InternalConstructorHelperArguments arguments{};
    arguments.keyboardType = static_cast<uint32_t>(keyboardType);
    // Each bool is widened to exactly 1 or 0, because the record holds 32-bit integers rather than
    // one-byte bools.
    arguments.autocorrection = autocorrection ? 1u : 0u;
    arguments.multiline = multiline ? 1u : 0u;
    arguments.secure = secure ? 1u : 0u;
    arguments.alert = alert ? 1u : 0u;
    TouchScreenKeyboard_InternalConstructorHelper(&arguments, text, textPlaceholder);
}

void TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(
    TouchScreenKeyboard_InternalConstructorHelperArguments* arguments, String* text, String* textPlaceholder)
{
    // The two adjacent literals join into one signature string, which is the lookup key; a space
    // or a missing parenthesis at the seam would change it.
    KEMRA_INTERNAL_CALL("KemraEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper("
                 "KemraEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)",
        void(ScriptingObjectPtr, TouchScreenKeyboardArguments*, ScriptingStringPtr, ScriptingStringPtr))(
        this, reinterpret_cast<TouchScreenKeyboardArguments*>(arguments), text, textPlaceholder);
}

// The overload that does the work. Allocation and construction are separate steps here, so
// Construct must run before the object is returned to the caller.
TouchScreenKeyboard* TouchScreenKeyboard::Open(String* text, TouchScreenKeyboardType keyboardType,
    bool autocorrection, bool multiline, bool secure, bool alert, String* textPlaceholder)
{
    // The class is looked up on the first call and kept for later ones.
    static Class* klass = ClassFromFullName(kScriptTypeName);
    auto* keyboard = static_cast<TouchScreenKeyboard*>(NewObject(klass));
    keyboard->Construct(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder);
    return keyboard;
}

TouchScreenKeyboard* TouchScreenKeyboard::Open(String* text, TouchScreenKeyboardType keyboardType,
    bool autocorrection, bool multiline, bool secure)
{
    // Passing seven arguments selects the longest overload, so this does not call itself; alert is
    // fixed at false.
    return Open(text, keyboardType, autocorrection, multiline, secure, false, StringNew(""));
}

TouchScreenKeyboard* TouchScreenKeyboard::Open(String* text, TouchScreenKeyboardType keyboardType)
{
    // The shortest form turns autocorrection on and leaves multiline, secure and alert off. The
    // flags are positional, so their order must follow the longest overload.
    return Open(text, keyboardType, true, false, false, false, StringNew(""));
}

String* TouchScreenKeyboard::get_text()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.TouchScreenKeyboard::get_text()",
        ScriptingStringPtr(ScriptingObjectPtr))(this);
}

void TouchScreenKeyboard::set_text(String* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.TouchScreenKeyboard::set_text(System.String)",
        void(ScriptingObjectPtr, ScriptingStringPtr))(this, value);
}

void TouchScreenKeyboard::set_active(bool value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.TouchScreenKeyboard::set_active(System.Boolean)",
        void(ScriptingObjectPtr, bool))(this, value);
}

bool TouchScreenKeyboard::get_done()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.TouchScreenKeyboard::get_done()", bool(ScriptingObjectPtr))(this);
}

void TouchScreenKeyboard::Destroy()
{
    KEMRA_INTERNAL_CALL("KemraEngine.TouchScreenKeyboard::Destroy()", void(ScriptingObjectPtr))(this);
}

// Lets a keyboard that script code has dropped without calling Destroy still release its native
// side when the collector finalizes it.
void TouchScreenKeyboard::Finalize(covane::Object* self)
{
    // The lambda captures nothing and gets the object as a parameter; the cast back is valid
    // because this finalizer is registered only for TouchScreenKeyboard.
    FinalizeHandleObject(
        self, [](covane::Object* object) { static_cast<TouchScreenKeyboard*>(object)->Destroy(); }, "System.Object");
}

namespace
{
constexpr uint32_t kPublic = kMethodPublic;
constexpr uint32_t kPublicStatic = kMethodPublic | kMethodStatic;

KEMRA_ENGINE_ENUM(TouchScreenKeyboardTypeEnum, "KemraEngine", "TouchScreenKeyboardType")

constexpr FieldDef kArgumentsFields[] = {
    COVANE_FIELD(TouchScreenKeyboard_InternalConstructorHelperArguments, keyboardType, kFieldPublic),
    COVANE_FIELD(TouchScreenKeyboard_InternalConstructorHelperArguments, autocorrection, kFieldPublic),
    COVANE_FIELD(TouchScreenKeyboard_InternalConstructorHelperArguments, multiline, kFieldPublic),
    COVANE_FIELD(TouchScreenKeyboard_InternalConstructorHelperArguments, secure, kFieldPublic),
    COVANE_FIELD(TouchScreenKeyboard_InternalConstructorHelperArguments, alert, kFieldPublic),
};
// As a value type its registered size is the object header plus the 20-byte record. It is not
// marked public, unlike the keyboard class.
KEMRA_ENGINE_CLASS(TouchScreenKeyboardArguments, WithFields(DeclareEngineClass("KemraEngine",
    "TouchScreenKeyboard_InternalConstructorHelperArguments", "System.ValueType", kTypeSealed,
    kObjectHeaderSize + sizeof(TouchScreenKeyboard_InternalConstructorHelperArguments)), kArgumentsFields))

constexpr FieldDef kKeyboardFields[] = {
    COVANE_FIELD(TouchScreenKeyboard, keyboardWrapper, kFieldPrivate),
};
// Three entries share the name Open and differ only in signature. The static_cast picks one
// overload for each, since the plain address of an overloaded function is ambiguous; a new
// overload needs its own entry and cast.
constexpr MethodDef kKeyboardMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &TouchScreenKeyboard::Construct, kPublic),
    COVANE_METHOD(TouchScreenKeyboard, TouchScreenKeyboard_InternalConstructorHelper, kMethodPrivate),
    COVANE_METHOD_NAMED("Open",
        static_cast<TouchScreenKeyboard* (*)(String*, TouchScreenKeyboardType, bool, bool, bool, bool, String*)>(
            &TouchScreenKeyboard::Open),
        kPublicStatic),
    COVANE_METHOD_NAMED("Open",
        static_cast<TouchScreenKeyboard* (*)(String*, TouchScreenKeyboardType, bool, bool, bool)>(
            &TouchScreenKeyboard::Open),
        kPublicStatic),
    COVANE_METHOD_NAMED("Open",
        static_cast<TouchScreenKeyboard* (*)(String*, TouchScreenKeyboardType)>(&TouchScreenKeyboard::Open),
        kPublicStatic),
    COVANE_METHOD(TouchScreenKeyboard, get_text, kPublic),
    COVANE_METHOD(TouchScreenKeyboard, set_text, kPublic),
    COVANE_METHOD(TouchScreenKeyboard, set_active, kPublic),
    COVANE_METHOD(TouchScreenKeyboard, get_done, kPublic),
    COVANE_METHOD(TouchScreenKeyboard, Destroy, kPublic),
};
// The definition is built in a lambda that is called at once, because the finalizer has to be set
// on it after With has added the fields and methods.
KEMRA_ENGINE_CLASS(TouchScreenKeyboard, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine", "TouchScreenKeyboard", "System.Object",
        kTypePublic | kTypeSealed, sizeof(TouchScreenKeyboard)), kKeyboardFields, kKeyboardMethods);
    // Without this assignment the definition would not carry Finalize, and an abandoned keyboard
    // would not reach Destroy through it.
    def.finalizer = &TouchScreenKeyboard::Finalize;
    return def;
}())
}
}
