/*
 * Implements the script-facing Camera by forwarding to engine natives named by their script
 * signatures, and describes the class, its callback type and two marker attributes to the script
 * runtime. Plain numbers, flags and objects go straight to a native, while structs go by address
 * through an INTERNAL_ member that reinterprets them as the engine's type. The Fire functions run
 * the other way: each takes the delegate in a static slot, invokes it with the camera and raises
 * again whatever a handler threw. The tables further down publish the members, so a new one needs
 * a row there as well as a definition.
 */
#include "ScriptAPI/rendering/Camera.h"

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/EngineAssembly.h"
#include "ScriptAPI/core/GameObject.h"

namespace KemraEngine
{
using namespace covane;

// Native reinterprets pointers between these pairs, so with a size mismatch a native could read or
// write past the end of the script value. The check covers size only; the order of the fields has
// to be kept in step by hand.
static_assert(sizeof(Ray) == sizeof(::Ray) && sizeof(Rect) == sizeof(Rectf) && sizeof(Color) == sizeof(ColorRGBAf) &&
        sizeof(Vector3) == sizeof(Vector3f) && sizeof(Matrix4x4) == sizeof(Matrix4x4f),
    "the script value types are the engine's own layouts");

// One slot per event for all cameras together; the camera concerned is passed as the argument.
// kCameraFields publishes the addresses of these slots, and null means that nobody has subscribed.
Delegate* Camera::onPreCull = nullptr;
Delegate* Camera::onPreRender = nullptr;
Delegate* Camera::onPostRender = nullptr;

namespace
{
// The engine's layout of each script value type, which the natives take.
template<class Value>
struct NativeOf;
// The general template has no body, so using Native with a type not listed here fails to compile
// instead of casting blindly. A new type needs a specialization here and a size check above.
template<>
struct NativeOf<Vector3>
{
    typedef Vector3f Type;
};
template<>
struct NativeOf<Ray>
{
    // The leading :: picks the engine's global Ray; without it the name would mean the script Ray
    // of this namespace.
    typedef ::Ray Type;
};
template<>
struct NativeOf<Rect>
{
    typedef Rectf Type;
};
template<>
struct NativeOf<Color>
{
    typedef ColorRGBAf Type;
};
template<>
struct NativeOf<Matrix4x4>
{
    typedef Matrix4x4f Type;
};
// Changes the pointer's type and copies nothing, so what a native writes lands directly in the
// caller's value.
template<class Value>
typename NativeOf<Value>::Type* Native(Value* value)
{
    return reinterpret_cast<typename NativeOf<Value>::Type*>(value);
}

// The result a native wrote, member by member: copied as a whole, a
// three-float value goes back through an integer register and memory once
// more before it reaches the float registers it is returned in.
Vector3 Fresh(const Vector3& value)
{
    return Vector3{value.x, value.y, value.z};
}
// Lets CAMERA_CONVERSION call Fresh for either of its result types; a ray is simply copied whole.
Ray Fresh(const Ray& value)
{
    return value;
}

// Has to spell the same type as the CameraCallback declaration below, because the three static
// fields name their type with it.
constexpr const char* kCallbackType = "KemraEngine.Camera/CameraCallback";

// The slot is read once: a handler that changes it affects the next raise.
void RaiseCallback(Delegate* handlers, Camera* camera)
{
    // An event without subscribers has a null slot, and the raise ends here.
    if (handlers == nullptr)
        return;
    // Objects go in the argument array as themselves, values by address.
    void* arguments[] = {camera};
    // Starts as null because a null after the call is what tells a normal return from a handler
    // that threw.
    covane::Object* exception = nullptr;
    // The 1 is the number of entries in arguments and has to change with it. A handler's exception
    // comes back through the last pointer and is raised again below, so it reaches whoever fired
    // the event.
    DelegateInvoke(handlers, arguments, 1, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
}
}

// The camera is handed on as it is, so a null one reaches the handlers as null.
void Camera::FireOnPreCull(Camera* camera)
{
    RaiseCallback(onPreCull, camera);
}

void Camera::FireOnPreRender(Camera* camera)
{
    RaiseCallback(onPreRender, camera);
}

void Camera::FireOnPostRender(Camera* camera)
{
    RaiseCallback(onPostRender, camera);
}

// The signature is built from the member's own name, so the C++ name must equal the script name:
// get_depth yields "KemraEngine.Camera::get_depth()". The native takes the camera as its one
// argument, and Type serves as both its return type and the method's.
#define CAMERA_GETTER(Type, member)                                                                      \
    Type Camera::member()                                                                                \
    {                                                                                                    \
        return KEMRA_INTERNAL_CALL("KemraEngine.Camera::" #member "()", Type(ScriptingObjectPtr))(this); \
    }
// The preprocessor can't derive a script type from a C++ one, so both are given and must agree:
// float goes with System.Single, bool with System.Boolean.
#define CAMERA_SETTER(Type, member, scriptType)                                  \
    void Camera::member(Type value)                                              \
    {                                                                            \
        KEMRA_INTERNAL_CALL("KemraEngine.Camera::" #member "(" scriptType ")",   \
            void(ScriptingObjectPtr, Type))(this, value);                        \
    }
// Serves getters and setters alike: the native writes through the pointer for a get and reads
// through it for a set. The & added to scriptType marks a by-reference parameter, so
// INTERNAL_get_rect asks for "(KemraEngine.Rect&)".
#define CAMERA_VALUE_CALL(member, Value, scriptType)                                \
    void Camera::member(Value* value)                                               \
    {                                                                               \
        KEMRA_INTERNAL_CALL("KemraEngine.Camera::" #member "(" scriptType "&)",     \
            void(ScriptingObjectPtr, NativeOf<Value>::Type*))(this, Native(value)); \
    }
// One use defines two members: the static INTERNAL_CALL_ form, which passes both structs by
// address, and the by-value method built on it. WorldToScreenPoint thus asks for
// "INTERNAL_CALL_WorldToScreenPoint(KemraEngine.Camera,KemraEngine.Vector3&,KemraEngine.Vector3&)".
// The position is the method's own copy, so the caller's vector can't change, and the result is
// value-initialized so that it is defined even where the native writes nothing.
#define CAMERA_CONVERSION(member, Result, resultType)                                                             \
    void Camera::INTERNAL_CALL_##member(Camera* self, Vector3* position, Result* value)                           \
    {                                                                                                             \
        KEMRA_INTERNAL_CALL("KemraEngine.Camera::INTERNAL_CALL_" #member                                          \
                            "(KemraEngine.Camera,KemraEngine.Vector3&," resultType "&)",                          \
            void(ScriptingObjectPtr, Vector3f*, NativeOf<Result>::Type*))(self, Native(position), Native(value)); \
    }                                                                                                             \
    Result Camera::member(Vector3 position)                                                                       \
    {                                                                                                             \
        Result value{};                                                                                           \
        INTERNAL_CALL_##member(this, &position, &value);                                                          \
        return Fresh(value);                                                                                      \
    }

// A getter without a setter beside it, such as get_hdr or get_aspect, is read-only here. Adding
// the setter takes a line in this list, a declaration in the class and a row in kCameraMethods.
CAMERA_GETTER(float, get_fieldOfView)
CAMERA_SETTER(float, set_fieldOfView, "System.Single")
CAMERA_GETTER(float, get_nearClipPlane)
CAMERA_SETTER(float, set_nearClipPlane, "System.Single")
CAMERA_GETTER(float, get_farClipPlane)
CAMERA_SETTER(float, set_farClipPlane, "System.Single")
CAMERA_GETTER(bool, get_hdr)
CAMERA_GETTER(float, get_orthographicSize)
CAMERA_SETTER(float, set_orthographicSize, "System.Single")
CAMERA_GETTER(bool, get_orthographic)
CAMERA_SETTER(bool, set_orthographic, "System.Boolean")
CAMERA_GETTER(float, get_depth)
CAMERA_GETTER(float, get_aspect)
CAMERA_GETTER(int32_t, get_cullingMask)
CAMERA_GETTER(int32_t, get_eventMask)
CAMERA_GETTER(int32_t, get_clearFlags)
// The engine's native takes and gives the mode's int value.
DepthTextureMode Camera::get_depthTextureMode()
{
    // Not a CAMERA_GETTER, because that macro uses one type for both the native's result and the
    // method's, and here they are int32_t and the enum.
    return static_cast<DepthTextureMode>(KEMRA_INTERNAL_CALL("KemraEngine.Camera::get_depthTextureMode()",
        int32_t(ScriptingObjectPtr))(this));
}
void Camera::set_depthTextureMode(DepthTextureMode value)
{
    // The signature names the script enum while the function type says int32_t: the string
    // identifies the native, the function type says how the value is passed.
    KEMRA_INTERNAL_CALL("KemraEngine.Camera::set_depthTextureMode(KemraEngine.DepthTextureMode)",
        void(ScriptingObjectPtr, int32_t))(
        this, static_cast<int32_t>(value));
}
CAMERA_GETTER(int32_t, get_pixelWidth)
CAMERA_GETTER(int32_t, get_pixelHeight)

CAMERA_VALUE_CALL(INTERNAL_set_backgroundColor, Color, "KemraEngine.Color")
CAMERA_VALUE_CALL(INTERNAL_get_rect, Rect, "KemraEngine.Rect")
CAMERA_VALUE_CALL(INTERNAL_set_rect, Rect, "KemraEngine.Rect")
CAMERA_VALUE_CALL(INTERNAL_get_pixelRect, Rect, "KemraEngine.Rect")
CAMERA_VALUE_CALL(INTERNAL_get_worldToCameraMatrix, Matrix4x4, "KemraEngine.Matrix4x4")
CAMERA_VALUE_CALL(INTERNAL_get_projectionMatrix, Matrix4x4, "KemraEngine.Matrix4x4")

CAMERA_CONVERSION(WorldToScreenPoint, Vector3, "KemraEngine.Vector3")
CAMERA_CONVERSION(WorldToViewportPoint, Vector3, "KemraEngine.Vector3")
CAMERA_CONVERSION(ViewportToWorldPoint, Vector3, "KemraEngine.Vector3")
CAMERA_CONVERSION(ScreenToWorldPoint, Vector3, "KemraEngine.Vector3")
CAMERA_CONVERSION(ScreenToViewportPoint, Vector3, "KemraEngine.Vector3")
CAMERA_CONVERSION(ScreenPointToRay, Ray, "KemraEngine.Ray")

void Camera::set_backgroundColor(Color value)
{
    // The parameter is already a copy, so its address can be passed without exposing the caller's
    // colour. It ends with this call, so the pointer must not be kept.
    INTERNAL_set_backgroundColor(&value);
}

Rect Camera::get_rect()
{
    Rect value{};
    INTERNAL_get_rect(&value);
    // Returned whole, as Fresh has overloads for Vector3 and Ray only.
    return value;
}

void Camera::set_rect(Rect value)
{
    INTERNAL_set_rect(&value);
}

Rect Camera::get_pixelRect()
{
    Rect value{};
    INTERNAL_get_pixelRect(&value);
    return value;
}

Matrix4x4 Camera::get_worldToCameraMatrix()
{
    // The native writes the entire matrix into this local, which relies on the size check at the
    // top: a larger engine matrix would overrun it.
    Matrix4x4 value{};
    INTERNAL_get_worldToCameraMatrix(&value);
    return value;
}

Matrix4x4 Camera::get_projectionMatrix()
{
    Matrix4x4 value{};
    INTERNAL_get_projectionMatrix(&value);
    return value;
}

Camera* Camera::get_main()
{
    // No receiver is passed, since the property is static. The cast from the general object
    // pointer does no check at run time and leaves a null result null.
    return static_cast<Camera*>(KEMRA_INTERNAL_CALL("KemraEngine.Camera::get_main()", ScriptingObjectPtr())());
}

int32_t Camera::get_allCamerasCount()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Camera::get_allCamerasCount()", int32_t())();
}

int32_t Camera::GetAllCameras(Array* cameras)
{
    // The array is supplied by the caller and handed on as it is. Its C++ type says nothing about
    // the elements, so Camera[] appears only in the signature.
    return KEMRA_INTERNAL_CALL("KemraEngine.Camera::GetAllCameras(KemraEngine.Camera[])",
        int32_t(ScriptingArrayPtr))(cameras);
}

void Camera::AddCommandBuffer(Rendering::CameraEvent event, Rendering::CommandBuffer* buffer)
{
    // The two adjacent literals join into one string, so the break after the comma must not add a
    // space to the signature.
    KEMRA_INTERNAL_CALL("KemraEngine.Camera::AddCommandBuffer(KemraEngine.Rendering.CameraEvent,"
                 "KemraEngine.Rendering.CommandBuffer)",
        void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr))(this, static_cast<int32_t>(event), buffer);
}

void Camera::RemoveCommandBuffer(Rendering::CameraEvent event, Rendering::CommandBuffer* buffer)
{
    // Same argument list as AddCommandBuffer; the event travels as its integer value here too.
    KEMRA_INTERNAL_CALL("KemraEngine.Camera::RemoveCommandBuffer(KemraEngine.Rendering.CameraEvent,"
                 "KemraEngine.Rendering.CommandBuffer)",
        void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr))(this, static_cast<int32_t>(event), buffer);
}

void Camera::RemoveCommandBuffers(Rendering::CameraEvent event)
{
    // Takes the event alone, with no buffer to single one out, unlike RemoveCommandBuffer.
    KEMRA_INTERNAL_CALL("KemraEngine.Camera::RemoveCommandBuffers(KemraEngine.Rendering.CameraEvent)",
        void(ScriptingObjectPtr, int32_t))(this,
        static_cast<int32_t>(event));
}

void Camera::RemoveAllCommandBuffers()
{
    KEMRA_INTERNAL_CALL("KemraEngine.Camera::RemoveAllCommandBuffers()", void(ScriptingObjectPtr))(this);
}

CAMERA_GETTER(int32_t, get_commandBufferCount)

RenderTexture* Camera::get_targetTexture()
{
    // Written out because the native returns a general object pointer that still has to be cast to
    // RenderTexture, which CAMERA_GETTER doesn't do.
    return static_cast<RenderTexture*>(KEMRA_INTERNAL_CALL("KemraEngine.Camera::get_targetTexture()",
        ScriptingObjectPtr(ScriptingObjectPtr))(this));
}

GameObject* Camera::INTERNAL_CALL_RaycastTry(Camera* self, Ray* ray, float distance, int32_t layerMask,
    QueryTriggerInteraction queryTriggerInteraction)
{
    // The function type must agree with the signature position by position: camera, ray by
    // address, distance, layer mask, and the trigger setting as its integer value.
    return static_cast<GameObject*>(
        KEMRA_INTERNAL_CALL("KemraEngine.Camera::INTERNAL_CALL_RaycastTry(KemraEngine.Camera,KemraEngine.Ray&,System.Single,"
                     "System.Int32,KemraEngine.QueryTriggerInteraction)",
            ScriptingObjectPtr(ScriptingObjectPtr, ::Ray*, float, int32_t, int32_t))(self, Native(ray), distance, layerMask,
            static_cast<int32_t>(queryTriggerInteraction)));
}

GameObject* Camera::RaycastTry(Ray ray, float distance, int32_t layerMask)
{
    // The trigger setting is not offered to the caller but fixed to UseGlobal. The ray is this
    // method's own copy, so its address can be passed on.
    return INTERNAL_CALL_RaycastTry(this, &ray, distance, layerMask, QueryTriggerInteraction::UseGlobal);
}

// The 2D query has no trigger setting, so its signature ends with the layer mask.
GameObject* Camera::INTERNAL_CALL_RaycastTry2D(Camera* self, Ray* ray, float distance, int32_t layerMask)
{
    return static_cast<GameObject*>(
        KEMRA_INTERNAL_CALL("KemraEngine.Camera::INTERNAL_CALL_RaycastTry2D(KemraEngine.Camera,KemraEngine.Ray&,System.Single,"
                     "System.Int32)",
            ScriptingObjectPtr(ScriptingObjectPtr, ::Ray*, float, int32_t))(self, Native(ray), distance, layerMask));
}

GameObject* Camera::RaycastTry2D(Ray ray, float distance, int32_t layerMask)
{
    return INTERNAL_CALL_RaycastTry2D(this, &ray, distance, layerMask);
}

namespace
{
// Invoke of the callback type: the delegate chain, oldest first.
covane::Object* InvokeCallback(const Method*, covane::Object* target, void** arguments)
{
    // Undoes the packing done in RaiseCallback: the target is the delegate itself, and entry 0 is
    // the camera pointer, not the address of one, because objects go in as themselves.
    RaiseCallback(static_cast<Delegate*>(target), static_cast<Camera*>(arguments[0]));
    // The method is declared System.Void, so there is no result object.
    return nullptr;
}
// Declares the enum under the name that the signature of set_depthTextureMode uses.
KEMRA_ENGINE_ENUM(DepthTextureModeEnum, "KemraEngine", "DepthTextureMode")

const char* const kCallbackParameters[] = {"KemraEngine.Camera"};
// InvokeCallback takes the method, target and argument array in the runtime's general form, so its
// C++ signature doesn't show the script types. The return and parameter types are therefore
// spelled out, which COVANE_METHOD rows don't need.
constexpr MethodDef kCallbackMethods[] = {
    COVANE_METHOD_RAW("Invoke", InvokeCallback, "System.Void", kCallbackParameters, kMethodPublic | kMethodVirtual),
};
// The instance size is that of covane::Delegate, since the callback type adds no fields. Namespace
// and name together must match kCallbackType.
KEMRA_ENGINE_CLASS(CameraCallback, WithMethods(DeclareEngineClass("KemraEngine", "Camera/CameraCallback",
    "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(covane::Delegate)), kCallbackMethods))


constexpr uint32_t kPublic = kMethodPublic;
constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
// For the INTERNAL_CALL_ functions, which take the camera as an ordinary first argument and so are
// static.
constexpr uint32_t kPrivateStatic = kMethodPrivate | kMethodStatic;

// Each row holds the address of a C++ static, so a handler assigned by a script is what the
// matching Fire function reads; there is no second copy to keep in step.
constexpr FieldDef kCameraFields[] = {
    FieldDef{"onPreCull", kCallbackType, 0, static_cast<uint16_t>(kFieldPublic | kFieldStatic), &Camera::onPreCull, nullptr},
    FieldDef{"onPreRender", kCallbackType, 0, static_cast<uint16_t>(kFieldPublic | kFieldStatic), &Camera::onPreRender,
        nullptr},
    FieldDef{"onPostRender", kCallbackType, 0, static_cast<uint16_t>(kFieldPublic | kFieldStatic), &Camera::onPostRender,
        nullptr},
};
// Rows name the C++ member, and that name is also the script name. The flags have to fit the
// member: the INTERNAL_get_ and INTERNAL_set_ rows are private instance methods, the
// INTERNAL_CALL_ rows private static ones, and get_main, GetAllCameras and the Fire functions
// public static.
constexpr MethodDef kCameraMethods[] = {
    COVANE_METHOD(Camera, FireOnPreCull, kStatic),
    COVANE_METHOD(Camera, FireOnPreRender, kStatic),
    COVANE_METHOD(Camera, FireOnPostRender, kStatic),
    COVANE_METHOD(Camera, get_fieldOfView, kPublic),
    COVANE_METHOD(Camera, set_fieldOfView, kPublic),
    COVANE_METHOD(Camera, get_fov, kPublic),
    COVANE_METHOD(Camera, set_fov, kPublic),
    COVANE_METHOD(Camera, get_nearClipPlane, kPublic),
    COVANE_METHOD(Camera, set_nearClipPlane, kPublic),
    COVANE_METHOD(Camera, get_farClipPlane, kPublic),
    COVANE_METHOD(Camera, set_farClipPlane, kPublic),
    COVANE_METHOD(Camera, get_far, kPublic),
    COVANE_METHOD(Camera, set_far, kPublic),
    COVANE_METHOD(Camera, get_hdr, kPublic),
    COVANE_METHOD(Camera, get_orthographicSize, kPublic),
    COVANE_METHOD(Camera, set_orthographicSize, kPublic),
    COVANE_METHOD(Camera, get_orthographic, kPublic),
    COVANE_METHOD(Camera, set_orthographic, kPublic),
    COVANE_METHOD(Camera, get_depth, kPublic),
    COVANE_METHOD(Camera, get_aspect, kPublic),
    COVANE_METHOD(Camera, get_cullingMask, kPublic),
    COVANE_METHOD(Camera, get_eventMask, kPublic),
    COVANE_METHOD(Camera, get_clearFlags, kPublic),
    COVANE_METHOD(Camera, get_depthTextureMode, kPublic),
    COVANE_METHOD(Camera, set_depthTextureMode, kPublic),
    COVANE_METHOD(Camera, get_pixelWidth, kPublic),
    COVANE_METHOD(Camera, get_pixelHeight, kPublic),
    COVANE_METHOD(Camera, set_backgroundColor, kPublic),
    COVANE_METHOD(Camera, INTERNAL_set_backgroundColor, kMethodPrivate),
    COVANE_METHOD(Camera, get_rect, kPublic),
    COVANE_METHOD(Camera, set_rect, kPublic),
    COVANE_METHOD(Camera, INTERNAL_get_rect, kMethodPrivate),
    COVANE_METHOD(Camera, INTERNAL_set_rect, kMethodPrivate),
    COVANE_METHOD(Camera, get_pixelRect, kPublic),
    COVANE_METHOD(Camera, INTERNAL_get_pixelRect, kMethodPrivate),
    COVANE_METHOD(Camera, get_worldToCameraMatrix, kPublic),
    COVANE_METHOD(Camera, INTERNAL_get_worldToCameraMatrix, kMethodPrivate),
    COVANE_METHOD(Camera, get_projectionMatrix, kPublic),
    COVANE_METHOD(Camera, INTERNAL_get_projectionMatrix, kMethodPrivate),
    COVANE_METHOD(Camera, WorldToScreenPoint, kPublic),
    COVANE_METHOD(Camera, WorldToViewportPoint, kPublic),
    COVANE_METHOD(Camera, ViewportToWorldPoint, kPublic),
    COVANE_METHOD(Camera, ScreenToWorldPoint, kPublic),
    COVANE_METHOD(Camera, ScreenToViewportPoint, kPublic),
    COVANE_METHOD(Camera, ScreenPointToRay, kPublic),
    COVANE_METHOD(Camera, INTERNAL_CALL_WorldToScreenPoint, kPrivateStatic),
    COVANE_METHOD(Camera, INTERNAL_CALL_WorldToViewportPoint, kPrivateStatic),
    COVANE_METHOD(Camera, INTERNAL_CALL_ViewportToWorldPoint, kPrivateStatic),
    COVANE_METHOD(Camera, INTERNAL_CALL_ScreenToWorldPoint, kPrivateStatic),
    COVANE_METHOD(Camera, INTERNAL_CALL_ScreenToViewportPoint, kPrivateStatic),
    COVANE_METHOD(Camera, INTERNAL_CALL_ScreenPointToRay, kPrivateStatic),
    COVANE_METHOD(Camera, get_main, kStatic),
    COVANE_METHOD(Camera, get_allCamerasCount, kStatic),
    COVANE_METHOD(Camera, GetAllCameras, kStatic),
    COVANE_METHOD(Camera, AddCommandBuffer, kPublic),
    COVANE_METHOD(Camera, RemoveCommandBuffer, kPublic),
    COVANE_METHOD(Camera, RemoveCommandBuffers, kPublic),
    COVANE_METHOD(Camera, RemoveAllCommandBuffers, kPublic),
    COVANE_METHOD(Camera, get_commandBufferCount, kPublic),
    COVANE_METHOD(Camera, get_targetTexture, kPublic),
    COVANE_METHOD(Camera, RaycastTry, kMethodPrivate),
    COVANE_METHOD(Camera, INTERNAL_CALL_RaycastTry, kPrivateStatic),
    COVANE_METHOD(Camera, RaycastTry2D, kMethodPrivate),
    COVANE_METHOD(Camera, INTERNAL_CALL_RaycastTry2D, kPrivateStatic),
};
// With attaches fields and methods, where the callback type needed only WithMethods. The size
// comes from the C++ class, so a field added there is counted without a change here.
KEMRA_ENGINE_CLASS(Camera, With(DeclareEngineClass("KemraEngine", "Camera", "KemraEngine.Behaviour", kTypePublic,
    sizeof(Camera)), kCameraFields, kCameraMethods))
}

namespace
{
// The image-effect marks the engine looks for on a filter method: run after
// opaque geometry, and the filter that turns HDR into LDR.
struct ImageEffectMark : covane::Object
{
    // The mark carries no data, as its presence on a method is the whole message, so there is
    // nothing to set up.
    void Construct() {}
};
// The name is given separately because .ctor is not a valid C++ identifier and can't be taken from
// a member.
constexpr MethodDef kImageEffectMarkMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &ImageEffectMark::Construct, kMethodPublic),
};
// Both marks share ImageEffectMark's size and constructor table and differ only in their script
// names. System.Attribute as the base is what lets scripts put them on a method.
KEMRA_ENGINE_CLASS(ImageEffectOpaque, WithMethods(DeclareEngineClass("KemraEngine", "ImageEffectOpaque", "System.Attribute",
    kTypePublic | kTypeSealed, sizeof(ImageEffectMark)), kImageEffectMarkMethods))
KEMRA_ENGINE_CLASS(ImageEffectTransformsToLDR, WithMethods(DeclareEngineClass("KemraEngine", "ImageEffectTransformsToLDR",
    "System.Attribute", kTypePublic | kTypeSealed, sizeof(ImageEffectMark)), kImageEffectMarkMethods))
}
}
