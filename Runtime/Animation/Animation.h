#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/LegacyCurveBinding.h"
#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Renderer;

// The legacy animation component: one state per clip of its list, played,
// cross-faded, blended, queued and stopped on request, advanced once a frame
// (or once a fixed step when it animates physics) by the legacy animation
// lists. It can skip updates while none of its renderers is visible.
// Stored form, version 3: the behaviour's fields, m_Animation, m_Animations,
// m_WrapMode, m_PlayAutomatically, m_AnimatePhysics (aligned), m_CullingType.
// Thread safety: main thread only.
class Animation : public Behaviour
{
public:
    static constexpr int kClassID = 111;
    static constexpr bool kIsAbstract = false;
    typedef Behaviour Super;
    static const char* GetClassStringStatic() { return "Animation"; }
    static constexpr int kMaxActiveStates = 32;

    enum PlayMode : int32_t
    {
        kStopSameLayer = 0,
        kQueuedPlay = 1,
        kStopAllLayers = 4,
    };
    enum QueueMode : int32_t
    {
        kCompleteOthers = 0,
        kPlayNow = 2,
    };
    enum CullingType : int32_t
    {
        kAnimateAlways = 0,
        kCullByRenderers = 1,
    };

    explicit Animation(MemoryLabel label);
    ~Animation() override;
    int GetClassID() const override { return kClassID; }

    // Installs the clip-changed callback and creates the update lists; the
    // clean-up undoes both.
    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(int deactivateMode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    DECLARE_OBJECT_SERIALIZE()

    bool Play(int playMode);
    void PlayState(AnimationState& state, int playMode);
    bool PlayByName(const char* name, int playMode);
    void CrossFade(const char* name, float fadeLength, int playMode);
    void Blend(const char* name, float targetWeight, float fadeLength);
    AnimationState* PlayQueued(const char* name, float fadeLength, int queueMode, int playMode);
    void CrossFadeState(AnimationState& target, float fadeLength, int playMode, bool stopQueued);
    void BlendState(AnimationState& target, float targetWeight, float fadeLength);
    AnimationState* QueueCrossFade(AnimationState& source, float fadeLength, int queueMode, int playMode);
    AnimationState* CloneState(AnimationState& source);
    // Stops every state and empties the queue; the clones that waited in it
    // are deleted by the next Tick.
    void Stop();
    bool IsPlaying() const;
    bool IsPlayingState(const char* name);
    AnimationState* GetState(const char* name);
    int GetStateCount();
    AnimationState* GetStateAt(int index);
    AnimationState* FindStateByClip(AnimationClip& clip);

    void Sample();
    void Tick(double globalTime);
    void EnsureStateList();
    AnimationClip* ValidateLegacyClip(AnimationClip* clip);
    void ClearStates();

    void RecollectCullingRenderers();
    void ClearCullingRenderers();
    void RecomputeVisibility();
    void SetVisible(bool visible);
    bool IsVisible() const { return m_Visible; }
    size_t GetCullingRendererCount() const { return m_CullingRenderers.size(); }

    // Rebinds the curves of every state's clip below the component's
    // transform: one identity table over all clips, one bound record per
    // identity, and in each state one curve slot per keyed curve.
    void RebuildBoundCurves();
    const LegacyBoundCurves& GetBoundCurves() const { return m_BoundCurves; }
    const TransformList& GetAnimatedTransforms() const { return m_AnimatedTransforms; }
    uint32_t GetBindMask() const { return m_BindMask; }

    // The playing states handed to the last sample, and how many samples ran.
    int GetActiveStateCount() const { return m_ActiveStateCount; }
    AnimationState* GetActiveState(int index) const { return m_ActiveStates[index]; }
    int GetSampleCount() const { return m_SampleCount; }
    uint32_t GetDirtyBits() const { return m_DirtyBits; }
    size_t GetQueueLength() const { return m_Queue.size(); }
    ListNode<Animation>& GetListNode() { return m_ListNode; }

    PPtr<AnimationClip>& GetClipReference() { return m_Animation; }
    std::vector<PPtr<AnimationClip>>& GetClipReferences() { return m_Animations; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool animatePhysics);
    int GetCullingType() const { return m_CullingType; }
    void SetCullingType(int type);

private:
    struct QueuedPlay
    {
        int32_t playMode;
        float fadeLength;
        AnimationState* state;
    };

    bool HasState(const AnimationState& state) const;
    void CollectDirtyBits(AnimationState& state);
    void DeleteStateAt(size_t index);
    void UpdateQueuedAnimations(bool& needSample);
    void QueueRemainingTimes(int layer, float& allRemaining, float& layerRemaining) const;
    // A state with a clip, enabled and weighted above 0.0001.
    static bool IsActiveState(const AnimationState& state);
    // Rebinds when a bound object died or the curves changed, keeps the
    // states sorted by layer, mixes the active states into the bound values
    // and notifies the animated transforms.
    void SampleAndApply();
    void ValidateBoundCurves();
    void CollectBoundTargets();
    // States by layer, highest first, and by name, descending, within one.
    void SortStates();
    // Copies the active states (at most 32) and their per-record state masks;
    // false when the table filled before the last state of the list.
    bool BuildActiveStates();
    // Per-state weights for the values driven by the active states of `mask`.
    void ComputeMaskWeights(uint32_t mask, float* weights) const;
    // Per-state weights over all states for bound record `curveIndex`.
    void ComputeCurveWeights(size_t curveIndex, float* weights) const;
    // The fast path over the active-state table and the general one over
    // every state, used when the table is full.
    void MixActiveStates();
    void MixAllStates();
    void NotifyTransformsChanged();
    void CollectRenderers(Transform& transform);
    static void OnRendererEvent(void* userData, void* sender, int eventNumber);
    void LogNotFound(const char* name) const;
    void LogNotAttached(const AnimationState& state) const;

    PPtr<AnimationClip> m_Animation;
    std::vector<PPtr<AnimationClip>> m_Animations;
    int32_t m_WrapMode;
    bool m_PlayAutomatically;
    bool m_AnimatePhysics;
    int32_t m_CullingType;

    bool m_Visible;
    TransformList m_AnimatedTransforms;
    uint32_t m_BindMask;
    dynamic_array<Renderer*> m_CullingRenderers;
    LegacyBoundCurves m_BoundCurves;
    // Each distinct (instance ID, object) pair of m_BoundCurves once, made
    // with it: every sample checks these, not each curve, for a lost target.
    struct BoundTarget
    {
        int32_t instanceID;
        Object* object;
    };
    dynamic_array<BoundTarget> m_BoundTargets;
    std::vector<AnimationState*> m_States;
    AnimationState* m_ActiveStates[kMaxActiveStates];
    int32_t m_ActiveStateCount;
    uint32_t m_DirtyBits;
    ListNode<Animation> m_ListNode;
    std::vector<QueuedPlay> m_Queue;
    int32_t m_SampleCount;
};

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    Super::Transfer(transfer);
    transfer.Transfer(m_Animation, "m_Animation", 0x800);
    transfer.Transfer(m_Animations, "m_Animations", 0x800);
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", 0x800);
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        if (transfer.IsStoredVersion(2))
        {
            bool animateOnlyIfVisible = false;
            transfer.Transfer(animateOnlyIfVisible, "m_AnimateOnlyIfVisible");
            if (transfer.DidReadLastProperty())
                m_CullingType = animateOnlyIfVisible ? kCullByRenderers : kAnimateAlways;
        }
    }
    transfer.Transfer(m_CullingType, "m_CullingType");
    // The two older culling types both culled by renderers.
    if constexpr (TransferFunction::kIsReading)
        if (m_CullingType == 2 || m_CullingType == 3)
            m_CullingType = kCullByRenderers;
}
