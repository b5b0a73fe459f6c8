/*
 * Checks the byte format of streamed transfers and how the readers cope with good and bad data.
 * Small structs with a Transfer method are written to a byte vector and read back in native or
 * swapped byte order, and the tests compare the bytes, the fields or the position where reading
 * ended. Counts larger than the data must give one log message and no large allocation. Tests of
 * pointers stored in files install global conversion hooks and remove them at the end. The last
 * test takes the fuzzer's record through both readers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PersistentManagerHooks.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "SerializeTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Expected once for each read that runs out of bounds, even when further fields come after the one
// that failed.
const char* const kCorrupt = "is corrupted! Remove it and launch kemra again!\n[Position out of bounds!]";

struct StringHolder
{
    DECLARE_SERIALIZE(StringHolder)
    EngineString m_Text;
};
template<class TransferFunction>
void StringHolder::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Text, "m_Text");
}

struct PointerHolder
{
    DECLARE_SERIALIZE(PointerHolder)
    PPtr<Object> m_Target;
};
template<class TransferFunction>
void PointerHolder::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Target, "m_Target");
}

// Values of eight and four bytes, so that swapping is seen at two widths.
struct Wide
{
    DECLARE_SERIALIZE_NO_PPTR(Wide)
    uint64_t m_Value = 0;
    float m_Float = 0;
};
template<class TransferFunction>
void Wide::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Float, "m_Float");
}

// m_Values starts with the default memory label, which lets the round trip test see the reader
// replace it.
struct IntArray
{
    DECLARE_SERIALIZE_NO_PPTR(IntArray)
    dynamic_array<int32_t> m_Values{kMemDefault};
    std::vector<EngineString> m_Names;
};
template<class TransferFunction>
void IntArray::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_Names, "m_Names");
}

// A size, that many raw bytes, then a value that reads correctly only if the position after the
// block is right.
struct Typeless
{
    DECLARE_SERIALIZE_NO_PPTR(Typeless)
    std::vector<uint8_t> m_Bytes;
    int32_t m_After = 0;
};
template<class TransferFunction>
void Typeless::Transfer(TransferFunction& transfer)
{
    uint32_t size = (uint32_t)m_Bytes.size();
    // When reading, this replaces size with the stored one, so the vector has to be resized
    // between this call and the one for the data.
    transfer.TransferTypeless(&size, "m_Bytes");
    if constexpr (TransferFunction::kIsReading)
        m_Bytes.resize(size);
    // An empty block passes null, always together with a size of 0 when writing.
    transfer.TransferTypelessData(size, m_Bytes.empty() ? nullptr : m_Bytes.data());
    transfer.Transfer(m_After, "m_After");
}
}

TEST(StreamedTransferTests, StringsKnownAnswers)
{
    // A string is a four-byte length, its characters without a NUL, and zeros up to a multiple of
    // four: hello takes 4 + 5 + 3 = 12 bytes, abcd 4 + 4 = 8 with no padding.
    const struct { const char* text; std::vector<uint8_t> bytes; } cases[] = {
        {"", Bytes({0, 0, 0, 0})},
        {"hello", Bytes({5, 0, 0, 0, 0x68, 0x65, 0x6C, 0x6C, 0x6F, 0, 0, 0})},
        {"abcd", Bytes({4, 0, 0, 0, 'a', 'b', 'c', 'd'})},
    };
    for (const auto& c : cases)
    {
        StringHolder holder;
        holder.m_Text = c.text;
        EXPECT_EQ(c.bytes, WriteBytes(holder)) << c.text;
        StringHolder back;
        EXPECT_EQ(c.bytes.size(), ReadBytes<StreamedReader>(c.bytes, back)) << c.text;
        EXPECT_EQ(EngineString(c.text), back.m_Text);
    }
}

TEST(StreamedTransferTests, PPtrWithoutFileFlagIsTheInstanceIDAndAZeroPathID)
{
    PointerHolder holder;
    holder.m_Target = PPtr<Object>::FromInstanceID(1234);
    // 1234 is 0x04D2, stored low byte first in the four-byte file ID. The eight bytes after it are
    // the path ID.
    const std::vector<uint8_t> expected = Bytes({0xD2, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(expected, WriteBytes(holder));
    PointerHolder back;
    ReadBytes<StreamedReader>(expected, back);
    EXPECT_EQ(1234, back.m_Target.GetInstanceID());
}

TEST(StreamedTransferTests, SwapReaderReversesEachValue)
{
    Wide value;
    // Each value is reversed over its own width: the first eight bytes as one number, then 3F 80
    // 00 00, which is 1.0f as a 32-bit float.
    const std::vector<uint8_t> bytes = Bytes({1, 2, 3, 4, 5, 6, 7, 8, 0x3F, 0x80, 0, 0});
    EXPECT_EQ(12u, ReadBytes<StreamedSwapReader>(bytes, value));
    EXPECT_EQ(0x0102030405060708ull, value.m_Value);
    EXPECT_EQ(1.0f, value.m_Float);
}

TEST(StreamedTransferTests, ArraysAndStringVectorsRoundTripThroughBothReaders)
{
    IntArray value;
    for (int i = 0; i < 100; ++i)
        value.m_Values.push_back(i * 7 - 3);
    value.m_Names = {"a", "", "three"};
    const std::vector<uint8_t> bytes = WriteBytes(value);
    // 4 + 400, then 4 + (4 + 1 + 3) + 4 + (4 + 5 + 3).
    EXPECT_EQ(404u + 4 + 8 + 4 + 12, bytes.size());

    IntArray back;
    EXPECT_EQ(bytes.size(), ReadBytes<StreamedReader>(bytes, back));
    ASSERT_EQ(100u, back.m_Values.size());
    EXPECT_EQ(0, memcmp(value.m_Values.data(), back.m_Values.data(), 400));
    EXPECT_EQ(value.m_Names, back.m_Names);
    // The empty destination took the reader's label.
    EXPECT_EQ(kMemTempAlloc, back.m_Values.get_label());
}

namespace
{
// Plain arrays behind a byte array of any length, so that their bytes start
// at every offset: unaligned for their elements, inside one block or across
// the reader's block boundary.
struct PlainArrays
{
    DECLARE_SERIALIZE_NO_PPTR(PlainArrays)
    std::vector<uint8_t> m_Prefix;
    std::vector<int64_t> m_Wide;
    EngineString m_Text;
    dynamic_array<float> m_Floats{kMemDefault};
    int32_t m_After = 0;
};
template<class TransferFunction>
void PlainArrays::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Prefix, "m_Prefix");
    transfer.Transfer(m_Wide, "m_Wide");
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_Floats, "m_Floats");
    transfer.Transfer(m_After, "m_After");
}

// The size is asserted before the floats are indexed. A failed ASSERT leaves only this helper, and
// the calling test goes on; the prefix length in each message tells which round failed.
void ExpectSameArrays(const PlainArrays& expected, const PlainArrays& read, size_t prefix)
{
    EXPECT_EQ(expected.m_Prefix, read.m_Prefix) << prefix;
    EXPECT_EQ(expected.m_Wide, read.m_Wide) << prefix;
    EXPECT_EQ(expected.m_Text, read.m_Text) << prefix;
    ASSERT_EQ(expected.m_Floats.size(), read.m_Floats.size()) << prefix;
    for (size_t i = 0; i < expected.m_Floats.size(); ++i)
        EXPECT_EQ(expected.m_Floats[i], read.m_Floats[i]) << prefix << " " << i;
    EXPECT_EQ(expected.m_After, read.m_After) << prefix;
}
}

TEST(StreamedTransferTests, PlainArraysReadTheirStoredElementsAtAnyOffsetIntoAnyDestination)
{
    PlainArrays value;
    value.m_Wide = {0x0102030405060708ll, -1, 0x7FFFFFFFFFFFFFFFll};
    value.m_Text = "seventeen letters";
    // Runs from -1 to 0.25 in steps of 0.25, which a float holds exactly.
    for (int i = 0; i < 6; ++i)
        value.m_Floats.push_back(0.25f * (float)i - 1.0f);
    value.m_After = 4321;
    for (size_t prefix = 0; prefix < 300; ++prefix)
    {
        // The fill byte changes with the length and wraps at 256: a prefix of 20 is filled with
        // 260 - 256 = 4.
        value.m_Prefix.assign(prefix, (uint8_t)(prefix * 13));
        const std::vector<uint8_t> bytes = WriteBytes(value);

        PlainArrays fresh;
        EXPECT_EQ(bytes.size(), ReadBytes<StreamedReader>(bytes, fresh)) << prefix;
        ExpectSameArrays(value, fresh, prefix);
        EXPECT_EQ(kMemTempAlloc, fresh.m_Floats.get_label()) << prefix;

        // Destinations that held more than the data store, and less.
        PlainArrays longer;
        // The fields start longer than what is stored, 400 bytes against at most 299 and 40
        // elements against 3, so anything left past the new end would show.
        longer.m_Prefix.assign(400, 9);
        longer.m_Wide.assign(40, 5);
        longer.m_Text.assign(100, 'x');
        longer.m_Floats.resize_initialized(50, 3.0f);
        EXPECT_EQ(bytes.size(), ReadBytes<StreamedReader>(bytes, longer)) << prefix;
        ExpectSameArrays(value, longer, prefix);

        PlainArrays shorter;
        // Here the fields have to grow, from 1 element to 3 and from 2 characters to 17, while
        // m_Prefix starts empty.
        shorter.m_Wide.assign(1, 5);
        shorter.m_Text = "ab";
        shorter.m_Floats.push_back(2.0f);
        EXPECT_EQ(bytes.size(), ReadBytes<StreamedReader>(bytes, shorter)) << prefix;
        ExpectSameArrays(value, shorter, prefix);
    }
}

TEST(StreamedTransferTests, APlainArrayLongerThanTheBytesLeftReadsEmptyWithoutAllocating)
{
    // The count of m_Wide claims 40 elements (320 bytes) where 8 are left; one
    // claims one element too many.
    for (int32_t claimed : {40, 2})
    {
        PlainArrays value;
        value.m_Wide = {7};
        std::vector<uint8_t> bytes = WriteBytes(value);
        ASSERT_EQ(4u + 4 + 8 + 4 + 4 + 4, bytes.size());
        // Keeps the count of the empty prefix, the count of m_Wide and its one element, and drops
        // the later fields.
        bytes.resize(4 + 4 + 8);
        // Position 4 is the count of m_Wide, right after the prefix's count. A claim of 2 needs 16
        // bytes where 8 are left.
        std::memcpy(bytes.data() + 4, &claimed, 4);
        LogCapture log;
        PlainArrays back;
        ReadBytes<StreamedReader>(bytes, back);
        EXPECT_EQ(1u, log.CountContaining(kCorrupt)) << claimed;
        EXPECT_TRUE(back.m_Wide.empty()) << claimed;
        // A capacity of 0 shows that the count was checked against the bytes left before storage
        // was reserved.
        EXPECT_EQ(0u, back.m_Wide.capacity()) << claimed;
    }
}

TEST(StreamedTransferTests, EmptyVectorOfStringsIsFourBytes)
{
    IntArray value;
    // Two empty vectors, of ints and of strings, each stored as just a four-byte count.
    EXPECT_EQ(8u, WriteBytes(value).size());
}

TEST(StreamedTransferTests, TypelessBlockOfSizeZeroReadsOnlyItsSize)
{
    Typeless value;
    value.m_After = 77;
    std::vector<uint8_t> bytes = WriteBytes(value);
    // Four bytes of size and four of m_After, with nothing between them for the empty block.
    ASSERT_EQ(8u, bytes.size());
    Typeless back;
    EXPECT_EQ(8u, ReadBytes<StreamedReader>(bytes, back));
    EXPECT_EQ(77, back.m_After);

    value.m_Bytes = {1, 2, 3, 4, 5};
    bytes = WriteBytes(value);
    // The five raw bytes are padded to eight, so m_After begins at position 12.
    ASSERT_EQ(4u + 8 + 4, bytes.size());
    EXPECT_EQ(bytes.size(), ReadBytes<StreamedReader>(bytes, back));
    EXPECT_EQ(value.m_Bytes, back.m_Bytes);
    EXPECT_EQ(77, back.m_After);
}

TEST(StreamedTransferTests, CountsTheDataCannotHoldAreRangeErrors)
{
    // A 16-byte object whose array claims 0x7FFFFFFF elements.
    const struct { const char* name; std::vector<uint8_t> bytes; } cases[] = {
        {"int array", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0})},
        {"negative count", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0})},
        {"string vector", Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 2, 0, 0, 0, 0, 0, 0, 0})},
    };
    // 0x7FFFFFFF ints would take 0x1FFFFFFFC bytes, more than 32 bits can express, so the size
    // check must not be done on a truncated product. The string row begins with four zero bytes,
    // an empty int array, to reach the count of m_Names.
    for (const auto& c : cases)
    {
        LogCapture log;
        IntArray back;
        ReadBytes<StreamedReader>(c.bytes, back);
        EXPECT_EQ(1u, log.CountContaining(kCorrupt)) << c.name;
        // Behind the count 12 bytes are left, room for 3 ints. Neither the size nor the capacity
        // may come near the claimed count.
        EXPECT_TRUE(back.m_Values.size() <= 3) << c.name;
        EXPECT_TRUE(back.m_Names.empty()) << c.name;
        EXPECT_LT(back.m_Values.capacity(), 16u) << c.name;
    }
    LogCapture log;
    Typeless typeless;
    // The size claims 0xFFFFFFFF bytes where four are left. Typeless resizes its vector to the
    // size it gets back, so m_Bytes stays empty only if the failed check gives back 0.
    ReadBytes<StreamedReader>(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}), typeless);
    EXPECT_EQ(1u, log.CountContaining(kCorrupt));
    EXPECT_TRUE(typeless.m_Bytes.empty());
}

namespace
{
// Stands in for the persistent manager's conversions of the file in use.
struct FakeFileIdentifiers
{
    // Maps instance ID n to file index 1 and path ID n * 0x100000000, and 0 to a null pair. With
    // the number in the upper half, 6 becomes 0x600000000, so code that cut the path ID to 32 bits
    // or swapped its halves separately would lose it.
    static LocalSerializedObjectIdentifier ToLocal(int32_t instanceID)
    {
        LocalSerializedObjectIdentifier identifier;
        identifier.localSerializedFileIndex = instanceID == 0 ? 0 : 1;
        identifier.localIdentifierInFile = instanceID == 0 ? 0 : (int64_t)instanceID * 0x100000000ll;
        return identifier;
    }
    // The inverse of ToLocal for file index 1; any other index gives instance ID 0.
    static int32_t ToInstanceID(const LocalSerializedObjectIdentifier& identifier)
    {
        return identifier.localSerializedFileIndex == 1 ? (int32_t)(identifier.localIdentifierInFile >> 32) : 0;
    }
};

struct ResolvedHolder
{
    DECLARE_SERIALIZE(ResolvedHolder)
    ResolvedPPtr<Object> m_Target;
};
template<class TransferFunction>
void ResolvedHolder::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Target, "m_Target");
}
}

TEST(StreamedTransferTests, FileFlagConvertsPPtrsThroughThePersistentManager)
{
    PersistentManagerHooks hooks = {};
    hooks.instanceIDToLocalIdentifier = FakeFileIdentifiers::ToLocal;
    hooks.localIdentifierToInstanceID = FakeFileIdentifiers::ToInstanceID;
    SetPersistentManagerHooks(&hooks);

    PointerHolder holder;
    holder.m_Target = PPtr<Object>::FromInstanceID(6);
    const std::vector<uint8_t> bytes = WriteBytes(holder, kReadWriteFromSerializedFile);
    EXPECT_EQ(Bytes({1, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0}), bytes);
    PointerHolder back;
    ReadBytes<StreamedReader>(bytes, back, kReadWriteFromSerializedFile);
    EXPECT_EQ(6, back.m_Target.GetInstanceID());
    // Without the flag the file ID is the instance ID and the path ID is dropped.
    ReadBytes<StreamedReader>(bytes, back);
    EXPECT_EQ(1, back.m_Target.GetInstanceID());
    // Big-endian: both members swapped, the path ID as one 64-bit value.
    ReadBytes<StreamedSwapReader>(Bytes({0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0}), back, kReadWriteFromSerializedFile);
    EXPECT_EQ(6, back.m_Target.GetInstanceID());
    // The hooks are global and point at functions of this test, so they are removed before later
    // tests transfer pointers.
    SetPersistentManagerHooks(nullptr);
}

namespace
{
// A conversion that answers an object for every stored pair, null ones too.
int32_t AnswerEveryPair(const LocalSerializedObjectIdentifier&)
{
    // Not 0 even for a null pair, so a pointer that reads as 0 cannot have got its value here.
    return 42;
}
}

TEST(StreamedTransferTests, StoredPathIDZeroReadsAsNullWithoutTheConversion)
{
    PersistentManagerHooks hooks = {};
    hooks.instanceIDToLocalIdentifier = FakeFileIdentifiers::ToLocal;
    hooks.localIdentifierToInstanceID = AnswerEveryPair;
    SetPersistentManagerHooks(&hooks);
    PointerHolder back;
    // File ID 3, path ID 0: null whatever file it names, in either byte order.
    back.m_Target = PPtr<Object>::FromInstanceID(6);
    // The pointer holds 6 beforehand, so a 0 afterwards was stored by the read and not left over.
    ReadBytes<StreamedReader>(Bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), back, kReadWriteFromSerializedFile);
    EXPECT_EQ(0, back.m_Target.GetInstanceID());
    back.m_Target = PPtr<Object>::FromInstanceID(6);
    ReadBytes<StreamedSwapReader>(Bytes({0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0}), back, kReadWriteFromSerializedFile);
    EXPECT_EQ(0, back.m_Target.GetInstanceID());
    // Any other path ID is converted.
    ReadBytes<StreamedReader>(Bytes({3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}), back, kReadWriteFromSerializedFile);
    // The stored path ID is 0x100000000, whose low 32 bits are 0. A null check on those bits alone
    // would wrongly skip the conversion.
    EXPECT_EQ(42, back.m_Target.GetInstanceID());
    SetPersistentManagerHooks(nullptr);
}

TEST(StreamedTransferTests, ResolvedPPtrStreamsTwelveBytesAndResolvesOnRead)
{
    ResolvedHolder holder;
    // An empty pointer takes the same room as a PPtr, four bytes of file ID and eight of path ID.
    EXPECT_EQ(Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), WriteBytes(holder));
    // An ID no object has resolves to null.
    ResolvedHolder back;
    // No file flag is passed, so the first word, 0x7FFFFFFE, is taken as an instance ID.
    ReadBytes<StreamedReader>(Bytes({0xFE, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0}), back);
    EXPECT_EQ(nullptr, back.m_Target.Get());
}

namespace
{
struct Flags
{
    DECLARE_SERIALIZE_NO_PPTR(Flags)
    bool m_One = false;
};
template<class TransferFunction>
void Flags::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_One, "m_One");
    // Pads the single byte of the bool to four.
    transfer.Align();
}
}

TEST(StreamedTransferTests, AnyStoredByteReadsAsAValidBool)
{
    Flags flags;
    ReadBytes<StreamedReader>(Bytes({0x7F, 0, 0, 0}), flags);
    EXPECT_TRUE(flags.m_One);
    // EXPECT_TRUE alone could pass with 0x7F in memory. Copying the byte out shows what is really
    // stored, and a valid bool holds exactly 1.
    uint8_t raw;
    memcpy(&raw, &flags.m_One, 1);
    EXPECT_EQ(1, raw);
}

#include "Tests/fuzz/TransferFuzzSupport.h"
#include "Tools/SerializedFileWriter/TypeTreeWriter.h"

// The fuzzer's seeds are whole records in both byte orders: both readers take
// them without a complaint and end exactly at their end.
TEST(StreamedTransferTests, FuzzSeedsAreWholeRecords)
{
    TransferFuzzRecord written;
    TypeTree tree;
    GenerateFuzzRecordTree(written, tree);
    const std::vector<uint8_t> little = WriteFuzzRecord(written);
    // The swap works in place and follows the tree to find the width of each value, so it needs a
    // copy; the little-endian bytes are used again below.
    std::vector<uint8_t> big = little;
    ASSERT_TRUE(ByteSwapObjectData(TypeTreeIterator(tree), big.data(), big.size(), false));
    for (bool swapped : {false, true})
    {
        const std::vector<uint8_t>& bytes = swapped ? big : little;
        LogCapture log;
        TransferFuzzRecord record;
        // Cleared so that the comparisons below rest on what the reader stored and not on what the
        // constructor left in these fields.
        record.m_Names.clear();
        record.m_Color32 = ColorRGBA32(0, 0, 0, 0);
        const uint64_t end = swapped ? ReadBytes<StreamedSwapReader>(bytes, record) : ReadBytes<StreamedReader>(bytes, record);
        EXPECT_EQ(0u, log.Count()) << swapped;
        EXPECT_EQ(bytes.size(), end) << swapped;
        EXPECT_EQ(written.m_Names, record.m_Names) << swapped;
        EXPECT_EQ(written.m_Color32, record.m_Color32) << swapped;
        // A record read from either byte order must write the same little-endian bytes, which also
        // covers the fields not compared by name above.
        EXPECT_EQ(little, WriteFuzzRecord(record)) << swapped;
    }
}
