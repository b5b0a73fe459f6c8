/*
 * Gives the nodes of an animation graph their default behaviour: an operation called on one node
 * is forwarded through ForEachInput to its connected inputs, and so runs down the tree depth
 * first. Each node keeps an inputs-changed flag and a bound flag, and changes to the bound state
 * are reported to the tree generation, which lets BindTree skip a tree that has not changed. A
 * node is bound before evaluation, released while still whole, and destroyed last.
 */
#include "Runtime/Animator/AnimationPlayable.h"

#include "Runtime/Animator/PlayableConnectionPool.h"
#include "Runtime/Objects/Object.h"

namespace kinetra
{
AnimatorClipInfoRecord CopyAnimatorClipInfo(const ClipInfoRecord& record)
{
    AnimatorClipInfoRecord info;
    // Only the ID is dropped when the clip is gone; the weight is copied either way.
    info.clipInstanceID = record.clipInstanceID != 0 && Object::IDToPointer(record.clipInstanceID) != nullptr ? record.clipInstanceID : 0;
    info.weight = record.weight;
    return info;
}
}

AnimationPlayable::AnimationPlayable() : m_InputsChanged(0), m_Bound(0), m_Allocator(kMemAnimation)
{
}

AnimationPlayable::~AnimationPlayable() = default;

// Empty slots are skipped but still counted, so the operation receives the real port number. A
// node connected at two ports is visited twice.
template<class Operation>
void AnimationPlayable::ForEachInput(Operation operation) const
{
    const int count = GetInputCount();
    for (int i = 0; i < count; ++i)
        if (AnimationPlayable* input = GetAnimationInput(i))
            operation(*input, i);
}

void AnimationPlayable::ReleaseScriptHandle()
{
    // This virtual call needs the complete object: from this class's destructor it would reach the
    // empty base version and the derived class's memory would stay allocated.
    if (m_Bound != 0)
        FreeBoundMemory();
    m_Bound = 0;
    NoteTreeChange();
    Playable::ReleaseScriptHandle();
}

bool AnimationPlayable::SetInput(Playable* source, int port)
{
    const bool connected = Playable::SetInput(source, port);
    m_InputsChanged = 1;
    return connected;
}

bool AnimationPlayable::Bind(const kinetra::PlayableEvaluationConstant&)
{
    MarkBound();
    return true;
}

void AnimationPlayable::MarkBound()
{
    // Returning early keeps the generation still when a bound node is bound again, so results
    // cached under it, here and in other trees, stay valid.
    if (m_Bound != 0)
        return;
    m_Bound = 1;
    NoteTreeChange();
}

void AnimationPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    ForEachInput([&](AnimationPlayable& input, int) { input.CollectClips(clips); });
}

// Marked hot: run for every animated object every frame, it is kept with
// the rest of a frame's path, apart from cold code, so that the path stays
// in the instruction cache.
[[gnu::hot]]
void AnimationPlayable::PrepareEvaluation(const kinetra::PlayableEvaluationConstant& constant, kinetra::PlayableEvaluationOutput* previous)
{
    m_InputsChanged = 0;
    ForEachInput([&](AnimationPlayable& input, int) { input.PrepareEvaluation(constant, previous); });
}

void AnimationPlayable::CollectClipInfos(float weight, dynamic_array<ClipInfoRecord>& infos)
{
    // Weights multiply on the way down: a clip at 0.4 under a mixer that was itself given 0.5 is
    // recorded from 0.2. Inputs of weight 0 are still visited.
    ForEachInput([&](AnimationPlayable& input, int i) { input.CollectClipInfos(weight * GetInputs()[i].weight, infos); });
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& controllers)
{
    ForEachInput([&](AnimationPlayable& input, int) { input.CollectControllerPlayables(controllers); });
}

void AnimationPlayable::AttachToAnimator(Object* animator)
{
    ForEachInput([&](AnimationPlayable& input, int) { input.AttachToAnimator(animator); });
}

void AnimationPlayable::DetachFromAnimator()
{
    ForEachInput([](AnimationPlayable& input, int) { input.DetachFromAnimator(); });
}

void AnimationPlayable::Unbind()
{
    // Merely forwards; the bound flag and bound memory are left to ReleaseScriptHandle.
    ForEachInput([](AnimationPlayable& input, int) { input.Unbind(); });
}

void AnimationPlayable::RegisterAssetConnections(dynamic_array<Object*>& connections)
{
    ForEachInput([&](AnimationPlayable& input, int) { input.RegisterAssetConnections(connections); });
}

bool AnimationPlayable::HasInputChanges() const
{
    bool changed = m_InputsChanged != 0;
    ForEachInput([&](AnimationPlayable& input, int) { changed |= input.HasInputChanges(); });
    return changed;
}

void AnimationPlayable::SetEventMode(int32_t)
{
}

void AnimationPlayable::DestroyTree(kinetra::memory::Allocator& allocator)
{
    // Inputs go first because they are reached through this node's own slots, which are gone after
    // DestroySelf. An input must therefore hang from a single port, or it would be destroyed
    // twice.
    ForEachInput([&](AnimationPlayable& input, int) { input.DestroyTree(allocator); });
    DestroySelf(allocator);
}

void AnimationPlayable::DestroySelf(kinetra::memory::Allocator& allocator)
{
    // `allocator` must be the one the node was created from. It comes from the caller since the
    // node's own m_Allocator ends with the destructor.
    this->~AnimationPlayable();
    allocator.Deallocate(this);
}

bool AnimationPlayable::ConnectTo(AnimationPlayable* source, AnimationPlayable* target, int sourcePort, int targetPort)
{
    const bool connected = Playable::Connect(source, target, sourcePort, targetPort);
    // Must follow the connection, because SetInput raises the flag; both flags are cleared even if
    // connecting failed.
    if (source != nullptr)
        source->m_InputsChanged = 0;
    if (target != nullptr)
        target->m_InputsChanged = 0;
    return connected;
}

void AnimationPlayable::DisconnectInputQuietly(AnimationPlayable* playable, int index)
{
    Playable::DisconnectInput(playable, index);
    playable->m_InputsChanged = 0;
}

namespace
{
// Binds a node before its inputs and ignores Bind's result, so one node that fails does not keep
// the rest from being bound.
void BindEveryNode(AnimationPlayable* playable, const kinetra::PlayableEvaluationConstant& bindings)
{
    playable->Bind(bindings);
    const int count = playable->GetInputCount();
    for (int i = 0; i < count; ++i)
        if (AnimationPlayable* input = playable->GetAnimationInput(i))
            BindEveryNode(input, bindings);
}
}

[[gnu::hot]]
void AnimationPlayable::BindTree(AnimationPlayable* playable, const kinetra::PlayableEvaluationConstant& bindings)
{
    // Binding a bound node changes nothing, and every node the last walk
    // bound is still bound and still in the tree while the generation
    // stands: a graph stepped without changes is not walked each frame.
    if (playable->m_TreeBound != 0 && playable->m_TreeBoundGeneration == GetTreeGeneration() && playable->m_Bound != 0)
        return;
    BindEveryNode(playable, bindings);
    playable->m_TreeBound = 1;
    // Read again after the walk, since each newly bound node notes a tree change. A value taken
    // before it would already be out of date and the next call would walk the tree again.
    playable->m_TreeBoundGeneration = GetTreeGeneration();
}

void AnimationPlayable::ReleaseTree(AnimationPlayable* playable)
{
    playable->ForEachInput([](AnimationPlayable& input, int) { ReleaseTree(&input); });
    playable->ReleaseScriptHandle();
}

[[gnu::hot]]
void AnimationPlayable::EvaluateInputs(AnimationPlayable* playable, const kinetra::PlayableEvaluationConstant& constant,
    const kinetra::PlayableEvaluationInput& input, kinetra::PlayableEvaluationOutput** output)
{
    // Applies no weights and clears nothing in between, so where two inputs write the same part of
    // the output, the later one works on what the earlier one left.
    playable->ForEachInput([&](AnimationPlayable& node, int) { node.Evaluate(constant, input, output); });
}
