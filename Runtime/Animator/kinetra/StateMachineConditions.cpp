/*
 * Decides whether transitions fire and which state they lead to. A transition is tested first
 * against its exit time, then against its conditions, all of which must hold. A destination may be
 * a selector node instead of a state; such nodes are followed, each by its first holding
 * transition, until a state index comes out. Testing only reads the parameter values: a used
 * trigger is flagged in the output by a separate step.
 */
#include "Runtime/Animator/kinetra/StateMachineConditions.h"

#include <cmath>

#include "Runtime/Animator/kinetra/ControllerValidation.h"

namespace kinetra
{
bool EvaluateCondition(const ConditionConstant& condition, const ValueArrayConstant* parameters, const ValueArray& values)
{
    const uint32_t mode = condition.m_ConditionMode;
    if (mode == 0 || mode == 5 || mode > kConditionNotEqual)
        return false;
    const int32_t record = LookupValueIndex(parameters, condition.m_EventID);
    if (record < 0)
        return false;
    // The lookup gives a record, and the record's type selects the value array that m_Index points
    // into. A mode that does not suit the type never holds, for example Equals on a float.
    const ValueConstant& parameter = parameters->m_ValueArray[(uint32_t)record];
    const float threshold = condition.m_EventThreshold;
    switch (parameter.m_Type)
    {
        case kBoolType:
        case kTriggerType:
        {
            if (parameter.m_Index >= values.m_BoolCount)
                return false;
            const bool value = values.m_BoolValues.Get()[parameter.m_Index] != 0;
            return (mode == kConditionIf && value) || (mode == kConditionIfNot && !value);
        }
        case kInt32Type:
        {
            if (parameter.m_Index >= values.m_IntCount)
                return false;
            // Integers are compared as floats, which is exact up to 16777216 in magnitude.
            const float value = (float)values.m_IntValues.Get()[parameter.m_Index];
            return (mode == kConditionEquals && value == threshold) || (mode == kConditionNotEqual && value != threshold) ||
                (mode == kConditionGreater && value > threshold) || (mode == kConditionLess && value < threshold);
        }
        case kFloatType:
        {
            if (parameter.m_Index >= values.m_FloatCount)
                return false;
            const float value = values.m_FloatValues.Get()[parameter.m_Index];
            return (mode == kConditionGreater && value > threshold) || (mode == kConditionLess && value < threshold);
        }
        default:
            return false;
    }
}

bool CrossesExitTime(float exitTime, float current, float previous, float& overshoot)
{
    // Exit times above 1 are tested against the unwrapped time, so they are crossed once and not
    // on each loop. The overshoot is written even when the result is false and means something
    // only when it is true.
    if (exitTime > 1.0f)
    {
        overshoot = current - exitTime;
        return previous < exitTime && exitTime <= current;
    }
    const float fc = current - std::trunc(current);
    const float fp = previous - std::trunc(previous);
    // A smaller fraction than before means the time wrapped. The step is then seen from both sides
    // of the wrap: going from 0.8 to 1.1 covers (-0.2, 0.1] and (0.8, 1.1].
    const bool looped = fp > fc;
    const float fcLooped = looped ? fc + 1.0f : fc;
    const float fpLooped = looped ? fp - 1.0f : fp;
    // Exit times just after the wrap are caught here: 0.05 lies in (-0.2, 0.1], with an overshoot
    // of 0.05. The start is excluded and the end included, so landing exactly on the exit time
    // does not fire again on the next step.
    if (fpLooped < exitTime && exitTime <= fc)
    {
        overshoot = fc - exitTime;
        return true;
    }
    // Covers steps without a wrap and exit times before it: 0.9 lies in (0.8, 1.1], with an
    // overshoot of 0.2.
    if (fp < exitTime && exitTime <= fcLooped)
    {
        overshoot = fcLooped - exitTime;
        return true;
    }
    return false;
}

void EvaluateTransitionConditions(const TransitionConstant& transition, const TransitionTimes& times, TransitionResult& result,
    const ValueArrayConstant* parameters)
{
    const uint32_t count = transition.m_Conditions.size();
    result.fired = count != 0;
    result.overshoot = 0.0f;
    // A transition with neither an exit time nor conditions never fires by itself.
    if (!transition.m_HasExitTime && count == 0)
        return;
    if (transition.m_HasExitTime)
    {
        result.fired = CrossesExitTime(transition.m_ExitTime, times.current, times.previous, result.overshoot);
        if (!result.fired)
            return;
    }
    if (times.values == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        const ConditionConstant* condition = transition.m_Conditions[i];
        // A null condition counts as failed. With no conditions the loop does not run and the exit
        // time result stands.
        result.fired = condition != nullptr && EvaluateCondition(*condition, parameters, *times.values);
        if (!result.fired)
            return;
    }
}

void ConsumeTriggers(const PointerArray<ConditionConstant>& conditions, const ValueArrayConstant* parameters, StateMachineOutput& output)
{
    // Either level of the pointer may be null, and then nothing is recorded.
    uint8_t* consumed = output.m_TriggerConsumed != nullptr ? *output.m_TriggerConsumed : nullptr;
    if (consumed == nullptr || parameters == nullptr)
        return;
    for (uint32_t i = 0; i < conditions.size(); ++i)
    {
        const ConditionConstant* condition = conditions[i];
        // Only an If condition uses up a trigger; an IfNot held because the trigger was not set.
        if (condition == nullptr || condition->m_ConditionMode != kConditionIf)
            continue;
        const int32_t record = LookupValueIndex(parameters, condition->m_EventID);
        // Flags share the index of the bool values, so the array must reach as far as the trigger
        // indices. Plain bools tested with If are left alone.
        if (record >= 0 && parameters->m_ValueArray[(uint32_t)record].m_Type == kTriggerType)
            consumed[parameters->m_ValueArray[(uint32_t)record].m_Index] = 1;
    }
}

namespace
{
// The first transition of the node whose conditions all hold, null when
// none does.
const SelectorTransitionConstant* HoldingTransition(const SelectorStateConstant& node, const ValueArrayConstant* parameters,
    const ValueArray& values)
{
    for (uint32_t t = 0; t < node.m_Transitions.size(); ++t)
    {
        const SelectorTransitionConstant* transition = node.m_Transitions[t];
        if (transition == nullptr)
            continue;
        // A transition without conditions holds at once, so placed last it serves as the default.
        bool holds = true;
        for (uint32_t c = 0; c < transition->m_Conditions.size() && holds; ++c)
            holds = transition->m_Conditions[c] != nullptr && EvaluateCondition(*transition->m_Conditions[c], parameters, values);
        if (holds)
            return transition;
    }
    return nullptr;
}
}

int32_t ResolveDestination(const StateMachineConstant& machine, const ValueArrayConstant* parameters, const ValueArray& values,
    uint32_t destination, const SelectorNotifier* notifier, StateMachineMemory& memory, StateMachineOutput& output)
{
    const uint32_t selectors = machine.m_SelectorStates.size();
    // Passing through each selector once takes `selectors` rounds, and one more returns the state:
    // with 2 selectors, rounds 0 and 1 hop and round 2 resolves. A longer path must be a loop.
    for (uint32_t hop = 0; hop <= selectors; ++hop)
    {
        // Every path that cannot be resolved falls back to state 0.
        if (destination == 0xFFFFFFFFu)
            return 0;
        if (destination < kSelectorStateBase)
            return destination < machine.m_States.size() ? (int32_t)destination : 0;
        const uint32_t index = destination - kSelectorStateBase;
        const SelectorStateConstant* node = index < selectors ? machine.m_SelectorStates[index] : nullptr;
        if (node == nullptr)
            return 0;
        // The bits add up along the path, so one entry and one other node give 6.
        memory.m_TransitionType |= node->m_IsEntry ? 2 : 4;
        // A notifier that returns false ends the walk before this node's transitions are tested or
        // its triggers consumed.
        if (notifier != nullptr && notifier->notify != nullptr &&
            !notifier->notify(notifier->context, node->m_FullPathID, node->m_IsEntry ? 32 : 64))
            return 0;
        const SelectorTransitionConstant* taken = HoldingTransition(*node, parameters, values);
        if (taken == nullptr)
            return 0;
        // Only output flags are set and `values` is unchanged, so a later hop in this call can
        // still see the same trigger. Flags from earlier hops remain if a later one fails.
        ConsumeTriggers(taken->m_Conditions, parameters, output);
        destination = taken->m_Destination;
    }
    // Entry and exit nodes that lead to each other never reach a state.
    return 0;
}

int32_t FindStateByID(const StateMachineConstant& machine, uint32_t id)
{
    for (uint32_t i = 0; i < machine.m_States.size(); ++i)
    {
        const StateConstant* state = machine.m_States[i];
        // States are searched in order and the three identifiers rank equally, so an earlier state
        // matching by name beats a later one matching by full path.
        if (state != nullptr && (state->m_FullPathID == id || state->m_PathID == id || state->m_NameID == id))
            return (int32_t)i;
    }
    return -1;
}

// Marked hot: run for every animated object every frame, it is kept with
// the rest of a frame's path, apart from cold code, so that the path stays
// in the instruction cache.
[[gnu::hot]]
const TransitionConstant* GetActiveTransition(const StateMachineConstant& machine, const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex < 0)
        return nullptr;
    const PointerArray<TransitionConstant>* list = &machine.m_AnyStateTransitions;
    // A source index of -1 selects the any-state list; otherwise the transition index counts
    // within the source state's own list.
    if (memory.m_TransitionSourceStateIndex != -1)
    {
        if (memory.m_TransitionSourceStateIndex < 0 || (uint32_t)memory.m_TransitionSourceStateIndex >= machine.m_States.size())
            return nullptr;
        list = &machine.m_States[(uint32_t)memory.m_TransitionSourceStateIndex]->m_Transitions;
    }
    return (uint32_t)memory.m_TransitionIndex < list->size() ? (*list)[(uint32_t)memory.m_TransitionIndex] : nullptr;
}
}
