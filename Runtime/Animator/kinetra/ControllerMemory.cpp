/*
 * Creates, frees and flattens the records a running controller changes, and also frees constants
 * that were assembled piece by piece. Creation goes top down: a controller's memory or workspace
 * makes one record per state machine, and each machine's output makes blend buffers for its motion
 * sets, sized by the machine's largest blend tree. Records an advancing step reads come from the
 * optional step allocator and the rest from the main one, so both must be passed again on
 * destruction. A failed creation frees what it had built, which works because counts are stored
 * only once their arrays exist and because empty slots are null. Flattening writes a whole
 * controller memory through a blob builder into one block, which is then freed by a single call.
 */
#include "Runtime/Animator/kinetra/ControllerMemory.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Animator/kinetra/BlobWriting.h"
#include "Runtime/Animator/kinetra/RecordAllocation.h"
#include "Runtime/Serialize/Transfer/BlobBuilder.h"

namespace kinetra
{
namespace
{
// The count is stored only once the storage is linked, so that a creation
// that fails part way is destroyed as far as it got. False when the
// allocator refuses or the storage lies out of the link's reach.
template<class T>
bool AssignPointerArray(PointerArray<T>& array, uint32_t count, memory::Allocator& allocator)
{
    // An empty array counts as success: the pointer stays null and nothing is allocated, so
    // callers need no special case for a controller without machines or layers.
    if (count == 0)
        return true;
    OffsetPtr<T>* data = NewRecordArray<OffsetPtr<T>>(count, allocator);
    // Linking can fail even after the allocation succeeded, since the offset may not reach the
    // storage. The array then does not own the storage, so it has to be released here; no later
    // destroy could find it.
    if (data == nullptr || !array.m_Data.Set(data))
    {
        FreeRecord(data, allocator);
        return false;
    }
    array.m_Count = count;
    return true;
}

// Follows the contract of AssignPointerArray, but the elements themselves lie in the storage, so
// FreeBlob can release them in one call with no walk over the entries.
template<class T>
bool AssignBlob(BlobArray<T>& array, uint32_t count, memory::Allocator& allocator)
{
    if (count == 0)
        return true;
    T* data = NewRecordArray<T>(count, allocator);
    if (data == nullptr || !array.m_Data.Set(data))
    {
        FreeRecord(data, allocator);
        return false;
    }
    array.m_Count = count;
    return true;
}

// Leaves the array's pointer and count as they were, so the record holding the array must be
// released next or not read again.
template<class T>
void FreeBlob(const BlobArray<T>& array, memory::Allocator& allocator)
{
    FreeRecord(array.begin(), allocator);
}

// Destroys the pointed-to records first, because the offsets that lead to them live in the storage
// freed last. A creation that stopped part way leaves null entries behind, so the destroy callback
// has to accept null.
template<class T, class Destroy>
void FreePointerArray(const PointerArray<T>& array, memory::Allocator& allocator, const Destroy& destroy)
{
    for (uint32_t i = 0; i < array.size(); ++i)
        destroy(array[i], allocator);
    FreeRecord(array.m_Data.Get(), allocator);
}

// Where the records an advancing step touches come from.
memory::Allocator& StepRecords(memory::Allocator& allocator, memory::Allocator* step)
{
    // Each create and destroy pair resolves its allocator through this one choice, which keeps a
    // record's release on the allocator that made it.
    return step != nullptr ? *step : allocator;
}

// Each comparison adds 0 or 1, so parameters of type float, bool, trigger and int give 2. The
// result sizes the workspace's trigger bytes; a missing value constant gives 0.
uint32_t CountTriggers(const ValueArrayConstant* values)
{
    uint32_t count = 0;
    if (values != nullptr)
        for (const ValueConstant& value : values->m_ValueArray)
            count += value.m_Type == kBoolType || value.m_Type == kTriggerType;
    return count;
}

// Writes the record field by field in declaration order, so that the weight array becomes an
// offset inside the blob. The order and widths here must follow the struct: a field added or moved
// there needs the same change here, or everything after it lands in the wrong place.
void BlobWriteStateMachineMemory(BlobBuilder& builder, const StateMachineMemory& memory)
{
    builder.Append(sizeof(StateMachineMemory), &memory, 4);
    BlobWriteArray(builder, memory.m_MotionSetCount, memory.m_MotionSetAutoWeightArray, 4);
    for (int32_t index : {memory.m_CurrentStateIndex, memory.m_NextStateIndex, memory.m_ExitStateIndex, memory.m_TransitionIndex,
             memory.m_TransitionSourceStateIndex, memory.m_TransitionType})
        builder.WriteValue(index);
    // Walks the twelve floats that lie one after another from m_CurrentStatePreviousTime to
    // m_TransitionOffset. The loop count depends on that run staying unbroken, so a float added to
    // it must raise the 12.
    const float* times = &memory.m_CurrentStatePreviousTime;
    for (int i = 0; i < 12; ++i)
        builder.WriteValue(times[i]);
    // One byte per flag, in declaration order. m_PendingStateSwap, the sixth flag of the struct,
    // is left out because it has meaning only at run time.
    for (bool flag : {memory.m_InInterruptedTransition, memory.m_InTransition, memory.m_InDynamicTransition, memory.m_ActiveGotoState,
             memory.m_FixedTransition})
        builder.WriteValue<uint8_t>(flag);
    builder.PopBlock();
}

void DestroyMotionSetBlendingArrays(MotionSetBlending& blending, memory::Allocator& allocator)
{
    // The loop reads both arrays at each index, so it runs only if both exist. When one of them
    // could not be allocated, only the arrays themselves are left to free.
    const bool complete = blending.m_Outputs != nullptr && blending.m_Workspaces != nullptr;
    for (uint32_t i = 0; complete && i < blending.m_MotionSetCount; ++i)
    {
        FreeRecord(blending.m_Outputs[i].m_Leaves, allocator);
        const BlendTreeWorkspace& workspace = blending.m_Workspaces[i];
        for (const void* array : {(const void*)workspace.m_NodeWeights, (const void*)workspace.m_ChildWeights,
                 (const void*)workspace.m_NodeScratch, (const void*)workspace.m_ChildVectors})
            FreeRecord(array, allocator);
    }
    FreeRecord(blending.m_Inputs, allocator);
    FreeRecord(blending.m_Outputs, allocator);
    FreeRecord(blending.m_Workspaces, allocator);
}
}

// The new memory starts in the machine's default state. Both the record and its weights come from
// the step allocator when there is one.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator, memory::Allocator* step)
{
    memory::Allocator& records = StepRecords(allocator, step);
    StateMachineMemory* memory = NewRecord<StateMachineMemory>(records, 4);
    if (memory == nullptr)
        return nullptr;
    memory->m_CurrentStateIndex = (int32_t)constant.m_DefaultState;
    memory->m_MotionSetCount = constant.m_MotionSetCount;
    if (constant.m_MotionSetCount > 0)
    {
        float* weights = NewRecordArray<float>(constant.m_MotionSetCount, records);
        // With no weights linked yet, the record owns nothing else, so the two allocations are
        // released directly instead of through DestroyStateMachineMemory.
        if (weights == nullptr || !memory->m_MotionSetAutoWeightArray.Set(weights))
        {
            FreeRecord(weights, records);
            records.Deallocate(memory);
            return nullptr;
        }
    }
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator, memory::Allocator* step)
{
    if (memory == nullptr)
        return;
    memory::Allocator& records = StepRecords(allocator, step);
    // The weight pointer is an offset stored inside the record, so it has to be read before the
    // record is released.
    FreeRecord(memory->m_MotionSetAutoWeightArray.Get(), records);
    records.Deallocate(memory);
}

// Splits one memory over two allocators: the table of machine pointers comes from the main one,
// while the record, layer weights, machine memories and parameter values come from the step
// allocator. From here on, the created flag stops each later stage after the first failure, and a
// single exit at the end cleans up.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, memory::Allocator& allocator, memory::Allocator* step)
{
    memory::Allocator& records = StepRecords(allocator, step);
    ControllerMemory* memory = NewRecord<ControllerMemory>(records, 4);
    if (memory == nullptr)
        return nullptr;
    const uint32_t machines = constant.m_StateMachines.size();
    const uint32_t layers = constant.m_Layers.size();
    bool created = AssignPointerArray(memory->m_StateMachineMemory, machines, allocator) &&
        AssignBlob(memory->m_LayerWeights, layers, records);
    for (uint32_t i = 0; created && i < layers; ++i)
        memory->m_LayerWeights[i] = constant.m_Layers[i]->m_DefaultWeight;
    for (uint32_t i = 0; created && i < machines; ++i)
    {
        StateMachineMemory* machine = CreateStateMachineMemory(*constant.m_StateMachines[i], allocator, step);
        // Once linked, a machine is freed along with the controller memory. If the link fails, the
        // memory cannot reach it, so it is destroyed separately just below.
        created = machine != nullptr && memory->m_StateMachineMemory.m_Data.Get()[i].Set(machine);
        if (!created)
            DestroyStateMachineMemory(machine, allocator, step);
    }
    // The values last: their size goes with the parameters, and what does
    // not fit a step's block then is what the step reads least.
    if (created)
    {
        ValueArray* values = AllocateValueArray(constant.m_Values.Get(), records);
        // As with the machines, values that could not be linked are destroyed here, since the
        // teardown below would not see them. A constant without default values keeps what
        // AllocateValueArray put there.
        created = values != nullptr && memory->m_Values.Set(values);
        if (!created)
            DestroyValueArray(values, records);
        else if (const ValueArray* defaults = constant.m_DefaultValues.Get())
            CopyValueArray(*defaults, *values);
    }
    if (!created)
    {
        // Handles a half-built memory: with three machines and a failure on the second, entry 0 is
        // destroyed and entries 1 and 2 are still null and skipped.
        DestroyControllerMemory(memory, allocator, step);
        return nullptr;
    }
    return memory;
}

void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator, memory::Allocator* step)
{
    if (memory == nullptr)
        return;
    memory::Allocator& records = StepRecords(allocator, step);
    // The machine table goes back to the main allocator, but the machines came from the step
    // allocator. The callback receives only the former, so the lambda captures the latter.
    FreePointerArray(memory->m_StateMachineMemory, allocator,
        [step](StateMachineMemory* machine, memory::Allocator& rest) { DestroyStateMachineMemory(machine, rest, step); });
    DestroyValueArray(memory->m_Values.Get(), records);
    FreeBlob(memory->m_LayerWeights, records);
    records.Deallocate(memory);
}

// Trees of 3, 7 and 5 nodes give 7, and a machine without trees gives 0. Buffers of this size fit
// whichever state plays, so a state change needs no new allocation.
uint32_t LargestBlendTreeNodeCount(const StateMachineConstant& constant)
{
    uint32_t largest = 0;
    for (uint32_t s = 0; s < constant.m_States.size(); ++s)
    {
        const StateConstant& state = *constant.m_States[s];
        for (uint32_t t = 0; t < state.m_BlendTrees.size(); ++t)
            largest = std::max(largest, state.m_BlendTrees[t]->m_Nodes.size());
    }
    return largest;
}

// Each motion set gets its own full-size buffers. Two motion sets with a largest tree of 7 nodes
// and 7 leaves make two leaf lists of 7 entries and eight node buffers of 7, four for each set.
MotionSetBlending* CreateMotionSetBlending(uint32_t motionSetCount, uint32_t largestNodeCount, uint32_t largestLeafCount,
    memory::Allocator& allocator)
{
    MotionSetBlending* blending = NewRecord<MotionSetBlending>(allocator, 4);
    if (blending == nullptr)
        return nullptr;
    blending->m_Inputs = NewRecordArray<BlendTreeInput>(motionSetCount, allocator, 8);
    blending->m_Outputs = NewRecordArray<BlendTreeOutput>(motionSetCount, allocator, 8);
    blending->m_Workspaces = NewRecordArray<BlendTreeWorkspace>(motionSetCount, allocator, 8);
    // Without motion sets null arrays are no failure, since nothing was asked for; the same
    // reasoning excuses zero leaf and node counts in the loop below.
    bool created = motionSetCount == 0 || (blending->m_Inputs != nullptr && blending->m_Outputs != nullptr && blending->m_Workspaces != nullptr);
    // The count is stored once the arrays exist, so that a failure is
    // destroyed as far as it got (the zeroed entries hold null arrays).
    if (created)
        blending->m_MotionSetCount = motionSetCount;
    for (uint32_t i = 0; created && i < motionSetCount; ++i)
    {
        blending->m_Outputs[i].m_Leaves = NewRecordArray<LeafInfo>(largestLeafCount, allocator);
        blending->m_Outputs[i].m_LeafCapacity = largestLeafCount;
        BlendTreeWorkspace& workspace = blending->m_Workspaces[i];
        workspace.m_NodeWeights = NewRecordArray<float>(largestNodeCount, allocator);
        workspace.m_ChildWeights = NewRecordArray<float>(largestNodeCount, allocator);
        workspace.m_NodeScratch = NewRecordArray<float>(largestNodeCount, allocator);
        workspace.m_ChildVectors = NewRecordArray<float2>(largestNodeCount, allocator);
        // Checked once per motion set after all its allocations. A refusal ends the loop, the
        // later sets keep null pointers, and the destroy call below frees those that were made.
        created = (largestLeafCount == 0 || blending->m_Outputs[i].m_Leaves != nullptr) &&
            (largestNodeCount == 0 ||
                (workspace.m_NodeWeights != nullptr && workspace.m_ChildWeights != nullptr && workspace.m_NodeScratch != nullptr &&
                    workspace.m_ChildVectors != nullptr));
    }
    if (!created)
    {
        DestroyMotionSetBlending(blending, allocator);
        return nullptr;
    }
    return blending;
}

void DestroyMotionSetBlending(MotionSetBlending* blending, memory::Allocator& allocator)
{
    if (blending == nullptr)
        return;
    // The arrays go first because their pointers are stored in the record released next.
    DestroyMotionSetBlendingArrays(*blending, allocator);
    allocator.Deallocate(blending);
}

// The output owns only its blending record. Its value and trigger pointers refer to data held
// elsewhere, so DestroyStateMachineOutput leaves them alone.
StateMachineOutput* CreateStateMachineOutput(const StateMachineConstant& constant, uint32_t largestNodeCount, memory::Allocator& allocator)
{
    StateMachineOutput* output = NewRecord<StateMachineOutput>(allocator, 8);
    if (output == nullptr)
        return nullptr;
    // A tree has at most as many leaves as nodes.
    output->m_Blending = CreateMotionSetBlending(constant.m_MotionSetCount, largestNodeCount, largestNodeCount, allocator);
    // Only the bare output exists at this point, since CreateMotionSetBlending has already cleaned
    // up after its own failure.
    if (output->m_Blending == nullptr)
    {
        allocator.Deallocate(output);
        return nullptr;
    }
    return output;
}

void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyMotionSetBlending(output->m_Blending, allocator);
    allocator.Deallocate(output);
}

StateMachineWorkspace* CreateStateMachineWorkspace(memory::Allocator& allocator, memory::Allocator* step)
{
    StateMachineWorkspace* workspace = NewRecord<StateMachineWorkspace>(StepRecords(allocator, step), 8);
    if (workspace == nullptr)
        return nullptr;
    // Both slots are set explicitly, so a machine that has not stepped yet reports no event,
    // whatever value NewRecord leaves in them.
    workspace->m_CurrentStateEvent = kNoStateEvent;
    workspace->m_NextStateEvent = kNoStateEvent;
    return workspace;
}

// Frees only the record. The transition mixers and the steady-step record it points to belong to
// the controller playable's list and are released there.
void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator, memory::Allocator* step)
{
    FreeRecord(workspace, StepRecords(allocator, step));
}

// The two pointer tables and the blend outputs come from the main allocator; the workspace record,
// the machine workspaces, the motion-set weights and the trigger bytes come from the step
// allocator.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, memory::Allocator& allocator, memory::Allocator* step)
{
    memory::Allocator& records = StepRecords(allocator, step);
    ControllerWorkspace* workspace = NewRecord<ControllerWorkspace>(records, 8);
    if (workspace == nullptr)
        return nullptr;
    const uint32_t machines = constant.m_StateMachines.size();
    workspace->m_StateMachineOutput = NewRecordArray<StateMachineOutput*>(machines, allocator, 8);
    workspace->m_StateMachineWorkspace = NewRecordArray<StateMachineWorkspace*>(machines, allocator, 8);
    if (machines > 0 && (workspace->m_StateMachineOutput == nullptr || workspace->m_StateMachineWorkspace == nullptr))
    {
        // The machine count is still zero here, so the destroy call frees whichever table was made
        // and visits no entries.
        DestroyControllerWorkspace(workspace, allocator, step);
        return nullptr;
    }
    // Stored before the tables are filled, so that a failure inside the loop below still destroys
    // the machines already made. The entries not reached are null, which both machine destroy
    // functions accept.
    workspace->m_StateMachineCount = machines;
    // The weights are one buffer shared by the machines, so it takes the largest motion-set count
    // rather than the sum: machines with 1 and 3 motion sets need 3 floats.
    uint32_t motionSets = 0;
    for (uint32_t i = 0; i < machines; ++i)
        motionSets = std::max(motionSets, constant.m_StateMachines[i]->m_MotionSetCount);
    workspace->m_MotionSetWeightCount = motionSets;
    workspace->m_MotionSetWeights = NewRecordArray<float>(motionSets, records);
    for (uint32_t i = 0; i < machines && workspace->m_StateMachineOutput != nullptr && workspace->m_StateMachineWorkspace != nullptr; ++i)
    {
        const StateMachineConstant& machine = *constant.m_StateMachines[i];
        workspace->m_StateMachineOutput[i] = CreateStateMachineOutput(machine, LargestBlendTreeNodeCount(machine), allocator);
        workspace->m_StateMachineWorkspace[i] = CreateStateMachineWorkspace(allocator, step);
        // Both records are made before either is checked. If just one succeeded it already sits in
        // its table, so the common teardown finds it.
        if (workspace->m_StateMachineOutput[i] == nullptr || workspace->m_StateMachineWorkspace[i] == nullptr)
        {
            DestroyControllerWorkspace(workspace, allocator, step);
            return nullptr;
        }
    }
    const uint32_t triggers = CountTriggers(constant.m_Values.Get());
    workspace->m_TriggerConsumed = NewRecordArray<uint8_t>(triggers, records, 1);
    // The weights allocated before the loop are checked only here, together with the trigger
    // bytes. A null pointer counts as a failure only where its count is above zero.
    if ((motionSets > 0 && workspace->m_MotionSetWeights == nullptr) || (triggers > 0 && workspace->m_TriggerConsumed == nullptr))
    {
        DestroyControllerWorkspace(workspace, allocator, step);
        return nullptr;
    }
    return workspace;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator, memory::Allocator* step)
{
    if (workspace == nullptr)
        return;
    memory::Allocator& records = StepRecords(allocator, step);
    // The machines' records are released before the tables, which hold the only pointers to them.
    // A table may be null when creation failed, hence the check on each.
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        if (workspace->m_StateMachineOutput != nullptr)
            DestroyStateMachineOutput(workspace->m_StateMachineOutput[i], allocator);
        if (workspace->m_StateMachineWorkspace != nullptr)
            DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspace[i], allocator, step);
    }
    FreeRecord(workspace->m_StateMachineOutput, allocator);
    FreeRecord(workspace->m_StateMachineWorkspace, allocator);
    FreeRecord(workspace->m_MotionSetWeights, records);
    FreeRecord(workspace->m_TriggerConsumed, records);
    records.Deallocate(workspace);
}

// The record comes from the step allocator but the per-layer state requests come from the main
// one, so DestroyControllerInput needs both.
ControllerInput* CreateControllerInput(const ControllerConstant& constant, memory::Allocator& allocator, memory::Allocator* step)
{
    memory::Allocator& records = StepRecords(allocator, step);
    ControllerInput* input = NewRecord<ControllerInput>(records, 8);
    if (input == nullptr)
        return nullptr;
    input->m_Speed = 1.0f;
    input->m_GotoStateInfos = NewRecordArray<GotoStateInfo>(constant.m_Layers.size(), allocator);
    // A controller without layers keeps a null request array and is still valid.
    if (constant.m_Layers.size() > 0 && input->m_GotoStateInfos == nullptr)
    {
        records.Deallocate(input);
        return nullptr;
    }
    return input;
}

void DestroyControllerInput(ControllerInput* input, memory::Allocator& allocator, memory::Allocator* step)
{
    if (input == nullptr)
        return;
    FreeRecord(input->m_GotoStateInfos, allocator);
    StepRecords(allocator, step).Deallocate(input);
}

// Makes the arrays only. The caller fills in the clips, bindings, masks and value constant
// afterwards, and DestroyAnimationSet frees the bindings, masks and constant along with the set,
// so they must come from the same allocator.
AnimationSet* CreateAnimationSet(uint32_t clipCount, uint32_t layerCount, uint32_t indexCount, memory::Allocator& allocator)
{
    AnimationSet* set = NewRecord<AnimationSet>(allocator, 8);
    if (set == nullptr)
        return nullptr;
    set->m_LayerMaskArray = NewRecordArray<ValueArrayMask*>(layerCount, allocator, 8);
    set->m_ClipArray = NewRecordArray<AnimationSetClip>(clipCount, allocator, 8);
    set->m_IndexArray = NewRecordArray<int32_t>(indexCount, allocator);
    if ((layerCount > 0 && set->m_LayerMaskArray == nullptr) || (clipCount > 0 && set->m_ClipArray == nullptr) ||
        (indexCount > 0 && set->m_IndexArray == nullptr))
    {
        // The counts are not stored yet, so the destroy call skips its loops over layers and clips
        // and never reads an array that could be null.
        DestroyAnimationSet(set, allocator);
        return nullptr;
    }
    set->m_LayerCount = layerCount;
    set->m_ClipCount = clipCount;
    set->m_IndexCount = indexCount;
    // Marks each index as unset: -1 is no array position, while a zero would name the first entry.
    std::fill(set->m_IndexArray, set->m_IndexArray + indexCount, -1);
    return set;
}

void DestroyAnimationSet(AnimationSet* set, memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t i = 0; i < set->m_LayerCount; ++i)
        DestroyValueArrayMask(set->m_LayerMaskArray[i], allocator);
    for (uint32_t i = 0; i < set->m_ClipCount; ++i)
    {
        // The eight binding arrays of a clip entry are owned by the set, but the clip it refers to
        // is not, so m_Clip is left untouched.
        const ClipBindings& b = set->m_ClipArray[i].m_Bindings;
        for (const void* array : {(const void*)b.m_PositionCurves, (const void*)b.m_QuaternionCurves, (const void*)b.m_EulerCurves,
                 (const void*)b.m_RotationOrders, (const void*)b.m_ScaleCurves, (const void*)b.m_FloatCurves, (const void*)b.m_IntCurves,
                 (const void*)b.m_ObjectReferences})
            FreeRecord(array, allocator);
    }
    FreeRecord(set->m_ClipArray, allocator);
    FreeRecord(set->m_IndexArray, allocator);
    FreeRecord(set->m_LayerMaskArray, allocator);
    DestroyValueArrayConstant(set->m_Values, allocator);
    allocator.Deallocate(set);
}

// Makes sampling memory per clip entry, and one output buffer that the clips share.
AnimationSetMemory* CreateAnimationSetMemory(const AnimationSet& set, bool useStoredCurveCounts, RuntimeClipOf runtimeClip,
    memory::Allocator& allocator)
{
    AnimationSetMemory* memory = NewRecord<AnimationSetMemory>(allocator, 8);
    memory->m_ClipCount = set.m_ClipCount;
    memory->m_ClipMemory = NewRecordArray<ClipMemory*>(set.m_ClipCount, allocator, 8);
    uint32_t largest = 0;
    for (uint32_t i = 0; i < set.m_ClipCount; ++i)
    {
        const AnimationSetClip& entry = set.m_ClipArray[i];
        const ClipMuscleConstant* constant = entry.m_Clip != nullptr ? runtimeClip(entry.m_Clip) : nullptr;
        // A skipped entry keeps a null slot instead of being packed away, so an index into the
        // set's clips is also the index into the clip memories.
        if (constant == nullptr || constant->m_Clip.IsNull())
            continue;
        // The caller chooses between the curve count recorded with the bindings and one worked out
        // from the clip. The same count sizes the clip's memory and takes part in the maximum for
        // the output.
        const uint32_t count = useStoredCurveCounts ? entry.m_Bindings.m_CurveCount : GetClipCurveCount(*constant);
        memory->m_ClipMemory[i] = CreateClipMemory(*constant->m_Clip.Get(), count, allocator);
        largest = std::max(largest, count);
    }
    // Curve counts of 10, 40 and 25 give one buffer for 40. Since the clips share it, each sampled
    // clip overwrites the result of the one before.
    memory->m_ClipOutput = CreateFloatBuffer(largest, allocator);
    return memory;
}

void DestroyAnimationSetMemory(AnimationSetMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // Slots of entries without a runtime clip are null and are passed on as they are.
    for (uint32_t i = 0; i < memory->m_ClipCount; ++i)
        DestroyClipMemory(memory->m_ClipMemory[i], allocator);
    FreeRecord(memory->m_ClipMemory, allocator);
    DestroyClipOutput(memory->m_ClipOutput, allocator);
    allocator.Deallocate(memory);
}

// Releases each tree from the inside out: the arrays of a node's blend data, then the data, then
// the node, and the tree last. Every piece must be its own allocation, because each is handed back
// separately.
void DestroyBlendTreeConstant(BlendTreeConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    FreePointerArray(constant->m_Nodes, allocator, [](BlendTreeNodeConstant* node, memory::Allocator& a) {
        if (node == nullptr)
            return;
        FreeBlob(node->m_ChildIndices, a);
        // A node may carry 1D, 2D or direct blend data; each kind is tested on its own, and a
        // missing one is passed over.
        if (Blend1dDataConstant* data = node->m_Blend1dData.Get())
        {
            FreeBlob(data->m_ChildThresholds, a);
            a.Deallocate(data);
        }
        if (Blend2dDataConstant* data = node->m_Blend2dData.Get())
        {
            FreeBlob(data->m_ChildPositions, a);
            FreeBlob(data->m_ChildMagnitudes, a);
            FreeBlob(data->m_ChildPairVectors, a);
            FreeBlob(data->m_ChildPairAvgMagInvs, a);
            // The neighbour lists nest one level deeper than the other arrays: each list is a
            // record with its own index array, which has to go before the list does.
            FreePointerArray(data->m_ChildNeighborLists, a, [](MotionNeighborList* list, memory::Allocator& b) {
                if (list != nullptr)
                {
                    FreeBlob(list->m_Neighbors, b);
                    b.Deallocate(list);
                }
            });
            a.Deallocate(data);
        }
        if (BlendDirectDataConstant* data = node->m_BlendDirectData.Get())
        {
            FreeBlob(data->m_ChildBlendEventIDs, a);
            a.Deallocate(data);
        }
        a.Deallocate(node);
    });
    allocator.Deallocate(constant);
}

void DestroyStateConstant(StateConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    FreeRecord(constant->m_Transitions.m_Data.Get(), allocator);
    FreeBlob(constant->m_BlendTreeIndices, allocator);
    // The trees are destroyed through the same callback form as the nodes inside them, so a null
    // tree entry is harmless.
    FreePointerArray(constant->m_BlendTrees, allocator, DestroyBlendTreeConstant);
    allocator.Deallocate(constant);
}

void DestroyStateMachineConstant(StateMachineConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    FreePointerArray(constant->m_States, allocator, DestroyStateConstant);
    FreeRecord(constant->m_AnyStateTransitions.m_Data.Get(), allocator);
    FreeRecord(constant->m_SelectorStates.m_Data.Get(), allocator);
    allocator.Deallocate(constant);
}

// Works down through layers, machines, states and trees, releasing each piece by itself. A
// constant built as one block must not come here, since its inner records are not allocations that
// could be handed back; ControllerConstantBuilder names the function for those.
void DestroyControllerConstant(ControllerConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    FreePointerArray(constant->m_Layers, allocator, [](LayerConstant* layer, memory::Allocator& a) { FreeRecord(layer, a); });
    FreePointerArray(constant->m_StateMachines, allocator, DestroyStateMachineConstant);
    DestroyValueArrayConstant(constant->m_Values.Get(), allocator);
    DestroyValueArray(constant->m_DefaultValues.Get(), allocator);
    allocator.Deallocate(constant);
}

// Writes the fields in the order the struct declares them: machines, layer weights, values,
// first-evaluation word, playback flag. As in the machine writer, a change to the struct has to be
// repeated here.
void BlobWriteControllerMemory(BlobBuilder& builder, const ControllerMemory& memory)
{
    builder.Append(sizeof(ControllerMemory), &memory, 4);
    const uint32_t machines = memory.m_StateMachineMemory.size();
    builder.WriteValue(machines);
    builder.WriteOffsetPtr(machines > 0, nullptr, 4);
    if (machines > 0)
    {
        // Reserves the pointer table by appending its current bytes. Those offsets fit only the
        // source's layout, so the loop overwrites each one with an offset to the machine written
        // into the blob.
        builder.Append(sizeof(OffsetPtr<StateMachineMemory>) * machines, memory.m_StateMachineMemory.m_Data.Get(), 4);
        for (uint32_t i = 0; i < machines; ++i)
        {
            builder.WriteOffsetPtr(true, nullptr, 4);
            BlobWriteStateMachineMemory(builder, *memory.m_StateMachineMemory[i]);
        }
        // Closes the table's block, so that the layer weights which follow are written as fields
        // of the controller memory and not behind the table.
        builder.PopBlock();
    }
    BlobWriteArray(builder, memory.m_LayerWeights.m_Count, memory.m_LayerWeights.m_Data, 4);
    const ValueArray* values = memory.m_Values.Get();
    // Without values a null offset is still written, which keeps the fields after it in place.
    builder.WriteOffsetPtr(values != nullptr, nullptr, 4);
    if (values != nullptr)
        BlobWriteValueArray(builder, *values);
    builder.WriteValue(memory.m_FirstEval);
    builder.WriteValue<uint8_t>(memory.m_InPlayback);
    builder.PopBlock();
}

// Builds the block in a temporary blob first, because its size is known only after writing, and
// then copies it into memory of the caller's allocator.
ControllerMemory* FlattenControllerMemory(const ControllerMemory& memory, memory::Allocator& allocator, size_t* size)
{
    BlobData blob(kMemTempAlloc);
    BlobBuilder builder;
    builder.Init(blob, 0);
    // Must be set before writing. With sharing on, two machines with identical contents could end
    // up as one record in the block, and a change to one would then show up in the other.
    builder.SetShareDuplicates(false);
    BlobWriteControllerMemory(builder, memory);
    void* flat = allocator.Allocate(blob.size(), 16);
    if (flat == nullptr)
        return nullptr;
    // A plain byte copy is enough because the offsets in the block lead only to places inside it.
    // The size is reported only on success, so a caller's variable keeps its old value when the
    // allocation is refused.
    std::memcpy(flat, blob.data(), blob.size());
    if (size != nullptr)
        *size = blob.size();
    return static_cast<ControllerMemory*>(flat);
}

// The playback mark is set on the copy alone; the source memory is const and goes on running as
// before.
ControllerMemory* CopyControllerMemoryForPlayback(const ControllerMemory& memory, memory::Allocator& allocator)
{
    ControllerMemory* copy = FlattenControllerMemory(memory, allocator);
    if (copy != nullptr)
        copy->m_InPlayback = true;
    return copy;
}

// One release covers everything, since the inner records lie in the same block. Neither
// DestroyControllerMemory nor any step allocator applies to a flat memory.
void DestroyFlatControllerMemory(ControllerMemory* memory, memory::Allocator& allocator)
{
    FreeRecord(memory, allocator);
}
}
