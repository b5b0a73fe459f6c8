#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "ScriptAPI/math/MathValueTypes.h"

// The engine's script assembly, "KemraEngine.dll": the script-side engine
// interface, written as if converted ahead of time. Its classes register
// themselves (see Platform/ScriptRuntime/Metadata.h); programs link the
// KemraEngineAssembly target, which takes the whole archive.
//
// Engine-backed members forward to their native through one
// KEMRA_INTERNAL_CALL each and add nothing: no lock, no conversion, no check;
// what the native raises reaches the caller unchanged. The generic members
// of the script interface are C++ templates here: the type argument's
// System.Type comes from its kScriptTypeName.
namespace KemraEngine
{
constexpr const char* kAssemblyName = "KemraEngine.dll";

constexpr covane::ClassDef DeclareEngineClass(const char* nameSpace, const char* name, const char* parent,
    uint32_t flags, size_t size)
{
    return covane::DeclareClass(kAssemblyName, nameSpace, name, parent, flags, size);
}

// The 6-bit hide-flag set (bits 14 to 19 of the engine object's flags word).
enum class HideFlags : int32_t
{
    None = 0,
    HideInHierarchy = 1,
    HideInInspector = 2,
    DontSaveInEditor = 4,
    NotEditable = 8,
    DontSaveInBuild = 16,
    DontUnloadUnusedAsset = 32,
};

// The System.Type of a script class by full name, made once and kept.
covane::TypeObject* TypeOfName(const char* fullName);
template<class T>
covane::TypeObject* TypeOf()
{
    static covane::TypeObject* type = TypeOfName(T::kScriptTypeName);
    return type;
}
// `object` as an instance of `fullName`'s class: null stays null, another
// class raises InvalidCastException naming both.
covane::Object* CastToClass(covane::Object* object, const char* fullName);
template<class T>
T* ScriptCast(covane::Object* object)
{
    return static_cast<T*>(CastToClass(object, T::kScriptTypeName));
}
// A new instance of `klass`, its fields zeroed and no constructor run; no
// memory for it raises OutOfMemoryException.
covane::Object* NewOfClass(covane::Class* klass);
template<class T>
T* NewOf()
{
    static covane::Class* klass = covane::ClassFromFullName(T::kScriptTypeName);
    return static_cast<T*>(NewOfClass(klass));
}

// KemraEngine.Object: instance ID and native pointer after the header. A
// destroyed object (cachedPtr zero) compares equal to null and tests false,
// though the reference itself is not null: hold engine objects in C++ script
// code through Ref<T>, whose comparisons follow these rules.
struct Object : ScriptingEngineObject
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Object";

    // Both null: true; both non-null: equal instance IDs; one null: whether
    // the other is destroyed. Inline: every == and != of engine objects in
    // script code comes here, most often against null.
    static bool CompareBaseObjects(Object* lhs, Object* rhs)
    {
        if (lhs != nullptr && rhs != nullptr)
            return lhs->instanceID == rhs->instanceID;
        Object* other = lhs != nullptr ? lhs : rhs;
        return other == nullptr || other->cachedPtr == nullptr;
    }
    // Raises NullReferenceException for null.
    static bool IsNativeObjectAlive(Object* object);
    // Another object that is no engine object compares as null.
    bool Equals(covane::Object* other);
    int32_t GetHashCode() { return instanceID; }
    int32_t GetInstanceID() { return instanceID; }
    void* GetCachedPtr() { return cachedPtr; }
    // Inline: script code tests its references this way several times a
    // frame, and the answer is two loads.
    static bool op_Implicit(Object* exists) { return exists != nullptr && exists->cachedPtr != nullptr; }
    static bool op_Equality(Object* x, Object* y) { return CompareBaseObjects(x, y); }
    static bool op_Inequality(Object* x, Object* y) { return !CompareBaseObjects(x, y); }

    // A null source raises ArgumentException (HResult 0x80070057) before
    // any engine call; a destroyed one raises NullReferenceException.
    static Object* Instantiate(Object* original);
    static Object* InstantiateAt(Object* original, Vector3 position, Quaternion rotation);
    static void CheckNullArgument(covane::Object* argument, covane::String* message);
    static Object* Internal_CloneSingle(Object* data);
    static Object* Internal_InstantiateSingle(Object* data, Vector3 position, Quaternion rotation);
    static Object* INTERNAL_CALL_Internal_InstantiateSingle(Object* data, Vector3* position, Quaternion* rotation);
    // Generic forms: the clone cast to T (InvalidCastException for another class).
    template<class T>
    static T* Instantiate(T* original)
    {
        CheckNullArgument(original, NullSourceMessage());
        return ScriptCast<T>(Internal_CloneSingle(original));
    }

    static void Destroy(Object* object, float delay);
    static void DestroyNow(Object* object) { Destroy(object, 0.0f); }
    // The flag is passed on and has no effect.
    static void DestroyImmediate(Object* object, bool allowDestroyingAssets);
    static void DestroyImmediateNow(Object* object) { DestroyImmediate(object, false); }
    static void DestroyObject(Object* object, float delay);
    static void DestroyObjectNow(Object* object) { DestroyObject(object, 0.0f); }

    static covane::Array* FindObjectsOfType(covane::TypeObject* type);
    static covane::Array* FindSceneObjectsOfType(covane::TypeObject* type);
    static covane::Array* FindObjectsOfTypeIncludingAssets(covane::TypeObject* type);
    // The first found, or null.
    static Object* FindObjectOfType(covane::TypeObject* type);
    template<class T>
    static T* FindObjectOfType()
    {
        return ScriptCast<T>(FindObjectOfType(TypeOf<T>()));
    }
    // A new array of T, element by element.
    template<class T>
    static covane::Array* FindObjectsOfType()
    {
        return CastArrayTo(FindObjectsOfType(TypeOf<T>()), T::kScriptTypeName);
    }

    covane::String* get_name();
    void set_name(covane::String* value);
    HideFlags get_hideFlags();
    void set_hideFlags(HideFlags value);
    // "null", or "<name> (<type>)".
    covane::String* ToString();
    static void DontDestroyOnLoad(Object* target);
    static bool DoesObjectWithInstanceIDExist(int32_t instanceID);

    static covane::String* NullSourceMessage();
    static covane::Array* CastArrayTo(covane::Array* array, const char* elementFullName);
};
static_assert(offsetof(Object, instanceID) == 16 && offsetof(Object, cachedPtr) == 24, "engine object layout");

// How C++ script code holds an engine object: one pointer, named by its
// class T in field rows (COVANE_FIELD), whose comparisons with another
// reference or nullptr and whose truth test go through CompareBaseObjects,
// never a raw pointer test. Fields and locals only: methods take T*.
template<class T>
class Ref
{
public:
    static constexpr const char* kScriptTypeName = T::kScriptTypeName;

    Ref() = default;
    Ref(T* object) : m_Object(object) {}
    Ref(std::nullptr_t) {}

    T* Get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    explicit operator bool() const { return Object::op_Implicit(m_Object); }

    template<class U>
    bool operator==(const Ref<U>& other) const { return Object::CompareBaseObjects(m_Object, other.Get()); }
    template<class U>
    bool operator!=(const Ref<U>& other) const { return !Object::CompareBaseObjects(m_Object, other.Get()); }
    bool operator==(std::nullptr_t) const { return Object::CompareBaseObjects(m_Object, nullptr); }
    bool operator!=(std::nullptr_t) const { return !Object::CompareBaseObjects(m_Object, nullptr); }

private:
    T* m_Object = nullptr;
};
static_assert(sizeof(Ref<Object>) == sizeof(void*), "a reference is one pointer");

// The engine's error for failed engine-side operations; HResult 0x80004003.
struct KemraException : covane::Exception
{
    static constexpr const char* kScriptTypeName = "KemraEngine.KemraException";
    void Construct();
    void ConstructWithMessage(covane::String* message);
    void ConstructWithInner(covane::String* message, covane::Exception* innerException);
};

// For game code that meets a destroyed object; the engine never raises it.
struct MissingReferenceException : covane::Exception
{
    static constexpr const char* kScriptTypeName = "KemraEngine.MissingReferenceException";
    void Construct();
    void ConstructWithMessage(covane::String* message);
};

// A script-side reference to an engine record that is no engine object.
struct PointerReference : covane::Object
{
    void* m_Ptr;  // the record's address; null when there is none
    static constexpr const char* kScriptTypeName = "KemraEngine.PointerReference";
    // Both null, or null against a zero address: equal; else equal addresses.
    static bool op_Equality(PointerReference* x, PointerReference* y);
    static bool op_Inequality(PointerReference* x, PointerReference* y) { return !op_Equality(x, y); }
    bool Equals(covane::Object* other);
    // The address's low 32 bits.
    int32_t GetHashCode() { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(m_Ptr)); }
};
}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::HideFlags, "KemraEngine.HideFlags")

#define KEMRA_ENGINE_CLASS(id, ...)                 \
    constexpr ::covane::ClassDef k##id = __VA_ARGS__; \
    COVANE_REGISTER_CLASS(id, k##id)

// An enumeration of the engine assembly over a 32-bit integer.
#define KEMRA_ENGINE_ENUM(id, nameSpace, name)                                                                   \
    KEMRA_ENGINE_CLASS(id, [] {                                                                                 \
        ::covane::ClassDef def = ::KemraEngine::DeclareEngineClass(nameSpace, name, "System.Enum",               \
            ::covane::kTypePublic | ::covane::kTypeSealed, ::covane::kObjectHeaderSize + sizeof(int32_t));       \
        def.elementType = "System.Int32";                                                                        \
        return def;                                                                                              \
    }())
