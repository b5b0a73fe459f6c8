#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Mono/Serialization/ScriptFieldValues.h"
#include "Runtime/Mono/Serialization/TransferScriptObject.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/StreamedWriter.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/StreamedSwapReader.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "Tests/Runtime/Mono/ScriptFieldTestSupport.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

using namespace kemratests;

// The script-field kinds other than the streamed writer and reader: type
// trees, reading against stored trees, byte-swapped reading and reference
// remapping.

namespace
{
// The script fields' subtrees under a "Base" of type "MonoBehaviour".
void GenerateScriptTree(void* instance, const char* className, TypeTree& tree)
{
    tree.Reset();
    TypeTreeGenerator generator(tree, 0);
    generator.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
    TransferScriptObject(generator, static_cast<ScriptingObjectPtr>(instance), FieldProbeClass(className), nullptr);
    generator.EndTransfer();
}

// One line per node: level, name, type, size and flags.
struct TreeRow
{
    int level;
    std::string name;
    std::string type;
    int32_t size;
    uint32_t flags;
    bool operator==(const TreeRow& other) const
    {
        return level == other.level && name == other.name && type == other.type && size == other.size &&
            flags == other.flags;
    }
};

void PrintTo(const TreeRow& row, std::ostream* out)
{
    *out << row.level << " " << row.name << " " << row.type << " " << row.size << " 0x" << std::hex << row.flags;
}

std::vector<TreeRow> Rows(const TypeTree& tree)
{
    std::vector<TreeRow> rows;
    for (size_t i = 0; i < tree.Nodes().size(); ++i)
    {
        TypeTreeIterator node(&tree, i);
        rows.push_back(TreeRow{node.GetNode().m_Level, node.GetName(), node.GetTypeName(), node.GetNode().m_ByteSize,
            node.GetNode().m_MetaFlag});
    }
    return rows;
}

// The rows of one top-level field, found by name.
std::vector<TreeRow> FieldRows(const TypeTree& tree, const char* name)
{
    std::vector<TreeRow> all = Rows(tree);
    std::vector<TreeRow> out;
    for (size_t i = 0; i < all.size(); ++i)
    {
        if (all[i].level != 1 || all[i].name != name)
            continue;
        out.push_back(all[i]);
        for (size_t j = i + 1; j < all.size() && all[j].level > 1; ++j)
            out.push_back(all[j]);
    }
    return out;
}

// Reads the script fields of `instance` from `bytes` against `tree` (rooted
// at "Base").
// With the class's script cache, data stored as the class lays its fields
// out may be read without lookups; `memo` keeps what the reader found.
uint64_t ReadAgainstTree(const TypeTree& tree, const std::vector<uint8_t>& bytes, void* instance,
    const char* className, TransferInstructionFlags flags = 0, MonoScriptCache* cache = nullptr,
    TypeTreeReadMemo* memo = nullptr)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    TypeTreeReader reader;
    reader.SetupRead(TypeTreeIterator(tree), 0, bytes.size(), flags, kMemTempAlloc, memo).InitRead(source, 0, bytes.size());
    reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true);
    TransferScriptObject(reader, static_cast<ScriptingObjectPtr>(instance), FieldProbeClass(className), cache);
    reader.EndTransfer();
    return reader.GetCachedReader().End();
}

// The class's script cache, held for one test.
struct HeldScriptCache
{
    MonoScriptCache* cache;
    explicit HeldScriptCache(const char* className)
        : cache(GetOrCreateRetainedScriptCache(FieldProbeClass(className), nullptr))
    {
    }
    ~HeldScriptCache()
    {
        if (cache != nullptr)
            cache->Release();
    }
    HeldScriptCache(const HeldScriptCache&) = delete;
    HeldScriptCache& operator=(const HeldScriptCache&) = delete;
};

// Whether a read with `memo` found the class's own layout in the stored data.
bool ReadAsLaidOut(const TypeTreeReadMemo& memo)
{
    for (const TypeTreeReadMemo::LayoutMatch& match : memo.layoutMatches)
        if (match.firstChild != TypeTreeReadMemo::kNone)
            return true;
    return false;
}

uint64_t ReadSwapped(const std::vector<uint8_t>& bytes, void* instance, const char* className)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    StreamedSwapReader reader(kSwapEndianess, kMemTempAlloc);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    TransferScriptObject(reader, static_cast<ScriptingObjectPtr>(instance), FieldProbeClass(className), nullptr);
    return reader.GetCachedReader().End();
}

std::string Utf8(covane::String* string)
{
    EngineString text;
    ScriptingStringToUTF8(text, string);
    return std::string(text.c_str(), text.size());
}

template<class T>
std::vector<T> Elements(covane::Array* array)
{
    std::vector<T> out(array != nullptr ? covane::ArrayLength(array) : 0);
    if (!out.empty())
        std::memcpy(out.data(), covane::ArrayElements(array), out.size() * sizeof(T));
    return out;
}

// The WriteProbe values as MakeWriteProbe sets them.
void ExpectWriteProbeValues(const WriteProbe* read, const WriteProbe* source)
{
    EXPECT_EQ(0x7F, read->byteValue);
    EXPECT_EQ(0x11223344, read->intValue);
    EXPECT_EQ(0x5566, read->shortValue);
    EXPECT_TRUE(read->flag);
    EXPECT_EQ("abc", Utf8(read->text));
    EXPECT_EQ((std::vector<float>{1, 2, 3}), Elements<float>(read->floats));
    ASSERT_NE(nullptr, read->list);
    ASSERT_EQ(3, read->list->_size);
    EXPECT_EQ(3.0f, Elements<float>(read->list->_items)[2]);
    EXPECT_EQ(3.0f, read->position.z);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}),
        (std::vector<int>{read->tint.r, read->tint.g, read->tint.b, read->tint.a}));
    EXPECT_EQ(source->target, read->target);
    ASSERT_NE(nullptr, read->inner);
    EXPECT_EQ(5, read->inner->a);
}
}

// ---- Type trees ----

TEST_F(ScriptFieldFixture, TypeTreeOfTheExampleClassHasEveryNodeWithItsFlags)
{
    TreeExample* probe = NewProbe<TreeExample>("TreeExample");
    TypeTree tree;
    GenerateScriptTree(probe, "TreeExample", tree);
    const std::vector<TreeRow> expected = {
        {0, "Base", "MonoBehaviour", -1, 0x8000},
        {1, "hits", "int", 4, 0x800},
        {1, "armed", "UInt8", 1, 0x4900},
        {1, "title", "string", -1, 0x8800},
        {2, "Array", "Array", -1, 0x4801},
        {3, "size", "int", 4, 0x801},
        {3, "data", "char", 1, 0x801},
        {1, "offset", "Vector3f", 12, 0x200800},
        {2, "x", "float", 4, 0x200800},
        {2, "y", "float", 4, 0x200800},
        {2, "z", "float", 4, 0x200800},
        {1, "ids", "vector", -1, 0x800},
        {2, "Array", "Array", -1, 0x800},
        {3, "size", "int", 4, 0x800},
        {3, "data", "int", 4, 0x800},
        {1, "blob", "vector", -1, 0xC800},
        {2, "Array", "Array", -1, 0x4800},
        {3, "size", "int", 4, 0x800},
        {3, "data", "UInt8", 1, 0x800},
        {1, "anchor", "PPtr<$Transform>", 12, 0x800},
        {2, "m_FileID", "int", 4, 0x801},
        {2, "m_PathID", "SInt64", 8, 0x801},
        {1, "settings", "TreeSettings", 5, 0x8800},
        {2, "level", "UInt8", 1, 0x4800},
        {2, "weight", "float", 4, 0x800},
    };
    EXPECT_EQ(expected, Rows(tree));
    // A tree never depends on values, and the reference stays null.
    EXPECT_EQ(nullptr, probe->anchor);
}

TEST_F(ScriptFieldFixture, TypeTreeEdgeRowsOfArraysAndNestedClasses)
{
    TreeEdges* probe = NewProbe<TreeEdges>("TreeEdges");
    TypeTree tree;
    GenerateScriptTree(probe, "TreeEdges", tree);
    const std::vector<TreeRow> bools = {
        {1, "bools", "vector", -1, 0xC900},
        {2, "Array", "Array", -1, 0x4900},
        {3, "size", "int", 4, 0x900},
        {3, "data", "UInt8", 1, 0x900},
    };
    EXPECT_EQ(bools, FieldRows(tree, "bools"));
    // Signed bytes align after the field only.
    const std::vector<TreeRow> signedBytes = {
        {1, "signedBytes", "vector", -1, 0x4800},
        {2, "Array", "Array", -1, 0x800},
        {3, "size", "int", 4, 0x800},
        {3, "data", "SInt8", 1, 0x800},
    };
    EXPECT_EQ(signedBytes, FieldRows(tree, "signedBytes"));
    const std::vector<TreeRow> chars = {
        {1, "chars", "vector", -1, 0x2004800},
        {2, "Array", "Array", -1, 0x2000800},
        {3, "size", "int", 4, 0x2000800},
        {3, "data", "UInt16", 2, 0x2000800},
    };
    EXPECT_EQ(chars, FieldRows(tree, "chars"));
    const std::vector<TreeRow> names = {
        {1, "names", "vector", -1, 0x8800},
        {2, "Array", "Array", -1, 0x8800},
        {3, "size", "int", 4, 0x800},
        {3, "data", "string", -1, 0x8800},
        {4, "Array", "Array", -1, 0x4801},
        {5, "size", "int", 4, 0x801},
        {5, "data", "char", 1, 0x801},
    };
    EXPECT_EQ(names, FieldRows(tree, "names"));
    EXPECT_EQ((std::vector<TreeRow>{{1, "empty", "TreeEmpty", 0, 0x800}}), FieldRows(tree, "empty"));
    // A trailing bool marks its nested class, and through it the root.
    const std::vector<TreeRow> flagged = {
        {1, "flagged", "TreeFlagged", 5, 0x8800},
        {2, "count", "int", 4, 0x800},
        {2, "last", "UInt8", 1, 0x4900},
    };
    EXPECT_EQ(flagged, FieldRows(tree, "flagged"));
    EXPECT_EQ(0x8000u, tree.Nodes()[0].m_MetaFlag & 0x8000u);
    // Null nested class fields receive constructed instances.
    EXPECT_NE(nullptr, probe->empty);
    EXPECT_NE(nullptr, probe->flagged);
}

// An array and a list of one element type give the same subtree.
TEST_F(ScriptFieldFixture, TypeTreeOfAnArrayEqualsTheTreeOfAList)
{
    Containers* probe = NewProbe<Containers>("Containers");
    TypeTree tree;
    GenerateScriptTree(probe, "Containers", tree);
    std::vector<TreeRow> array = FieldRows(tree, "array");
    std::vector<TreeRow> list = FieldRows(tree, "list");
    ASSERT_EQ(4u, array.size());
    list[0].name = "array";
    EXPECT_EQ(array, list);
    EXPECT_EQ("float", array[3].type);
}

// Elements of an array of nested classes whose own fields hold nested
// classes describe their nodes against no object: nothing is made or stored.
TEST_F(ScriptFieldFixture, TypeTreeOfNestedClassArrayElementsCreatesNothing)
{
    TreeOuter* probe = NewProbe<TreeOuter>("TreeOuter");
    TypeTree tree;
    GenerateScriptTree(probe, "TreeOuter", tree);
    const std::vector<TreeRow> expected = {
        {0, "Base", "MonoBehaviour", -1, 0},
        {1, "items", "TreeItem", -1, 0x800},
        {2, "Array", "Array", -1, 0x800},
        {3, "size", "int", 4, 0x800},
        {3, "data", "Generic Mono", 4, 0x800},
        {4, "leaf", "TreeLeaf", 4, 0x800},
        {5, "x", "int", 4, 0x800},
    };
    EXPECT_EQ(expected, Rows(tree));
    EXPECT_EQ(nullptr, probe->items);
}

TEST_F(ScriptFieldFixture, TypeTreeOfAnUnsupportedEnumLogsAndLeavesTheFieldOut)
{
    LogCapture log;
    EnumProbe* probe = NewProbe<EnumProbe>("EnumProbe");
    TypeTree tree;
    GenerateScriptTree(probe, "EnumProbe", tree);
    EXPECT_EQ(1u, log.CountContaining("Unsupported enum type"));
    EXPECT_TRUE(FieldRows(tree, "big").empty());
    EXPECT_EQ((std::vector<TreeRow>{{1, "small", "UInt8", 1, 0x4800}}), FieldRows(tree, "small"));
    EXPECT_EQ((std::vector<TreeRow>{{1, "normal", "int", 4, 0x800}}), FieldRows(tree, "normal"));
}

// ---- Reading against a stored tree ----

TEST_F(ScriptFieldFixture, TypeTreeReadOfTheClassOwnTreeGivesBackTheWriteProbe)
{
    ::Object* native = monotests::NewNative(4);
    WriteProbe* source = MakeWriteProbe();
    source->target = static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(native));
    const std::vector<uint8_t> bytes = WriteScriptFields(source, FieldProbeClass("WriteProbe"));
    TypeTree tree;
    GenerateScriptTree(source, "WriteProbe", tree);

    LogCapture log;
    WriteProbe* read = NewProbe<WriteProbe>("WriteProbe");
    EXPECT_EQ(bytes.size(), ReadAgainstTree(tree, bytes, read, "WriteProbe"));
    ExpectWriteProbeValues(read, source);
    // An equal count keeps the array object.
    covane::Array* floats = read->floats;
    ReadAgainstTree(tree, bytes, read, "WriteProbe");
    EXPECT_EQ(floats, read->floats);
    EXPECT_EQ(0u, log.CountContaining("were not read"));
    monotests::DestroyNative(native);
}

// A stored reference is resolved alike by every reading kind: the live
// object's script object; null for an instance with no object behind it, for
// none and for a destroyed object (a field never keeps what it held).
TEST_F(ScriptFieldFixture, EveryReaderResolvesAStoredReferenceAlike)
{
    ::Object* live = monotests::NewNative(4);
    ::Object* other = monotests::NewNative(4);
    ::Object* gone = monotests::NewNative(4);
    const int32_t goneID = gone->GetInstanceID();
    monotests::DestroyNative(gone);
    ASSERT_EQ(nullptr, DereferenceInstanceID(1234));
    struct Row
    {
        const char* label;
        int32_t instanceID;
        ScriptingObjectPtr expected;
    };
    const Row rows[] = {
        {"a live object", live->GetInstanceID(), ScriptingObjectFromNative(live)},
        {"an instance with no object behind it", 1234, nullptr},
        {"no instance", 0, nullptr},
        {"a destroyed object", goneID, nullptr},
    };
    HeldScriptCache held("WriteProbe");
    for (const Row& row : rows)
    {
        WriteProbe* source = MakeWriteProbe();
        source->target->instanceID = row.instanceID;
        const std::vector<uint8_t> bytes = WriteScriptFields(source, FieldProbeClass("WriteProbe"));
        TypeTree tree;
        GenerateScriptTree(source, "WriteProbe", tree);
        enum Reader
        {
            kStreamed,
            kByLookups,
            kAsLaidOut,
        };
        for (Reader reader : {kStreamed, kByLookups, kAsLaidOut})
        {
            SCOPED_TRACE(std::string(row.label) + (reader == kStreamed ? ", streamed" :
                reader == kByLookups ? ", against the tree by lookups" : ", against the tree as laid out"));
            WriteProbe* read = MakeWriteProbe();
            read->target = static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(other));
            TypeTreeReadMemo memo(kMemTempAlloc);
            if (reader == kStreamed)
                ReadScriptFields(bytes, read, FieldProbeClass("WriteProbe"));
            else
                ReadAgainstTree(tree, bytes, read, "WriteProbe", 0, reader == kAsLaidOut ? held.cache : nullptr, &memo);
            EXPECT_EQ(reader == kAsLaidOut, ReadAsLaidOut(memo));
            EXPECT_EQ(row.expected, static_cast<ScriptingObjectPtr>(read->target));
        }
    }
    monotests::DestroyNative(other);
    monotests::DestroyNative(live);
}

namespace
{
// What a script component stores of its own before its script fields.
struct ComponentOwnFields
{
    int32_t number = 0;
    EngineString name;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(number, "m_Number");
        transfer.Transfer(name, "m_Name");
        transfer.Align();
    }
};

// How one row stores a probe: the component's own fields first or not, an
// int the class never had before the script fields or not.
struct StoredShape
{
    bool ownFields;
    bool unknownFirst;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer, ComponentOwnFields& own, void* instance, ScriptingClassPtr klass) const
    {
        if (ownFields)
            own.Transfer(transfer);
        int32_t unknown = 77;
        if (unknownFirst)
            transfer.Transfer(unknown, "unknown");
        TransferScriptObject(transfer, static_cast<ScriptingObjectPtr>(instance), klass, nullptr);
    }
};

void StoreShaped(const StoredShape& shape, void* instance, const char* className, TypeTree& tree,
    std::vector<uint8_t>& bytes)
{
    ComponentOwnFields own{7, "probe"};
    tree.Reset();
    TypeTreeGenerator generator(tree, 0);
    generator.BeginTransfer("Base", "MonoBehaviour", nullptr, kNoTransferFlags);
    shape.Transfer(generator, own, instance, FieldProbeClass(className));
    generator.EndTransfer();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer;
    writer.GetCachedWriter().InitWrite(sink);
    shape.Transfer(writer, own, instance, FieldProbeClass(className));
    writer.GetCachedWriter().CompleteWriting();
    bytes.assign(buffer.begin(), buffer.end());
}
}

// Data stored exactly as the class lays its fields out are read without
// lookups, after the component's own fields and past stored fields the class
// no longer has; a class with a field more or less than the data reads them
// by lookups. Either way the values are those the data hold.
TEST_F(ScriptFieldFixture, TypeTreeReadOfDataLaidOutAsTheClassReadsThemWithoutLookups)
{
    struct Row
    {
        const char* label;
        StoredShape shape;
        const char* storedClass;
        const char* readClass;
        bool laidOut;
    };
    const Row rows[] = {
        {"the class's own layout", {false, false}, "BulkProbe", "BulkProbe", true},
        {"after the component's own fields", {true, false}, "WriteProbe", "WriteProbe", true},
        {"past a field the class no longer has", {false, true}, "WriteProbe", "WriteProbe", true},
        {"a field removed from the class", {false, false}, "BulkProbe", "WriteProbe", false},
        {"a field added to the class", {false, false}, "WriteProbe", "BulkProbe", false},
    };
    ::Object* native = monotests::NewNative(4);
    HeldScriptCache writeProbe("WriteProbe");
    HeldScriptCache bulkProbe("BulkProbe");
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        WriteProbe* source = MakeWriteProbe("BulkProbe");
        source->target = static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(native));
        static_cast<BulkProbe*>(source)->samples = ArrayOf<float>("System.Single", {9, 8});
        TypeTree tree;
        std::vector<uint8_t> bytes;
        StoreShaped(row.shape, source, row.storedClass, tree, bytes);

        BulkProbe* read = NewProbe<BulkProbe>("BulkProbe");
        covane::Array* samples = ArrayOf<float>("System.Single", {1});
        read->samples = samples;
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        buffer.assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader reading(buffer);
        TypeTreeReadMemo memo(kMemTempAlloc);
        // Twice over one memo, as a file reads its objects: the second read
        // goes by what the first found.
        for (int pass = 0; pass < 2; ++pass)
        {
            TypeTreeReader reader;
            reader.SetupRead(TypeTreeIterator(tree), 0, bytes.size(), 0, kMemTempAlloc, &memo)
                .InitRead(reading, 0, bytes.size());
            reader.BeginTransfer("Base", "MonoBehaviour", nullptr, true);
            ComponentOwnFields own;
            if (row.shape.ownFields)
                own.Transfer(reader);
            MonoScriptCache* cache = std::strcmp(row.readClass, "BulkProbe") == 0 ? bulkProbe.cache : writeProbe.cache;
            TransferScriptObject(reader, read, FieldProbeClass(row.readClass), cache);
            reader.EndTransfer();
            // Read as laid out, the stream ends where the data do (lookups
            // end after the last field they read).
            const uint64_t end = reader.GetCachedReader().End();
            if (row.laidOut)
            {
                EXPECT_EQ(bytes.size(), end);
            }
            if (row.shape.ownFields)
            {
                EXPECT_EQ(7, own.number);
                EXPECT_EQ("probe", std::string(own.name.c_str()));
            }
        }
        EXPECT_EQ(row.laidOut, ReadAsLaidOut(memo));
        ExpectWriteProbeValues(read, source);
        const bool samplesStored = std::strcmp(row.storedClass, "BulkProbe") == 0 &&
            std::strcmp(row.readClass, "BulkProbe") == 0;
        const std::vector<float> samplesRead = samplesStored ? std::vector<float>{9, 8} : std::vector<float>{1};
        EXPECT_EQ(samplesRead, Elements<float>(read->samples));
    }
    monotests::DestroyNative(native);
}

namespace
{
// What an older WriteProbe stored: "intValue" as a float, "shortValue" under
// its former registered name, "flag" as an int of 256, "text" as an int,
// "floats" as 3 ints, "list" without its "Array", the rest absent and an
// unknown field in front.
struct OlderWriteProbe
{
    static const char* GetTypeString() { return "MonoBehaviour"; }
    int32_t unknown = 77;
    float intValue = 12.5f;
    int16_t formerShort = 0x1234;
    int32_t flag = 256;
    int32_t text = 5;
    std::vector<int32_t> floats{4, 5, 6};
    int32_t list = 9;
    uint8_t byteValue = 3;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(unknown, "unknown");
        transfer.Transfer(intValue, "intValue");
        transfer.Transfer(formerShort, "oldShort");
        transfer.Transfer(flag, "flag");
        transfer.Transfer(text, "text");
        transfer.Transfer(floats, "floats");
        transfer.Align();
        transfer.Transfer(list, "list");
        // Reordered: stored last, declared first.
        transfer.Transfer(byteValue, "byteValue");
        transfer.Align();
    }
};
}

TEST_F(ScriptFieldFixture, TypeTreeReadOfAChangedClassFindsConvertsAndKeeps)
{
    CreateTypeTreeReaderRegistries();
    RegisterTypeTreeConversions();
    RegisterFieldRename("WriteProbe", "oldShort", "shortValue");
    OlderWriteProbe stored;
    TypeTree tree;
    GenerateRecordTree(stored, tree);
    const std::vector<uint8_t> bytes = WriteBytes(stored);

    // The class's cache offers its own layout, which these data do not have:
    // the lookups read them as they do without one.
    HeldScriptCache held("WriteProbe");
    for (MonoScriptCache* cache : {static_cast<MonoScriptCache*>(nullptr), held.cache})
    {
        SCOPED_TRACE(cache != nullptr ? "with the class's cache" : "without a cache");
        WriteProbe* read = MakeWriteProbe();
        covane::ListObject* list = read->list;
        read->intValue = 41;
        TypeTreeReadMemo memo(kMemTempAlloc);
        ReadAgainstTree(tree, bytes, read, "WriteProbe", 0, cache, &memo);
        EXPECT_FALSE(ReadAsLaidOut(memo));
        EXPECT_EQ(3, read->byteValue);             // reordered, found by rescanning
        EXPECT_EQ(41, read->intValue);             // float into int: no conversion, kept
        EXPECT_EQ(0x1234, read->shortValue);       // under its former name
        EXPECT_FALSE(read->flag);                  // int 256 into "UInt8": low byte 0
        EXPECT_EQ("", Utf8(read->text));           // a string stored as an int
        EXPECT_EQ((std::vector<float>{4, 5, 6}), Elements<float>(read->floats));  // each int converted
        EXPECT_EQ(list, read->list);
        EXPECT_EQ(0, read->list->_size);           // no "Array": empty
        EXPECT_EQ(2.0f, read->position.y);         // absent: kept
        EXPECT_EQ(4, read->tint.a);
        EXPECT_EQ(5, read->inner->a);
    }
    ClearTypeTreeConverters();
    DestroyTypeTreeReaderRegistries();
}

namespace
{
struct StoredSpot
{
    static const char* GetTypeString() { return "Vector3f"; }
    float x = 1, y = 2, z = 3;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};
struct StoredInner
{
    static const char* GetTypeString() { return "Inner"; }
    int32_t a = 9;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(a, "a"); }
};
// What RenamedProbe stored before its fields were renamed: every field under
// a name its class now lists as former, and "plain" under a name it never had.
struct StoredBeforeRenames
{
    static const char* GetTypeString() { return "MonoBehaviour"; }
    const char* stateName = "m_Enabled";
    int32_t count = 11;
    int32_t state = 1;
    std::vector<float> values{7, 8};
    StoredSpot spot;
    StoredInner inner;
    int32_t plain = 99;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(inner, "oldInner");
        transfer.Transfer(count, "oldCount");
        transfer.Transfer(state, stateName);
        transfer.Transfer(values, "oldValues");
        transfer.Align();
        transfer.Transfer(spot, "place");
        transfer.Transfer(plain, "oldPlain");
    }
};
}

TEST_F(ScriptFieldFixture, TypeTreeReadAcceptsAFieldsFormerNamesForThatFieldOnly)
{
    HeldScriptCache held("RenamedProbe");
    for (const char* stateName : {"m_Enabled", "enabled"})
    for (MonoScriptCache* cache : {static_cast<MonoScriptCache*>(nullptr), held.cache})
    {
        StoredBeforeRenames stored;
        stored.stateName = stateName;
        TypeTree tree;
        GenerateRecordTree(stored, tree);
        const std::vector<uint8_t> bytes = WriteBytes(stored);
        RenamedProbe* read = NewProbe<RenamedProbe>("RenamedProbe");
        read->plain = 5;
        ReadAgainstTree(tree, bytes, read, "RenamedProbe", 0, cache);
        EXPECT_EQ(11, read->count) << stateName;
        EXPECT_EQ(1, read->state) << stateName;  // either former name of the call state
        EXPECT_EQ((std::vector<float>{7, 8}), Elements<float>(read->values)) << stateName;
        EXPECT_EQ(3.0f, read->spot.z) << stateName;
        ASSERT_NE(nullptr, read->inner) << stateName;
        EXPECT_EQ(9, read->inner->a) << stateName;
        EXPECT_EQ(5, read->plain) << stateName;  // no record: the stored "oldPlain" is not its data
    }
    // The start-up rename table is not touched by former names.
    const FieldRenameRegistry* renames = GetFieldRenameRegistry();
    EXPECT_TRUE(renames == nullptr || renames->Find("RenamedProbe", "count") == nullptr);
}

namespace
{
struct StoredIntForFloat
{
    static const char* GetTypeString() { return "MonoBehaviour"; }
    int32_t value = 7;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(value, "value"); }
};
}

TEST_F(ScriptFieldFixture, TypeTreeReadCreatesAbsentNullNestedClassesAndLeavesAbsentArrays)
{
    StoredIntForFloat stored;
    TypeTree tree;
    GenerateRecordTree(stored, tree);
    const std::vector<uint8_t> bytes = WriteBytes(stored);
    NullHolders* holders = NewProbe<NullHolders>("NullHolders");
    ReadAgainstTree(tree, bytes, holders, "NullHolders");
    EXPECT_NE(nullptr, holders->inner);  // created before the (failed) lookup
    EXPECT_EQ(5, holders->inner->a);
    EXPECT_EQ(nullptr, holders->items);  // absent: untouched
}

TEST_F(ScriptFieldFixture, TypeTreeReadWithSwappedFlagReversesWideValuesAndTakesBytesAsStored)
{
    ::Object* native = monotests::NewNative(4);
    WriteProbe* source = MakeWriteProbe();
    source->target = static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(native));
    std::vector<uint8_t> bytes = WriteScriptFields(source, FieldProbeClass("WriteProbe"));
    TypeTree tree;
    GenerateScriptTree(source, "WriteProbe", tree);
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), bytes.data(), bytes.size(), false));

    WriteProbe* read = NewProbe<WriteProbe>("WriteProbe");
    EXPECT_EQ(bytes.size(), ReadAgainstTree(tree, bytes, read, "WriteProbe", kSwapEndianess));
    ExpectWriteProbeValues(read, source);
    monotests::DestroyNative(native);
}

// ---- Byte-swapped reading ----

TEST_F(ScriptFieldFixture, SwappedReadOfTheSwappedWriteProbeGivesBackEveryValue)
{
    ::Object* native = monotests::NewNative(4);
    WriteProbe* source = MakeWriteProbe();
    source->target = static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(native));
    std::vector<uint8_t> bytes = WriteScriptFields(source, FieldProbeClass("WriteProbe"));
    TypeTree tree;
    GenerateScriptTree(source, "WriteProbe", tree);
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), bytes.data(), bytes.size(), false));

    LogCapture log;
    WriteProbe* read = NewProbe<WriteProbe>("WriteProbe");
    EXPECT_EQ(bytes.size(), ReadSwapped(bytes, read, "WriteProbe"));
    ExpectWriteProbeValues(read, source);
    EXPECT_EQ(0u, log.CountContaining("were not read"));
    monotests::DestroyNative(native);
}

TEST_F(ScriptFieldFixture, SwappedReadReversesWideValuesOnly)
{
    // A bool, then an int: the bool's byte as stored, then alignment.
    BoolField* flag = NewProbe<BoolField>("BoolField");
    EXPECT_EQ(4u, ReadSwapped({1, 0, 0, 0}, flag, "BoolField"));
    EXPECT_TRUE(flag->value);
    // A string's length is reversed, its bytes are not.
    StringField* text = NewProbe<StringField>("StringField");
    EXPECT_EQ(8u, ReadSwapped({0, 0, 0, 3, 'a', 'b', 'c', 0}, text, "StringField"));
    EXPECT_EQ("abc", Utf8(text->value));
    // Counts and 16-bit elements reversed.
    UShortArrayField* shorts = NewProbe<UShortArrayField>("UShortArrayField");
    ReadSwapped({0, 0, 0, 2, 0x01, 0x02, 0x03, 0x04}, shorts, "UShortArrayField");
    EXPECT_EQ((std::vector<uint16_t>{0x0102, 0x0304}), Elements<uint16_t>(shorts->value));
}

TEST_F(ScriptFieldFixture, SwappedReadOfASixtyFourBitValueAndAPackedColour)
{
    // WriteProbe's bytes with the 64-bit-free fields; the colour keeps its order.
    ::Object* native = monotests::NewNative(4);
    WriteProbe* source = MakeWriteProbe();
    source->target = static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(native));
    source->tint = KemraEngine::Color32{0x10, 0x20, 0x30, 0x40};
    std::vector<uint8_t> bytes = WriteScriptFields(source, FieldProbeClass("WriteProbe"));
    TypeTree tree;
    GenerateScriptTree(source, "WriteProbe", tree);
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), bytes.data(), bytes.size(), false));
    WriteProbe* read = NewProbe<WriteProbe>("WriteProbe");
    ReadSwapped(bytes, read, "WriteProbe");
    EXPECT_EQ(0x10, read->tint.r);
    EXPECT_EQ(0x20, read->tint.g);
    EXPECT_EQ(0x30, read->tint.b);
    EXPECT_EQ(0x40, read->tint.a);
    monotests::DestroyNative(native);

    // Matrix and 64-bit: a reference's path ID is 8 bytes reversed as one.
    std::vector<uint8_t> reference = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    ReferenceField* holder = NewProbe<ReferenceField>("ReferenceField");
    EXPECT_EQ(12u, ReadSwapped(reference, holder, "ReferenceField"));
    EXPECT_EQ(nullptr, holder->value);
}

// ---- Remapping ----

namespace
{
// Records what it is given and answers from a table (the ID itself when absent).
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        seen.push_back(instanceID);
        flags.push_back(metaFlags);
        auto found = answers.find(instanceID);
        return found != answers.end() ? found->second : instanceID;
    }
    std::vector<int32_t> seen;
    std::vector<TransferMetaFlags> flags;
    std::map<int32_t, int32_t> answers;
};

void Remap(void* instance, const char* className, RecordingFunctor& functor, bool writeBack,
    TransferInstructionFlags flags = 0)
{
    PPtrRemapTransfer transfer(flags, writeBack);
    transfer.SetGenerateIDFunctor(&functor);
    TransferScriptObject(transfer, static_cast<ScriptingObjectPtr>(instance), FieldProbeClass(className), nullptr);
}

covane::Object* ElementAt(covane::Array* array, size_t index)
{
    return reinterpret_cast<covane::Object**>(covane::ArrayElements(array))[index];
}

KemraEngine::Object* Wrapper(::Object* native)
{
    return static_cast<KemraEngine::Object*>(ScriptingObjectFromNative(native));
}
}

TEST_F(ScriptFieldFixture, RemapOfAClassWithoutReferencesCallsNothingAndChangesNothing)
{
    BoolField* probe = NewProbe<BoolField>("BoolField");
    RecordingFunctor functor;
    Remap(probe, "BoolField", functor, true);
    EXPECT_TRUE(functor.seen.empty());
}

TEST_F(ScriptFieldFixture, RemapVisitsEveryReferenceInOrderWithTheFieldFlags)
{
    ::Object* first = monotests::NewNative(4);
    ::Object* second = monotests::NewNative(4);
    RemapProbe* probe = NewProbe<RemapProbe>("RemapProbe");
    probe->holder = NewProbe<RefHolder>("RefHolder");
    probe->holder->target = Wrapper(first);
    probe->target = Wrapper(second);
    probe->holders = NewArray("KemraTests.RefHolder", 2);
    auto* element = NewProbe<RefHolder>("RefHolder");
    element->target = Wrapper(second);
    covane::ArraySetObject(probe->holders, 0, element);

    RecordingFunctor functor;
    Remap(probe, "RemapProbe", functor, false);
    // The holder, the field, then the elements (a null element created: 0).
    EXPECT_EQ((std::vector<int32_t>{first->GetInstanceID(), second->GetInstanceID(), second->GetInstanceID(), 0}),
        functor.seen);
    for (TransferMetaFlags flags : functor.flags)
        EXPECT_EQ(0x800u, flags);
    EXPECT_NE(nullptr, ElementAt(probe->holders, 1));

    // With write-back the clone's answers replace them, in fields, nested
    // classes and arrays; without they stay.
    ::Object* copy = monotests::NewNative(4);
    functor.answers[second->GetInstanceID()] = copy->GetInstanceID();
    Remap(probe, "RemapProbe", functor, false);
    EXPECT_EQ(Wrapper(second), probe->target);
    Remap(probe, "RemapProbe", functor, true);
    EXPECT_EQ(Wrapper(copy), probe->target);
    EXPECT_EQ(Wrapper(first), probe->holder->target);
    EXPECT_EQ(Wrapper(copy), static_cast<RefHolder*>(ElementAt(probe->holders, 0))->target);
    monotests::DestroyNative(first);
    monotests::DestroyNative(second);
    monotests::DestroyNative(copy);
}

TEST_F(ScriptFieldFixture, RemapReResolvesDestroyedReferencesAndStoresNullArraysOnlyWithWriteBack)
{
    ::Object* gone = monotests::NewNative(4);
    TypedReferences* probe = NewProbe<TypedReferences>("TypedReferences");
    RemapProbe* remap = NewProbe<RemapProbe>("RemapProbe");
    remap->target = Wrapper(gone);
    monotests::DestroyNative(gone);
    RecordingFunctor functor;
    Remap(remap, "RemapProbe", functor, false);
    EXPECT_EQ(nullptr, remap->target);
    EXPECT_EQ(nullptr, remap->holders);
    EXPECT_NE(nullptr, remap->holder);  // null nested classes are created in every pass

    Remap(probe, "TypedReferences", functor, false);
    EXPECT_EQ(nullptr, probe->many);
    Remap(probe, "TypedReferences", functor, true);
    ASSERT_NE(nullptr, probe->many);
    EXPECT_EQ(0u, covane::ArrayLength(probe->many));
}

TEST_F(ScriptFieldFixture, NoKindWarnsAboutUnreadScriptFields)
{
    WriteProbe* source = MakeWriteProbe();
    source->target = nullptr;
    std::vector<uint8_t> bytes = WriteScriptFields(source, FieldProbeClass("WriteProbe"));
    TypeTree tree;
    GenerateScriptTree(source, "WriteProbe", tree);
    LogCapture log;
    WriteProbe* read = NewProbe<WriteProbe>("WriteProbe");
    ReadAgainstTree(tree, bytes, read, "WriteProbe");
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), bytes.data(), bytes.size(), false));
    ReadSwapped(bytes, read, "WriteProbe");
    EXPECT_EQ(0u, log.Count());
}
