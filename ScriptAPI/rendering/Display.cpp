/*
 * Keeps the static list of displays and the main display, and tells scripts when the engine has
 * changed them. The getters, the rebuild and the notification first make sure the static
 * constructor has run, so a caller finds the placeholder list even before any rebuild. Rebuilding
 * and notifying are separate calls: RecreateDisplayList runs no handlers, so FireDisplaysUpdated
 * has to follow it for scripts to hear of the new list. The field table registers the addresses of
 * the C++ statics, so both sides use the same storage.
 */
#include "ScriptAPI/rendering/Display.h"

#include "ScriptAPI/core/ScriptHelpers.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptException.h"

// RecreateDisplayList reads the elements of a System.IntPtr[] as void*, stepping by this size.
static_assert(sizeof(void*) == 8, "a display's handle is pointer-sized");

namespace KemraEngine
{
using namespace covane;

// The list and the main display stay null until StaticConstruct fills them, which the getters see
// to. The event stays null until something subscribes.
Array* Display::displays = nullptr;
Display* Display::mainDisplay = nullptr;
Delegate* Display::onDisplaysUpdated = nullptr;

namespace
{
Class* DisplayClass()
{
    // The lookup runs on the first call, not at load time, and its result is kept for later calls.
    static Class* klass = ClassFromFullName(Display::kScriptTypeName);
    return klass;
}
}

Display* Display::New(void* handle)
{
    auto* display = static_cast<Display*>(NewOfClass(DisplayClass()));
    display->ConstructWithHandle(handle);
    return display;
}

void Display::StaticConstruct()
{
    displays = ArrayNew(DisplayClass(), 1);
    ArraySetObject(displays, 0, New(nullptr));
    // Read back from the array rather than created anew, so that the main display and element 0
    // are one object.
    mainDisplay = static_cast<Display*>(ArrayGetObject(displays, 0));
    // The event is left alone: a script may subscribe through the field
    // before any member has run this.
}

Array* Display::get_displays()
{
    EnsureStaticallyConstructed<Display>();
    return displays;
}

Display* Display::get_main()
{
    EnsureStaticallyConstructed<Display>();
    return mainDisplay;
}

void Display::RecreateDisplayList(Array* handles)
{
    // This has to precede the assignments below. Were the static constructor to run later, from a
    // getter for instance, it would overwrite the rebuilt list with the placeholder.
    EnsureStaticallyConstructed<Display>();
    if (handles == nullptr)
        RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    const size_t count = ArrayLength(handles);
    // Code that holds the former array keeps the old list unchanged. From here until the last
    // line, mainDisplay still refers to the old display.
    displays = ArrayNew(DisplayClass(), int64_t(count));
    // Each handle gets a new Display, even if the same screen was listed before, so references to
    // displays do not carry over a rebuild. For two handles, element 1 is read 8 bytes after
    // element 0.
    for (size_t i = 0; i < count; ++i)
        ArraySetObject(displays, i, New(*reinterpret_cast<void**>(ArrayElementAddress(handles, i, sizeof(void*)))));
    // Once this has raised, get_displays returns an array of length 0 while get_main still returns
    // the earlier display.
    if (count == 0)
        RaiseNew("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
    mainDisplay = static_cast<Display*>(ArrayGetObject(displays, 0));
}

void Display::FireDisplaysUpdated()
{
    EnsureStaticallyConstructed<Display>();
    Delegate* handlers = onDisplaysUpdated;
    if (handlers == nullptr)
        return;
    covane::Object* exception = nullptr;
    DelegateInvoke(handlers, nullptr, 0, &exception);
    // The exception is caught in a local and raised again from here, so it reaches the engine's
    // call.
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
}

namespace
{
// Invoke of the handler type: the delegate chain, oldest first.
covane::Object* InvokeUpdated(const Method*, covane::Object* target, void**)
{
    covane::Object* exception = nullptr;
    DelegateInvoke(static_cast<Delegate*>(target), nullptr, 0, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
    return nullptr;
}
constexpr MethodDef kUpdatedMethods[] = {
    COVANE_METHOD_RAW0("Invoke", InvokeUpdated, "System.Void", kMethodPublic | kMethodVirtual),
};
KEMRA_ENGINE_CLASS(DisplaysUpdatedDelegate, WithMethods(DeclareEngineClass("KemraEngine",
    "Display/DisplaysUpdatedDelegate", "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(Delegate)),
    kUpdatedMethods))

constexpr uint32_t kStaticField = kFieldPublic | kFieldStatic;
// Static fields carry offset 0 and the address of their C++ variable; nativeDisplay is the one
// field that lives in the instance.
constexpr FieldDef kDisplayFields[] = {
    COVANE_FIELD_TYPED(Display, nativeDisplay, "System.IntPtr", kFieldPublic),
    FieldDef{"displays", "KemraEngine.Display[]", 0, static_cast<uint16_t>(kStaticField), &Display::displays, nullptr},
    FieldDef{"mainDisplay", "KemraEngine.Display", 0, static_cast<uint16_t>(kStaticField), &Display::mainDisplay, nullptr},
    FieldDef{"onDisplaysUpdated", "KemraEngine.Display/DisplaysUpdatedDelegate", 0, static_cast<uint16_t>(kStaticField),
        &Display::onDisplaysUpdated, nullptr},
};
// Both constructors share the script name ".ctor" and are told apart by their parameters, hence
// the explicit function pointers.
constexpr MethodDef kDisplayMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &Display::Construct, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &Display::ConstructWithHandle, kMethodPublic),
    COVANE_METHOD_NAMED(".cctor", &Display::StaticConstruct, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(Display, get_main, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Display, get_displays, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Display, RecreateDisplayList, kMethodPublic | kMethodStatic),
    COVANE_METHOD(Display, FireDisplaysUpdated, kMethodPublic | kMethodStatic),
};
KEMRA_ENGINE_CLASS(Display, With(DeclareEngineClass("KemraEngine", "Display", "System.Object", kTypePublic | kTypeSealed,
    sizeof(Display)), kDisplayFields, kDisplayMethods))
}
}
