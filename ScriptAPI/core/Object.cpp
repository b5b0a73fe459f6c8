#include "ScriptAPI/core/EngineAssembly.h"

#include <string>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
using namespace covane;

namespace
{
constexpr const char* kNullSourceText = "The Object you want to instantiate is null.";
constexpr const char* kKemraExceptionText = "A Kemra engine operation failed.";
constexpr const char* kMissingReferenceText = "The object of type 'Object' has been destroyed but you are still trying to access it.";

Class* ClassNamed(const char* fullName)
{
    return ClassFromFullName(fullName);
}
}

TypeObject* TypeOfName(const char* fullName)
{
    return static_cast<TypeObject*>(ClassGetReflectionType(ClassNamed(fullName)));
}

covane::Object* NewOfClass(Class* klass)
{
    covane::Object* object = NewObject(klass);
    if (object == nullptr)
        RaiseNew("System", "OutOfMemoryException", "An engine object could not be made");
    return object;
}

covane::Object* CastToClass(covane::Object* object, const char* fullName)
{
    if (object == nullptr)
        return nullptr;
    Class* target = ClassNamed(fullName);
    if (!ObjectIsInstanceOf(object, target))
        RaiseNew("System", "InvalidCastException",
            FormatString("Unable to cast object of type '%s' to type '%s'.", ObjectGetClass(object)->fullName.c_str(),
                fullName).c_str());
    return object;
}

bool Object::IsNativeObjectAlive(Object* object)
{
    if (object == nullptr)
        RaiseNullException(object);
    return object->cachedPtr != nullptr;
}

bool Object::Equals(covane::Object* other)
{
    static Class* objectClass = ClassNamed(kScriptTypeName);
    return CompareBaseObjects(this, ObjectIsInstanceOf(other, objectClass) ? static_cast<Object*>(other) : nullptr);
}

String* Object::NullSourceMessage()
{
    return StringNew(kNullSourceText);
}

void Object::CheckNullArgument(covane::Object* argument, String* message)
{
    if (argument != nullptr)
        return;
    static Class* argumentClass = ClassNamed("System.ArgumentException");
    Exception* exception = ExceptionNew(argumentClass, StringToUTF8(message).c_str());
    Raise(exception);
}

Object* Object::Instantiate(Object* original)
{
    CheckNullArgument(original, NullSourceMessage());
    return Internal_CloneSingle(original);
}

Object* Object::InstantiateAt(Object* original, Vector3 position, Quaternion rotation)
{
    CheckNullArgument(original, NullSourceMessage());
    return Internal_InstantiateSingle(original, position, rotation);
}

Object* Object::Internal_CloneSingle(Object* data)
{
    return static_cast<Object*>(KEMRA_INTERNAL_CALL("KemraEngine.Object::Internal_CloneSingle(KemraEngine.Object)",
        covane::Object*(covane::Object*))(data));
}

Object* Object::Internal_InstantiateSingle(Object* data, Vector3 position, Quaternion rotation)
{
    return INTERNAL_CALL_Internal_InstantiateSingle(data, &position, &rotation);
}

Object* Object::INTERNAL_CALL_Internal_InstantiateSingle(Object* data, Vector3* position, Quaternion* rotation)
{
    return static_cast<Object*>(KEMRA_INTERNAL_CALL("KemraEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle("
                                             "KemraEngine.Object,KemraEngine.Vector3&,KemraEngine.Quaternion&)",
        covane::Object*(covane::Object*, Vector3f*, Quaternionf*))(
        data, reinterpret_cast<Vector3f*>(position), reinterpret_cast<Quaternionf*>(rotation)));
}

void Object::Destroy(Object* object, float delay)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Object::Destroy(KemraEngine.Object,System.Single)",
        void(covane::Object*, float))(object, delay);
}

void Object::DestroyImmediate(Object* object, bool allowDestroyingAssets)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Object::DestroyImmediate(KemraEngine.Object,System.Boolean)",
        void(covane::Object*, bool))(object, allowDestroyingAssets);
}

void Object::DestroyObject(Object* object, float delay)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Object::DestroyObject(KemraEngine.Object,System.Single)",
        void(covane::Object*, float))(object, delay);
}

Array* Object::FindObjectsOfType(TypeObject* type)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Object::FindObjectsOfType(System.Type)", Array*(covane::Object*))(type);
}

Array* Object::FindSceneObjectsOfType(TypeObject* type)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Object::FindSceneObjectsOfType(System.Type)",
        Array*(covane::Object*))(type);
}

Array* Object::FindObjectsOfTypeIncludingAssets(TypeObject* type)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Object::FindObjectsOfTypeIncludingAssets(System.Type)",
        Array*(covane::Object*))(type);
}

Object* Object::FindObjectOfType(TypeObject* type)
{
    Array* found = FindObjectsOfType(type);
    return ArrayLength(found) > 0 ? static_cast<Object*>(ArrayGetObject(found, 0)) : nullptr;
}

Array* Object::CastArrayTo(Array* array, const char* elementFullName)
{
    if (array == nullptr)
        return nullptr;
    const size_t length = ArrayLength(array);
    Array* typed = ArrayNew(ClassNamed(elementFullName), static_cast<int64_t>(length));
    for (size_t i = 0; i < length; ++i)
        ArraySetObject(typed, i, CastToClass(ArrayGetObject(array, i), elementFullName));
    return typed;
}

String* Object::get_name()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Object::get_name()", String*(covane::Object*))(this);
}

void Object::set_name(String* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Object::set_name(System.String)", void(covane::Object*, String*))(this, value);
}

HideFlags Object::get_hideFlags()
{
    return static_cast<HideFlags>(KEMRA_INTERNAL_CALL("KemraEngine.Object::get_hideFlags()",
        int32_t(covane::Object*))(this));
}

void Object::set_hideFlags(HideFlags value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Object::set_hideFlags(KemraEngine.HideFlags)",
        void(covane::Object*, int32_t))(this, static_cast<int32_t>(value));
}

String* Object::ToString()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Object::ToString()", String*(covane::Object*))(this);
}

void Object::DontDestroyOnLoad(Object* target)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Object::DontDestroyOnLoad(KemraEngine.Object)", void(covane::Object*))(target);
}

bool Object::DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Object::DoesObjectWithInstanceIDExist(System.Int32)",
        bool(int32_t))(instanceID);
}

void KemraException::Construct()
{
    ConstructWithInner(StringNew(kKemraExceptionText), nullptr);
}

void KemraException::ConstructWithMessage(String* message)
{
    ConstructWithInner(message, nullptr);
}

void KemraException::ConstructWithInner(String* message, Exception* innerException)
{
    _message = message;
    _innerException = innerException;
    _HResult = kHResultPointer;
}

void MissingReferenceException::Construct()
{
    ConstructWithMessage(StringNew(kMissingReferenceText));
}

void MissingReferenceException::ConstructWithMessage(String* message)
{
    _message = message;
    _HResult = kHResultPointer;
}

bool PointerReference::op_Equality(PointerReference* x, PointerReference* y)
{
    void* left = x != nullptr ? x->m_Ptr : nullptr;
    void* right = y != nullptr ? y->m_Ptr : nullptr;
    return left == right;
}

bool PointerReference::Equals(covane::Object* other)
{
    static Class* referenceClass = ClassNamed(kScriptTypeName);
    return op_Equality(this, ObjectIsInstanceOf(other, referenceClass) ? static_cast<PointerReference*>(other) : nullptr);
}

namespace
{
constexpr FieldDef kObjectFields[] = {
    COVANE_FIELD(ScriptingEngineObject, instanceID, kFieldPrivate),
    COVANE_FIELD(ScriptingEngineObject, cachedPtr, kFieldPrivate),
};
constexpr uint32_t kStatic = kMethodPublic;
constexpr MethodDef kObjectMethods[] = {
    COVANE_METHOD(Object, Equals, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Object, GetHashCode, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Object, CompareBaseObjects, kMethodPrivate),
    COVANE_METHOD(Object, IsNativeObjectAlive, kMethodPrivate),
    COVANE_METHOD(Object, GetInstanceID, kMethodPublic),
    COVANE_METHOD(Object, GetCachedPtr, kMethodPrivate),
    COVANE_METHOD(Object, op_Implicit, kStatic),
    COVANE_METHOD(Object, op_Equality, kStatic),
    COVANE_METHOD(Object, op_Inequality, kStatic),
    COVANE_METHOD_NAMED("Instantiate", static_cast<Object* (*)(Object*)>(&Object::Instantiate), kStatic),
    COVANE_METHOD_NAMED("Instantiate", &Object::InstantiateAt, kStatic),
    COVANE_METHOD(Object, CheckNullArgument, kMethodPrivate),
    COVANE_METHOD(Object, Internal_CloneSingle, kMethodPrivate),
    COVANE_METHOD(Object, Internal_InstantiateSingle, kMethodPrivate),
    COVANE_METHOD(Object, INTERNAL_CALL_Internal_InstantiateSingle, kMethodPrivate),
    COVANE_METHOD(Object, Destroy, kStatic),
    COVANE_METHOD_NAMED("Destroy", &Object::DestroyNow, kStatic),
    COVANE_METHOD(Object, DestroyImmediate, kStatic),
    COVANE_METHOD_NAMED("DestroyImmediate", &Object::DestroyImmediateNow, kStatic),
    COVANE_METHOD(Object, DestroyObject, kStatic),
    COVANE_METHOD_NAMED("DestroyObject", &Object::DestroyObjectNow, kStatic),
    COVANE_METHOD_NAMED("FindObjectsOfType", static_cast<Array* (*)(TypeObject*)>(&Object::FindObjectsOfType), kStatic),
    COVANE_METHOD(Object, FindSceneObjectsOfType, kStatic),
    COVANE_METHOD(Object, FindObjectsOfTypeIncludingAssets, kStatic),
    COVANE_METHOD_NAMED("FindObjectOfType", static_cast<Object* (*)(TypeObject*)>(&Object::FindObjectOfType), kStatic),
    COVANE_METHOD(Object, get_name, kMethodPublic),
    COVANE_METHOD(Object, set_name, kMethodPublic),
    COVANE_METHOD(Object, get_hideFlags, kMethodPublic),
    COVANE_METHOD(Object, set_hideFlags, kMethodPublic),
    COVANE_METHOD(Object, ToString, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(Object, DontDestroyOnLoad, kStatic),
    COVANE_METHOD(Object, DoesObjectWithInstanceIDExist, kMethodPrivate),
};
KEMRA_ENGINE_CLASS(Object, With(DeclareEngineClass("KemraEngine", "Object", "System.Object",
    kTypePublic | kTypeSerializable, sizeof(Object)), kObjectFields, kObjectMethods))

KEMRA_ENGINE_ENUM(HideFlags, "KemraEngine", "HideFlags")

constexpr MethodDef kKemraExceptionMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &KemraException::Construct, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &KemraException::ConstructWithMessage, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &KemraException::ConstructWithInner, kMethodPublic),
};
KEMRA_ENGINE_CLASS(KemraException, WithMethods(DeclareEngineClass("KemraEngine", "KemraException", "System.Exception",
    kTypePublic | kTypeSerializable, sizeof(KemraException)), kKemraExceptionMethods))

constexpr MethodDef kMissingReferenceMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &MissingReferenceException::Construct, kMethodPublic),
    COVANE_METHOD_NAMED(".ctor", &MissingReferenceException::ConstructWithMessage, kMethodPublic),
};
KEMRA_ENGINE_CLASS(MissingReferenceException, WithMethods(DeclareEngineClass("KemraEngine", "MissingReferenceException",
    "System.Exception", kTypePublic | kTypeSerializable, sizeof(MissingReferenceException)), kMissingReferenceMethods))

constexpr FieldDef kPointerReferenceFields[] = {
    COVANE_FIELD(PointerReference, m_Ptr, kFieldPrivate),
};
constexpr MethodDef kPointerReferenceMethods[] = {
    COVANE_METHOD(PointerReference, op_Equality, kStatic),
    COVANE_METHOD(PointerReference, op_Inequality, kStatic),
    COVANE_METHOD(PointerReference, Equals, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(PointerReference, GetHashCode, kMethodPublic | kMethodVirtual),
};
KEMRA_ENGINE_CLASS(PointerReference, With(DeclareEngineClass("KemraEngine", "PointerReference", "System.Object",
    kTypePublic, sizeof(PointerReference)), kPointerReferenceFields, kPointerReferenceMethods))
}
}
