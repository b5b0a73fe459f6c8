/*
 * Checks a stored controller from the top down before its indices are used.
 * ValidateControllerConstant goes through the state machines, each machine through its states, and
 * each state through its blend trees and transitions; the layers come last because they index the
 * machines. Within each step the pointers of an array are checked before its elements are
 * dereferenced, so the order of the tests matters. The first fault ends the walk: Fail records its
 * text and the false result is handed back through the callers.
 */
#include "Runtime/Animator/kinetra/ControllerValidation.h"

#include <algorithm>

namespace kinetra
{
namespace
{
// Returns false in every case, so a check can end with `return Fail(...)`. Only the pointer is
// stored, so the text must outlive the call, as the string literals passed here do. On success
// nothing writes `reason`, so its old value stays.
bool Fail(const char** reason, const char* text)
{
    if (reason != nullptr)
        *reason = text;
    return false;
}

// Every element of a pointer array is present.
template<class T>
bool AllPresent(const PointerArray<T>& array)
{
    // A count above zero with no data would make the loop read through null; an empty array may
    // have null data.
    if (array.size() > 0 && array.m_Data.IsNull())
        return false;
    for (uint32_t i = 0; i < array.size(); ++i)
        if (array[i] == nullptr)
            return false;
    return true;
}

// Needs one position, magnitude and neighbour list per child, and one entry per ordered pair of
// children in the two pair arrays.
bool Validate2d(const Blend2dDataConstant& data, uint32_t childCount, const char** reason)
{
    const uint32_t n = data.m_ChildPositions.size();
    if (n != childCount || data.m_ChildMagnitudes.size() != n || data.m_ChildNeighborLists.size() != n)
        return Fail(reason, "2D child arrays do not match the child count");
    // Widened before multiplying: 65536 children give 2^32 pairs, which in 32 bits would wrap to 0
    // and match empty arrays.
    const uint64_t pairs = (uint64_t)n * n;
    if (data.m_ChildPairVectors.size() != pairs || data.m_ChildPairAvgMagInvs.size() != pairs)
        return Fail(reason, "2D pair arrays do not hold every pair");
    if (!AllPresent(data.m_ChildNeighborLists))
        return Fail(reason, "a 2D neighbour list is missing");
    // Neighbours are positions among this node's children, not node indices of the tree: with 3
    // children only 0, 1 and 2 pass.
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t neighbour : data.m_ChildNeighborLists[i]->m_Neighbors)
            if (neighbour >= n)
                return Fail(reason, "a neighbour index is beyond the children");
    return true;
}

// `index` is the node's own position in the tree. Since each child must have a higher one, a walk
// down the children cannot loop and must end. In a tree of 6 nodes, node 2 may have children 3 and
// 5, but not 2, 1 or 6.
bool ValidateBlendNode(const BlendTreeNodeConstant& node, uint32_t index, uint32_t nodeCount, const char** reason)
{
    const uint32_t children = node.m_ChildIndices.size();
    for (uint32_t child : node.m_ChildIndices)
        if (child <= index || child >= nodeCount)
            return Fail(reason, "a child does not follow its parent within the tree");
    // A node without children has nothing to blend, so its type and blend data are not looked at.
    if (children == 0)
        return true;
    // The type decides which data block must exist and match the child count; blocks belonging to
    // other types are ignored. Types 1, 2 and 3 share the 2D block.
    switch (node.m_BlendType)
    {
        case 0:
            if (node.m_Blend1dData.IsNull() || node.m_Blend1dData.Get()->m_ChildThresholds.size() != children)
                return Fail(reason, "1D thresholds do not match the children");
            return true;
        case 1:
        case 2:
        case 3:
            if (node.m_Blend2dData.IsNull())
                return Fail(reason, "a 2D node has no 2D data");
            return Validate2d(*node.m_Blend2dData.Get(), children, reason);
        case 4:
            if (node.m_BlendDirectData.IsNull() || node.m_BlendDirectData.Get()->m_ChildBlendEventIDs.size() != children)
                return Fail(reason, "direct parameters do not match the children");
            return true;
        default:
            return Fail(reason, "unknown blend type");
    }
}

// One number addresses two arrays, split at kSelectorStateBase. Destination 4 needs at least five
// states; 30002 becomes selector index 2 and needs at least three selector states. The comparison
// comes first, so the unsigned subtraction cannot wrap.
bool ValidDestination(uint32_t destination, const StateMachineConstant& machine)
{
    if (destination >= kSelectorStateBase)
        return destination - kSelectorStateBase < machine.m_SelectorStates.size();
    return destination < machine.m_States.size();
}

// Serves both a state's own transitions and the machine's any-state ones. Conditions are checked
// for presence only, not for what they hold; an empty condition list passes.
bool ValidateTransitions(const PointerArray<TransitionConstant>& transitions, const StateMachineConstant& machine, const char** reason)
{
    if (!AllPresent(transitions))
        return Fail(reason, "a transition is missing");
    for (uint32_t i = 0; i < transitions.size(); ++i)
    {
        if (!AllPresent(transitions[i]->m_Conditions))
            return Fail(reason, "a condition is missing");
        if (!ValidDestination(transitions[i]->m_DestinationState, machine))
            return Fail(reason, "a transition's destination is beyond the states");
    }
    return true;
}

bool ValidateState(const StateConstant& state, const StateMachineConstant& machine, const char** reason)
{
    // There is one index per motion set, so a motion set number can index this array directly.
    if (state.m_BlendTreeIndices.size() != machine.m_MotionSetCount)
        return Fail(reason, "a state's blend trees do not match the motion sets");
    // -1 passes as the mark for no tree. With three motion sets, indices 0, -1, 1 need at least
    // two trees. The sign is tested before the cast, which would turn a negative index into a huge
    // unsigned one.
    for (int32_t tree : state.m_BlendTreeIndices)
        if (tree < -1 || (tree >= 0 && (uint32_t)tree >= state.m_BlendTrees.size()))
            return Fail(reason, "a blend tree index is beyond the state's trees");
    if (!AllPresent(state.m_BlendTrees))
        return Fail(reason, "a blend tree is missing");
    // The tree check has already filled in `reason`, so the failure is passed on without replacing
    // the text.
    for (uint32_t i = 0; i < state.m_BlendTrees.size(); ++i)
        if (!ValidateBlendTreeConstant(*state.m_BlendTrees[i], reason))
            return false;
    return ValidateTransitions(state.m_Transitions, machine, reason);
}

bool ValidateMachine(const StateMachineConstant& machine, const char** reason)
{
    // Both arrays are checked here, before the loops below dereference their elements.
    if (!AllPresent(machine.m_States) || !AllPresent(machine.m_SelectorStates))
        return Fail(reason, "a state is missing");
    // A machine without states passes whatever its default state says, since no index could be in
    // range.
    if (machine.m_States.size() > 0 && machine.m_DefaultState >= machine.m_States.size())
        return Fail(reason, "the default state is beyond the states");
    for (uint32_t i = 0; i < machine.m_States.size(); ++i)
        if (!ValidateState(*machine.m_States[i], machine, reason))
            return false;
    for (uint32_t i = 0; i < machine.m_SelectorStates.size(); ++i)
    {
        const PointerArray<SelectorTransitionConstant>& transitions = machine.m_SelectorStates[i]->m_Transitions;
        if (!AllPresent(transitions))
            return Fail(reason, "a selector transition is missing");
        // Selector transitions are a separate type with their own destination field, so
        // ValidateTransitions cannot take them. The same range rule applies, and a missing
        // condition is reported with the same text as a bad destination.
        for (uint32_t t = 0; t < transitions.size(); ++t)
            if (!ValidDestination(transitions[t]->m_Destination, machine) || !AllPresent(transitions[t]->m_Conditions))
                return Fail(reason, "a selector transition leads beyond the states");
    }
    return ValidateTransitions(machine.m_AnyStateTransitions, machine, reason);
}
}

// Hands each node its position and the node count, which the child ordering rule needs. A tree
// with no nodes is valid.
bool ValidateBlendTreeConstant(const BlendTreeConstant& tree, const char** reason)
{
    if (!AllPresent(tree.m_Nodes))
        return Fail(reason, "a blend tree node is missing");
    for (uint32_t i = 0; i < tree.m_Nodes.size(); ++i)
        if (!ValidateBlendNode(*tree.m_Nodes[i], i, tree.m_Nodes.size(), reason))
            return false;
    return true;
}

bool ValidateControllerConstant(const ControllerConstant& constant, const char** reason)
{
    if (!AllPresent(constant.m_Layers) || !AllPresent(constant.m_StateMachines))
        return Fail(reason, "a layer or state machine is missing");
    if (constant.m_Values.IsNull() || constant.m_DefaultValues.IsNull())
        return Fail(reason, "the parameters are missing");
    // Runs before the layer loop, which relies on the machines' motion set counts. The limit below
    // is at least 1, so a machine with one motion set passes even in a controller without layers.
    for (uint32_t i = 0; i < constant.m_StateMachines.size(); ++i)
    {
        if (!ValidateMachine(*constant.m_StateMachines[i], reason))
            return false;
        // Each motion set is played by a layer: a count beyond them only
        // sizes records nothing uses.
        if (constant.m_StateMachines[i]->m_MotionSetCount > std::max<uint32_t>(1, constant.m_Layers.size()))
            return Fail(reason, "a state machine has more motion sets than the controller has layers");
    }
    for (uint32_t i = 0; i < constant.m_Layers.size(); ++i)
    {
        const LayerConstant& layer = *constant.m_Layers[i];
        // Must precede the motion set test, which uses this index to reach the machine.
        if (layer.m_StateMachineIndex >= constant.m_StateMachines.size())
            return Fail(reason, "a layer's state machine is beyond the machines");
        // Motion set index 1 needs a count of at least 2; a machine with a count of 0 cannot serve
        // any layer.
        if (layer.m_MotionSetIndex >= constant.m_StateMachines[layer.m_StateMachineIndex]->m_MotionSetCount)
            return Fail(reason, "a layer's motion set is beyond its machine's");
    }
    return true;
}
}
