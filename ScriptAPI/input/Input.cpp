/*
 * Forwards script input queries to the engine's natives, each found by its full script signature,
 * and registers the input types with the script runtime. Scalars and strings come straight back as
 * return values, while vectors and touches are filled through a pointer to a zeroed local and then
 * returned by value. No state is kept here apart from a cached class lookup. The tables at the end
 * describe the fields and methods that scripts see, so they must stay in step with the
 * declarations in Input.h.
 */
#include "ScriptAPI/input/Input.h"

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingBindings.h"

// The engine's name of the 68-byte touch record its native fills.
struct ScriptTouch;

namespace KemraEngine
{
using namespace covane;

float Input::GetAxis(String* axisName)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Input::GetAxis(System.String)", float(ScriptingStringPtr))(axisName);
}

bool Input::GetMouseButton(int32_t button)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Input::GetMouseButton(System.Int32)", bool(int32_t))(button);
}

bool Input::GetMouseButtonDown(int32_t button)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Input::GetMouseButtonDown(System.Int32)", bool(int32_t))(button);
}

bool Input::GetMouseButtonUp(int32_t button)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Input::GetMouseButtonUp(System.Int32)", bool(int32_t))(button);
}

Vector3 Input::get_mousePosition()
{
    Vector3 value{};
    INTERNAL_get_mousePosition(&value);
    return value;
}

// The cast hands the script vector's storage to the native as the engine's own vector type, so the
// two must keep the same layout.
void Input::INTERNAL_get_mousePosition(Vector3* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Input::INTERNAL_get_mousePosition(KemraEngine.Vector3&)", void(Vector3f*))(
        reinterpret_cast<Vector3f*>(value));
}

Vector3 Input::get_acceleration()
{
    Vector3 value{};
    INTERNAL_get_acceleration(&value);
    return value;
}

void Input::INTERNAL_get_acceleration(Vector3* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Input::INTERNAL_get_acceleration(KemraEngine.Vector3&)", void(Vector3f*))(
        reinterpret_cast<Vector3f*>(value));
}

int32_t Input::get_touchCount()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Input::get_touchCount()", int32_t())();
}

Touch Input::GetTouch(int32_t index)
{
    // The native fills this local through the cast pointer. That works because Touch has the fixed
    // 68-byte layout asserted in Input.h; a changed field there would shift what is read here.
    Touch touch{};
    KEMRA_INTERNAL_CALL("KemraEngine.Input::GetTouch(System.Int32)",
        void(int32_t, ScriptTouch*))(index, reinterpret_cast<ScriptTouch*>(&touch));
    return touch;
}

// Builds the array from get_touchCount and one GetTouch per index. With no touches the loop is
// skipped and an empty array, not null, is returned.
Array* Input::get_touches()
{
    static Class* touchClass = ClassFromFullName(Touch::kScriptTypeName);
    int32_t count = get_touchCount();
    Array* touches = ArrayNew(touchClass, count);
    // Elements are stored in place as values, not as references, so the stride is sizeof(Touch):
    // element 2 starts 2 * 68 = 136 bytes after element 0.
    for (int32_t i = 0; i < count; ++i)
        *reinterpret_cast<Touch*>(ArrayElementAddress(touches, i, sizeof(Touch))) = GetTouch(i);
    return touches;
}

String* Input::get_inputString()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Input::get_inputString()", ScriptingStringPtr())();
}

void Input::set_imeCompositionMode(IMECompositionMode value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Input::set_imeCompositionMode(KemraEngine.IMECompositionMode)", void(int32_t))(
        static_cast<int32_t>(value));
}

String* Input::get_compositionString()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Input::get_compositionString()", ScriptingStringPtr())();
}

// Takes a pointer to match the by-reference parameter in the native's signature; the public setter
// in Input.h passes the address of its by-value argument.
void Input::INTERNAL_set_compositionCursorPos(Vector2* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Input::INTERNAL_set_compositionCursorPos(KemraEngine.Vector2&)",
        void(Vector2f*))(
        reinterpret_cast<Vector2f*>(value));
}

namespace
{
constexpr uint32_t kPublicStatic = kMethodPublic | kMethodStatic;
constexpr uint32_t kPrivateStatic = kMethodPrivate | kMethodStatic;

// These names must equal the ones given by COVANE_SCRIPT_TYPE_NAME at the end of Input.h, since
// both refer to the same script enums.
KEMRA_ENGINE_ENUM(KeyCodeEnum, "KemraEngine", "KeyCode")
KEMRA_ENGINE_ENUM(TouchPhaseEnum, "KemraEngine", "TouchPhase")
KEMRA_ENGINE_ENUM(IMECompositionModeEnum, "KemraEngine", "IMECompositionMode")

constexpr FieldDef kTouchFields[] = {
    COVANE_FIELD(Touch, fingerId, kFieldPrivate),
    COVANE_FIELD(Touch, position, kFieldPrivate),
    COVANE_FIELD(Touch, rawPosition, kFieldPrivate),
    COVANE_FIELD(Touch, deltaPosition, kFieldPrivate),
    COVANE_FIELD(Touch, deltaTime, kFieldPrivate),
    COVANE_FIELD(Touch, tapCount, kFieldPrivate),
    COVANE_FIELD(Touch, phase, kFieldPrivate),
    COVANE_FIELD(Touch, type, kFieldPrivate),
    COVANE_FIELD(Touch, pressure, kFieldPrivate),
    COVANE_FIELD(Touch, maximumPossiblePressure, kFieldPrivate),
    COVANE_FIELD(Touch, radius, kFieldPrivate),
    COVANE_FIELD(Touch, radiusVariance, kFieldPrivate),
    COVANE_FIELD(Touch, altitudeAngle, kFieldPrivate),
    COVANE_FIELD(Touch, azimuthAngle, kFieldPrivate),
};
// A boxed value type carries an object header before its fields, hence the header size plus 68
// bytes. The fields are registered as private, so script code does not reach them directly by
// name.
KEMRA_ENGINE_CLASS(Touch, WithFields(DeclareEngineClass("KemraEngine", "Touch", "System.ValueType",
    kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(Touch)), kTouchFields))

constexpr MethodDef kInputMethods[] = {
    COVANE_METHOD(Input, GetKeyInt, kPrivateStatic),
    COVANE_METHOD(Input, GetKeyDownInt, kPrivateStatic),
    COVANE_METHOD(Input, GetKeyUpInt, kPrivateStatic),
    COVANE_METHOD(Input, GetKey, kPublicStatic),
    COVANE_METHOD(Input, GetKeyDown, kPublicStatic),
    COVANE_METHOD(Input, GetKeyUp, kPublicStatic),
    COVANE_METHOD(Input, GetAxis, kPublicStatic),
    COVANE_METHOD(Input, GetMouseButton, kPublicStatic),
    COVANE_METHOD(Input, GetMouseButtonDown, kPublicStatic),
    COVANE_METHOD(Input, GetMouseButtonUp, kPublicStatic),
    COVANE_METHOD(Input, get_mousePosition, kPublicStatic),
    COVANE_METHOD(Input, INTERNAL_get_mousePosition, kPrivateStatic),
    COVANE_METHOD(Input, get_acceleration, kPublicStatic),
    COVANE_METHOD(Input, INTERNAL_get_acceleration, kPrivateStatic),
    COVANE_METHOD(Input, get_touchCount, kPublicStatic),
    COVANE_METHOD(Input, GetTouch, kPublicStatic),
    COVANE_METHOD(Input, get_touches, kPublicStatic),
    COVANE_METHOD(Input, get_inputString, kPublicStatic),
    COVANE_METHOD(Input, set_imeCompositionMode, kPublicStatic),
    COVANE_METHOD(Input, get_compositionString, kPublicStatic),
    COVANE_METHOD(Input, set_compositionCursorPos, kPublicStatic),
    COVANE_METHOD(Input, INTERNAL_set_compositionCursorPos, kPrivateStatic),
};
// Sealed and abstract together are how the runtime's metadata marks a static class: it can be
// neither instantiated nor derived from. It has no fields, so its size is that of a bare object.
KEMRA_ENGINE_CLASS(Input, WithMethods(DeclareEngineClass("KemraEngine", "Input", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(covane::Object)), kInputMethods))
}
}
