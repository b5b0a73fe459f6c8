/*
 * Checks how a state machine decides where to go: single conditions, exit times, whole
 * transitions, lookups by identifier, and selector nodes that lead a destination number to a
 * state. Parameters holds a constant that maps identifiers to typed slots, and the values that
 * tests change directly between evaluations. Selectors adds a machine with two states and two
 * selector nodes, plus the memory and output passed to a resolve. A test wires its transitions
 * first and then resolves, and the fixture resets nothing between two calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animator/kinetra/StateMachineConditions.h"
#include "ConstantRecords.h"

using namespace kinetra;
using kinetra::fixture::Make;
using kinetra::fixture::Point;
using kinetra::memory::ChainedAllocator;

namespace
{
constexpr uint32_t kFlag = 1;
constexpr uint32_t kGo = 2;
constexpr uint32_t kCount = 3;
constexpr uint32_t kSpeed = 4;
constexpr uint32_t kMissing = 99;

// A bool, a trigger, an integer and a float parameter.
struct Parameters
{
    Parameters()
    {
        // The last number is the slot within the array of the parameter's type. The trigger shares
        // the bool array with the flag, so kFlag is m_BoolValues[0] and kGo is m_BoolValues[1],
        // while the integer and the float each start at slot 0 of their own array.
        const ValueConstant records[] = {{kFlag, 0, kBoolType, 0}, {kGo, 0, kTriggerType, 1}, {kCount, 0, kInt32Type, 0},
            {kSpeed, 0, kFloatType, 0}};
        constant = CopyValueArrayConstant(records, 4, allocator);
        // Allocated from the constant, which therefore has to be built first.
        values = AllocateValueArray(constant, allocator);
    }
    ConditionConstant* Condition(uint32_t mode, uint32_t id, float threshold = 0.0f)
    {
        // Conditions are placed in the fixture's allocator, so a transition may point at them for
        // as long as the Parameters object lives.
        ConditionConstant* condition = Make<ConditionConstant>(allocator);
        *condition = ConditionConstant{mode, id, threshold};
        return condition;
    }
    bool Test(uint32_t mode, uint32_t id, float threshold = 0.0f) { return EvaluateCondition(*Condition(mode, id, threshold), constant, *values); }

    ChainedAllocator allocator;
    ValueArrayConstant* constant;
    ValueArray* values;
};

TEST(StateMachineConditions, EachParameterTypeAnswersItsOwnModes)
{
    Parameters p;
    // Only the flag is set. The trigger in slot 1 is left as allocated and has to read as unset
    // for the if-not case on kGo.
    p.values->m_BoolValues.Get()[0] = 1;
    p.values->m_IntValues.Get()[0] = 3;
    p.values->m_FloatValues.Get()[0] = 0.5f;
    struct Case
    {
        uint32_t mode;
        uint32_t id;
        float threshold;
        bool expected;
    };
    // Bools and triggers answer if and if-not, integers the four comparisons, floats only greater
    // and less. Anything else is false, not an error: 0.5 is refused as not equal to 0.25 because
    // floats do not know that mode. Unknown modes and missing parameters are false as well.
    const Case cases[] = {
        {kConditionIf, kFlag, 0, true},
        {kConditionIfNot, kFlag, 0, false},
        {kConditionIfNot, kGo, 0, true},
        {kConditionGreater, kFlag, 0, false},
        {kConditionEquals, kCount, 3, true},
        {kConditionNotEqual, kCount, 3, false},
        {kConditionGreater, kCount, 2, true},
        {kConditionLess, kCount, 2, false},
        {kConditionIf, kCount, 0, false},
        {kConditionGreater, kSpeed, 0.25f, true},
        {kConditionLess, kSpeed, 0.25f, false},
        {kConditionEquals, kSpeed, 0.5f, false},
        {kConditionNotEqual, kSpeed, 0.25f, false},
        {0, kFlag, 0, false},
        {5, kCount, 3, false},
        {8, kFlag, 0, false},
        {kConditionIf, kMissing, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, p.Test(c.mode, c.id, c.threshold)) << "mode " << c.mode << ", parameter " << c.id;
}

TEST(StateMachineConditions, ExitTimesFireOnceAcrossTheirCycle)
{
    Parameters p;
    struct Case
    {
        float exitTime;
        float previous;
        float current;
        bool fired;
        float overshoot;
    };
    // An exit time of 0.75 is compared within the cycle: 1.7 to 1.8 passes it by 0.05, while 1.6
    // to 2.7 counts as 0.6 to 0.7 and does not fire. When the cycle wraps, 0.9 to 1.3 still passes
    // 0.25. The exit time 2.5 is met on the full time, and a step that starts exactly on it does
    // not fire again.
    const Case cases[] = {
        {0.75f, 1.7f, 1.8f, true, 0.05f},
        {0.75f, 1.9f, 2.1f, false, 0.0f},
        {0.75f, 1.6f, 2.7f, false, 0.0f},
        {0.75f, 1.7f, 2.8f, true, 0.05f},
        {0.25f, 0.9f, 1.3f, true, 0.05f},
        {2.5f, 2.4f, 2.6f, true, 0.1f},
        {2.5f, 2.5f, 2.6f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        // No conditions are added: an exit time alone is enough to fire.
        TransitionConstant transition;
        transition.m_HasExitTime = true;
        transition.m_ExitTime = c.exitTime;
        TransitionResult result;
        EvaluateTransitionConditions(transition, TransitionTimes{p.values, c.current, c.previous}, result, p.constant);
        EXPECT_EQ(c.fired, result.fired) << c.exitTime << ": " << c.previous << " to " << c.current;
        // Overshoot is compared only for a fired transition, so the 0.0f in the other rows is just
        // a filler.
        if (c.fired)
        {
            EXPECT_NEAR(c.overshoot, result.overshoot, 1e-5f) << c.exitTime << ": " << c.previous << " to " << c.current;
        }
    }
}

TEST(StateMachineConditions, ConditionsFollowTheExitTimeAndStopAtTheFirstFalse)
{
    Parameters p;
    TransitionConstant* transition = Make<TransitionConstant>(p.allocator);
    // Shared by all the evaluations below, so each must write fired anew; the last one has to turn
    // a true back into false.
    TransitionResult result;
    EvaluateTransitionConditions(*transition, TransitionTimes{p.values, 5.0f, 0.0f}, result, p.constant);
    EXPECT_FALSE(result.fired) << "no exit time and no condition never fires";

    // Both conditions have to hold. At first the trigger is unset, then it is set while the count
    // is still 0, and only a count of 2, greater than 1, lets the transition fire.
    Point(transition->m_Conditions, {p.Condition(kConditionIf, kGo), p.Condition(kConditionGreater, kCount, 1)}, p.allocator);
    EvaluateTransitionConditions(*transition, TransitionTimes{p.values, 0.5f, 0.4f}, result, p.constant);
    EXPECT_FALSE(result.fired);
    p.values->m_BoolValues.Get()[1] = 1;
    EvaluateTransitionConditions(*transition, TransitionTimes{p.values, 0.5f, 0.4f}, result, p.constant);
    EXPECT_FALSE(result.fired) << "the second condition fails";
    p.values->m_IntValues.Get()[0] = 2;
    EvaluateTransitionConditions(*transition, TransitionTimes{p.values, 0.5f, 0.4f}, result, p.constant);
    EXPECT_TRUE(result.fired);

    // Both conditions still hold, but the step from 0.4 to 0.5 does not reach 0.9.
    transition->m_HasExitTime = true;
    transition->m_ExitTime = 0.9f;
    EvaluateTransitionConditions(*transition, TransitionTimes{p.values, 0.5f, 0.4f}, result, p.constant);
    EXPECT_FALSE(result.fired) << "before the exit time the conditions are not looked at";
}

TEST(StateMachineConditions, StatesAndTheActiveTransitionAreFoundByTheirRecords)
{
    ChainedAllocator allocator;
    StateMachineConstant& machine = *Make<StateMachineConstant>(allocator);
    StateConstant* a = Make<StateConstant>(allocator);
    StateConstant* b = Make<StateConstant>(allocator);
    // Identifier 7 is the name of the first state and the full path of the second. The search has
    // to go state by state: trying the full paths of all states first would return 1 instead of 0.
    a->m_NameID = 7;
    b->m_FullPathID = 7;
    b->m_PathID = 8;
    TransitionConstant* own = Make<TransitionConstant>(allocator);
    TransitionConstant* any = Make<TransitionConstant>(allocator);
    Point(b->m_Transitions, {own}, allocator);
    Point(machine.m_States, {a, b}, allocator);
    Point(machine.m_AnyStateTransitions, {any}, allocator);
    EXPECT_EQ(0, FindStateByID(machine, 7)) << "the first state with any matching ID";
    EXPECT_EQ(1, FindStateByID(machine, 8));
    EXPECT_EQ(-1, FindStateByID(machine, 9));

    StateMachineMemory memory;
    // Fresh memory names no transition, which gives null.
    EXPECT_EQ(nullptr, GetActiveTransition(machine, memory));
    memory.m_TransitionIndex = 0;
    // While no source state is set, the index selects from the any-state transitions. With a
    // source state of 1, the same index 0 selects from that state's own list.
    EXPECT_EQ(any, GetActiveTransition(machine, memory));
    memory.m_TransitionSourceStateIndex = 1;
    EXPECT_EQ(own, GetActiveTransition(machine, memory));
    memory.m_TransitionIndex = 1;
    // The source state has a single transition, so index 1 is past its end and gives null, as does
    // the source state 5 of a machine with two states.
    EXPECT_EQ(nullptr, GetActiveTransition(machine, memory));
    memory.m_TransitionIndex = 0;
    memory.m_TransitionSourceStateIndex = 5;
    EXPECT_EQ(nullptr, GetActiveTransition(machine, memory));
}
}

namespace
{
// Two states and two selector nodes in a chained block.
struct Selectors
{
    Selectors()
    {
        machine = Make<StateMachineConstant>(p.allocator);
        Point(machine->m_States, {Make<StateConstant>(p.allocator), Make<StateConstant>(p.allocator)}, p.allocator);
        entry = Make<SelectorStateConstant>(p.allocator);
        // Only this node is marked as an entry. The other keeps the default and is treated as an
        // exit, which shows in the code its behaviours receive.
        entry->m_IsEntry = true;
        entry->m_FullPathID = 41;
        exit = Make<SelectorStateConstant>(p.allocator);
        exit->m_FullPathID = 42;
        Point(machine->m_SelectorStates, {entry, exit}, p.allocator);
        // The output gets the address of a member pointer, so a copied Selectors would still
        // report into the first object's bytes. The two bytes match the two bool slots, flag and
        // trigger.
        output.m_TriggerConsumed = &consumedBytes;
    }
    SelectorTransitionConstant* Lead(SelectorStateConstant* node, uint32_t destination, std::vector<ConditionConstant*> conditions)
    {
        SelectorTransitionConstant* transition = Make<SelectorTransitionConstant>(p.allocator);
        transition->m_Destination = destination;
        Point(transition->m_Conditions, conditions, p.allocator);
        // The existing transitions are gathered first and the new one goes last, because the list
        // is then set as a whole. The order of Lead calls is therefore the order in which
        // transitions are tried.
        std::vector<SelectorTransitionConstant*> list;
        for (uint32_t i = 0; i < node->m_Transitions.size(); ++i)
            list.push_back(node->m_Transitions[i]);
        list.push_back(transition);
        Point(node->m_Transitions, list, p.allocator);
        return transition;
    }
    int32_t Resolve(uint32_t destination, const SelectorNotifier* notifier = nullptr)
    {
        // Destinations below 30000 are used here as state indices, and 30000 + n as selector node
        // n: 30000 is the entry node and 30001 the exit node.
        return ResolveDestination(*machine, p.constant, *p.values, destination, notifier, memory, output);
    }

    Parameters p;
    StateMachineConstant* machine;
    SelectorStateConstant* entry;
    SelectorStateConstant* exit;
    StateMachineMemory memory;
    uint8_t consumed[2] = {};
    uint8_t* consumedBytes = consumed;
    StateMachineOutput output;
};

struct Notes
{
    std::vector<std::pair<uint32_t, int32_t>> sent;
    bool valid = true;
    // Static, so it can be passed as a plain function pointer; the context carries the Notes
    // object. Returning false ends the walk.
    static bool Notify(void* context, uint32_t pathID, int32_t code)
    {
        Notes& notes = *static_cast<Notes*>(context);
        notes.sent.push_back({pathID, code});
        return notes.valid;
    }
};

TEST(StateMachineSelectors, EntryAndExitNodesLeadToAStateAndTellTheirBehaviours)
{
    Selectors s;
    s.Lead(s.entry, 30001, {});
    s.Lead(s.exit, 1, {});
    Notes notes;
    const SelectorNotifier notifier{&Notes::Notify, &notes};
    // The walk goes from the entry node to 30001, the exit node, and from there to state 1. Both
    // nodes are notified in that order.
    EXPECT_EQ(1, s.Resolve(30000, &notifier));
    EXPECT_EQ(1 | 2 | 4, s.memory.m_TransitionType);
    EXPECT_EQ((std::vector<std::pair<uint32_t, int32_t>>{{41, 32}, {42, 64}}), notes.sent);

    notes.valid = false;
    notes.sent.clear();
    EXPECT_EQ(0, s.Resolve(30000, &notifier)) << "a behaviour made the controller unusable";
    // The refusal at the entry node ends the walk before the exit node is told.
    EXPECT_EQ(1u, notes.sent.size());
    EXPECT_EQ(1, s.Resolve(1)) << "a state index is its own destination";
}

TEST(StateMachineSelectors, LoopsAndIndicesOutOfRangeResolveToZero)
{
    Selectors s;
    s.Lead(s.entry, 30001, {});
    s.Lead(s.exit, 30000, {});
    // The walk has to end by itself although each node's transition holds without a condition. The
    // 0 it returns is also the index of the first state, so the result alone does not tell a
    // failure from that state.
    EXPECT_EQ(0, s.Resolve(30000)) << "two nodes leading to each other";
    EXPECT_EQ(0, s.Resolve(30009)) << "beyond the two selectors";
    EXPECT_EQ(0, s.Resolve(2)) << "beyond the two states";
    EXPECT_EQ(0, s.Resolve(0xFFFFFFFFu));

    Selectors none;
    EXPECT_EQ(0, none.Resolve(30000)) << "a node without transitions";
}

TEST(StateMachineSelectors, TheFirstHoldingTransitionIsTakenAndConsumesItsTriggers)
{
    Selectors s;
    // The two conditions exclude each other, so the trigger alone decides which of the two states
    // is reached.
    s.Lead(s.entry, 0, {s.p.Condition(kConditionIf, kGo)});
    s.Lead(s.entry, 1, {s.p.Condition(kConditionIfNot, kGo)});
    EXPECT_EQ(1, s.Resolve(30000));
    EXPECT_EQ(0, s.consumed[1]) << "a trigger tested with if-not is not consumed";
    s.p.values->m_BoolValues.Get()[1] = 1;
    EXPECT_EQ(0, s.Resolve(30000));
    // The consumed bytes are indexed by bool slot, so the trigger marks byte 1 and the flag's byte
    // 0 stays clear.
    EXPECT_EQ(1, s.consumed[1]);
    EXPECT_EQ(0, s.consumed[0]);
}
}
