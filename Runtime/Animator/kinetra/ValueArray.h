#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/Allocator.h"
#include "Runtime/Animator/kinetra/Float4.h"
#include "Runtime/Animator/kinetra/OffsetPtr.h"
#include "Runtime/Animator/kinetra/Xform.h"

// The typed value container of the animation runtime and its description.
// A ValueArrayConstant lists the values (identifier, type, slot); a ValueArray
// holds the six typed arrays they live in. A missing value is index -1 and is
// skipped by every copy; nothing here reports an error.
// Thread safety: an array belongs to one evaluation at a time; constants are
// read-only once built.
namespace kinetra
{
struct Skeleton;
struct SkeletonPose;

// The stored type codes; any other code is neither counted nor copied.
enum ValueType : uint32_t
{
    kFloatType = 1,
    kInt32Type = 3,
    kBoolType = 4,
    kPositionType = 6,
    kQuaternionType = 7,
    kScaleType = 8,
    // A bool that the state machine resets once a transition consumes it;
    // shares the bool array.
    kTriggerType = 9,
};

// 16 bytes: identifier (CRC-32 of the name), bound attribute, type, slot.
struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_TypeID = 0;
    uint32_t m_Type = 10;
    uint32_t m_Index = 0;

    static const char* GetTypeString() { return "ValueConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_TypeID, "m_TypeID");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Index, "m_Index");
    }
};
static_assert(sizeof(ValueConstant) == 16, "stored value record");

struct ValueArrayConstant
{
    BlobArray<ValueConstant> m_ValueArray;

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferBlobArray(m_ValueArray, "m_ValueArray", transfer); }
};

// 48 bytes: six counted arrays, each its own allocation; a count of 0 has a
// null pointer. Vectors are 16-byte aligned for the blending kernels.
struct ValueArray
{
    uint32_t m_BoolCount = 0;
    OffsetPtr<uint8_t> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<float4> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float4> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float4> m_ScaleValues;

    static const char* GetTypeString() { return "ValueArray"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferOffsetArray(m_BoolValues, m_BoolCount, "m_BoolValues", transfer);
        TransferOffsetArray(m_IntValues, m_IntCount, "m_IntValues", transfer);
        TransferOffsetArray(m_FloatValues, m_FloatCount, "m_FloatValues", transfer);
        TransferOffsetArray(m_PositionValues, m_PositionCount, "m_PositionValues", transfer);
        TransferOffsetArray(m_QuaternionValues, m_QuaternionCount, "m_QuaternionValues", transfer);
        TransferOffsetArray(m_ScaleValues, m_ScaleCount, "m_ScaleValues", transfer);
    }
};
static_assert(sizeof(ValueArray) == 48, "twelve 32-bit fields");

// One element per value of a value array, grouped as its arrays: the
// written mask (one byte per value, 1 written) and the blend weights (one
// float per value). Neither has a bool group: its count stays 0.
template<class T>
struct PerValueArrays
{
    uint32_t m_BoolCount = 0;
    OffsetPtr<T> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<T> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<T> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<T> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<T> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<T> m_ScaleValues;
};
struct ValueArrayMask : PerValueArrays<uint8_t>
{
};
struct ValueArrayWeight : PerValueArrays<float>
{
};
static_assert(sizeof(ValueArrayMask) == 48, "twelve 32-bit fields");

// Where a node's translation, rotation and scale live in a value array
// (position, quaternion and scale slots); -1 is not animated.
struct TransformBinding
{
    int32_t positionIndex = -1;
    int32_t rotationIndex = -1;
    int32_t scaleIndex = -1;
};

// A new array laid out for `constant` with the initial values (false, 0, 0.0,
// zero positions, identity quaternions, unit scales). Null, nothing kept, when
// the allocator refuses or cannot be linked by a 32-bit offset.
ValueArray* AllocateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator);
void DestroyValueArray(ValueArray* values, memory::Allocator& allocator);
// One cleared byte (or 0.0 weight) per integer, float, position, quaternion
// and scale value of `constant`; null, nothing kept, when the allocator
// refuses or an offset cannot reach its array.
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, memory::Allocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator);
ValueArrayWeight* CreateValueArrayWeight(const ValueArrayConstant* constant, memory::Allocator& allocator);
void DestroyValueArrayWeight(ValueArrayWeight* weights, memory::Allocator& allocator);
// Weights with room for at least each group of `shape` and of `kept` (null
// for none): one record grown to sum the values of arrays of several shapes.
ValueArrayWeight* CreateValueArrayWeightCovering(const ValueArrayWeight* kept, const ValueArray& shape, memory::Allocator& allocator);
// Whether `weights` has room for each group of `shape`: the blending kernels
// take the counts from the values and only the arrays from the weights.
inline bool ValueArrayWeightCovers(const ValueArrayWeight& weights, const ValueArray& shape)
{
    return weights.m_FloatCount >= shape.m_FloatCount && weights.m_PositionCount >= shape.m_PositionCount &&
        weights.m_QuaternionCount >= shape.m_QuaternionCount && weights.m_ScaleCount >= shape.m_ScaleCount &&
        weights.m_IntCount >= shape.m_IntCount;
}
// The first min(counts) elements of each of the six arrays.
void CopyValueArray(const ValueArray& source, ValueArray& destination);
// The position in the constant's list of the first value named `id`; -1 when
// none, for a null or an empty constant.
int32_t LookupValueIndex(const ValueArrayConstant* constant, uint32_t id);
// For each destination record i with map[i] != -1 and the same type as source
// record map[i]: one element from the source slot to the destination slot.
void CopyValuesByDestinationMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
    const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);
// The same, walking the source records; map[i] names the destination record.
void CopyValuesBySourceMap(const ValueArrayConstant& sourceConstant, const ValueArray& source,
    const ValueArrayConstant& destinationConstant, ValueArray& destination, const int32_t* map);

// Every bound node of `pose` into its slots.
void SkeletonPoseToValues(const Skeleton& skeleton, const SkeletonPose& pose, const TransformBinding* bindings, ValueArray& values);
// Along the parent chain of `node`, root first, excluding `stopNode`: the node's
// bound components from `values`, unbound ones from the default pose entry that
// `nodeToBinding` names.
void ValuesToPoseChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
    const TransformBinding* bindings, const int32_t* nodeToBinding, SkeletonPose& pose, int32_t node, int32_t stopNode);
// Along the same chain: each bound component of the pose into its slot.
void PoseToValuesChain(const Skeleton& skeleton, const SkeletonPose& pose, const TransformBinding* bindings,
    const int32_t* nodeToBinding, ValueArray& values, int32_t node, int32_t stopNode);

// `count` values of one type, identifiers 0, slots 0 .. count-1.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator);
// Fills an existing header the same way; false (header empty) when the
// allocator refuses.
bool InitValueArrayConstant(ValueArrayConstant& constant, uint32_t type, uint32_t count, memory::Allocator& allocator);
ValueArrayConstant* CopyValueArrayConstant(const ValueConstant* records, uint32_t count, memory::Allocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator);

// True when, per stored type, the slots are exactly 0 .. n-1, each used once:
// a stored constant that passes cannot make a copy write past its arrays.
// `reason` (when given) says what failed.
bool ValidateValueArrayConstant(const ValueArrayConstant& constant, const char** reason = nullptr);
}

class BlobBuilder;
namespace kinetra
{
// Flattens `values` into the blob: the twelve fields in order, each array at
// its alignment behind its offset.
void BlobWriteValueArray(BlobBuilder& builder, const ValueArray& values);
}
