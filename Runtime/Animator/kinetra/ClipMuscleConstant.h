/*
 * Describes an animation clip as plain records, each with one templated Transfer that names its
 * fields in serialized order. Clip combines three curve stores, streamed, dense and constant, with
 * the binding that goes with them. ClipMuscleConstant sits on top and adds the humanoid start
 * poses, timing, loop flags and per-value deltas, reaching the Clip through an offset pointer.
 * Control runs from the outer record inwards, since transferring a record transfers those it
 * holds. The order and the name strings in these methods are part of the data format, so changing
 * either affects stored clips.
 */
#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/HumanPose.h"
#include "Runtime/Animator/kinetra/OffsetPtr.h"
#include "Runtime/Animator/kinetra/ValueArray.h"
#include "Runtime/Animator/kinetra/Xform.h"

// The clip's run-time form for the animator: one relocatable block in the
// clip's chained allocator. Nested records and arrays are reached through
// self-relative 32-bit offsets, never absolute pointers, so the block is the
// same size on every host and needs no fix-up after loading.

// The shared records (offset pointers, blob arrays, transforms, value
// constants, the humanoid pose) belong to the animation runtime; the clip
// code names them unqualified.
using kinetra::BlobArray;
using kinetra::HandPose;
using kinetra::HumanGoal;
using kinetra::HumanPose;
using kinetra::OffsetPtr;
using kinetra::TransferBlobArray;
using kinetra::TransferStaticArray;
using kinetra::ValueArrayConstant;
using kinetra::ValueConstant;
using kinetra::xform;

struct StreamedClip
{
    BlobArray<uint32_t> data;
    // Kept apart from `data`, whose size counts 32-bit words and not curves.
    uint32_t curveCount = 0;

    static const char* GetTypeString() { return "StreamedClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // These names carry no m_ prefix, unlike those of most records here, and must stay in step
        // with the stored data.
        TransferBlobArray(data, "data", transfer);
        transfer.Transfer(curveCount, "curveCount");
    }
};

// Evenly spaced samples: the rate and begin time place a frame in time, so no time is stored per
// sample.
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
    // One float per curve, so its size doubles as the curve count in Clip::GetCurveCount.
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
    // The offset is relative to this field's own address, so a Clip cannot be moved on its own,
    // without the block it points into.
    OffsetPtr<ValueArrayConstant> m_Binding;

    static const char* GetTypeString() { return "Clip"; }
    uint32_t GetCurveCount() const
    {
        // Each store counts in its own way. With 10 streamed, 4 dense and 6 constant curves the
        // total is 20: dense curves are numbered 10 to 13 and constant ones 14 to 19.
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

// A value at the start and at the stop of a clip, kept as a pair and not as a difference.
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

// Version 2; data of version 1 or lower take m_LoopTime from m_LoopBlend.
struct alignas(16) ClipMuscleConstant
{
    // Fixes the length of m_IndexArray inside the record, so changing it moves the fields behind
    // the array and alters the serialized array.
    static constexpr int kHumanCurveSlotCount = 155;

    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    kinetra::float4 m_AverageSpeed = {0.0f, 0.0f, 0.0f, 0.0f};
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    // The default range runs from 0 to 1, so a fresh record does not have an empty time span.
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
    // The one flag that starts out true; code that fills a record by hand must clear it
    // explicitly.
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    ClipMuscleConstant()
    {
        // -1 marks a slot without an index. Zero would not do, since it is a valid index.
        for (int32_t& index : m_IndexArray)
            index = -1;
    }
    // Copying is ruled out because the offsets inside are relative to where the record lies: the
    // same bits at another address would lead elsewhere.
    ClipMuscleConstant(const ClipMuscleConstant&) = delete;
    ClipMuscleConstant& operator=(const ClipMuscleConstant&) = delete;

    static const char* GetTypeString() { return "ClipMuscleConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<class TransferFunction>
void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    // Comes before the fields because the version test further down depends on it.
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
    // A fixed array stored inside the record, unlike the two blob arrays after it, whose elements
    // are reached through offsets.
    TransferStaticArray(m_IndexArray, "m_IndexArray", transfer);
    TransferBlobArray(m_ValueArrayDelta, "m_ValueArrayDelta", transfer);
    TransferBlobArray(m_ValueArrayReferencePose, "m_ValueArrayReferencePose", transfer);
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Transfer(m_LoopTime, "m_LoopTime");
    // Has to be transferred before the version test, which copies it. Version 1 data with
    // m_LoopBlend true ends up with m_LoopTime true, whatever the transfer of m_LoopTime left
    // there.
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
    // The ten flags above are single bytes, so the stream is brought back to an aligned position
    // for whatever follows the record.
    transfer.Align();
}
