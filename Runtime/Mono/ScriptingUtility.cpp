/*
 * Answers the engine's questions about script classes, fields, methods, strings and arrays, by
 * calling the covane runtime or reading its metadata records directly. Accessors that read a
 * class, field, type or method record test it for null first and answer null, 0 or false, so
 * lookups can be chained without checks between them. Strings cross here between the runtime's
 * UTF-16 and the engine's UTF-8, short ones by way of a stack buffer. The last part turns script
 * strings into shader property IDs through a small per-thread memo, whose entries count only while
 * the property table keeps its generation.
 */
#include "Runtime/Mono/ScriptingUtility.h"

#include <cstring>
#include <type_traits>

#include "Platform/ScriptRuntime/AttributeRecords.h"
#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/LiveObjectWalk.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/ShortBytes.h"
#include "Runtime/Core/UnicodeConversion.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Shaders/FastPropertyName.h"

using covane::Class;

// ---- Classes and types ----

ScriptingClassPtr FindScriptingClassQuiet(const char*, const char* nameSpace, const char* name)
{
    // Without a manager only the core library is searched. The first argument plays no part in
    // either case.
    if (ScriptingManager* manager = GetScriptingManager())
        return manager->FindClass(nameSpace, name);
    return covane::ClassFromName(covane::GetCorlib(), nameSpace, name);
}

ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name)
{
    // A null image would search every assembly; the bridge asks one image.
    if (image == nullptr)
        return nullptr;
    return covane::ClassFromName(image, nameSpace, name);
}

ScriptingImagePtr ScriptingGetCorlib()
{
    return covane::GetCorlib();
}

ScriptingImagePtr ScriptingOpenAssemblyImage(const char* fileName)
{
    return covane::AssemblyGetImage(covane::AssemblyOpen(fileName));
}

ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass)
{
    return klass != nullptr ? klass->image : nullptr;
}

const char* ScriptingImageGetName(ScriptingImagePtr image)
{
    return covane::ImageGetName(image);
}

const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass)
{
    return covane::AssemblyNameOfClass(klass);
}

const char* ScriptingClassGetName(ScriptingClassPtr klass)
{
    return klass != nullptr ? klass->name : nullptr;
}

const char* ScriptingClassGetNamespace(ScriptingClassPtr klass)
{
    return klass != nullptr ? klass->nameSpace : nullptr;
}

ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass)
{
    return klass != nullptr ? klass->parent : nullptr;
}

ScriptingClassPtr ScriptingClassGetDeclaringType(ScriptingClassPtr klass)
{
    return klass != nullptr ? klass->declaringType : nullptr;
}

bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return klass != nullptr && base != nullptr && covane::ClassIsSubclassOf(klass, base, true);
}

// Differs from ScriptingClassIsSubclassOf in the last argument handed to the runtime, so the two
// are not interchangeable.
bool ScriptingClassHasParent(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    return klass != nullptr && base != nullptr && covane::ClassIsSubclassOf(klass, base, false);
}

bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass)
{
    return covane::ClassHasAttribute(klass, attributeClass);
}

bool ScriptingFieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass)
{
    return covane::FieldHasAttribute(field, attributeClass);
}

// Appends to `out` without clearing it: one string for each attribute instance whose field
// `valueField` holds a text. Instances without that field, or with a null text, add nothing, so
// the number of strings can be lower than the number of attributes.
void ScriptingFieldGetAttributeStrings(ScriptingFieldPtr field, ScriptingClassPtr attributeClass, const char* valueField,
    ScriptingStringVector& out)
{
    // Asking for the attribute first spares fields without it the building of attribute instances.
    if (field == nullptr || attributeClass == nullptr || !covane::FieldHasAttribute(field, attributeClass))
        return;
    covane::MetaVector<covane::Object*> instances;
    covane::Object* exception = nullptr;
    // A failed build is logged with the field's name and leaves `out` as it was; the exception
    // object is not passed on.
    if (!covane::GetAttributesOfKind(covane::GetFieldAttributes(field), attributeClass, instances, &exception))
    {
        LogError(FormatString("The attributes of script field '%s' could not be built", field->name));
        return;
    }
    for (covane::Object* instance : instances)
    {
        // The field is looked up on the instance's own class, so the offset used below fits that
        // object's layout.
        const covane::Field* value = covane::ClassGetFieldByName(covane::ObjectGetClass(instance), valueField);
        if (value == nullptr)
            continue;
        covane::String* text = nullptr;
        // Copies the reference found `offset` bytes from the object's start. The field's type is
        // not checked, so `valueField` has to name a string field.
        std::memcpy(&text, reinterpret_cast<const char*>(instance) + value->offset, sizeof(text));
        if (text != nullptr)
            out.push_back(ScriptingUTF8String(covane::StringToUTF8(text).c_str()));
    }
}

bool ScriptingMethodHasAttribute(const ScriptingMethod& method, ScriptingClassPtr attributeClass)
{
    return covane::MethodHasAttribute(method.method, attributeClass);
}

bool ScriptingClassIsValueType(ScriptingClassPtr klass)
{
    return klass != nullptr && klass->isValueType;
}

bool ScriptingClassIsEnum(ScriptingClassPtr klass)
{
    return klass != nullptr && klass->isEnum;
}

bool ScriptingClassIsInterface(ScriptingClassPtr klass)
{
    return klass != nullptr && (klass->typeFlags & covane::kTypeInterface) != 0;
}

bool ScriptingClassIsAbstract(ScriptingClassPtr klass)
{
    return klass != nullptr && (klass->typeFlags & covane::kTypeAbstract) != 0;
}

bool ScriptingClassHasGenericFlag(ScriptingClassPtr klass)
{
    return klass != nullptr && klass->isGenericDefinition;
}

bool ScriptingClassIsInflated(ScriptingClassPtr klass)
{
    return klass != nullptr && klass->isInflated;
}

uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass)
{
    return klass != nullptr ? klass->typeFlags : 0;
}

// Reads the same word as ScriptingClassGetFlags; the two names give one answer.
uint32_t ScriptingClassGetTypeFlags(ScriptingClassPtr klass)
{
    return klass != nullptr ? klass->typeFlags : 0;
}

size_t ScriptingClassGetInstanceSize(ScriptingClassPtr klass)
{
    return klass != nullptr ? klass->instanceSize : 0;
}

// Takes the array class, not the element's: for an int array the answer is 4, the size of its
// element class. A class without an element class answers 0.
int32_t ScriptingClassGetArrayElementSize(ScriptingClassPtr klass)
{
    if (klass == nullptr || klass->elementClass == nullptr)
        return 0;
    return static_cast<int32_t>(covane::ClassGetElementSize(klass->elementClass));
}

ScriptingTypePtr ScriptingClassGetEnumBaseType(ScriptingClassPtr klass)
{
    // An enum keeps its underlying type's class in elementClass. A class that is its own element
    // class has no such type and answers null. isEnum is not asked, and an array class has an
    // element class too, so the caller makes sure that it passes an enum.
    if (klass == nullptr || klass->elementClass == nullptr || klass->elementClass == klass)
        return nullptr;
    return &klass->elementClass->type;
}

ScriptingClassPtr ScriptingArrayClassGet(ScriptingClassPtr elementClass, int rank)
{
    return elementClass != nullptr ? covane::ArrayClassGet(elementClass, rank) : nullptr;
}

ScriptingClassPtr ScriptingClassFromReflectionType(ScriptingObjectPtr typeObject)
{
    return covane::ClassFromReflectionType(typeObject);
}

ScriptingTypePtr ScriptingClassToType(ScriptingClassPtr klass)
{
    // Points into the class record itself, so there is nothing to free and the pointer is good
    // only as long as the class.
    return klass != nullptr ? &klass->type : nullptr;
}

ScriptingObjectPtr ScriptingClassGetReflectionType(ScriptingClassPtr klass)
{
    return covane::ClassGetReflectionType(klass);
}

int ScriptingTypeGetKind(ScriptingTypePtr type)
{
    return type != nullptr ? static_cast<int>(type->kind) : 0;
}

ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type)
{
    return type != nullptr ? covane::TypeGetClassOrElementClass(type) : nullptr;
}

ScriptingClassPtr ScriptingClassFromType(ScriptingTypePtr type)
{
    return type != nullptr ? type->klass : nullptr;
}

// The caller gives the text back through ScriptingFreeTypeName, as
// FormatUnsupportedEnumFieldMessage does.
char* ScriptingTypeGetName(ScriptingTypePtr type)
{
    return covane::TypeNameNew(type);
}

void ScriptingFreeTypeName(char* name)
{
    covane::TypeNameFree(name);
}

bool IsGenericListClass(ScriptingClassPtr klass)
{
    // The image test keeps a class of the same name from another assembly out. In metadata names
    // the part after the backquote is the number of type parameters. The namespace is not
    // compared.
    return klass != nullptr && klass->image == covane::GetCorlib() && std::strcmp(klass->name, "List`1") == 0;
}

ScriptingFieldPtr GetGenericListElementField(ScriptingClassPtr klass)
{
    // The list declares a static field first, so its second field is the backing array.
    if (!IsGenericListClass(klass) || klass->fields.size() < 2)
        return nullptr;
    // Points into the class's own field list; the caller must not free it.
    return &klass->fields[1];
}

// ---- Fields ----

void ScriptingClassCollectFields(ScriptingClassPtr klass, ScriptingFieldVector& out)
{
    if (klass == nullptr)
        return;
    // Appends pointers into the class record and does not clear `out`, so one vector can gather
    // the fields of several classes.
    for (const covane::Field& field : klass->fields)
        out.push_back(&field);
}

ScriptingFieldPtr ScriptingClassGetFieldByName(ScriptingClassPtr klass, const char* name)
{
    return klass != nullptr ? covane::ClassGetFieldByName(klass, name) : nullptr;
}

const char* ScriptingFieldGetName(ScriptingFieldPtr field)
{
    return field != nullptr ? field->name : nullptr;
}

int ScriptingFieldGetFlags(ScriptingFieldPtr field)
{
    return field != nullptr ? field->flags : 0;
}

ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field)
{
    return field != nullptr ? field->parent : nullptr;
}

int ScriptingFieldGetOffset(ScriptingFieldPtr field)
{
    return field != nullptr ? static_cast<int>(field->offset) : 0;
}

ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field)
{
    return field != nullptr ? field->type : nullptr;
}

bool IsPublicFieldFlags(int flags)
{
    // Only the low four bits are compared, so flags above them do not disturb the answer: 0x16
    // gives 6 and passes, 0x11 gives 1 and fails.
    return (flags & 0xF) == 6;
}

void FormatUnsupportedEnumFieldMessage(EngineString& out, ScriptingFieldPtr field)
{
    char* typeName = ScriptingTypeGetName(ScriptingFieldGetType(field));
    out = FormatString("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName != nullptr ? typeName : "",
        ScriptingFieldGetName(field), ScriptingClassGetName(ScriptingFieldGetParent(field)));
    // The name is freed only now because the formatting above still reads it.
    ScriptingFreeTypeName(typeName);
}

// ---- Methods ----

void ScriptingClassCollectMethods(ScriptingClassPtr klass, ScriptingMethodVector& out)
{
    if (klass == nullptr)
        return;
    // Each handle points at the class's own method record and starts with flags 0; `out` is not
    // cleared first.
    for (const covane::Method& method : klass->methods)
        out.push_back(ScriptingMethod{&method, 0});
}

void ScriptingMethodLookupWithFlags(ScriptingMethod& out, ScriptingClassPtr klass, const char* name, int paramCount,
    int flags)
{
    // The reset comes first, so a null class leaves an empty handle and not the result of an
    // earlier lookup. `flags` steers the search only and is not stored in `out`.
    out = ScriptingMethod{};
    if (klass != nullptr)
        out.method = covane::ClassGetMethod(klass, name, paramCount, flags);
}

void ScriptingMethodLookup(ScriptingMethod& out, ScriptingClassPtr klass, const char* name, int paramCount)
{
    ScriptingMethodLookupWithFlags(out, klass, name, paramCount, 0);
}

// Lets a caller that looks one name up in many classes compute the hash once and pass it to
// ScriptingMethodLookupHashed.
uint32_t ScriptingMethodNameHash(const char* name)
{
    return covane::MethodNameHash(name);
}

// `hash` has to be ScriptingMethodNameHash of this same `name`; nothing here checks that the two
// belong together.
void ScriptingMethodLookupHashed(ScriptingMethod& out, ScriptingClassPtr klass, const char* name, uint32_t hash,
    int paramCount, int flags)
{
    out = ScriptingMethod{};
    if (klass != nullptr)
        out.method = covane::ClassGetMethodHashed(klass, name, hash, paramCount, flags);
}

const char* ScriptingMethodGetName(const ScriptingMethod& method)
{
    return method.method != nullptr ? method.method->name : nullptr;
}

int ScriptingMethodGetParamCount(const ScriptingMethod& method)
{
    return method.method != nullptr ? method.method->ParamCount() : 0;
}

ScriptingTypePtr ScriptingMethodGetParamType(const ScriptingMethod& method, int index)
{
    // With two parameters, indices 0 and 1 are answered while -1 and 2 give null. The test is made
    // on the signed value, before the cast below would turn -1 into a huge index.
    if (method.method == nullptr || index < 0 || index >= method.method->ParamCount())
        return nullptr;
    return method.method->params[static_cast<size_t>(index)];
}

ScriptingTypePtr ScriptingMethodGetReturnType(const ScriptingMethod& method)
{
    return method.method != nullptr ? method.method->returnType : nullptr;
}

ScriptingClassPtr ScriptingMethodGetClass(const ScriptingMethod& method)
{
    return method.method != nullptr ? method.method->klass : nullptr;
}

bool ScriptingMethodIsInstance(const ScriptingMethod& method)
{
    // An empty handle answers false as well, so false alone does not prove a static method.
    return method.method != nullptr && !method.method->IsStatic();
}

void ScriptingMethodFromVirtual(ScriptingMethod& out, ScriptingObjectPtr object, const ScriptingMethod& method)
{
    // The new handle is built in full before it is assigned, so `out` and `method` may be the same
    // variable. The flags carry over from the given method.
    out = ScriptingMethod{covane::MethodGetVirtual(object, method.method), method.flags};
}

ScriptingMethod* StoreMethodPointer(ScriptingMethod* slot, const ScriptingMethod& method)
{
    *slot = method;
    return slot;
}

// ---- Strings ----

ScriptingStringPtr ScriptingStringNew(const char* utf8)
{
    return covane::StringNew(utf8);
}

ScriptingStringPtr ScriptingStringNewLength(const char* utf8, size_t byteCount)
{
    // The count is in UTF-8 bytes, not characters: a single "é" counts as 2.
    return covane::StringNewLength(utf8, byteCount);
}

void ScriptingStringToUTF8(EngineString& out, ScriptingStringPtr string)
{
    size_t units = static_cast<size_t>(covane::StringLength(string));
    // An empty string ends here, so no conversion runs and no buffer of size 0 is requested.
    if (units == 0)
    {
        out.clear();
        return;
    }
    // Short texts (most names and labels) convert on the stack.
    char local[256];
    // Four bytes for each UTF-16 unit is more than UTF-8 can need. 64 units take 256 bytes and fit
    // the stack buffer; 65 take 260 and go to the heap.
    const bool onStack = 4 * units <= sizeof(local);
    char* buffer = onStack ? local : static_cast<char*>(KEMRA_MALLOC(kMemTempAlloc, 4 * units));
    size_t bytes = ConvertUTF16ToUTF8(reinterpret_cast<const uint16_t*>(covane::StringChars(string)), units, buffer);
    // The length is passed along, so the buffer needs no terminating zero.
    out.assign(buffer, bytes);
    if (!onStack)
        KEMRA_FREE(kMemTempAlloc, buffer);
}

void ScriptingStringToEngine(EngineString& out, ScriptingStringPtr const& reference)
{
    ScriptingStringToUTF8(out, reference);
}

bool IsNullScriptingString(ScriptingStringPtr const& reference)
{
    return reference == nullptr;
}

ScriptingStringPtr* StoreScriptingString(ScriptingStringPtr* slot, ScriptingStringPtr string)
{
    *slot = string;
    return slot;
}

// ---- Arrays ----

ScriptingArrayPtr ScriptingNewArray(ScriptingClassPtr elementClass, int length)
{
    // Takes the class of the elements, not the array class.
    return covane::ArrayNew(elementClass, length);
}

int ScriptingArrayGetLength(ScriptingArrayPtr array)
{
    // Reads the array directly, so it must not be null; ScriptingArrayGetLengthOrZero leaves that
    // case to the runtime.
    return static_cast<int>(array->m_Length);
}

int ScriptingArrayGetLengthOrZero(ScriptingArrayPtr array)
{
    return static_cast<int>(covane::ArrayLength(array));
}

void* ScriptingArrayElementAddress(ScriptingArrayPtr array, int index, int elementSize)
{
    // The address follows from the size given, so `elementSize` has to be the array's real one:
    // element 3 at size 4 lies 12 bytes after element 0.
    return covane::ArrayElementAddress(array, static_cast<size_t>(index), static_cast<size_t>(elementSize));
}

void* ScriptingArrayElementAddress4(ScriptingArrayPtr array, int index)
{
    return ScriptingArrayElementAddress(array, index, 4);
}

void* ScriptingArrayElementAddressPtr(ScriptingArrayPtr array, int index)
{
    return ScriptingArrayElementAddress(array, index, static_cast<int>(sizeof(void*)));
}

void ScriptingArraySetObject(ScriptingArrayPtr array, int index, ScriptingObjectPtr object)
{
    // A negative index would become a very large one in the cast, so the caller keeps it between 0
    // and the length less one.
    covane::ArraySetObject(array, static_cast<size_t>(index), object);
}

ScriptingObjectPtr ScriptingArrayGetPointer(ScriptingArrayPtr array, int index)
{
    return covane::ArrayGetObject(array, static_cast<size_t>(index));
}

// ---- Collection and the live-object walk ----

void ScriptingCollectGarbage()
{
    covane::CollectGarbage();
}

int ScriptingRunPendingFinalizers()
{
    // Finalisers wait for a call like this one; collecting alone does not run them. The count lets
    // a caller repeat both until it reaches 0, since one finaliser can make another object
    // unreachable.
    return covane::RunPendingFinalizers();
}

bool ScriptingIsDebuggerAttached()
{
    return false;
}

// Opens a walk over live objects. The state it answers goes to ScriptingGCLiveObjectsAdd for
// single roots or ScriptingGCLiveObjectsFromStatics for static fields, and to
// ScriptingGCLiveObjectsEnd last. The two world callbacks share one type and come started first,
// stopped second, so swapping them would still compile.
ScriptingGCLiveObjectsState* ScriptingGCLiveObjectsBegin(ScriptingClassPtr filterClass, int maxObjects,
    ScriptingGCReportObjects reportObject, void* userData, ScriptingGCWorldCallback onWorldStarted,
    ScriptingGCWorldCallback onWorldStopped)
{
    // The engine's state type is only a label for the runtime's LiveObjectWalk; the other calls
    // cast it back before use.
    return reinterpret_cast<ScriptingGCLiveObjectsState*>(covane::LiveObjectsBegin(
        filterClass, maxObjects, reportObject, userData, onWorldStarted, onWorldStopped));
}

void ScriptingGCLiveObjectsAdd(ScriptingObjectPtr root, ScriptingGCLiveObjectsState* state)
{
    covane::LiveObjectsAdd(root, reinterpret_cast<covane::LiveObjectWalk*>(state));
}

void ScriptingGCLiveObjectsFromStatics(ScriptingGCLiveObjectsState* state)
{
    covane::LiveObjectsFromStatics(reinterpret_cast<covane::LiveObjectWalk*>(state));
}

void ScriptingGCLiveObjectsEnd(ScriptingGCLiveObjectsState* state)
{
    covane::LiveObjectsEnd(reinterpret_cast<covane::LiveObjectWalk*>(state));
}

// ---- Domain ----

ScriptingDomainPtr ScriptingGetDomain()
{
    return covane::GetRootDomain();
}

namespace
{
// Short property names a thread converted lately with their values, valid
// for the table generation they were made under. Plain data, zero at thread
// start (no name has 0 units): the memo is reached without a per-thread
// construction check.
struct PropertyIDMemo
{
    // Limits what is remembered, not what can be converted: longer names skip the memo.
    static constexpr size_t kMaxUnits = 24;
    uint16_t chars[kMaxUnits];
    size_t units;
    uint32_t generation;
    int32_t id;
};
// A default initialiser on any member breaks this check, and with it the plain zero start that
// marks a slot as empty.
static_assert(std::is_trivially_default_constructible_v<PropertyIDMemo>, "zero-initialised per thread");
constexpr size_t kPropertyIDMemoSize = 8;
thread_local PropertyIDMemo t_PropertyIDMemo[kPropertyIDMemoSize];

// The conversion and the table's lookup, kept in `memo` (when given) if the
// table was not remade meanwhile. Out of line: its buffer and calls stay out
// of the memo's answer.
[[gnu::noinline]] int32_t ConvertPropertyName(
    ScriptingStringPtr string, const uint16_t* chars, size_t units, PropertyIDMemo* memo, uint32_t generation)
{
    FastPropertyName property;
    // Short names convert on the stack, without a string object between.
    char local[256];
    // The strict comparison leaves room for the terminator: 63 units need at most 252 bytes and
    // the zero, while 64 could fill all 256 and take the string path.
    if (4 * units < sizeof(local))
    {
        const size_t bytes = ConvertUTF16ToUTF8(chars, units, local);
        local[bytes] = '\0';
        property.Init(local);
        // A value given under another generation (the table remade meanwhile)
        // is not kept.
        if (memo != nullptr && GetShaderPropertyNamesGeneration() == generation)
        {
            // Fits because the caller passes a memo only for names of at most kMaxUnits units.
            std::memcpy(memo->chars, chars, units * sizeof(uint16_t));
            memo->units = units;
            memo->generation = generation;
            memo->id = property.index;
        }
        return property.index;
    }
    // Names that get here have at least 64 units, too long for the memo, so there is nothing to
    // store.
    EngineString name;
    ScriptingStringToEngine(name, string);
    property.Init(name.c_str());
    return property.index;
}
}

int32_t ShaderPropertyIDFromScriptString(ScriptingStringPtr string)
{
    if (string == nullptr)
        return -1;
    const size_t units = static_cast<size_t>(covane::StringLength(string));
    const uint16_t* chars = reinterpret_cast<const uint16_t*>(covane::StringChars(string));
    // Scripts name the same few properties on every call: a name met lately
    // answers from the memo, compared a word at a time, without the
    // conversion and the locked table lookup.
    const uint32_t generation = GetShaderPropertyNamesGeneration();
    PropertyIDMemo* memo = nullptr;
    // An even generation bypasses the memo for reading and storing alike. A slot still at zero
    // holds generation 0, so it can never match.
    if (units > 0 && units <= PropertyIDMemo::kMaxUnits && (generation & 1) != 0)
    {
        // The slot comes from the first unit, the length and the last unit. For "_Color" that is
        // 95 ^ 6 ^ 114 = 43, and 43 % 8 gives slot 3. Names that share a slot replace each other,
        // which costs a conversion but never a wrong ID, since the whole name is compared.
        memo = &t_PropertyIDMemo[(chars[0] ^ units ^ chars[units - 1]) % kPropertyIDMemoSize];
        // Equal lengths have to be settled first, because the byte comparison reads that many
        // bytes from both sides.
        if (memo->units == units && memo->generation == generation &&
            SameShortBytes(reinterpret_cast<const char*>(memo->chars), reinterpret_cast<const char*>(chars),
                units * sizeof(uint16_t)))
            return memo->id;
    }
    // On a miss the slot goes along to be filled; it is null when the memo was bypassed.
    return ConvertPropertyName(string, chars, units, memo, generation);
}
