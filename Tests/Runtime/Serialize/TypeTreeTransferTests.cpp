/*
 * Checks how a stored description of a record's fields, a type tree, is generated from a running
 * class and then used to read stored bytes into a class whose fields may differ. Most tests run
 * the same path: fill a small record, generate its tree, write its bytes, perhaps alter the tree
 * or the bytes, then read into a second record and compare. The records share one Transfer method
 * for generating, writing and reading, so the order of calls in it is the stored order. Converters
 * and field renames live in global registries that the suite's environment creates before the
 * first test, so a test that changes them puts them back before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Registries for the whole suite, as the runtime initialise table would make them.
struct RegistriesEnvironment : testing::Environment
{
    // Creates the registries first and then fills them with the built-in conversions.
    // EngineRenameTableIsRegistered repeats the same two calls in the same order when it rebuilds
    // them.
    void SetUp() override
    {
        CreateTypeTreeReaderRegistries();
        RegisterTypeTreeConversions();
    }
    void TearDown() override { DestroyTypeTreeReaderRegistries(); }
};
// The initialiser runs before main, which is early enough for googletest to call SetUp ahead of
// the first test. Googletest takes ownership of the environment and deletes it, so nothing here
// may.
testing::Environment* const s_Registries = testing::AddGlobalTestEnvironment(new RegistriesEnvironment);

// Two fields of fixed size followed by one that varies, so a test can compare the root's size with
// and without the array. Sibling order in the tree follows the order of the calls in Transfer.
struct Sizes
{
    DECLARE_SERIALIZE(Sizes)
    int32_t m_Int = 1;
    double m_Double = 2;
    std::vector<int32_t> m_Ints;
    // A switch for the test and not a stored field: Transfer reads it but never passes it on, so
    // it gets no node.
    bool m_WithArray = true;
};
template<class TransferFunction>
void Sizes::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Int, "m_Int");
    transfer.Transfer(m_Double, "m_Double");
    if (m_WithArray)
        transfer.Transfer(m_Ints, "m_Ints", 0x1000);
}

// Places an Align before the first field and another after a single byte, to show which node each
// call marks. The nonzero flags on m_Byte and m_Hidden let the test see whether marking keeps the
// flags a node already has.
struct Flagged
{
    DECLARE_SERIALIZE(Flagged)
    uint8_t m_Byte = 0;
    EngineString m_Text;
    int32_t m_Hidden = 0;
};
template<class TransferFunction>
void Flagged::Transfer(TransferFunction& transfer)
{
    transfer.Align();
    transfer.Transfer(m_Byte, "m_Byte", 0x10);
    transfer.Align();
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_Hidden, "m_Hidden", 0x1000);
}

// Writes `stored` as the one field of a record and reads it back as a Requested. Both records
// answer "One" and name their field "m_Value", so the field's type is the sole difference the
// reader meets. `before` is what the field holds ahead of the read: getting it back means that
// nothing was written.
template<class Stored, class Requested>
Requested Convert(Stored stored, Requested before)
{
    One<Stored> source;
    source.m_Value = stored;
    TypeTree tree;
    GenerateRecordTree(source, tree);
    One<Requested> target;
    target.m_Value = before;
    ReadWithTypeTree(tree, WriteBytes(source), target);
    return target.m_Value;
}

// Lists the nodes in stored order, one string each, indented by one space per level. A node at
// level 2 with type and name "Array" gives "  Array Array", so one comparison covers order,
// nesting, types and names.
std::vector<std::string> NodeNames(const TypeTree& tree)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < tree.Nodes().size(); ++i)
    {
        TypeTreeIterator it(&tree, i);
        names.push_back(std::string(tree.Nodes()[i].m_Level, ' ') + it.GetTypeName() + " " + it.GetName());
    }
    return names;
}
} // namespace

TEST(TypeTreeGeneratorTests, SizesAddUpUnlessOneVaries)
{
    Sizes value;
    TypeTree tree;
    GenerateRecordTree(value, tree);
    // One member of varying size is enough to make the root's size -1, although m_Int and m_Double
    // have fixed sizes.
    EXPECT_EQ(-1, tree.Nodes()[0].m_ByteSize);
    // m_Ints is transferred last, hence LastChild. Below the vector node comes the Array node, and
    // the Array's first child is the 4-byte element count.
    TypeTreeIterator ints = TypeTreeIterator(tree).LastChild();
    EXPECT_STREQ("vector", ints.GetTypeName());
    EXPECT_EQ(1, ints.FirstChild().GetNode().m_IsArray);
    EXPECT_EQ(4, ints.FirstChild().FirstChild().GetNode().m_ByteSize);

    // Without the array the root is the sum of its members.
    value.m_WithArray = false;
    // GenerateRecordTree resets the tree first, so the same object can be reused. What remains is
    // the root and two fields, 4 + 8 = 12 bytes. The sum leaves out the padding a compiler may put
    // between m_Int and m_Double in memory.
    GenerateRecordTree(value, tree);
    EXPECT_EQ(12, tree.Nodes()[0].m_ByteSize);
    EXPECT_EQ(3u, tree.Nodes().size());
}

TEST(TypeTreeGeneratorTests, NodesOffsetsAndIndices)
{
    Sizes value;
    TypeTree tree;
    GenerateRecordTree(value, tree);
    const std::vector<std::string> expected = {
        "Sizes Base", " int m_Int", " double m_Double", " vector m_Ints", "  Array Array", "   int size", "   int data"};
    EXPECT_EQ(expected, NodeNames(tree));
    TypeTreeIterator root(tree);
    // Data offsets are places in the running object, so they are compared with offsetof and do
    // include padding, unlike the byte sizes.
    EXPECT_EQ((int32_t)offsetof(Sizes, m_Int), root.FirstChild().GetDataOffset());
    EXPECT_EQ((int32_t)offsetof(Sizes, m_Double), root.FirstChild().NextSibling().GetDataOffset());
    // The array's element is a stand-in, not a field of the object.
    EXPECT_EQ(-1, TypeTreeIterator(&tree, 6).GetDataOffset());
    for (size_t i = 0; i < tree.Nodes().size(); ++i)
        EXPECT_EQ((int32_t)i, tree.Nodes()[i].m_Index) << i;

    // With flag 0x20, nodes under meta flag 0x1000 (inherited by the array's
    // members) are numbered -1 and the count skips them.
    GenerateRecordTree(value, tree, 0x20);
    // Nodes 3 to 6 are m_Ints, its Array, the count and the element. The flag was given to m_Ints
    // alone, and the three nodes below it are left out of the numbering with it.
    const int32_t indices[] = {0, 1, 2, -1, -1, -1, -1};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(indices[i], tree.Nodes()[i].m_Index) << i;
    EXPECT_EQ(0x1000u, tree.Nodes()[6].m_MetaFlag);
}

TEST(TypeTreeGeneratorTests, AlignMarksTheLastChildAndItsParent)
{
    Flagged value;
    TypeTree tree;
    GenerateRecordTree(value, tree);
    const std::vector<std::string> expected = {
        "Flagged Base", " UInt8 m_Byte", " string m_Text", "  Array Array", "   int size", "   char data", " int m_Hidden"};
    EXPECT_EQ(expected, NodeNames(tree));
    const dynamic_array<TypeTreeNode>& nodes = tree.Nodes();
    // The Align before any field changed nothing.
    EXPECT_EQ(0x8000u, nodes[0].m_MetaFlag);
    // 0x4010 is the field's own 0x10 with 0x4000 added by the Align that follows it. The same call
    // put 0x8000 on the root, the parent of the marked node.
    EXPECT_EQ(0x4010u, nodes[1].m_MetaFlag);
    // The string repeats the pattern one level down: its Array carries 0x4000, so the string node
    // above it carries 0x8000.
    EXPECT_EQ(0x8000u, nodes[2].m_MetaFlag);
    EXPECT_EQ(0x4000u, nodes[3].m_MetaFlag);
    EXPECT_EQ(1, nodes[5].m_ByteSize);
    // No Align follows m_Hidden in Transfer, so it keeps just the flag it was given.
    EXPECT_EQ(0x1000u, nodes[6].m_MetaFlag);
}

TEST(TypeTreeReaderTests, OwnTreeReadsBack)
{
    Flagged source;
    source.m_Byte = 7;
    source.m_Text = "hello";
    source.m_Hidden = -5;
    TypeTree tree;
    GenerateRecordTree(source, tree);
    const std::vector<uint8_t> bytes = WriteBytes(source);
    Flagged read;
    // The stored range starts at 0, so a final position equal to the byte count shows that the
    // read, padding included, consumed the whole record.
    EXPECT_EQ(bytes.size(), ReadWithTypeTree(tree, bytes, read));
    EXPECT_EQ(7, read.m_Byte);
    EXPECT_EQ("hello", read.m_Text);
    EXPECT_EQ(-5, read.m_Hidden);
}

TEST(TypeTreeReaderTests, Conversions)
{
    // Narrowing and sign changes keep the low bits: 200 is 0xC8, which as a signed byte is 200 -
    // 256 = -56. The pair further down from 0x100 separates two rules: to bool the whole value is
    // tested, giving true, while to uint8_t the low byte is kept, giving 0 in place of the earlier
    // 9.
    EXPECT_EQ(-56, (Convert<uint8_t, int8_t>(200, 0)));
    EXPECT_EQ(0xFFFFFFFFu, (Convert<int16_t, uint32_t>(-1, 0)));
    EXPECT_EQ(5, (Convert<uint64_t, int32_t>(0x100000005ull, 0)));
    EXPECT_TRUE((Convert<uint64_t, bool>(0x100, false)));
    EXPECT_EQ(0, (Convert<uint64_t, uint8_t>(0x100, 9)));
    // A signed source is sign-extended and an unsigned one zero-extended: the same stored byte
    // 0xFF gives -1 from int8_t and 255 from uint8_t.
    EXPECT_EQ(-1, (Convert<int8_t, int64_t>(-1, 0)));
    EXPECT_EQ(0xFFu, (Convert<uint8_t, uint64_t>(0xFF, 0)));
    EXPECT_EQ(1, (Convert<bool, int32_t>(true, 0)));
    EXPECT_EQ(7.0f, (Convert<int32_t, float>(7, 0)));
    EXPECT_EQ(2.5, (Convert<float, double>(2.5f, 0)));
    EXPECT_EQ(0.25f, (Convert<double, float>(0.25, 0)));
    // No conversion: the field keeps its value.
    EXPECT_EQ(42, (Convert<float, int32_t>(7.5f, 42)));
    EXPECT_EQ(42, (Convert<int64_t, int32_t>(3, 42)));
    // The count covers the global table, so it holds only if no other test leaves a converter
    // behind. A change to the set of built-in conversions must change this number too.
    EXPECT_EQ(75u, GetTypeTreeConverterCount());
}

namespace
{
// The running side of the rename test. It asks for m_Mesh before m_After, while the stored record
// has no m_Mesh and holds the matching value last, so the reader must find fields by name and not
// by position.
struct MeshFilterLike
{
    static const char* GetTypeString() { return "MeshFilter"; }
    int32_t m_Mesh = 0;
    int32_t m_After = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Mesh, "m_Mesh");
        transfer.Transfer(m_After, "m_After");
    }
};

// The stored side, with the same type string as MeshFilterLike because renames are registered per
// type name. Two dropped fields come first, one followed by alignment and one of varying length,
// so a wrong skip would shift both values read after them.
struct OldMeshFilter
{
    static const char* GetTypeString() { return "MeshFilter"; }
    uint8_t m_Dropped = 0;
    EngineString m_DroppedText;
    int32_t m_After = 0;
    int32_t m_LodMesh = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Dropped, "m_Dropped");
        transfer.Align();
        transfer.Transfer(m_DroppedText, "m_DroppedText");
        transfer.Transfer(m_After, "m_After");
        transfer.Transfer(m_LodMesh, "m_LodMesh");
    }
};
// Asks for a field name that the stored One record lacks, so the value can be found only through a
// registered rename.
struct Renamed
{
    static const char* GetTypeString() { return "Renamed"; }
    int32_t m_New = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(m_New, "m_New"); }
};

struct Counted
{
    static const char* GetTypeString() { return "Counted"; }
    std::vector<int32_t> m_Values;
    int32_t m_Tail = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Tail, "m_Tail");
    }
};

// Counted without its array. The shared type string makes it pass as the same class, and reaching
// m_Tail means stepping over the stored elements.
struct TailOnly
{
    static const char* GetTypeString() { return "Counted"; }
    int32_t m_Tail = -1;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Tail, "m_Tail"); }
};

// Stores no fields, so it can be read from an empty buffer. Transfer has to set the running
// version first, since the answers recorded after it compare that version with the one in the
// tree.
struct Versioned
{
    static const char* GetTypeString() { return "Versioned"; }
    int version = 1;
    bool current = false, stored1 = false, atMost2 = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        current = transfer.IsCurrentVersion();
        stored1 = transfer.IsOldVersion(1);
        atMost2 = transfer.IsVersionSmallerOrEqual(2);
    }
};
} // namespace

TEST(TypeTreeReaderTests, SkipsDroppedFieldsAndFindsFormerNames)
{
    OldMeshFilter old;
    old.m_Dropped = 3;
    old.m_DroppedText = "abcde";
    old.m_After = 11;
    old.m_LodMesh = 1234;
    TypeTree tree;
    GenerateRecordTree(old, tree);
    MeshFilterLike read;
    read.m_Mesh = -1;
    // m_Mesh starts at -1, so 1234 can come only from the stored m_LodMesh, found through the
    // global rename registry; no own registry is set on this reader.
    ReadWithTypeTree(tree, WriteBytes(old), read);
    EXPECT_EQ(1234, read.m_Mesh);
    EXPECT_EQ(11, read.m_After);

    // A reader's own registry is searched as well.
    One<int32_t> stored;
    stored.m_Value = 77;
    TypeTree storedTree;
    GenerateRecordTree(stored, storedTree);
    const std::vector<uint8_t> bytes = WriteBytes(stored);
    FieldRenameRegistry own(true);
    {
        char former[] = "m_Value";
        // The arguments are the type, the former name and the running name. The type is "Renamed",
        // that of the record being read, although the stored root is a "One". The inner block ends
        // the life of `former` before the lookup, so a registry that kept the pointer would be
        // caught.
        own.Register("Renamed", former, "m_New");
        former[0] = 'x';  // the registry kept its own copy
    }
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    TypeTreeReader reader;
    // ReadWithTypeTree makes its own reader and offers no way to attach a registry, so its steps
    // are spelled out here. `own`, `buffer` and `source` are declared before the reader and so
    // outlive it.
    reader.SetOwnRenameRegistry(&own);
    reader.SetupRead(TypeTreeIterator(storedTree), 0, bytes.size(), 0, kMemTempAlloc).InitRead(source, 0, bytes.size());
    Renamed renamed;
    RedirectTransfer(reader, renamed);
    EXPECT_EQ(77, renamed.m_New);
}

TEST(TypeTreeReaderTests, EngineRenameTableIsRegistered)
{
    // Fresh registries: other tests register renames of their own.
    DestroyTypeTreeReaderRegistries();
    EXPECT_EQ(nullptr, GetFieldRenameRegistry());
    CreateTypeTreeReaderRegistries();
    RegisterTypeTreeConversions();
    ASSERT_NE(nullptr, GetFieldRenameRegistry());
    EXPECT_EQ(27u, GetFieldRenameRegistry()->Count());
    // The lookup goes from the running name to the set of names that older data may use, so one
    // field can have several former names.
    const FieldRenameRegistry::NameSet* names = GetFieldRenameRegistry()->Find("SkinnedMeshRenderer", "m_Mesh");
    ASSERT_NE(nullptr, names);
    EXPECT_EQ(1u, names->count("m_LodMesh"));
}

TEST(TypeTreeReaderTests, HugeStoredCountsReadAsEmpty)
{
    // A 16-byte object whose array claims 0x7FFFFFFF elements.
    Counted source;
    source.m_Values = {1, 2};
    source.m_Tail = 9;
    TypeTree tree;
    GenerateRecordTree(source, tree);
    std::vector<uint8_t> bytes = WriteBytes(source);
    // 4 bytes of count, two elements of 4 bytes and 4 bytes of tail make 16. The assertion guards
    // the next step, which relies on the count being the first four bytes.
    ASSERT_EQ(16u, bytes.size());
    const uint32_t huge = 0x7FFFFFFF;
    memcpy(bytes.data(), &huge, 4);

    LogCapture log;
    Counted read;
    // 0x7FFFFFFF elements of 4 bytes would need far more than the 12 bytes after the count. The
    // read is expected to log the error and leave the vector empty, not to allocate for the
    // claimed count.
    ReadWithTypeTree(tree, bytes, read);
    EXPECT_TRUE(read.m_Values.empty());
    EXPECT_TRUE(log.Contains("Position out of bounds!"));

    // A reader class that dropped the array must skip it: the same count
    // must not turn into a skip loop or a wrapped position.
    TailOnly tail;
    log.Clear();
    ReadWithTypeTree(tree, bytes, tail);
    EXPECT_TRUE(log.Contains("Position out of bounds!"));
}

TEST(TypeTreeReaderTests, StringFastPathAndPerCharacterConversion)
{
    One<EngineString> source;
    source.m_Value = "abc";
    TypeTree tree;
    GenerateRecordTree(source, tree);
    const std::vector<uint8_t> bytes = WriteBytes(source);
    One<EngineString> read;
    ReadWithTypeTree(tree, bytes, read);
    EXPECT_EQ("abc", read.m_Value);

    // Stored characters of another type go one by one through a conversion.
    TypeTree changed;
    GenerateRecordTree(source, changed);
    // The last node is the string's character element. Only its type name changes and both types
    // are one byte wide, so the bytes written for the unchanged tree still fit this one.
    changed.InternString(changed.Nodes().back().m_TypeStrOffset, "SInt8");
    ASSERT_STREQ("SInt8", TypeTreeIterator(&changed, changed.Nodes().size() - 1).GetTypeName());
    // Adding 1 to each character makes the path visible: "abc" becomes "bcd" if the converter ran
    // for each character, while a block copy would leave "abc".
    RegisterTypeTreeConverter("SInt8", "char", [](void* data, TypeTreeReader& reader) {
        int8_t stored;
        reader.ReadStoredValue(stored);
        *static_cast<char*>(data) = (char)(stored + 1);
        return 1;
    });
    One<EngineString> converted;
    ReadWithTypeTree(changed, bytes, converted);
    EXPECT_EQ("bcd", converted.m_Value);
    // The converter above went into the global table. Clearing the table and registering the
    // built-in set again keeps it from later tests, among them the one that counts the converters.
    ClearTypeTreeConverters();
    RegisterTypeTreeConversions();
}

TEST(TypeTreeReaderTests, StoredVersions)
{
    Versioned writer;
    writer.version = 3;
    TypeTree tree;
    GenerateRecordTree(writer, tree);
    // The generator stores the version given to SetVersion on the record's root node, which is
    // where the reader looks for it.
    EXPECT_EQ(3, tree.Nodes()[0].m_Version);
    Versioned reader;
    reader.version = 3;
    ReadWithTypeTree(tree, {}, reader);
    EXPECT_TRUE(reader.current);
    EXPECT_FALSE(reader.stored1);
    EXPECT_FALSE(reader.atMost2);
    // Changing the stored side alone is enough to turn all three answers: 1 is not the running 3,
    // it equals 1, and it is at most 2. With 3 stored it was the reverse.
    tree.Nodes()[0].m_Version = 1;
    ReadWithTypeTree(tree, {}, reader);
    EXPECT_FALSE(reader.current);
    EXPECT_TRUE(reader.stored1);
    EXPECT_TRUE(reader.atMost2);
}

TEST(TypeTreeReaderTests, RootNameMismatchIsAsserted)
{
    One<int32_t> source;
    source.m_Value = 5;
    TypeTree tree;
    GenerateRecordTree(source, tree);
    // The reading helper begins its transfer with the name "Base", so renaming the stored root
    // forces a mismatch. It is logged and the read goes on, as the 5 below shows.
    tree.InternString(tree.Nodes()[0].m_NameStrOffset, "Other");
    LogCapture log;
    One<int32_t> read;
    ReadWithTypeTree(tree, WriteBytes(source), read);
    EXPECT_TRUE(log.Contains("name != m_OldBaseType.Name ()"));
    EXPECT_EQ(5, read.m_Value);
}

namespace
{
// Raw bytes stored as a size followed by the block. The constructor fills in 1 to 5, so a new
// holder is not empty and a test can tell a cleared vector from an untouched one.
struct TypelessHolder
{
    static const char* GetTypeString() { return "TypelessHolder"; }
    std::vector<uint8_t> m_Data;
    int32_t m_After = 6;
    TypelessHolder()
    {
        for (uint8_t i = 1; i <= 5; ++i)
            m_Data.push_back(i);
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The size goes through a local variable so that one method serves both directions: a
        // writer stores it and a reader overwrites it. The vector is resized between the two
        // calls, because the data call needs room for `size` bytes at the pointer it gets.
        uint32_t size = (uint32_t)m_Data.size();
        transfer.TransferTypeless(&size, "m_Data");
        if constexpr (TransferFunction::kIsReading)
            m_Data.resize(size);
        transfer.TransferTypelessData(size, m_Data.empty() ? nullptr : m_Data.data());
        transfer.Transfer(m_After, "m_After");
    }
};

// Fields of a record whose second half lives in another block (as a script
// component's fields live in its script instance).
struct SplitRecord
{
    static const char* GetTypeString() { return "SplitRecord"; }
    int32_t m_Own = 0;
    // Not owned, and dereferenced by each transfer, so it must point to a live integer before the
    // record is used, even for generating a tree.
    int32_t* m_Elsewhere = nullptr;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Own, "m_Own");
        transfer.Transfer(*m_Elsewhere, "m_Elsewhere");
    }
};
} // namespace

TEST(TypeTreeReaderTests, TypelessDataReadsBackAndRefusesHugeSizes)
{
    TypelessHolder source;
    TypeTree tree;
    GenerateRecordTree(source, tree);
    TypeTreeIterator data = TypeTreeIterator(tree).FirstChild();
    EXPECT_STREQ("TypelessData", data.GetTypeName());
    EXPECT_EQ(1, data.GetNode().m_IsArray);
    EXPECT_NE(0u, data.GetNode().m_MetaFlag & kAlignBytesFlag);
    EXPECT_STREQ("UInt8", data.FirstChild().NextSibling().GetTypeName());
    std::vector<uint8_t> bytes = WriteBytes(source);
    TypelessHolder read;
    // Both fields are reset because the constructor gives them the very values expected from the
    // read, so a read that did nothing would otherwise pass.
    read.m_Data.clear();
    read.m_After = 0;
    ReadWithTypeTree(tree, bytes, read);
    EXPECT_EQ(source.m_Data, read.m_Data);
    EXPECT_EQ(6, read.m_After);

    const uint32_t huge = 0x7FFFFFFF;
    memcpy(bytes.data(), &huge, 4);
    LogCapture log;
    TypelessHolder damaged;
    ReadWithTypeTree(tree, bytes, damaged);
    // This holder started with five bytes, so an empty vector shows that the refused size reached
    // Transfer as 0 and the resize dropped them.
    EXPECT_TRUE(damaged.m_Data.empty());
    EXPECT_TRUE(log.Contains("Position out of bounds!"));
}

TEST(TypeTreeGeneratorTests, OffsetsInTheSecondRangeCarryTheTopBit)
{
    int32_t block[4] = {};
    SplitRecord record;
    record.m_Elsewhere = &block[2];
    TypeTree tree;
    TypeTreeGenerator generator(tree, 0, &record, sizeof(record));
    // The second range has to be known before the transfer, as offsets are worked out while the
    // nodes are made. m_Elsewhere points to block[2], 2 * 4 = 8 bytes into the block, so its
    // offset is 8 with the top bit set. m_Own lies in the record itself and keeps a plain offset.
    generator.SetSecondaryRange(block, sizeof(block));
    RedirectTransfer(generator, record);
    EXPECT_EQ((int32_t)offsetof(SplitRecord, m_Own), TypeTreeIterator(&tree, 1).GetDataOffset());
    EXPECT_EQ((int32_t)(0x80000000u | 8), TypeTreeIterator(&tree, 2).GetDataOffset());
}

namespace
{
// One record as stored and as its class runs now: the class dropped a byte
// and a string, reads a field the data lack, and one the data hold under
// another name.
struct KeptStored
{
    static const char* GetTypeString() { return "Kept"; }
    uint8_t m_Dropped = 0;
    EngineString m_DroppedText;
    int32_t m_After = 0;
    int32_t m_Old = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Dropped, "m_Dropped");
        transfer.Align();
        transfer.Transfer(m_DroppedText, "m_DroppedText");
        transfer.Transfer(m_After, "m_After");
        transfer.Transfer(m_Old, "m_Old");
    }
};
// Asks first for a field that is not stored, then for one that is, then for one stored as m_Old.
// The -1 defaults differ from every stored value, so an unfilled field is easy to tell.
struct KeptRunning
{
    static const char* GetTypeString() { return "Kept"; }
    int32_t m_Missing = -1;
    int32_t m_After = -1;
    int32_t m_New = -1;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Missing, "m_Missing");
        transfer.Transfer(m_After, "m_After");
        transfer.Transfer(m_New, "m_New");
    }
};
} // namespace

TEST(TypeTreeReaderTests, AReaderWithAKeptMemoReadsEachObjectAsAFreshReaderWould)
{
    // Objects of one stored type one after another in one buffer, as in a
    // file; the fourth claims a dropped string of 0x7FFFFFFF characters.
    const struct
    {
        std::string text;
        int32_t after;
        int32_t old;
        bool damaged;
    } objects[] = {
        {"", 1, 10, false},
        {"abcde", 2, 20, false},
        {std::string(300, 'x'), 3, 30, false},
        {"abc", 4, 40, true},
        {"ab", 5, 50, false},
    };
    TypeTree tree;
    KeptStored shape;
    // One tree serves all five objects, since it describes the fields and not their values. The
    // length of the dropped string still differs, so where m_After lies has to be found anew for
    // each object.
    GenerateRecordTree(shape, tree);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const auto& object : objects)
    {
        KeptStored stored;
        stored.m_Dropped = 7;
        stored.m_DroppedText = object.text.c_str();
        stored.m_After = object.after;
        stored.m_Old = object.old;
        std::vector<uint8_t> bytes = WriteBytes(stored);
        if (object.damaged)
        {
            const uint32_t huge = 0x7FFFFFFF;
            // Offset 4 is the string's length: m_Dropped takes one byte and the Align after it
            // pads to 4.
            memcpy(bytes.data() + 4, &huge, 4);
        }
        // Recorded before the bytes are appended, so the first number is where this object starts
        // in the shared buffer and the second is its length.
        ranges.push_back({buffer.size(), bytes.size()});
        for (uint8_t byte : bytes)
            buffer.push_back(byte);
    }
    MemoryCacheReader source(buffer);
    FieldRenameRegistry own(true);
    TypeTreeReadMemo memo;
    // Sets up the given reader for object i and returns its final position. `kept` is the memo to
    // carry from read to read, or null to work without one; apart from that, both readers take the
    // same path.
    auto read = [&](TypeTreeReader& reader, size_t i, KeptRunning& out, TypeTreeReadMemo* kept) {
        reader.SetupRead(TypeTreeIterator(tree), ranges[i].first, ranges[i].second, 0, kMemTempAlloc, kept)
            .InitRead(source, ranges[i].first, ranges[i].second);
        RedirectTransfer(reader, out);
        return reader.GetCachedReader().End();
    };

    TypeTreeReader kept;
    kept.SetOwnRenameRegistry(&own);
    for (int pass = 0; pass < 2; ++pass)
    {
        // Registered between two objects: the reader must not keep its old
        // answer that no child holds "m_New".
        if (pass == 1)
            own.Register("Kept", "m_Old", "m_New");
        for (size_t i = 0; i < ranges.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "pass " << pass << ", object " << i);
            LogCapture log;
            TypeTreeReader fresh;
            fresh.SetOwnRenameRegistry(&own);
            KeptRunning expected;
            // The fresh reader sets the standard for the kept one. For the damaged object,
            // agreement between the two is what is checked, along with the logged error, and no
            // fixed values are expected of m_After or m_New.
            const uint64_t expectedEnd = read(fresh, i, expected, nullptr);
            const bool freshLogged = log.Contains("Position out of bounds!");
            // Both reads share one capture, so the first reader's messages must go before the
            // second runs, or they would count as its own.
            log.Clear();
            KeptRunning got;
            EXPECT_EQ(expectedEnd, read(kept, i, got, &memo));
            EXPECT_EQ(freshLogged, log.Contains("Position out of bounds!"));
            EXPECT_EQ(objects[i].damaged, freshLogged);
            EXPECT_EQ(expected.m_Missing, got.m_Missing);
            EXPECT_EQ(expected.m_After, got.m_After);
            EXPECT_EQ(expected.m_New, got.m_New);
            EXPECT_EQ(-1, got.m_Missing);
            if (!objects[i].damaged)
            {
                EXPECT_EQ(objects[i].after, got.m_After);
                EXPECT_EQ(pass == 0 ? -1 : objects[i].old, got.m_New);
            }
            if (i == 1)
            {
                // The memo follows the tree it is set up with: another tree
                // between two objects rebuilds it, and the next object's tree again.
                One<int32_t> other;
                other.m_Value = 5;
                TypeTree otherTree;
                GenerateRecordTree(other, otherTree);
                const std::vector<uint8_t> otherBytes = WriteBytes(other);
                dynamic_array<uint8_t> otherBuffer(kMemTempAlloc);
                otherBuffer.assign(otherBytes.data(), otherBytes.data() + otherBytes.size());
                MemoryCacheReader otherSource(otherBuffer);
                // Uses the same reader and memo with a tree of another shape. An answer left over
                // from the "Kept" tree would spoil this read, and one left over from this tree
                // would spoil object 2, which comes next.
                kept.SetupRead(TypeTreeIterator(otherTree), 0, otherBytes.size(), 0, kMemTempAlloc, &memo)
                    .InitRead(otherSource, 0, otherBytes.size());
                One<int32_t> back;
                RedirectTransfer(kept, back);
                kept.GetCachedReader().End();
                EXPECT_EQ(5, back.m_Value);
            }
        }
    }
}
