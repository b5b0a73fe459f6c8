/*
 * Gives a fuzz program a script class with a wide mix of field kinds, and moves its objects to and
 * from bytes. Start brings up scripting once and keeps the class with its command cache, which the
 * transfers share. Bytes enter a fresh object through the plain, byte-swapped or type-tree reader,
 * and Write turns the object back into bytes for comparison. Native values held by wrapper objects
 * are outside the collector's prompt care, so they have to be released by hand once an object is
 * done with. The class rows at the end must mirror the C++ structs, since the transfers find the
 * fields through them.
 */
#pragma once

// The script class of the script-field fuzz target: one field of every
// field kind the streamed reader has a command for (but the GUI style, which
// needs the GUI module), and arrays, a list, nested classes and structs.
// Scripting is started once; reads and writes go through
// TransferScriptObject with the class's cached command lists.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingStartup.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Serialization/TransferScriptObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"
#include "Runtime/Serialize/Transfer/StreamedSwapReader.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/core/Curves.h"
#include "ScriptAPI/math/MathValueTypes.h"
#include "ScriptAPI/math/RectOffset.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

namespace scriptfieldfuzz
{
// The class rows and the manager's assembly list both use this name, which ties the registered
// classes to a listed assembly.
constexpr const char* kAssembly = "FieldFuzz.dll";

// A reference class: it derives from covane::Object, so its size already includes the object
// header, and a Fields object holds only a pointer to it.
struct Item : covane::Object
{
    int32_t value;
    covane::String* name;
    static constexpr const char* kScriptTypeName = "Fuzz.Item";
};

// A value type without an object header, stored inline in Fields and in the elements of a Point[].
// Its class row adds the header size separately.
struct Point
{
    float x;
    int16_t y;
    static constexpr const char* kScriptTypeName = "Fuzz.Point";
};

// Mirrors the script class in memory. A field added here also needs a row in kFieldsFields, or the
// transfers will not know of it. Arrays and the list have untyped C++ pointers, so their element
// types are given only by the comments here and the type names in the rows.
struct Fields : KemraEngine::MonoBehaviour
{
    bool flag;
    char16_t letter;
    int8_t tiny;
    uint8_t byteValue;
    int16_t shortValue;
    uint16_t ushortValue;
    int32_t intValue;
    uint32_t uintValue;
    int64_t longValue;
    uint64_t ulongValue;
    float floatValue;
    double doubleValue;
    covane::String* text;
    KemraEngine::Vector3 v3;
    KemraEngine::Vector2 v2;
    KemraEngine::Vector4 v4;
    KemraEngine::Rect rect;
    KemraEngine::Quaternion rotation;
    KemraEngine::Matrix4x4 matrix;
    KemraEngine::Bounds bounds;
    KemraEngine::Color color;
    KemraEngine::Color32 color32;
    KemraEngine::LayerMask mask;
    KemraEngine::AnimationCurve* curve;
    KemraEngine::Gradient* gradient;
    KemraEngine::RectOffset* offset;
    KemraEngine::Object* target;
    Item* item;
    Point point;
    covane::Array* floats;     // float[]
    covane::Array* bools;      // bool[]
    covane::Array* strings;    // string[]
    covane::ListObject* list;  // List<int>
    covane::Array* targets;    // Object[]
    covane::Array* items;      // Item[]
    covane::Array* points;     // Point[]
    covane::Array* matrices;   // Matrix4x4[]
    covane::Array* curves;     // AnimationCurve[]
    covane::Array* gradients;  // Gradient[]
    static constexpr const char* kScriptTypeName = "Fuzz.Fields";
};

// The message is still formatted, so its arguments are read as they would be for real output, but
// the text goes nowhere. vsnprintf cuts it to 63 characters and a terminator, so long messages
// cannot overrun the buffer.
inline int DiscardConsole(int, const char* format, va_list args)
{
    char line[64];
    vsnprintf(line, sizeof(line), format, args);
    return 0;
}

// The class and its cached commands belong together: each transfer below passes both from the same
// World.
struct World
{
    ScriptingClassPtr klass = nullptr;
    MonoScriptCache* cache = nullptr;
};

inline World& Start()
{
    // The static initialiser runs this set-up on the first call only, and later calls just return
    // the result. The steps depend on each other: the object model is up before the manager is
    // created, the assembly names are set before the manager awakes, and the class is looked up
    // after that.
    static World world = [] {
        World started;
        GetMemoryManager().ThreadInitialize();
        SetConsolePrintHook(DiscardConsole);
        StartObjectModel();
        const char* argv[] = {"fuzz_script_fields"};
        InitializeScripting("Managed", "Managed", 1, argv, &RegisterAllInternalCalls);
        MonoManager* manager = static_cast<MonoManager*>(
            CreateObjectFromClassID(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        manager->GetAssemblyNames() = {"KemraEngine.dll", kAssembly};
        manager->AwakeFromLoad(kDidLoadFromDisk);
        started.klass = covane::ClassFromFullName("Fuzz.Fields");
        started.cache = GetOrCreateRetainedScriptCache(started.klass, nullptr);
        return started;
    }();
    return world;
}

// A new object of the class, no constructor run: every field null or zero.
inline Fields* NewFields()
{
    // Going through Start makes this usable as the first call in a program. The cast passes
    // through void* because the scripting pointer and Fields are not related C++ types.
    return static_cast<Fields*>(static_cast<void*>(ScriptingNewObject(Start().klass)));
}

// Frees the native values the object's wrapped fields and elements hold
// now (their finalisers would run only when the collector gets to them,
// after the leak check), and clears their pointers.
inline void FinalizeWrapped(covane::Object* wrapper)
{
    // Null is a normal case: a new object's wrapped fields are null until something fills them.
    if (wrapper == nullptr)
        return;
    // The finaliser is called directly, as the collector would call it, and a class without one is
    // left alone. The word right after the object header is then cleared, so the wrapper no longer
    // points at the value just freed.
    if (covane::Finalizer finalizer = covane::ObjectGetClass(wrapper)->finalizer)
        finalizer(wrapper);
    *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + covane::kObjectHeaderSize) = nullptr;
}

// Reaches only the wrappers that the fields and arrays hold at the time of the call, so one that
// has been replaced is out of its reach. A new field of a wrapped type, or an array of them, has
// to be added here as well.
inline void ReleaseNatives(Fields* fields)
{
    FinalizeWrapped(fields->curve);
    FinalizeWrapped(fields->gradient);
    FinalizeWrapped(fields->offset);
    for (covane::Array* array : {fields->curves, fields->gradients})
        for (size_t i = 0; i < covane::ArrayLength(array); ++i)
            FinalizeWrapped(covane::ArrayGetObject(array, i));
}

// Fills an existing object in place from the plain stored form. The input is copied first because
// the memory reader works on a dynamic_array, and that buffer is declared before the readers so
// that it outlives them.
inline void Read(Fields* fields, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(data, data + size);
    MemoryCacheReader source(buffer);
    StreamedReader reader(0, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, size);
    World& world = Start();
    TransferScriptObject(reader, static_cast<ScriptingObjectPtr>(static_cast<void*>(fields)), world.klass, world.cache);
    reader.GetCachedReader().End();
}

// The same bytes as data of the other byte order.
inline void ReadSwapped(Fields* fields, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(data, data + size);
    MemoryCacheReader source(buffer);
    // Both the reader type and the flag state the swap. On a little-endian machine the int bytes
    // 00 00 00 05 read as 5 here, but as 83886080 through Read.
    StreamedSwapReader reader(kSwapEndianess, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, size);
    World& world = Start();
    TransferScriptObject(reader, static_cast<ScriptingObjectPtr>(static_cast<void*>(fields)), world.klass, world.cache);
    reader.GetCachedReader().End();
}

// The class's own tree, generated once; "Base" around the script fields.
inline const TypeTree& OwnTree()
{
    // The tree is built on the first call and never deleted, so the returned reference stays valid
    // for the whole run.
    static TypeTree* s_Tree = [] {
        TypeTree* tree = new TypeTree(kMemTypeTree);
        World& world = Start();
        TypeTreeGenerator generator(*tree, 0);
        generator.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
        // No object is passed: the generator records the types and names of the fields, which come
        // from the class and its cache, not from values.
        TransferScriptObject(generator, nullptr, world.klass, world.cache);
        generator.EndTransfer();
        return tree;
    }();
    return *s_Tree;
}

// The bytes read against a stored tree: the class's own, or, when the input
// starts with a stored tree that reads, that one.
inline void ReadAgainstTree(Fields* fields, const TypeTree& tree, const uint8_t* data, size_t size, bool swapped)
{
    // The caller keeps the tree alive during the call, as the iterator walks it while the fields
    // are read.
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(data, data + size);
    MemoryCacheReader source(buffer);
    TypeTreeReader reader;
    // SetupRead hands back the cached reader, which is then pointed at the same range of bytes.
    // One reader type serves both byte orders here, with the flag making the choice, unlike the
    // separate types in Read and ReadSwapped.
    reader.SetupRead(TypeTreeIterator(tree), 0, size, (TransferInstructionFlags)(swapped ? kSwapEndianess : kNoTransferInstructionFlags), kMemTempAlloc)
        .InitRead(source, 0, size);
    World& world = Start();
    // The same name and type as the root that OwnTree generates, so the script fields are looked
    // up beneath that root.
    reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true);
    TransferScriptObject(reader, static_cast<ScriptingObjectPtr>(static_cast<void*>(fields)), world.klass, world.cache);
    reader.EndTransfer();
    reader.GetCachedReader().End();
}

// Gives the stored form of the object as its own copy, independent of the temporary buffer. The
// copy is taken after CompleteWriting, since the cached writer may hold back bytes until then.
inline std::vector<uint8_t> Write(Fields* fields)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer(0);
    writer.GetCachedWriter().InitWrite(sink);
    World& world = Start();
    TransferScriptObject(writer, static_cast<ScriptingObjectPtr>(static_cast<void*>(fields)), world.klass, world.cache);
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// The classes' rows; each program that includes this header registers them
// once, in one of its sources, with SCRIPT_FIELD_FUZZ_CLASSES().
namespace rows
{
using namespace covane;
// Item and Point carry the serializable flag because they are stored as parts of another object.
// Fields, the script itself, is declared with kTypePublic alone.
constexpr uint32_t kSerializable = kTypePublic | kTypeSerializable;
constexpr FieldDef kItemFields[] = {COVANE_FIELD(Item, value, kFieldPublic), COVANE_FIELD(Item, name, kFieldPublic)};
constexpr ClassDef kItem =
    WithFields(DeclareClass(kAssembly, "Fuzz", "Item", "System.Object", kSerializable, sizeof(Item)), kItemFields);
constexpr FieldDef kPointFields[] = {COVANE_FIELD(Point, x, kFieldPublic), COVANE_FIELD(Point, y, kFieldPublic)};
// The size is that of the boxed form, header included: sizeof(Point) is 8, a float and a short
// padded to four-byte alignment, and the header comes on top. Item needs no such addition.
constexpr ClassDef kPoint = WithFields(DeclareClass(kAssembly, "Fuzz", "Point", "System.ValueType",
                                           kSerializable | kTypeSealed, kObjectHeaderSize + sizeof(Point)),
    kPointFields);
// The plain rows take the field's type from the C++ member. The typed ones spell it out, because
// covane::Array* looks the same for a float[] and an Item[]. A wrong name here would have the
// transfers treat the elements as another type.
constexpr FieldDef kFieldsFields[] = {
    COVANE_FIELD(Fields, flag, kFieldPublic),
    COVANE_FIELD(Fields, letter, kFieldPublic),
    COVANE_FIELD(Fields, tiny, kFieldPublic),
    COVANE_FIELD(Fields, byteValue, kFieldPublic),
    COVANE_FIELD(Fields, shortValue, kFieldPublic),
    COVANE_FIELD(Fields, ushortValue, kFieldPublic),
    COVANE_FIELD(Fields, intValue, kFieldPublic),
    COVANE_FIELD(Fields, uintValue, kFieldPublic),
    COVANE_FIELD(Fields, longValue, kFieldPublic),
    COVANE_FIELD(Fields, ulongValue, kFieldPublic),
    COVANE_FIELD(Fields, floatValue, kFieldPublic),
    COVANE_FIELD(Fields, doubleValue, kFieldPublic),
    COVANE_FIELD(Fields, text, kFieldPublic),
    COVANE_FIELD(Fields, v3, kFieldPublic),
    COVANE_FIELD(Fields, v2, kFieldPublic),
    COVANE_FIELD(Fields, v4, kFieldPublic),
    COVANE_FIELD(Fields, rect, kFieldPublic),
    COVANE_FIELD(Fields, rotation, kFieldPublic),
    COVANE_FIELD(Fields, matrix, kFieldPublic),
    COVANE_FIELD(Fields, bounds, kFieldPublic),
    COVANE_FIELD(Fields, color, kFieldPublic),
    COVANE_FIELD(Fields, color32, kFieldPublic),
    COVANE_FIELD(Fields, mask, kFieldPublic),
    COVANE_FIELD(Fields, curve, kFieldPublic),
    COVANE_FIELD(Fields, gradient, kFieldPublic),
    COVANE_FIELD(Fields, offset, kFieldPublic),
    COVANE_FIELD(Fields, target, kFieldPublic),
    COVANE_FIELD(Fields, item, kFieldPublic),
    COVANE_FIELD(Fields, point, kFieldPublic),
    COVANE_FIELD_TYPED(Fields, floats, "System.Single[]", kFieldPublic),
    COVANE_FIELD_TYPED(Fields, bools, "System.Boolean[]", kFieldPublic),
    COVANE_FIELD_TYPED(Fields, strings, "System.String[]", kFieldPublic),
    COVANE_FIELD_TYPED(Fields, list, "System.Collections.Generic.List`1<System.Int32>", kFieldPublic),
    COVANE_FIELD_TYPED(Fields, targets, "KemraEngine.Object[]", kFieldPublic),
    COVANE_FIELD_TYPED(Fields, items, "Fuzz.Item[]", kFieldPublic),
    COVANE_FIELD_TYPED(Fields, points, "Fuzz.Point[]", kFieldPublic),
    COVANE_FIELD_TYPED(Fields, matrices, "KemraEngine.Matrix4x4[]", kFieldPublic),
    COVANE_FIELD_TYPED(Fields, curves, "KemraEngine.AnimationCurve[]", kFieldPublic),
    COVANE_FIELD_TYPED(Fields, gradients, "KemraEngine.Gradient[]", kFieldPublic),
};
// The size covers the MonoBehaviour base as well as the fields, since Fields derives from it.
constexpr ClassDef kFields = WithFields(
    DeclareClass(kAssembly, "Fuzz", "Fields", "KemraEngine.MonoBehaviour", kTypePublic, sizeof(Fields)), kFieldsFields);
}
}

// The rows are named by their full path so that the macro can be used outside this namespace. The
// rows themselves are constexpr and so private to each source that includes the header; only the
// registration must happen once.
#define SCRIPT_FIELD_FUZZ_CLASSES()                                      \
    COVANE_REGISTER_CLASS(FuzzItem, scriptfieldfuzz::rows::kItem)        \
    COVANE_REGISTER_CLASS(FuzzPoint, scriptfieldfuzz::rows::kPoint)      \
    COVANE_REGISTER_CLASS(FuzzFields, scriptfieldfuzz::rows::kFields)
