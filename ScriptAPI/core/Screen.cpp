/*
 * Answers script queries about the screen and forwards resolution requests, each through its own
 * internal call with nothing cached between calls. A resolution travels as a plain record of three
 * ints: the native fills it in place, and its text form boxes those ints for the script formatter.
 * The tables at the end describe both the class and the value type to the runtime.
 */
#include "ScriptAPI/core/Screen.h"

#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/KemraString.h"

namespace KemraEngine
{
using namespace covane;

// The formatter takes an object array, so each int is boxed first. A record of 1920, 1080 and 60
// gives "1920 x 1080 @ 60Hz".
String* Resolution::ToString() const
{
    static Class* objectClass = ClassFromFullName("System.Object");
    static Class* intClass = ClassFromFullName("System.Int32");
    Array* args = ArrayNew(objectClass, 3);
    ArraySetObject(args, 0, BoxValue(intClass, &m_Width));
    ArraySetObject(args, 1, BoxValue(intClass, &m_Height));
    ArraySetObject(args, 2, BoxValue(intClass, &m_RefreshRate));
    return KemraString::Format(StringNew("{0} x {1} @ {2}Hz"), args);
}

int32_t Screen::get_width()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Screen::get_width()", int32_t())();
}

int32_t Screen::get_height()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Screen::get_height()", int32_t())();
}

float Screen::get_dpi()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Screen::get_dpi()", float())();
}

Resolution Screen::get_currentResolution()
{
    // Starts from zeros, so a field the native leaves untouched reads as 0 rather than as stack
    // contents.
    Resolution value{0, 0, 0};
    // The cast relies on both records being the same three ints in the same order; a field added
    // to one side must be added to the other.
    KEMRA_INTERNAL_CALL("KemraEngine.Screen::get_currentResolution()",
        void(ScriptResolution*))(reinterpret_cast<ScriptResolution*>(&value));
    return value;
}

void Screen::SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Screen::SetResolution(System.Int32,System.Int32,System.Boolean,System.Int32)",
        void(int32_t, int32_t, bool, int32_t))(
        width, height, fullscreen, preferredRefreshRate);
}

namespace
{
constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
// The last row publishes SetResolutionAnyRate as the three-argument SetResolution; it passes 0 as
// the preferred rate.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(Screen, get_width, kStatic),
    COVANE_METHOD(Screen, get_height, kStatic),
    COVANE_METHOD(Screen, get_dpi, kStatic),
    COVANE_METHOD(Screen, get_currentResolution, kStatic),
    COVANE_METHOD(Screen, SetResolution, kStatic),
    COVANE_METHOD_NAMED("SetResolution", &Screen::SetResolutionAnyRate, kStatic),
};
KEMRA_ENGINE_CLASS(Screen, WithMethods(DeclareEngineClass("KemraEngine", "Screen", "System.Object", kTypePublic | kTypeSealed,
    sizeof(Screen)), kMethods))

constexpr FieldDef kResolutionFields[] = {
    COVANE_FIELD(Resolution, m_Width, kFieldPrivate),
    COVANE_FIELD(Resolution, m_Height, kFieldPrivate),
    COVANE_FIELD(Resolution, m_RefreshRate, kFieldPrivate),
};
// The declared size is that of a boxed resolution: the object header followed by the 12 bytes of
// the record. The Screen entry above uses its plain sizeof because it is a class.
KEMRA_ENGINE_CLASS(Resolution, WithFields(DeclareEngineClass("KemraEngine", "Resolution", "System.ValueType",
    kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(Resolution)), kResolutionFields))
}
}
