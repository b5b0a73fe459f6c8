/*
 * Writes test objects to bytes and reads them back through the plain reader, the swapping reader
 * and the type-tree reader, expecting equal data. The tree comes from the object itself, from a
 * stored copy of that tree, or from a deliberately different layout. ReadWithTree sets up a tree
 * reader and hands it to ReadObject, which runs the transfer over a memory cache. The fixture
 * prepares the registries before each test and owns the objects made during it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/MainThread.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "SerializeTestObjects.h"
#include "SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

namespace
{
// The test class as an older build stored it: an extra field since dropped,
// "m_Int" under its former name "m_OldInt", "m_Short" as an "int", and no
// "m_Last" yet.
struct OldTestObjectLayout
{
    // Answers the real class's name, because the rename from "m_OldInt" is registered under
    // "SerializeTestObject".
    static const char* GetTypeString() { return "SerializeTestObject"; }
    // A reference, so the source object has to outlive this layout.
    SerializeTestObject& o;
    EngineString m_Dropped = "dropped";
    int32_t m_WideShort = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(o.m_Flag, "m_Flag");
        transfer.Transfer(m_Dropped, "m_Dropped");
        transfer.Transfer(o.m_Byte, "m_Byte");
        transfer.Align();
        // Copied just before the transfer, so the data hold the current m_Short widened to four
        // bytes. Nothing is copied back, which makes this layout fit for writing and for
        // generating a tree, not for filling the object.
        m_WideShort = o.m_Short;
        transfer.Transfer(m_WideShort, "m_Short");
        transfer.Transfer(o.m_Int, "m_OldInt");
        transfer.Transfer(o.m_UInt, "m_UInt");
        transfer.Transfer(o.m_Long, "m_Long");
        transfer.Transfer(o.m_Float, "m_Float");
        transfer.Transfer(o.m_Double, "m_Double");
        transfer.Transfer(o.m_Name, "m_Name");
        transfer.Transfer(o.m_Names, "m_Names");
        transfer.Transfer(o.m_Table, "m_Table");
        transfer.Transfer(o.m_Strong, "m_Strong", kStrongPPtrMask);
        transfer.Transfer(o.m_Weak, "m_Weak");
        transfer.Transfer(o.m_Links, "m_Links", kStrongPPtrMask);
        transfer.Transfer(o.m_Bytes, "m_Bytes");
        transfer.Align();
        transfer.Transfer(o.m_Words, "m_Words");
        transfer.Transfer(o.m_Hash, "m_Hash");
        transfer.Transfer(o.m_V2, "m_V2");
        transfer.Transfer(o.m_V3, "m_V3");
        transfer.Transfer(o.m_V4, "m_V4");
        transfer.Transfer(o.m_Rotation, "m_Rotation");
        transfer.Transfer(o.m_Color, "m_Color");
        transfer.Transfer(o.m_Color32, "m_Color32");
        transfer.Transfer(o.m_Rect, "m_Rect");
        transfer.Transfer(o.m_Matrix, "m_Matrix");
        transfer.Transfer(o.m_Bounds, "m_Bounds");
        transfer.Transfer(o.m_Mask, "m_Mask");
        transfer.Transfer(o.m_Packed, "m_Packed");
        transfer.Transfer(o.m_Curve, "m_Curve");
        transfer.Transfer(o.m_Resource, "m_Resource");
        transfer.TransferStreamingInfo("m_Streaming", o.m_Streaming);
        // The size goes out first through a local, as TransferTypeless takes its address; the same
        // count then bounds the raw data.
        uint32_t size = (uint32_t)o.m_Typeless.size();
        transfer.TransferTypeless(&size, "m_Typeless");
        transfer.TransferTypelessData(size, o.m_Typeless.data());
    }
};

std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& data)
{
    return std::vector<uint8_t>(data.begin(), data.end());
}

// Reads `object` from `bytes` with `reader`, set up over them; answers the final position.
template<class Reader>
uint64_t ReadObject(Reader& reader, CachedReader& cache, const std::vector<uint8_t>& bytes, Object& object)
{
    // MemoryCacheReader is set up over a dynamic_array, hence the copy. The buffer and the source
    // are locals, so the cache has to be ended before this method returns.
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    // `cache` must be the one belonging to `reader`, since the transfer pulls its bytes from
    // there. InitRead comes before the transfer and End after it.
    cache.InitRead(source, 0, bytes.size());
    object.VirtualRedirectTransfer(reader);
    return cache.End();
}

uint64_t ReadWithTree(const TypeTree& tree, const std::vector<uint8_t>& bytes, Object& object, TransferInstructionFlags flags)
{
    TypeTreeReader reader;
    // SetupRead ties the reader to the tree and answers its cache, so it has to run before
    // ReadObject. kSwapEndianess in `flags` tells it that the data are in the opposite byte order.
    CachedReader& cache = reader.SetupRead(TypeTreeIterator(tree), 0, bytes.size(), flags, kMemBaseObject);
    return ReadObject(reader, cache, bytes, object);
}

class TypeTreeRoundTripTests : public testing::Test
{
protected:
    void SetUp() override
    {
        SetCurrentThreadAsMainThread();
        // The registries are created first, so that the conversions registered next have somewhere
        // to go.
        CreateTypeTreeReaderRegistries();
        RegisterTypeTreeConversions();
    }
    void TearDown() override
    {
        // Runs even when an ASSERT ends a test early, so tests must not delete what Make gave
        // them.
        for (Object* object : m_Objects)
            DeleteObject(object);
    }
    SerializeTestObject* Make()
    {
        SerializeTestObject* object = NewTestObject<SerializeTestObject>();
        m_Objects.push_back(object);
        return object;
    }
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(TypeTreeRoundTripTests, AllReadersAgree)
{
    SerializeTestObject* source = Make();
    source->Fill(3);
    dynamic_array<uint8_t> written(kMemDefault);
    WriteObjectToVector(*source, written, 0);
    const std::vector<uint8_t> little = ToVector(written);
    TypeTree tree;
    // Generated with the same flags, 0, as the write above; the tree must describe exactly these
    // bytes.
    GenerateTypeTree(*source, tree, 0);

    LogCapture log;
    SerializeTestObject* streamed = Make();
    ReadObjectFromVector(*streamed, written, 0);
    EXPECT_TRUE(streamed->SameData(*source));

    // Big-endian bytes made along the tree; the 32-bit colour stays in stored order.
    std::vector<uint8_t> big = little;
    size_t walked = 0;
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), big.data(), big.size(), false, &walked));
    EXPECT_EQ(little.size(), walked);
    EXPECT_NE(little, big);
    SerializeTestObject* swapped = Make();
    // This reader gets no tree: it follows the object's own Transfer and swaps each value as it
    // goes.
    StreamedSwapReader swapReader(0, kMemBaseObject);
    EXPECT_EQ(big.size(), ReadObject(swapReader, swapReader.GetCachedReader(), big, *swapped));
    EXPECT_TRUE(swapped->SameData(*source));

    SerializeTestObject* ownTree = Make();
    ReadWithTree(tree, little, *ownTree, 0);
    EXPECT_TRUE(ownTree->SameData(*source));
    SerializeTestObject* ownTreeSwapped = Make();
    ReadWithTree(tree, big, *ownTreeSwapped, kSwapEndianess);
    EXPECT_TRUE(ownTreeSwapped->SameData(*source));

    // Through every stored form of the tree, in both byte orders.
    for (int version : {5, 9, 11, 15})
    {
        for (bool bigEndian : {false, true})
        {
            dynamic_array<uint8_t> stored(kMemTempAlloc);
            WriteTypeTree(tree, version, bigEndian, stored);
            const uint8_t* cursor = stored.data();
            TypeTree read;
            ASSERT_TRUE(read.Read(cursor, stored.data() + stored.size(), version, bigEndian)) << version;
            ASSERT_TRUE(CompareTypeTrees(TypeTreeIterator(tree), TypeTreeIterator(read))) << version;
            SerializeTestObject* fromStored = Make();
            // The tree and the object data share one byte order here, yet each is told separately:
            // Read takes a bool, the reader takes a flag.
            ReadWithTree(read, bigEndian ? big : little, *fromStored, bigEndian ? (TransferInstructionFlags)kSwapEndianess : 0u);
            EXPECT_TRUE(fromStored->SameData(*source)) << version << " " << bigEndian;
        }
    }
    // The capture has been open since before the first read, so a warning from any of the readers
    // above fails the test.
    EXPECT_EQ(0u, log.Count());
}

TEST_F(TypeTreeRoundTripTests, ChangedStoredTreeDropsRenamesConvertsAndKeepsMissing)
{
    RegisterFieldRename("SerializeTestObject", "m_OldInt", "m_Int");
    SerializeTestObject* source = Make();
    source->Fill(5);
    // `old` refers to the source, so its values are the filled ones, laid out in the old order and
    // types.
    OldTestObjectLayout old{*source};
    TypeTree oldTree;
    GenerateRecordTree(old, oldTree);
    const std::vector<uint8_t> bytes = WriteBytes(old);

    for (bool bigEndian : {false, true})
    {
        std::vector<uint8_t> data = bytes;
        if (bigEndian)
        {
            ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(oldTree), data.data(), data.size(), false));
        }
        SerializeTestObject* read = Make();
        // Set before the read; a reader that reset absent fields would lose the 77.
        read->m_Last = 77;
        LogCapture log;
        ReadWithTree(oldTree, data, *read, bigEndian ? (TransferInstructionFlags)kSwapEndianess : 0u);
        EXPECT_EQ(0u, log.Count());
        EXPECT_EQ(77, read->m_Last) << "a field the data lack keeps its value";
        // The stored data have no m_Last, so it is evened out here to let SameData compare
        // everything else.
        read->m_Last = source->m_Last;
        EXPECT_EQ(source->m_Int, read->m_Int);
        EXPECT_EQ(source->m_Short, read->m_Short);
        EXPECT_TRUE(read->SameData(*source)) << bigEndian;
    }
}

TEST_F(TypeTreeRoundTripTests, VersionOneBitFieldWidensItsHighBit)
{
    // The two values differ just in bit 5. With it set, 0x0021 is read as 0xFFFF0021, the upper
    // sixteen bits filled; without it, 0x0001 stays as it is.
    for (uint32_t bits : {0x0021u, 0x0001u})
    {
        BitField stored;
        stored.m_Bits = bits;
        One<BitField> source;
        source.m_Value = stored;
        TypeTree tree;
        GenerateRecordTree(source, tree);
        TypeTreeIterator field = TypeTreeIterator(tree).FirstChild();
        ASSERT_STREQ("BitField", field.GetTypeName());
        EXPECT_EQ(2, field.GetNode().m_Version);
        // Only the tree is marked as version 1. The bytes are still written as usual, so the
        // widening comes from the stored version number.
        tree.Nodes()[field.GetPosition()].m_Version = 1;
        One<BitField> read;
        ReadWithTypeTree(tree, WriteBytes(source), read);
        EXPECT_EQ(bits == 0x21 ? 0xFFFF0021u : 0x0001u, read.m_Value.m_Bits);
    }
}

TEST_F(TypeTreeRoundTripTests, PointerToAnotherClassIsStillRead)
{
    SerializeTestObject* source = Make();
    source->Fill(2);
    dynamic_array<uint8_t> written(kMemDefault);
    WriteObjectToVector(*source, written, 0);
    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    // "m_Weak" stored as a pointer to another class.
    TypeTreeIterator weak = TypeTreeIterator(tree).FirstChild();
    // Walks the root's direct children and relies on one being named "m_Weak"; there is no check
    // for the end.
    while (strcmp(weak.GetName(), "m_Weak") != 0)
        weak = weak.NextSibling();
    // Interning into the node's own type offset renames the stored type while its size, children
    // and bytes stay the same.
    tree.InternString(tree.Nodes()[weak.GetPosition()].m_TypeStrOffset, "PPtr<Texture2D>");
    SerializeTestObject* read = Make();
    ReadWithTree(tree, ToVector(written), *read, 0);
    EXPECT_EQ(source->m_Weak, read->m_Weak);
}
