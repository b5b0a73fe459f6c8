/*
 * Steps one layer of an animator controller's state machine: it advances the playing state, picks
 * and blends transitions, and writes clip times, weights and event codes into the playables.
 * EvaluateStateMachine tries RunSteadyStep first, which replays a recorded step; if that refuses,
 * StepInFull runs and MakeSteadyStep may record it. A full step resets event codes, settles the
 * playables of the current state, evaluates it, tries the transition lists and evaluates and
 * weights the destination. The state kept between steps lives in StateMachineMemory, while each
 * motion set's transition mixer holds the current state at input 0, the destination at 1.
 */
#include "Runtime/Animator/StateMachineEvaluation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "Runtime/Animator/AnimationClipPlayable.h"
#include "Runtime/Animator/AnimationMixerPlayable.h"
#include "Runtime/Animator/StateMachineBehaviourDispatcher.h"
#include "Runtime/Animator/kinetra/BlendTree.h"
#include "Runtime/Animator/kinetra/ControllerValidation.h"
#include "Runtime/Animator/kinetra/RecordAllocation.h"
#include "Runtime/Core/MemoryLabels.h"
#include "Runtime/Core/ThreadSlot.h"

namespace kinetra
{
namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Constant-initialised: asked for every motion set of every step, it needs
// no first-use guard.
constexpr MotionSetMixers kNoMixers{};

// Falls back to the constant default when the workspace has no mixers, so the callers can read
// count and loop over it without a null check of their own.
const MotionSetMixers& Mixers(const StateMachineWorkspace& workspace)
{
    return workspace.m_TransitionMixers != nullptr ? *static_cast<const MotionSetMixers*>(workspace.m_TransitionMixers) : kNoMixers;
}

AnimationMixerPlayable* TransitionMixer(const StateMachineWorkspace& workspace, uint32_t motionSet)
{
    const MotionSetMixers& mixers = Mixers(workspace);
    return motionSet < mixers.count ? mixers.mixers[motionSet] : nullptr;
}

// The kept tree of one side in a motion set, null when none is kept.
KeptBlendTree* KeptTreeOf(const StateMachineWorkspace& workspace, uint32_t motionSet, bool isCurrent)
{
    // Each motion set has two neighbouring entries, the current state's first: set 3 keeps the
    // current state's tree at index 6 and the destination's at 7.
    const MotionSetMixers& mixers = Mixers(workspace);
    return mixers.keptTrees != nullptr && motionSet < mixers.count ? &mixers.keptTrees[2 * motionSet + (isCurrent ? 0 : 1)] : nullptr;
}

// Functions marked hot run for every animated object every frame: the
// compiler keeps them apart from the file's cold code, so that a frame's
// whole path stays in the instruction cache.

// The state mixer of one side in a motion set, null when the slot is empty.
[[gnu::hot]]
AnimationPlayable* StateMixer(const StateMachineWorkspace& workspace, uint32_t motionSet, bool isCurrent)
{
    AnimationMixerPlayable* mixer = TransitionMixer(workspace, motionSet);
    return mixer != nullptr ? mixer->GetAnimationInput(isCurrent ? 0 : 1) : nullptr;
}

// The clip playable connected to a mixer's input, null for another class.
AnimationClipPlayable* ClipOf(const PlayableInput& input)
{
    // Animation trees hold animation playables only.
    AnimationPlayable* source = static_cast<AnimationPlayable*>(input.source);
    return source != nullptr && source->IsClipPlayable() ? static_cast<AnimationClipPlayable*>(source) : nullptr;
}

// Connects into `port`, adding empty slots up to it first.
void ConnectAt(AnimationPlayable* source, AnimationPlayable* target, int port)
{
    // Once the loop ends, port is either an existing input or the next one to be added, and -1
    // appends it. Connecting to port 1 of a mixer without inputs first adds one empty slot, so the
    // source lands at 1 and not at 0.
    while (target->GetInputCount() < port)
        Playable::Connect(nullptr, target, 0, -1);
    AnimationPlayable::ConnectTo(source, target, 0, port < target->GetInputCount() ? port : -1);
}

// The tree leaves its port before it is released and destroyed, so target never keeps an input to
// a destroyed playable. Callers count on the other side's port number staying as it was. An empty
// port needs nothing.
void RemoveTree(AnimationPlayable* target, int port, memory::Allocator& allocator)
{
    AnimationPlayable* tree = target->GetAnimationInput(port);
    if (tree == nullptr)
        return;
    AnimationPlayable::DisconnectInputQuietly(target, port);
    AnimationPlayable::ReleaseTree(tree);
    tree->DestroyTree(allocator);
}

// The pose takes the place of clips in two cases: for the current side of an interrupted
// transition, and for a state mixer without inputs when the state does not use default values. It
// is null when creation fails, so callers connect it only after a check.
AnimationPosePlayable* NewHeldPose(memory::Allocator& allocator)
{
    AnimationPosePlayable* pose = AnimationPlayable::Create<AnimationPosePlayable>(allocator);
    if (pose != nullptr)
        pose->SetCapture(true);
    return pose;
}

// The found flag tells a real 0 from no value at all. It stays false for id 0, absent values, an
// unknown id, a parameter of another type or an index beyond the float array, and the callers then
// use the state's constant or 1.
float ParameterFloat(const ValueArrayConstant* parameters, const ValueArray* values, uint32_t id, bool& found)
{
    found = false;
    const int32_t record = id != 0 && values != nullptr ? LookupValueIndex(parameters, id) : -1;
    if (record < 0)
        return 0.0f;
    const ValueConstant& parameter = parameters->m_ValueArray[(uint32_t)record];
    if (parameter.m_Type != kFloatType || parameter.m_Index >= values->m_FloatCount)
        return 0.0f;
    found = true;
    return values->m_FloatValues.Get()[parameter.m_Index];
}

// Bools and triggers share one value array, so both types are accepted and checked against the
// same count. The found flag works as in ParameterFloat.
bool ParameterBool(const ValueArrayConstant* parameters, const ValueArray* values, uint32_t id, bool& found)
{
    found = false;
    const int32_t record = id != 0 && values != nullptr ? LookupValueIndex(parameters, id) : -1;
    if (record < 0)
        return false;
    const ValueConstant& parameter = parameters->m_ValueArray[(uint32_t)record];
    if ((parameter.m_Type != kBoolType && parameter.m_Type != kTriggerType) || parameter.m_Index >= values->m_BoolCount)
        return false;
    found = true;
    return values->m_BoolValues.Get()[parameter.m_Index] != 0;
}

// Null means that the state has no tree in this motion set: the set lies beyond the state's list,
// its index is negative, or the index is past the trees. Callers need not tell these cases apart.
[[gnu::hot]]
const BlendTreeConstant* TreeOf(const StateConstant& state, uint32_t motionSet)
{
    if (motionSet >= state.m_BlendTreeIndices.size())
        return nullptr;
    const int32_t index = state.m_BlendTreeIndices[motionSet];
    return index >= 0 && (uint32_t)index < state.m_BlendTrees.size() ? state.m_BlendTrees[(uint32_t)index] : nullptr;
}

const StateConstant* StateAt(const StateMachineConstant& machine, int32_t index)
{
    return index >= 0 && (uint32_t)index < machine.m_States.size() ? machine.m_States[(uint32_t)index] : nullptr;
}

// The blend-tree scratch of a state's evaluation, one per thread: every
// controller the thread steps evaluates its trees in the same few lines,
// where each controller's own workspace came cold. Grown to the largest
// tree and leaf list asked; null on a thread without a slot or when it
// cannot grow (the controller's own workspace serves then).
// Thread safety: a thread uses only its slot's scratch.
constexpr uint32_t kSharedBlendingSets = 8;

// Aligned to 64 bytes, so that in the array of slots two threads writing their own scratch do not
// share a cache line of that size.
struct alignas(64) SharedBlending
{
    BlendTreeWorkspace workspace;
    LeafInfo* leaves = nullptr;
    uint32_t nodeCapacity = 0;
    uint32_t leafCapacity = 0;
};

// Also undoes a half-made scratch when an allocation in SharedBlendingFor fails. The last
// assignment clears the pointers and both capacities, so a later request cannot take the freed
// arrays for usable ones.
void FreeSharedBlending(SharedBlending& shared, memory::Allocator& allocator)
{
    FreeRecord(shared.workspace.m_NodeWeights, allocator);
    FreeRecord(shared.workspace.m_ChildWeights, allocator);
    FreeRecord(shared.workspace.m_NodeScratch, allocator);
    FreeRecord(shared.workspace.m_ChildVectors, allocator);
    FreeRecord(shared.leaves, allocator);
    shared = SharedBlending();
}

[[gnu::hot]]
SharedBlending* SharedBlendingFor(uint32_t nodes, uint32_t leaves)
{
    const int slot = CurrentThreadSlot();
    if (slot < 0)
        return nullptr;
    // Kept for the process: a slot's next thread takes over its scratch.
    static SharedBlending s_Blending[kMaxThreadSlots];
    SharedBlending& shared = s_Blending[slot];
    if (shared.nodeCapacity >= nodes && shared.leafCapacity >= leaves)
        return &shared;
    memory::KinetraAllocator allocator(kMemAnimation);
    // Each capacity keeps the larger of the old and the asked size, so trees that take turns do
    // not cause an allocation each time: after 10 nodes and 4 leaves, a request for 6 nodes and 8
    // leaves makes 10 and 8. The old arrays are freed without a copy, since their contents matter
    // only during one evaluation.
    const uint32_t nodeCapacity = std::max(nodes, shared.nodeCapacity);
    const uint32_t leafCapacity = std::max(leaves, shared.leafCapacity);
    FreeSharedBlending(shared, allocator);
    // At least one entry each, so that a made scratch is never null.
    BlendTreeWorkspace& workspace = shared.workspace;
    workspace.m_NodeWeights = NewRecordArray<float>(std::max(nodeCapacity, 1u), allocator);
    workspace.m_ChildWeights = NewRecordArray<float>(std::max(nodeCapacity, 1u), allocator);
    workspace.m_NodeScratch = NewRecordArray<float>(std::max(nodeCapacity, 1u), allocator);
    workspace.m_ChildVectors = NewRecordArray<float2>(std::max(nodeCapacity, 1u), allocator);
    shared.leaves = NewRecordArray<LeafInfo>(std::max(leafCapacity, 1u), allocator);
    if (workspace.m_NodeWeights == nullptr || workspace.m_ChildWeights == nullptr || workspace.m_NodeScratch == nullptr ||
        workspace.m_ChildVectors == nullptr || shared.leaves == nullptr)
    {
        FreeSharedBlending(shared, allocator);
        return nullptr;
    }
    // The capacities are set only when all five arrays exist. After a failure they stay 0, so the
    // next request for a nonempty tree tries to allocate again.
    shared.nodeCapacity = nodeCapacity;
    shared.leafCapacity = leafCapacity;
    return &shared;
}

// The state machine messages of entry and exit nodes go through the
// dispatcher when the controller has behaviours.
struct NodeNotice
{
    const StateMachineInput* input;
};

// Reads the dispatcher without a null check because Resolve passes this function on only when
// there is one. The result tells the resolver whether to go on: it is false once a script called
// here has made the controller unusable.
bool NotifyNode(void* context, uint32_t pathID, int32_t code)
{
    const StateMachineInput& input = *static_cast<const NodeNotice*>(context)->input;
    StateMachineBehaviourDispatcher* dispatcher = input.dispatcher;
    if (dispatcher->sender != nullptr && dispatcher->sender->HasBehaviours() == 1)
        SendStateMachineMessage(*dispatcher, pathID, input.layerIndex, code);
    return !IsEvaluationAborted(input);
}

// Follows a transition's destination to a state index, which may pass entry and exit nodes and so
// run scripts. The notice and the notifier live on this stack frame and serve only for the length
// of the call. An aborted step, or one without values, gives index 0 and resolves nothing.
int32_t Resolve(const StateMachineConstant& machine, const StateMachineInput& input, uint32_t destination, StateMachineMemory& memory,
    StateMachineOutput& output)
{
    if (IsEvaluationAborted(input) || input.values == nullptr)
        return 0;
    NodeNotice notice{&input};
    SelectorNotifier notifier;
    notifier.notify = NotifyNode;
    notifier.context = &notice;
    return ResolveDestination(machine, output.m_Values, *input.values, destination, input.dispatcher != nullptr ? &notifier : nullptr,
        memory, output);
}
}

// A step without a dispatcher is never aborted. With one, the answer can change in the middle of a
// step, as scripts run from NotifyNode, so the step asks again after the calls that may reach
// them.
[[gnu::hot]]
bool IsEvaluationAborted(const StateMachineInput& input)
{
    return input.dispatcher != nullptr && !IsDispatcherValid(*input.dispatcher);
}

// Adds one clip playable for each leaf node in node order: if node 0 has children and nodes 1 to 3
// have none, these three become inputs 0 to 2. EvaluateStateMotions finds a leaf's input by this
// number. A state without a tree gives a mixer with no inputs; null means only that the mixer
// could not be created.
AnimationMixerPlayable* BuildStateMixer(const StateConstant& state, uint32_t motionSet, const ClipOverrideList* overrides,
    const AnimationSet* set, memory::Allocator& allocator)
{
    AnimationMixerPlayable* mixer = AnimationPlayable::Create<AnimationMixerPlayable>(allocator);
    const BlendTreeConstant* tree = TreeOf(state, motionSet);
    if (mixer == nullptr || tree == nullptr)
        return mixer;
    for (uint32_t n = 0; n < tree->m_Nodes.size(); ++n)
    {
        const BlendTreeNodeConstant& node = *tree->m_Nodes[n];
        if (node.m_ChildIndices.size() > 0)
            continue;
        AnimationClip* clip = nullptr;
        if (set != nullptr && node.m_ClipID >= 0 && (uint32_t)node.m_ClipID < set->m_ClipCount)
            clip = set->m_ClipArray[node.m_ClipID].m_Clip;
        if (clip != nullptr && overrides != nullptr)
        {
            const int32_t id = AnimationClipPlayable::InstanceIDOf(clip);
            // The first entry with this clip's ID and a replacement wins. An entry without a
            // replacement is passed over, so the animation set's own clip stays unless a later
            // entry supplies one.
            for (uint32_t o = 0; o < overrides->count; ++o)
                if (overrides->entries[o].clipInstanceID == id && overrides->entries[o].replacement != nullptr)
                {
                    clip = overrides->entries[o].replacement;
                    break;
                }
        }
        AnimationClipPlayable* playable = AnimationPlayable::Create<AnimationClipPlayable>(allocator);
        // Stops rather than skips, because a skipped leaf would move every later clip down one
        // input. The leaves left out have ports beyond the input count, which the weighting loop
        // ignores.
        if (playable == nullptr)
            break;
        // The playable is made even when no clip was found, which keeps the input numbering whole.
        // It is paused because the state machine writes its time itself at each step.
        playable->SetClip(clip);
        playable->SetPlayState(kPlayStatePaused);
        AnimationPlayable::ConnectTo(playable, mixer, 0, -1);
    }
    return mixer;
}

// Replaces one side of each transition mixer with freshly built playables for the state that
// memory names there. The old tree goes first, so if the new mixer cannot be created the port
// stays empty. An index that names no state, or a missing allocator, changes nothing.
void ConnectStatePlayables(const StateMachineConstant& machine, const StateMachineInput& input, StateMachineWorkspace& workspace,
    StateMachineMemory& memory, bool isCurrent)
{
    const StateConstant* state = StateAt(machine, isCurrent ? memory.m_CurrentStateIndex : memory.m_NextStateIndex);
    if (state == nullptr || input.allocator == nullptr)
        return;
    const int port = isCurrent ? 0 : 1;
    const MotionSetMixers& mixers = Mixers(workspace);
    for (uint32_t m = 0; m < mixers.count; ++m)
    {
        AnimationMixerPlayable* transition = mixers.mixers[m];
        if (transition == nullptr)
            continue;
        RemoveTree(transition, port, *input.allocator);
        if (AnimationMixerPlayable* mixer = BuildStateMixer(*state, m, input.overrides, input.animationSet, *input.allocator))
            ConnectAt(mixer, transition, port);
    }
}

// Completes the swap that the end of a transition asked for. In each set the old current side is
// destroyed, then the destination is taken off input 1 and connected to input 0, so its clips keep
// playing without being rebuilt. The disconnect must come first, or the mixer would hold the same
// tree at both inputs.
void PromoteNextStatePlayables(StateMachineWorkspace& workspace, StateMachineMemory& memory, memory::Allocator& allocator)
{
    const MotionSetMixers& mixers = Mixers(workspace);
    for (uint32_t m = 0; m < mixers.count; ++m)
    {
        AnimationMixerPlayable* transition = mixers.mixers[m];
        if (transition == nullptr || transition->GetInputCount() < 2)
            continue;
        RemoveTree(transition, 0, allocator);
        AnimationPlayable* next = transition->GetAnimationInput(1);
        if (next == nullptr)
            continue;
        AnimationPlayable::DisconnectInputQuietly(transition, 1);
        AnimationPlayable::ConnectTo(next, transition, 0, 0);
    }
    // Cleared even when some set had nothing to promote; otherwise the next step would remove the
    // current side's trees again.
    memory.m_PendingStateSwap = false;
}

// The no-event code goes to every input, while any other code goes only to inputs with a weight
// above 0 and the rest get the no-event code. Call it with an event code only after the step's
// weights are written, since it reads them.
[[gnu::hot]]
void SetStateEventCodes(int32_t code, StateMachineMemory&, StateMachineWorkspace& workspace, bool isCurrent)
{
    const MotionSetMixers& mixers = Mixers(workspace);
    for (uint32_t m = 0; m < mixers.count; ++m)
    {
        AnimationPlayable* mixer = StateMixer(workspace, m, isCurrent);
        if (mixer == nullptr)
            continue;
        // Only clip playables keep an event mode; the others ignore it. The
        // reset at each step's start gives every input the same code.
        const int count = mixer->GetInputCount();
        for (int i = 0; i < count; ++i)
            if (AnimationPlayable* input = mixer->GetAnimationInput(i))
                input->SetEventMode(code == kNoStateEvent || Playable::GetInputWeight(mixer, i) > 0.0f ? code : kNoStateEvent);
    }
}

// After an interruption the current side is a held pose and not clips, so it counts as one active
// input whatever the mixer holds. A missing mixer counts as 0.
uint32_t CountActiveClips(StateMachineWorkspace& workspace, const StateMachineMemory& memory, uint32_t motionSet, bool isCurrent)
{
    if (isCurrent && memory.m_InInterruptedTransition)
        return 1;
    AnimationPlayable* mixer = StateMixer(workspace, motionSet, isCurrent);
    if (mixer == nullptr)
        return 0;
    uint32_t count = 0;
    for (int i = 0; i < mixer->GetInputCount(); ++i)
        count += Playable::GetInputWeight(mixer, i) != 0.0f;
    return count;
}

// Answers whether CountActiveClips would be above 0, but stops at the first weighted input,
// because a step asks this for every motion set.
[[gnu::hot]]
bool HasActiveClips(StateMachineWorkspace& workspace, const StateMachineMemory& memory, uint32_t motionSet, bool isCurrent)
{
    if (isCurrent && memory.m_InInterruptedTransition)
        return true;
    const AnimationPlayable* mixer = StateMixer(workspace, motionSet, isCurrent);
    if (mixer == nullptr)
        return false;
    for (const PlayableInput& input : mixer->GetInputs())
        if (input.weight != 0.0f)
            return true;
    return false;
}

// Evaluates the state's blend tree in each motion set, gives the leaves' weights and settings to
// the mixer's clips and returns the combined duration. Times are not written here: they need that
// duration, so EvaluateState adds them afterwards. When sets is given, it receives which mixers
// and trees were found and which inputs had weight before this call, since the old weights are
// lost here.
[[gnu::hot]]
float EvaluateStateMotions(const StateConstant& state, StateMachineWorkspace& workspace, StateMachineOutput& output,
    const ValueArrayConstant* parameters, const StateMachineInput& input, bool isCurrent, StateMotionSets* sets)
{
    bool found = false;
    bool mirror = ParameterBool(parameters, input.values, state.m_MirrorParamID, found);
    if (!found)
        mirror = state.m_Mirror;
    float cycleOffset = ParameterFloat(parameters, input.values, state.m_CycleOffsetParamID, found);
    if (!found)
        cycleOffset = state.m_CycleOffset;
    // The offset is held to 0 to 1, one cycle of the state, whether it came from a parameter or
    // from the constant.
    cycleOffset = std::min(std::max(cycleOffset, 0.0f), 1.0f);
    // A mirrored state plays half a cycle further on, which is added to every leaf's cycle offset
    // below.
    const float half = mirror ? 0.5f : 0.0f;

    const MotionSetBlending* blending = output.m_Blending;
    const uint32_t motionSets = blending != nullptr ? blending->m_MotionSetCount : 0;
    // The trees' durations, read below once every set is weighted, and
    // which of the first sets have a tree.
    float durations[kSharedBlendingSets];
    // An entry of durations is filled only where this mask has its bit, so the sum at the end must
    // test the bit before it reads the array.
    uint32_t withTree = 0;
    for (uint32_t m = 0; m < motionSets; ++m)
    {
        const BlendTreeConstant* tree = TreeOf(state, m);
        // Noted before the test for a tree, so that EvaluateState can tell a set known to have no
        // tree from one that was not looked at.
        if (sets != nullptr && m < kWeightedBeforeSets)
            sets->looked |= 1u << m;
        if (tree == nullptr)
            continue;
        // The mixer's connections load while the tree is evaluated: the
        // tree reads no input weight.
        AnimationPlayable* mixer = StateMixer(workspace, m, isCurrent);
        if (sets != nullptr && m < kWeightedBeforeSets)
            sets->mixers[m] = mixer;
        BlendTreeInput treeInput;
        treeInput.m_Values = parameters;
        treeInput.m_Parameters = input.values;
        BlendTreeOutput* treeOutput = &blending->m_Outputs[m];
        BlendTreeWorkspace* treeWorkspace = &blending->m_Workspaces[m];
        BlendTreeOutput sharedOutput;
        // A kept result that still fits the inputs saves the evaluation and fills sharedOutput.
        // Otherwise the tree is evaluated below and its result kept for the next step.
        KeptBlendTree* kept = m < kSharedBlendingSets ? KeptTreeOf(workspace, m, isCurrent) : nullptr;
        if (kept != nullptr && ReadKeptBlendTree(*kept, *tree, treeInput, treeOutput->m_LeafCapacity, sharedOutput, input.animationSet,
                                   AnimationClipPlayable::RuntimeClipOf, input.clipLengths))
            treeOutput = &sharedOutput;
        else
        {
            // All these sets use the same scratch, so the next set's tree overwrites this one's
            // leaves. That is why the weights are applied and the duration is copied before the
            // loop goes on. Higher sets use the controller's own workspace and output.
            SharedBlending* shared =
                m < kSharedBlendingSets ? SharedBlendingFor(tree->m_Nodes.size(), treeOutput->m_LeafCapacity) : nullptr;
            if (shared != nullptr)
            {
                sharedOutput.m_Leaves = shared->leaves;
                sharedOutput.m_LeafCapacity = treeOutput->m_LeafCapacity;
                treeOutput = &sharedOutput;
                treeWorkspace = &shared->workspace;
            }
            EvaluateBlendTree(*tree, treeInput, *treeOutput, *treeWorkspace, input.animationSet, AnimationClipPlayable::RuntimeClipOf,
                input.clipLengths);
            if (kept != nullptr)
                KeepBlendTree(*kept, *tree, treeInput, *treeOutput);
        }
        if (m < kSharedBlendingSets)
        {
            durations[m] = treeOutput->m_Duration;
            withTree |= 1u << m;
        }
        // Without a mixer no leaf has an input to weight or a clip to write.
        if (mixer == nullptr)
            continue;
        // One walk over the inputs array: the clip writes below would
        // otherwise make every input's range check and the state's fields
        // load again for each leaf.
        PlayableInput* inputs = Playable::EditInputs(mixer);
        const uint32_t inputCount = (uint32_t)mixer->GetInputCount();
        uint32_t weighted = 0;
        // Notes which inputs had weight and then clears them all, so a clip that the tree no
        // longer reaches ends at 0. With inputs 0 and 2 weighted before, the bits are 101 in
        // binary, or 5.
        for (uint32_t i = 0; i < inputCount; ++i)
        {
            if (i < kWeightedBeforeInputs && inputs[i].weight > 0.0f)
                weighted |= 1u << i;
            inputs[i].weight = 0.0f;
        }
        if (sets != nullptr && m < kWeightedBeforeSets)
            sets->weightedBefore[m] = weighted;
        const float stateSpeed = state.m_Speed;
        const int32_t name = (int32_t)state.m_NameID;
        const int32_t path = (int32_t)state.m_PathID;
        const int32_t fullPath = (int32_t)state.m_FullPathID;
        const int32_t tag = (int32_t)state.m_TagID;
        const int32_t loop = state.m_ClipFlag ? 1 : 0;
        const LeafInfo* leaves = treeOutput->m_Leaves;
        const uint32_t leafCapacity = treeOutput->m_LeafCapacity;
        // A clipID of -1 ends the list before its capacity. Ports beyond the input count belong to
        // leaves without a playable and are skipped.
        for (uint32_t l = 0; l < leafCapacity && leaves[l].clipID != -1; ++l)
        {
            const LeafInfo& leaf = leaves[l];
            const uint32_t port = (uint32_t)leaf.inputIndex;
            if (port >= inputCount)
                continue;
            // A negative weight leaves the input's, as SetInputWeight does.
            if (!(leaf.weight < 0.0f))
                inputs[port].weight = leaf.weight;
            AnimationClipPlayable* clip = ClipOf(inputs[port]);
            if (clip == nullptr)
                continue;
            // The sign of the state's speed reaches the clip here. EvaluateState uses the absolute
            // value, so a state of speed -1 still moves forward in normalised time while its clips
            // get a negative direction.
            clip->m_Direction = stateSpeed * leaf.timeScale;
            // The two flags cancel out: a mirrored leaf in a mirrored state plays unmirrored.
            clip->m_Mirror = (leaf.mirror != mirror) ? 1 : 0;
            // For example a leaf offset of 0.1, a state offset of 0.25 and a mirrored state give
            // 0.1 + 0.25 + 0.5 = 0.85.
            clip->m_CycleOffset = leaf.cycleOffset + cycleOffset + half;
            clip->m_StateInfo.m_Name = name;
            clip->m_StateInfo.m_Path = path;
            clip->m_StateInfo.m_FullPath = fullPath;
            clip->m_StateInfo.m_Tag = tag;
            clip->m_StateInfo.m_Loop = loop;
        }
    }
    // Higher motion sets lie over lower ones: each lower set's share is
    // what the sets above it leave.
    float duration = 0.0f;
    // Walks from the highest set down. With set 1 at weight 0.25 lasting 1 s and set 0 at weight 1
    // lasting 2 s, set 1 adds 0.25 and leaves 0.75, and set 0 adds 0.75 * 2 = 1.5, which makes
    // 1.75 s.
    float above = 1.0f;
    for (uint32_t m = motionSets; m-- > 0;)
    {
        if (m < kSharedBlendingSets ? (withTree & (1u << m)) == 0 : TreeOf(state, m) == nullptr)
            continue;
        // Without given weights only set 0 counts, at full weight.
        const float weight = input.motionSetWeights != nullptr ? input.motionSetWeights[m] : (m == 0 ? 1.0f : 0.0f);
        const float treeDuration = m < kSharedBlendingSets ? durations[m] : blending->m_Outputs[m].m_Duration;
        duration += above * treeDuration * weight;
        above *= 1.0f - weight;
    }
    // The tree bits cover the sets the blending scratch is shared for.
    static_assert(kSharedBlendingSets == kWeightedBeforeSets, "one bit per reported set");
    if (sets != nullptr)
        sets->withTree = withTree;
    return duration;
}

// Advances one side by the step: it weights the motions, works out speed and duration, finds the
// new normalised time t and writes it to the weighted clips. The references below select the
// current or the destination side's fields, so the same code serves both. The stored previous time
// is replaced only at the very end, because the clips need both times.
[[gnu::hot]]
void EvaluateState(const ValueArrayConstant* parameters, const StateConstant& state, const StateMachineInput& input,
    StateMachineMemory& memory, StateMachineWorkspace& workspace, StateMachineOutput& output, bool isCurrent, bool dynamicStart,
    bool resetEvents)
{
    float& timeField = isCurrent ? memory.m_CurrentStatePreviousTime : memory.m_NextStatePreviousTime;
    float& durationField = isCurrent ? memory.m_CurrentStateDuration : memory.m_NextStateDuration;
    float& speedModifierField = isCurrent ? memory.m_CurrentStateSpeedModifier : memory.m_NextStateSpeedModifier;
    int32_t& eventCode = isCurrent ? workspace.m_CurrentStateEvent : workspace.m_NextStateEvent;

    // Unknown sets and inputs count as weighted: their clips are walked.
    StateMotionSets sets;
    for (uint32_t& bits : sets.weightedBefore)
        bits = ~0u;
    const float duration = EvaluateStateMotions(state, workspace, output, parameters, input, isCurrent, &sets);
    // A state without any length is treated as one second long, which avoids a division by 0 and
    // lets its time run on.
    const float divisor = duration != 0.0f ? duration : 1.0f;
    bool found = false;
    float speedModifier = ParameterFloat(parameters, input.values, state.m_SpeedParamID, found);
    if (!found)
        speedModifier = 1.0f;
    speedModifierField = speedModifier;
    const float speed = speedModifier * std::fabs(state.m_Speed) * input.speed;
    // With a 2 s tree, a speed parameter of 1.5, a state speed of -2 and an input speed of 1,
    // speed is 3 and the state lasts 2 / 3 s. A step of 0.1 s then adds 3 * 0.1 / 2 = 0.15 to the
    // normalised time. A speed of 0 gives an infinite duration.
    durationField = speed == 0.0f ? kInfinity : divisor / std::fabs(speed);
    const float delta = speed * input.deltaTime / divisor;
    // Only the current side reports its speed and divisor, as a steady step advances no
    // destination. The flag tells MakeSteadyStep that this evaluation took place in this step.
    if (SteadyStep* steady = isCurrent ? Mixers(workspace).steady : nullptr)
    {
        steady->evaluated = true;
        steady->speed = speed;
        steady->divisor = divisor;
    }

    float t = 0.0f;
    GotoStateInfo* gotoState = input.gotoState;
    if (memory.m_ActiveGotoState && gotoState != nullptr && gotoState->stateID == 0)
    {
        // The first evaluation after TryTransitions fires starts at the transition's offset plus
        // the overshoot, which is in seconds and is divided by this state's duration: 0.1 s over
        // into a 0.5 s state starts 0.2 further on. The previous time is set one delta back, so
        // the clips see a step of normal length. Clearing the flag and the overshoot makes sure
        // that both are used once.
        t = gotoState->offset + gotoState->overshoot / durationField;
        timeField = t - delta;
        memory.m_ActiveGotoState = false;
        gotoState->overshoot = 0.0f;
    }
    else if (dynamicStart && gotoState != nullptr)
    {
        // A jump has already stored its start as the destination's previous time, so only the
        // overshoot is added before the time is set back by one delta.
        t = memory.m_NextStatePreviousTime + gotoState->overshoot / durationField;
        timeField = t - delta;
        gotoState->overshoot = 0.0f;
    }
    else
        t = timeField + delta;

    const int32_t runningCode = memory.m_TransitionType == 1 ? AnimationClipPlayable::kStateEntered : AnimationClipPlayable::kStateRunningAfterSelector;
    const MotionSetMixers& mixers = Mixers(workspace);
    for (uint32_t m = 0; m < mixers.count; ++m)
    {
        // The sets the motions were evaluated for are known already.
        const bool looked = m < kWeightedBeforeSets && (sets.looked & (1u << m)) != 0;
        const bool tree = looked ? (sets.withTree & (1u << m)) != 0 : TreeOf(state, m) != nullptr;
        // The mixer recorded in sets is valid only where a tree was found, because
        // EvaluateStateMotions leaves a set without a tree before it stores one.
        AnimationPlayable* mixer = looked && tree ? sets.mixers[m] : StateMixer(workspace, m, isCurrent);
        if (mixer == nullptr)
            continue;
        const uint32_t before = m < kWeightedBeforeSets ? sets.weightedBefore[m] : ~0u;
        if (tree || resetEvents)
        {
            // Read once: the clip writes below could otherwise be taken to
            // change them.
            const PlayableInput* inputs = Playable::EditInputs(mixer);
            const uint32_t inputCount = (uint32_t)mixer->GetInputCount();
            const float previousTime = timeField;
            const float length = durationField;
            const float stateSpeed = state.m_Speed;
            const uint8_t useDefaultValues = state.m_UseDefaultValues ? 1 : 0;
            for (uint32_t i = 0; i < inputCount; ++i)
            {
                // A clip of weight 0 plays nothing, so its times are read by
                // nobody until a step weights it (and writes them). One that
                // had no weight before this step either holds the no-event
                // code already: every step leaves its clips of weight 0 with
                // it. Such a clip is not reached at all.
                const bool weighted = inputs[i].weight > 0.0f;
                const bool weightedEarlier = i >= kWeightedBeforeInputs || (before & (1u << i)) != 0;
                // A clip that lost its weight in this step is still walked when events are reset,
                // so that its old code is cleared. Inputs too high for the mask always count as
                // weighted earlier.
                if (!weighted && (!resetEvents || !weightedEarlier))
                    continue;
                AnimationClipPlayable* clip = ClipOf(inputs[i]);
                if (clip != nullptr && resetEvents)
                    clip->m_EventMode = kNoStateEvent;
                // A set without a tree comes this far only to have its codes reset; it has no
                // times to write.
                if (!tree || clip == nullptr || clip->GetClip() == nullptr)
                    continue;
                // Replaces only the no-event code, so a code that the clip already holds for this
                // step is kept.
                if ((clip->m_EventMode & kNoStateEvent) != 0 && weighted)
                    clip->m_EventMode = runningCode;
                const float clipLength = clip->GetLength();
                // Normalised times become clip seconds: at t = 1.25 a 2 s clip gets 2.5 s. The
                // time is not wrapped here and may pass the clip's length.
                clip->m_Time = t * clipLength;
                clip->m_PreviousTime = previousTime * clipLength;
                clip->m_StateMachineMemory = &memory;
                clip->m_UseDefaultValues = useDefaultValues;
                clip->m_StateInfo.m_NormalizedTime = t;
                clip->m_StateInfo.m_Length = length;
                clip->m_StateInfo.m_Speed = stateSpeed;
                clip->m_StateInfo.m_SpeedMultiplier = speedModifier;
            }
        }
        // A state with no clips in this set holds a captured pose if it does not use default
        // values. Once connected, the pose makes the input count 1, so later steps do not add
        // another.
        if (mixer->GetInputCount() == 0 && !state.m_UseDefaultValues && input.allocator != nullptr)
            if (AnimationPosePlayable* pose = NewHeldPose(*input.allocator))
                AnimationPlayable::ConnectTo(pose, mixer, 0, -1);
    }
    if ((eventCode & kNoStateEvent) != 0)
        eventCode = runningCode;
    timeField = t;
}

// Fires the first transition in list order whose conditions hold and prepares memory, the goto
// record and the destination's event for it. It returns true when one fired and also when a script
// aborted the step while the destination was resolved, so callers must ask IsEvaluationAborted
// before they trust the other fields.
bool TryTransitions(const PointerArray<TransitionConstant>& list, uint32_t count, const TransitionTimes& times, TransitionResult& result,
    StateMachineOutput& output, const StateMachineConstant& machine, const StateMachineInput& input, StateMachineWorkspace& workspace,
    StateMachineMemory& memory, const ValueArrayConstant* parameters, int32_t sourceState)
{
    // The caller passes a smaller count when only the entries before the running transition may
    // fire; it can never exceed the list.
    count = std::min(count, list.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransitionConstant* transition = list[i];
        if (transition == nullptr)
            continue;
        EvaluateTransitionConditions(*transition, times, result, parameters);
        if (!result.fired)
            continue;
        // Tested before the triggers are consumed, so that a transition refused because it leads
        // back to the current state leaves them set for the later entries.
        if (!transition->m_CanTransitionToSelf && !memory.m_InTransition &&
            transition->m_DestinationState == (uint32_t)memory.m_CurrentStateIndex)
        {
            result.fired = false;
            continue;
        }
        ConsumeTriggers(transition->m_Conditions, parameters, output);
        // Must be read before the next line sets m_InTransition: a transition that fires during
        // another one is an interruption, and one that fires from rest is not.
        memory.m_InInterruptedTransition = memory.m_InTransition;
        memory.m_InTransition = true;
        memory.m_TransitionType = 1;
        memory.m_NextStateIndex = Resolve(machine, input, transition->m_DestinationState, memory, output);
        // Scripts called by Resolve may have ended the controller. The step stops here, before the
        // transition's times are set up.
        if (IsEvaluationAborted(input))
            return true;
        memory.m_TransitionIndex = (int32_t)i;
        memory.m_TransitionSourceStateIndex = sourceState;
        memory.m_TransitionDuration = transition->m_TransitionDuration;
        memory.m_TransitionOffset = transition->m_TransitionOffset;
        memory.m_TransitionTime = 0.0f;
        // With an exit time the transition counts as begun at that time and not where the step
        // landed: for an exit time of 0.9 reached at 0.93 it starts at 0.9, and the overshoot
        // carries the rest.
        memory.m_TransitionStartTime = transition->m_HasExitTime ? transition->m_ExitTime : times.current;
        memory.m_ActiveGotoState = true;
        memory.m_FixedTransition = transition->m_FixedDuration;
        if (input.gotoState != nullptr)
        {
            // A stateID of 0 together with m_ActiveGotoState is the sign by which EvaluateState
            // recognises this start and takes over the offset and the overshoot.
            input.gotoState->stateID = 0;
            input.gotoState->offset = memory.m_TransitionOffset;
            // The overshoot is a share of the current state and becomes seconds here: 0.05 of a 2
            // s state is 0.1 s. A state that stands still has an infinite duration, so its
            // overshoot is taken as 0.
            input.gotoState->overshoot =
                std::isinf(memory.m_CurrentStateDuration) ? 0.0f : result.overshoot * memory.m_CurrentStateDuration;
        }
        workspace.m_NextStateEvent = AnimationClipPlayable::kStateEntered;
        return true;
    }
    // Clears what the last tested entry may have left, so the result agrees with the returned
    // false.
    result.fired = false;
    return false;
}

namespace
{
// Outside a transition two lists are tried, the any-state list and the current state's. During
// one, the interruption source allows one or two lists besides the any-state list; any other value
// gives 0 passes, so not even an any-state transition can interrupt.
int32_t PassCount(const TransitionConstant* active)
{
    if (active == nullptr)
        return 2;
    switch (active->m_InterruptionSource)
    {
        case 1:
        case 2:
            return 2;
        case 3:
        case 4:
            return 3;
        default:
            return 0;
    }
}

// Tells in which pass the running transition's own list comes up, by the order that PassList
// gives. Any-state transitions are always in pass 0, and -1 means that the list is not tried at
// all. With source 4 the destination's list comes first, so a transition from the current state is
// found in pass 2.
int32_t OwnPass(const TransitionConstant* active, int32_t sourceKind)
{
    if (sourceKind == 0 || active == nullptr)
        return 0;
    switch (active->m_InterruptionSource)
    {
        case 1:
            return sourceKind == 1 ? 1 : -1;
        case 2:
            return sourceKind == 2 ? 1 : -1;
        case 3:
            return sourceKind == 1 ? 1 : 2;
        case 4:
            return sourceKind == 2 ? 1 : 2;
        default:
            return -1;
    }
}

// 0 the any-state list, 1 the current state's, 2 the destination's.
int32_t PassList(const TransitionConstant* active, int32_t pass)
{
    // Pass 0 is the any-state list whatever the source. Sources 3 and 4 try both remaining lists:
    // 3 takes the current state's first, and 4 the destination's.
    if (pass == 0)
        return 0;
    if (active == nullptr)
        return 1;
    const uint32_t source = active->m_InterruptionSource;
    if (source == 1 || source == 2)
        return (int32_t)source;
    if (source == 3)
        return pass == 1 ? 1 : 2;
    return pass == 1 ? 2 : 1;
}
}

namespace
{
// The whole step in its required order: the playables are settled before the current state is
// evaluated, its new time is known before transitions are tested, and the destination is evaluated
// only after one has fired, jumped or was already running. An early return skips the rest, so the
// fields reset at the top hold for those cases.
[[gnu::hot]]
void StepInFull(const StateMachineConstant& machine, const StateMachineInput& input, StateMachineWorkspace& workspace,
    StateMachineMemory& memory, StateMachineOutput& output)
{
    workspace.m_Interrupted = false;
    float* autoWeights = memory.m_MotionSetAutoWeightArray.Get();
    // A machine without states has nothing to weight, so its sets report no automatic weight and
    // memory is otherwise left alone.
    if (machine.m_States.size() == 0)
    {
        for (uint32_t m = 0; m < memory.m_MotionSetCount && autoWeights != nullptr; ++m)
            autoWeights[m] = 0.0f;
        return;
    }
    const ValueArrayConstant* parameters = output.m_Values;
    workspace.m_CurrentStateEvent = kNoStateEvent;
    workspace.m_NextStateEvent = kNoStateEvent;
    // Every clip of both sides starts the step without an event code. The
    // destination side is reset now; the current side once the swap and the
    // connection below have settled which mixers it holds (a promoted
    // destination was reset here, new clips start without a code), by the
    // current state's evaluation as it walks the same clips.
    SetStateEventCodes(kNoStateEvent, memory, workspace, false);
    const float dt = input.deltaTime * input.speed;
    // The last step ended a transition but left its playables in place; they must move before
    // input 0 is taken for the current state's mixer.
    if (memory.m_PendingStateSwap && input.allocator != nullptr)
        PromoteNextStatePlayables(workspace, memory, *input.allocator);

    const MotionSetMixers& mixers = Mixers(workspace);
    AnimationMixerPlayable* first = TransitionMixer(workspace, 0);
    // Set 0 stands for all of them: if its current side is missing, the first step for instance,
    // the playables of every set are built.
    if (first != nullptr && (first->GetInputCount() == 0 || first->GetAnimationInput(0) == nullptr))
        ConnectStatePlayables(machine, input, workspace, memory, true);
    // Outside a transition the current side plays in full. During one, the blend at the end of the
    // step writes both weights anew.
    for (uint32_t m = 0; m < mixers.count; ++m)
        Playable::SetInputWeight(mixers.mixers[m], 0, 1.0f);

    // A stored memory may name a state the constant does not have.
    if (StateAt(machine, memory.m_CurrentStateIndex) == nullptr)
        memory.m_CurrentStateIndex = 0;
    const StateConstant& current = *StateAt(machine, memory.m_CurrentStateIndex);
    // Kept because EvaluateState overwrites it. Exit times are tested against the span from this
    // time to the new one.
    const float rememberedTime = memory.m_CurrentStatePreviousTime;
    // After an interruption the current side is a held pose, so its state no longer advances and
    // only the event codes are reset.
    if (!memory.m_InInterruptedTransition)
        EvaluateState(parameters, current, input, memory, workspace, output, true, false, true);
    else
        SetStateEventCodes(kNoStateEvent, memory, workspace, true);
    workspace.m_StateFlag = current.m_StateFlag;

    // The values for a step without a transition: 1 for a set in which the current state has
    // weighted clips, otherwise 0. The blend at the end changes them for sets that only one side
    // uses.
    for (uint32_t m = 0; m < memory.m_MotionSetCount && autoWeights != nullptr; ++m)
        autoWeights[m] = HasActiveClips(workspace, memory, m, true) ? 1.0f : 0.0f;

    bool jumped = false;
    GotoStateInfo* gotoState = input.gotoState;
    if (memory.m_ActiveGotoState && gotoState != nullptr)
    {
        // An ID that names no state leaves the request standing and the step goes on as if there
        // were none.
        const int32_t target = FindStateByID(machine, gotoState->stateID);
        if (target >= 0)
        {
            jumped = true;
            memory.m_ActiveGotoState = false;
            // As in TryTransitions, this has to be read before the next line: a jump during a
            // transition interrupts it.
            workspace.m_Interrupted = memory.m_InTransition;
            memory.m_InTransition = true;
            memory.m_InDynamicTransition = true;
            memory.m_NextStateIndex = target;
            // A jump comes from no transition list, so there is no index or source to name. Its
            // duration, offset and flags come from the request instead.
            memory.m_TransitionIndex = -1;
            memory.m_TransitionSourceStateIndex = -1;
            memory.m_TransitionDuration = gotoState->duration;
            memory.m_TransitionOffset = gotoState->offset;
            memory.m_TransitionTime = gotoState->time;
            memory.m_TransitionStartTime = memory.m_CurrentStatePreviousTime;
            memory.m_FixedTransition = gotoState->fixed;
            // EvaluateState reads this as the destination's start, because the call below passes
            // dynamicStart in the step of the jump.
            memory.m_NextStatePreviousTime = gotoState->offset + gotoState->time;
            workspace.m_NextStateEvent = AnimationClipPlayable::kStateEntered;
        }
    }

    bool fired = false;
    TransitionResult result;
    if (input.dispatcher != nullptr)
    {
        const TransitionConstant* active = GetActiveTransition(machine, memory);
        const int32_t passes = PassCount(active);
        // The running transition's origin: 0 the any-state list or none, 1 the current state, 2
        // another state.
        const int32_t sourceKind = memory.m_TransitionSourceStateIndex == -1 ? 0 :
            memory.m_TransitionSourceStateIndex == memory.m_CurrentStateIndex ? 1 : 2;
        const int32_t ownPass = OwnPass(active, sourceKind);
        // Only a pass that tries transitions can call out to behaviours: the
        // controller's answer before the first one holds until then.
        const bool abortedBefore = passes > 0 && IsEvaluationAborted(input);
        // Passes run in order until one fires. A jump made in this step, or one still blending,
        // blocks them all, so conditions cannot interrupt it.
        for (int32_t k = 0; passes > 0 && !jumped && k < passes && !memory.m_InDynamicTransition && !fired; ++k)
        {
            const int32_t which = PassList(active, k);
            const PointerArray<TransitionConstant>* list = &machine.m_AnyStateTransitions;
            int32_t source = -1;
            TransitionTimes times;
            times.values = input.values;
            times.current = memory.m_CurrentStatePreviousTime;
            times.previous = rememberedTime;
            if (which == 1)
            {
                list = &current.m_Transitions;
                source = memory.m_CurrentStateIndex;
            }
            else if (which == 2)
            {
                const StateConstant* next = StateAt(machine, memory.m_NextStateIndex);
                if (next == nullptr)
                    continue;
                list = &next->m_Transitions;
                source = memory.m_NextStateIndex;
                times.current = memory.m_NextStatePreviousTime;
                // The destination has not been evaluated yet in this step, so its last advance is
                // worked out backwards: at time 0.4 with a step of 0.1 s and a duration of 2 s,
                // the span begins at 0.4 - 0.05 = 0.35.
                times.previous = times.current - dt / memory.m_NextStateDuration;
            }
            uint32_t count = list->size();
            if (active != nullptr && memory.m_InTransition && active->m_OrderedInterruption)
            {
                // With ordered interruption only what ranks before the running transition may
                // replace it. If that is entry 2 of the current state's list, entries 0 and 1 may
                // fire and later passes try nothing. An own pass of -1 turns into the largest
                // unsigned number, so no pass is cut off by it.
                if ((uint32_t)ownPass < (uint32_t)k)
                    count = 0;
                else if (ownPass == k && sourceKind != 2)
                    count = (uint32_t)memory.m_TransitionIndex;
            }
            // TryTransitions sets the flag when it fires, so the old value is needed to tell an
            // interruption from a first transition.
            const bool wasInTransition = memory.m_InTransition;
            // Most states have few transitions and many passes none: an
            // empty pass fires nothing and calls out to nobody.
            if (count == 0 || list->size() == 0)
            {
                // Ends the step just as the other branch does after an abort, so whether the list
                // was empty makes no difference.
                if (abortedBefore)
                    return;
                result.fired = false;
                fired = false;
            }
            else
            {
                fired = TryTransitions(*list, count, times, result, output, machine, input, workspace, memory, parameters, source);
                if (IsEvaluationAborted(input))
                    return;
            }
            workspace.m_Interrupted = wasInTransition && fired;
        }
    }
    // Entries that were tested without firing may have left an overshoot, which would otherwise be
    // added to a running transition's time.
    if (!fired)
        result.overshoot = 0.0f;

    if (workspace.m_Interrupted && input.allocator != nullptr)
    {
        for (uint32_t m = 0; m < mixers.count; ++m)
        {
            AnimationMixerPlayable* transition = mixers.mixers[m];
            if (transition == nullptr)
                continue;
            // The half-blended current side gives way to a pose with capture set in every motion
            // set, and the new destination then blends from that pose.
            RemoveTree(transition, 0, *input.allocator);
            if (AnimationPosePlayable* pose = NewHeldPose(*input.allocator))
                ConnectAt(pose, transition, 0);
        }
        // Lasts until the transition ends. Until then the current state is not evaluated, and
        // HasActiveClips takes its side as active.
        memory.m_InInterruptedTransition = true;
    }

    if (!memory.m_InTransition)
        return;
    // A new destination always needs new playables. In a transition that is already running they
    // are built only when set 0 has lost them, as a rebuild would restart the clips from fresh
    // playables.
    if (fired || jumped || first == nullptr || first->GetInputCount() < 2 || first->GetAnimationInput(1) == nullptr)
        ConnectStatePlayables(machine, input, workspace, memory, false);
    const TransitionConstant* active = GetActiveTransition(machine, memory);
    const bool fixed = memory.m_FixedTransition || (active != nullptr && active->m_FixedDuration);
    // A fixed duration is in seconds, any other in shares of the current state's length. For a 2 s
    // state, a step of 0.1 s and a duration of 0.25, fixed adds 0.1 / 0.25 = 0.4, and the other
    // kind adds 0.05 / 0.25 = 0.2.
    const float base = fixed ? 1.0f : memory.m_CurrentStateDuration;
    // In the step that fires, only the overshoot counts: the rest of the step belongs to the time
    // before the transition began.
    const float timeStep = fired ? 0.0f : dt / (base != 0.0f ? base : 1.0f);
    // The overshoot is a share of the current state, so a fixed duration needs it in seconds: 0.1
    // of a 2 s state over a duration of 0.5 s gives 0.2 / 0.5 = 0.4. An infinite duration would
    // spoil the sum and is replaced by 1.
    const float overshootScale = fixed ? (std::isinf(memory.m_CurrentStateDuration) ? 1.0f : memory.m_CurrentStateDuration) : 1.0f;
    // A transition without duration completes in this very step.
    const float increment =
        memory.m_TransitionDuration == 0.0f ? 1.0f : (timeStep + result.overshoot * overshootScale) / memory.m_TransitionDuration;
    memory.m_TransitionTime += increment;

    const StateConstant* next = StateAt(machine, memory.m_NextStateIndex);
    if (next == nullptr)
        return;
    EvaluateState(parameters, *next, input, memory, workspace, output, false, memory.m_InDynamicTransition && jumped);
    workspace.m_StateFlag = workspace.m_StateFlag || next->m_StateFlag;
    // Comes after the evaluation because the entered code goes only to clips that now have weight.
    if (fired || jumped)
        SetStateEventCodes(AnimationClipPlayable::kStateEntered, memory, workspace, false);

    // The progress can pass 1 in the last step, so the weight is limited while the stored time is
    // not.
    const float w = std::min(std::max(memory.m_TransitionTime, 0.0f), 1.0f);
    for (uint32_t m = 0; m < mixers.count; ++m)
    {
        const bool currentActive = HasActiveClips(workspace, memory, m, true);
        const bool nextActive = HasActiveClips(workspace, memory, m, false);
        float destination = 0.0f;
        float* autoWeight = autoWeights != nullptr && m < memory.m_MotionSetCount ? &autoWeights[m] : nullptr;
        // A set that only the destination uses has nothing to blend from, so the mixer shows it in
        // full and the set's automatic weight fades in instead. At w = 0.3 such a set gets 0.3,
        // and one that only the current state uses fades out at 0.7. When both have clips, the
        // mixer blends them and the automatic weight stays 1.
        if (!currentActive && nextActive)
        {
            if (autoWeight != nullptr)
                *autoWeight = w;
            destination = 1.0f;
        }
        else if (nextActive)
            destination = w;
        else if (currentActive && autoWeight != nullptr)
            *autoWeight = 1.0f - w;
        Playable::SetInputWeight(mixers.mixers[m], 0, 1.0f - destination);
        Playable::SetInputWeight(mixers.mixers[m], 1, destination);
    }

    if (memory.m_TransitionTime >= 1.0f)
    {
        // Saves the state being left before the fields of the current state are overwritten below.
        memory.m_ExitStateIndex = memory.m_CurrentStateIndex;
        memory.m_ExitStateDuration = memory.m_CurrentStateDuration;
        memory.m_ExitStateSpeedModifier = memory.m_CurrentStateSpeedModifier;
        workspace.m_CurrentStateEvent = AnimationClipPlayable::kStateLeft;
        // The leaving state's clips are still at input 0 here, so its code must be given before
        // the playables are swapped.
        SetStateEventCodes(AnimationClipPlayable::kStateLeft, memory, workspace, true);
        memory.m_InTransition = false;
        memory.m_TransitionTime = 0.0f;
        memory.m_TransitionOffset = 0.0f;
        memory.m_InInterruptedTransition = false;
        memory.m_InDynamicTransition = false;
        memory.m_TransitionIndex = -1;
        memory.m_TransitionSourceStateIndex = -1;
        memory.m_CurrentStateIndex = memory.m_NextStateIndex;
        // The destination becomes the current state with its time, duration and speed, so it goes
        // on playing from where the blend left it.
        memory.m_CurrentStatePreviousTime = memory.m_NextStatePreviousTime;
        memory.m_CurrentStateDuration = memory.m_NextStateDuration;
        memory.m_CurrentStateSpeedModifier = memory.m_NextStateSpeedModifier;
        // The swap waits for the next step, so for the rest of this one both sides stay connected
        // with the weights just written.
        memory.m_PendingStateSwap = true;
    }
}

// Values are compared as bits and not as floats, so a NaN that stays the same counts as unchanged,
// while 0 turning into -0 counts as a change and only costs a full step. A bool fills one byte,
// and reading four would take in its neighbours.
uint32_t SlotBits(const SteadyStep::Watch& watch)
{
    if (watch.size == 1)
        return *static_cast<const uint8_t*>(watch.slot);
    uint32_t bits;
    std::memcpy(&bits, watch.slot, sizeof bits);
    return bits;
}

// Adds the value slot of parameter `id` to the watched ones; false when
// they are full. A missing parameter, or one of a type no step reads, reads
// the same whatever any value holds.
bool WatchParameter(SteadyStep& steady, const ValueArrayConstant* parameters, const ValueArray& values, uint32_t id)
{
    const int32_t record = id != 0 && id != 0xFFFFFFFFu ? LookupValueIndex(parameters, id) : -1;
    if (record < 0)
        return true;
    const ValueConstant& parameter = parameters->m_ValueArray[(uint32_t)record];
    SteadyStep::Watch watch{nullptr, 0, 4};
    if ((parameter.m_Type == kBoolType || parameter.m_Type == kTriggerType) && parameter.m_Index < values.m_BoolCount)
    {
        watch.slot = &values.m_BoolValues.Get()[parameter.m_Index];
        watch.size = 1;
    }
    else if (parameter.m_Type == kInt32Type && parameter.m_Index < values.m_IntCount)
        watch.slot = &values.m_IntValues.Get()[parameter.m_Index];
    else if (parameter.m_Type == kFloatType && parameter.m_Index < values.m_FloatCount)
        watch.slot = &values.m_FloatValues.Get()[parameter.m_Index];
    else
        return true;
    // A slot that is already watched needs no second entry, so a parameter used by many conditions
    // costs one place and still succeeds when the list is full.
    for (uint32_t w = 0; w < steady.watchCount; ++w)
        if (steady.watches[w].slot == watch.slot)
            return true;
    if (steady.watchCount == SteadyStep::kWatches)
        return false;
    watch.bits = SlotBits(watch);
    steady.watches[steady.watchCount++] = watch;
    return true;
}

// Covers both blend parameters of each node and the direct weights of its children. If any of
// these changes, the tree could weight its clips differently, and the recorded clips would no
// longer hold.
bool WatchTree(SteadyStep& steady, const ValueArrayConstant* parameters, const ValueArray& values, const BlendTreeConstant& tree)
{
    for (uint32_t n = 0; n < tree.m_Nodes.size(); ++n)
    {
        const BlendTreeNodeConstant* node = tree.m_Nodes[n];
        if (node == nullptr)
            continue;
        if (!WatchParameter(steady, parameters, values, node->m_BlendEventID) ||
            !WatchParameter(steady, parameters, values, node->m_BlendEventYID))
            return false;
        if (const BlendDirectDataConstant* direct = node->m_BlendDirectData.Get())
            for (uint32_t i = 0; i < direct->m_ChildBlendEventIDs.size(); ++i)
                if (!WatchParameter(steady, parameters, values, direct->m_ChildBlendEventIDs[i]))
                    return false;
    }
    return true;
}

// The exit times of `list`, and the parameters of its conditions; false
// when they do not fit.
bool WatchTransitions(SteadyStep& steady, const ValueArrayConstant* parameters, const ValueArray& values,
    const PointerArray<TransitionConstant>& list)
{
    for (uint32_t i = 0; i < list.size(); ++i)
    {
        const TransitionConstant* transition = list[i];
        if (transition == nullptr)
            continue;
        // Conditions that did not fire in the recorded step give the same answer while their
        // parameters stand, so watching the values replaces testing them. What the passing of time
        // can change is covered by the exit times.
        for (uint32_t c = 0; c < transition->m_Conditions.size(); ++c)
            if (const ConditionConstant* condition = transition->m_Conditions[c])
                if (!WatchParameter(steady, parameters, values, condition->m_EventID))
                    return false;
        if (!transition->m_HasExitTime)
            continue;
        if (steady.exitTimeCount == SteadyStep::kExitTimes)
            return false;
        steady.exitTimes[steady.exitTimeCount++] = transition->m_ExitTime;
    }
    return true;
}

static_assert(offsetof(SteadyStep, packed) == 64, "the advance's scalars, counts and key fill the record's first line");
static_assert(4 * sizeof(AnimationClipPlayable*) + sizeof(SteadyStep::Watch) + 2 * 2 * sizeof(float) <= 64,
    "four clips, a watch and two sets' weights share the record's second line");

static_assert(SteadyStep::kPackedBytes / SteadyStep::kWord <= UINT8_MAX && sizeof(SteadyStep::Watch) % SteadyStep::kWord == 0 &&
        sizeof(AnimationClipPlayable*) % SteadyStep::kWord == 0,
    "every packed list starts at a word a byte can name");

// The lists as the advance reads them; each list's start in words.
void PackLists(SteadyStep& steady)
{
    // Copies only the used part of each list, one after another, so the advance reads them from
    // close together. If kWord is 4, two clips of 8 bytes put the watches at word 4. The clips
    // begin at 0, so their start is not stored.
    size_t at = 0;
    auto append = [&steady, &at](const void* list, size_t bytes)
    {
        const uint8_t start = (uint8_t)(at / SteadyStep::kWord);
        std::memcpy(steady.packed + at, list, bytes);
        at += bytes;
        return start;
    };
    append(steady.clips, steady.clipCount * sizeof(AnimationClipPlayable*));
    steady.watchesAt = append(steady.watches, steady.watchCount * sizeof(SteadyStep::Watch));
    steady.motionSetWeightsAt = append(steady.motionSetWeights, steady.motionSetWeightCount * sizeof(float));
    steady.autoWeightsAt = append(steady.autoWeights, steady.autoWeightCount * sizeof(float));
    steady.exitTimesAt = append(steady.exitTimes, steady.exitTimeCount * sizeof(float));
}

// After a full step: whether it left the machine where the next step, with
// the same key, only advances the current state; if so the record of what
// that advance writes.
bool MakeSteadyStep(SteadyStep& steady, const StateMachineConstant& machine, const StateMachineInput& input, StateMachineWorkspace& workspace,
    const StateMachineMemory& memory, const StateMachineOutput& output)
{
    const MotionSetMixers& mixers = Mixers(workspace);
    const StateConstant* state = StateAt(machine, memory.m_CurrentStateIndex);
    const ValueArray* values = input.values;
    const MotionSetBlending* blending = output.m_Blending;
    // Anything under way, such as a transition, a swap or a jump, means that the next step must do
    // more than advance time. The set counts are checked here because the arrays filled below have
    // kSets entries. A refusal further on leaves the record half written, so the caller must store
    // the returned false as ready.
    if (!steady.evaluated || state == nullptr || memory.m_InTransition || memory.m_InInterruptedTransition || memory.m_InDynamicTransition ||
        memory.m_PendingStateSwap || memory.m_ActiveGotoState || workspace.m_Interrupted || IsEvaluationAborted(input) ||
        values == nullptr || input.clipLengths == nullptr || blending == nullptr || mixers.count == 0 ||
        mixers.count > SteadyStep::kSets || memory.m_MotionSetCount > SteadyStep::kSets || blending->m_MotionSetCount > SteadyStep::kSets)
        return false;
    const ValueArrayConstant* parameters = output.m_Values;
    steady.exitTimeCount = 0;
    steady.watchCount = 0;
    // These are the two lists that a full step tries outside a transition, so nothing else can
    // make one fire. The other three parameters feed the state's speed, mirror flag and cycle
    // offset.
    if (!WatchTransitions(steady, parameters, *values, machine.m_AnyStateTransitions) ||
        !WatchTransitions(steady, parameters, *values, state->m_Transitions) ||
        !WatchParameter(steady, parameters, *values, state->m_SpeedParamID) ||
        !WatchParameter(steady, parameters, *values, state->m_MirrorParamID) ||
        !WatchParameter(steady, parameters, *values, state->m_CycleOffsetParamID))
        return false;
    steady.clipCount = 0;
    for (uint32_t m = 0; m < mixers.count; ++m)
    {
        AnimationMixerPlayable* transition = mixers.mixers[m];
        // The full step connects a missing current side; the destination
        // side stays empty outside transitions.
        if (transition == nullptr || transition->GetInputCount() == 0 || transition->GetAnimationInput(0) == nullptr ||
            StateMixer(workspace, m, false) != nullptr)
            return false;
        const AnimationPlayable* mixer = StateMixer(workspace, m, true);
        // Points into the mixer's inputs, which is good only while the connections stay as they
        // are. RunSteadyStep compares the tree generation before it follows any of these pointers.
        steady.sets[m].current = &transition->GetInputs()[0];
        steady.sets[m].weightWrites = mixer != nullptr ? &mixer->GetConnections()->weightWrites : nullptr;
        steady.sets[m].weightWritesAtRecord = mixer != nullptr ? Playable::GetWeightWrites(mixer) : 0;
        const BlendTreeConstant* tree = TreeOf(*state, m);
        if (tree != nullptr && !WatchTree(steady, parameters, *values, *tree))
            return false;
        if (mixer == nullptr || tree == nullptr)
            continue;
        // The clips the full step gave times: weighted, with a clip.
        for (const PlayableInput& connection : mixer->GetInputs())
        {
            AnimationClipPlayable* clip = ClipOf(connection);
            if (!(connection.weight > 0.0f) || clip == nullptr || clip->GetClip() == nullptr)
                continue;
            // More weighted clips than the record can hold: a partial list would leave some of
            // them standing still, so no record is made.
            if (steady.clipCount == SteadyStep::kClips)
                return false;
            steady.clips[steady.clipCount++] = clip;
        }
    }
    steady.mixerCount = (uint8_t)mixers.count;
    steady.outsideWrites = Playable::GetOutsideWrites();
    steady.state = state;
    steady.stateIndex = memory.m_CurrentStateIndex;
    steady.transitionType = memory.m_TransitionType;
    steady.treeGeneration = Playable::GetTreeGeneration();
    steady.recordsStand = input.recordsStand;
    // The recorded speed already contains the input's speed, so the record stands only for the
    // same one. The step's length is not part of the key and may vary.
    steady.inputSpeedBits = std::bit_cast<uint32_t>(input.speed);
    steady.motionSetWeightCount = (uint8_t)(input.motionSetWeights != nullptr ? blending->m_MotionSetCount : 0);
    steady.readsMotionSetWeights = input.motionSetWeights != nullptr;
    for (uint32_t m = 0; m < steady.motionSetWeightCount; ++m)
        steady.motionSetWeights[m] = input.motionSetWeights[m];
    steady.duration = memory.m_CurrentStateDuration;
    steady.speedModifier = memory.m_CurrentStateSpeedModifier;
    // Read after the full step, when EvaluateState has already replaced the no-event code with the
    // one for a running state.
    steady.runningCode = workspace.m_CurrentStateEvent;
    steady.stateFlag = workspace.m_StateFlag;
    const float* autoWeights = memory.m_MotionSetAutoWeightArray.Get();
    steady.autoWeightCount = (uint8_t)(autoWeights != nullptr ? memory.m_MotionSetCount : 0);
    for (uint32_t m = 0; m < steady.autoWeightCount; ++m)
        steady.autoWeights[m] = autoWeights[m];
    PackLists(steady);
    return true;
}

// Whether every transition mixer's current side still has weight 1 and no
// state mixer's weight was written since the record.
bool MixersAsRecorded(const SteadyStep& steady)
{
    for (uint32_t m = 0; m < steady.mixerCount; ++m)
    {
        const SteadyStep::Set& set = steady.sets[m];
        // A write count that has not moved proves that a state mixer's weights stand, without
        // looking at each input. A set without a state mixer has no count to compare.
        if (set.current->weight != 1.0f || (set.weightWrites != nullptr && *set.weightWrites != set.weightWritesAtRecord))
            return false;
    }
    return true;
}

// The advance, when the key stands and no exit time is crossed; false
// (nothing written) sends the step through in full.
[[gnu::hot]]
bool RunSteadyStep(SteadyStep& steady, const StateMachineInput& input, StateMachineWorkspace& workspace, StateMachineMemory& memory)
{
    // The tree generation comes first because the record holds plain pointers to clips and inputs.
    // Each refusal returns before anything is written, so the full step starts from untouched
    // memory.
    if (steady.treeGeneration != Playable::GetTreeGeneration() || input.recordsStand != steady.recordsStand ||
        memory.m_CurrentStateIndex != steady.stateIndex || memory.m_InTransition || memory.m_InInterruptedTransition ||
        memory.m_PendingStateSwap || memory.m_ActiveGotoState || memory.m_TransitionType != steady.transitionType ||
        std::bit_cast<uint32_t>(input.speed) != steady.inputSpeedBits)
        return false;
    // The blending record keeps the count it was made with: with the same
    // record, only whether weights come at all can differ.
    if ((input.motionSetWeights != nullptr) != steady.readsMotionSetWeights)
        return false;
    const float* motionSetWeights = steady.PackedMotionSetWeights();
    for (uint32_t m = 0; m < steady.motionSetWeightCount; ++m)
        if (std::bit_cast<uint32_t>(input.motionSetWeights[m]) != std::bit_cast<uint32_t>(motionSetWeights[m]))
            return false;
    const SteadyStep::Watch* watches = steady.PackedWatches();
    for (uint32_t w = 0; w < steady.watchCount; ++w)
        if (SlotBits(watches[w]) != watches[w].bits)
            return false;
    const uint32_t outsideWrites = Playable::GetOutsideWrites();
    // A single counter answers for the common case. Only when it has moved are this machine's own
    // mixers examined, as the write may have been made elsewhere.
    if (outsideWrites != steady.outsideWrites && !MixersAsRecorded(steady))
        return false;
    // A controller made unusable by a script needs no look here: in such a
    // state the full step ends its transition passes early, with nothing
    // tried that could fire, and so writes what the advance writes.
    // The same sums as the full evaluation of the state.
    const float previous = memory.m_CurrentStatePreviousTime;
    // Calculated in the same order as in EvaluateState, so both ways reach the same t: a speed of
    // 1.5, a step of 0.02 s and a divisor of 2 add 0.015.
    const float delta = steady.speed * input.deltaTime / steady.divisor;
    const float t = previous + delta;
    const float* exitTimes = steady.PackedExitTimes();
    // A crossed exit time may let a transition fire, which only the full step can handle. It then
    // starts again from the old time, because t has not been stored.
    for (uint32_t e = 0; e < steady.exitTimeCount; ++e)
    {
        float overshoot = 0.0f;
        if (CrossesExitTime(exitTimes[e], t, previous, overshoot))
            return false;
    }

    workspace.m_Interrupted = false;
    workspace.m_CurrentStateEvent = steady.runningCode;
    workspace.m_NextStateEvent = kNoStateEvent;
    workspace.m_StateFlag = steady.stateFlag;
    memory.m_CurrentStateSpeedModifier = steady.speedModifier;
    memory.m_CurrentStateDuration = steady.duration;
    AnimationClipPlayable* const* clips = steady.PackedClips();
    // Only the times move. Weights, speeds, mirror flags and event codes still hold what the full
    // step gave these clips.
    for (uint32_t c = 0; c < steady.clipCount; ++c)
    {
        AnimationClipPlayable* clip = clips[c];
        const float clipLength = clip->GetLength();
        clip->m_Time = t * clipLength;
        clip->m_PreviousTime = previous * clipLength;
        clip->m_StateInfo.m_NormalizedTime = t;
    }
    memory.m_CurrentStatePreviousTime = t;
    float* autoWeights = memory.m_MotionSetAutoWeightArray.Get();
    const float* recordedAutoWeights = steady.PackedAutoWeights();
    for (uint32_t m = 0; m < steady.autoWeightCount; ++m)
        autoWeights[m] = recordedAutoWeights[m];
    // The mixers have been found unchanged up to this count, so the next step can rely on the
    // single comparison again.
    steady.outsideWrites = outsideWrites;
    ++steady.steadySteps;
    return true;
}
}

// Chooses between the recorded advance and the full step, and decides when making a new record is
// worth its cost. Records that break before serving even one step are counted, and after enough of
// them the attempts are spaced out. A workspace without a record always steps in full.
[[gnu::hot]]
void EvaluateStateMachine(const StateMachineConstant& machine, const StateMachineInput& input, StateMachineWorkspace& workspace,
    StateMachineMemory& memory, StateMachineOutput& output)
{
    SteadyStep* steady = static_cast<SteadyStep*>(workspace.m_SteadyStep);
    if (steady == nullptr)
    {
        StepInFull(machine, input, workspace, memory, output);
        return;
    }
    if (steady->ready)
    {
        if (RunSteadyStep(*steady, input, workspace, memory))
            return;
        // Equal counts mean that the record broke without serving a step. If it did serve, the
        // machine was steady for a while, so the spacing starts over.
        if (steady->steadySteps == steady->stepsAtRecord)
            ++steady->brokenRecords;
        else
        {
            steady->brokenRecords = 0;
            steady->recordInterval = SteadyStep::kFirstInterval;
            steady->stepsToRecord = 0;
        }
    }
    // Must be cleared before the step, so that an evaluation from an earlier one cannot be taken
    // for this step's.
    steady->evaluated = false;
    StepInFull(machine, input, workspace, memory, output);
    // The stored index changes only when a record is made, so after a change of state each full
    // step tries again until one succeeds.
    if (memory.m_CurrentStateIndex != steady->stateIndex)
    {
        // Another state may read nothing that moves: its record is made at
        // once, and the next one after the first interval if it breaks.
        steady->recordInterval = SteadyStep::kFirstInterval;
        steady->stepsToRecord = 0;
    }
    else if (steady->brokenRecords >= SteadyStep::kBrokenRecords)
    {
        if (steady->stepsToRecord > 0)
        {
            --steady->stepsToRecord;
            // The full step has written new speeds into the record while its lists are old, so it
            // must not be used until it is made again.
            steady->ready = false;
            return;
        }
        // With an interval of 4, three steps go by without an attempt and the next record comes
        // four steps after this one. The interval then doubles to 8, up to the longest allowed.
        steady->stepsToRecord = steady->recordInterval - 1;
        steady->recordInterval = std::min(2 * steady->recordInterval, SteadyStep::kLongestInterval);
    }
    steady->ready = MakeSteadyStep(*steady, machine, input, workspace, memory, output);
    if (steady->ready)
    {
        ++steady->records;
        // Remembers the count at the time of recording, against which a break is later judged.
        steady->stepsAtRecord = steady->steadySteps;
    }
}
}
