#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/ScriptingObject.h"

// The bridge's queries of classes, types, fields and methods, and its
// strings, arrays, collection, live-object walk and domain. Lookups here
// never log; a miss answers null or the null method (the logging lookups
// are in ScriptingManager.h). Main thread or an attached thread.

// ---- Classes and types ----

// The core library first, then every assembly the script manager has loaded
// (its FindClass); with no script manager, the core library only. The
// assembly name is not used for the search. Nothing logged.
ScriptingClassPtr FindScriptingClassQuiet(const char* assemblyName, const char* nameSpace, const char* name);
ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* nameSpace, const char* name);
ScriptingImagePtr ScriptingGetCorlib();
// The assembly of exactly this file name ("KemraEngine.dll"); null when absent.
ScriptingImagePtr ScriptingOpenAssemblyImage(const char* fileName);
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass);
const char* ScriptingImageGetName(ScriptingImagePtr image);
const char* ScriptingClassGetAssemblyName(ScriptingClassPtr klass);
const char* ScriptingClassGetName(ScriptingClassPtr klass);
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetDeclaringType(ScriptingClassPtr klass);
bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base);
bool ScriptingClassHasParent(ScriptingClassPtr klass, ScriptingClassPtr base);
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass);
bool ScriptingFieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass);
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemMono>> ScriptingUTF8String;
typedef std::vector<ScriptingUTF8String, stl_allocator<ScriptingUTF8String, kMemMono>> ScriptingStringVector;
// The UTF-8 text of the string field `valueField` of each of the field's
// records of `attributeClass` (and subclasses), in declaration order; the
// field's attribute set is built on first request. Nothing is added for a
// null class, a field without such records, or a record whose constructor
// threw (logged).
void ScriptingFieldGetAttributeStrings(ScriptingFieldPtr field, ScriptingClassPtr attributeClass, const char* valueField,
    ScriptingStringVector& out);
bool ScriptingMethodHasAttribute(const ScriptingMethod& method, ScriptingClassPtr attributeClass);
bool ScriptingClassIsValueType(ScriptingClassPtr klass);
bool ScriptingClassIsEnum(ScriptingClassPtr klass);
bool ScriptingClassIsInterface(ScriptingClassPtr klass);
bool ScriptingClassIsAbstract(ScriptingClassPtr klass);
bool ScriptingClassHasGenericFlag(ScriptingClassPtr klass);
bool ScriptingClassIsInflated(ScriptingClassPtr klass);
uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass);
uint32_t ScriptingClassGetTypeFlags(ScriptingClassPtr klass);
size_t ScriptingClassGetInstanceSize(ScriptingClassPtr klass);
int32_t ScriptingClassGetArrayElementSize(ScriptingClassPtr klass);
ScriptingTypePtr ScriptingClassGetEnumBaseType(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingArrayClassGet(ScriptingClassPtr elementClass, int rank);
ScriptingClassPtr ScriptingClassFromReflectionType(ScriptingObjectPtr typeObject);
ScriptingTypePtr ScriptingClassToType(ScriptingClassPtr klass);
ScriptingObjectPtr ScriptingClassGetReflectionType(ScriptingClassPtr klass);
// ECMA-335 element-type codes: 2-13 primitives, 14 string, 17 value type and
// enum, 18 class, 21 generic instance, 28 object, 29 array.
int ScriptingTypeGetKind(ScriptingTypePtr type);
ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type);
ScriptingClassPtr ScriptingClassFromType(ScriptingTypePtr type);
// An allocated copy; the caller frees it with ScriptingFreeTypeName.
char* ScriptingTypeGetName(ScriptingTypePtr type);
void ScriptingFreeTypeName(char* name);
bool IsGenericListClass(ScriptingClassPtr klass);
// The backing-array field of a List`1 instance class; null for other classes.
ScriptingFieldPtr GetGenericListElementField(ScriptingClassPtr klass);

// ---- Fields ----

typedef std::vector<ScriptingFieldPtr, stl_allocator<ScriptingFieldPtr, kMemMono>> ScriptingFieldVector;
typedef std::vector<ScriptingMethod, stl_allocator<ScriptingMethod, kMemMono>> ScriptingMethodVector;

void ScriptingClassCollectFields(ScriptingClassPtr klass, ScriptingFieldVector& out);
ScriptingFieldPtr ScriptingClassGetFieldByName(ScriptingClassPtr klass, const char* name);
const char* ScriptingFieldGetName(ScriptingFieldPtr field);
int ScriptingFieldGetFlags(ScriptingFieldPtr field);
ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field);
int ScriptingFieldGetOffset(ScriptingFieldPtr field);
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field);
bool IsPublicFieldFlags(int flags);
void FormatUnsupportedEnumFieldMessage(EngineString& out, ScriptingFieldPtr field);

// ---- Methods ----

enum ScriptingMethodLookupFlags
{
    kScriptingMethodInstanceOnly = 1,
    kScriptingMethodStaticOnly = 2,
    kScriptingMethodNoParameters = 4,
    kScriptingMethodDeclaredOnly = 8,
};

void ScriptingClassCollectMethods(ScriptingClassPtr klass, ScriptingMethodVector& out);
// paramCount -1 matches any count. `out` is the null method on a miss.
void ScriptingMethodLookupWithFlags(ScriptingMethod& out, ScriptingClassPtr klass, const char* name, int paramCount,
    int flags);
void ScriptingMethodLookup(ScriptingMethod& out, ScriptingClassPtr klass, const char* name, int paramCount);
// The lookup above with the name's hash worked out once, for one name asked
// of many classes (a message sent to every script of a game object).
uint32_t ScriptingMethodNameHash(const char* name);
void ScriptingMethodLookupHashed(ScriptingMethod& out, ScriptingClassPtr klass, const char* name, uint32_t hash,
    int paramCount, int flags);
const char* ScriptingMethodGetName(const ScriptingMethod& method);
int ScriptingMethodGetParamCount(const ScriptingMethod& method);
ScriptingTypePtr ScriptingMethodGetParamType(const ScriptingMethod& method, int index);
ScriptingTypePtr ScriptingMethodGetReturnType(const ScriptingMethod& method);
ScriptingClassPtr ScriptingMethodGetClass(const ScriptingMethod& method);
bool ScriptingMethodIsInstance(const ScriptingMethod& method);
void ScriptingMethodFromVirtual(ScriptingMethod& out, ScriptingObjectPtr object, const ScriptingMethod& method);
ScriptingMethod* StoreMethodPointer(ScriptingMethod* slot, const ScriptingMethod& method);

// ---- Strings ----

ScriptingStringPtr ScriptingStringNew(const char* utf8);
ScriptingStringPtr ScriptingStringNewLength(const char* utf8, size_t byteCount);
// "" for a null string.
void ScriptingStringToUTF8(EngineString& out, ScriptingStringPtr string);
void ScriptingStringToEngine(EngineString& out, ScriptingStringPtr const& reference);
bool IsNullScriptingString(ScriptingStringPtr const& reference);
// The shader property ID of a script string, interned as a property name;
// -1 for a null string, which interns nothing.
int32_t ShaderPropertyIDFromScriptString(ScriptingStringPtr string);
ScriptingStringPtr* StoreScriptingString(ScriptingStringPtr* slot, ScriptingStringPtr string);

// ---- Arrays ----

ScriptingArrayPtr ScriptingNewArray(ScriptingClassPtr elementClass, int length);
int ScriptingArrayGetLength(ScriptingArrayPtr array);
int ScriptingArrayGetLengthOrZero(ScriptingArrayPtr array);
// No bounds check: callers keep the index below the length.
void* ScriptingArrayElementAddress(ScriptingArrayPtr array, int index, int elementSize);
void* ScriptingArrayElementAddress4(ScriptingArrayPtr array, int index);
void* ScriptingArrayElementAddressPtr(ScriptingArrayPtr array, int index);
void ScriptingArraySetObject(ScriptingArrayPtr array, int index, ScriptingObjectPtr object);
ScriptingObjectPtr ScriptingArrayGetPointer(ScriptingArrayPtr array, int index);

// ---- Collection and the live-object walk ----

void ScriptingCollectGarbage();
// Runs the finalisers of collected objects; main thread only.
int ScriptingRunPendingFinalizers();
bool ScriptingIsDebuggerAttached();

struct ScriptingGCLiveObjectsState;
typedef void (*ScriptingGCReportObjects)(ScriptingObjectPtr* objects, int count, void* userData);
typedef void (*ScriptingGCWorldCallback)();
// Reports, in batches of at most maxObjects, each object reachable from the
// roots given to Add and FromStatics whose class is the filter class or
// derives from it, once per walk. onWorldStopped runs at Begin, onWorldStarted at End.
ScriptingGCLiveObjectsState* ScriptingGCLiveObjectsBegin(ScriptingClassPtr filterClass, int maxObjects,
    ScriptingGCReportObjects reportObject, void* userData, ScriptingGCWorldCallback onWorldStarted,
    ScriptingGCWorldCallback onWorldStopped);
void ScriptingGCLiveObjectsAdd(ScriptingObjectPtr root, ScriptingGCLiveObjectsState* state);
void ScriptingGCLiveObjectsFromStatics(ScriptingGCLiveObjectsState* state);
void ScriptingGCLiveObjectsEnd(ScriptingGCLiveObjectsState* state);

// ---- Domain ----

// The root domain; null when the runtime does not run.
ScriptingDomainPtr ScriptingGetDomain();

// Earlier names of the same calls, kept for the object model's callers.
inline ScriptingDomainPtr ScriptingGetRootDomain()
{
    return ScriptingGetDomain();
}
inline size_t ScriptingClassGetObjectSize(ScriptingClassPtr klass)
{
    return ScriptingClassGetInstanceSize(klass);
}
