/*
 * Builds controller descriptions in plain memory, from small helpers up to two complete
 * controllers. The helpers return single parameters, conditions, states and blend trees by value,
 * and the two controller functions assemble them into state machines and layers. References
 * between the parts are names for parameters and plain indices for states, tree children and
 * motion sets, so the order in which elements are pushed is part of the data. TwoStateController
 * is the minimal case, while BlendingController mixes many features in one machine.
 */
#pragma once

#include "Runtime/Animator/kinetra/ControllerConstantBuilder.h"
#include "Runtime/Animator/kinetra/ValueArray.h"

// Controller descriptions the tests, the benchmark and the fuzz seeds build.
namespace kinetra
{
namespace samples
{
inline ControllerDescription::Parameter Parameter(const char* name, uint32_t type)
{
    ControllerDescription::Parameter parameter;
    parameter.name = name;
    parameter.type = type;
    return parameter;
}

// The threshold may be left out for modes that do not compare with a number, as the mode 1
// conditions below do.
inline ControllerDescription::Condition Condition(uint32_t mode, const char* parameter, float threshold = 0.0f)
{
    ControllerDescription::Condition condition;
    condition.mode = mode;
    condition.parameter = parameter;
    condition.threshold = threshold;
    return condition;
}

// A state playing animation-set clip `clip` in motion set 0, or nothing.
inline ControllerDescription::State ClipState(const char* name, int32_t clip)
{
    ControllerDescription::State state;
    state.name = name;
    state.loop = true;
    // Motion set 0 exists even when the clip is negative; its tree is then empty. Callers that
    // pass -1 replace the motions afterwards.
    state.motions.resize(1);
    if (clip >= 0)
        state.motions[0].push_back(ClipMotion(clip));
    return state;
}

// A one-dimensional tree over `parameter` with one leaf per clip, at
// thresholds 0, 1, 2, ...
inline std::vector<ControllerDescription::BlendNode> Tree1d(const char* parameter, const std::vector<int32_t>& clips)
{
    // The root is element 0 and children are indices into this same vector, so leaf i sits at i +
    // 1. Clips {1, 2} give children 1 and 2 with thresholds 0 and 1. Index nodes[0] afresh in the
    // loop: push_back can move the storage and would leave a held reference dangling.
    std::vector<ControllerDescription::BlendNode> nodes(1);
    nodes[0].type = 0;
    nodes[0].parameter = parameter;
    for (size_t i = 0; i < clips.size(); ++i)
    {
        nodes[0].children.push_back((uint32_t)(i + 1));
        nodes[0].thresholds.push_back((float)i);
        nodes.push_back(ClipMotion(clips[i]));
    }
    return nodes;
}

// States A (clip 0) and B (clip 1); A goes to B on trigger "Go" in a fixed
// quarter second without exit time.
inline ControllerDescription TwoStateController()
{
    ControllerDescription description;
    description.parameters = {Parameter("Go", kTriggerType)};
    ControllerDescription::StateMachine machine;
    machine.name = "Base";
    machine.states = {ClipState("A", 0), ClipState("B", 1)};
    ControllerDescription::Transition go;
    go.name = "AToB";
    // Destinations count positions in machine.states, so 1 is B.
    go.destination = 1;
    go.conditions = {Condition(1, "Go")};
    go.duration = 0.25f;
    go.fixedDuration = true;
    machine.states[0].transitions.push_back(go);
    description.stateMachines.push_back(machine);
    description.layers.resize(1);
    return description;
}

// Every kind of tree, an entry node, an any-state transition, exit times,
// and a second, additive layer synchronised to the first machine.
inline ControllerDescription BlendingController()
{
    ControllerDescription description;
    description.parameters = {Parameter("Speed", kFloatType), Parameter("X", kFloatType), Parameter("Y", kFloatType),
        Parameter("Mode", kInt32Type), Parameter("Jump", kTriggerType), Parameter("Grounded", kBoolType)};
    // Index 5 is Grounded, by its place in the list above; inserting a parameter before it would
    // move the default to another one.
    description.parameters[5].defaultBool = true;
    ControllerDescription::StateMachine machine;
    machine.name = "Base";
    machine.motionSetCount = 2;
    ControllerDescription::State walk = ClipState("Walk", -1);
    // The first tree belongs to motion set 0 and the second to set 1, which the upper layer
    // selects. Set 1 has one clip fewer, so the two layers blend different trees for the same
    // state.
    walk.motions = {Tree1d("Speed", {0, 1, 2}), Tree1d("Speed", {1, 2})};
    ControllerDescription::State strafe = ClipState("Strafe", -1);
    std::vector<ControllerDescription::BlendNode> plane(1);
    plane[0].type = 3;
    plane[0].parameter = "X";
    plane[0].parameterY = "Y";
    plane[0].children = {1, 2, 3};
    // Positions run parallel to the children: child 1 lies at (-1, 0), child 2 at (1, 0) and child
    // 3 at (0, 1) in the plane of X and Y.
    plane[0].positions = {{-1.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    for (int32_t clip : {0, 1, 2})
        plane.push_back(ClipMotion(clip));
    std::vector<ControllerDescription::BlendNode> directional = plane;
    directional[0].type = 2;
    strafe.motions = {plane, directional};
    ControllerDescription::State mixed = ClipState("Mixed", -1);
    std::vector<ControllerDescription::BlendNode> direct(1);
    direct[0].type = 4;
    direct[0].children = {1, 2};
    // One parameter per child, in the same order: X goes with clip 0 and Y with clip 2.
    direct[0].directParameters = {"X", "Y"};
    direct[0].normalize = true;
    direct.push_back(ClipMotion(0));
    direct.push_back(ClipMotion(2));
    mixed.motions = {direct, {}};
    mixed.mirror = true;
    mixed.speedParameter = "Speed";
    // The states are copied here, so transitions must be added through machine.states; changing
    // walk or strafe after this line has no effect. This order also fixes the destinations: 0
    // Walk, 1 Strafe, 2 Mixed.
    machine.states = {walk, strafe, mixed};

    ControllerDescription::Transition toStrafe;
    toStrafe.destination = 1;
    toStrafe.conditions = {Condition(3, "X", 0.5f)};
    toStrafe.duration = 0.2f;
    toStrafe.interruptionSource = 3;
    toStrafe.orderedInterruption = true;
    machine.states[0].transitions.push_back(toStrafe);
    ControllerDescription::Transition back;
    // This value lies outside the state indices 0 to 2, so it does not name one of the states
    // above.
    back.destination = 30000;
    back.hasExitTime = true;
    back.exitTime = 0.75f;
    back.duration = 0.1f;
    machine.states[1].transitions.push_back(back);
    ControllerDescription::Transition jump;
    jump.destination = 2;
    jump.conditions = {Condition(1, "Jump"), Condition(6, "Mode", 2.0f)};
    jump.duration = 0.0f;
    machine.anyStateTransitions.push_back(jump);
    ControllerDescription::Selector entry;
    entry.name = "Entry";
    ControllerDescription::SelectorTransition grounded;
    grounded.destination = 0;
    grounded.conditions = {Condition(1, "Grounded")};
    ControllerDescription::SelectorTransition otherwise;
    otherwise.destination = 2;
    // The second transition has no conditions and stands behind the conditional one: Walk when
    // Grounded holds, which is its default, and Mixed otherwise.
    entry.transitions = {grounded, otherwise};
    machine.selectors.push_back(entry);
    description.stateMachines.push_back(machine);

    ControllerDescription::Layer base;
    ControllerDescription::Layer upper;
    upper.motionSet = 1;
    upper.blendingMode = 1;
    upper.defaultWeight = 0.5f;
    upper.affectsTiming = true;
    description.layers = {base, upper};
    return description;
}
}
}
