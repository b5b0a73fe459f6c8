/*
 * Writes a record in native byte order, turns its bytes around in place with the help of a type
 * tree, and reads them back through StreamedSwapReader. SwapRecord supplies the bytes, while
 * BuildSwapRecordTree describes the same layout by hand for ByteSwapObjectData. The two have to
 * agree field by field, since the swap sees the tree and the reader sees Transfer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/PPtr.h"
#include "SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

namespace
{
struct SwapRecord
{
    DECLARE_SERIALIZE(SwapRecord)
    int32_t m_Int = 0;
    EngineString m_Name;
    std::vector<uint32_t> m_Words;
    PPtr<Object> m_Target;
    Vector3f m_Position;
    ColorRGBA32 m_Color;
    int64_t m_Long = 0;
    uint16_t m_Short = 0;
    double m_Double = 0;
};
template<class TransferFunction>
void SwapRecord::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Int, "m_Int");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Words, "m_Words");
    transfer.Transfer(m_Target, "m_Target");
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Long, "m_Long");
    transfer.Transfer(m_Short, "m_Short");
    // The pad after the two-byte m_Short has its counterpart in the tree as kAlignBytesFlag on
    // that node. Changing one without the other shifts m_Double for the swap or for the reader.
    transfer.Align();
    transfer.Transfer(m_Double, "m_Double");
}

// The record's layout as the type-tree generator describes it.
void BuildSwapRecordTree(TypeTree& tree)
{
    // Byte sizes of -1 mark nodes whose length depends on the data, such as the string and the
    // vector.
    BuildTestTree(tree, {
        {0, "SwapRecord", "Base", -1, kAnyChildUsesAlignBytesFlag},
        {1, "int", "m_Int", 4},
        {1, "string", "m_Name", -1, kAlignBytesFlag | kAnyChildUsesAlignBytesFlag},
        {2, "Array", "Array", -1, kAlignBytesFlag, 1, true},
        {3, "int", "size", 4},
        {3, "char", "data", 1},
        {1, "vector", "m_Words", -1},
        {2, "Array", "Array", -1, 0, 1, true},
        {3, "int", "size", 4},
        {3, "unsigned int", "data", 4},
        {1, "PPtr<Object>", "m_Target", 12, 0x1},
        {2, "int", "m_FileID", 4, 0x1},
        {2, "SInt64", "m_PathID", 8, 0x1},
        {1, "Vector3f", "m_Position", 12},
        {2, "float", "x", 4},
        {2, "float", "y", 4},
        {2, "float", "z", 4},
        {1, "ColorRGBA", "m_Color", 4, 0, 2},
        {2, "unsigned int", "rgba", 4},
        {1, "SInt64", "m_Long", 8},
        {1, "UInt16", "m_Short", 2, kAlignBytesFlag},
        {1, "double", "m_Double", 8},
    });
}
}

TEST(SwapReaderTests, ReadsDataSwappedAlongItsTreeAsThePlainReaderReadsTheOriginal)
{
    SwapRecord record;
    record.m_Int = -123456;
    record.m_Name = "swapped";
    // Bytes that differ within a word make a wrong byte order visible, which a word such as 0
    // would hide.
    record.m_Words = {0x01020304u, 0xA0B0C0D0u, 7};
    record.m_Target = PPtr<Object>::FromInstanceID(0x1234);
    record.m_Position = Vector3f(1.5f, -2.25f, 1e10f);
    record.m_Color = ColorRGBA32(1, 2, 3, 4);
    record.m_Long = -0x0102030405060708ll;
    record.m_Short = 0xBEEF;
    record.m_Double = 3.141592653589793;
    std::vector<uint8_t> bytes = WriteBytes(record);

    TypeTree tree;
    BuildSwapRecordTree(tree);
    size_t consumed = 0;
    // The swap works in place. The false says that the array counts are still in native order when
    // the walk reads them.
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), bytes.data(), bytes.size(), false, &consumed));
    EXPECT_EQ(bytes.size(), consumed);
    EXPECT_NE(WriteBytes(record), bytes);

    LogCapture log;
    SwapRecord back;
    // Ending exactly at the last byte shows that padding and array lengths were followed too, not
    // just the values.
    EXPECT_EQ(bytes.size(), ReadBytes<StreamedSwapReader>(bytes, back));
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(record.m_Int, back.m_Int);
    EXPECT_EQ(record.m_Name, back.m_Name);
    EXPECT_EQ(record.m_Words, back.m_Words);
    EXPECT_EQ(record.m_Target, back.m_Target);
    EXPECT_EQ(record.m_Position, back.m_Position);
    EXPECT_EQ(record.m_Color, back.m_Color);
    EXPECT_EQ(record.m_Long, back.m_Long);
    EXPECT_EQ(record.m_Short, back.m_Short);
    EXPECT_EQ(record.m_Double, back.m_Double);
}
