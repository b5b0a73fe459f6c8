/*
 * Checks how a ClipMuscleConstant is stored: its exact bytes, its round trip through the streamed
 * and the type tree readers, and its handling of surplus, oversized and older data. The helpers
 * carry the flow: FillConstant sets up a constant, WriteConstant turns it into bytes,
 * StreamConstant or ReadConstantWithTree loads them into a fresh constant, and ExpectFilled
 * compares the result with what FillConstant set. A reader or writer must be given the chain's
 * allocator before Transfer runs, since arrays and nested objects are placed there. Several tests
 * patch the bytes at fixed offsets, so a change of layout means updating those numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Animator/kinetra/ClipMuscleConstant.h"
#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Tests/Runtime/Animation/AnimationTransferSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using kinetra::memory::ChainedAllocator;

// A constant in a chained allocator, as a clip keeps one.
struct ConstantInChain
{
    // Declared first because members are initialised in this order and the constant is placed in
    // this allocator's memory. The constant must not be deleted; nothing here runs its destructor.
    ChainedAllocator allocator;
    ClipMuscleConstant* constant;

    ConstantInChain() : constant(new (allocator.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant()) {}
};

// Copies the bytes because the offset need not be aligned for T. The whole value must lie within
// the vector.
template<class T>
T ReadAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value;
    memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Not a pure read of the chain: a constant without a clip has one after the transfer, which is why
// the chain is not const. Writing has to be completed before the buffer is copied out.
std::vector<uint8_t> WriteConstant(ConstantInChain& chain)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer;
    writer.SetAllocator(&chain.allocator);
    writer.GetCachedWriter().InitWrite(sink);
    chain.constant->Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// Returns the reader's final position, which equals the byte count when everything was consumed.
template<class TReader>
uint64_t StreamConstant(const std::vector<uint8_t>& bytes, ConstantInChain& chain)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    TReader reader(0, kMemTempAlloc);
    reader.SetAllocator(&chain.allocator);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    chain.constant->Transfer(reader);
    return reader.GetCachedReader().End();
}

// Describes the layout from a default constant, so the tree does not depend on the values a test
// stores. The Begin and End pair makes the constant the root node, whose version a test later
// changes.
void TreeOfConstant(TypeTree& tree)
{
    ConstantInChain chain;
    tree.Reset();
    TypeTreeGenerator generator(tree, 0, chain.constant, sizeof(ClipMuscleConstant));
    generator.SetAllocator(&chain.allocator);
    generator.BeginTransfer("Base", "ClipMuscleConstant", chain.constant, kNoTransferFlags);
    chain.constant->Transfer(generator);
    generator.EndTransfer();
}

// Opens the same root, "Base", that TreeOfConstant creates, then lets the tree guide the transfer.
// The returned position can fall short of the byte count, since trailing padding is not read.
uint64_t ReadConstantWithTree(const TypeTree& tree, const std::vector<uint8_t>& bytes, ConstantInChain& chain)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    TypeTreeReader reader;
    reader.SetupRead(TypeTreeIterator(tree), 0, bytes.size(), 0, kMemTempAlloc).InitRead(source, 0, bytes.size());
    reader.SetAllocator(&chain.allocator);
    reader.BeginTransfer("Base", "ClipMuscleConstant", nullptr, true);
    chain.constant->Transfer(reader);
    reader.EndTransfer();
    return reader.GetCachedReader().End();
}

// Sets the last element of each fixed array it touches, such as 51 of 52 and 154 of 155, so a
// transfer that stops short or shifts shows up. A failed ASSERT leaves only this function, not the
// calling test.
void FillConstant(ClipMuscleConstant& constant, ChainedAllocator& allocator)
{
    constant.m_StartTime = 0.25f;
    constant.m_StopTime = 2.5f;
    constant.m_AverageAngularSpeed = 3.0f;
    constant.m_StartX.t = {1.0f, 2.0f, 3.0f, 0.0f};
    constant.m_DeltaPose.m_GoalArray[3].m_WeightR = 0.75f;
    constant.m_DeltaPose.m_RightHandPose.m_DoFArray[19] = -0.5f;
    constant.m_DeltaPose.m_DoFArray[51] = 0.125f;
    constant.m_DeltaPose.m_TDoFArray[6] = {4.0f, 5.0f, 6.0f, 7.0f};
    constant.m_IndexArray[0] = 3;
    constant.m_IndexArray[154] = 7;
    const ValueDelta deltas[2] = {{1.0f, 2.0f}, {-3.0f, 4.0f}};
    ASSERT_TRUE(constant.m_ValueArrayDelta.Assign(deltas, 2, &allocator));
    constant.m_LoopTime = true;
    constant.m_HeightFromFeet = true;
    // The clip comes from the same allocator as the constant, and Set reports whether the distance
    // between them can be stored as an offset.
    Clip* clip = new (allocator.Allocate(sizeof(Clip), 4)) Clip();
    ASSERT_TRUE(constant.m_Clip.Set(clip));
    const uint32_t stream[3] = {1, 2, 3};
    clip->m_StreamedClip.data.Assign(stream, 3, &allocator);
    clip->m_StreamedClip.curveCount = 1;
    const float constants[1] = {9.0f};
    clip->m_ConstantClip.data.Assign(constants, 1, &allocator);
    ValueArrayConstant* binding = new (allocator.Allocate(sizeof(ValueArrayConstant), 4)) ValueArrayConstant();
    ASSERT_TRUE(clip->m_Binding.Set(binding));
    const ValueConstant values[2] = {{11, 22, 3, 0}, {12, 23, 3, 1}};
    binding->m_ValueArray.Assign(values, 2, &allocator);
}

// Besides the values from FillConstant, it checks two defaults that were left alone: index entry 1
// is still -1 and m_KeepOriginalPositionY is still true. The curve count of 2 is one streamed
// curve plus one constant.
void ExpectFilled(const ClipMuscleConstant& constant)
{
    EXPECT_EQ(0.25f, constant.m_StartTime);
    EXPECT_EQ(2.5f, constant.m_StopTime);
    EXPECT_EQ(3.0f, constant.m_AverageAngularSpeed);
    EXPECT_EQ(2.0f, constant.m_StartX.t.y);
    EXPECT_EQ(0.75f, constant.m_DeltaPose.m_GoalArray[3].m_WeightR);
    EXPECT_EQ(-0.5f, constant.m_DeltaPose.m_RightHandPose.m_DoFArray[19]);
    EXPECT_EQ(0.125f, constant.m_DeltaPose.m_DoFArray[51]);
    EXPECT_EQ(7.0f, constant.m_DeltaPose.m_TDoFArray[6].w);
    EXPECT_EQ(3, constant.m_IndexArray[0]);
    EXPECT_EQ(-1, constant.m_IndexArray[1]);
    EXPECT_EQ(7, constant.m_IndexArray[154]);
    ASSERT_EQ(2u, constant.m_ValueArrayDelta.size());
    EXPECT_EQ(-3.0f, constant.m_ValueArrayDelta[1].m_Start);
    EXPECT_EQ(4.0f, constant.m_ValueArrayDelta[1].m_Stop);
    EXPECT_TRUE(constant.m_LoopTime);
    EXPECT_TRUE(constant.m_HeightFromFeet);
    EXPECT_TRUE(constant.m_KeepOriginalPositionY);
    const Clip* clip = constant.m_Clip.Get();
    ASSERT_NE(nullptr, clip);
    ASSERT_EQ(3u, clip->m_StreamedClip.data.size());
    EXPECT_EQ(3u, clip->m_StreamedClip.data[2]);
    EXPECT_EQ(2u, clip->GetCurveCount());
    const ValueArrayConstant* binding = clip->m_Binding.Get();
    ASSERT_NE(nullptr, binding);
    ASSERT_EQ(2u, binding->m_ValueArray.size());
    EXPECT_EQ(23u, binding->m_ValueArray[1].m_TypeID);
    EXPECT_EQ(1u, binding->m_ValueArray[1].m_Index);
}
}

TEST(ClipMuscleConstantTests, ADefaultConstantStreamsToItsKnownBytes)
{
    ConstantInChain chain;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(chain.constant) % 16);
    EXPECT_TRUE(chain.constant->m_Clip.IsNull());
    const std::vector<uint8_t> bytes = WriteConstant(chain);
    ASSERT_EQ(1876u, bytes.size());
    // The clip was null before writing, so the transfer itself has supplied an empty one.
    EXPECT_FALSE(chain.constant->m_Clip.IsNull());
    EXPECT_EQ(1.0f, ReadAt<float>(bytes, 1212));
    EXPECT_EQ(0x3F800000u, ReadAt<uint32_t>(bytes, 1212));
    // The 155 entries follow this count from 1236 to 1855. Then come two empty array counts at
    // 1856 and 1860, and the flags from 1864.
    EXPECT_EQ(155u, ReadAt<uint32_t>(bytes, 1232));
    for (int i = 0; i < 155; ++i)
        ASSERT_EQ(0xFFFFFFFFu, ReadAt<uint32_t>(bytes, 1236 + 4 * i)) << i;
    // Byte 1871 is m_KeepOriginalPositionY, the one flag that is true by default.
    for (size_t i = 1864; i < 1876; ++i)
        EXPECT_EQ(i == 1871 ? 1 : 0, bytes[i]) << i;
    // The fixed-capacity arrays are written with their full capacity.
    EXPECT_EQ(4u, ReadAt<uint32_t>(bytes, 80));
    // The offsets chain together: each hand takes 148 bytes, so 388 leads to 536 and then to 684.
    // There, 4 + 52 * 4 bytes lead to 896, and 4 + 7 * 16 more lead to the start transforms at
    // 1012.
    EXPECT_EQ(20u, ReadAt<uint32_t>(bytes, 388 + 48));
    EXPECT_EQ(20u, ReadAt<uint32_t>(bytes, 536 + 48));
    EXPECT_EQ(52u, ReadAt<uint32_t>(bytes, 684));
    EXPECT_EQ(7u, ReadAt<uint32_t>(bytes, 896));
    // The start transforms are identity: q.w and the scale are 1.
    EXPECT_EQ(1.0f, ReadAt<float>(bytes, 1012 + 16 + 12));
    EXPECT_EQ(1.0f, ReadAt<float>(bytes, 1012 + 32));
}

TEST(ClipMuscleConstantTests, RoundTripsThroughTheStreamAndTheTypeTree)
{
    ConstantInChain source;
    FillConstant(*source.constant, source.allocator);
    const std::vector<uint8_t> bytes = WriteConstant(source);

    ConstantInChain streamed;
    EXPECT_EQ(bytes.size(), StreamConstant<StreamedReader>(bytes, streamed));
    ExpectFilled(*streamed.constant);

    TypeTree tree;
    TreeOfConstant(tree);
    // The tree reader reads each field at its stored position: the flags
    // last, so its final position stops before the closing padding.
    ConstantInChain typed;
    EXPECT_EQ(bytes.size() - 2, ReadConstantWithTree(tree, bytes, typed));
    ExpectFilled(*typed.constant);
    // Writing the loaded constant again must give the same bytes, which also covers fields
    // ExpectFilled does not look at.
    EXPECT_EQ(bytes, WriteConstant(typed));
}

// An empty array must come back with offset 0, the null offset, rather than pointing at a
// zero-length block.
TEST(ClipMuscleConstantTests, EmptyBlobArraysStoreNoOffset)
{
    ConstantInChain source;
    const std::vector<uint8_t> bytes = WriteConstant(source);
    ConstantInChain back;
    StreamConstant<StreamedReader>(bytes, back);
    EXPECT_EQ(0, back.constant->m_ValueArrayDelta.m_Data.GetOffset());
    EXPECT_EQ(0u, back.constant->m_ValueArrayDelta.size());
    const Clip* clip = back.constant->m_Clip.Get();
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(0, clip->m_DenseClip.m_SampleArray.m_Data.GetOffset());
    EXPECT_EQ(0u, clip->GetCurveCount());
}

TEST(ClipMuscleConstantTests, SurplusFixedArrayEntriesAreReadPast)
{
    ConstantInChain source;
    FillConstant(*source.constant, source.allocator);
    std::vector<uint8_t> bytes = WriteConstant(source);
    // After the index array: two deltas (4 + 16), the reference pose (4) and
    // the flags (12).
    const size_t indexEnd = bytes.size() - 36;
    // Steps back over 155 four-byte entries and their count; the ASSERT below confirms the
    // arithmetic before anything is patched.
    const size_t countAt = indexEnd - 155 * 4 - 4;
    ASSERT_EQ(155u, ReadAt<uint32_t>(bytes, countAt));
    // 160 stored entries: five more after the 155 the array holds.
    const uint32_t stored = 160;
    memcpy(bytes.data() + countAt, &stored, 4);
    // If a reader did not skip these 20 bytes, it would take the first four as the count of the
    // delta array and misread everything after it.
    const std::vector<uint8_t> surplus(5 * 4, 0x5A);
    bytes.insert(bytes.begin() + indexEnd, surplus.begin(), surplus.end());

    ConstantInChain streamed;
    EXPECT_EQ(bytes.size(), StreamConstant<StreamedReader>(bytes, streamed));
    ExpectFilled(*streamed.constant);

    TypeTree tree;
    TreeOfConstant(tree);
    ConstantInChain typed;
    ReadConstantWithTree(tree, bytes, typed);
    ExpectFilled(*typed.constant);
}

TEST(ClipMuscleConstantTests, CountsTheDataCannotHoldAreRefusedBeforeAllocating)
{
    ConstantInChain source;
    std::vector<uint8_t> bytes = WriteConstant(source);
    const uint32_t huge = 0x10000000;
    // Offset 1860 holds the reference pose count of a default constant. The patched count claims
    // 268435456 entries where only the 12 flag bytes follow.
    memcpy(bytes.data() + 1860, &huge, 4);
    LogCapture log;
    ConstantInChain back;
    StreamConstant<StreamedReader>(bytes, back);
    EXPECT_GE(log.Count(), 1u);
    EXPECT_EQ(0u, back.constant->m_ValueArrayReferencePose.size());
    // Nothing near a gigabyte was chained.
    for (const ChainedAllocator::Block* block = back.allocator.GetFirstBlock(); block != nullptr; block = block->next)
        EXPECT_LT(block->capacity, (size_t)1 << 20);
    // True both by default and in the stored byte, so refusing the array must not have cleared it.
    EXPECT_TRUE(back.constant->m_KeepOriginalPositionY);
}

// The same bytes are read twice and only the version in the tree's root differs. With version 2
// the stored false is kept; with version 1 m_LoopTime takes the true of m_LoopBlend.
TEST(ClipMuscleConstantTests, VersionOneTakesLoopTimeFromLoopBlend)
{
    ConstantInChain source;
    source.constant->m_LoopTime = false;
    source.constant->m_LoopBlend = true;
    const std::vector<uint8_t> bytes = WriteConstant(source);
    TypeTree tree;
    TreeOfConstant(tree);
    ASSERT_EQ(2, tree.Nodes()[0].m_Version);
    ConstantInChain current;
    ReadConstantWithTree(tree, bytes, current);
    EXPECT_FALSE(current.constant->m_LoopTime);
    // Changes the tree in place, so the version 2 read has to come first.
    tree.Nodes()[0].m_Version = 1;
    ConstantInChain upgraded;
    ReadConstantWithTree(tree, bytes, upgraded);
    EXPECT_TRUE(upgraded.constant->m_LoopTime);
    EXPECT_TRUE(upgraded.constant->m_LoopBlend);
}

// The pointer stores a distance from its own address. With the target right behind a four-byte
// pointer that distance is 4, and 0 is left free to mean null.
TEST(ClipMuscleConstantTests, AnOffsetPointsFromItsOwnAddress)
{
    struct Pair
    {
        OffsetPtr<int32_t> pointer;
        int32_t target = 42;
    } pair;
    ASSERT_TRUE(pair.pointer.Set(&pair.target));
    EXPECT_EQ(4, pair.pointer.GetOffset());
    EXPECT_EQ(42, *pair.pointer.Get());
    ASSERT_TRUE(pair.pointer.Set(nullptr));
    EXPECT_EQ(nullptr, pair.pointer.Get());
    // A heap block may lie more than 32 bits away from the stack, depending on the platform. The
    // test therefore computes the distance and expects Set to succeed exactly when it fits.
    std::unique_ptr<int32_t[]> far(new int32_t[1]);
    OffsetPtr<int32_t> probe;
    const intptr_t distance = reinterpret_cast<char*>(far.get()) - reinterpret_cast<char*>(&probe);
    EXPECT_EQ(distance >= INT32_MIN && distance <= INT32_MAX, probe.Set(far.get()));
}
