#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationClipCurves.h"
#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animator/kinetra/ClipMuscleConstant.h"
#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Animation/GenericBinding.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"

class AnimationState;

struct AnimationClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{kMemDynamicArray};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemDynamicArray};

    static const char* GetTypeString() { return "AnimationClipBindingConstant"; }
    static constexpr bool kMightContainPPtr = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(genericBindings, "genericBindings");
        transfer.Transfer(pptrCurveMapping, "pptrCurveMapping");
    }
};

typedef std::vector<QuaternionCurve, stl_allocator<QuaternionCurve, kMemAnimation>> QuaternionCurves;
typedef std::vector<Vector3Curve, stl_allocator<Vector3Curve, kMemAnimation>> Vector3Curves;
typedef std::vector<FloatCurve, stl_allocator<FloatCurve, kMemAnimation>> FloatCurves;
typedef std::vector<PPtrCurve, stl_allocator<PPtrCurve, kMemAnimation>> PPtrCurves;
typedef std::vector<CompressedAnimationCurve, stl_allocator<CompressedAnimationCurve, kMemAnimation>>
    CompressedAnimationCurves;
typedef List<AnimationState> AnimationStateList;

// Told when a clip changes (the clip) or goes away (null), with the clip's
// list of legacy states.
typedef void (*AnimationClipChangedCallback)(class AnimationClip* clip, AnimationStateList& states);
void SetAnimationClipChangedCallback(AnimationClipChangedCallback callback);

// One piece of keyed animation: the curves, the events and, for the animator,
// the muscle clip with its binding table. Version 6.
// Thread safety: loaded on any thread; everything else on the main thread.
class AnimationClip : public Motion
{
public:
    static constexpr int kClassID = 74;
    static constexpr bool kIsAbstract = false;
    typedef Motion Super;
    static const char* GetClassStringStatic() { return "AnimationClip"; }
    static constexpr size_t kMuscleClipBlockSize = 4096;

    explicit AnimationClip(MemoryLabel label);
    ~AnimationClip() override;
    int GetClassID() const override { return kClassID; }

    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SetName(const char* name) override;

    DECLARE_OBJECT_SERIALIZE()

    float GetMuscleClipDuration() const override;
    float GetMeanAngularSpeed() const override;
    Vector3f GetMeanVelocity() const override;
    float GetEffectiveSpeed() const override;
    bool HasHumanoidCurves() const override;
    bool HasLoopTime() const override;
    bool IsLegacyClip() const override { return m_Legacy; }

    // The clips an animator state playing this motion plays: the clip itself.
    virtual dynamic_array<PPtr<AnimationClip>> CollectClips();

    // The muscle clip when one is set and its stored size is not 0.
    const ClipMuscleConstant* GetRuntimeClip() const;
    const ClipMuscleConstant* GetMuscleClip() const { return m_MuscleClip; }
    // A muscle clip compiled in code (by the player-data builder) lives in
    // the clip's own arena: made there, then installed with its byte count.
    kinetra::memory::ChainedAllocator& GetMuscleClipAllocator() { return m_MuscleClipAllocator; }
    void SetMuscleClip(ClipMuscleConstant* clip, uint32_t size)
    {
        m_MuscleClip = clip;
        m_MuscleClipSize = size;
    }
    uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }

    // (start, stop) of every key and event, cached until AwakeFromLoad; (0, 1)
    // without any.
    std::pair<float, float> GetCurveTimeRange();
    float GetLength();
    void CompressRotationCurves(CompressedAnimationCurves& out) const;
    void DecompressRotationCurves(const CompressedAnimationCurves& curves);

    bool IsLegacy() const { return m_Legacy; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    bool IsCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    bool GetUseHighQualityCurve() const { return m_UseHighQualityCurve; }
    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }

    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetEulerCurves() { return m_EulerCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }
    AnimationEvents& GetEvents() { return m_Events; }
    AnimationClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }
    AnimationStateList& GetStates() { return m_States; }

private:
    template<class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferMuscleClip(TransferFunction& transfer);
    // The reservation for a muscle clip of the stored size: never more than
    // the stored object could hold plus one block.
    size_t MuscleClipReservation(uint64_t bytesLeft) const;
    void EnsureMuscleClip(uint64_t bytesLeft);
    // A read muscle clip whose curve binding names a slot outside its type's
    // values, or one slot twice, is not used (copies through it would write
    // past the value arrays): logged once, the clip keeps no runtime clip.
    void RefuseDamagedBinding();
    void RenameMotionCurvesToRoot();
    void AppendBindingsFromMuscleClip();

    kinetra::memory::ChainedAllocator m_MuscleClipAllocator;
    AnimationStateList m_States;
    float m_SampleRate;
    bool m_Compressed;
    bool m_UseHighQualityCurve;
    bool m_Legacy;
    int32_t m_WrapMode;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_EulerCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    AnimationEvents m_Events;
    ClipMuscleConstant* m_MuscleClip;
    uint32_t m_MuscleClipSize;
    AnimationClipBindingConstant m_ClipBindingConstant;
    std::pair<float, float> m_TimeRange;
    AABB m_Bounds;
};

namespace AnimationClipTransfer
{
// Whether the field just transferred was present: only the tree reader can
// miss one.
template<class TransferFunction>
bool FieldWasFound(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        return transfer.DidReadLastProperty();
    else
        return true;
}

template<class TransferFunction>
uint64_t BytesLeft(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsReading)
        return transfer.GetCachedReader().GetBytesLeft();
    else
        return UINT64_MAX;
}
}

template<class TransferFunction>
void AnimationClip::TransferRotationCurves(TransferFunction& transfer)
{
    if (!m_Compressed)
    {
        transfer.Transfer(m_RotationCurves, "m_RotationCurves", kHideInEditorMask);
        CompressedAnimationCurves none;
        transfer.Transfer(none, "m_CompressedRotationCurves", kHideInEditorMask);
        return;
    }
    QuaternionCurves none;
    transfer.Transfer(none, "m_RotationCurves", kHideInEditorMask);
    if ((transfer.GetFlags() & kDontTransferCompressedRotationCurves) != 0)
        return;
    CompressedAnimationCurves compressed;
    if constexpr (!TransferFunction::kIsReading)
        CompressRotationCurves(compressed);
    transfer.Transfer(compressed, "m_CompressedRotationCurves", kHideInEditorMask);
    if constexpr (TransferFunction::kIsReading)
        if (AnimationClipTransfer::FieldWasFound(transfer))
            DecompressRotationCurves(compressed);
}

template<class TransferFunction>
void AnimationClip::TransferMuscleClip(TransferFunction& transfer)
{
    kinetra::memory::Allocator* previous = transfer.GetAllocator();
    transfer.SetAllocator(&m_MuscleClipAllocator);
    transfer.Transfer(m_MuscleClipSize, "m_MuscleClipSize");
    if constexpr (!TransferFunction::kIsRemapPPtrTransfer)
    {
        EnsureMuscleClip(AnimationClipTransfer::BytesLeft(transfer));
        if (m_MuscleClip != nullptr)
            transfer.Transfer(*m_MuscleClip, "m_MuscleClip");
        if constexpr (TransferFunction::kIsReading)
            RefuseDamagedBinding();
    }
    transfer.SetAllocator(previous);
}

template<class TransferFunction>
void AnimationClip::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(6);
    Super::Transfer(transfer);
    transfer.Transfer(m_Legacy, "m_Legacy");
    // Older data said legacy through their animation type (1), the default.
    if constexpr (TransferFunction::kIsReading)
    {
        if (transfer.IsVersionSmallerOrEqual(5))
        {
            int32_t animationType = 1;
            transfer.Transfer(animationType, "m_AnimationType");
            m_Legacy = animationType == 1;
        }
    }
    transfer.Transfer(m_Compressed, "m_Compressed", 16);
    transfer.Transfer(m_UseHighQualityCurve, "m_UseHighQualityCurve", 16);
    transfer.Align();
    TransferRotationCurves(transfer);
    transfer.Transfer(m_EulerCurves, "m_EulerCurves", kHideInEditorMask);
    transfer.Transfer(m_PositionCurves, "m_PositionCurves", kHideInEditorMask);
    transfer.Transfer(m_ScaleCurves, "m_ScaleCurves", kHideInEditorMask);
    transfer.Transfer(m_FloatCurves, "m_FloatCurves", kHideInEditorMask);
    transfer.Transfer(m_PPtrCurves, "m_PPtrCurves", kHideInEditorMask);
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_Bounds, "m_Bounds");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        if (transfer.IsVersionSmallerOrEqual(4) && !HasHumanoidCurves())
            RenameMotionCurvesToRoot();
    TransferMuscleClip(transfer);
    transfer.Transfer(m_ClipBindingConstant, "m_ClipBindingConstant");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        AppendBindingsFromMuscleClip();
    transfer.Transfer(m_Events, "m_Events", kHideInEditorMask);
    if constexpr (TransferFunction::kIsReading)
        SortEventsByTime(m_Events);
}
