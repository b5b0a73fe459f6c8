/*
 * Checks the typed value storage of the animation runtime, from a list of value records through
 * allocation, copying, validation and flattening. A test usually turns records into a constant,
 * has an array allocated from that constant, then compares counts, slots and bytes. The records
 * give each value an identifier, a type and a slot within that type's array. Most allocations pass
 * through an allocator that logs its requests, so tests can also check sizes, alignments and what
 * is given back. Another group covers weights, evaluation outputs packed into one block, and the
 * exchange between skeleton poses and values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animator/kinetra/PlayableEvaluation.h"
#include "Runtime/Animator/kinetra/Skeleton.h"
#include "Runtime/Animator/kinetra/ValueArray.h"
#include "Runtime/Serialize/Transfer/BlobBuilder.h"
#include "TestHuman.h"

using namespace kinetra;

namespace
{
// Records in one arena; remembers each request's size and alignment.
class RecordingAllocator : public memory::Allocator
{
public:
    // Kept in request order, so a test can tell the header from the arrays by position.
    struct Request
    {
        size_t size;
        size_t alignment;
        void* pointer;
    };

    // Serves the request from the arena and logs it. Constants, arrays and outputs made with the
    // same allocator share one log, so a test that counts requests clears it first.
    void* Allocate(size_t size, size_t alignment) override
    {
        void* pointer = m_Arena.Allocate(size, alignment);
        m_Requests.push_back({size, alignment, pointer});
        return pointer;
    }
    // Only logs the pointer. The arena keeps the bytes until the allocator itself is destroyed, so
    // pointer comparisons after a destroy call are still meaningful.
    void Deallocate(void* pointer) override { m_Freed.push_back(pointer); }

    std::vector<Request> m_Requests;
    std::vector<void*> m_Freed;

private:
    // Must stay declared before m_Arena: members are initialised in declaration order, and the
    // arena takes the data pointer and size of this vector. The 65536 bytes serve a whole test,
    // since Deallocate reclaims nothing.
    std::vector<uint8_t> m_Bytes = std::vector<uint8_t>(1 << 16);
    memory::InPlaceAllocator m_Arena{m_Bytes.data(), m_Bytes.size()};
};

// A constant over `records` in the allocator.
ValueArrayConstant* ConstantOf(memory::Allocator& allocator, const std::vector<ValueConstant>& records)
{
    // The copy's own allocations land in the same log as those of the array built from it later.
    return CopyValueArrayConstant(records.data(), (uint32_t)records.size(), allocator);
}

// Ten records with bools in slots 0 and 2, a trigger in slot 1, floats in slots 0 to 2 and
// positions in slots 0 and 1. The last two, of types 2 and 5, have no array and must add nothing
// to any count.
std::vector<ValueConstant> MixedRecords()
{
    return {
        {101, 0, kBoolType, 0}, {102, 0, kTriggerType, 1}, {103, 0, kFloatType, 0}, {104, 0, kBoolType, 2},
        {105, 0, kFloatType, 1}, {106, 0, kPositionType, 0}, {107, 0, kFloatType, 2}, {108, 0, kPositionType, 1},
        {109, 0, 2, 0}, {110, 0, 5, 0},
    };
}
}

TEST(ValueArrayTests, AllocationCountsEachStoredTypeAndAlignsVectors)
{
    RecordingAllocator allocator;
    ValueArrayConstant* constant = ConstantOf(allocator, MixedRecords());
    // Drops the requests made for the constant, so the log below starts with the array's header at
    // index 0.
    allocator.m_Requests.clear();
    ValueArray* values = AllocateValueArray(constant, allocator);
    ASSERT_NE(nullptr, values);
    EXPECT_EQ(3u, values->m_BoolCount) << "two bools and a trigger share the bool array";
    EXPECT_EQ(0u, values->m_IntCount);
    EXPECT_TRUE(values->m_IntValues.IsNull());
    EXPECT_EQ(3u, values->m_FloatCount);
    EXPECT_EQ(2u, values->m_PositionCount);
    EXPECT_EQ(0u, values->m_QuaternionCount);
    EXPECT_EQ(0u, values->m_ScaleCount);
    ASSERT_EQ(4u, allocator.m_Requests.size()) << "header, bools, floats, positions";
    // Six counts and six 32-bit offsets of 4 bytes each make 48 bytes, which is why 4-byte
    // alignment is enough here.
    EXPECT_EQ(48u, allocator.m_Requests[0].size);
    EXPECT_EQ(4u, allocator.m_Requests[0].alignment);
    // One byte for each of the two bools and the trigger.
    EXPECT_EQ(3u, allocator.m_Requests[1].size);
    EXPECT_EQ(1u, allocator.m_Requests[1].alignment);
    // Three floats of 4 bytes. The empty int array before them made no request, so floats come
    // third in the log.
    EXPECT_EQ(12u, allocator.m_Requests[2].size);
    EXPECT_EQ(4u, allocator.m_Requests[2].alignment);
    // Two positions of 16 bytes each. They are stored as float4, hence the 16-byte alignment,
    // which the address check below confirms on the real pointer.
    EXPECT_EQ(32u, allocator.m_Requests[3].size);
    EXPECT_EQ(16u, allocator.m_Requests[3].alignment);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(values->m_PositionValues.Get()) % 16);

    DestroyValueArray(values, allocator);
    EXPECT_EQ(4u, allocator.m_Freed.size());
    // The offsets to the arrays live in the header, so the arrays have to be found and freed
    // before it.
    EXPECT_EQ(values, allocator.m_Freed.back()) << "the header goes last";
}

TEST(ValueArrayTests, NewArraysHoldTheInitialValues)
{
    RecordingAllocator allocator;
    ValueArrayConstant* constant = ConstantOf(allocator, {{1, 0, kBoolType, 0}, {2, 0, kInt32Type, 0}, {3, 0, kFloatType, 0},
                                                             {4, 0, kPositionType, 0}, {5, 0, kQuaternionType, 0}, {6, 0, kScaleType, 0}});
    ValueArray* values = AllocateValueArray(constant, allocator);
    ASSERT_NE(nullptr, values);
    EXPECT_EQ(0, values->m_BoolValues.Get()[0]);
    EXPECT_EQ(0, values->m_IntValues.Get()[0]);
    EXPECT_EQ(0.0f, values->m_FloatValues.Get()[0]);
    // One slot of each vector type is read whole, because the w lane matters too: positions start
    // at zero, rotations at the identity with w = 1, and scales at 1 in all four lanes.
    const float4 p = values->m_PositionValues.Get()[0], q = values->m_QuaternionValues.Get()[0], s = values->m_ScaleValues.Get()[0];
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), (std::vector<float>{p.x, p.y, p.z, p.w}));
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1}), (std::vector<float>{q.x, q.y, q.z, q.w}));
    EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), (std::vector<float>{s.x, s.y, s.z, s.w}));
}

TEST(ValueArrayTests, EmptyConstantGivesAnEmptyArray)
{
    RecordingAllocator allocator;
    ValueArray* values = AllocateValueArray(ConstantOf(allocator, {}), allocator);
    ASSERT_NE(nullptr, values);
    // All 48 header bytes being zero means that every count is 0 and every offset is null, so no
    // array was allocated for an absent type.
    EXPECT_EQ(0, std::memcmp(values, std::vector<uint8_t>(48, 0).data(), 48));
    // Destroying null has to be accepted without a crash.
    DestroyValueArray(nullptr, allocator);
}

TEST(ValueArrayTests, CoveringWeightsTakeTheLargerCountOfEachGroup)
{
    RecordingAllocator allocator;
    // Needs 3 floats and 1 int. The second constant needs 1 float, 1 position, 1 rotation and 2
    // scales, so neither shape contains the other.
    ValueArrayConstant* floats = ConstantOf(allocator, {{1, 0, kFloatType, 0}, {2, 0, kFloatType, 1}, {3, 0, kFloatType, 2}, {4, 0, kInt32Type, 0}});
    ValueArrayConstant* vectors = ConstantOf(allocator, {{5, 0, kFloatType, 0}, {6, 0, kPositionType, 0}, {7, 0, kQuaternionType, 0},
                                                            {8, 0, kScaleType, 0}, {9, 0, kScaleType, 1}});
    ValueArray* floatValues = AllocateValueArray(floats, allocator);
    ValueArray* vectorValues = AllocateValueArray(vectors, allocator);
    ASSERT_NE(nullptr, floatValues);
    ASSERT_NE(nullptr, vectorValues);

    // Null means there is no earlier record to keep room for, so the counts come from the values
    // alone.
    ValueArrayWeight* first = CreateValueArrayWeightCovering(nullptr, *floatValues, allocator);
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(ValueArrayWeightCovers(*first, *floatValues));
    EXPECT_FALSE(ValueArrayWeightCovers(*first, *vectorValues)) << "no room for the vectors";
    // Makes a new record with the larger count of each group: floats max(3, 1) = 3, ints max(1, 0)
    // = 1, scales max(0, 2) = 2. The earlier record is not consumed, which is why both are
    // destroyed at the end.
    ValueArrayWeight* both = CreateValueArrayWeightCovering(first, *vectorValues, allocator);
    ASSERT_NE(nullptr, both);
    EXPECT_EQ(1u, both->m_IntCount);
    EXPECT_EQ(3u, both->m_FloatCount) << "the kept record's three floats, not the shape's one";
    EXPECT_EQ(1u, both->m_PositionCount);
    EXPECT_EQ(1u, both->m_QuaternionCount);
    EXPECT_EQ(2u, both->m_ScaleCount);
    EXPECT_EQ(0u, both->m_BoolCount) << "weights hold no bools";
    EXPECT_TRUE(ValueArrayWeightCovers(*both, *floatValues));
    EXPECT_TRUE(ValueArrayWeightCovers(*both, *vectorValues));
    // Weights start at 0 for scales as well, unlike the scale values of a fresh value array, which
    // start at 1.
    EXPECT_EQ(0.0f, both->m_ScaleValues.Get()[1]);
    DestroyValueArrayWeight(first, allocator);
    DestroyValueArrayWeight(both, allocator);
}

TEST(ValueArrayTests, AnOutputInOneBlockHoldsWhatASpreadOneHolds)
{
    // The two human poses exist only in the humanoid case, so the packing is checked with and
    // without them.
    for (const bool humanoid : {false, true})
    {
        RecordingAllocator allocator;
        ValueArrayConstant* constant = ConstantOf(allocator, MixedRecords());
        PlayableEvaluationOutput* spread = CreateEvaluationOutput(constant, true, humanoid, false, allocator);
        ASSERT_NE(nullptr, spread);
        // Forgets the spread output's allocations, so the counts below belong to the packed one
        // alone.
        allocator.m_Requests.clear();
        allocator.m_Freed.clear();
        PlayableEvaluationOutput* packed = CreateEvaluationOutputInOneBlock(constant, true, humanoid, false, allocator);
        ASSERT_NE(nullptr, packed) << humanoid;
        ASSERT_FALSE(allocator.m_Requests.empty());
        // The final block is the last request. Any earlier ones are trials, which is why the
        // number of frees must be one less than the number of requests.
        const RecordingAllocator::Request block = allocator.m_Requests.back();
        EXPECT_EQ(static_cast<void*>(packed), block.pointer) << "the record opens the block";
        EXPECT_EQ(64u, block.alignment);
        EXPECT_EQ(allocator.m_Requests.size() - 1, allocator.m_Freed.size()) << "every trial block is given back";
        const uint8_t* begin = static_cast<const uint8_t*>(block.pointer);
        // True when the whole range of `size` bytes at `p` lies in the block. Both ends are
        // tested, so an array that starts inside but runs past the end is caught.
        auto inside = [&](const void* p, size_t size)
        {
            const uint8_t* at = static_cast<const uint8_t*>(p);
            return at >= begin && at + size <= begin + block.size;
        };
        const ValueArray& values = *packed->m_Values;
        EXPECT_TRUE(inside(packed->m_Values, sizeof(ValueArray)));
        EXPECT_TRUE(inside(packed->m_Mask, sizeof(ValueArrayMask)));
        EXPECT_TRUE(inside(values.m_FloatValues.Get(), values.m_FloatCount * sizeof(float)));
        EXPECT_TRUE(inside(values.m_PositionValues.Get(), values.m_PositionCount * sizeof(float4)));
        // Packing must not cost the vectors their alignment, so the address itself is checked and
        // not just its offset in the block.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(values.m_PositionValues.Get()) % 16);
        // Mask entries take one byte each, so the count is also the size in bytes.
        EXPECT_TRUE(inside(packed->m_Mask->m_FloatValues.Get(), packed->m_Mask->m_FloatCount));
        EXPECT_TRUE(inside(packed->m_Motion, sizeof(MotionOutput)));
        EXPECT_EQ(humanoid, packed->m_Pose != nullptr);
        EXPECT_EQ(humanoid, packed->m_SecondPose != nullptr);
        if (humanoid)
        {
            EXPECT_TRUE(inside(packed->m_SecondPose, sizeof(HumanPose)));
        }
        EXPECT_EQ(spread->m_Values->m_BoolCount, values.m_BoolCount);
        EXPECT_EQ(spread->m_Values->m_FloatCount, values.m_FloatCount);
        EXPECT_EQ(spread->m_Values->m_PositionCount, values.m_PositionCount);
        EXPECT_EQ(spread->m_Mask->m_FloatCount, packed->m_Mask->m_FloatCount);
        // Compares contents as well as counts: the packed positions must carry the same initial
        // values as the spread ones.
        EXPECT_EQ(0, std::memcmp(spread->m_Values->m_PositionValues.Get(), values.m_PositionValues.Get(), values.m_PositionCount * sizeof(float4)));

        allocator.m_Freed.clear();
        DestroyEvaluationOutputInOneBlock(packed, allocator);
        // Exactly one pointer comes back. Freeing the inner arrays one by one would hand the
        // allocator addresses it never gave out.
        EXPECT_EQ(std::vector<void*>{block.pointer}, allocator.m_Freed) << "the block goes back whole";
        DestroyEvaluationOutput(spread, allocator);
    }
}

TEST(ValueArrayTests, LookupScansForTheFirstIdentifier)
{
    RecordingAllocator allocator;
    const ValueArrayConstant* constant = ConstantOf(allocator, {{7, 0, kFloatType, 0}, {9, 0, kFloatType, 1}, {9, 0, kBoolType, 0}});
    // Two records carry identifier 9. The scan stops at the float at place 1 and never reaches the
    // bool at place 2.
    EXPECT_EQ(1, LookupValueIndex(constant, 9));
    EXPECT_EQ(0, LookupValueIndex(constant, 7));
    EXPECT_EQ(-1, LookupValueIndex(constant, 8));
    // A null constant and one without records both answer -1, the same as an unknown identifier.
    EXPECT_EQ(-1, LookupValueIndex(nullptr, 7));
    EXPECT_EQ(-1, LookupValueIndex(ConstantOf(allocator, {}), 7));
}

TEST(ValueArrayTests, PlainCopyTakesTheSmallerCountOfEachArray)
{
    RecordingAllocator allocator;
    // After the insert, `five` holds slots 0, 1, 2, 0, 1. The repeated slots do no harm here,
    // because the allocation counts records per type and the plain copy works on whole arrays
    // without looking at slots.
    std::vector<ValueConstant> three, five;
    for (uint32_t i = 0; i < 5; ++i)
        (i < 3 ? three : five).push_back({i, 0, kFloatType, i < 3 ? i : i - 3});
    five.insert(five.begin(), three.begin(), three.end());
    ValueArray* small = AllocateValueArray(ConstantOf(allocator, three), allocator);
    ValueArray* large = AllocateValueArray(ConstantOf(allocator, five), allocator);
    for (uint32_t i = 0; i < 3; ++i)
        small->m_FloatValues.Get()[i] = 1.0f + (float)i;
    for (uint32_t i = 0; i < 5; ++i)
        large->m_FloatValues.Get()[i] = -1.0f;
    // min(3, 5) = 3 floats are copied, so the last two of the larger array keep their -1.
    CopyValueArray(*small, *large);
    EXPECT_EQ((std::vector<float>{1, 2, 3, -1, -1}), std::vector<float>(large->m_FloatValues.Get(), large->m_FloatValues.Get() + 5));
}

TEST(ValueArrayTests, MapCopiesSkipMissingValuesAndTypeMismatches)
{
    RecordingAllocator allocator;
    const ValueArrayConstant* source = ConstantOf(allocator, {{1, 0, kFloatType, 0}, {2, 0, kPositionType, 0}, {3, 0, kBoolType, 0},
                                                                 {4, 0, kFloatType, 1}, {5, 0, 2, 0}});
    const ValueArrayConstant* destination = ConstantOf(allocator, {{4, 0, kFloatType, 0}, {2, 0, kPositionType, 0}, {3, 0, kFloatType, 1},
                                                                      {9, 0, kBoolType, 0}, {5, 0, 2, 0}});
    ValueArray* from = AllocateValueArray(source, allocator);
    ValueArray* to = AllocateValueArray(destination, allocator);
    from->m_FloatValues.Get()[0] = 10;
    from->m_FloatValues.Get()[1] = 40;
    from->m_PositionValues.Get()[0] = {1, 2, 3, 4};
    from->m_BoolValues.Get()[0] = 1;
    // A marker in the float that a bool is mapped to below. If the copy ignored types, the -7
    // would be overwritten.
    to->m_FloatValues.Get()[1] = -7;

    // Destination record i takes source record map[i].
    const int32_t byDestination[5] = {3, 1, 2, -1, 4};
    CopyValuesByDestinationMap(*source, *from, *destination, *to, byDestination);
    EXPECT_EQ(40.0f, to->m_FloatValues.Get()[0]);
    EXPECT_EQ(3.0f, to->m_PositionValues.Get()[0].z);
    EXPECT_EQ(4.0f, to->m_PositionValues.Get()[0].w);
    EXPECT_EQ(-7.0f, to->m_FloatValues.Get()[1]) << "a bool does not land on a float";
    // The source bool is 1, so a 0 here shows that the -1 entry left the destination alone.
    EXPECT_EQ(0, to->m_BoolValues.Get()[0]);

    // Source record i goes to destination record map[i].
    ValueArray* again = AllocateValueArray(destination, allocator);
    // The same pairs seen from the other side: source 3 goes to destination 0, source 1 to 1, and
    // source 2, a bool, is refused by the float at 2. Source 0 goes nowhere, so its 10 must not
    // appear.
    const int32_t bySource[5] = {-1, 1, 2, 0, 4};
    CopyValuesBySourceMap(*source, *from, *destination, *again, bySource);
    EXPECT_EQ(40.0f, again->m_FloatValues.Get()[0]);
    EXPECT_EQ(2.0f, again->m_PositionValues.Get()[0].y);
    // A fresh array starts its floats at 0, so 0 means that nothing was written.
    EXPECT_EQ(0.0f, again->m_FloatValues.Get()[1]);
}

TEST(ValueArrayTests, ConstantsOfOneTypeNumberTheirSlots)
{
    RecordingAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstant(kQuaternionType, 3, allocator);
    ASSERT_NE(nullptr, constant);
    ASSERT_EQ(3u, constant->m_ValueArray.size());
    for (uint32_t i = 0; i < 3; ++i)
    {
        // Such records have no names: each identifier is 0 and only the slot tells them apart, so
        // a lookup by identifier is of no use on them.
        EXPECT_EQ(0u, constant->m_ValueArray[i].m_ID);
        EXPECT_EQ(kQuaternionType, constant->m_ValueArray[i].m_Type);
        EXPECT_EQ(i, constant->m_ValueArray[i].m_Index);
    }
    ValueArrayConstant* empty = CreateValueArrayConstant(kFloatType, 0, allocator);
    ASSERT_NE(nullptr, empty);
    // With no slots there is still a record to return, but its data offset stays null.
    EXPECT_TRUE(empty->m_ValueArray.m_Data.IsNull());
    DestroyValueArrayConstant(constant, allocator);
    // Two frees: the record array and the constant that points to it.
    EXPECT_EQ(2u, allocator.m_Freed.size());
}

TEST(ValueArrayTests, PoseExchangeFollowsTheBindings)
{
    RecordingAllocator allocator;
    // Root, child, grandchild, and a node off the chain.
    const Skeleton* skeleton = fixture::MakeSkeleton(allocator, {-1, 0, 1, 0}, {1, 2, 3, 4});
    ValueArray values = {};
    // These arrays sit on the stack beside `values`, so the relative offsets stored by Set stay
    // within 32-bit reach.
    float4 positions[3] = {}, rotations[3] = {}, scales[3] = {};
    values.m_PositionCount = values.m_QuaternionCount = values.m_ScaleCount = 3;
    values.m_PositionValues.Set(positions);
    values.m_QuaternionValues.Set(rotations);
    values.m_ScaleValues.Set(scales);
    // Each binding gives the position, rotation and scale slot of one node, with -1 for unbound.
    // Node 1 owns slot 1 of all three, node 2 has no rotation, and node 3 has only rotation slot
    // 0. No node is bound to rotation slot 2, so it must stay zero.
    const TransformBinding bindings[4] = {{0, -1, -1}, {1, 1, 1}, {2, -1, 2}, {-1, 0, -1}};
    SkeletonPose* pose = fixture::MakePose(allocator, 4);
    // The x position equals the node index, so each value read later tells which node it came
    // from.
    for (uint32_t i = 0; i < 4; ++i)
        (*pose)[i].t = {(float)i, 0, 0, 0};
    SkeletonPoseToValues(*skeleton, *pose, bindings, values);
    EXPECT_EQ(2.0f, positions[2].x);
    EXPECT_EQ(1.0f, rotations[0].w) << "node 3 rotation";
    EXPECT_EQ(0.0f, rotations[2].w) << "unbound rotation untouched";

    // Values to pose along the chain of node 2, stopping below node 0.
    SkeletonPose* defaults = fixture::MakePose(allocator, 4);
    // A default rotation with z = 1 differs from the one in the values, so z shows which source a
    // node's rotation was taken from.
    for (uint32_t i = 0; i < 4; ++i)
        (*defaults)[i].q = {0, 0, 1, 0};
    SkeletonPose* out = fixture::MakePose(allocator, 4);
    const int32_t nodeToBinding[4] = {0, 1, 2, 3};
    // Sentinels for the chain: the 5 belongs to node 1 and must arrive, while the 7 belongs to the
    // stop node 0 and must not.
    positions[1] = {5, 5, 5, 0};
    positions[0] = {7, 7, 7, 0};
    // Walks from node 2 through its parent 1 and stops before 0. Node 2 takes its position from
    // slot 2 and its unbound rotation from the defaults, and node 1 takes both from slot 1.
    ValuesToPoseChain(*skeleton, *defaults, values, bindings, nodeToBinding, *out, 2, 0);
    EXPECT_EQ(5.0f, (*out)[1].t.x);
    EXPECT_EQ(1.0f, (*out)[2].q.z) << "unbound rotation from the default pose";
    EXPECT_EQ(0.0f, (*out)[1].q.z) << "bound rotation from the values";
    EXPECT_EQ(0.0f, (*out)[0].t.x) << "the stop node is excluded";

    // A chain whose node is the stop node does nothing.
    positions[2] = {-3, 0, 0, 0};
    ValuesToPoseChain(*skeleton, *defaults, values, bindings, nodeToBinding, *out, 2, 2);
    EXPECT_EQ(2.0f, (*out)[2].t.x);
    (*out)[1].t = {8, 0, 0, 0};
    // The opposite direction follows the same rule: starting at the stop node writes nothing, so
    // slot 1 keeps 5 although the pose now says 8. With stop node 0 the 8 goes through and slot 0
    // stays at 7.
    PoseToValuesChain(*skeleton, *out, bindings, nodeToBinding, values, 1, 1);
    EXPECT_EQ(5.0f, positions[1].x);
    PoseToValuesChain(*skeleton, *out, bindings, nodeToBinding, values, 1, 0);
    EXPECT_EQ(8.0f, positions[1].x);
    EXPECT_EQ(7.0f, positions[0].x);
}

TEST(ValueArrayTests, ValidationRefusesSlotsOutsideTheirTypeOrUsedTwice)
{
    RecordingAllocator allocator;
    // A valid constant uses the slots 0 to n-1 of each stored type exactly once, in any order.
    // Bools and triggers share one numbering: a bool in 0 with a trigger in 1 passes, both in 0
    // clash. Three floats allow slots 0 to 2, so slot 3 fails. Types without storage may carry any
    // index, such as 40.
    const struct
    {
        const char* name;
        std::vector<ValueConstant> records;
        bool valid;
    } cases[] = {
        {"slots 0 .. n-1 per type", {{1, 0, kFloatType, 1}, {2, 0, kBoolType, 0}, {3, 0, kFloatType, 0}, {4, 0, kTriggerType, 1}}, true},
        {"unstored types are ignored", {{1, 0, kFloatType, 0}, {2, 0, 5, 40}}, true},
        {"index 3 of 3 floats", {{1, 0, kFloatType, 0}, {2, 0, kFloatType, 1}, {3, 0, kFloatType, 3}}, false},
        {"duplicate slot", {{1, 0, kFloatType, 0}, {2, 0, kFloatType, 0}}, false},
        {"bool and trigger on one slot", {{1, 0, kBoolType, 0}, {2, 0, kTriggerType, 0}}, false},
        {"position slot past the vectors", {{1, 0, kPositionType, 1}}, false},
    };
    for (const auto& c : cases)
    {
        // Reset for each case, since the reason must stay null on success and be set on refusal.
        const char* reason = nullptr;
        EXPECT_EQ(c.valid, ValidateValueArrayConstant(*ConstantOf(allocator, c.records), &reason)) << c.name;
        EXPECT_EQ(c.valid, reason == nullptr) << c.name;
    }
}

TEST(ValueArrayTests, FlatteningWritesTheFieldsAndArraysInOrder)
{
    RecordingAllocator allocator;
    ValueArray* values = AllocateValueArray(ConstantOf(allocator, {{1, 0, kBoolType, 0}, {2, 0, kFloatType, 0}, {3, 0, kScaleType, 0}}), allocator);
    values->m_BoolValues.Get()[0] = 1;
    values->m_FloatValues.Get()[0] = 2.5f;
    values->m_ScaleValues.Get()[0] = {2, 3, 4, 5};
    BlobData blob(kMemTempAlloc);
    BlobBuilder builder;
    builder.Init(blob, 0);
    BlobWriteValueArray(builder, *values);
    // The header must be complete before the bytes are read as a ValueArray, so this stops the
    // test instead of reading past the end.
    ASSERT_GE(blob.size(), 48u);
    // The block is relocatable: read it where it lies.
    const ValueArray* flat = reinterpret_cast<const ValueArray*>(blob.data());
    EXPECT_EQ(1u, flat->m_BoolCount);
    EXPECT_EQ(1, flat->m_BoolValues.Get()[0]);
    EXPECT_EQ(0u, flat->m_IntCount);
    EXPECT_TRUE(flat->m_IntValues.IsNull());
    EXPECT_EQ(2.5f, flat->m_FloatValues.Get()[0]);
    // Checks the address in memory: the builder has to pad before the scales, because a one-byte
    // bool and a float come before them.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(flat->m_ScaleValues.Get()) % 16);
    EXPECT_EQ(4.0f, flat->m_ScaleValues.Get()[0].z);
}

TEST(ValueArrayTests, ArraysBeyondOffsetReachFailTheAllocationCleanly)
{
    // The header from the heap, the arrays from the stack: on this host the
    // two lie further apart than a 32-bit offset reaches.
    class Split : public memory::Allocator
    {
    public:
        // The first request is the header and goes to the heap, and later ones go to the stack
        // buffer, which puts the float array out of the header's reach.
        void* Allocate(size_t size, size_t alignment) override
        {
            ++allocated;
            return allocated == 1 ? m_Heap.Allocate(size, alignment) : m_Stack.Allocate(size, alignment);
        }
        void Deallocate(void*) override { ++freed; }
        int allocated = 0;
        int freed = 0;

    private:
        std::vector<uint8_t> m_HeapBytes = std::vector<uint8_t>(4096);
        alignas(16) uint8_t m_StackBytes[4096];
        memory::InPlaceAllocator m_Heap{m_HeapBytes.data(), m_HeapBytes.size()};
        memory::InPlaceAllocator m_Stack{m_StackBytes, sizeof(m_StackBytes)};
    } allocator;
    RecordingAllocator records;
    // Built with a separate allocator, so the counters of `allocator` start at 0 for the call
    // under test.
    ValueArrayConstant* constant = ConstantOf(records, {{1, 0, kFloatType, 0}});
    // The stack buffer is a member of `allocator`, and the constant lies in heap memory like the
    // header will, so this distance stands in for the one between header and array. If it fits in
    // 32 bits the failure can't be provoked, and the test is skipped.
    const intptr_t distance = reinterpret_cast<intptr_t>(&allocator) - reinterpret_cast<intptr_t>(constant);
    if (distance < INT32_MAX && distance > INT32_MIN)
        GTEST_SKIP() << "stack and heap lie close together here";
    EXPECT_EQ(nullptr, AllocateValueArray(constant, allocator));
    // Both requests succeed and only the linking fails, so both blocks have to be returned.
    EXPECT_EQ(2, allocator.allocated);
    EXPECT_EQ(2, allocator.freed) << "the unlinked array and the header go back";
}
