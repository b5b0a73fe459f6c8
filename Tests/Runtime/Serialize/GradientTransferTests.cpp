/*
 * Checks that a Gradient written to a byte stream comes back unchanged through the plain,
 * byte-swapped and type-tree readers, and that the generated tree describes the same layout. The
 * tests start from the gradient made by RedToBlue; those that stream it either look at fixed byte
 * offsets or change bytes before reading back. SameGradient decides equality, and GradientThenInt
 * puts a field behind the gradient to show where a reader stops.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Core/Math/Gradient.h"
#include "Tests/Runtime/Serialize/SerializeTestSupport.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"

namespace
{
// The times 0x1234 and 0xABCD have unequal high and low bytes, so a wrong byte order changes the
// value and shows in a comparison.
Gradient RedToBlue()
{
    Gradient gradient;
    gradient.m_Keys[0] = ColorRGBA32(255, 0, 0, 255);
    gradient.m_Keys[1] = ColorRGBA32(0, 0, 255, 128);
    gradient.m_ColorTimes[0] = 0;
    gradient.m_ColorTimes[1] = 0x1234;
    gradient.m_AlphaTimes[0] = 0;
    gradient.m_AlphaTimes[1] = 0xABCD;
    gradient.m_NumColorKeys = 2;
    gradient.m_NumAlphaKeys = 2;
    return gradient;
}

// Field by field: the struct has two bytes of padding that no transfer touches.
bool SameGradient(const Gradient& a, const Gradient& b)
{
    // All key and time slots are compared, not just the two in use, so a reader has to restore the
    // unused ones too.
    return std::memcmp(a.m_Keys, b.m_Keys, sizeof(a.m_Keys)) == 0
        && std::memcmp(a.m_ColorTimes, b.m_ColorTimes, sizeof(a.m_ColorTimes)) == 0
        && std::memcmp(a.m_AlphaTimes, b.m_AlphaTimes, sizeof(a.m_AlphaTimes)) == 0
        && a.m_NumColorKeys == b.m_NumColorKeys && a.m_NumAlphaKeys == b.m_NumAlphaKeys;
}

// A gradient followed by a field, so a reader must step over the padding.
struct GradientThenInt
{
    static const char* GetTypeString() { return "GradientThenInt"; }
    Gradient m_Gradient;
    int m_After = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Gradient, "m_Gradient");
        transfer.Transfer(m_After, "m_After");
    }
};
}

TEST(GradientTransferTests, StreamsSixtyEightBytesInFieldOrder)
{
    Gradient gradient = RedToBlue();
    std::vector<uint8_t> bytes = WriteBytes(gradient);
    // Eight colours of 4 bytes, eight colour times and eight alpha times of 2, two counts and two
    // padding bytes: 32 + 16 + 16 + 2 + 2 = 68.
    ASSERT_EQ(bytes.size(), 68u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8), Bytes({255, 0, 0, 255, 0, 0, 255, 128}));
    EXPECT_EQ(bytes[32 + 2], 0x34);   // ctime1, little-endian
    EXPECT_EQ(bytes[32 + 3], 0x12);
    EXPECT_EQ(bytes[48 + 2], 0xCD);   // atime1
    EXPECT_EQ(bytes[64], 2);
    EXPECT_EQ(bytes[65], 2);
    EXPECT_EQ(bytes[66], 0);          // padding to 4
    EXPECT_EQ(bytes[67], 0);

    Gradient back;
    EXPECT_EQ(ReadBytes<StreamedReader>(bytes, back), 68u);
    EXPECT_TRUE(SameGradient(back, gradient));
}

TEST(GradientTransferTests, SwappedStreamSwapsTimesButKeepsColourBytes)
{
    Gradient gradient = RedToBlue();
    std::vector<uint8_t> bytes = WriteBytes(gradient);
    // Bytes 32 to 63 hold both time arrays. Swapping each pair turns 34 12 into 12 34, as a
    // machine of the other byte order would write 0x1234; colours and counts are single bytes here
    // and stay.
    for (size_t time = 32; time < 64; time += 2)
        std::swap(bytes[time], bytes[time + 1]);

    Gradient back;
    ReadBytes<StreamedSwapReader>(bytes, back);
    EXPECT_TRUE(SameGradient(back, gradient));
}

TEST(GradientTransferTests, ReadRepairsKeyCountsOutOfRange)
{
    Gradient gradient = RedToBlue();
    std::vector<uint8_t> bytes = WriteBytes(gradient);
    bytes[64] = 200;   // colour keys above 8
    bytes[65] = 1;     // a single alpha key

    Gradient back;
    ReadBytes<StreamedReader>(bytes, back);
    // 200 is cut to 8. The single alpha key is raised to 2, and the times become 0 and 65535, the
    // full range, in place of the 0xABCD in the stream.
    EXPECT_EQ(back.m_NumColorKeys, 8);
    EXPECT_EQ(back.m_NumAlphaKeys, 2);
    EXPECT_EQ(back.m_AlphaTimes[0], 0);
    EXPECT_EQ(back.m_AlphaTimes[1], 65535);
}

TEST(GradientTransferTests, TypeTreeNamesEveryFieldAndAlignsAfterTheCounts)
{
    Gradient gradient = RedToBlue();
    TypeTree tree;
    GenerateRecordTree(gradient, tree);
    TypeTreeIterator root(tree);
    EXPECT_STREQ(root.GetTypeName(), "GradientNEW");
    // 8 colours + 8 colour times + 8 alpha times + 2 counts, since each array element is a field
    // of its own.
    EXPECT_EQ(root.ChildCount(), 26u);

    TypeTreeIterator key0 = root.FirstChild();
    EXPECT_STREQ(key0.GetName(), "key0");
    EXPECT_STREQ(key0.GetTypeName(), "ColorRGBA");
    EXPECT_EQ(key0.GetNode().m_Version, 2);
    EXPECT_EQ(key0.GetNode().m_MetaFlag & kHideInEditorMask, kHideInEditorMask);
    EXPECT_STREQ(key0.FirstChild().GetName(), "rgba");
    EXPECT_STREQ(key0.FirstChild().GetTypeName(), "unsigned int");

    TypeTreeIterator field = key0;
    // Eight steps lead from key0 past key7 to the first time.
    for (int i = 0; i < 8; ++i)
        field = field.NextSibling();
    EXPECT_STREQ(field.GetName(), "ctime0");
    EXPECT_STREQ(field.GetTypeName(), "UInt16");
    EXPECT_EQ(field.GetNode().m_ByteSize, 2);

    TypeTreeIterator last = root.LastChild();
    EXPECT_STREQ(last.GetName(), "m_NumAlphaKeys");
    EXPECT_STREQ(last.GetTypeName(), "UInt8");
    EXPECT_NE(last.GetNode().m_MetaFlag & kAlignBytesFlag, 0u);
    EXPECT_NE(root.GetNode().m_MetaFlag & kAnyChildUsesAlignBytesFlag, 0u);

}

TEST(GradientTransferTests, EveryReaderStepsOverThePaddingToTheNextField)
{
    GradientThenInt record;
    record.m_Gradient = RedToBlue();
    // Four different bytes, so a reader that starts this field at a wrong offset gets another
    // value.
    record.m_After = 0x01020304;
    std::vector<uint8_t> bytes = WriteBytes(record);
    // The gradient's 68 bytes plus 4 for the int, which starts at 68 and not at 66 where the
    // counts end.
    ASSERT_EQ(bytes.size(), 72u);

    GradientThenInt plain;
    ReadBytes<StreamedReader>(bytes, plain);
    EXPECT_TRUE(SameGradient(plain.m_Gradient, record.m_Gradient));
    EXPECT_EQ(plain.m_After, 0x01020304);

    TypeTree tree;
    GenerateRecordTree(record, tree);
    GradientThenInt viaTree;
    EXPECT_EQ(ReadWithTypeTree(tree, bytes, viaTree), 72u);
    EXPECT_TRUE(SameGradient(viaTree.m_Gradient, record.m_Gradient));
    EXPECT_EQ(viaTree.m_After, 0x01020304);
}
