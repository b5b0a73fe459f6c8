/*
 * Gives scripts the placement of an object, its place in the hierarchy and a walk over its
 * children. Placement is held by the engine: a getter lets the engine fill a local value through a
 * pointer, a setter passes the address of its copy, and the derived operations such as Translate
 * or RotateAround combine these reads and writes with quaternion arithmetic. The script and engine
 * value types share one memory layout, which is what lets the pointers cross without conversion.
 * The tables at the end publish the members, the child enumerator and the RectTransform callback
 * to the script runtime.
 */
#include "ScriptAPI/core/Transform.h"

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/Debug.h"

namespace KemraEngine
{
using namespace covane;

// The Native casts below depend on this. It compares sizes only, so reordering the fields of one
// type would still compile and has to be matched in the other.
static_assert(sizeof(Vector3) == sizeof(Vector3f) && sizeof(Quaternion) == sizeof(Quaternionf) &&
        sizeof(Matrix4x4) == sizeof(Matrix4x4f),
    "the script value types are the engine's own layouts");

namespace
{
// The result points at the caller's own value, so what the engine writes through it lands there
// with no copying back.
Vector3f* Native(Vector3* value)
{
    return reinterpret_cast<Vector3f*>(value);
}

Quaternionf* Native(Quaternion* value)
{
    return reinterpret_cast<Quaternionf*>(value);
}

Matrix4x4f* Native(Matrix4x4* value)
{
    return reinterpret_cast<Matrix4x4f*>(value);
}
}

// Getters and setters share one shape: the engine gets the object and a pointer, and the key
// decides whether it reads or fills the value. The key is written out beside the member, not built
// from it, so a rename has to change both.
#define TRANSFORM_VALUE_CALL(member, Value, NativeValue, key)                              \
    void Transform::member(Value* value)                                                   \
    {                                                                                      \
        KEMRA_INTERNAL_CALL("KemraEngine.Transform::" key,                                 \
            void(ScriptingObjectPtr, NativeValue*))(this, Native(value));                  \
    }
// The lossy scale and the two matrices have only a get form, because they are derived values with
// no setter.
TRANSFORM_VALUE_CALL(INTERNAL_get_position, Vector3, Vector3f, "INTERNAL_get_position(KemraEngine.Vector3&)")
TRANSFORM_VALUE_CALL(INTERNAL_set_position, Vector3, Vector3f, "INTERNAL_set_position(KemraEngine.Vector3&)")
TRANSFORM_VALUE_CALL(INTERNAL_get_localPosition, Vector3, Vector3f, "INTERNAL_get_localPosition(KemraEngine.Vector3&)")
TRANSFORM_VALUE_CALL(INTERNAL_set_localPosition, Vector3, Vector3f, "INTERNAL_set_localPosition(KemraEngine.Vector3&)")
TRANSFORM_VALUE_CALL(INTERNAL_get_localEulerAngles, Vector3, Vector3f,
    "INTERNAL_get_localEulerAngles(KemraEngine.Vector3&)")
TRANSFORM_VALUE_CALL(INTERNAL_set_localEulerAngles, Vector3, Vector3f,
    "INTERNAL_set_localEulerAngles(KemraEngine.Vector3&)")
TRANSFORM_VALUE_CALL(INTERNAL_get_rotation, Quaternion, Quaternionf, "INTERNAL_get_rotation(KemraEngine.Quaternion&)")
TRANSFORM_VALUE_CALL(INTERNAL_set_rotation, Quaternion, Quaternionf, "INTERNAL_set_rotation(KemraEngine.Quaternion&)")
TRANSFORM_VALUE_CALL(INTERNAL_get_localRotation, Quaternion, Quaternionf,
    "INTERNAL_get_localRotation(KemraEngine.Quaternion&)")
TRANSFORM_VALUE_CALL(INTERNAL_set_localRotation, Quaternion, Quaternionf,
    "INTERNAL_set_localRotation(KemraEngine.Quaternion&)")
TRANSFORM_VALUE_CALL(INTERNAL_get_localScale, Vector3, Vector3f, "INTERNAL_get_localScale(KemraEngine.Vector3&)")
TRANSFORM_VALUE_CALL(INTERNAL_set_localScale, Vector3, Vector3f, "INTERNAL_set_localScale(KemraEngine.Vector3&)")
TRANSFORM_VALUE_CALL(INTERNAL_get_lossyScale, Vector3, Vector3f, "INTERNAL_get_lossyScale(KemraEngine.Vector3&)")
TRANSFORM_VALUE_CALL(INTERNAL_get_worldToLocalMatrix, Matrix4x4, Matrix4x4f,
    "INTERNAL_get_worldToLocalMatrix(KemraEngine.Matrix4x4&)")
TRANSFORM_VALUE_CALL(INTERNAL_get_localToWorldMatrix, Matrix4x4, Matrix4x4f,
    "INTERNAL_get_localToWorldMatrix(KemraEngine.Matrix4x4&)")
#undef TRANSFORM_VALUE_CALL

// The getters fill a zeroed local (the position ones inline, in the
// header); the setters pass the address of a copy.
#define TRANSFORM_VALUE_SETTER(property, Value)            \
    void Transform::set_##property(Value value)            \
    {                                                      \
        INTERNAL_set_##property(&value);                   \
    }
#define TRANSFORM_VALUE_PROPERTY(property, Value)          \
    Value Transform::get_##property()                      \
    {                                                      \
        Value value{};                                     \
        INTERNAL_get_##property(&value);                   \
        return value;                                      \
    }                                                      \
    TRANSFORM_VALUE_SETTER(property, Value)
TRANSFORM_VALUE_SETTER(position, Vector3)
TRANSFORM_VALUE_SETTER(localPosition, Vector3)
TRANSFORM_VALUE_PROPERTY(localEulerAngles, Vector3)
TRANSFORM_VALUE_PROPERTY(rotation, Quaternion)
TRANSFORM_VALUE_PROPERTY(localRotation, Quaternion)
TRANSFORM_VALUE_PROPERTY(localScale, Vector3)
#undef TRANSFORM_VALUE_PROPERTY
#undef TRANSFORM_VALUE_SETTER

Vector3 Transform::get_lossyScale()
{
    // Written out by hand because TRANSFORM_VALUE_PROPERTY would also define a setter, and this
    // value has none.
    Vector3 value{};
    INTERNAL_get_lossyScale(&value);
    return value;
}

// Also spelled out for want of a setter. The result is a copy, so changing it leaves the transform
// as it was.
Matrix4x4 Transform::get_worldToLocalMatrix()
{
    Matrix4x4 value{};
    INTERNAL_get_worldToLocalMatrix(&value);
    return value;
}

Matrix4x4 Transform::get_localToWorldMatrix()
{
    Matrix4x4 value{};
    INTERNAL_get_localToWorldMatrix(&value);
    return value;
}

// Derived from the world rotation on each read; no angles are kept here. Angles a full turn apart
// describe the same orientation, so what is read back need not equal what was set.
Vector3 Transform::get_eulerAngles()
{
    return get_rotation().get_eulerAngles();
}

// Replaces the whole world rotation. Changing one angle means reading all three, altering one and
// setting them together.
void Transform::set_eulerAngles(Vector3 value)
{
    set_rotation(Quaternion::Euler(value));
}

// The unit X axis turned by the world rotation. Scale takes no part, so the length stays 1 even on
// a scaled object.
Vector3 Transform::get_right()
{
    return Quaternion::op_Multiply(get_rotation(), Vector3(1.0f, 0.0f, 0.0f));
}

Vector3 Transform::get_up()
{
    return Quaternion::op_Multiply(get_rotation(), Vector3(0.0f, 1.0f, 0.0f));
}

// Z is the forward axis: with no rotation the answer is (0, 0, 1).
Vector3 Transform::get_forward()
{
    return Quaternion::op_Multiply(get_rotation(), Vector3(0.0f, 0.0f, 1.0f));
}

// The new rotation comes from the direction alone, so any roll the object had about its forward
// axis is not carried over.
void Transform::set_forward(Vector3 value)
{
    set_rotation(Quaternion::LookRotation(value));
}

// The public face of set_parentInternal, which adds only a warning for RectTransform objects.
void Transform::set_parent(Transform* value)
{
    // Looked up on the first call and kept, so later calls pay only for the comparison.
    static Class* rectTransform = ClassFromFullName("KemraEngine.RectTransform");
    // Comparing for the exact class is enough because RectTransform is registered as sealed and
    // can have no subclass.
    if (ObjectGetClass(this) == rectTransform)
    {
        // The object is passed as context so the message can be traced to the one concerned.
        Debug::LogWarningWithContext(StringNew("The parent of a RectTransform was set through the parent property, "
                                               "which keeps its world placement; SetParent re-parents it keeping "
                                               "its layout."),
            this);
    }
    // Reached after the warning too: the parent is changed in either case.
    set_parentInternal(value);
}

// The engine returns a general object pointer and the cast does not check its type. A null answer
// stays null.
Transform* Transform::get_parentInternal()
{
    return static_cast<Transform*>(KEMRA_INTERNAL_CALL("KemraEngine.Transform::get_parentInternal()",
        ScriptingObjectPtr(ScriptingObjectPtr))(this));
}

void Transform::set_parentInternal(Transform* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Transform::set_parentInternal(KemraEngine.Transform)",
        void(ScriptingObjectPtr, ScriptingObjectPtr))(this, value);
}

// For Self the translation is first turned into world space. On an object turned 180 degrees about
// Y, (0, 0, 1) moves it by (0, 0, -1) with Self and by (0, 0, 1) otherwise. Both branches write
// the world position, and any value other than Self takes the second.
void Transform::Translate(Vector3 translation, Space relativeTo)
{
    if (relativeTo == Space::Self)
        set_position(Vector3::op_Addition(get_position(), TransformDirection(translation)));
    else
        set_position(Vector3::op_Addition(translation, get_position()));
}

// Both branches build the same turn and differ in whose axes it is about: the object's own for
// Self, the world's for any other value.
void Transform::Rotate(Vector3 eulerAngles, Space relativeTo)
{
    Quaternion q = Quaternion::Euler(eulerAngles);
    if (relativeTo == Space::Self)
    {
        // Multiplying on the right applies the turn about the object's own axes. Swapping the
        // operands would turn it about the parent's axes instead.
        set_localRotation(Quaternion::op_Multiply(get_localRotation(), q));
        return;
    }
    // Each rotation is read afresh from the engine, as the formula is written.
    Quaternion inverse = Quaternion::Inverse(get_rotation());
    // With R as the current rotation this is inverse(R) * q * R, the world turn q expressed in the
    // object's own axes.
    Quaternion turned = Quaternion::op_Multiply(Quaternion::op_Multiply(inverse, q), get_rotation());
    // R * (inverse(R) * q * R) comes to q * R, so the object turns about the world axes. The order
    // of the factors matters, as quaternion products do not commute.
    set_rotation(Quaternion::op_Multiply(get_rotation(), turned));
}

// The angle goes on as given. RotateAround has already converted its degrees to radians by the
// time it calls RotateAroundInternal.
void Transform::INTERNAL_CALL_RotateAroundInternal(Transform* self, Vector3* axis, float angle)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Transform::INTERNAL_CALL_RotateAroundInternal(KemraEngine.Transform,"
                 "KemraEngine.Vector3&,System.Single)",
        void(ScriptingObjectPtr, Vector3f*, float))(self, Native(axis), angle);
}

// Swings the object round a world point in two parts: the position travels along the circle, then
// the orientation turns by the same angle. Without the second part the object would orbit while
// still facing the same way.
void Transform::RotateAround(Vector3 point, Vector3 axis, float angle)
{
    // The old position is read before anything is written, since the offset has to be measured
    // from it.
    Vector3 position = get_position();
    Quaternion q = Quaternion::AngleAxis(angle, axis);
    // From position (2, 0, 0) about point (1, 0, 0) the offset is (1, 0, 0). Half a turn about Y
    // makes it (-1, 0, 0), and adding the point back gives (0, 0, 0).
    Vector3 offset = Vector3::op_Subtraction(position, point);
    set_position(Vector3::op_Addition(point, Quaternion::op_Multiply(q, offset)));
    // AngleAxis above takes the angle in degrees, this call in radians, so 180 is passed as about
    // 3.14159.
    RotateAroundInternal(axis, angle * kDegreesToRadians);
}

// Does nothing when the engine's object test fails for the target, which leaves the rotation as it
// was.
void Transform::LookAt(Transform* target, Vector3 worldUp)
{
    if (!Object::op_Implicit(target))
        return;
    // Aims at where the target is now. It does not follow, so a moving target needs a call for
    // each update.
    LookAt(target->get_position(), worldUp);
}

// Both vectors travel by address to fit the Vector3& parameters in the key. The engine works out
// and stores the rotation.
void Transform::INTERNAL_CALL_LookAt(Transform* self, Vector3* worldPosition, Vector3* worldUp)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Transform::INTERNAL_CALL_LookAt(KemraEngine.Transform,KemraEngine.Vector3&,"
                 "KemraEngine.Vector3&)",
        void(ScriptingObjectPtr, Vector3f*, Vector3f*))(self, Native(worldPosition), Native(worldUp));
}

// Defines two members for each conversion: the instance method scripts call and the static
// INTERNAL_CALL_ one that reaches the engine. The input is a by-value copy, so passing its address
// cannot expose the caller's vector to changes.
#define TRANSFORM_CONVERSION(member, key)                                                                 \
    Vector3 Transform::member(Vector3 input)                                                              \
    {                                                                                                     \
        Vector3 value{};                                                                                  \
        INTERNAL_CALL_##member(this, &input, &value);                                                     \
        return value;                                                                                     \
    }                                                                                                     \
    void Transform::INTERNAL_CALL_##member(Transform* self, Vector3* input, Vector3* value)               \
    {                                                                                                     \
        KEMRA_INTERNAL_CALL("KemraEngine.Transform::INTERNAL_CALL_" #member "(KemraEngine.Transform," key \
                     ",KemraEngine.Vector3&)",                                                            \
            void(ScriptingObjectPtr, Vector3f*, Vector3f*))(self, Native(input), Native(value));          \
    }
// TransformPoint, for one, yields the key
// "KemraEngine.Transform::INTERNAL_CALL_TransformPoint(KemraEngine.Transform,KemraEngine.Vector3&,KemraEngine.Vector3&)",
// where the last parameter is the result.
TRANSFORM_CONVERSION(TransformDirection, "KemraEngine.Vector3&")
TRANSFORM_CONVERSION(InverseTransformDirection, "KemraEngine.Vector3&")
TRANSFORM_CONVERSION(TransformPoint, "KemraEngine.Vector3&")
TRANSFORM_CONVERSION(InverseTransformPoint, "KemraEngine.Vector3&")
#undef TRANSFORM_CONVERSION

Transform* Transform::get_root()
{
    return static_cast<Transform*>(KEMRA_INTERNAL_CALL("KemraEngine.Transform::get_root()",
        ScriptingObjectPtr(ScriptingObjectPtr))(this));
}

void Transform::DetachChildren()
{
    KEMRA_INTERNAL_CALL("KemraEngine.Transform::DetachChildren()", void(ScriptingObjectPtr))(this);
}

// The name is handed on without a check here, and a null result passes through the cast unchanged,
// so callers should test for it.
Transform* Transform::Find(String* name)
{
    return static_cast<Transform*>(KEMRA_INTERNAL_CALL("KemraEngine.Transform::Find(System.String)",
        ScriptingObjectPtr(ScriptingObjectPtr, ScriptingStringPtr))(this, name));
}

int32_t Transform::get_childCount()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Transform::get_childCount()", int32_t(ScriptingObjectPtr))(this);
}

// Has its own key, separate from get_childCount, so the engine has to provide both. The enumerator
// uses the property form.
int32_t Transform::GetChildCount()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Transform::GetChildCount()", int32_t(ScriptingObjectPtr))(this);
}

// The index is not checked here and reaches the engine as given.
Transform* Transform::GetChild(int32_t index)
{
    return static_cast<Transform*>(KEMRA_INTERNAL_CALL("KemraEngine.Transform::GetChild(System.Int32)",
        ScriptingObjectPtr(ScriptingObjectPtr, int32_t))(this, index));
}

// Each call makes a new enumerator with its own index, so nested loops over the same transform do
// not disturb each other.
TransformEnumerator* Transform::GetEnumerator()
{
    return TransformEnumerator::New(this);
}

// Same shape as INTERNAL_CALL_RotateAroundInternal but bound to another key. The angle is not
// converted on the way.
void Transform::INTERNAL_CALL_RotateAround(Transform* self, Vector3* axis, float angle)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Transform::INTERNAL_CALL_RotateAround(KemraEngine.Transform,KemraEngine.Vector3&,"
                 "System.Single)",
        void(ScriptingObjectPtr, Vector3f*, float))(self, Native(axis), angle);
}

void Transform::INTERNAL_CALL_RotateAroundLocal(Transform* self, Vector3* axis, float angle)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Transform::INTERNAL_CALL_RotateAroundLocal(KemraEngine.Transform,"
                 "KemraEngine.Vector3&,System.Single)",
        void(ScriptingObjectPtr, Vector3f*, float))(self, Native(axis), angle);
}

// Starts one before the first child, so MoveNext has to be called before the current child is
// read.
void TransformEnumerator::Construct(Transform* transform)
{
    currentIndex = -1;
    outer = transform;
}

// With two children the index goes to 0 and 1 with true, then to 2 with false. With none, the
// first call already answers false.
bool TransformEnumerator::MoveNext()
{
    // The count is read again at every step, so children added during a loop are reached as well,
    // while removing one can shift a later child past the index.
    int32_t childCount = outer->get_childCount();
    ++currentIndex;
    return currentIndex < childCount;
}

// Shared by all RectTransforms and null until a handler is set. The field table below exposes this
// same variable to scripts.
Delegate* RectTransform::reapplyDrivenProperties = nullptr;

// Calls the script handlers for one driven RectTransform. Having no handlers is normal and ends
// the call quietly.
void RectTransform::SendReapplyDrivenProperties(RectTransform* driven)
{
    // Read once into a local, so the null test and the call use the same delegate.
    Delegate* handlers = reapplyDrivenProperties;
    if (handlers == nullptr)
        return;
    // The array holds the object pointer itself, not the address of a variable that holds it.
    void* arguments[] = {driven};
    covane::Object* exception = nullptr;
    // A handler's exception comes back through the last argument instead of leaving the call. It
    // has to be raised again below, or it would be lost.
    DelegateInvoke(handlers, arguments, 1, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
}

// The way native code makes an enumerator. Construct is called explicitly so that the index is -1
// and the transform is set before anyone sees the object.
TransformEnumerator* TransformEnumerator::New(Transform* transform)
{
    static Class* klass = ClassFromFullName(kScriptTypeName);
    auto* enumerator = static_cast<TransformEnumerator*>(NewObject(klass));
    enumerator->Construct(transform);
    return enumerator;
}

namespace
{
// Short names for the flags in the tables below. Overloaded members are entered there with a
// static_cast, because the address of an overloaded name is ambiguous until a signature picks one.
constexpr uint32_t kPublic = kMethodPublic;
constexpr uint32_t kPrivate = kMethodPrivate;
constexpr uint32_t kPrivateStatic = kMethodPrivate | kMethodStatic;

KEMRA_ENGINE_ENUM(SpaceEnum, "KemraEngine", "Space")

constexpr MethodDef kTransformMethods[] = {
    COVANE_METHOD(Transform, get_position, kPublic),
    COVANE_METHOD(Transform, set_position, kPublic),
    COVANE_METHOD(Transform, INTERNAL_get_position, kPrivate),
    COVANE_METHOD(Transform, INTERNAL_set_position, kPrivate),
    COVANE_METHOD(Transform, get_localPosition, kPublic),
    COVANE_METHOD(Transform, set_localPosition, kPublic),
    COVANE_METHOD(Transform, INTERNAL_get_localPosition, kPrivate),
    COVANE_METHOD(Transform, INTERNAL_set_localPosition, kPrivate),
    COVANE_METHOD(Transform, get_eulerAngles, kPublic),
    COVANE_METHOD(Transform, set_eulerAngles, kPublic),
    COVANE_METHOD(Transform, get_localEulerAngles, kPublic),
    COVANE_METHOD(Transform, set_localEulerAngles, kPublic),
    COVANE_METHOD(Transform, INTERNAL_get_localEulerAngles, kPrivate),
    COVANE_METHOD(Transform, INTERNAL_set_localEulerAngles, kPrivate),
    COVANE_METHOD(Transform, get_right, kPublic),
    COVANE_METHOD(Transform, get_up, kPublic),
    COVANE_METHOD(Transform, get_forward, kPublic),
    COVANE_METHOD(Transform, set_forward, kPublic),
    COVANE_METHOD(Transform, get_rotation, kPublic),
    COVANE_METHOD(Transform, set_rotation, kPublic),
    COVANE_METHOD(Transform, INTERNAL_get_rotation, kPrivate),
    COVANE_METHOD(Transform, INTERNAL_set_rotation, kPrivate),
    COVANE_METHOD(Transform, get_localRotation, kPublic),
    COVANE_METHOD(Transform, set_localRotation, kPublic),
    COVANE_METHOD(Transform, INTERNAL_get_localRotation, kPrivate),
    COVANE_METHOD(Transform, INTERNAL_set_localRotation, kPrivate),
    COVANE_METHOD(Transform, get_localScale, kPublic),
    COVANE_METHOD(Transform, set_localScale, kPublic),
    COVANE_METHOD(Transform, INTERNAL_get_localScale, kPrivate),
    COVANE_METHOD(Transform, INTERNAL_set_localScale, kPrivate),
    COVANE_METHOD(Transform, get_lossyScale, kPublic),
    COVANE_METHOD(Transform, INTERNAL_get_lossyScale, kPrivate),
    COVANE_METHOD(Transform, get_parent, kPublic),
    COVANE_METHOD(Transform, set_parent, kPublic),
    COVANE_METHOD(Transform, get_parentInternal, kPrivate),
    COVANE_METHOD(Transform, set_parentInternal, kPrivate),
    COVANE_METHOD(Transform, get_worldToLocalMatrix, kPublic),
    COVANE_METHOD(Transform, INTERNAL_get_worldToLocalMatrix, kPrivate),
    COVANE_METHOD(Transform, get_localToWorldMatrix, kPublic),
    COVANE_METHOD(Transform, INTERNAL_get_localToWorldMatrix, kPrivate),
    COVANE_METHOD_NAMED("Translate", static_cast<void (Transform::*)(Vector3, Space)>(&Transform::Translate), kPublic),
    COVANE_METHOD_NAMED("Translate", static_cast<void (Transform::*)(Vector3)>(&Transform::Translate), kPublic),
    COVANE_METHOD_NAMED("Translate", static_cast<void (Transform::*)(float, float, float, Space)>(&Transform::Translate),
        kPublic),
    COVANE_METHOD_NAMED("Translate", static_cast<void (Transform::*)(float, float, float)>(&Transform::Translate),
        kPublic),
    COVANE_METHOD_NAMED("Rotate", static_cast<void (Transform::*)(Vector3, Space)>(&Transform::Rotate), kPublic),
    COVANE_METHOD_NAMED("Rotate", static_cast<void (Transform::*)(Vector3)>(&Transform::Rotate), kPublic),
    COVANE_METHOD_NAMED("Rotate", static_cast<void (Transform::*)(float, float, float)>(&Transform::Rotate), kPublic),
    COVANE_METHOD_NAMED("Rotate", static_cast<void (Transform::*)(float, float, float, Space)>(&Transform::Rotate),
        kPublic),
    COVANE_METHOD(Transform, RotateAroundInternal, kPrivate),
    COVANE_METHOD(Transform, INTERNAL_CALL_RotateAroundInternal, kPrivateStatic),
    COVANE_METHOD_NAMED("RotateAround", static_cast<void (Transform::*)(Vector3, Vector3, float)>(&Transform::RotateAround),
        kPublic),
    COVANE_METHOD_NAMED("LookAt", static_cast<void (Transform::*)(Transform*)>(&Transform::LookAt), kPublic),
    COVANE_METHOD_NAMED("LookAt", static_cast<void (Transform::*)(Transform*, Vector3)>(&Transform::LookAt), kPublic),
    COVANE_METHOD_NAMED("LookAt", static_cast<void (Transform::*)(Vector3, Vector3)>(&Transform::LookAt), kPublic),
    COVANE_METHOD_NAMED("LookAt", static_cast<void (Transform::*)(Vector3)>(&Transform::LookAt), kPublic),
    COVANE_METHOD(Transform, INTERNAL_CALL_LookAt, kPrivateStatic),
    COVANE_METHOD(Transform, TransformDirection, kPublic),
    COVANE_METHOD(Transform, INTERNAL_CALL_TransformDirection, kPrivateStatic),
    COVANE_METHOD(Transform, InverseTransformDirection, kPublic),
    COVANE_METHOD(Transform, INTERNAL_CALL_InverseTransformDirection, kPrivateStatic),
    COVANE_METHOD(Transform, TransformPoint, kPublic),
    COVANE_METHOD(Transform, INTERNAL_CALL_TransformPoint, kPrivateStatic),
    COVANE_METHOD_NAMED("InverseTransformPoint",
        static_cast<Vector3 (Transform::*)(Vector3)>(&Transform::InverseTransformPoint), kPublic),
    COVANE_METHOD_NAMED("InverseTransformPoint",
        static_cast<Vector3 (Transform::*)(float, float, float)>(&Transform::InverseTransformPoint), kPublic),
    COVANE_METHOD(Transform, INTERNAL_CALL_InverseTransformPoint, kPrivateStatic),
    COVANE_METHOD(Transform, get_root, kPublic),
    COVANE_METHOD(Transform, DetachChildren, kPublic),
    COVANE_METHOD(Transform, Find, kPublic),
    COVANE_METHOD(Transform, FindChild, kPublic),
    COVANE_METHOD(Transform, get_childCount, kPublic),
    COVANE_METHOD(Transform, GetChildCount, kPublic),
    COVANE_METHOD(Transform, GetChild, kPublic),
    COVANE_METHOD(Transform, GetEnumerator, kPublic),
    COVANE_METHOD_NAMED("RotateAround", static_cast<void (Transform::*)(Vector3, float)>(&Transform::RotateAround),
        kPublic),
    COVANE_METHOD(Transform, INTERNAL_CALL_RotateAround, kPrivateStatic),
    COVANE_METHOD(Transform, RotateAroundLocal, kPublic),
    COVANE_METHOD(Transform, INTERNAL_CALL_RotateAroundLocal, kPrivateStatic),
};
// Left unsealed because RectTransform derives from it.
KEMRA_ENGINE_CLASS(Transform, WithMethods(DeclareEngineClass("KemraEngine", "Transform", "KemraEngine.Component",
    kTypePublic, sizeof(Transform)), kTransformMethods))

constexpr FieldDef kEnumeratorFields[] = {
    COVANE_FIELD(TransformEnumerator, outer, kFieldPrivate),
    COVANE_FIELD(TransformEnumerator, currentIndex, kFieldPrivate),
};
// Scripts reach Construct as ".ctor", the runtime's name for a constructor. The other three are
// the members of IEnumerator and are marked virtual to serve as its implementation.
constexpr MethodDef kEnumeratorMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &TransformEnumerator::Construct, kPublic),
    COVANE_METHOD(TransformEnumerator, get_Current, kPublic | kMethodVirtual),
    COVANE_METHOD(TransformEnumerator, MoveNext, kPublic | kMethodVirtual),
    COVANE_METHOD(TransformEnumerator, Reset, kPublic | kMethodVirtual),
};
// A lambda called on the spot, since the definition needs two more fields set before it is
// registered.
KEMRA_ENGINE_CLASS(TransformEnumerator, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine", "Enumerator", "System.Object", kTypeNestedPublic | kTypeSealed,
        sizeof(TransformEnumerator)), kEnumeratorFields, kEnumeratorMethods);
    // Goes with the kTypeNestedPublic flag: the class is known to scripts as an Enumerator inside
    // Transform.
    def.declaringType = "KemraEngine.Transform";
    // Declares the interface through which a script's foreach drives MoveNext and reads the
    // current child.
    def.interfaces = "System.Collections.IEnumerator";
    return def;
}())
}

namespace
{
// Runs when a script invokes the delegate. The target is the delegate itself, and the argument
// array is passed on as received, with its one entry.
covane::Object* InvokeReapply(const Method*, covane::Object* target, void** arguments)
{
    covane::Object* exception = nullptr;
    DelegateInvoke(static_cast<Delegate*>(target), arguments, 1, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
    // The method is declared System.Void, so there is no result to hand back.
    return nullptr;
}
const char* const kReapplyParameters[] = {"KemraEngine.RectTransform"};
// A raw entry has no typed member to take a signature from, so the return and parameter types are
// given as text and must agree with what InvokeReapply passes on.
constexpr MethodDef kReapplyMethods[] = {
    COVANE_METHOD_RAW("Invoke", InvokeReapply, "System.Void", kReapplyParameters, kMethodPublic | kMethodVirtual),
};
// The slash marks a type nested in RectTransform. The field table below names its type with the
// same text, so the two have to stay alike. The size is that of Delegate, as no fields are added.
KEMRA_ENGINE_CLASS(ReapplyDrivenProperties, WithMethods(DeclareEngineClass("KemraEngine",
    "RectTransform/ReapplyDrivenProperties", "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(Delegate)),
    kReapplyMethods))
constexpr FieldDef kRectTransformFields[] = {
    FieldDef{"reapplyDrivenProperties", "KemraEngine.RectTransform/ReapplyDrivenProperties", 0,
        static_cast<uint16_t>(kFieldPublic | kFieldStatic), &RectTransform::reapplyDrivenProperties, nullptr},
};
constexpr MethodDef kRectTransformMethods[] = {
    COVANE_METHOD(RectTransform, SendReapplyDrivenProperties, kMethodPublic | kMethodStatic),
};
// set_parent finds this class by its full name and relies on it being sealed; renaming or
// unsealing it means changing that check too.
KEMRA_ENGINE_CLASS(RectTransform, With(DeclareEngineClass("KemraEngine", "RectTransform", "KemraEngine.Transform",
    kTypePublic | kTypeSealed, sizeof(RectTransform)), kRectTransformFields, kRectTransformMethods))
}
}
