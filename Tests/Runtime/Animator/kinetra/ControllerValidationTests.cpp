/*
 * Builds a small controller in memory, breaks it in one place and checks that
 * ValidateControllerConstant refuses it and gives a reason. The fixture wires trees first, then
 * states, then the machine and layer, and keeps pointers to the records inside the finished graph,
 * so a test can alter one without rebuilding the rest. The tests cover the untouched controller, a
 * table of single damages, and a motion set count measured against the number of layers. Records
 * come from the fixture's own allocator, so its pointers are to be used only while the Controller
 * lives.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animator/kinetra/BlendTree.h"
#include "Runtime/Animator/kinetra/ControllerValidation.h"
#include "ConstantRecords.h"

using namespace kinetra;
using kinetra::fixture::Make;
using kinetra::fixture::Point;
using kinetra::memory::ChainedAllocator;

namespace
{
// One layer over one machine: state 0 plays a 1D tree of two leaves and
// moves to state 1; an entry selector leads to state 1; state 1 plays a 2D
// tree of two children.
struct Controller
{
    Controller()
    {
        const ValueConstant records[] = {{1, 0, kFloatType, 0}};
        constant = Make<ControllerConstant>(allocator);
        constant->m_Values.Set(CopyValueArrayConstant(records, 1, allocator));
        // Allocated from the value constants just set, so the defaults have the same layout as the
        // one float parameter; the values have to be in place first.
        constant->m_DefaultValues.Set(AllocateValueArray(constant->m_Values.Get(), allocator));

        // Child indices are positions in the tree's node array, not in the child list. The root
        // goes in at position 0 below, so 1 and 2 name the two leaves after it.
        root = Node({1, 2});
        Blend1dDataConstant* thresholds = Make<Blend1dDataConstant>(allocator);
        // One threshold per child, in child order. The damage table cuts this count to 1 to make
        // it fall short.
        const float values[] = {0, 1};
        thresholds->m_ChildThresholds.Assign(values, 2, &allocator);
        root->m_Blend1dData.Set(thresholds);
        BlendTreeConstant* tree = Make<BlendTreeConstant>(allocator);
        Point(tree->m_Nodes, {root, Node({}), Node({})}, allocator);

        planar = Node({1, 2});
        planar->m_BlendType = kBlend2dFreeformCartesian;
        Blend2dDataConstant* positions = Make<Blend2dDataConstant>(allocator);
        const float2 points[] = {{-1, 0}, {1, 0}};
        // Fills the neighbour lists and pair vectors from the positions. The table damages both:
        // two children need 2 * 2 = 4 pairs, so a count of 3 is one short, and neighbour index 2
        // is one past the last child.
        FillBlend2dData(*positions, points, 2, kBlend2dFreeformCartesian, allocator);
        planar->m_Blend2dData.Set(positions);
        BlendTreeConstant* planarTree = Make<BlendTreeConstant>(allocator);
        Point(planarTree->m_Nodes, {planar, Node({}), Node({})}, allocator);

        transition = Make<TransitionConstant>(allocator);
        transition->m_DestinationState = 1;
        first = State(tree);
        Point(first->m_Transitions, {transition}, allocator);
        second = State(planarTree);
        selector = Make<SelectorTransitionConstant>(allocator);
        selector->m_Destination = 1;
        SelectorStateConstant* entry = Make<SelectorStateConstant>(allocator);
        Point(entry->m_Transitions, {selector}, allocator);

        machine = Make<StateMachineConstant>(allocator);
        Point(machine->m_States, {first, second}, allocator);
        Point(machine->m_SelectorStates, {entry}, allocator);
        layer = Make<LayerConstant>(allocator);
        Point(constant->m_Layers, {layer}, allocator);
        Point(constant->m_StateMachines, {machine}, allocator);
    }
    BlendTreeNodeConstant* Node(std::vector<uint32_t> children)
    {
        BlendTreeNodeConstant* node = Make<BlendTreeNodeConstant>(allocator);
        node->m_ChildIndices.Assign(children.data(), (uint32_t)children.size(), &allocator);
        // A leaf names clip 0, while a node with children carries -1 because it blends and plays
        // no clip itself.
        node->m_ClipID = children.empty() ? 0 : -1;
        return node;
    }
    StateConstant* State(BlendTreeConstant* tree)
    {
        StateConstant* state = Make<StateConstant>(allocator);
        // The index selects an entry of the state's own tree array. With a single tree, 0 is the
        // only value in range, and 1 is the damaged one.
        const int32_t index = 0;
        state->m_BlendTreeIndices.Assign(&index, 1, &allocator);
        Point(state->m_BlendTrees, {tree}, allocator);
        return state;
    }

    // Declared ahead of the pointers and initialised in place, so it is ready before the
    // constructor body makes its first record.
    ChainedAllocator allocator{1 << 16};
    ControllerConstant* constant;
    BlendTreeNodeConstant* root;
    BlendTreeNodeConstant* planar;
    TransitionConstant* transition;
    SelectorTransitionConstant* selector;
    StateConstant* first;
    StateConstant* second;
    StateMachineConstant* machine;
    LayerConstant* layer;
};

TEST(ControllerValidation, AWellFormedControllerPasses)
{
    // The reason starts out null, and the failure message tests for that, since streaming a null
    // string is not allowed.
    Controller c;
    const char* reason = nullptr;
    EXPECT_TRUE(ValidateControllerConstant(*c.constant, &reason)) << (reason != nullptr ? reason : "");
}

TEST(ControllerValidation, EveryIndexBeyondItsArrayIsRefused)
{
    // One way to break a good controller: a label for the failure message and a function that
    // applies the damage to a fresh fixture.
    struct Case
    {
        const char* what;
        std::function<void(Controller&)> damage;
    };
    // Most indices are set to the first value out of range, to catch checks that are off by one: 3
    // in a tree of three nodes, 2 among two states, 1 among one machine. The first case points the
    // root at itself, node 0, which a walk down the tree would follow for ever. Cases that change
    // m_Count leave the stored elements alone, so the claimed size is what is wrong.
    const Case cases[] = {
        {"a child before its parent", [](Controller& c) { c.root->m_ChildIndices[1] = 0; }},
        {"a child beyond the nodes", [](Controller& c) { c.root->m_ChildIndices[1] = 3; }},
        {"thresholds short of the children", [](Controller& c) { c.root->m_Blend1dData.Get()->m_ChildThresholds.m_Count = 1; }},
        {"an unknown blend type", [](Controller& c) { c.root->m_BlendType = 5; }},
        {"a 2D node without data", [](Controller& c) { c.planar->m_Blend2dData.Set(nullptr); }},
        {"a neighbour beyond the children", [](Controller& c) { c.planar->m_Blend2dData.Get()->m_ChildNeighborLists[0]->m_Neighbors[0] = 2; }},
        {"pairs short of n·n", [](Controller& c) { c.planar->m_Blend2dData.Get()->m_ChildPairVectors.m_Count = 3; }},
        {"a blend tree index beyond the trees", [](Controller& c) { c.first->m_BlendTreeIndices[0] = 1; }},
        {"trees not matching the motion sets", [](Controller& c) { c.machine->m_MotionSetCount = 2; }},
        {"a destination beyond the states", [](Controller& c) { c.transition->m_DestinationState = 2; }},
        {"a selector destination beyond the selectors", [](Controller& c) { c.transition->m_DestinationState = 30001; }},
        {"an entry leading beyond the states", [](Controller& c) { c.selector->m_Destination = 30009; }},
        {"a default state beyond the states", [](Controller& c) { c.machine->m_DefaultState = 2; }},
        {"a layer's machine beyond the machines", [](Controller& c) { c.layer->m_StateMachineIndex = 1; }},
        {"a layer's motion set beyond its machine's", [](Controller& c) { c.layer->m_MotionSetIndex = 1; }},
        {"a condition count beyond its conditions", [](Controller& c) { c.transition->m_Conditions.m_Count = 1; }},
        {"no parameters", [](Controller& c) { c.constant->m_Values.Set(nullptr); }},
    };
    for (const Case& test : cases)
    {
        // Built anew for each case, so damage does not add up and a refusal comes from this one
        // change.
        Controller c;
        test.damage(c);
        const char* reason = nullptr;
        EXPECT_FALSE(ValidateControllerConstant(*c.constant, &reason)) << test.what;
        EXPECT_NE(nullptr, reason) << test.what;
    }
}

TEST(ControllerValidation, AMachineClaimsNoMoreMotionSetsThanTheLayers)
{
    // Without states nothing else bounds the count, which sizes every
    // record of the machine.
    Controller c;
    // Emptying these arrays removes the states whose trees would otherwise be compared with the
    // motion set count, leaving 1 << 30 sets against a single layer.
    c.machine->m_States.m_Count = 0;
    c.machine->m_SelectorStates.m_Count = 0;
    c.machine->m_AnyStateTransitions.m_Count = 0;
    c.machine->m_MotionSetCount = 1u << 30;
    const char* reason = nullptr;
    EXPECT_FALSE(ValidateControllerConstant(*c.constant, &reason));
    ASSERT_NE(nullptr, reason);
    EXPECT_STREQ("a state machine has more motion sets than the controller has layers", reason);
    // The same emptied machine passes with one motion set for one layer, which shows that the
    // count, not the lack of states, caused the refusal.
    c.machine->m_MotionSetCount = 1;
    EXPECT_TRUE(ValidateControllerConstant(*c.constant, &reason)) << reason;
}
}
