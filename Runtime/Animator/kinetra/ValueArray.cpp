/*
 * Creates, copies, validates, flattens and frees the animation runtime's typed value arrays, their
 * constants and the per-value masks and weights. A constant's type codes are first sorted into six
 * groups, and the group counts size the arrays. Copies between differently laid-out arrays go
 * through a map of record positions, then through each record's slot into the array of its type.
 * Poses are moved in and out through bindings that hold slots directly. Creators return null after
 * undoing partial work, and whatever they return must go back to the same allocator through the
 * matching destroy function.
 */
#include "Runtime/Animator/kinetra/ValueArray.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>
#include <xmmintrin.h>

#include "Runtime/Animator/kinetra/BlobWriting.h"
#include "Runtime/Animator/kinetra/Skeleton.h"
#include "Runtime/Serialize/Transfer/BlobBuilder.h"

namespace kinetra
{
namespace
{
// The six typed arrays, in storage order.
enum ValueGroup
{
    // These values index ValueCounts::group and the flag offsets in ValidateValueArrayConstant, so
    // they must run from 0 without gaps and kGroupCount must stay last.
    kBoolGroup,
    kIntGroup,
    kFloatGroup,
    kPositionGroup,
    kQuaternionGroup,
    kScaleGroup,
    kGroupCount
};

// Maps a stored type code to its group, or -1 for a code that has no storage; callers must test
// for -1 before indexing with the result. Bools and triggers give the same group because they
// share one array, and so also one range of slots.
int GroupOfType(uint32_t type)
{
    switch (type)
    {
        case kFloatType: return kFloatGroup;
        case kInt32Type: return kIntGroup;
        case kBoolType:
        case kTriggerType: return kBoolGroup;
        case kPositionType: return kPositionGroup;
        case kQuaternionType: return kQuaternionGroup;
        case kScaleType: return kScaleGroup;
        default: return -1;
    }
}

// Number of values per group, indexed by ValueGroup.
struct ValueCounts
{
    uint32_t group[kGroupCount] = {};
};

// Tallies records by group, without looking at their slots. A null constant gives all zeros, so
// the creators then build a record with empty arrays rather than fail. For example, one float, one
// bool and one trigger give a float count of 1 and a bool count of 2.
ValueCounts CountValues(const ValueArrayConstant* constant)
{
    ValueCounts counts;
    if (constant == nullptr)
        return counts;
    for (const ValueConstant& value : constant->m_ValueArray)
        if (const int group = GroupOfType(value.m_Type); group >= 0)
            ++counts.group[group];
    return counts;
}

// One typed array filled with `initial`; false when the allocator refuses or
// the offset cannot reach the storage (nothing is then kept).
template<class T>
bool AllocateTyped(OffsetPtr<T>& pointer, uint32_t& storedCount, uint32_t count, size_t alignment, const T& initial, memory::Allocator& allocator)
{
    // An empty group succeeds without an allocation; its pointer and count keep the zero state
    // that the caller set up.
    if (count == 0)
        return true;
    T* storage = static_cast<T*>(allocator.Allocate(count * sizeof(T), alignment));
    if (storage == nullptr)
        return false;
    if (!pointer.Set(storage))
    {
        // The offset could not be stored, so no later cleanup could find this block; it has to be
        // released here.
        allocator.Deallocate(storage);
        return false;
    }
    std::fill(storage, storage + count, initial);
    // The count is set last, so it is nonzero only once the array is linked and filled. Cleanup
    // goes by the pointers and does not read the counts.
    storedCount = count;
    return true;
}

// Goes by the pointer alone, so arrays that were never allocated are passed over; this is what
// lets the destroy functions also clean up half-built records.
template<class T>
void FreeTyped(const OffsetPtr<T>& pointer, memory::Allocator& allocator)
{
    if (T* storage = pointer.Get())
        allocator.Deallocate(storage);
}

// Copies as many elements as both sides have: 5 source and 3 destination elements copy 3, while 3
// into 5 leaves the last two destination elements unchanged. With a count of 0 neither pointer is
// touched, as either may be null.
template<class T>
void CopyPrefix(const OffsetPtr<T>& source, uint32_t sourceCount, const OffsetPtr<T>& destination, uint32_t destinationCount)
{
    const uint32_t count = std::min(sourceCount, destinationCount);
    if (count > 0)
        std::copy(source.Get(), source.Get() + count, destination.Get());
}

// The arrays of one value array by type code, resolved once per copy: the
// compiler cannot keep offset pointers in registers across the stores.
constexpr uint32_t kTypeCodeCount = 10;

struct ValueSlots
{
    // Indexed by type code, not by ValueGroup. Codes 0, 2 and 5 have no array and stay null;
    // kElementSize gives 0 for them, so they are never copied from.
    uint8_t* base[kTypeCodeCount] = {};

    explicit ValueSlots(const ValueArray& values)
    {
        base[kFloatType] = reinterpret_cast<uint8_t*>(values.m_FloatValues.Get());
        base[kInt32Type] = reinterpret_cast<uint8_t*>(values.m_IntValues.Get());
        base[kBoolType] = base[kTriggerType] = values.m_BoolValues.Get();
        base[kPositionType] = reinterpret_cast<uint8_t*>(values.m_PositionValues.Get());
        base[kQuaternionType] = reinterpret_cast<uint8_t*>(values.m_QuaternionValues.Get());
        base[kScaleType] = reinterpret_cast<uint8_t*>(values.m_ScaleValues.Get());
    }
};

// Element bytes by type code (low four bits), 0 for codes that are not stored.
constexpr uint8_t kElementSize[16] = {0, 4, 0, 4, 1, 0, 16, 16, 16, 1, 0, 0, 0, 0, 0, 0};

// The copies of one run of walked records of one type, in a loop of its own:
// the element size and both arrays stay in registers, and the per-record work
// is the map entry, the other record's type and index and one element. Answers
// the record after the run.
template<bool kByDestination, size_t kSize>
uint32_t CopyRun(const ValueConstant* walked, const ValueConstant* other, const int32_t* map, uint32_t i, uint32_t count,
    const uint8_t* from, uint8_t* to)
{
    const uint32_t type = walked[i].m_Type;
    const ValueConstant* record = walked + i;
    const ValueConstant* const end = walked + count;
    // The map is advanced to the run's first record here and then moves in step with `record`, so
    // map[i] always belongs to walked[i].
    for (map += i; record != end && record->m_Type == type; ++record, ++map)
    {
        const int32_t mapped = *map;
        // The -1 test must come first, since `mapped` indexes the other list right after it. The
        // types must be identical: a bool mapped to a trigger is skipped even though both live in
        // the bool array.
        if (mapped == -1 || other[mapped].m_Type != type)
            continue;
        // Slots come from the records and are not compared with the array counts here, so both
        // arrays must be large enough for every slot their constants name. Walking destinations
        // with 4-byte elements, a record with slot 4 mapped to a source record with slot 2 copies
        // bytes 8 to 11 onto bytes 16 to 19.
        const uint32_t fromIndex = kByDestination ? other[mapped].m_Index : record->m_Index;
        const uint32_t toIndex = kByDestination ? record->m_Index : other[mapped].m_Index;
        std::memcpy(to + toIndex * kSize, from + fromIndex * kSize, kSize);
    }
    return (uint32_t)(record - walked);
}

// Past a run of records whose type is not stored: nothing is copied for them.
uint32_t SkipRun(const ValueConstant* walked, uint32_t i, uint32_t count)
{
    const uint32_t type = walked[i].m_Type;
    while (i < count && walked[i].m_Type == type)
        ++i;
    return i;
}

// The map walks the destination records (map[i] names a source record) or
// the source records (map[i] names a destination record). Records of one type
// usually stand together, so the walk goes by runs of one type.
template<bool kByDestination>
void CopyMappedValues(const ValueArrayConstant& sourceConstant, const ValueArray& source, const ValueArrayConstant& destinationConstant,
    ValueArray& destination, const int32_t* map)
{
    const ValueConstant* sourceRecords = sourceConstant.m_ValueArray.begin();
    const ValueConstant* destinationRecords = destinationConstant.m_ValueArray.begin();
    const ValueConstant* walked = kByDestination ? destinationRecords : sourceRecords;
    const ValueConstant* other = kByDestination ? sourceRecords : destinationRecords;
    const ValueSlots sourceSlots(source), destinationSlots(destination);
    // The map needs one entry per walked record, each either -1 or a valid position in the other
    // list.
    const uint32_t count = kByDestination ? destinationConstant.m_ValueArray.size() : sourceConstant.m_ValueArray.size();
    // There is no increment because each branch returns the index after its run. A run holds at
    // least the record it starts at, so the loop always advances: types 1, 1, 1, 7, 7, 1 give the
    // runs 0-2, 3-4 and 5, with `i` going 0, 3, 5, 6.
    for (uint32_t i = 0; i < count;)
    {
        const uint32_t type = walked[i].m_Type;
        // The bound keeps both tables from being read past their end. A code of 10, the default of
        // a ValueConstant, gets size 0 and ends up in SkipRun.
        const uint32_t size = type < kTypeCodeCount ? kElementSize[type] : 0;
        const uint8_t* from = size != 0 ? sourceSlots.base[type] : nullptr;
        uint8_t* to = size != 0 ? destinationSlots.base[type] : nullptr;
        if (size == 4)
            i = CopyRun<kByDestination, 4>(walked, other, map, i, count, from, to);
        else if (size == 16)
            i = CopyRun<kByDestination, 16>(walked, other, map, i, count, from, to);
        else if (size == 1)
            i = CopyRun<kByDestination, 1>(walked, other, map, i, count, from, to);
        else
            i = SkipRun(walked, i, count);
    }
}

// Chooses each component on its own, so a node with only its rotation bound takes the rotation
// from the values and its position and scale from the default pose. `defaultIndex` must be valid
// even when all three are bound, because the entry is looked up first.
void ValuesToPoseNode(const SkeletonPose& defaultPose, const ValueArray& values, const TransformBinding& binding, int32_t defaultIndex, xform& out)
{
    const xform& fallback = defaultPose[defaultIndex];
    out.t = binding.positionIndex != -1 ? values.m_PositionValues.Get()[binding.positionIndex] : fallback.t;
    out.q = binding.rotationIndex != -1 ? values.m_QuaternionValues.Get()[binding.rotationIndex] : fallback.q;
    out.s = binding.scaleIndex != -1 ? values.m_ScaleValues.Get()[binding.scaleIndex] : fallback.s;
}

// The reverse of ValuesToPoseNode, but without a fallback: an unbound component has no slot and is
// dropped.
void PoseNodeToValues(const xform& x, const TransformBinding& binding, ValueArray& values)
{
    if (binding.positionIndex != -1)
        values.m_PositionValues.Get()[binding.positionIndex] = x.t;
    if (binding.rotationIndex != -1)
        values.m_QuaternionValues.Get()[binding.rotationIndex] = x.q;
    if (binding.scaleIndex != -1)
        values.m_ScaleValues.Get()[binding.scaleIndex] = x.s;
}

// Always returns false, so a check can report and leave in one statement. Only the pointer is
// stored, so `text` must outlive the call; the callers pass string literals.
bool Fail(const char** reason, const char* text)
{
    if (reason != nullptr)
        *reason = text;
    return false;
}

}

ValueArray* AllocateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    void* header = allocator.Allocate(sizeof(ValueArray), 4);
    if (header == nullptr)
        return nullptr;
    std::memset(header, 0, sizeof(ValueArray));
    // All pointers must be null before the first array is allocated, because a failure part way
    // hands this record to DestroyValueArray, which frees every pointer that is set.
    ValueArray* values = new (header) ValueArray();
    const ValueCounts counts = CountValues(constant);
    const uint32_t* n = counts.group;
    // The chain stops at the first refusal. If the positions fail, the bools, integers and floats
    // already made are freed below, and quaternions and scales are never tried.
    const bool allocated = AllocateTyped<uint8_t>(values->m_BoolValues, values->m_BoolCount, n[kBoolGroup], 1, 0, allocator) &&
        AllocateTyped<int32_t>(values->m_IntValues, values->m_IntCount, n[kIntGroup], 4, 0, allocator) &&
        AllocateTyped<float>(values->m_FloatValues, values->m_FloatCount, n[kFloatGroup], 4, 0.0f, allocator) &&
        AllocateTyped(values->m_PositionValues, values->m_PositionCount, n[kPositionGroup], 16, float4{0, 0, 0, 0}, allocator) &&
        AllocateTyped(values->m_QuaternionValues, values->m_QuaternionCount, n[kQuaternionGroup], 16, float4{0, 0, 0, 1}, allocator) &&
        AllocateTyped(values->m_ScaleValues, values->m_ScaleCount, n[kScaleGroup], 16, float4{1, 1, 1, 1}, allocator);
    if (!allocated)
    {
        DestroyValueArray(values, allocator);
        return nullptr;
    }
    return values;
}

void DestroyValueArray(ValueArray* values, memory::Allocator& allocator)
{
    if (values == nullptr)
        return;
    // The arrays go before the header, since the offsets that lead to them are stored in it.
    FreeTyped(values->m_BoolValues, allocator);
    FreeTyped(values->m_IntValues, allocator);
    FreeTyped(values->m_FloatValues, allocator);
    FreeTyped(values->m_PositionValues, allocator);
    FreeTyped(values->m_QuaternionValues, allocator);
    FreeTyped(values->m_ScaleValues, allocator);
    allocator.Deallocate(values);
}

// Shared by masks and weights. The bool array is not freed because CreatePerValueArrays never
// allocates one.
template<class Record>
void DestroyPerValueArrays(Record* record, memory::Allocator& allocator)
{
    if (record == nullptr)
        return;
    FreeTyped(record->m_IntValues, allocator);
    FreeTyped(record->m_FloatValues, allocator);
    FreeTyped(record->m_PositionValues, allocator);
    FreeTyped(record->m_QuaternionValues, allocator);
    FreeTyped(record->m_ScaleValues, allocator);
    allocator.Deallocate(record);
}

// Builds a mask or weight record with one T per value whatever the value's size: a position gets a
// single byte or float, not four. That is why an alignment of 4 is enough for every group here,
// while the vectors of a ValueArray use 16.
template<class Record, class T>
Record* CreatePerValueArrays(const ValueCounts& counts, T initial, memory::Allocator& allocator)
{
    void* header = allocator.Allocate(sizeof(Record), 4);
    if (header == nullptr)
        return nullptr;
    std::memset(header, 0, sizeof(Record));
    Record* record = new (header) Record();
    const uint32_t* n = counts.group;
    const bool allocated = AllocateTyped<T>(record->m_IntValues, record->m_IntCount, n[kIntGroup], 4, initial, allocator) &&
        AllocateTyped<T>(record->m_FloatValues, record->m_FloatCount, n[kFloatGroup], 4, initial, allocator) &&
        AllocateTyped<T>(record->m_PositionValues, record->m_PositionCount, n[kPositionGroup], 4, initial, allocator) &&
        AllocateTyped<T>(record->m_QuaternionValues, record->m_QuaternionCount, n[kQuaternionGroup], 4, initial, allocator) &&
        AllocateTyped<T>(record->m_ScaleValues, record->m_ScaleCount, n[kScaleGroup], 4, initial, allocator);
    if (!allocated)
    {
        DestroyPerValueArrays(record, allocator);
        return nullptr;
    }
    return record;
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    return CreatePerValueArrays<ValueArrayMask, uint8_t>(CountValues(constant), 0, allocator);
}

void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator)
{
    DestroyPerValueArrays(mask, allocator);
}

ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    return CreatePerValueArrays<ValueArrayWeight, float>(CountValues(constant), 0.0f, allocator);
}

// Takes the larger count group by group: a `kept` with 10 floats and 2 positions and a `shape`
// with 4 and 7 give 10 and 7. Only the counts of `kept` are read; its weights are not carried over
// and it is not freed, so the caller still owns it.
ValueArrayWeight* CreateValueArrayWeightCovering(const ValueArrayWeight* kept, const ValueArray& shape, memory::Allocator& allocator)
{
    ValueCounts counts;
    counts.group[kIntGroup] = shape.m_IntCount;
    counts.group[kFloatGroup] = shape.m_FloatCount;
    counts.group[kPositionGroup] = shape.m_PositionCount;
    counts.group[kQuaternionGroup] = shape.m_QuaternionCount;
    counts.group[kScaleGroup] = shape.m_ScaleCount;
    if (kept != nullptr)
    {
        // Both lists must name the groups in the same order, as the loop pairs them by position.
        const uint32_t keptCounts[] = {kept->m_IntCount, kept->m_FloatCount, kept->m_PositionCount, kept->m_QuaternionCount, kept->m_ScaleCount};
        const int groups[] = {kIntGroup, kFloatGroup, kPositionGroup, kQuaternionGroup, kScaleGroup};
        for (int i = 0; i < 5; ++i)
            counts.group[groups[i]] = std::max(counts.group[groups[i]], keptCounts[i]);
    }
    return CreatePerValueArrays<ValueArrayWeight, float>(counts, 0.0f, allocator);
}

void DestroyValueArrayWeight(ValueArrayWeight* weights, memory::Allocator& allocator)
{
    DestroyPerValueArrays(weights, allocator);
}

// Copies slot by slot without consulting types or identifiers, so the result is meaningful only
// when both arrays give the same slots to the same values. For different layouts use the map
// copies.
void CopyValueArray(const ValueArray& source, ValueArray& destination)
{
    CopyPrefix(source.m_BoolValues, source.m_BoolCount, destination.m_BoolValues, destination.m_BoolCount);
    CopyPrefix(source.m_IntValues, source.m_IntCount, destination.m_IntValues, destination.m_IntCount);
    CopyPrefix(source.m_FloatValues, source.m_FloatCount, destination.m_FloatValues, destination.m_FloatCount);
    CopyPrefix(source.m_PositionValues, source.m_PositionCount, destination.m_PositionValues, destination.m_PositionCount);
    CopyPrefix(source.m_QuaternionValues, source.m_QuaternionCount, destination.m_QuaternionValues, destination.m_QuaternionCount);
    CopyPrefix(source.m_ScaleValues, source.m_ScaleCount, destination.m_ScaleValues, destination.m_ScaleCount);
}

// Marked hot: run for every animated object every frame, it is kept with
// the rest of a frame's path, apart from cold code, so that the path stays
// in the instruction cache.
[[gnu::hot]]
int32_t LookupValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    // The result is a position in the record list, not a slot. With a float record followed by a
    // position record, finding the second gives 1 although its m_Index may be 0, so read the
    // record to reach the value. The scan is linear in the number of records.
    for (uint32_t i = 0; i < constant->m_ValueArray.size(); ++i)
        if (constant->m_ValueArray[i].m_ID == id)
            return (int32_t)i;
    return -1;
}

// One source record may feed several destinations. Destination values whose entry is -1 or whose
// type differs keep what they held.
void CopyValuesByDestinationMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
    const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    CopyMappedValues<true>(sourceConstant, source, destinationConstant, destination, map);
}

// Records are walked in ascending order, so when two source records name the same destination, the
// later one's value remains.
void CopyValuesBySourceMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
    const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map)
{
    CopyMappedValues<false>(sourceConstant, source, destinationConstant, destination, map);
}

// Here `bindings` is indexed by node, with one entry for each skeleton node in pose order; the
// chain functions below go through `nodeToBinding` instead.
void SkeletonPoseToValues(const Skeleton& skeleton, const SkeletonPose& pose, const TransformBinding* bindings, ValueArray& values)
{
    for (uint32_t i = 0; i < skeleton.m_NodeCount; ++i)
        PoseNodeToValues(pose[i], bindings[i], values);
}

void ValuesToPoseChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
    const TransformBinding* bindings, const int32_t* nodeToBinding, SkeletonPose& pose, int32_t node, int32_t stopNode)
{
    // Reaching `stopNode` ends the walk, so its ancestors are left out too. With parents 4 to 1 to
    // 0, starting at 4 and stopping at 0 writes node 1 and then node 4. A stop node that is not on
    // the chain lets the walk run to the root.
    if (node == -1 || node == stopNode)
        return;
    ValuesToPoseChain(skeleton, defaultPose, values, bindings, nodeToBinding, pose, skeleton.Parent(node), stopNode);
    // The entry is used unchecked, so every node written needs a valid one. The same number picks
    // the binding and the default pose entry: the default pose is ordered by binding, while `pose`
    // is ordered by node.
    const int32_t binding = nodeToBinding[node];
    ValuesToPoseNode(defaultPose, values, bindings[binding], binding, pose[node]);
}

void PoseToValuesChain(const Skeleton& skeleton, const SkeletonPose& pose, const TransformBinding* bindings,
    const int32_t* nodeToBinding, ValueArray& values, int32_t node, int32_t stopNode)
{
    if (node == -1 || node == stopNode)
        return;
    // Recursing before writing gives the root-first order, at the cost of one stack frame per node
    // on the chain.
    PoseToValuesChain(skeleton, pose, bindings, nodeToBinding, values, skeleton.Parent(node), stopNode);
    PoseNodeToValues(pose[node], bindings[nodeToBinding[node]], values);
}

bool InitValueArrayConstant(ValueArrayConstant& constant, uint32_t type, uint32_t count, memory::Allocator& allocator)
{
    // The header is emptied first so that every failure below leaves it valid and empty. Records
    // it already pointed to are not released here.
    constant.m_ValueArray.m_Count = 0;
    constant.m_ValueArray.m_Data.Set(nullptr);
    if (count == 0)
        return true;
    ValueConstant* records = static_cast<ValueConstant*>(allocator.Allocate(count * sizeof(ValueConstant), 4));
    if (records == nullptr)
        return false;
    if (!constant.m_ValueArray.m_Data.Set(records))
    {
        allocator.Deallocate(records);
        return false;
    }
    // Consecutive slots of a single type fill that type's array without gaps, which is the layout
    // ValidateValueArrayConstant demands.
    for (uint32_t i = 0; i < count; ++i)
        records[i] = ValueConstant{0, 0, type, i};
    // Set only after the records are linked and filled, so a nonzero count always has records
    // behind it.
    constant.m_ValueArray.m_Count = count;
    return true;
}

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator)
{
    void* header = allocator.Allocate(sizeof(ValueArrayConstant), 4);
    if (header == nullptr)
        return nullptr;
    ValueArrayConstant* constant = new (header) ValueArrayConstant();
    if (!InitValueArrayConstant(*constant, type, count, allocator))
    {
        // On failure InitValueArrayConstant has already released its records, so only the header
        // is left to free.
        allocator.Deallocate(header);
        return nullptr;
    }
    return constant;
}

// The type 0 passed on is only a filler, as every record is overwritten with identifiers, types
// and slots exactly as given. A count of 0 gives an empty constant and `records` is not read.
ValueArrayConstant* CopyValueArrayConstant(const ValueConstant* records, uint32_t count, memory::Allocator& allocator)
{
    ValueArrayConstant* constant = CreateValueArrayConstant(0, count, allocator);
    if (constant != nullptr && count > 0)
        std::copy(records, records + count, constant->m_ValueArray.begin());
    return constant;
}

// Suits constants whose header and records are separate allocations from `allocator`, as
// CreateValueArrayConstant makes them. The records go first because their offset lives in the
// header.
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    if (ValueConstant* records = constant->m_ValueArray.begin())
        allocator.Deallocate(records);
    allocator.Deallocate(constant);
}

bool ValidateValueArrayConstant(const ValueArrayConstant& constant, const char** reason)
{
    const uint32_t count = constant.m_ValueArray.size();
    // Must precede CountValues, which walks the records.
    if (count > 0 && constant.m_ValueArray.begin() == nullptr)
        return Fail(reason, "value records missing");
    const ValueCounts counts = CountValues(&constant);
    // One flag per slot, the groups one after another.
    uint32_t base[kGroupCount + 1] = {};
    // Running totals give each group its own stretch of flags: with 3 bools, no integers and 2
    // floats, the floats start at 3, so float slot 1 uses flag 4.
    for (int g = 0; g < kGroupCount; ++g)
        base[g + 1] = base[g] + counts.group[g];
    std::vector<uint8_t, stl_allocator<uint8_t, kMemAnimation>> used(base[kGroupCount], 0);
    for (const ValueConstant& value : constant.m_ValueArray)
    {
        const int group = GroupOfType(value.m_Type);
        if (group < 0)
            continue;
        // A group with n records, all slots below n and none repeated must use exactly 0 to n-1,
        // so these two tests are enough and no search for gaps is needed. Bools and triggers are
        // checked together: a bool and a trigger both at slot 0 count as a repeat.
        if (value.m_Index >= counts.group[group])
            return Fail(reason, "value slot out of range");
        uint8_t& flag = used[base[group] + value.m_Index];
        if (flag != 0)
            return Fail(reason, "value slot used twice");
        flag = 1;
    }
    return true;
}

void BlobWriteValueArray(BlobBuilder& builder, const ValueArray& values)
{
    // A root or a pointed-to array starts a block of its own; one embedded in
    // its parent's block is written where the parent's cursor stands.
    const bool ownBlock = builder.ShouldAllocateNext() || builder.BlockDepth() == 0;
    // Paired with the PopBlock at the end. An embedded array does neither, which leaves the
    // parent's block open for whatever the parent writes next.
    if (ownBlock)
        builder.Append(sizeof(ValueArray), &values, 4);
    // The calls follow the field order of ValueArray, and the alignments match those that
    // AllocateValueArray uses, so the vectors keep their 16-byte alignment in the blob.
    BlobWriteArray(builder, values.m_BoolCount, values.m_BoolValues, 1);
    BlobWriteArray(builder, values.m_IntCount, values.m_IntValues, 4);
    BlobWriteArray(builder, values.m_FloatCount, values.m_FloatValues, 4);
    BlobWriteArray(builder, values.m_PositionCount, values.m_PositionValues, 16);
    BlobWriteArray(builder, values.m_QuaternionCount, values.m_QuaternionValues, 16);
    BlobWriteArray(builder, values.m_ScaleCount, values.m_ScaleValues, 16);
    if (ownBlock)
        builder.PopBlock();
}
}
