/*
 * Checks how a controller's run-time records are created, destroyed, flattened and placed in
 * memory, and how its constant survives being written and read back. The helpers at the top
 * assemble one known controller in an arena, and later checks repeat its literal values, so a
 * change to a helper must be followed there. The creation tests hand that constant to the creators
 * with an allocator that counts or refuses requests. The transfer tests write it to bytes and read
 * them directly or through a type tree, and the last test runs a whole evaluation's allocations on
 * a worker thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Animator/kinetra/ClipSampling.h"
#include "Runtime/Animator/kinetra/ControllerMemory.h"
#include "Runtime/Core/BaseAllocator.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Thread.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Serialize/Transfer/TypeTreeGenerator.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"
#include "ConstantRecords.h"
#include "ControllerTransfers.h"

using namespace kinetra;
using kinetra::memory::ChainedAllocator;
using kinetra::fixture::Make;
using kinetra::fixture::Point;

namespace
{
// Makes a blend tree whose node 0 is the parent of all the others. A single node gets neither
// children nor blend data; a larger tree always gets two thresholds, which pairs them one to one
// with the children when there are three nodes.
BlendTreeConstant* Tree(uint32_t nodes, ChainedAllocator& allocator)
{
    BlendTreeConstant* tree = Make<BlendTreeConstant>(allocator);
    std::vector<BlendTreeNodeConstant*> list;
    for (uint32_t i = 0; i < nodes; ++i)
    {
        list.push_back(Make<BlendTreeNodeConstant>(allocator));
        // Counting from -1 gives the root of a three-node tree no clip index of its own, while
        // nodes 1 and 2 name clips 0 and 1.
        list.back()->m_ClipID = (int32_t)i - 1;
        list.back()->m_Duration = 1.5f;
    }
    if (nodes > 1)
    {
        std::vector<uint32_t> children;
        for (uint32_t i = 1; i < nodes; ++i)
            children.push_back(i);
        list[0]->m_ChildIndices.Assign(children.data(), (uint32_t)children.size(), &allocator);
        Blend1dDataConstant* data = Make<Blend1dDataConstant>(allocator);
        const float thresholds[] = {0.0f, 1.0f};
        data->m_ChildThresholds.Assign(thresholds, 2, &allocator);
        list[0]->m_Blend1dData.Set(data);
    }
    // The pointer array is filled last, once all the nodes exist, since it stores a reference to
    // each record's final place in the arena.
    Point(tree->m_Nodes, list, allocator);
    return tree;
}

// Makes a machine whose states form a ring, each with one transition and one tree. Only state 0
// gets a tree of `treeNodes` nodes and the rest get a single node, so a size taken from the
// largest tree can be told from one taken from another state.
StateMachineConstant* Machine(uint32_t states, uint32_t defaultState, uint32_t motionSets, uint32_t treeNodes, ChainedAllocator& allocator)
{
    StateMachineConstant* machine = Make<StateMachineConstant>(allocator);
    std::vector<StateConstant*> list;
    for (uint32_t s = 0; s < states; ++s)
    {
        StateConstant* state = Make<StateConstant>(allocator);
        state->m_PathID = 1000 + s;
        // Every motion set uses tree 0, the only one the state has.
        std::vector<int32_t> indices(motionSets, 0);
        state->m_BlendTreeIndices.Assign(indices.data(), motionSets, &allocator);
        Point(state->m_BlendTrees, {Tree(s == 0 ? treeNodes : 1, allocator)}, allocator);
        TransitionConstant* transition = Make<TransitionConstant>(allocator);
        // The remainder closes the ring: with two states, 0 leads to 1 and 1 back to 0. A lone
        // state leads to itself, so the destination is always a valid index.
        transition->m_DestinationState = (s + 1) % states;
        ConditionConstant* condition = Make<ConditionConstant>(allocator);
        condition->m_ConditionMode = 3;
        condition->m_EventThreshold = 0.5f;
        Point(transition->m_Conditions, {condition}, allocator);
        Point(state->m_Transitions, {transition}, allocator);
        list.push_back(state);
    }
    Point(machine->m_States, list, allocator);
    machine->m_DefaultState = defaultState;
    machine->m_MotionSetCount = motionSets;
    return machine;
}

// Makes a layer playing one motion set of one machine. The two skeleton mask elements carry
// different weights, so a reader that mixed them up would be noticed.
LayerConstant* Layer(uint32_t machine, uint32_t motionSet, float weight, ChainedAllocator& allocator)
{
    LayerConstant* layer = Make<LayerConstant>(allocator);
    layer->m_StateMachineIndex = machine;
    layer->m_MotionSetIndex = motionSet;
    layer->m_DefaultWeight = weight;
    SetFullHumanPoseMask(layer->m_BodyMask);
    const SkeletonMaskElement mask[] = {{77, 1.0f}, {78, 0.5f}};
    layer->m_SkeletonMask.Assign(mask, 2, &allocator);
    return layer;
}

// Two state machines and three layers, the third synchronised with the
// first; parameters two bools, a trigger, a float and an integer.
ControllerConstant* TwoMachineController(ChainedAllocator& allocator, bool withParameters = true, uint32_t states = 2)
{
    ControllerConstant* controller = Make<ControllerConstant>(allocator);
    // The first machine starts in state 1, so `states` must be at least 2. It has two motion sets
    // and a tree of three nodes, while the second has one of each thing, which lets the tests see
    // whether sizes are taken per machine.
    Point(controller->m_StateMachines, {Machine(states, 1, 2, 3, allocator), Machine(1, 0, 1, 1, allocator)}, allocator);
    Point(controller->m_Layers, {Layer(0, 0, 1.0f, allocator), Layer(1, 0, 0.5f, allocator), Layer(0, 1, 0.25f, allocator)}, allocator);
    // The last number is the slot within the array for the value's type. The trigger takes slot 2
    // after the bools in slots 0 and 1 because they share one array; the float and the integer
    // each start again at 0.
    const ValueConstant records[] = {{11, 0, kBoolType, 0}, {12, 0, kBoolType, 1}, {13, 0, kTriggerType, 2}, {14, 0, kFloatType, 0},
        {15, 0, kInt32Type, 0}};
    ValueArrayConstant* values = Make<ValueArrayConstant>(allocator);
    if (withParameters)
        values->m_ValueArray.Assign(records, 5, &allocator);
    controller->m_Values.Set(values);
    // The arrays are sized from the value records, so those must be assigned first. Without
    // parameters there are no slots, and the writes below have to be skipped.
    ValueArray* defaults = AllocateValueArray(values, allocator);
    if (withParameters)
    {
        defaults->m_BoolValues.Get()[1] = 1;
        defaults->m_FloatValues.Get()[0] = 0.75f;
        defaults->m_IntValues.Get()[0] = 42;
    }
    controller->m_DefaultValues.Set(defaults);
    return controller;
}

// Refuses its `failAt`-th request (from 0) and every one after; counts the
// blocks still held.
class RefusingAllocator : public memory::Allocator
{
public:
    explicit RefusingAllocator(int failAt) : m_FailAt(failAt) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        // The count rises even for a refused request, so once the limit is reached every later
        // request is refused too. A limit of 0 refuses the first request, and 1 << 30 is far
        // beyond what these tests ask for.
        if (m_Requests++ >= m_FailAt)
            return nullptr;
        ++m_Live;
        void* block = m_Heap.Allocate(size, alignment);
        // Entries stay listed after the block is freed, so Gave tells whether an address was ever
        // handed out, not whether it is still held.
        m_Given.push_back(block);
        return block;
    }
    void Deallocate(void* pointer) override
    {
        // Null was never counted as live, so it must not lower the count.
        if (pointer == nullptr)
            return;
        --m_Live;
        m_Heap.Deallocate(pointer);
    }
    // Whether `pointer` is a block this allocator gave.
    bool Gave(const void* pointer) const { return std::find(m_Given.begin(), m_Given.end(), pointer) != m_Given.end(); }
    // Includes refused requests and is not lowered by Deallocate, so after a full creation it
    // gives the number of steps that can fail.
    int m_Requests = 0;
    int m_Live = 0;

private:
    int m_FailAt;
    memory::KinetraAllocator m_Heap{kMemAnimation};
    std::vector<const void*> m_Given;
};

// Every creator fails cleanly at whichever allocation is refused: null back,
// nothing held, nothing dereferenced.
TEST(ControllerMemory, ARefusedAllocationAtAnyStepGivesNullAndHoldsNothing)
{
    ChainedAllocator arena(1 << 16);
    ControllerConstant* controller = TwoMachineController(arena);
    struct Creator
    {
        const char* name;
        // A plain function pointer is enough, as none of the lambdas below captures anything.
        bool (*create)(const ControllerConstant&, memory::Allocator&);
    };
    const Creator creators[] = {
        {"memory", [](const ControllerConstant& c, memory::Allocator& a) {
             ControllerMemory* made = CreateControllerMemory(c, a);
             // Runs whether or not the creation succeeded, so destroying null has to be accepted.
             // The line after only compares the pointer and does not follow it.
             DestroyControllerMemory(made, a);
             return made != nullptr;
         }},
        {"workspace", [](const ControllerConstant& c, memory::Allocator& a) {
             ControllerWorkspace* made = CreateControllerWorkspace(c, a);
             DestroyControllerWorkspace(made, a);
             return made != nullptr;
         }},
        {"input", [](const ControllerConstant& c, memory::Allocator& a) {
             ControllerInput* made = CreateControllerInput(c, a);
             DestroyControllerInput(made, a);
             return made != nullptr;
         }},
        {"animation set", [](const ControllerConstant&, memory::Allocator& a) {
             AnimationSet* made = CreateAnimationSet(3, 2, 4, a);
             DestroyAnimationSet(made, a);
             return made != nullptr;
         }},
        {"float buffer", [](const ControllerConstant&, memory::Allocator& a) {
             ClipOutput* made = CreateFloatBuffer(200, a);
             DestroyClipOutput(made, a);
             return made != nullptr;
         }},
        {"streamed clip memory", [](const ControllerConstant&, memory::Allocator& a) {
             StreamedClipMemory* made = CreateStreamedClipMemory(12, a);
             DestroyStreamedClipMemory(made, a);
             return made != nullptr;
         }},
    };
    for (const Creator& creator : creators)
    {
        // The first pass refuses nothing and counts the requests. More than one is demanded
        // because otherwise no failure halfway through, with earlier blocks to give back, would be
        // tried.
        RefusingAllocator counting(1 << 30);
        ASSERT_TRUE(creator.create(*controller, counting)) << creator.name;
        const int needed = counting.m_Requests;
        ASSERT_GT(needed, 1) << creator.name;
        // Refuses each request in turn. If a creator needs five, the limits 0 to 4 are tried; a
        // limit of 5 would let it succeed.
        for (int failAt = 0; failAt < needed; ++failAt)
        {
            RefusingAllocator refusing(failAt);
            EXPECT_FALSE(creator.create(*controller, refusing)) << creator.name << " refused at " << failAt;
            // Zero live blocks shows that whatever was obtained before the refusal was returned,
            // since the creator handed back nothing that could be freed later.
            EXPECT_EQ(refusing.m_Live, 0) << creator.name << " refused at " << failAt;
        }
    }
}

// The step records come from the step allocator and nothing else does; the
// same pair destroys them all. A step allocator that refuses leaves the
// creation failing cleanly in both allocators.
TEST(ControllerMemory, TheRecordsAStepTouchesComeFromTheStepAllocator)
{
    ChainedAllocator arena(1 << 16);
    ControllerConstant* controller = TwoMachineController(arena);
    // Two separate counting allocators make it possible to tell which of them supplied each
    // record.
    RefusingAllocator rest(1 << 30);
    RefusingAllocator step(1 << 30);
    ControllerInput* input = CreateControllerInput(*controller, rest, &step);
    ControllerWorkspace* workspace = CreateControllerWorkspace(*controller, rest, &step);
    ControllerMemory* memory = CreateControllerMemory(*controller, rest, &step);
    ASSERT_TRUE(input != nullptr && workspace != nullptr && memory != nullptr);
    // These are expected from the step allocator; the loop below adds the workspace, the memory
    // and the auto weights of each of the two state machines.
    std::vector<const void*> stepRecords = {input, workspace, workspace->m_MotionSetWeights, workspace->m_TriggerConsumed, memory,
        memory->m_LayerWeights.begin(), memory->m_Values.Get()};
    for (uint32_t i = 0; i < 2; ++i)
        for (const void* record : {(const void*)workspace->m_StateMachineWorkspace[i],
                 (const void*)memory->m_StateMachineMemory[i], (const void*)memory->m_StateMachineMemory[i]->m_MotionSetAutoWeightArray.Get()})
            stepRecords.push_back(record);
    // The goto requests, the outputs and the pointer tables that lead to the per-machine records
    // are expected from the general allocator, even where the records they point to are not.
    const std::vector<const void*> restRecords = {input->m_GotoStateInfos, workspace->m_StateMachineOutput,
        workspace->m_StateMachineWorkspace, workspace->m_StateMachineOutput[0], workspace->m_StateMachineOutput[1],
        workspace->m_StateMachineOutput[0]->m_Blending, memory->m_StateMachineMemory.m_Data.Get()};
    for (const void* record : stepRecords)
        EXPECT_TRUE(step.Gave(record)) << record;
    for (const void* record : restRecords)
        EXPECT_TRUE(rest.Gave(record)) << record;
    // The values' arrays go with their header.
    EXPECT_TRUE(step.Gave(memory->m_Values.Get()->m_FloatValues.Get()));
    // Takes the same two allocators in the same order as the creation. A block returned to the
    // wrong one would leave the two live counts unequal to zero.
    DestroyControllerMemory(memory, rest, &step);
    DestroyControllerWorkspace(workspace, rest, &step);
    DestroyControllerInput(input, rest, &step);
    EXPECT_EQ(0, rest.m_Live);
    EXPECT_EQ(0, step.m_Live);

    // Freeing does not lower the request count, so this is still the total of all three creations
    // together.
    const int needed = step.m_Requests;
    for (int failAt = 0; failAt < needed; ++failAt)
    {
        RefusingAllocator other(1 << 30);
        RefusingAllocator refusing(failAt);
        // The three creations share one refusing allocator, so its count runs on from one to the
        // next. A late refusal can leave the input made and a later record null, which is why the
        // check asks for at least one null and not for three.
        ControllerInput* madeInput = CreateControllerInput(*controller, other, &refusing);
        ControllerWorkspace* madeWorkspace = CreateControllerWorkspace(*controller, other, &refusing);
        ControllerMemory* madeMemory = CreateControllerMemory(*controller, other, &refusing);
        EXPECT_TRUE(madeInput == nullptr || madeWorkspace == nullptr || madeMemory == nullptr) << "refused at " << failAt;
        // Some of the three pointers may be null here and others not; destroying them all must
        // still empty both allocators.
        DestroyControllerMemory(madeMemory, other, &refusing);
        DestroyControllerWorkspace(madeWorkspace, other, &refusing);
        DestroyControllerInput(madeInput, other, &refusing);
        EXPECT_EQ(0, other.m_Live) << "refused at " << failAt;
        EXPECT_EQ(0, refusing.m_Live) << "refused at " << failAt;
    }
}

TEST(ControllerMemory, StartsFromTheDefaults)
{
    ChainedAllocator arena(1 << 16);
    ControllerConstant* controller = TwoMachineController(arena);
    memory::KinetraAllocator allocator(kMemAnimation);
    ControllerMemory* memory = CreateControllerMemory(*controller, allocator);
    ASSERT_EQ(2u, memory->m_StateMachineMemory.size());
    ASSERT_EQ(3u, memory->m_LayerWeights.size());
    EXPECT_EQ(0.5f, memory->m_LayerWeights[1]);
    EXPECT_EQ(0.25f, memory->m_LayerWeights[2]);
    const ValueArray& values = *memory->m_Values.Get();
    // Two bools and the trigger, which is stored among them.
    EXPECT_EQ(3u, values.m_BoolCount);
    EXPECT_EQ(1, values.m_BoolValues.Get()[1]);
    EXPECT_EQ(0.75f, values.m_FloatValues.Get()[0]);
    EXPECT_EQ(42, values.m_IntValues.Get()[0]);
    const StateMachineMemory& first = *memory->m_StateMachineMemory[0];
    EXPECT_EQ(1, first.m_CurrentStateIndex) << "the default state";
    // Outside a transition both indices hold -1, as 0 would name a real transition or state.
    EXPECT_EQ(-1, first.m_TransitionIndex);
    EXPECT_EQ(-1, first.m_TransitionSourceStateIndex);
    EXPECT_EQ(1, first.m_TransitionType);
    ASSERT_EQ(2u, first.m_MotionSetCount);
    EXPECT_EQ(0.0f, first.m_MotionSetAutoWeightArray.Get()[1]);
    EXPECT_EQ(0u, memory->m_FirstEval);
    EXPECT_FALSE(memory->m_InPlayback);

    ControllerWorkspace* workspace = CreateControllerWorkspace(*controller, allocator);
    ASSERT_NE(nullptr, workspace->m_TriggerConsumed) << "two bools and a trigger";
    // The larger motion set count of the two machines, 2 and 1, so that one array can serve
    // either.
    EXPECT_EQ(2u, workspace->m_MotionSetWeightCount);
    EXPECT_EQ(kNoStateEvent, workspace->m_StateMachineWorkspace[1]->m_CurrentStateEvent);
    EXPECT_EQ(kNoStateEvent, workspace->m_StateMachineWorkspace[0]->m_NextStateEvent);
    const MotionSetBlending& blending = *workspace->m_StateMachineOutput[0]->m_Blending;
    EXPECT_EQ(2u, blending.m_MotionSetCount);
    // State 0 holds the three-node tree although the machine starts in state 1, whose tree has one
    // node. The capacity therefore has to cover every state and not just the default.
    EXPECT_EQ(3u, blending.m_Outputs[1].m_LeafCapacity) << "sized by the largest tree";
    EXPECT_EQ(1u, workspace->m_StateMachineOutput[1]->m_Blending->m_Outputs[0].m_LeafCapacity);

    ControllerInput* input = CreateControllerInput(*controller, allocator);
    EXPECT_EQ(1.0f, input->m_Speed);
    // Index 2 is that of the third layer, so the requests reach beyond the two state machines.
    EXPECT_EQ(0u, input->m_GotoStateInfos[2].stateID);
    DestroyControllerInput(input, allocator);
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerMemory(memory, allocator);
}

TEST(ControllerMemory, NoParametersGiveEmptyArrays)
{
    ChainedAllocator arena(1 << 16);
    ControllerConstant* controller = TwoMachineController(arena, false);
    memory::KinetraAllocator allocator(kMemAnimation);
    ControllerMemory* memory = CreateControllerMemory(*controller, allocator);
    const ValueArray& values = *memory->m_Values.Get();
    // The counts are added up so that one comparison covers every kind of value; the sum is zero
    // when each of them is.
    EXPECT_EQ(0u, values.m_BoolCount + values.m_IntCount + values.m_FloatCount + values.m_PositionCount + values.m_QuaternionCount +
                      values.m_ScaleCount);
    ControllerWorkspace* workspace = CreateControllerWorkspace(*controller, allocator);
    // With no bool or trigger there is nothing to mark as consumed, so the array is left out and
    // code using it must allow for null.
    EXPECT_EQ(nullptr, workspace->m_TriggerConsumed);
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerMemory(memory, allocator);
}

TEST(ControllerMemory, FlattensIntoOneBlockAndReadsBack)
{
    ChainedAllocator arena(1 << 16);
    ControllerConstant* controller = TwoMachineController(arena);
    memory::KinetraAllocator allocator(kMemAnimation);
    ControllerMemory* memory = CreateControllerMemory(*controller, allocator);
    StateMachineMemory& machine = *memory->m_StateMachineMemory[1];
    // The values changed here differ from the defaults, so a flat copy built anew from the
    // constant would not pass the checks below.
    machine.m_TransitionDuration = 0.3f;
    machine.m_InTransition = true;
    // Set to true just so that its loss in the flat copy can be seen.
    machine.m_PendingStateSwap = true;
    machine.m_MotionSetAutoWeightArray.Get()[0] = 1.0f;
    memory->m_FirstEval = 7;
    memory->m_Values.Get()->m_FloatValues.Get()[0] = -2.0f;

    ControllerMemory* flat = FlattenControllerMemory(*memory, allocator);
    ASSERT_NE(nullptr, flat);
    // The block starts on a 16-byte boundary.
    EXPECT_EQ(0u, (uintptr_t)flat % 16);
    const StateMachineMemory& back = *flat->m_StateMachineMemory[1];
    // Exact comparison is right here, since the value is copied and not recomputed.
    EXPECT_EQ(0.3f, back.m_TransitionDuration);
    EXPECT_TRUE(back.m_InTransition);
    EXPECT_FALSE(back.m_PendingStateSwap) << "the run-time flag is not kept";
    EXPECT_EQ(1.0f, back.m_MotionSetAutoWeightArray.Get()[0]);
    // The machine left untouched keeps its default state, which shows that both machines were
    // flattened and not just the edited one.
    EXPECT_EQ(1, flat->m_StateMachineMemory[0]->m_CurrentStateIndex);
    EXPECT_EQ(0.25f, flat->m_LayerWeights[2]);
    EXPECT_EQ(7u, flat->m_FirstEval);
    EXPECT_EQ(-2.0f, flat->m_Values.Get()->m_FloatValues.Get()[0]);
    EXPECT_EQ(42, flat->m_Values.Get()->m_IntValues.Get()[0]);
    EXPECT_EQ(1, flat->m_Values.Get()->m_BoolValues.Get()[1]);
    EXPECT_FALSE(flat->m_InPlayback);

    // The copy is taken from the flat block and raises the playback flag on itself; apart from
    // that flag the state is carried over.
    ControllerMemory* playback = CopyControllerMemoryForPlayback(*flat, allocator);
    EXPECT_TRUE(playback->m_InPlayback);
    EXPECT_EQ(0.3f, playback->m_StateMachineMemory[1]->m_TransitionDuration);
    // Flat copies are single blocks and go back through their own function, whereas the first
    // memory is made of separate records and needs DestroyControllerMemory. The two must not be
    // exchanged.
    DestroyFlatControllerMemory(playback, allocator);
    DestroyFlatControllerMemory(flat, allocator);
    DestroyControllerMemory(memory, allocator);
}

std::vector<uint8_t> Write(ControllerConstant& constant)
{
    return fixture::WriteController(constant);
}

// Compares mostly against the literal values TwoMachineController sets, so it suits only that
// controller with its parameters and two states. A failed ASSERT leaves this function alone, and
// the calling test goes on.
void ExpectSameController(const ControllerConstant& expected, const ControllerConstant& actual)
{
    ASSERT_EQ(expected.m_Layers.size(), actual.m_Layers.size());
    EXPECT_EQ(0.25f, actual.m_Layers[2]->m_DefaultWeight);
    EXPECT_EQ(1u, actual.m_Layers[2]->m_MotionSetIndex);
    // The full body mask reaches into a third word and sets its two lowest bits, giving 3.
    EXPECT_EQ(3u, actual.m_Layers[1]->m_BodyMask.m_Words[2]);
    ASSERT_EQ(2u, actual.m_Layers[0]->m_SkeletonMask.size());
    EXPECT_EQ(0.5f, actual.m_Layers[0]->m_SkeletonMask[1].m_Weight);
    ASSERT_EQ(2u, actual.m_StateMachines.size());
    const StateMachineConstant& machine = *actual.m_StateMachines[0];
    EXPECT_EQ(1u, machine.m_DefaultState);
    ASSERT_EQ(2u, machine.m_States.size());
    const StateConstant& state = *machine.m_States[1];
    // The machine maker numbers paths from 1000, so state 1 has 1001.
    EXPECT_EQ(1001u, state.m_PathID);
    ASSERT_EQ(1u, state.m_Transitions.size());
    EXPECT_EQ(0.5f, state.m_Transitions[0]->m_Conditions[0]->m_EventThreshold);
    EXPECT_EQ(3u, machine.m_States[0]->m_BlendTrees[0]->m_Nodes.size());
    EXPECT_EQ(1.0f, machine.m_States[0]->m_BlendTrees[0]->m_Nodes[0]->m_Blend1dData.Get()->m_ChildThresholds[1]);
    EXPECT_EQ(42, actual.m_DefaultValues.Get()->m_IntValues.Get()[0]);
    EXPECT_EQ(5u, actual.m_Values.Get()->m_ValueArray.size());
    // Derived from the trees on both sides, so it also covers the nodes of states not looked at
    // above.
    EXPECT_EQ(LargestBlendTreeNodeCount(*expected.m_StateMachines[0]), LargestBlendTreeNodeCount(machine));
}

// A state as data of an older build stored it: its path identifier under
// the former name.
struct FormerStateLayout
{
    // Refers to a current state and does not own it; the wrapper exists to describe that state
    // under other field names.
    StateConstant& s;
    static const char* GetTypeString() { return "StateConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The fields must come in the order the state itself writes them, because the tree made
        // from this layout is used to read bytes written by StateConstant. Apart from the renamed
        // path identifier, a difference in order or size would shift everything after it.
        TransferPointerArray(s.m_Transitions, "m_TransitionConstantCount", "m_TransitionConstantArray", transfer);
        TransferCountedArray(s.m_BlendTreeIndices, "m_BlendTreeCount", "m_BlendTreeConstantIndexArray", transfer);
        TransferPointerArray(s.m_BlendTrees, "m_BlendTreeConstantCount", "m_BlendTreeConstantArray", transfer);
        transfer.Transfer(s.m_NameID, "m_NameID");
        transfer.Transfer(s.m_PathID, "m_ID");
        transfer.Transfer(s.m_FullPathID, "m_FullPathID");
        transfer.Transfer(s.m_TagID, "m_TagID");
        transfer.Transfer(s.m_SpeedParamID, "m_SpeedParamID");
        transfer.Transfer(s.m_MirrorParamID, "m_MirrorParamID");
        transfer.Transfer(s.m_CycleOffsetParamID, "m_CycleOffsetParamID");
        transfer.Transfer(s.m_Speed, "m_Speed");
        transfer.Transfer(s.m_CycleOffset, "m_CycleOffset");
        // The stored name is the string and not the member's name, so m_StateFlag travels as
        // m_IKOnFeet. Renaming the member is harmless, while changing the string changes the
        // data's layout as readers see it.
        transfer.Transfer(s.m_StateFlag, "m_IKOnFeet");
        transfer.Transfer(s.m_UseDefaultValues, "m_WriteDefaultValues");
        transfer.Transfer(s.m_ClipFlag, "m_Loop");
        transfer.Transfer(s.m_Mirror, "m_Mirror");
        transfer.Align();
    }
};

// The constant as data of an older build stored it: the layers under their
// former names.
struct FormerControllerLayout
{
    // Refers to the current constant, whose records are described here with only the layer count
    // and layer array named differently.
    ControllerConstant& c;
    static const char* GetTypeString() { return "ControllerConstant"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferPointerArray(c.m_Layers, "m_HumanLayerCount", "m_HumanLayerArray", transfer);
        TransferPointerArray(c.m_StateMachines, "m_StateMachineCount", "m_StateMachineArray", transfer);
        transfer.Transfer(c.m_Values, "m_Values");
        transfer.Transfer(c.m_DefaultValues, "m_DefaultValues");
    }
};

// Shares its name with the blend tree maker above; the argument types choose between them. It
// fills `tree` with the field layout that the record's Transfer describes.
template<class T>
void Tree(T& record, TypeTree& tree)
{
    fixture::GenerateRecordTree(record, tree);
}

// Reads the bytes as the given tree lays them out, into a constant that lives in `allocator`,
// which must therefore outlast the result.
ControllerConstant* ReadWithTree(const TypeTree& tree, const std::vector<uint8_t>& bytes, ChainedAllocator& allocator)
{
    ControllerConstant* constant = Make<ControllerConstant>(allocator);
    fixture::ReadControllerWithTree(tree, *constant, allocator, bytes.data(), bytes.size());
    return constant;
}

TEST(ControllerConstant, StreamAndTypeTreeRoundTrips)
{
    ChainedAllocator arena(1 << 16);
    ControllerConstant* controller = TwoMachineController(arena);
    const std::vector<uint8_t> bytes = Write(*controller);

    ChainedAllocator streamedArena(1 << 16);
    ControllerConstant* streamed = Make<ControllerConstant>(streamedArena);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader source(buffer);
    StreamedReader reader(0, kMemTempAlloc);
    // The reader needs the arena before the transfer starts, since the records behind the
    // constant's pointers are allocated while reading.
    reader.SetAllocator(&streamedArena);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    streamed->Transfer(reader);
    // Ending exactly at the size shows that the reader consumed every byte and asked for none
    // beyond.
    EXPECT_EQ(bytes.size(), reader.GetCachedReader().End());
    ExpectSameController(*controller, *streamed);
    // Writing the result again and comparing bytes also catches fields that ExpectSameController
    // does not look at.
    EXPECT_EQ(bytes, Write(*streamed));

    TypeTree tree;
    Tree(*controller, tree);
    ChainedAllocator typedArena(1 << 16);
    SCOPED_TRACE("type tree");
    ExpectSameController(*controller, *ReadWithTree(tree, bytes, typedArena));

    // Older data: the same bytes under the former layer field names, read
    // through the engine's rename registry.
    CreateTypeTreeReaderRegistries();
    // Wraps the same controller, so the former tree differs from the current one in names and not
    // in the bytes it describes. That is why the bytes written above can stand in for older data.
    FormerControllerLayout former{*controller};
    TypeTree formerTree;
    Tree(former, formerTree);
    ChainedAllocator formerArena(1 << 16);
    SCOPED_TRACE("former names");
    ExpectSameController(*controller, *ReadWithTree(formerTree, bytes, formerArena));
}

TEST(ControllerConstant, StatesReadTheirFormerPathName)
{
    CreateTypeTreeReaderRegistries();
    ChainedAllocator arena(1 << 16);
    // One state whose tree has two nodes; its transition leads back to itself.
    StateConstant& state = *Machine(1, 0, 1, 2, arena)->m_States[0];
    // Replaces the 1000 given by the machine maker with a value that appears nowhere else in the
    // record.
    state.m_PathID = 4242;
    FormerStateLayout former{state};
    TypeTree tree;
    Tree(former, tree);
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter sink(buffer);
    StreamedWriter writer;
    writer.GetCachedWriter().InitWrite(sink);
    // The bytes come from the current state and the tree from the former layout, which works
    // because names are kept in the tree and not in the bytes.
    state.Transfer(writer);
    writer.GetCachedWriter().CompleteWriting();

    ChainedAllocator readArena(1 << 16);
    StateConstant* read = Make<StateConstant>(readArena);
    MemoryCacheReader source(buffer);
    TypeTreeReader reader;
    reader.SetupRead(TypeTreeIterator(tree), 0, buffer.size(), 0, kMemTempAlloc).InitRead(source, 0, buffer.size());
    reader.SetAllocator(&readArena);
    // The state is read as the root here and not as part of a controller, so the test opens and
    // closes the root transfer around it.
    reader.BeginTransfer("Base", "StateConstant", nullptr, true);
    read->Transfer(reader);
    reader.EndTransfer();
    // The tree has no m_PathID at all, so the value can arrive only if the reader matches the
    // former name m_ID to it.
    EXPECT_EQ(4242u, read->m_PathID);
    // The trees follow other fields in the layout order and still read correctly, so the rename
    // did not disturb the rest.
    EXPECT_EQ(2u, read->m_BlendTrees[0]->m_Nodes.size());
}
}

namespace
{
// What one evaluation of a 20-state, 3-layer humanoid controller takes from
// the temporary stack: the workspace, one output per layer and the mixer's
// scratch output, its weights and a 200-curve clip output.
struct WorkerEvaluation
{
    const ControllerConstant* controller;
    const ValueArrayConstant* values;
    // Both flags start as false and are set on the worker, so an evaluation that stops early is
    // reported as a failure by the test.
    bool allOnTheStack = false;
    bool allMade = false;

    // The thread takes a plain function and an untyped pointer, so this static entry turns the
    // pointer back into the evaluation it was started with.
    static uint32_t Run(void* self)
    {
        static_cast<WorkerEvaluation*>(self)->Evaluate();
        return 0;
    }

    void Evaluate()
    {
        // Created on the worker itself, so that the requests are made from the thread whose
        // temporary stack is being measured.
        memory::KinetraAllocator temp(kMemTempAlloc);
        std::vector<const void*> records;
        ControllerWorkspace* workspace = CreateControllerWorkspace(*controller, temp);
        records.push_back(workspace);
        records.push_back(workspace->m_StateMachineOutput[0]->m_Blending->m_Outputs[1].m_Leaves);
        // One for each of the three layers and one for the mixer's scratch.
        PlayableEvaluationOutput* outputs[4];
        for (PlayableEvaluationOutput*& output : outputs)
        {
            output = CreateEvaluationOutput(values, false, true, false, temp);
            if (output == nullptr)
                return;
            // Collects the header and the arrays behind it, because an output could have its
            // header on the stack and a later, larger array elsewhere.
            records.insert(records.end(), {output, output->m_Values, output->m_Values->m_QuaternionValues.Get(), output->m_Mask,
                                              output->m_SecondPose});
        }
        ValueArrayWeight* weights = CreateValueArrayWeight(values, temp);
        ClipOutput* clip = CreateFloatBuffer(200, temp);
        records.insert(records.end(), {weights, clip->values});
        allMade = true;
        BaseAllocator* stack = GetMemoryManager().GetAllocator(kMemTempAlloc);
        BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
        // Has to run while everything is still allocated, for it is the sum of all the records
        // that must fit. A block counts only if the temporary allocator claims it and the overflow
        // allocator does not.
        allOnTheStack = std::all_of(records.begin(), records.end(),
            [&](const void* p) { return p != nullptr && stack->Contains(p) && !overflow->Contains(p); });
        // Releases in the reverse order of creation, the clip first and the workspace last, as
        // suits memory handed out from a stack.
        DestroyClipOutput(clip, temp);
        DestroyValueArrayWeight(weights, temp);
        // The index is signed because the loop ends when it drops below 0, which an unsigned one
        // never does.
        for (int i = 3; i >= 0; --i)
            DestroyEvaluationOutput(outputs[i], temp);
        DestroyControllerWorkspace(workspace, temp);
    }
};

TEST(ControllerMemory, OneEvaluationFitsAWorkersTemporaryStack)
{
    // Twenty states need more room than the other tests, so the arena starts with 256 KiB.
    ChainedAllocator arena(1 << 18);
    ControllerConstant* controller = TwoMachineController(arena, true, 20);
    std::vector<ValueConstant> records;
    // Sixty positions, rotations and scales and forty floats make 3 * 60 + 40 = 220 records. The
    // last field counts within each type, so the three records made for one `i` share the same
    // slot number in different arrays.
    for (uint32_t i = 0; i < 60; ++i)
        for (uint32_t type : {kPositionType, kQuaternionType, kScaleType})
            records.push_back({i, 0, type, i});
    for (uint32_t i = 0; i < 40; ++i)
        records.push_back({100 + i, 0, kFloatType, i});
    // The value records come from the ordinary heap, which keeps them out of what the temporary
    // stack is asked to hold.
    memory::KinetraAllocator heap(kMemAnimation);
    ValueArrayConstant* values = CopyValueArrayConstant(records.data(), (uint32_t)records.size(), heap);
    WorkerEvaluation evaluation{controller, values};
    Thread worker;
    ASSERT_TRUE(worker.Run(&WorkerEvaluation::Run, &evaluation));
    // The worker writes its flags into the local `evaluation`, so it has to finish before they are
    // read and before `evaluation` and `values` go away.
    worker.WaitForExit();
    EXPECT_TRUE(evaluation.allMade);
    EXPECT_TRUE(evaluation.allOnTheStack) << "a worker's 64 KiB temporary stack holds the evaluation";
    DestroyValueArrayConstant(values, heap);
}
}
