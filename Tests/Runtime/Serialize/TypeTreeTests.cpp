/*
 * Checks type trees on their own: interning of names, depth-first navigation, the stored forms,
 * comparison, and byte swapping of data along a tree. Trees are built by hand, written by
 * WriteTree and read back by ReadTree, which also reports how far the cursor moved. Damaged,
 * truncated, oversized and too deep input is then fed to the same read path, which has to refuse
 * it. Several tests edit nodes or stored bytes by position, so they depend on the node order of
 * BuildSampleTree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/CommonString.h"
#include "Runtime/Serialize/Transfer/SwapEndianBytes.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Tests/Runtime/Serialize/TypeTreeTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

namespace
{
// Searched for in the captured log to tell a refusal by the recursive reader's limits from a quiet
// failure.
const char kInvalidHeader[] = "Fatal error while reading file. Header is invalid!";

// A class with a plain field, an aligned string, a nested record and an
// own-buffer name, so every stored form has something of each kind.
void BuildSampleTree(TypeTree& tree)
{
    // Other tests pick nodes by their place in this list: 1 is "m_Count", 2 is "m_Name", 4 is
    // "size" and 7 is "x". Inserting or moving a node changes what those tests damage.
    BuildTestTree(tree, {
        {0, "Sample", "Base", -1, kAnyChildUsesAlignBytesFlag, 3},
        {1, "int", "m_Count", 4, 0x1},
        {1, "string", "m_Name", -1, kAlignBytesFlag | kAnyChildUsesAlignBytesFlag},
        {2, "Array", "Array", -1, 0, 1, true},
        {3, "int", "size", 4},
        {3, "char", "data", 1},
        {1, "Vector3f", "m_Position", 12, 0x200000},
        {2, "float", "x", 4},
        {2, "float", "y", 4},
        {2, "float", "z", 4},
        {1, "UInt8", "m_OwnFieldName", 1, kAlignBytesFlag, 2},
    });
}

std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& data)
{
    return std::vector<uint8_t>(data.begin(), data.end());
}

bool ReadTree(TypeTree& tree, const std::vector<uint8_t>& bytes, int version, bool swap, size_t* consumed = nullptr)
{
    const uint8_t* begin = bytes.data();
    const uint8_t* cursor = begin;
    bool ok = tree.Read(cursor, begin + bytes.size(), version, swap);
    // Read advances the cursor it is given, so the distance from the start is the number of bytes
    // used, on failure as well as on success.
    if (consumed != nullptr)
        *consumed = (size_t)(cursor - begin);
    return ok;
}

std::vector<uint8_t> WriteTree(const TypeTree& tree, int version, bool bigEndian)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    WriteTypeTree(tree, version, bigEndian, out);
    return Bytes(out);
}

// A chain of `depth` nested records in the recursive form of version 5.
std::vector<uint8_t> RecursiveChain(int depth)
{
    TypeTree tree;
    // A new tree already has its root, so that node is named here and not appended.
    tree.InternString(tree.Nodes()[0].m_TypeStrOffset, "Chain");
    tree.InternString(tree.Nodes()[0].m_NameStrOffset, "Base");
    // The root counts as the first record: a depth of 50 gives 50 nodes at levels 0 to 49.
    for (int level = 1; level < depth; ++level)
    {
        size_t position = tree.AppendNode(level);
        tree.InternString(tree.Nodes()[position].m_TypeStrOffset, "Link");
        tree.InternString(tree.Nodes()[position].m_NameStrOffset, "next");
    }
    return WriteTree(tree, 5, false);
}
} // namespace

TEST(TypeTreeTests, NodeIs24Bytes)
{
    // The flat stored form uses records of this same size and field order, and the damage test
    // below finds fields by these offsets.
    EXPECT_EQ(24u, sizeof(TypeTreeNode));
    EXPECT_EQ(4u, offsetof(TypeTreeNode, m_TypeStrOffset));
    EXPECT_EQ(20u, offsetof(TypeTreeNode, m_MetaFlag));
}

TEST(TypeTreeTests, NewTreeHasOneRoot)
{
    TypeTree tree;
    // BuildTestTree relies on this root too: its first entry fills position 0, and later ones are
    // appended.
    ASSERT_EQ(1u, tree.Nodes().size());
    const TypeTreeNode& root = tree.Nodes()[0];
    EXPECT_EQ(1, root.m_Version);
    EXPECT_EQ(0, root.m_Level);
    EXPECT_EQ(-1, root.m_ByteSize);
    EXPECT_EQ(-1, root.m_Index);
    EXPECT_EQ(0u, root.m_MetaFlag);
    EXPECT_EQ(kMemTypeTree, tree.GetLabel());
    EXPECT_STREQ("", TypeTreeIterator(tree).GetName());
}

TEST(TypeTreeTests, InternsCommonStringsByTableOffset)
{
    const struct { const char* name; uint32_t offset; } cases[] = {
        {"AABB", 0}, {"Array", 49}, {"Base", 55}, {"data", 106}, {"int", 222}, {"PPtr<Object>", 633},
        {"size", 795}, {"string", 840}, {"m_ScriptingClassIdentifier", 1015},
    };
    TypeTree tree;
    for (const auto& c : cases)
    {
        int32_t offset = 0;
        tree.InternString(offset, c.name);
        // The high bit marks an offset into the common table instead of the tree's own buffer.
        // "int" at 222 becomes 0x800000DE.
        EXPECT_EQ(0x80000000u | c.offset, (uint32_t)offset) << c.name;
        // The answer is the table's own pointer, so names compare by address.
        EXPECT_EQ(kCommonStringTable + c.offset, tree.GetString(offset)) << c.name;
    }
    // Common names must not take up space in the tree's own buffer.
    EXPECT_TRUE(tree.StringBuffer().empty());
}

TEST(TypeTreeTests, InternsOtherNamesOnce)
{
    TypeTree tree;
    // Starting at -1 shows that the expected 0 was really stored by InternString.
    int32_t first = -1, second = -1, again = -1;
    tree.InternString(first, "m_Speed");
    // "m_Sp" is the beginning of "m_Speed" but still gets an entry of its own, so a match has to
    // cover the whole name.
    tree.InternString(second, "m_Sp");
    tree.InternString(again, "m_Speed");
    EXPECT_EQ(0, first);
    EXPECT_EQ(8, second);
    EXPECT_EQ(first, again);
    // "m_Speed" takes 8 bytes with its NUL and "m_Sp" takes 5, which makes 13; the repeated name
    // adds nothing.
    EXPECT_EQ(13u, tree.StringBuffer().size());
    EXPECT_STREQ("m_Sp", tree.GetString(second));
}

TEST(TypeTreeTests, IteratorWalksDepthFirstLevels)
{
    TypeTree tree;
    BuildSampleTree(tree);
    TypeTreeIterator root(tree);
    TypeTreeIterator count = root.FirstChild();
    EXPECT_STREQ("m_Count", count.GetName());
    TypeTreeIterator name = count.NextSibling();
    EXPECT_STREQ("m_Name", name.GetName());
    EXPECT_STREQ("string", name.GetTypeName());
    TypeTreeIterator array = name.FirstChild();
    TypeTreeIterator data = array.FirstChild().NextSibling();
    EXPECT_STREQ("data", data.GetName());
    // The last child of "Array" is followed by shallower nodes: still the end.
    EXPECT_TRUE(data.NextSibling().IsNull());
    // The node after "m_Count" is at the same level, so it is a sibling and not a child.
    EXPECT_TRUE(count.FirstChild().IsNull());
    EXPECT_EQ(array, data.Parent());
    EXPECT_EQ(root, name.Parent());
    EXPECT_TRUE(root.Parent().IsNull());
    EXPECT_STREQ("m_OwnFieldName", root.LastChild().GetName());
    // Counts direct children: the tree has ten nodes below the root, but just four of them at
    // level 1.
    EXPECT_EQ(4u, root.ChildCount());
    // No data offsets have been set for this tree, and -1 is the answer for that.
    EXPECT_EQ(-1, data.GetDataOffset());
}

TEST(TypeTreeTests, StoredFormsRoundTripInEveryLayoutAndByteOrder)
{
    TypeTree tree;
    BuildSampleTree(tree);
    for (int version : {1, 2, 3, 5, 9, 10, 11, 12, 15})
    {
        for (bool bigEndian : {false, true})
        {
            std::vector<uint8_t> bytes = WriteTree(tree, version, bigEndian);
            // Trailing bytes belong to whatever follows the tree in the metadata.
            bytes.push_back(0xEE);
            TypeTree read;
            size_t consumed = 0;
            ASSERT_TRUE(ReadTree(read, bytes, version, bigEndian, &consumed)) << version << " " << bigEndian;
            // The read has to stop right before the extra 0xEE, or whatever follows the tree would
            // be read from the wrong place.
            EXPECT_EQ(bytes.size() - 1, consumed) << version;
            // Without meta flags the version 3 copy loses kAlignBytesFlag on "m_Name" and
            // "m_OwnFieldName", and the comparison takes that flag into account.
            if (version != 3)
            {
                EXPECT_TRUE(CompareTypeTrees(TypeTreeIterator(tree), TypeTreeIterator(read))) << version;
            }
            // An ASSERT, because the loop below indexes both trees with the same position.
            ASSERT_EQ(tree.Nodes().size(), read.Nodes().size()) << version;
            for (size_t i = 0; i < tree.Nodes().size(); ++i)
            {
                const TypeTreeNode& a = tree.Nodes()[i];
                const TypeTreeNode& b = read.Nodes()[i];
                EXPECT_EQ(a.m_Level, b.m_Level) << version << " node " << i;
                EXPECT_EQ(a.m_IsArray, b.m_IsArray) << version << " node " << i;
                EXPECT_EQ(a.m_ByteSize, b.m_ByteSize) << version << " node " << i;
                EXPECT_EQ(a.m_Version, b.m_Version) << version << " node " << i;
                EXPECT_STREQ(TypeTreeIterator(&tree, i).GetName(), TypeTreeIterator(&read, i).GetName()) << version;
                EXPECT_STREQ(TypeTreeIterator(&tree, i).GetTypeName(), TypeTreeIterator(&read, i).GetTypeName()) << version;
                // Version 3 records carry neither index nor meta flags.
                EXPECT_EQ(version == 3 ? -1 : a.m_Index, b.m_Index) << version << " node " << i;
                EXPECT_EQ(version == 3 ? 0u : a.m_MetaFlag, b.m_MetaFlag) << version << " node " << i;
            }
            EXPECT_TRUE(read.ByteOffsets().empty());
        }
    }
}

TEST(TypeTreeTests, FlatFormKnownBytes)
{
    TypeTree tree;
    BuildTestTree(tree, {{0, "int", "m_Value", 4, 0x4000, 2}});
    std::vector<uint8_t> big = WriteTree(tree, 15, true);
    // The whole form is 40 bytes: an 8-byte header, one 24-byte node and the 8 bytes of "m_Value"
    // with its NUL. The type offset has its high bit set for the common table, 0x80000000 plus
    // 222, while the name offset 0 points into the string buffer.
    const uint8_t expected[] = {
        0, 0, 0, 1, 0, 0, 0, 8,                          // one node, 8 string bytes
        0, 2, 0, 0, 0x80, 0, 0, 0xDE, 0, 0, 0, 0,        // version 2, level 0, "int", own offset 0
        0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0x40, 0,           // byte size 4, index 0, flags 0x4000
        'm', '_', 'V', 'a', 'l', 'u', 'e', 0};
    EXPECT_EQ(std::vector<uint8_t>(expected, expected + sizeof(expected)), big);
}

TEST(TypeTreeTests, FlatFormRefusesDamagedTrees)
{
    TypeTree sample;
    BuildSampleTree(sample);
    const std::vector<uint8_t> good = WriteTree(sample, 15, false);
    const size_t nodeCount = sample.Nodes().size();
    // Where the string buffer begins: for the 11 sample nodes, 8 + 24 x 11 = 272.
    const size_t strings = 8 + 24 * nodeCount;
    // Within a record, byte 2 is the level, byte 4 starts the type offset and byte 8 the name
    // offset.
    auto node = [](std::vector<uint8_t>& b, size_t i) { return b.data() + 8 + 24 * i; };
    // Copies the word in the machine's own order, which matches the little-endian tree on a
    // little-endian host.
    auto setWord = [](uint8_t* at, uint32_t value) { memcpy(at, &value, 4); };

    // The callbacks are plain function pointers, so their lambdas cannot capture the two helpers
    // above. Cases that need a helper have a null callback and are picked out by name in the loop;
    // a new one needs a branch there, or its bytes stay intact and the read succeeds.
    const struct { const char* name; void (*damage)(std::vector<uint8_t>&, size_t, size_t); } cases[] = {
        // 8 + 24 x 0x0AAAAAAB wraps to 16 in 32 bits.
        {"count that wraps", [](std::vector<uint8_t>& b, size_t, size_t) {
             uint32_t words[2] = {0x0AAAAAABu, 0};
             b.assign((uint8_t*)words, (uint8_t*)words + 8);
             // Exactly the wrapped size, so a check done in 32 bits would find that the data fit.
             b.resize(16, 0);
         }},
        {"no nodes", [](std::vector<uint8_t>& b, size_t, size_t) { memset(b.data(), 0, 4); }},
        {"count beyond the data", [](std::vector<uint8_t>& b, size_t n, size_t) {
             // One more node moves the expected end of the strings 24 bytes past the real one.
             uint32_t count = (uint32_t)n + 1;
             memcpy(b.data(), &count, 4);
         }},
        {"string size beyond the data", [](std::vector<uint8_t>& b, size_t, size_t) {
             uint32_t size = 0x7FFFFFFF;
             memcpy(b.data() + 4, &size, 4);
         }},
        {"common offset 1043", nullptr},
        {"own offset at the buffer end", nullptr},
        {"buffer without a final NUL", [](std::vector<uint8_t>& b, size_t, size_t) { b.back() = 'x'; }},
        {"root below level 0", nullptr},
        {"second root", nullptr},
        {"level jump of two", nullptr},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        std::string name = c.name;
        if (c.damage != nullptr)
            c.damage(bytes, nodeCount, strings);
        else if (name == "common offset 1043")
            setWord(node(bytes, 1) + 4, 0x80000000u | 1043);
        else if (name == "own offset at the buffer end")
            setWord(node(bytes, 2) + 8, (uint32_t)(bytes.size() - strings));
        else if (name == "root below level 0")
            node(bytes, 0)[2] = 1;
        else if (name == "second root")
            node(bytes, 4)[2] = 0;
        else if (name == "level jump of two")
            node(bytes, 7)[2] = 3;

        TypeTree read;
        // A value that no case expects, so the 0 checked below has to come from the read.
        size_t consumed = 99;
        EXPECT_FALSE(ReadTree(read, bytes, 15, false, &consumed)) << c.name;
        // A refused read leaves the cursor at the start and the tree with its single root, so no
        // half-read nodes stay behind.
        EXPECT_EQ(0u, consumed) << c.name;
        EXPECT_EQ(1u, read.Nodes().size()) << c.name;
    }
}

TEST(TypeTreeTests, EveryTruncatedStoredTreeFailsCleanly)
{
    TypeTree tree;
    BuildSampleTree(tree);
    for (int version : {2, 3, 5, 15})
    {
        // Version 5 is written and read big-endian, so the cuts go through the swapping path as
        // well.
        const std::vector<uint8_t> full = WriteTree(tree, version, version == 5);
        for (size_t length = 0; length < full.size(); ++length)
        {
            // An exact-size copy, so AddressSanitizer sees any read past it.
            std::vector<uint8_t> cut(full.begin(), full.begin() + length);
            TypeTree read;
            EXPECT_FALSE(ReadTree(read, cut, version, version == 5)) << version << " at " << length;
        }
    }
}

TEST(TypeTreeTests, RecursiveChildCountLimits)
{
    // 5000 children is the largest count accepted; one more is refused with a single log message.
    for (uint32_t children : {5000u, 5001u})
    {
        TypeTree tree;
        BuildTestTree(tree, {{0, "Many", "Base", -1}});
        for (uint32_t i = 0; i < children; ++i)
            tree.AppendNode(1);
        std::vector<uint8_t> bytes = WriteTree(tree, 7, false);
        LogCapture log;
        TypeTree read;
        EXPECT_EQ(children == 5000, ReadTree(read, bytes, 7, false)) << children;
        EXPECT_EQ(children == 5000 ? 0u : 1u, log.CountContaining(kInvalidHeader)) << children;
    }
}

TEST(TypeTreeTests, RecursiveRefusesCountsTheBytesCannotHold)
{
    // The root says 4000 children, but only one record follows.
    TypeTree tree;
    BuildTestTree(tree, {{0, "Few", "Base", -1}, {1, "int", "a", 4}});
    std::vector<uint8_t> bytes = WriteTree(tree, 7, false);
    // The root's record starts with its two names and their NULs, 3 + 4 + 2 = 9 bytes, then five
    // 4-byte words. The child count follows at 29.
    const size_t countAt = strlen("Few") + strlen("Base") + 2 + 5 * 4;
    // Below the limit of 5000 children, so the refusal has to come from comparing the count with
    // the bytes left.
    uint32_t count = 4000;
    memcpy(bytes.data() + countAt, &count, 4);
    LogCapture log;
    TypeTree read;
    EXPECT_FALSE(ReadTree(read, bytes, 7, false));
    EXPECT_EQ(1u, log.CountContaining(kInvalidHeader));
    EXPECT_EQ(1u, read.Nodes().size());
}

TEST(TypeTreeTests, RecursiveDepthIsPerRead)
{
    const std::vector<uint8_t> tooDeep = RecursiveChain(51);
    const std::vector<uint8_t> deepest = RecursiveChain(50);
    LogCapture log;
    // If a failed read left its depth behind, the count would build up over these hundred rounds
    // and the good chain below would be refused.
    for (int i = 0; i < 100; ++i)
    {
        TypeTree read;
        ASSERT_FALSE(ReadTree(read, tooDeep, 5, false));
    }
    EXPECT_EQ(100u, log.CountContaining(kInvalidHeader));
    // Failed reads leave nothing behind that limits the next one.
    TypeTree read;
    EXPECT_TRUE(ReadTree(read, deepest, 5, false));
    EXPECT_EQ(50u, read.Nodes().size());
    EXPECT_EQ(49, read.Nodes().back().m_Level);
}

TEST(TypeTreeTests, RecursiveNamesTheWideIntegersByTheirCommonNames)
{
    TypeTree tree;
    BuildTestTree(tree, {{0, "Old", "Base", -1}, {1, "SInt32", "a", 4}, {1, "UInt32", "b", 4}, {1, "SInt16", "c", 2}});
    for (int version : {5, 15})
    {
        TypeTree read;
        ASSERT_TRUE(ReadTree(read, WriteTree(tree, version, false), version, false));
        TypeTreeIterator a = TypeTreeIterator(read).FirstChild();
        if (version == 5)
        {
            // Compares addresses, not text: a common name is answered as a pointer into the shared
            // table.
            EXPECT_EQ(CommonString::k_int, a.GetTypeName());
            EXPECT_EQ(CommonString::k_unsigned_int, a.NextSibling().GetTypeName());
        }
        else
        {
            // The flat form is copied as it is.
            EXPECT_EQ(CommonString::k_SInt32, a.GetTypeName());
        }
        // "SInt16" keeps its name in both forms; the renaming covers the two 32-bit names here.
        EXPECT_EQ(CommonString::k_SInt16, a.NextSibling().NextSibling().GetTypeName());
    }
}

TEST(TypeTreeTests, ComparisonLooksAtLayoutOnly)
{
    TypeTree base;
    BuildSampleTree(base);
    const struct { const char* name; void (*change)(TypeTreeNode&); bool equal; } cases[] = {
        {"nothing", [](TypeTreeNode&) {}, true},
        {"0x8000", [](TypeTreeNode& n) { n.m_MetaFlag ^= kAnyChildUsesAlignBytesFlag; }, true},
        {"index", [](TypeTreeNode& n) { n.m_Index = 77; }, true},
        {"other meta flags", [](TypeTreeNode& n) { n.m_MetaFlag ^= 0x41; }, true},
        {"0x4000", [](TypeTreeNode& n) { n.m_MetaFlag ^= kAlignBytesFlag; }, false},
        {"byte size", [](TypeTreeNode& n) { n.m_ByteSize = 8; }, false},
        {"version", [](TypeTreeNode& n) { n.m_Version = 2; }, false},
        {"type name", [](TypeTreeNode& n) { n.m_TypeStrOffset = (int32_t)(0x80000000u | 840); }, false},
    };
    for (const auto& c : cases)
    {
        TypeTree changed;
        BuildSampleTree(changed);
        // Node 1 is "m_Count", with type "int", size 4 and version 1, so each listed change except
        // "nothing" really alters it.
        c.change(changed.Nodes()[1]);
        EXPECT_EQ(c.equal, CompareTypeTrees(TypeTreeIterator(base), TypeTreeIterator(changed))) << c.name;
    }
    TypeTree shorter;
    BuildSampleTree(shorter);
    // Dropping the last node leaves an equal beginning, so the comparison must also notice that
    // one tree ends sooner.
    shorter.Nodes().pop_back();
    EXPECT_FALSE(CompareTypeTrees(TypeTreeIterator(base), TypeTreeIterator(shorter)));
}

TEST(TypeTreeTests, ReadCStringReportsAMissingNul)
{
    const uint8_t text[] = {'a', 'b', 0, 'c', 'd'};
    const uint8_t* cursor = text;
    EngineString out;
    // With a NUL found the answer is 1 and the cursor moves past it, to "cd".
    EXPECT_EQ(1, ReadCString(out, cursor, text + sizeof(text)));
    EXPECT_EQ("ab", out);
    EXPECT_EQ(text + 3, cursor);
    // Without one the answer is 0, but the rest is still handed out and the cursor stops at the
    // end.
    EXPECT_EQ(0, ReadCString(out, cursor, text + sizeof(text)));
    EXPECT_EQ("cd", out);
    EXPECT_EQ(text + sizeof(text), cursor);
}

TEST(TypeTreeTests, FirstPathComponent)
{
    EXPECT_EQ(7u, FirstPathComponentLength("m_Speed"));
    // The length runs up to the first dot, or over the whole path when there is none; a leading
    // dot gives 0.
    EXPECT_EQ(6u, FirstPathComponentLength("m_Data.x"));
    EXPECT_EQ(0u, FirstPathComponentLength(".x"));
}

TEST(TypeTreeTests, ByteSwapAlongTheTree)
{
    TypeTree tree;
    BuildTestTree(tree, {
        {0, "Sample", "Base", -1, kAnyChildUsesAlignBytesFlag},
        {1, "SInt16", "m_Short", 2},
        {1, "UInt8", "m_Byte", 1, kAlignBytesFlag},
        {1, "ColorRGBA", "m_Color", 4, 0, 2},
        {2, "unsigned int", "rgba", 4},
        {1, "vector", "m_Values", -1},
        {2, "Array", "Array", -1, 0, 1, true},
        {3, "int", "size", 4},
        {3, "double", "data", 8},
    });
    // The short takes bytes 0 and 1, the byte is at 2 with one byte of padding, the colour is at
    // 4, the count at 8 and two doubles start at 12. Alignment is therefore to 4 bytes, not to the
    // size of the double.
    const uint8_t little[] = {
        0x01, 0x02, 0x03, 0, 0x11, 0x22, 0x33, 0x44,
        2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The colour keeps its four bytes although its child is an "unsigned int"; version 2 of
    // "ColorRGBA" is left in stored order.
    const uint8_t big[] = {
        0x02, 0x01, 0x03, 0, 0x11, 0x22, 0x33, 0x44,
        0, 0, 0, 2, 8, 7, 6, 5, 4, 3, 2, 1, 16, 15, 14, 13, 12, 11, 10, 9};
    std::vector<uint8_t> data(little, little + sizeof(little));
    size_t consumed = 0;
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), data.data(), data.size(), false, &consumed));
    EXPECT_EQ(sizeof(little), consumed);
    EXPECT_EQ(std::vector<uint8_t>(big, big + sizeof(big)), data);
    // The count is now stored as 0, 0, 0, 2, so the true tells the walk to swap it before using
    // it. Read as it stands it would be 0x02000000 elements.
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), data.data(), data.size(), true));
    EXPECT_EQ(std::vector<uint8_t>(little, little + sizeof(little)), data);
    // A count the data cannot hold stops the walk.
    data[8] = 200;
    EXPECT_FALSE(ByteSwapObjectData(TypeTreeIterator(tree), data.data(), data.size(), false));
}
