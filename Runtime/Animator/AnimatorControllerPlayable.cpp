/*
 * Runs an animator controller as a node of the playable graph. SetController builds input,
 * workspace and memory records from the controller's constant, and BuildGraph hangs one layer
 * mixer under this node with one motion mixer per layer below it. PrepareFrame then steps the
 * state machines, hands the layer weights to the layer mixer and queues state messages, and
 * Evaluate follows with a planned evaluation or one through the inputs. Two caches shorten this
 * path: the step plan holds raw pointers into the records and must be forgotten before they move,
 * and the layer plan is refreshed or dropped after each step. Parameters live in the memory
 * record, which can also be flattened into one block and overwritten from a recording.
 */
#include "Runtime/Animator/AnimatorControllerPlayable.h"

#include <bit>
#include <cstring>

#include "Runtime/Animator/AnimationClipPlayable.h"
#include "Runtime/Animator/AnimationLayerMixerPlayable.h"
#include "Runtime/Animator/AnimationMixerPlayable.h"
#include "Runtime/Animator/DirectorGraph.h"
#include "Runtime/Animator/PlayableScriptingHooks.h"
#include "Runtime/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animator/kinetra/BlendTree.h"
#include "Runtime/Animator/kinetra/RecordAllocation.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Object.h"

using namespace kinetra;

namespace
{
// What a behaviour clone is: hidden, not saved, not editable.
constexpr int kBehaviourCloneHideFlags = 61;

// Null answers false, so the result of an ID lookup or of a clone can be passed in untested.
bool IsScriptComponent(Object* object)
{
    return object != nullptr && object->IsDerivedFromClassID(kMonoBehaviourClassID);
}

// A behaviour each Animator gets a copy of.
bool IsPerAnimatorBehaviour(int32_t instanceID, Object* object)
{
    if (!IsScriptComponent(object))
        return false;
    // Without the hook no behaviour counts as shared, so each script component is cloned on attach
    // and its clone destroyed on detach.
    const PlayableScriptingHooks& hooks = GetPlayableScriptingHooks();
    return hooks.isSharedBetweenAnimators == nullptr || !hooks.isSharedBetweenAnimators(instanceID);
}
}

AnimatorControllerPlayable::AnimatorControllerPlayable() : m_Behaviours(kMemAnimation)
{
    // The animator is filled in later, by AttachToAnimator.
    InitBehaviourDispatcher(m_Dispatcher, this);
}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    FreeRecords();
}

// Setting the controller it already has does nothing. A constant that changed under the same
// controller is caught by RebuildIfChanged instead.
void AnimatorControllerPlayable::SetController(RuntimeAnimatorController* controller)
{
    if (controller == m_Controller)
        return;
    m_Controller = controller;
    ResetController();
}

// Frees the arrays and records of each machine before the table that names them. The mixers
// themselves belong to the graph and stay; what goes is the array of pointers to them. Leaving
// null and zero behind makes a second call harmless.
void AnimatorControllerPlayable::FreeMixerTable()
{
    if (m_MixerTable != nullptr)
    {
        for (uint32_t i = 0; i < m_StateMachineCount; ++i)
        {
            FreeRecord(m_MixerTable[i].mixers, GetAllocator());
            FreeRecord(m_MixerTable[i].keptTrees, GetAllocator());
            FreeRecord(m_MixerTable[i].steady, GetAllocator());
        }
        FreeRecord(m_MixerTable, GetAllocator());
    }
    m_MixerTable = nullptr;
    m_StateMachineCount = 0;
}

// The flag is kept for tables BuildGraph makes later, and a table that stands is changed at once.
// The step plan holds the address of the table entry, not of the array replaced here.
void AnimatorControllerPlayable::SetKeepsTreeWeights(bool keep)
{
    m_KeepsTreeWeights = keep;
    for (uint32_t i = 0; i < m_StateMachineCount && m_MixerTable != nullptr; ++i)
    {
        MotionSetMixers& mixers = m_MixerTable[i];
        FreeRecord(mixers.keptTrees, GetAllocator());
        // Two records for each motion set: 3 motion sets get 6. If the allocation fails the
        // pointer is null, just as when the weights are not kept.
        mixers.keptTrees = keep ? NewRecordArray<KeptBlendTree>(2 * mixers.count, GetAllocator(), 64) : nullptr;
    }
}

// Gives or takes the steady record of each machine in the present table and keeps the flag for
// tables made later. A machine without a record can never count as having only advanced, so its
// step goes the long way.
void AnimatorControllerPlayable::SetRunsSteadySteps(bool run)
{
    m_RunsSteadySteps = run;
    for (uint32_t i = 0; i < m_StateMachineCount && m_MixerTable != nullptr; ++i)
    {
        MotionSetMixers& mixers = m_MixerTable[i];
        FreeRecord(mixers.steady, GetAllocator());
        mixers.steady = run ? NewRecord<SteadyStep>(GetAllocator(), 64) : nullptr;
    }
    // The machines' workspaces name the records: the next step names the
    // new ones.
    ForgetPreparedSteps();
}

// Sums over the records that stand now, a machine without one adding zero. A reset frees the
// records and their counts with them.
uint32_t AnimatorControllerPlayable::CountSteadySteps() const
{
    uint32_t steps = 0;
    for (uint32_t i = 0; i < m_StateMachineCount && m_MixerTable != nullptr; ++i)
        steps += m_MixerTable[i].steady != nullptr ? m_MixerTable[i].steady->steadySteps : 0;
    return steps;
}

uint32_t AnimatorControllerPlayable::CountSteadyRecords() const
{
    uint32_t records = 0;
    for (uint32_t i = 0; i < m_StateMachineCount && m_MixerTable != nullptr; ++i)
        records += m_MixerTable[i].steady != nullptr ? m_MixerTable[i].steady->records : 0;
    return records;
}

// Call before anything the step plan points into is freed or replaced. The next step then makes a
// new plan, and the raised serial changes the recordsStand value handed to the machines, so both
// kinds of cached state learn of the change.
void AnimatorControllerPlayable::ForgetPreparedSteps()
{
    m_StepPlanReady = false;
    ++m_StepPlan.recordsSerial;
    for (uint32_t i = 0; i < m_StateMachineCount && m_MixerTable != nullptr; ++i)
        if (m_MixerTable[i].steady != nullptr)
            m_MixerTable[i].steady->ready = false;
}

// Takes down all that ResetController built, except the graph, which BuildGraph replaces. The
// prepared steps are forgotten first, while the mixer table they go through still stands.
void AnimatorControllerPlayable::FreeRecords()
{
    ForgetPreparedSteps();
    if (m_Records != nullptr)
    {
        // The three destroy calls need the allocators the records came from, so they run before
        // either allocator is reset.
        DestroyControllerInput(m_Memory.input, *m_Records, StepRecords());
        // A flattened size of zero means the memory was built record by record from the node's own
        // allocators. Otherwise it is one block from the allocator given to FlattenMemory or
        // RestoreMemory, and must go back there.
        if (m_Memory.flattenedSize == 0)
            DestroyControllerMemory(m_Memory.memory, *m_Records, StepRecords());
        else
            DestroyFlatControllerMemory(m_Memory.memory, m_FlatAllocator != nullptr ? *m_FlatAllocator : GetAllocator());
        DestroyControllerWorkspace(m_Memory.workspace, *m_Records, StepRecords());
    }
    // The block under m_StepRecords was taken from m_Records, so the inner allocator goes before
    // the outer one.
    m_StepRecords.reset();
    m_Records.reset();
    m_Memory = Memory();
    m_StateMessages.clear();
    m_PlayingStates.clear();
    m_FlatAllocator = nullptr;
    FreeMixerTable();
}

// Drops all state and builds it anew from the present controller: parameter values and playing
// states start over. Without a controller or constant the records stay empty and BuildGraph merely
// takes the old inputs down.
void AnimatorControllerPlayable::ResetController()
{
    FreeRecords();
    const ControllerConstant* constant = m_Controller != nullptr ? m_Controller->GetControllerConstant() : nullptr;
    if (constant != nullptr)
    {
        m_Records.reset(new memory::ChainedAllocator());
        // A failed block just leaves m_StepRecords unset. Whether the build as a whole worked is
        // decided by RecordsComplete below.
        if (void* block = m_Records->Allocate(kStepRecordBytes, 64))
            m_StepRecords.emplace(block, kStepRecordBytes, *m_Records);
        m_Memory.constant = constant;
        // The records of a fixed size first, so that what spills from the
        // block is the parameter values, which the step reads least.
        m_Memory.input = CreateControllerInput(*constant, *m_Records, StepRecords());
        m_Memory.workspace = CreateControllerWorkspace(*constant, *m_Records, StepRecords());
        m_Memory.memory = CreateControllerMemory(*constant, *m_Records, StepRecords());
        if (!RecordsComplete())
        {
            // A controller too large for memory runs nothing.
            FreeRecords();
            // FreeRecords cleared the constant as well. Without putting it back, RebuildIfChanged
            // would see a difference at each call and try the failed build again, and BuildGraph
            // would find nothing to build from.
            m_Memory.constant = constant;
            return BuildGraph();
        }
    }
    BuildGraph();
}

// Checks once what the step uses later without testing, such as the machine memories MakeStepPlan
// dereferences. A machine without motion sets needs no auto weight array. The sizes are held
// against the constant because an array that could not be allocated in full shows as too short.
bool AnimatorControllerPlayable::RecordsComplete() const
{
    const ControllerMemory* memory = m_Memory.memory;
    if (m_Memory.input == nullptr || memory == nullptr || m_Memory.workspace == nullptr || memory->m_Values.IsNull())
        return false;
    for (uint32_t i = 0; i < memory->m_StateMachineMemory.size(); ++i)
    {
        const StateMachineMemory* machine = memory->m_StateMachineMemory[i];
        if (machine == nullptr || (machine->m_MotionSetCount > 0 && machine->m_MotionSetAutoWeightArray.IsNull()))
            return false;
    }
    return memory->m_StateMachineMemory.size() == m_Memory.constant->m_StateMachines.size() &&
        memory->m_LayerWeights.size() == m_Memory.constant->m_Layers.size();
}

// A change is told by the address of the constant alone. When it differs, the whole state is lost
// and rebuilt, so pointers into the records taken before this call must not be used after it.
void AnimatorControllerPlayable::RebuildIfChanged()
{
    const ControllerConstant* constant = m_Controller != nullptr ? m_Controller->GetControllerConstant() : nullptr;
    if (constant != m_Memory.constant)
        ResetController();
}

// Replaces the node's inputs with a new layer mixer and one motion mixer per layer. The motion
// mixers are also entered in the mixer table, which is how a machine's step finds them.
void AnimatorControllerPlayable::BuildGraph()
{
    ForgetPreparedSteps();
    for (int i = GetInputCount() - 1; i >= 0; --i)
    {
        // The pointer is taken before the port is disconnected, because releasing and destroying
        // the tree still need it.
        AnimationPlayable* input = GetAnimationInput(i);
        DisconnectInputQuietly(this, i);
        if (input == nullptr)
            continue;
        ReleaseTree(input);
        input->DestroyTree(GetAllocator());
    }
    const ControllerConstant* constant = m_Memory.constant;
    if (m_Controller == nullptr || constant == nullptr)
        return;
    AnimationLayerMixerPlayable* layerMixer = Create<AnimationLayerMixerPlayable>(GetAllocator());
    if (layerMixer == nullptr)
        return;
    // The first build adds a port and later builds reuse port 0, so the node keeps the single
    // input that EvaluatePlanned asks for.
    ConnectTo(layerMixer, this, 0, GetInputCount() == 0 ? -1 : 0);

    const uint32_t machines = constant->m_StateMachines.size();
    if (m_MixerTable == nullptr)
    {
        m_MixerTable = NewRecordArray<MotionSetMixers>(machines, GetAllocator(), 8);
        // If the table could not be allocated the machine count is zero, and the loops and bounds
        // that use it skip the table.
        m_StateMachineCount = m_MixerTable != nullptr ? machines : 0;
        for (uint32_t i = 0; i < m_StateMachineCount; ++i)
        {
            const uint32_t motionSets = constant->m_StateMachines[i]->m_MotionSetCount;
            m_MixerTable[i].mixers = NewRecordArray<AnimationMixerPlayable*>(motionSets, GetAllocator(), 8);
            // The count follows the array that was really obtained, so code bounded by it never
            // indexes a null array.
            m_MixerTable[i].count = m_MixerTable[i].mixers != nullptr ? motionSets : 0;
            // Without room for them the trees are weighted every step.
            if (m_KeepsTreeWeights)
                m_MixerTable[i].keptTrees = NewRecordArray<KeptBlendTree>(2 * m_MixerTable[i].count, GetAllocator(), 64);
            if (m_RunsSteadySteps)
                m_MixerTable[i].steady = NewRecord<SteadyStep>(GetAllocator(), 64);
        }
    }
    for (uint32_t j = 0; j < constant->m_Layers.size(); ++j)
    {
        const LayerConstant& layer = *constant->m_Layers[j];
        AnimationMixerPlayable* mixer = Create<AnimationMixerPlayable>(GetAllocator());
        if (mixer == nullptr)
            return;
        // The layers are connected in order, so input j of the layer mixer is layer j.
        // UpdateStateMachines and PrepareEvaluation address the layers by that index.
        ConnectTo(mixer, layerMixer, 0, -1);
        // Each motion mixer starts with two empty ports. RestoreMemory takes down whatever trees
        // it finds at these two.
        Playable::Connect(nullptr, mixer, 0, -1);
        Playable::Connect(nullptr, mixer, 0, -1);
        mixer->ClearInputsChanged();
        // Layers that share a machine are told apart by their motion set. If layer 0 uses set 0 of
        // machine 0 and layer 2 uses set 1 of it, mixers[0] is the mixer of layer 0 and mixers[1]
        // that of layer 2. A layer out of range keeps its mixer but is not entered here.
        if (layer.m_StateMachineIndex < m_StateMachineCount && layer.m_MotionSetIndex < m_MixerTable[layer.m_StateMachineIndex].count)
            m_MixerTable[layer.m_StateMachineIndex].mixers[layer.m_MotionSetIndex] = mixer;
    }
}

// The cast rests on BuildGraph connecting nothing but a layer mixer at port 0. Callers test for
// null, which is the answer while no graph is built.
AnimationLayerMixerPlayable* AnimatorControllerPlayable::GetLayerMixer() const
{
    return static_cast<AnimationLayerMixerPlayable*>(GetAnimationInput(0));
}

// The ordinary frame is not forced, so a controller whose memory is in playback is left as the
// recording set it.
[[gnu::hot]]
void AnimatorControllerPlayable::PrepareFrame(const DirectorFrameData& frame)
{
    PrepareFrame(frame, false);
}

// Functions marked hot run for every animated object every frame: the
// compiler keeps them apart from the file's cold code, so that a frame's
// whole path stays in the instruction cache.

[[gnu::hot]]
void AnimatorControllerPlayable::PrepareFrame(const DirectorFrameData& frame, bool force)
{
    if (m_Controller == nullptr || GetAnimationInput(0) == nullptr || m_Memory.memory == nullptr)
        return;
    // This may replace the records, or fail and leave none, so the memory is tested again right
    // after it.
    RebuildIfChanged();
    if (m_Memory.memory == nullptr || (m_Memory.memory->m_InPlayback && !force))
        return;
    const float delta = (float)(frame.time - frame.previousTime);
    // m_FirstEval goes from 0 to 1 at the first step in which time passes, and MarkFirstUpdateDone
    // takes it from 1 to 2. Steps with a delta of zero leave it at 0, however many there are.
    if (m_Memory.memory->m_FirstEval == 0 && delta != 0.0f)
        m_Memory.memory->m_FirstEval = 1;
    UpdateStateMachines(delta);
}

// Moves on from 1 alone: called before time has passed, it leaves 0 in place, so the first real
// step is still recognised.
void AnimatorControllerPlayable::MarkFirstUpdateDone()
{
    if (m_Controller != nullptr && m_Memory.memory != nullptr && m_Memory.memory->m_FirstEval == 1)
        m_Memory.memory->m_FirstEval = 2;
}

// Resolves once what each step would otherwise look up by layer and machine index. The plans hold
// raw pointers into the constant, memory, workspace, input and mixer table, and so last only until
// ForgetPreparedSteps or a change of the behaviours. The lists are gathered in temporary arrays
// and then placed together by PlaceStepPlan.
void AnimatorControllerPlayable::MakeStepPlan()
{
    const ControllerConstant* constant = m_Memory.constant;
    ControllerMemory* memory = m_Memory.memory;
    ControllerWorkspace* workspace = m_Memory.workspace;
    ControllerInput* controllerInput = m_Memory.input;
    dynamic_array<MachinePlan> machinePlans(kMemTempAlloc);
    dynamic_array<UpperLayerPlan> upperLayerPlans(kMemTempAlloc);
    dynamic_array<LayerPlan> layerPlans(kMemTempAlloc);
    const uint32_t layers = constant->m_Layers.size();
    for (uint32_t s = 0; s < constant->m_StateMachines.size() && s < workspace->m_StateMachineCount; ++s)
    {
        MachinePlan plan;
        plan.constant = constant->m_StateMachines[s];
        plan.output = workspace->m_StateMachineOutput[s];
        plan.workspace = workspace->m_StateMachineWorkspace[s];
        plan.memory = memory->m_StateMachineMemory[s];
        plan.mixers = s < m_StateMachineCount ? &m_MixerTable[s] : nullptr;
        plan.gotoState = nullptr;
        plan.layerIndex = 0;
        // The upper layers of all machines share one list, and each machine keeps its start and
        // count. If machine 0 has one upper layer and machine 1 has two, the starts are 0 and 1
        // and the counts 1 and 2.
        plan.firstUpperLayer = (uint32_t)upperLayerPlans.size();
        for (uint32_t j = 0; j < layers; ++j)
        {
            const LayerConstant& layer = *constant->m_Layers[j];
            // A motion set beyond the weight array has no slot to write its weight to, so such a
            // layer takes no part in the machine's step.
            if (layer.m_StateMachineIndex != s || layer.m_MotionSetIndex >= workspace->m_MotionSetWeightCount)
                continue;
            // The layer on motion set 0 stands for the machine: its goto request and its index are
            // used. Layers on other sets merely add a weight, and one that does not affect timing
            // gets a null pointer, which the step reads as zero. With layers 0 and 1 on sets 0 and
            // 1 of one machine, layer 0 gives the goto request and layer 1 becomes an upper layer.
            if (layer.m_MotionSetIndex == 0)
            {
                plan.gotoState = &controllerInput->m_GotoStateInfos[j];
                plan.layerIndex = (int32_t)j;
            }
            else
                upperLayerPlans.push_back(UpperLayerPlan{layer.m_MotionSetIndex, layer.m_AffectsTiming ? &memory->m_LayerWeights[j] : nullptr});
        }
        plan.upperLayerCount = (uint32_t)upperLayerPlans.size() - plan.firstUpperLayer;
        machinePlans.push_back(plan);
        // What the machine's step reads and no step changes.
        plan.output->m_Values = constant->m_Values.Get();
        plan.output->m_TriggerConsumed = &workspace->m_TriggerConsumed;
        plan.workspace->m_TransitionMixers = plan.mixers;
        plan.workspace->m_SteadyStep = plan.mixers != nullptr ? plan.mixers->steady : nullptr;
    }
    for (uint32_t j = 0; j < layers; ++j)
    {
        const LayerConstant& layer = *constant->m_Layers[j];
        // Holds the addresses of the weights, not their values, so a weight that changes between
        // steps needs no new plan. The auto weight stays null if the machine has no such motion
        // set, and LayerWeight then answers zero.
        LayerPlan plan{nullptr, &memory->m_LayerWeights[j], (uint8_t)(layer.m_BlendingMode == 1 ? 1 : 0)};
        if (layer.m_StateMachineIndex < memory->m_StateMachineMemory.size())
        {
            const StateMachineMemory& machineMemory = *memory->m_StateMachineMemory[layer.m_StateMachineIndex];
            if (layer.m_MotionSetIndex < machineMemory.m_MotionSetCount)
                plan.autoWeight = &machineMemory.m_MotionSetAutoWeightArray.Get()[layer.m_MotionSetIndex];
        }
        layerPlans.push_back(plan);
    }
    PlaceStepPlan(machinePlans, upperLayerPlans, layerPlans);
    m_StepPlan.hasBehaviours = !m_Behaviours.empty();
    if (!m_StepPlan.hasBehaviours)
        m_StateMessages.clear();
    m_StepPlanReady = true;
}

// Puts the three lists one after another into a single block, so that a step reads them from
// adjacent memory. They are copied as raw bytes, so the plan types must stay trivially copyable.
void AnimatorControllerPlayable::PlaceStepPlan(const dynamic_array<MachinePlan>& machines, const dynamic_array<UpperLayerPlan>& upperLayers,
    const dynamic_array<LayerPlan>& layers)
{
    // The block is an array of uint64_t and is aligned for no more than that. A plan type with a
    // stricter alignment could not be placed in it.
    static_assert(alignof(MachinePlan) <= alignof(uint64_t) && alignof(UpperLayerPlan) <= alignof(uint64_t) &&
        alignof(LayerPlan) <= alignof(uint64_t));
    // Rounds up to whole words, so that each list starts on a word boundary: 20 bytes take 3
    // words, 24 bytes also take 3.
    auto words = [](size_t bytes) { return (bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t); };
    const size_t machineWords = words(machines.size() * sizeof(MachinePlan));
    const size_t upperWords = words(upperLayers.size() * sizeof(UpperLayerPlan));
    // Resizing may move the block, which is why the plan's pointers are set after it and at each
    // new plan.
    m_StepPlanBlock.resize_uninitialized(machineWords + upperWords + words(layers.size() * sizeof(LayerPlan)));
    uint64_t* block = m_StepPlanBlock.data();
    // An empty list may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!machines.empty())
        std::memcpy(block, machines.data(), machines.size() * sizeof(MachinePlan));
    if (!upperLayers.empty())
        std::memcpy(block + machineWords, upperLayers.data(), upperLayers.size() * sizeof(UpperLayerPlan));
    if (!layers.empty())
        std::memcpy(block + machineWords + upperWords, layers.data(), layers.size() * sizeof(LayerPlan));
    m_StepPlan.machines = reinterpret_cast<const MachinePlan*>(block);
    m_StepPlan.upperLayers = reinterpret_cast<const UpperLayerPlan*>(block + machineWords);
    m_StepPlan.layers = reinterpret_cast<const LayerPlan*>(block + machineWords + upperWords);
    // The number of upper layers is not kept, since each machine's plan has its own start and
    // count in that list.
    m_StepPlan.machineCount = (uint32_t)machines.size();
    m_StepPlan.layerCount = (uint32_t)layers.size();
}

// One step: runs each machine in the plan, clears the triggers they consumed, collects the state
// messages and brings the layer mixer up to date. The order matters, since messages and layer
// weights are read from what the machines have just written.
[[gnu::hot]]
void AnimatorControllerPlayable::UpdateStateMachines(float deltaTime)
{
    const ControllerConstant* constant = m_Memory.constant;
    ControllerMemory* memory = m_Memory.memory;
    ControllerWorkspace* workspace = m_Memory.workspace;
    ControllerInput* controllerInput = m_Memory.input;
    if (m_Controller == nullptr || constant == nullptr || memory == nullptr || workspace == nullptr || controllerInput == nullptr)
        return;
    if (!m_StepPlanReady)
        MakeStepPlan();
    // A step that runs no script writes only its own tree's weights and
    // times, which the plan below follows.
    const Playable::QuietWrites quiet(!m_StepPlan.hasBehaviours);
    m_LayerPlan.fresh = false;
    bool advancedOnly = true;
    ValueArray* values = memory->m_Values.Get();
    const uint32_t boolCount = values != nullptr ? values->m_BoolCount : 0;
    // The marks belong to one step. Those left from the step before would clear triggers that have
    // been set again since.
    if (workspace->m_TriggerConsumed != nullptr)
        std::memset(workspace->m_TriggerConsumed, 0, boolCount);
    workspace->m_StateFlag = false;

    ClipLengthCache* lengths = m_Controller->GetClipLengths();
    StateMachineInput input;
    input.deltaTime = deltaTime;
    input.values = values;
    input.motionSetWeights = workspace->m_MotionSetWeights;
    input.unused = memory->m_FirstEval;
    input.dispatcher = &m_Dispatcher;
    input.allocator = &GetAllocator();
    input.clipLengths = lengths;
    // The sum of two serials, so a move of either one alone gives the machines a different value.
    input.recordsStand = m_StepPlan.recordsSerial + m_Controller->GetAnimationSetSerial();
    float* motionSetWeights = workspace->m_MotionSetWeights;
    const uint32_t motionSetWeightCount = workspace->m_MotionSetWeightCount;
    for (uint32_t s = 0; s < m_StepPlan.machineCount; ++s)
    {
        const MachinePlan& plan = m_StepPlan.machines[s];
        // The weight array is shared by all the machines, so what the one before wrote is wiped
        // first.
        for (uint32_t m = 0; m < motionSetWeightCount; ++m)
            motionSetWeights[m] = 0.0f;
        if (plan.gotoState != nullptr)
        {
            motionSetWeights[0] = 1.0f;
            input.gotoState = plan.gotoState;
        }
        else
        {
            // A machine with no layer on motion set 0 has no goto request of its own. It gets an
            // empty one, reset each time so that nothing left from another machine is taken for a
            // request, and its first weight stays zero.
            m_UnownedGotoState = GotoStateInfo();
            input.gotoState = &m_UnownedGotoState;
        }
        input.layerIndex = plan.layerIndex;
        // Read for each machine: the one before may have run behaviours.
        input.overrides = m_Controller->GetOverrides();
        input.animationSet = m_Controller->GetAnimationSet();
        input.speed = controllerInput->m_Speed;
        // Sets the weights of the remaining motion sets as the machine's step sees them. A layer
        // that does not affect timing passes zero here, while its weight in the final mix still
        // comes from LayerWeight.
        for (uint32_t u = 0; u < plan.upperLayerCount; ++u)
        {
            const UpperLayerPlan& upper = m_StepPlan.upperLayers[plan.firstUpperLayer + u];
            motionSetWeights[upper.motionSet] = upper.weight != nullptr ? *upper.weight : 0.0f;
        }
        // The count is taken before the evaluation to see whether it moves. Going from 7 to 8
        // means this machine only advanced; staying at 7, or having no record, ends advancedOnly
        // for the whole step, whatever the other machines do.
        const SteadyStep* steady = static_cast<const SteadyStep*>(plan.workspace->m_SteadyStep);
        const uint32_t steadySteps = steady != nullptr ? steady->steadySteps : 0;
        EvaluateStateMachine(*plan.constant, input, *plan.workspace, *plan.memory, *plan.output);
        advancedOnly = advancedOnly && steady != nullptr && steady->steadySteps != steadySteps;
        // An aborted evaluation ends the step at once: no trigger is cleared, no message is
        // collected, and the layer plan is given up because the step was left half done.
        if (IsEvaluationAborted(input))
        {
            FollowStepInPlan(nullptr, false);
            return;
        }
        workspace->m_StateFlag = workspace->m_StateFlag || plan.workspace->m_StateFlag;
    }

    // The values are cleared after the loop over the machines and not inside it, so that the
    // clearing cannot hide a trigger from a machine that runs later in the same step.
    for (uint32_t b = 0; b < boolCount && workspace->m_TriggerConsumed != nullptr; ++b)
        if (workspace->m_TriggerConsumed[b] != 0)
            values->m_BoolValues.Get()[b] = 0;
    CollectStateMessages();

    AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    if (layerMixer == nullptr)
        return;
    // A step that only advanced and gives the layers the weights and modes
    // a standing plan holds finds them in the layer mixer already: it writes
    // none, and the plan takes the new clip times alone.
    if (advancedOnly && LayersStandInPlan())
    {
        AnimationLayerMixerPlayable::RefreshClipLayerTimes(m_LayerPlan);
        m_LayerPlanWanted = false;
        return;
    }
    // Reached when a machine did more than advance, or when the layer mixer may not hold the right
    // values. All weights and modes are written before the plan follows them.
    for (uint32_t j = 0; j < m_StepPlan.layerCount; ++j)
    {
        Playable::SetInputWeight(layerMixer, (int)j, LayerWeight(j));
        if (LayerSettings* settings = layerMixer->EditLayerSettings((int)j))
            settings->additive = m_StepPlan.layers[j].additive;
    }
    FollowStepInPlan(layerMixer, advancedOnly);
}

// Layer 0 always plays at full weight, whatever weight was set for it. The others multiply the set
// weight by the machine's auto weight: 0.5 and 0.8 give 0.4, and a missing auto weight gives zero.
// It reads the step plan, which must be made first.
float AnimatorControllerPlayable::LayerWeight(uint32_t layer) const
{
    if (layer == 0)
        return 1.0f;
    const LayerPlan& plan = m_StepPlan.layers[layer];
    const float autoWeight = plan.autoWeight != nullptr ? *plan.autoWeight : 0.0f;
    return *plan.weight * autoWeight;
}

// A standing plan was made from the layer mixer and took its weights and
// modes again after every step since; no weight was written from outside
// the steps since it was made, and a layer's mode is written by the step
// alone: so the layer mixer holds the plan's weights and modes.
bool AnimatorControllerPlayable::LayersStandInPlan() const
{
    const ClipLayerPlan& plan = m_LayerPlan;
    // The layer count is compared first because the loop below indexes both plans by the same
    // layer.
    if (!plan.ready || plan.layerCount != m_StepPlan.layerCount || plan.treeGeneration != Playable::GetTreeGeneration() ||
        plan.outsideWrites != Playable::GetOutsideWrites())
        return false;
    // The weights are compared by their bits, so 0.0 and -0.0 differ and a NaN with the same bits
    // matches. The layers stand only if writing them again would change nothing.
    for (uint32_t j = 0; j < m_StepPlan.layerCount; ++j)
        if (std::bit_cast<uint32_t>(LayerWeight(j)) != std::bit_cast<uint32_t>(plan.layers[j].weight) ||
            m_StepPlan.layers[j].additive != plan.layers[j].additive)
            return false;
    return true;
}

// Settles what becomes of the layer plan after a step: refreshed, dropped, or asked for again. A
// null layer mixer or a step that did more than advance drops it.
[[gnu::hot]]
void AnimatorControllerPlayable::FollowStepInPlan(AnimationLayerMixerPlayable* layerMixer, bool advancedOnly)
{
    // A step that only advanced left every tree weight as it was: the plan
    // takes the new times and layer weights. Any other may have weighted
    // other clips.
    if (advancedOnly && m_LayerPlan.ready && layerMixer != nullptr)
        layerMixer->RefreshClipLayerPlan(m_LayerPlan);
    else
        m_LayerPlan.ready = false;
    // Read after the refresh, which may itself have given the plan up. A plan is asked for only
    // after a step that just advanced; otherwise it is neither ready nor wanted, and Evaluate goes
    // through the inputs.
    m_LayerPlanWanted = advancedOnly && !m_LayerPlan.ready;
}

// Tries to evaluate from the layer plan, making the plan first if the last step asked for one.
// False means that no planned evaluation was run and Evaluate has to go through the inputs.
[[gnu::hot]]
bool AnimatorControllerPlayable::EvaluatePlanned(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
    PlayableEvaluationOutput& output)
{
    if (m_LayerPlanWanted)
    {
        // Made once, for this evaluation and the steps that only advance
        // after it; the controller evaluates its one input, the layer mixer.
        m_LayerPlanWanted = false;
        // The request was taken back before trying, so a tree that cannot be planned costs one
        // attempt per request and not one per evaluation.
        AnimationLayerMixerPlayable* layerMixer = GetInputCount() == 1 ? GetLayerMixer() : nullptr;
        if (layerMixer == nullptr || !layerMixer->PlanClipLayers(constant, m_LayerPlan))
            return false;
    }
    if (!AnimationLayerMixerPlayable::PlanServes(m_LayerPlan, constant))
        return false;
    AnimationLayerMixerPlayable::EvaluatePlan(constant, input, m_LayerPlan, output);
    return true;
}

// Compares what each layer plays now with what m_PlayingStates noted at the step before, and turns
// the difference into messages. Within a layer the states left come first, then the current state,
// then the next one. SendStateMessages later sends them by index.
void AnimatorControllerPlayable::CollectStateMessages()
{
    // Nobody would hear them. (What HasBehaviours answers, without the
    // virtual call each step; the plan the step just read answers for a
    // controller without behaviours, whose step ran no script that could
    // have attached some. Such a plan emptied the records when it was made,
    // and only this collection fills them.)
    if (!m_StepPlan.hasBehaviours)
        return;
    // The plan was made with behaviours, but a script run by this step may have detached them
    // since.
    if (m_Behaviours.empty())
    {
        m_StateMessages.clear();
        return;
    }
    // Several steps may come between two sends (forced and playback steps):
    // what the earlier ones found and nobody heard yet is kept below.
    dynamic_array<StateMessage> unheard(m_StateMessages);
    m_StateMessages.clear();
    const ControllerConstant* constant = m_Memory.constant;
    const ControllerWorkspace* workspace = m_Memory.workspace;
    if (constant == nullptr || workspace == nullptr)
        return;
    const uint32_t layers = constant->m_Layers.size();
    m_PlayingStates.resize_initialized(layers, PlayingStates());
    for (uint32_t j = 0; j < layers; ++j)
    {
        const StateMachineMemory* memory = GetStateMachineMemory((int)j);
        const uint32_t machine = constant->m_Layers[j]->m_StateMachineIndex;
        if (memory == nullptr || machine >= workspace->m_StateMachineCount)
            continue;
        // A copy, because the layer's entry is overwritten at the end of this pass.
        const PlayingStates before = m_PlayingStates[j];
        // A negative index means no state. Without that test, a -1 for no next state would match
        // the -1 kept from the step before.
        auto wasPlaying = [&before](int32_t state) { return state >= 0 && (state == before.current || state == before.next); };
        // A state hears either enter or update in one step, not both. Move and IK are always
        // added, and the mask given to SendStateMessages picks the pass in which they are sent.
        auto playing = [&wasPlaying](int32_t state) -> uint32_t
        { return (uint32_t)(wasPlaying(state) ? kOnStateUpdate : kOnStateEnter) | (uint32_t)kOnStateMove | (uint32_t)kOnStateIK; };
        const int32_t current = memory->m_CurrentStateIndex;
        // The next index counts only during a transition; outside one it is replaced by -1,
        // whatever the memory holds.
        const int32_t next = memory->m_InTransition ? memory->m_NextStateIndex : -1;
        // A transition that ended in this step left its source: that state
        // hears its exit before the destination, now current, goes on.
        const bool ended = workspace->m_StateMachineWorkspace[machine]->m_CurrentStateEvent == AnimationClipPlayable::kStateLeft;
        if (ended)
        {
            // A state that was entered and left within one step was never seen playing, so it gets
            // enter along with its exit. SendStateMessages starts with the enter bit, so the two
            // arrive in that order.
            const int32_t left = memory->m_ExitStateIndex;
            m_StateMessages.push_back(StateMessage{(int32_t)j, left, kOnStateExit | (wasPlaying(left) ? 0u : (uint32_t)kOnStateEnter)});
        }
        // An interrupted transition drops the state it was heading for.
        if (before.next >= 0 && before.next != current && before.next != next && !(ended && before.next == memory->m_ExitStateIndex))
            m_StateMessages.push_back(StateMessage{(int32_t)j, before.next, kOnStateExit});
        // Say the layer played state 2 alone and now moves to 5: state 2 gets update and 5 gets
        // enter. When the transition ends in a later step, 2 gets exit and 5, now current and
        // already known, gets update.
        m_StateMessages.push_back(StateMessage{(int32_t)j, current, playing(current)});
        // A transition from a state to itself gives one message and not two.
        if (next >= 0 && next != current)
            m_StateMessages.push_back(StateMessage{(int32_t)j, next, playing(next)});
        m_PlayingStates[j] = PlayingStates{current, next};
    }
    KeepUnheardEntriesAndExits(unheard);
}

// Carries over what earlier steps found and nobody was told. Unheard updates, moves and IK passes
// are let go, since the newest step has its own; entries and exits are merged into the new list.
void AnimatorControllerPlayable::KeepUnheardEntriesAndExits(const dynamic_array<StateMessage>& unheard)
{
    for (const StateMessage& earlier : unheard)
    {
        // The search keeps the last match. When a state was left and is played again at once, its
        // exit stands first in the list and the message for what plays now after it.
        StateMessage* now = nullptr;
        for (StateMessage& message : m_StateMessages)
            if (message.layer == earlier.layer && message.state == earlier.state)
                now = &message;
        // Turns the newer update into the entry that was missed: an earlier enter and a present
        // update, move and IK become enter, move and IK.
        if ((earlier.kinds & kOnStateEnter) != 0 && now != nullptr && (now->kinds & kOnStateExit) == 0)
            now->kinds = (now->kinds & ~(uint32_t)kOnStateUpdate) | kOnStateEnter;
        // A state left since is told so, before what its layer plays now.
        if ((earlier.kinds & kOnStateExit) != 0 && (now == nullptr || (now->kinds & kOnStateExit) == 0))
        {
            // Finds the first message of the layer or of a later one, so the list stays sorted by
            // layer. With messages for layers 0, 0 and 1, an exit for layer 1 goes in at index 2
            // and the old entry there moves to 3.
            size_t at = 0;
            while (at < m_StateMessages.size() && m_StateMessages[at].layer < earlier.layer)
                ++at;
            // Growing the list may move it, so the pointer found above is not used past this line.
            // The entries are shifted from the end, each one before it is overwritten.
            m_StateMessages.push_back();
            for (size_t i = m_StateMessages.size() - 1; i > at; --i)
                m_StateMessages[i] = m_StateMessages[i - 1];
            m_StateMessages[at] = StateMessage{earlier.layer, earlier.state, kOnStateExit};
        }
    }
}

// Sends those kinds of one queued message that the mask picks, and returns whether the dispatcher
// reported a send. An index past the end, a message with none of the kinds and a state that cannot
// be looked up all answer false.
bool AnimatorControllerPlayable::SendStateMessages(size_t index, uint32_t mask)
{
    if (index >= m_StateMessages.size())
        return false;
    // A copy, because the scripts called below may step or detach this controller and so change
    // the list.
    const StateMessage message = m_StateMessages[index];
    // Entering, leaving and updating are told once a step, however many
    // batches run before the next one; moving and IK once a pass.
    m_StateMessages[index].kinds &= ~(mask & (uint32_t)(kOnStateEnter | kOnStateExit | kOnStateUpdate));
    const uint32_t kinds = message.kinds & mask;
    StateInfoRecord info;
    if (kinds == 0 || !GetStateInfo(message.layer, message.state, info))
        return false;
    bool sent = false;
    // Each kind is one bit, and doubling walks from enter up to IK. Validity is asked again before
    // each kind, because the script called for the one before may have taken the memory away.
    for (uint32_t kind = kOnStateEnter; kind <= kOnStateIK && IsValid() == 1; kind <<= 1)
        if ((kinds & kind) != 0)
            sent |= SendStateMessage(m_Dispatcher, info, message.layer, (int32_t)kind);
    return sent;
}

// Prepares the inputs of the layer mixer and gives each layer the body mask from its constant. The
// change marks are cleared on each call, but the walk over the layers is skipped while the tree
// generation stands.
[[gnu::hot]]
void AnimatorControllerPlayable::PrepareEvaluation(const PlayableEvaluationConstant& constant, PlayableEvaluationOutput*)
{
    AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    if (m_Controller == nullptr || layerMixer == nullptr)
        return;
    ClearInputsChanged();
    layerMixer->ClearInputsChanged();
    // The layers' masks come from the constant, which stands as long as the
    // layer mixer it was written into: a new constant or layer mixer moves
    // the tree generation.
    if (m_Prepared && m_PreparedGeneration == GetTreeGeneration())
        return;
    for (int i = 0; i < layerMixer->GetInputCount(); ++i)
    {
        if (AnimationPlayable* layer = layerMixer->GetAnimationInput(i))
            layer->PrepareEvaluation(constant, const_cast<PlayableEvaluationOutput*>(layerMixer->GetLayerOutput(i)));
        const LayerConstant* layerConstant = Layer(i);
        LayerSettings* settings = layerMixer->EditLayerSettings(i);
        if (layerConstant != nullptr && settings != nullptr)
            settings->humanMask = &layerConstant->m_BodyMask;
    }
    // The generation is read after the loop, so a move of it during the preparation itself does
    // not bring on another one.
    m_Prepared = true;
    m_PreparedGeneration = GetTreeGeneration();
}

// Evaluates the graph, then copies the parameters that curves drive back into the memory, where
// the next step reads them.
[[gnu::hot]]
void AnimatorControllerPlayable::Evaluate(const PlayableEvaluationConstant& constant, const PlayableEvaluationInput& input,
    PlayableEvaluationOutput** output)
{
    // A null output skips the planned way, which takes the output by reference, and goes straight
    // to the inputs.
    if (output == nullptr || *output == nullptr || !EvaluatePlanned(constant, input, **output))
        EvaluateInputs(this, constant, input, output);
    if (m_Controller == nullptr || m_Memory.memory == nullptr || m_Memory.constant == nullptr || output == nullptr || *output == nullptr)
        return;
    const int32_t* map = m_Controller->GetParameterMap();
    const ValueArrayConstant* parameters = m_Memory.constant->m_Values.Get();
    ValueArray* values = m_Memory.memory->m_Values.Get();
    if (map == nullptr || parameters == nullptr || values == nullptr || constant.m_Values == nullptr || (*output)->m_Values == nullptr)
        return;
    // Most controllers drive no parameter from a curve: nothing to copy.
    const uint32_t count = parameters->m_ValueArray.size();
    // An entry of -1 marks a parameter no curve drives. For the map -1, -1, 4 the search stops at
    // 2 and the copy runs with the whole map; for three times -1 it ends at 3, the count, and
    // nothing is copied.
    uint32_t first = 0;
    while (first < count && map[first] == -1)
        ++first;
    if (first < count)
        CopyValuesByDestinationMap(*constant.m_Values, *(*output)->m_Values, *parameters, *values, map);
}

// Appends to what the list already holds and does not look for duplicates. A controller whose
// records could not be built runs nothing and so adds no clips.
void AnimatorControllerPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_Controller == nullptr || m_Memory.memory == nullptr)
        return;
    for (AnimationClip* clip : m_Controller->GetClips())
        if (clip != nullptr)
            clips.push_back(clip);
}

// Adds itself before the controllers the base class collects.
void AnimatorControllerPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& controllers)
{
    controllers.push_back(this);
    AnimationPlayable::CollectControllerPlayables(controllers);
}

// Fills m_Behaviours with one entry for each reference of the controller, in the same order. If
// the list is already filled it does nothing, so DetachFromAnimator has to come first before
// attaching to another animator.
void AnimatorControllerPlayable::AttachToAnimator(Object* animator)
{
    if (m_Controller == nullptr || m_Memory.constant == nullptr || !m_Behaviours.empty())
        return;
    m_Dispatcher.animator = animator;
    m_Dispatcher.playable = this;
    for (int32_t reference : m_Controller->GetBehaviours())
    {
        Object* object = Object::IDToPointer(reference);
        if (!IsPerAnimatorBehaviour(reference, object))
        {
            // Shared behaviours, and references that do not resolve to a script component, are
            // entered as they are and never cloned.
            m_Behaviours.push_back(reference);
            continue;
        }
        Object* clone = CloneObject(*object);
        // A clone that failed leaves 0 in its place instead of being left out, so the entries
        // after it keep the positions they have in the controller's list.
        m_Behaviours.push_back(IsScriptComponent(clone) ? clone->GetInstanceID() : 0);
        if (clone != nullptr)
            clone->SetHideFlags(kBehaviourCloneHideFlags);
    }
    // The step plan holds whether there are behaviours.
    m_StepPlanReady = false;
    AnimationPlayable::AttachToAnimator(animator);
}

// Destroys the clones and leaves shared behaviours alone. They are told apart by the same test as
// on attaching, asked now about the entries of m_Behaviours, so the hook must answer for the ID of
// a clone as well.
void AnimatorControllerPlayable::DetachFromAnimator()
{
    for (int32_t instanceID : m_Behaviours)
    {
        Object* object = Object::IDToPointer(instanceID);
        if (IsPerAnimatorBehaviour(instanceID, object))
            DestroyObjectImmediate(object, false);
    }
    m_Behaviours.clear_dealloc();
    m_StepPlanReady = false;
}

void AnimatorControllerPlayable::Unbind()
{
    // The rebuild comes first, so that the base class unbinds the inputs that stay and not ones
    // about to be replaced.
    RebuildIfChanged();
    AnimationPlayable::Unbind();
}

void AnimatorControllerPlayable::RegisterAssetConnections(dynamic_array<Object*>& connections)
{
    if (m_Controller != nullptr)
        m_Controller->GetUserList().Connect(connections);
    AnimationPlayable::RegisterAssetConnections(connections);
}

// A bound node lets go of its controller here: the reset with no controller frees the records and
// takes the graph below down. An unbound node keeps both.
void AnimatorControllerPlayable::ReleaseScriptHandle()
{
    if (IsBound() && m_Controller != nullptr)
    {
        m_Controller = nullptr;
        ResetController();
    }
    AnimationPlayable::ReleaseScriptHandle();
}

void AnimatorControllerPlayable::DestroySelf(memory::Allocator& allocator)
{
    // Runs before the base class destroys the node, because freeing the table needs the node's
    // allocator. The table is null afterwards, so a later FreeRecords passes over it.
    FreeMixerTable();
    AnimationPlayable::DestroySelf(allocator);
}

// Moves the memory into one block from the given allocator. That allocator is remembered and frees
// the block later, so it must outlive it. Memory that is already flat is left alone, and on
// failure the old memory stays in use.
void AnimatorControllerPlayable::FlattenMemory(memory::Allocator& allocator)
{
    if (m_Memory.memory == nullptr || m_Memory.flattenedSize != 0 || m_Records == nullptr)
        return;
    // The step plan points at layer weights, auto weights and machine memories inside the memory
    // about to be replaced.
    ForgetPreparedSteps();
    size_t size = 0;
    ControllerMemory* flat = FlattenControllerMemory(*m_Memory.memory, allocator, &size);
    if (flat == nullptr)
        return;
    DestroyControllerMemory(m_Memory.memory, *m_Records, StepRecords());
    m_Memory.memory = flat;
    m_Memory.flattenedSize = (uint32_t)size;
    m_FlatAllocator = &allocator;
}

// Replaces the memory with a recorded block and marks it as in playback. The node's present block
// is reused if the recording fits; otherwise a new one comes from the given allocator, which must
// then outlive it.
void AnimatorControllerPlayable::RestoreMemory(const ControllerMemory& block, size_t size, memory::Allocator& allocator)
{
    if (m_Memory.memory == nullptr || m_Records == nullptr)
        return;
    ForgetPreparedSteps();
    // The recorded block is relocatable (offsets only): one copy places it.
    void* target = nullptr;
    // Asks for room inside the present block, and gets null if there is too little. A 600-byte
    // recording does not fit a 512-byte block and takes the way below.
    if (m_Memory.flattenedSize != 0)
    {
        memory::InPlaceAllocator inPlace(m_Memory.memory, m_Memory.flattenedSize);
        target = inPlace.Allocate(size, 16);
    }
    if (target == nullptr)
    {
        if (m_Memory.flattenedSize != 0)
            DestroyFlatControllerMemory(m_Memory.memory, m_FlatAllocator != nullptr ? *m_FlatAllocator : GetAllocator());
        else
            DestroyControllerMemory(m_Memory.memory, *m_Records, StepRecords());
        // Cleared before the allocation, so that if it fails the node is simply not valid and the
        // steps do nothing, instead of keeping a pointer to freed memory.
        m_Memory.memory = nullptr;
        m_Memory.flattenedSize = 0;
        target = allocator.Allocate(size, 16);
        if (target == nullptr)
            return;
        m_FlatAllocator = &allocator;
    }
    // A memmove, since nothing here keeps the source from overlapping a target that is reused in
    // place.
    std::memmove(target, &block, size);
    m_Memory.memory = static_cast<ControllerMemory*>(target);
    m_Memory.flattenedSize = (uint32_t)size;
    // Set after the copy, which would overwrite it. From here on PrepareFrame steps this
    // controller only when forced.
    m_Memory.memory->m_InPlayback = true;
    // The motion trees still belong to the states played before the restore, so both ports of each
    // mixer are emptied. The mixers and the table stay.
    for (uint32_t s = 0; s < m_StateMachineCount && m_MixerTable != nullptr; ++s)
        for (uint32_t m = 0; m < m_MixerTable[s].count; ++m)
        {
            AnimationMixerPlayable* mixer = m_MixerTable[s].mixers[m];
            if (mixer == nullptr)
                continue;
            for (int port : {1, 0})
            {
                if (mixer->GetInputCount() <= port || mixer->GetAnimationInput(port) == nullptr)
                    continue;
                AnimationPlayable* tree = mixer->GetAnimationInput(port);
                // The same order as in BuildGraph: the tree leaves its mixer first, so the mixer
                // never holds a destroyed one.
                AnimationPlayable::DisconnectInputQuietly(mixer, port);
                AnimationPlayable::ReleaseTree(tree);
                tree->DestroyTree(GetAllocator());
            }
        }
}

// Valid means that there is memory. It is missing without a controller constant, after a build
// that ran out of room and after a restore that found no block.
int AnimatorControllerPlayable::IsValid() const
{
    return m_Memory.memory != nullptr ? 1 : 0;
}

int AnimatorControllerPlayable::HasBehaviours() const
{
    return m_Behaviours.empty() ? 0 : 1;
}

// A view into m_Behaviours, not a copy: attaching or detaching makes it stale.
BehaviourList AnimatorControllerPlayable::GetBehaviours() const
{
    return BehaviourList{m_Behaviours.data(), (uint32_t)m_Behaviours.size()};
}

BehaviourRangeTable AnimatorControllerPlayable::GetBehaviourRanges() const
{
    return m_Controller != nullptr ? m_Controller->GetBehaviourRanges() : BehaviourRangeTable();
}

// The lookup shared by the getters and setters. The parameter is written only when the result is
// kParameterDone, so callers must test the result first. The checks run in a fixed order: setting
// a curve-driven parameter with the wrong type reports the curve, not the type.
int AnimatorControllerPlayable::FindParameter(uint32_t id, uint32_t typeA, uint32_t typeB, bool setting,
    const ValueConstant** parameter) const
{
    if (IsValid() != 1 || m_Memory.constant == nullptr)
        return kNoControllerMemory;
    const ValueArrayConstant* parameters = m_Memory.constant->m_Values.Get();
    const int32_t index = LookupValueIndex(parameters, id);
    if (index < 0)
        return kParameterMissing;
    const int32_t* map = m_Controller != nullptr ? m_Controller->GetParameterMap() : nullptr;
    // Evaluate copies the curve's value over such a parameter, so a value set by hand would not
    // last. Reading one is allowed.
    if (setting && map != nullptr && map[index] != -1)
        return kParameterCurveDriven;
    const ValueConstant& record = parameters->m_ValueArray[(uint32_t)index];
    // Two types are accepted so that the bool accessors take triggers too; the others pass the
    // same type twice.
    if (record.m_Type != typeA && record.m_Type != typeB)
        return kParameterWrongType;
    *parameter = &record;
    return kParameterDone;
}

// The value is zero unless the lookup succeeds. The record's m_Index counts within the float
// values, not within the parameter list, which is why it is held against the float count.
int AnimatorControllerPlayable::GetFloat(uint32_t id, float& value) const
{
    value = 0.0f;
    const ValueConstant* parameter = nullptr;
    const int result = FindParameter(id, kFloatType, kFloatType, false, &parameter);
    const ValueArray* values = result == kParameterDone ? m_Memory.memory->m_Values.Get() : nullptr;
    if (values != nullptr && parameter->m_Index < values->m_FloatCount)
        value = values->m_FloatValues.Get()[parameter->m_Index];
    return result;
}

// Writes straight into the memory, so the next step reads the new value. A reset builds new memory
// and loses it.
int AnimatorControllerPlayable::SetFloat(uint32_t id, float value)
{
    const ValueConstant* parameter = nullptr;
    const int result = FindParameter(id, kFloatType, kFloatType, true, &parameter);
    ValueArray* values = result == kParameterDone ? m_Memory.memory->m_Values.Get() : nullptr;
    if (values != nullptr && parameter->m_Index < values->m_FloatCount)
        values->m_FloatValues.Get()[parameter->m_Index] = value;
    return result;
}

int AnimatorControllerPlayable::GetInteger(uint32_t id, int32_t& value) const
{
    value = 0;
    const ValueConstant* parameter = nullptr;
    const int result = FindParameter(id, kInt32Type, kInt32Type, false, &parameter);
    const ValueArray* values = result == kParameterDone ? m_Memory.memory->m_Values.Get() : nullptr;
    if (values != nullptr && parameter->m_Index < values->m_IntCount)
        value = values->m_IntValues.Get()[parameter->m_Index];
    return result;
}

int AnimatorControllerPlayable::SetInteger(uint32_t id, int32_t value)
{
    const ValueConstant* parameter = nullptr;
    const int result = FindParameter(id, kInt32Type, kInt32Type, true, &parameter);
    ValueArray* values = result == kParameterDone ? m_Memory.memory->m_Values.Get() : nullptr;
    if (values != nullptr && parameter->m_Index < values->m_IntCount)
        values->m_IntValues.Get()[parameter->m_Index] = value;
    return result;
}

// Triggers are kept among the bools, so a trigger reads as true from the moment it is set until a
// step consumes it.
int AnimatorControllerPlayable::GetBool(uint32_t id, bool& value) const
{
    value = false;
    const ValueConstant* parameter = nullptr;
    const int result = FindParameter(id, kBoolType, kTriggerType, false, &parameter);
    const ValueArray* values = result == kParameterDone ? m_Memory.memory->m_Values.Get() : nullptr;
    if (values != nullptr && parameter->m_Index < values->m_BoolCount)
        value = values->m_BoolValues.Get()[parameter->m_Index] != 0;
    return result;
}

// Also sets and resets triggers. One set to true is put back to 0 at the end of the step that
// consumed it, while a plain bool stays as it was set.
int AnimatorControllerPlayable::SetBool(uint32_t id, bool value)
{
    const ValueConstant* parameter = nullptr;
    const int result = FindParameter(id, kBoolType, kTriggerType, true, &parameter);
    ValueArray* values = result == kParameterDone ? m_Memory.memory->m_Values.Get() : nullptr;
    if (values != nullptr && parameter->m_Index < values->m_BoolCount)
        values->m_BoolValues.Get()[parameter->m_Index] = value ? 1 : 0;
    return result;
}

// Null for an index out of range. The negative test comes before the cast, which would turn -1
// into a very large number.
const LayerConstant* AnimatorControllerPlayable::Layer(int layer) const
{
    const ControllerConstant* constant = m_Memory.constant;
    return constant != nullptr && layer >= 0 && (uint32_t)layer < constant->m_Layers.size() ? constant->m_Layers[(uint32_t)layer] : nullptr;
}

// Warns about a wrong index only. A controller without memory answers false silently.
bool AnimatorControllerPlayable::ValidateLayerIndex(int layer) const
{
    if (IsValid() != 1)
        return false;
    if (Layer(layer) != nullptr)
        return true;
    LogString(FormatString("Invalid Layer Index '%d'", layer).c_str(), 0, __FILE__, __LINE__, kLogModeWarning,
        m_Controller != nullptr ? m_Controller->GetInstanceID() : 0);
    return false;
}

int AnimatorControllerPlayable::GetLayerCount() const
{
    return IsValid() == 1 && m_Memory.constant != nullptr ? (int)m_Memory.constant->m_Layers.size() : 0;
}

bool AnimatorControllerPlayable::LayerHasIKPass(int layer) const
{
    // Going through the layer count makes the answer false for a controller without memory, whose
    // constant may still stand after a failed build.
    const LayerConstant* constant = layer < GetLayerCount() ? Layer(layer) : nullptr;
    return constant != nullptr && constant->m_IKPass;
}

// Layers that share a state machine get the same memory, so their current, next and exit states
// are the same.
const StateMachineMemory* AnimatorControllerPlayable::GetStateMachineMemory(int layer) const
{
    const LayerConstant* layerConstant = Layer(layer);
    if (layerConstant == nullptr || m_Memory.memory == nullptr ||
        layerConstant->m_StateMachineIndex >= m_Memory.memory->m_StateMachineMemory.size())
        return nullptr;
    return m_Memory.memory->m_StateMachineMemory[layerConstant->m_StateMachineIndex];
}

bool AnimatorControllerPlayable::IsInTransition(int layer) const
{
    const StateMachineMemory* memory = GetStateMachineMemory(layer);
    return memory != nullptr && memory->m_InTransition;
}

// Fills the record for a state of the layer's machine: names, speed, tag and loop from the
// constant, times and durations from the memory. False means the record was not written, as for a
// state index of -1.
bool AnimatorControllerPlayable::GetStateInfo(int layer, int state, StateInfoRecord& info) const
{
    const LayerConstant* layerConstant = Layer(layer);
    const StateMachineMemory* memory = GetStateMachineMemory(layer);
    if (layerConstant == nullptr || memory == nullptr)
        return false;
    const StateMachineConstant& machine = *m_Memory.constant->m_StateMachines[layerConstant->m_StateMachineIndex];
    if (state < 0 || (uint32_t)state >= machine.m_States.size())
        return false;
    const StateConstant& constant = *machine.m_States[(uint32_t)state];
    // The current state is tested before the next, so in a transition from a state to itself the
    // current one's times are given. A state that is neither is taken for the one last left.
    const int which = state == memory->m_CurrentStateIndex ? 0 : state == memory->m_NextStateIndex ? 1 : 2;
    info.m_Name = (int32_t)constant.m_NameID;
    info.m_Path = (int32_t)constant.m_PathID;
    info.m_FullPath = (int32_t)constant.m_FullPathID;
    // The memory's times serve the current and next states. The state left counts as played once
    // through and reports 1.
    info.m_NormalizedTime = which == 0 ? memory->m_CurrentStatePreviousTime : which == 1 ? memory->m_NextStatePreviousTime : 1.0f;
    info.m_Length = which == 0 ? memory->m_CurrentStateDuration : which == 1 ? memory->m_NextStateDuration : memory->m_ExitStateDuration;
    info.m_Speed = constant.m_Speed;
    info.m_SpeedMultiplier = which == 0 ? memory->m_CurrentStateSpeedModifier :
        which == 1 ? memory->m_NextStateSpeedModifier : memory->m_ExitStateSpeedModifier;
    info.m_Tag = (int32_t)constant.m_TagID;
    info.m_Loop = constant.m_ClipFlag ? 1 : 0;
    return true;
}

// Picks the state by its role: 0 is the current one, 1 the next and 2 the one last left. Outside a
// transition there is no next state, and then, as for other values, the index stays -1 and
// GetStateInfo answers false.
bool AnimatorControllerPlayable::GetAnimatorStateInfo(int layer, int which, StateInfoRecord& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const StateMachineMemory* memory = GetStateMachineMemory(layer);
    if (memory == nullptr)
        return false;
    int state = -1;
    if (which == 0)
        state = memory->m_CurrentStateIndex;
    else if (which == 1)
        state = memory->m_InTransition ? memory->m_NextStateIndex : -1;
    else if (which == 2)
        state = memory->m_ExitStateIndex;
    return GetStateInfo(layer, state, info);
}
