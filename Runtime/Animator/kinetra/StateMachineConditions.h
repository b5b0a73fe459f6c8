#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/ControllerConstant.h"
#include "Runtime/Animator/kinetra/ControllerMemory.h"

// What a state machine step asks before it takes a transition: its
// conditions on the parameters and its exit time, and the lookups of states
// and of the transition in progress.
// Thread safety: pure over its arguments.
namespace kinetra
{
enum ConditionMode : uint32_t
{
    kConditionIf = 1,
    kConditionIfNot = 2,
    kConditionGreater = 3,
    kConditionLess = 4,
    kConditionEquals = 6,
    kConditionNotEqual = 7,
};

// What a transition check sees: the parameters and the state's normalised
// time now and at the start of the step.
struct TransitionTimes
{
    const ValueArray* values = nullptr;
    float current = 0.0f;
    float previous = 0.0f;
};

struct TransitionResult
{
    bool fired = false;
    // Normalised time past the exit time.
    float overshoot = 0.0f;
};

// False for modes 0, 5 and above 7 and for a parameter that is missing;
// floats are never compared for equality.
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* parameters, const ValueArray& values);
// Whether the state's time crossed the exit time during the step, with the
// overshoot past it. Exit times up to 1 repeat every loop of the state.
bool CrossesExitTime(float exitTime, float current, float previous, float& overshoot);
// The exit time first (when the transition has one), then the conditions in
// order, stopping at the first false one.
void EvaluateTransitionConditions(const TransitionConstant& transition, const TransitionTimes& times, TransitionResult& result,
    const ValueArrayConstant* parameters);
// What the step tells the behaviours of the entry and exit nodes it passes
// (code 32 entry, 64 exit, with the node's full path ID); false once a
// script has made the controller unusable.
struct SelectorNotifier
{
    bool (*notify)(void* context, uint32_t pathID, int32_t code) = nullptr;
    void* context = nullptr;
};

// Marks the triggers that a taken transition's "if" conditions used.
void ConsumeTriggers(const PointerArray<ConditionConstant>& conditions, const ValueArrayConstant* parameters, StateMachineOutput& output);
// Follows entry and exit nodes from `destination` to a state index: at most
// one hop per selector and one more, so nodes leading to each other end;
// 0 for a node without a holding transition, an index beyond the states or
// selectors, an abort, or too many hops.
int32_t ResolveDestination(const StateMachineConstant& machine, const ValueArrayConstant* parameters, const ValueArray& values,
    uint32_t destination, const SelectorNotifier* notifier, StateMachineMemory& memory, StateMachineOutput& output);
// The first state whose full path, path or name ID (in that order) is `id`;
// -1 when none.
int32_t FindStateByID(const StateMachineConstant& machine, uint32_t id);
// Null outside a transition or for indices beyond the lists.
const TransitionConstant* GetActiveTransition(const StateMachineConstant& machine, const StateMachineMemory& memory);
}
