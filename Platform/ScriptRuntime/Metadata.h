#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "Platform/ScriptRuntime/MethodNameIndex.h"
#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Runtime/Core/STLAllocator.h"

// Class metadata: what script classes declare next to their C++ struct, and
// the queries the engine makes of it.
//
// A script class is a C++ struct deriving (single, non-virtual) from
// covane::Object, or a plain struct for a value type. Next to it a constant
// table describes it (ClassDef with FieldDef and MethodDef rows built by the
// COVANE_* macros below); a ClassRegistrar enters the table in a list that
// is zero-initialised, so the order in which translation units start does
// not matter. Types are named by full name ("System.Int32", "Tests.Node",
// "Tests.Outer/Inner", "System.Int32[]", "System.Int32&", "!0" for the first
// generic parameter, "System.Collections.Generic.List`1<System.Int32>") and
// resolved on first use of the metadata. A static library whose registrars
// sit in files that nothing else references must be linked whole (or have
// one of their symbols referenced), or the linker drops the registrars.
//
// Thread safety: resolution runs once under a mutex; after it the metadata
// is read-only except for the array-class and generic-instance caches and
// the reflection objects, which take the same mutex.
namespace covane
{
struct Class;
struct Method;
struct Image;
struct Assembly;
// Attribute records with arguments and their cached sets (AttributeRecords.h).
struct AttributeElement;

// Metadata containers charge the runtime's label.
template<class T>
using MetaVector = std::vector<T, stl_allocator<T, kMemMono>>;
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemMono>> MetaString;

// Element-type codes of ECMA-335.
enum TypeKind : int32_t
{
    kTypeVoid = 1,
    kTypeBoolean = 2,
    kTypeChar = 3,
    kTypeI1 = 4,
    kTypeU1 = 5,
    kTypeI2 = 6,
    kTypeU2 = 7,
    kTypeI4 = 8,
    kTypeU4 = 9,
    kTypeI8 = 10,
    kTypeU8 = 11,
    kTypeR4 = 12,
    kTypeR8 = 13,
    kTypeString = 14,
    kTypeValueType = 17,
    kTypeClass = 18,
    kTypeVar = 19,
    kTypeGenericInst = 21,
    kTypeI = 24,
    kTypeU = 25,
    kTypeObject = 28,
    kTypeSZArray = 29,
};

// Type attribute flags of ECMA-335 (the ones this runtime uses).
enum TypeFlags : uint32_t
{
    kTypePublic = 0x1,
    kTypeNestedPublic = 0x2,
    kTypeInterface = 0x20,
    kTypeAbstract = 0x80,
    kTypeSealed = 0x100,
    kTypeSerializable = 0x2000,
};

// Field attribute flags of ECMA-335.
enum FieldFlags : uint16_t
{
    kFieldPrivate = 0x1,
    kFieldFamily = 0x4,
    kFieldPublic = 0x6,
    kFieldStatic = 0x10,
    kFieldInitOnly = 0x20,  // read-only after construction
    kFieldNotSerialized = 0x80,
};

// Method attribute flags of ECMA-335, plus the runtime's generic bits.
enum MethodFlags : uint32_t
{
    kMethodPrivate = 0x1,
    kMethodPublic = 0x6,
    kMethodStatic = 0x10,
    kMethodVirtual = 0x40,
    kMethodAbstract = 0x400,
    kMethodGeneric = 0x10000,       // declares generic parameters of its own
    kMethodInstantiated = 0x20000,  // an instantiation of such a method
};

// A type descriptor: of a field, parameter or return value.
struct Type
{
    TypeKind kind;
    bool byRef;
    Class* klass;          // null for an unbound generic parameter
    int32_t genericParam;  // index for kTypeVar, and for "!N[]" placeholders
};

// Calls a method: `target` is null for static methods, `args` holds one
// pointer per parameter (the address of a value, the reference itself for
// references). Answers the result, boxed for value types, null for void.
// May throw a script exception (ScriptException.h).
typedef Object* (*Invoker)(const Method* method, Object* target, void** args);

// Calls a method whose result is a value type as an Invoker does, but writes
// the result to `result` (room for the return type's value) instead of boxing
// it: for C++ callers that want the value, so that a call made every frame
// leaves nothing for the collector.
typedef void (*ValueInvoker)(const Method* method, Object* target, void** args, void* result);

// ---- Declarations (constant tables next to the C++ structs) ----

struct FieldDef
{
    const char* name;
    const char* typeName;
    size_t offset;  // in the boxed layout, header included
    uint16_t flags;
    void* staticAddress;      // static fields: where the value lives
    const char* attributes;   // comma-separated attribute class names, or null
};

struct MethodDef
{
    const char* name;
    const char* returnType;
    const char* const* paramTypes;
    int32_t paramCount;
    uint32_t flags;
    Invoker invoker;          // null: declared without a body
    const char* attributes;
    ValueInvoker valueInvoker = nullptr;  // set for C++ functions of a value result
};

struct ClassDef
{
    const char* assembly;     // file name: "mscorlib.dll", "KemraEngine.dll", ...
    const char* nameSpace;
    const char* name;
    const char* parent;       // full name, null at the root
    const char* interfaces;   // comma-separated full names, or null
    const char* declaringType;  // nested classes: the enclosing class's full name
    uint32_t typeFlags;
    size_t instanceSize;      // boxed size, header included
    const FieldDef* fields;
    int32_t fieldCount;
    const MethodDef* methods;
    int32_t methodCount;
    const char* attributes;
    int32_t genericParamCount;  // generic definitions: number of parameters
    TypeKind kind;              // 0: derived from the class's place
    const char* elementType;    // enums: the underlying integer type
    Finalizer finalizer;
};

// Builders for the constexpr class tables: DeclareClass gives the class's
// identity and size, the With* forms attach its member lists.
constexpr ClassDef DeclareClass(const char* assembly, const char* nameSpace, const char* name, const char* parent,
    uint32_t flags, size_t size, TypeKind kind = TypeKind(0))
{
    ClassDef def{};
    def.assembly = assembly;
    def.nameSpace = nameSpace;
    def.name = name;
    def.parent = parent;
    def.typeFlags = flags;
    def.instanceSize = size;
    def.kind = kind;
    return def;
}

template<size_t F, size_t M>
constexpr ClassDef With(ClassDef def, const FieldDef (&fields)[F], const MethodDef (&methods)[M])
{
    def.fields = fields;
    def.fieldCount = F;
    def.methods = methods;
    def.methodCount = M;
    return def;
}

template<size_t M>
constexpr ClassDef WithMethods(ClassDef def, const MethodDef (&methods)[M])
{
    def.methods = methods;
    def.methodCount = M;
    return def;
}

template<size_t F>
constexpr ClassDef WithFields(ClassDef def, const FieldDef (&fields)[F])
{
    def.fields = fields;
    def.fieldCount = F;
    return def;
}

constexpr ClassDef WithInterfaces(ClassDef def, const char* interfaces)
{
    def.interfaces = interfaces;
    return def;
}

// `attributes`: comma-separated full names of the class's attribute classes.
constexpr ClassDef WithAttributes(ClassDef def, const char* attributes)
{
    def.attributes = attributes;
    return def;
}

// Enters one ClassDef; one static registrar per class.
class ClassRegistrar
{
public:
    explicit ClassRegistrar(const ClassDef* def);
    const ClassDef* m_Def;
    ClassRegistrar* m_Next;
};

// ---- Resolved metadata ----

struct Field
{
    const char* name;
    const Type* type;
    size_t offset;
    uint16_t flags;
    void* staticAddress;
    Class* parent;
    MetaVector<Class*> attributes;
    AttributeElement* customAttributes = nullptr;
    bool IsStatic() const { return (flags & kFieldStatic) != 0; }
};

struct Method
{
    const char* name;
    const Type* returnType;
    MetaVector<const Type*> params;
    uint32_t flags;
    Invoker invoker;
    ValueInvoker valueInvoker = nullptr;  // null: the result is boxed or there is none
    Class* klass;  // declaring class
    MetaVector<Class*> attributes;
    AttributeElement* customAttributes = nullptr;
    // The invoke's own record of which argument kinds each of the first
    // parameters takes, made on the method's first checked call (Invoke.cpp
    // owns it; 0 until then). Plain, read and written with relaxed atomic
    // operations: every thread that makes it makes the same value.
    mutable uint64_t argumentKindsFit = 0;
    bool IsStatic() const { return (flags & kMethodStatic) != 0; }
    int32_t ParamCount() const { return static_cast<int32_t>(params.size()); }
};

struct Class
{
    const ClassDef* def;
    const char* name;
    const char* nameSpace;
    MetaString fullName;   // "Ns.Name", "Ns.Outer/Inner", "Ns.List`1<System.Int32>"
    Image* image;
    Class* parent;
    Class* declaringType;
    Class* elementClass;   // arrays: the element; enums: the underlying type; else itself
    MetaVector<Class*> interfaces;
    MetaVector<Field> fields;      // declaration order
    MetaVector<Method> methods;    // declaration order
    MethodNameIndex methodIndex;   // by name: its own and every base's methods
    MetaVector<Class*> attributes;   // the kinds of its records, for presence queries
    AttributeElement* customAttributes = nullptr;
    uint32_t typeFlags;
    size_t instanceSize;
    TypeKind kind;
    bool isValueType;
    bool isEnum;
    bool isGenericDefinition;
    bool isInflated;
    bool hasReferences;                // instances hold references
    bool needsScan;                    // allocated scanned: references or pointer-sized integers,
                                       // which may hold collected memory (coroutine frames)
    MetaVector<size_t> referenceOffsets;  // flattened through value-struct fields
    Class* genericDefinition;
    MetaVector<Class*> genericArgs;
    Class* arrayClass;        // the rank-1 array of this class, made on demand
    Finalizer finalizer;      // own or inherited
    uint32_t reflectionHandle;  // strong handle of the System.Type object
    Type type;
    Type byRefType;
    MetaString byRefName;
    // Whether its static constructor has run: a TypeInitState (TypeInitializer.h).
    std::atomic<uint8_t> typeInitState{0};
};

struct Image
{
    Assembly* assembly;
    const char* name;  // the assembly's file name
};

struct Assembly
{
    Image image;
};

// ---- Queries ----

// Resolves every registered class once; later calls return at once. Called
// by the runtime's initialisation and by every lookup below; never during
// static initialisation (registrars of later files would be missed).
void EnsureMetadata();

// The assembly with exactly this file name (no path handling), or null.
Assembly* AssemblyOpen(const char* fileName);
Image* AssemblyGetImage(Assembly* assembly);
Image* GetCorlib();
const char* ImageGetName(Image* image);

// Class by namespace and name in one image (null image: any); hashed, no
// allocation. Null when absent.
Class* ClassFromName(Image* image, const char* nameSpace, const char* name);
// Class by full type name across every assembly, core library first;
// resolves array, by-reference and generic-instance names too. Null when absent.
Class* ClassFromFullName(std::string_view fullName);
const Type* TypeFromName(std::string_view typeName);

// True when `klass` is `base`, derives from it, or (base being an interface)
// implements it. With `checkInterfaces` false only base classes count.
bool ClassIsSubclassOf(const Class* klass, const Class* base, bool checkInterfaces = true);
// Presence of a record of the kind or a subclass: the elements' own records,
// from their rows and from the attribute tables (AttributeRecords.h).
bool ClassHasAttribute(const Class* klass, const Class* attributeClass);
bool FieldHasAttribute(const Field* field, const Class* attributeClass);
bool MethodHasAttribute(const Method* method, const Class* attributeClass);

// The size a value of the class takes as an array element (pointer size for references).
size_t ClassGetElementSize(const Class* klass);
// Value size of a value type (instance size less the header).
size_t ClassGetValueSize(const Class* klass);
const char* AssemblyNameOfClass(const Class* klass);

Class* ArrayClassGet(Class* elementClass, int32_t rank);
// The instantiation of a generic definition with `args`; cached. All
// instances share the definition's C++ layout, so a field typed by a bare
// parameter takes references and values up to pointer size. Null when the
// argument count does not match, or (logged) for a larger value argument.
Class* ClassInflate(Class* genericDefinition, const Class* const* args, int32_t argCount);

// The class of a type; for array types the class of the element type.
Class* TypeGetClassOrElementClass(const Type* type);
// "System.Int32", "Tests.Node[]", "System.Int32&": the type's full name.
std::string_view TypeGetName(const Type* type);

// The same as a new terminated copy, freed by TypeNameFree (null for null).
char* TypeNameNew(const Type* type);
void TypeNameFree(char* name);

Field* ClassGetFieldByName(Class* klass, const char* name);

// Method lookup: the first method of `klass` in declaration order with that
// name and parameter count (-1: any), not an uninstantiated generic method,
// passing the flag bits (1 instance only, 2 static only, 4 no parameters
// only); without bit 8 the search goes on in the base classes. Null when none.
enum MethodLookupFlags
{
    kLookupInstanceOnly = 1,
    kLookupStaticOnly = 2,
    kLookupNoParameters = 4,
    kLookupDeclaredOnly = 8,
};
const Method* ClassGetMethod(const Class* klass, const char* name, int32_t paramCount, int32_t flags = 0);
// The same lookup with the name's hash (MethodNameHash) given, for callers
// that ask one name of many classes.
uint32_t MethodNameHash(const char* name);
const Method* ClassGetMethodHashed(const Class* klass, const char* name, uint32_t hash, int32_t paramCount,
    int32_t flags = 0);
// The override of a virtual method for the object's class: the nearest
// method of the same name and parameter types from the object's class up to
// the declaring class. The method itself when nothing overrides it.
const Method* MethodGetVirtual(Object* object, const Method* method);
// "Ns.Class:Method(System.Int32,System.String)", the form of stack traces.
std::string MethodGetFullName(const Method* method);

// Every resolved class (registered and made on demand), for tests and walks.
void ForEachClass(void (*visit)(Class* klass, void* user), void* user);

// ---- Compile-time names of C++ types ----

namespace detail
{
template<size_t N>
struct FixedName
{
    std::array<char, N> text{};
    constexpr const char* c_str() const { return text.data(); }
};
constexpr size_t NameLength(const char* s)
{
    size_t n = 0;
    while (s[n] != '\0')
        ++n;
    return n;
}
template<size_t N>
constexpr FixedName<N> AppendSuffix(const char* name, const char* suffix)
{
    FixedName<N> out{};
    size_t i = 0;
    for (size_t j = 0; name[j] != '\0'; ++j)
        out.text[i++] = name[j];
    for (size_t j = 0; suffix[j] != '\0'; ++j)
        out.text[i++] = suffix[j];
    out.text[i] = '\0';
    return out;
}
}

// ScriptTypeName<T>::value: the script type of C++ type T. Structs name
// themselves with `static constexpr const char* kScriptTypeName`; enums use
// COVANE_SCRIPT_TYPE_NAME.
template<class T, class = void>
struct ScriptTypeName;

template<class T>
struct ScriptTypeName<T, std::void_t<decltype(T::kScriptTypeName)>>
{
    static constexpr const char* value = T::kScriptTypeName;
};

#define COVANE_PRIMITIVE_NAME(CppType, Name) \
    template<> struct ScriptTypeName<CppType> { static constexpr const char* value = Name; };
COVANE_PRIMITIVE_NAME(void, "System.Void")
COVANE_PRIMITIVE_NAME(bool, "System.Boolean")
COVANE_PRIMITIVE_NAME(char16_t, "System.Char")
COVANE_PRIMITIVE_NAME(int8_t, "System.SByte")
COVANE_PRIMITIVE_NAME(uint8_t, "System.Byte")
COVANE_PRIMITIVE_NAME(int16_t, "System.Int16")
COVANE_PRIMITIVE_NAME(uint16_t, "System.UInt16")
COVANE_PRIMITIVE_NAME(int32_t, "System.Int32")
COVANE_PRIMITIVE_NAME(uint32_t, "System.UInt32")
COVANE_PRIMITIVE_NAME(int64_t, "System.Int64")
COVANE_PRIMITIVE_NAME(uint64_t, "System.UInt64")
COVANE_PRIMITIVE_NAME(float, "System.Single")
COVANE_PRIMITIVE_NAME(double, "System.Double")
COVANE_PRIMITIVE_NAME(void*, "System.IntPtr")
COVANE_PRIMITIVE_NAME(Object, "System.Object")
#undef COVANE_PRIMITIVE_NAME

// Pointers: to managed objects they are references; to value structs they
// are by-reference parameters, as are C++ references.
template<class T>
struct ScriptTypeName<T*, std::enable_if_t<std::is_base_of_v<Object, T>>>
{
    static constexpr const char* value = ScriptTypeName<T>::value;
};
template<class T>
struct ScriptTypeName<T*, std::enable_if_t<!std::is_base_of_v<Object, T> && !std::is_void_v<T>>>
{
    static constexpr auto storage =
        detail::AppendSuffix<detail::NameLength(ScriptTypeName<T>::value) + 2>(ScriptTypeName<T>::value, "&");
    static constexpr const char* value = storage.c_str();
};
template<class T>
struct ScriptTypeName<T&>
{
    static constexpr auto storage =
        detail::AppendSuffix<detail::NameLength(ScriptTypeName<T>::value) + 2>(ScriptTypeName<T>::value, "&");
    static constexpr const char* value = storage.c_str();
};

}

// At global scope, after the enum's declaration.
#define COVANE_SCRIPT_TYPE_NAME(CppType, Name) \
    template<> struct covane::ScriptTypeName<CppType> { static constexpr const char* value = Name; };

// Field rows: the C++ member's type gives the script type.
#define COVANE_FIELD(Type, member, flags) \
    ::covane::FieldDef{ #member, ::covane::ScriptTypeName<decltype(Type::member)>::value, \
        ::covane::detail::BoxedOffset<Type>(offsetof(Type, member)), static_cast<uint16_t>(flags), nullptr, nullptr }
// The same carrying custom attributes: comma-separated full names of their classes.
#define COVANE_FIELD_ATTRIBUTED(Type, member, flags, attributes) \
    ::covane::FieldDef{ #member, ::covane::ScriptTypeName<decltype(Type::member)>::value, \
        ::covane::detail::BoxedOffset<Type>(offsetof(Type, member)), static_cast<uint16_t>(flags), nullptr, attributes }
// A field whose script type the C++ type cannot tell (arrays, generic parameters).
#define COVANE_FIELD_TYPED(Type, member, typeName, flags) \
    ::covane::FieldDef{ #member, typeName, ::covane::detail::BoxedOffset<Type>(offsetof(Type, member)), \
        static_cast<uint16_t>(flags), nullptr, nullptr }
#define COVANE_STATIC_FIELD(Type, member, flags) \
    ::covane::FieldDef{ #member, ::covane::ScriptTypeName<std::remove_reference_t<decltype(Type::member)>>::value, 0, \
        static_cast<uint16_t>((flags) | ::covane::kFieldStatic), &Type::member, nullptr }

namespace covane::detail
{
template<class T>
constexpr size_t BoxedOffset(size_t offset)
{
    return std::is_base_of_v<Object, T> ? offset : offset + kObjectHeaderSize;
}
}

// The class's registration: `def` is a `const ClassDef` in the same file.
#define COVANE_REGISTER_CLASS(id, def) static ::covane::ClassRegistrar s_ClassRegistrar_##id(&(def));
