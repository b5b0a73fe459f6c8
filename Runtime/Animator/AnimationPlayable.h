#pragma once

#include <cstdint>
#include <new>

#include "Runtime/Animator/Playable.h"
#include "Runtime/Animator/StateMachineBehaviourDispatcher.h"
#include "Runtime/Animator/kinetra/Allocator.h"
#include "Runtime/Animator/kinetra/PlayableEvaluation.h"
#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/dynamic_array.h"

class AnimationClip;
class AnimationClipPlayable;
class AnimatorControllerPlayable;
class Object;

// What one evaluation collects per playing clip for animation events.
struct ClipInfoRecord
{
    AnimationClip* clip = nullptr;
    // Clip seconds after looping and clamping.
    float time = 0.0f;
    float previousTime = 0.0f;
    kinetra::StateInfoRecord stateInfo;
    int32_t clipInstanceID = 0;
    float weight = 0.0f;
    // Its sign is the playback direction.
    float speed = 0.0f;
};

// The script-side clip information: the clip's instance ID and its weight.
struct AnimatorClipInfoRecord
{
    int32_t clipInstanceID = 0;
    float weight = 0.0f;
};

namespace kinetra
{
// The clip's instance ID only while the clip still resolves, else 0.
AnimatorClipInfoRecord CopyAnimatorClipInfo(const ClipInfoRecord& record);
}

// A node of an Animator's evaluation graph. The shared behaviour of most
// operations is to forward to every connected input, in input order; the
// concrete playables replace what they do themselves. Playables of one tree
// come from their owner's allocator and go back through DestroyTree.
//
// Thread safety: binding, attaching, releasing and destroying on the main
// thread while the Animator's job is not running; PrepareEvaluation and
// Evaluate in that job, one tree by one job, so nothing locks.
class AnimationPlayable : public Playable
{
public:
    AnimationPlayable();
    ~AnimationPlayable() override;

    // Never native: the director prepares every animation graph on the main
    // thread, where behaviour scripts may run.
    bool IsNative() const override { return false; }
    // Frees bound memory first (when bound), then the script handle.
    void ReleaseScriptHandle() override;
    // Marks the inputs changed whatever the connection's result.
    bool SetInput(Playable* source, int port) override;

    virtual bool Bind(const kinetra::PlayableEvaluationConstant& bindings);
    virtual void Evaluate(const kinetra::PlayableEvaluationConstant& constant, const kinetra::PlayableEvaluationInput& input,
        kinetra::PlayableEvaluationOutput** output) = 0;
    virtual void CollectClips(dynamic_array<AnimationClip*>& clips);
    virtual void PrepareEvaluation(const kinetra::PlayableEvaluationConstant& constant, kinetra::PlayableEvaluationOutput* previous);
    virtual void CollectClipInfos(float weight, dynamic_array<ClipInfoRecord>& infos);
    virtual void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& controllers);
    virtual void AttachToAnimator(Object* animator);
    virtual void DetachFromAnimator();
    virtual void Unbind();
    virtual void RegisterAssetConnections(dynamic_array<Object*>& connections);
    virtual bool HasInputChanges() const;
    virtual Object* GetAsset() const { return nullptr; }
    virtual void SetEventMode(int32_t code);
    virtual void DestroyTree(kinetra::memory::Allocator& allocator);
    virtual void DestroySelf(kinetra::memory::Allocator& allocator);

    // Connects, then clears both ends' inputs-changed flags.
    static bool ConnectTo(AnimationPlayable* source, AnimationPlayable* target, int sourcePort, int targetPort);
    static void DisconnectInputQuietly(AnimationPlayable* playable, int index);
    // Bind on the playable, then on its inputs, depth first. A tree bound by
    // an earlier walk from the same node is not walked again while nothing
    // in any tree changed since (Playable::GetTreeGeneration).
    static void BindTree(AnimationPlayable* playable, const kinetra::PlayableEvaluationConstant& bindings);
    // The inputs first, then the playable itself.
    static void ReleaseTree(AnimationPlayable* playable);
    // Every connected input into the same output.
    static void EvaluateInputs(AnimationPlayable* playable, const kinetra::PlayableEvaluationConstant& constant,
        const kinetra::PlayableEvaluationInput& input, kinetra::PlayableEvaluationOutput** output);

    // The connected input at `port`, null for an empty slot. Inline: the
    // state machines and mixers ask it for every input of every frame.
    AnimationPlayable* GetAnimationInput(int port) const
    {
        if (port < 0 || port >= GetInputCount())
            return nullptr;
        // Animation trees hold animation playables only.
        return static_cast<AnimationPlayable*>(GetInputs()[port].source);
    }
    // This playable as a clip playable, null for the other classes: the
    // state machines reach the clips of a state's mixer without a cast
    // that walks the class hierarchy.
    virtual AnimationClipPlayable* AsClipPlayable() { return nullptr; }
    // The same test without a call: the per-frame walks over a state's
    // clips ask it for every input.
    bool IsClipPlayable() const { return m_Kind == kClipKind; }
    // Likewise for the mixer: the layer mixer walks down mixers that pass
    // one input on to reach the clips below them.
    bool IsMixerPlayable() const { return m_Kind == kMixerKind; }
    bool IsBound() const { return m_Bound != 0; }
    bool InputsChanged() const { return m_InputsChanged != 0; }
    void ClearInputsChanged() { m_InputsChanged = 0; }
    kinetra::memory::KinetraAllocator& GetAllocator() { return m_Allocator; }

    // Playables start on a cache line: a graph's step and evaluation touch
    // most of every playable they reach, and an object that straddles one
    // line more than its size needs costs that line on every frame.
    static constexpr size_t kPlayableAlignment = 64;

    // A new playable of type T in `allocator`'s memory; null when it refuses.
    template<class T, class... Arguments>
    static T* Create(kinetra::memory::Allocator& allocator, Arguments&&... arguments)
    {
        void* storage = allocator.Allocate(sizeof(T), alignof(T) > kPlayableAlignment ? alignof(T) : kPlayableAlignment);
        return storage != nullptr ? new (storage) T(static_cast<Arguments&&>(arguments)...) : nullptr;
    }

protected:
    // What the bound flag guards: each class frees the memory its Bind made.
    virtual void FreeBoundMemory() {}
    void MarkBound();
    // Set once by the clip and mixer playables' constructors.
    enum : uint8_t
    {
        kOtherKind,
        kClipKind,
        kMixerKind,
    };
    uint8_t m_Kind = kOtherKind;

private:
    template<class Operation>
    void ForEachInput(Operation operation) const;

    // The flags and the generation fill the space the base class leaves
    // before the allocator, so that a playable's own members start on its
    // second cache line.
    uint8_t m_InputsChanged;
    uint8_t m_Bound : 1;
    // Set by a BindTree walk from this node: the tree generation it left,
    // under which every node of the tree is bound.
    uint8_t m_TreeBound : 1 = 0;
    uint32_t m_TreeBoundGeneration = 0;
    kinetra::memory::KinetraAllocator m_Allocator;
};
