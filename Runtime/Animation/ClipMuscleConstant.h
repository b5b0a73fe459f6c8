#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Animator/kinetra/Allocator.h"
#include "Runtime/Animator/kinetra/Float4.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

// The clip's run-time form for the animator: one relocatable block in the
// clip's chained allocator. Nested records and arrays are reached through
// self-relative 32-bit offsets, never absolute pointers, so the block is the
// same size on every host and needs no fix-up after loading.

// A signed 32-bit byte offset from the field's own address; 0 is none. The
// records holding one are never copied (the offset would point elsewhere).
template<class T>
class OffsetPtr
{
public:
    OffsetPtr() = default;
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    T* Get() const
    {
        return m_Offset == 0 ? nullptr : reinterpret_cast<T*>(const_cast<char*>(reinterpret_cast<const char*>(&m_Offset)) + m_Offset);
    }
    bool IsNull() const { return m_Offset == 0; }
    // False, leaving the pointer as it was, when the target lies beyond
    // 32 bits of distance.
    bool Set(T* target)
    {
        if (target == nullptr)
        {
            m_Offset = 0;
            return true;
        }
        const intptr_t distance = reinterpret_cast<const char*>(target) - reinterpret_cast<const char*>(&m_Offset);
        if (distance > INT32_MAX || distance < INT32_MIN || distance == 0)
            return false;
        m_Offset = (int32_t)distance;
        return true;
    }
    int32_t GetOffset() const { return m_Offset; }

private:
    int32_t m_Offset = 0;
};

// A count followed by an offset to the first element. Elements are never
// freed one by one: the clip's allocator releases them with the clip.
template<class T>
struct BlobArray
{
    uint32_t m_Count = 0;
    OffsetPtr<T> m_Data;

    uint32_t size() const { return m_Count; }
    T* begin() const { return m_Data.Get(); }
    T* end() const { return m_Data.Get() + m_Count; }
    T& operator[](uint32_t i) const { return m_Data.Get()[i]; }

    // Copies `count` elements into new storage from `allocator`; a count of 0
    // stores offset 0 and allocates nothing. False, leaving the array empty,
    // when the allocator is missing or refuses or the offset cannot link it.
    bool Assign(const T* elements, uint32_t count, kinetra::memory::Allocator* allocator)
    {
        m_Count = 0;
        m_Data.Set(nullptr);
        if (count == 0)
            return true;
        if (allocator == nullptr)
            return false;
        void* storage = allocator->Allocate((size_t)count * sizeof(T), alignof(T) < 4 ? 4 : alignof(T));
        if (storage == nullptr)
            return false;
        std::memset(storage, 0, (size_t)count * sizeof(T));
        T* typed = static_cast<T*>(storage);
        for (uint32_t i = 0; i < count; ++i)
            new (&typed[i]) T(elements[i]);
        if (!m_Data.Set(typed))
            return false;
        m_Count = count;
        return true;
    }
};

struct xform
{
    kinetra::float4 t = {0.0f, 0.0f, 0.0f, 0.0f};
    kinetra::float4 q = {0.0f, 0.0f, 0.0f, 1.0f};
    kinetra::float4 s = {1.0f, 1.0f, 1.0f, 1.0f};

    static const char* GetTypeString() { return "xform"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t");
        transfer.Transfer(q, "q");
        transfer.Transfer(s, "s");
    }
};

template<>
struct SerializeTraits<kinetra::float4>
{
    typedef kinetra::float4 value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = 16;
    static constexpr size_t kMinimumStreamSize = 16;
    static constexpr bool kMightContainPPtr = false;
    static const char* GetTypeString() { return "float4"; }
    template<class TransferFunction>
    static void Transfer(kinetra::float4& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
    }
};

// A fixed-capacity array is stored as a count and that many elements, written
// with its full capacity. A stored count above the capacity keeps the first
// elements; the surplus is read past, so the fields after it stay in place.
// A count the bytes left cannot hold is refused by the reader's count check.
template<class T, size_t N, class TransferFunction>
void TransferStaticArray(T (&elements)[N], const char* name, TransferFunction& transfer)
{
    std::vector<T, stl_allocator<T, kMemAnimation>> stored(elements, elements + N);
    transfer.TransferWithTypeString(stored, name, "staticvector");
    if constexpr (TransferFunction::kIsReading)
        for (size_t i = 0; i < N && i < stored.size(); ++i)
            elements[i] = stored[i];
}

// A blob array is stored as a vector; readers rebuild it in the transfer's
// allocator. A field the stored data lack keeps its elements.
template<class T, class TransferFunction>
void TransferBlobArray(BlobArray<T>& array, const char* name, TransferFunction& transfer)
{
    std::vector<T, stl_allocator<T, kMemAnimation>> stored(array.begin(), array.end());
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::kIsReading)
        array.Assign(stored.data(), (uint32_t)stored.size(), transfer.GetAllocator());
}

// Reading into or writing from a null pointer first makes a zero-filled
// target in the transfer's allocator; without one the field's data are read
// into a discarded record, so nothing goes through a missing target.
template<class T>
struct SerializeTraits<OffsetPtr<T>>
{
    typedef OffsetPtr<T> value_type;
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = -1;
    static constexpr size_t kMinimumStreamSize = 0;
    static constexpr bool kMightContainPPtr = false;
    static const char* GetTypeString() { return "OffsetPtr"; }
    template<class TransferFunction>
    static void Transfer(OffsetPtr<T>& data, TransferFunction& transfer)
    {
        if (data.IsNull() && transfer.GetAllocator() != nullptr)
        {
            if (void* storage = transfer.GetAllocator()->Allocate(sizeof(T), alignof(T) < 4 ? 4 : alignof(T)))
            {
                std::memset(storage, 0, sizeof(T));
                data.Set(new (storage) T());
            }
        }
        if (T* target = data.Get())
        {
            transfer.Transfer(*target, "data");
            return;
        }
        T discarded;
        transfer.Transfer(discarded, "data");
    }
};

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

struct ValueArrayConstant
{
    BlobArray<ValueConstant> m_ValueArray;

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferBlobArray(m_ValueArray, "m_ValueArray", transfer); }
};

struct StreamedClip
{
    BlobArray<uint32_t> data;
    uint32_t curveCount = 0;

    static const char* GetTypeString() { return "StreamedClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(data, "data", transfer);
        transfer.Transfer(curveCount, "curveCount");
    }
};

struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    BlobArray<float> m_SampleArray;

    static const char* GetTypeString() { return "DenseClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FrameCount, "m_FrameCount");
        transfer.Transfer(m_CurveCount, "m_CurveCount");
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_BeginTime, "m_BeginTime");
        TransferBlobArray(m_SampleArray, "m_SampleArray", transfer);
    }
};

struct ConstantClip
{
    BlobArray<float> data;

    static const char* GetTypeString() { return "ConstantClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferBlobArray(data, "data", transfer); }
};

// The curves of a clip numbered streamed first, then dense, then constant.
struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;

    static const char* GetTypeString() { return "Clip"; }
    uint32_t GetCurveCount() const
    {
        return m_StreamedClip.curveCount + m_DenseClip.m_CurveCount + m_ConstantClip.data.size();
    }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StreamedClip, "m_StreamedClip");
        transfer.Transfer(m_DenseClip, "m_DenseClip");
        transfer.Transfer(m_ConstantClip, "m_ConstantClip");
        transfer.Transfer(m_Binding, "m_Binding");
    }
};

struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;

    static const char* GetTypeString() { return "ValueDelta"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Stop, "m_Stop");
    }
};

struct HumanGoal
{
    xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    kinetra::float4 m_HintT = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_HintWeightT = 0.0f;

    static const char* GetTypeString() { return "HumanGoal"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_WeightT, "m_WeightT");
        transfer.Transfer(m_WeightR, "m_WeightR");
        transfer.Transfer(m_HintT, "m_HintT");
        transfer.Transfer(m_HintWeightT, "m_HintWeightT");
    }
};

struct HandPose
{
    static constexpr int kDoFCount = 20;
    xform m_GrabX;
    float m_DoFArray[kDoFCount] = {};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;

    static const char* GetTypeString() { return "HandPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GrabX, "m_GrabX");
        TransferStaticArray(m_DoFArray, "m_DoFArray", transfer);
        transfer.Transfer(m_Override, "m_Override");
        transfer.Transfer(m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(m_InOut, "m_InOut");
        transfer.Transfer(m_Grab, "m_Grab");
    }
};

struct HumanPose
{
    static constexpr int kGoalCount = 4;
    static constexpr int kDoFCount = 52;
    static constexpr int kTDoFCount = 7;
    xform m_RootX;
    kinetra::float4 m_LookAtPosition = {0.0f, 0.0f, 0.0f, 0.0f};
    kinetra::float4 m_LookAtWeight = {0.0f, 0.0f, 0.0f, 0.0f};
    HumanGoal m_GoalArray[kGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kDoFCount] = {};
    kinetra::float4 m_TDoFArray[kTDoFCount] = {};

    static const char* GetTypeString() { return "HumanPose"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
        transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
        TransferStaticArray(m_GoalArray, "m_GoalArray", transfer);
        transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(m_RightHandPose, "m_RightHandPose");
        TransferStaticArray(m_DoFArray, "m_DoFArray", transfer);
        TransferStaticArray(m_TDoFArray, "m_TDoFArray", transfer);
    }
};

// Version 2; data of version 1 or lower take m_LoopTime from m_LoopBlend.
struct alignas(16) ClipMuscleConstant
{
    static constexpr int kHumanCurveSlotCount = 155;

    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    kinetra::float4 m_AverageSpeed = {0.0f, 0.0f, 0.0f, 0.0f};
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    int32_t m_IndexArray[kHumanCurveSlotCount];
    BlobArray<ValueDelta> m_ValueArrayDelta;
    BlobArray<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    ClipMuscleConstant()
    {
        for (int32_t& index : m_IndexArray)
            index = -1;
    }
    ClipMuscleConstant(const ClipMuscleConstant&) = delete;
    ClipMuscleConstant& operator=(const ClipMuscleConstant&) = delete;

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<class TransferFunction>
void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_DeltaPose, "m_DeltaPose");
    transfer.Transfer(m_StartX, "m_StartX");
    transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
    transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
    transfer.Transfer(m_AverageSpeed, "m_AverageSpeed");
    transfer.Transfer(m_Clip, "m_Clip");
    transfer.Transfer(m_StartTime, "m_StartTime");
    transfer.Transfer(m_StopTime, "m_StopTime");
    transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
    transfer.Transfer(m_Level, "m_Level");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
    TransferStaticArray(m_IndexArray, "m_IndexArray", transfer);
    TransferBlobArray(m_ValueArrayDelta, "m_ValueArrayDelta", transfer);
    TransferBlobArray(m_ValueArrayReferencePose, "m_ValueArrayReferencePose", transfer);
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Transfer(m_LoopTime, "m_LoopTime");
    transfer.Transfer(m_LoopBlend, "m_LoopBlend");
    if (transfer.IsVersionSmallerOrEqual(1))
        m_LoopTime = m_LoopBlend;
    transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
    transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
    transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
    transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
    transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
    transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
    transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
    transfer.Align();
}
