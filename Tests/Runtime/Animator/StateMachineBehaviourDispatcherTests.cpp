/*
 * Follows animator messages from a controller to its behaviours without a script runtime. A
 * dispatcher looks up a run of behaviours by state and layer in the Controller's range table, then
 * finds and calls each method through scripting hooks that are replaced here by local functions.
 * The hooks read s_Behaviours and append to s_Deliveries, so a test fills the first, sends a
 * message and inspects the second. SetUp clears both maps of state and installs the hooks, and
 * TearDown destroys the playable before taking the hooks away.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/Animator/DirectorManager.h"
#include "Runtime/Animator/Playable.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Animator/PlayableScriptingHooks.h"
#include "Runtime/Animator/StateMachineBehaviourDispatcher.h"
#include "Runtime/Core/LogAssert.h"
#include "Tests/Support/LogCapture.h"

using namespace kinetra;

namespace
{
// Behaviours without a script runtime: each instance ID names a behaviour
// whose methods, by slot, have the given parameter counts. A script object
// is the address of its behaviour record.
struct FakeBehaviour
{
    // Maps slot to parameter count. The address of a stored count doubles as the method handle,
    // which works because std::map does not move its entries when others are added.
    std::map<int32_t, int> parameterCounts;
    bool throws = false;
    bool destroysAnimator = false;
};

// What one Invoke call received, flattened to values so it can be read after the dispatch.
// fullPath is 0 when the call had no state info.
struct Delivery
{
    int32_t instanceID;
    int32_t slot;
    bool withPlayable;
    bool isStateMessage;
    int32_t layerIndex;
    uint32_t pathID;
    int32_t fullPath;
};

struct Controller : BehaviourSender
{
    // Reads a plain field, so a behaviour can turn the controller invalid in the middle of a
    // dispatch.
    int IsValid() const override { return valid; }
    int HasBehaviours() const override { return ids.empty() ? 0 : 1; }
    // The list, like the range table, points straight into the vectors. Changing a vector makes an
    // earlier result stale, so tests edit them between sends.
    BehaviourList GetBehaviours() const override { return BehaviourList{ids.data(), (uint32_t)ids.size()}; }
    BehaviourRangeTable GetBehaviourRanges() const override
    {
        return BehaviourRangeTable{ranges.data(), (uint32_t)ranges.size(), indices.data(), (uint32_t)indices.size()};
    }

    int valid = 1;
    std::vector<int32_t> ids;
    // Each range holds key0, key1, first and count. The run selects entries of indices, and those
    // in turn are positions in ids, not instance IDs.
    std::vector<BehaviourRange> ranges;
    std::vector<uint32_t> indices;
};

std::map<int32_t, FakeBehaviour> s_Behaviours;
std::vector<Delivery> s_Deliveries;
Controller* s_Controller = nullptr;

// Separates two cases: an unknown instance ID returns a null object, while a known behaviour
// without the slot returns its object with a null method.
ScriptingObjectPtr FindBehaviourMethod(int32_t instanceID, int32_t slot, ScriptingMethod* method)
{
    auto found = s_Behaviours.find(instanceID);
    if (found == s_Behaviours.end())
        return nullptr;
    auto counts = found->second.parameterCounts.find(slot);
    method->method = counts != found->second.parameterCounts.end() ? reinterpret_cast<const covane::Method*>(&counts->second) : nullptr;
    return reinterpret_cast<ScriptingObjectPtr>(&found->second);
}

// Valid only for a method that was found, since it reads the count behind the handle.
int ParameterCount(const ScriptingMethod& method)
{
    return *reinterpret_cast<const int*>(method.method);
}

bool Invoke(const ScriptingMethod& method, ScriptingObjectPtr target, const BehaviourMessageArguments& arguments,
    ScriptingObjectPtr playable, int32_t instanceID)
{
    FakeBehaviour& behaviour = *reinterpret_cast<FakeBehaviour*>(target);
    int32_t slot = -1;
    // The handle carries no slot, so it is recovered by comparing the handle with the address of
    // each stored count. The loop binds by reference; a copied count would have another address
    // and leave slot at -1.
    for (auto& [s, count] : behaviour.parameterCounts)
        if (reinterpret_cast<const void*>(&count) == reinterpret_cast<const void*>(method.method))
            slot = s;
    s_Deliveries.push_back(Delivery{instanceID, slot, playable != nullptr, arguments.isStateMessage, arguments.layerIndex,
        arguments.pathID, arguments.stateInfo != nullptr ? arguments.stateInfo->m_FullPath : 0});
    // Runs after the delivery is recorded, so the behaviour that invalidates the controller still
    // appears in the list.
    if (behaviour.destroysAnimator)
        s_Controller->valid = 0;
    return !behaviour.throws;
}

struct DispatchFixture : ::testing::Test
{
    void SetUp() override
    {
        // Starts zeroed, so hooks other than the three set below stay null.
        PlayableScriptingHooks hooks = {};
        hooks.findBehaviourMethod = &FindBehaviourMethod;
        hooks.methodParameterCount = &ParameterCount;
        hooks.invokeBehaviourMessage = &Invoke;
        SetPlayableScriptingHooks(&hooks);
        s_Behaviours.clear();
        s_Deliveries.clear();
        s_Controller = &controller;
        InitBehaviourDispatcher(dispatcher, &controller);
        // Its script object stands for the controller playable's.
        playable = KEMRA_NEW(Playable, kMemDirector)(reinterpret_cast<ScriptingObjectPtr>(&controller));
        dispatcher.playable = playable;
    }
    void TearDown() override
    {
        // Queuing alone does not destroy the playable, so the pending list is processed here while
        // the hooks are still installed.
        GetDirectorManager().QueuePlayableDestruction(playable);
        GetDirectorManager().ProcessPendingPlayables();
        SetPlayableScriptingHooks(nullptr);
        s_Controller = nullptr;
    }
    // Behaviours 101 and 102 on state 7 of layer 0, 103 on state 7 of layer 1
    // and 104 on state machine 9 of layer 0.
    void AttachFour()
    {
        controller.ids = {101, 102, 103, 104};
        // For state 7 on layer 1 the range {7, 1, 2, 1} starts at indices[2] and has one entry.
        // That entry is 2, and ids[2] is 103.
        controller.ranges = {{7, 0, 0, 2}, {7, 1, 2, 1}, {9, 0, 3, 1}};
        controller.indices = {0, 1, 2, 3};
    }
    StateInfoRecord State(int32_t fullPath)
    {
        StateInfoRecord info;
        info.m_FullPath = fullPath;
        return info;
    }

    Controller controller;
    Playable* playable = nullptr;
    StateMachineBehaviourDispatcher dispatcher;
};

TEST(BehaviourRanges, LookUpByKey0UnsignedThenKey1Signed)
{
    // The rows are in lookup order: key0 grows as an unsigned number, so 0x80000000 follows 5, and
    // within key0 5 the signed key1 -1 precedes 2. Comparing either key with the other signedness
    // would break that order.
    const BehaviourRange ranges[] = {{5, -1, 0, 1}, {5, 2, 1, 2}, {0x80000000u, 0, 3, 1}, {0xFFFFFFFFu, -3, 4, 5}};
    const BehaviourRangeTable table{ranges, 4, nullptr, 0};
    struct Case
    {
        uint32_t key0;
        int32_t key1;
        uint32_t first;
        uint32_t count;
    };
    // Three of the cases miss: {5, 0} falls between two rows, {0xFFFFFFFF, 3} differs only in the
    // sign of key1, and {4, -1} lies before the first row. A miss answers with first 0 and count
    // 0.
    const Case cases[] = {{5, -1, 0, 1}, {5, 2, 1, 2}, {5, 0, 0, 0}, {0x80000000u, 0, 3, 1}, {0xFFFFFFFFu, -3, 4, 5},
        {0xFFFFFFFFu, 3, 0, 0}, {4, -1, 0, 0}};
    for (const Case& c : cases)
    {
        const BehaviourRange found = FindBehaviourRange(table, c.key0, c.key1);
        EXPECT_EQ(c.first, found.first) << c.key0 << ", " << c.key1;
        EXPECT_EQ(c.count, found.count) << c.key0 << ", " << c.key1;
    }
    EXPECT_EQ(0u, FindBehaviourRange(BehaviourRangeTable{}, 5, 2).count);
}

TEST(BehaviourMessages, CodesMapToTheSevenSlots)
{
    const int32_t codes[] = {1, 2, 4, 8, 16, 32, 64};
    // Each code is a single bit and the slot is 21 plus the bit's position, so code 8, bit 3,
    // gives slot 24.
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(21 + i, BehaviourMessageSlot(codes[i]));
    // No bit, two bits, a bit past the seventh and all bits set are refused with -1.
    for (int32_t code : {0, 3, 128, -1})
        EXPECT_EQ(-1, BehaviourMessageSlot(code)) << code;
}

TEST_F(DispatchFixture, StateMessagesReachTheStatesBehavioursOfThatLayerOnly)
{
    AttachFour();
    // Slots 21 and 26 are the state enter and machine enter methods. Giving them to all four
    // behaviours means that only the ranges decide who is called.
    for (int32_t id : {101, 102, 103, 104})
        s_Behaviours[id].parameterCounts = {{21, 3}, {26, 2}};
    EXPECT_TRUE(SendStateMessage(dispatcher, State(7), 0, kOnStateEnter));
    ASSERT_EQ(2u, s_Deliveries.size());
    EXPECT_EQ(101, s_Deliveries[0].instanceID);
    EXPECT_EQ(102, s_Deliveries[1].instanceID);
    EXPECT_EQ(21, s_Deliveries[0].slot);
    EXPECT_TRUE(s_Deliveries[0].isStateMessage);
    EXPECT_EQ(7, s_Deliveries[0].fullPath);

    s_Deliveries.clear();
    EXPECT_TRUE(SendStateMessage(dispatcher, State(7), 1, kOnStateEnter)) << "the same key0 on another layer";
    ASSERT_EQ(1u, s_Deliveries.size());
    EXPECT_EQ(103, s_Deliveries[0].instanceID);
    EXPECT_EQ(1, s_Deliveries[0].layerIndex);

    s_Deliveries.clear();
    EXPECT_TRUE(SendStateMachineMessage(dispatcher, 9, 0, kOnStateMachineEnter));
    ASSERT_EQ(1u, s_Deliveries.size());
    EXPECT_FALSE(s_Deliveries[0].isStateMessage);
    EXPECT_EQ(9u, s_Deliveries[0].pathID);

    s_Deliveries.clear();
    // Both behaviours are found but neither has the exit slot, so the result tells whether
    // something was called, not whether the range exists.
    EXPECT_FALSE(SendStateMessage(dispatcher, State(7), 0, kOnStateExit)) << "no behaviour has the method";
    EXPECT_TRUE(s_Deliveries.empty());
}

TEST_F(DispatchFixture, TheControllerPlayableEndsTheArgumentsOfMethodsThatTakeIt)
{
    AttachFour();
    // The playable is passed when a method takes one parameter more than its kind needs. Three
    // parameters therefore mean no playable for a state method but a playable for a machine
    // method, which has no state info.
    s_Behaviours[101].parameterCounts = {{21, 3}};
    s_Behaviours[102].parameterCounts = {{21, 4}};
    s_Behaviours[104].parameterCounts = {{26, 2}, {27, 3}};
    SendStateMessage(dispatcher, State(7), 0, kOnStateEnter);
    SendStateMachineMessage(dispatcher, 9, 0, kOnStateMachineEnter);
    SendStateMachineMessage(dispatcher, 9, 0, kOnStateMachineExit);
    // Deliveries 0 and 1 come from the state message, 2 from machine enter and 3 from machine
    // exit.
    ASSERT_EQ(4u, s_Deliveries.size());
    EXPECT_FALSE(s_Deliveries[0].withPlayable) << "three-parameter state method";
    EXPECT_TRUE(s_Deliveries[1].withPlayable) << "four-parameter state method";
    EXPECT_FALSE(s_Deliveries[2].withPlayable) << "two-parameter machine method";
    EXPECT_TRUE(s_Deliveries[3].withPlayable) << "three-parameter machine method";
}

TEST_F(DispatchFixture, AnUnknownCodeWarnsOncePerBehaviourAndCallsNothing)
{
    AttachFour();
    s_Behaviours[101].parameterCounts = {{21, 3}};
    s_Behaviours[102].parameterCounts = {{21, 3}};
    LogCapture log;
    // Code 3 combines two bits and has no slot. The run for state 7 on layer 0 holds 101 and 102,
    // hence two warnings and no call.
    EXPECT_FALSE(SendStateMessage(dispatcher, State(7), 0, 3));
    EXPECT_TRUE(s_Deliveries.empty());
    EXPECT_EQ(2u, log.CountContaining("Unknow Message ID: 3"));
    for (const LogCapture::Entry& entry : log.Entries())
        EXPECT_NE(0, entry.mode & kLogModeWarning);
}

TEST_F(DispatchFixture, AnExceptionDoesNotStopTheRangeButInvalidatingTheControllerDoes)
{
    AttachFour();
    // 105 is appended to ids at position 4 but placed third in the run through indices, giving
    // 101, 102, 105. The inserted entry pushes the other two runs back by one, so their first
    // values become 3 and 4.
    controller.ids.push_back(105);
    controller.ranges[0].count = 3;
    controller.indices = {0, 1, 4, 2, 3};
    controller.ranges[1].first = 3;
    controller.ranges[2].first = 4;
    for (int32_t id : {101, 102, 105})
        s_Behaviours[id].parameterCounts = {{21, 3}};
    // Makes Invoke return false for the first behaviour. The send still answers true and reaches
    // the two after it.
    s_Behaviours[101].throws = true;
    EXPECT_TRUE(SendStateMessage(dispatcher, State(7), 0, kOnStateEnter));
    EXPECT_EQ(3u, s_Deliveries.size()) << "the throwing behaviour does not stop the others";

    s_Deliveries.clear();
    s_Behaviours[101].throws = false;
    // 102 is second of three, so a dispatch that tests validity between calls ends with two
    // deliveries and 105 is not reached.
    s_Behaviours[102].destroysAnimator = true;
    SendStateMessage(dispatcher, State(7), 0, kOnStateEnter);
    ASSERT_EQ(2u, s_Deliveries.size()) << "the animator destroyed by the second behaviour";
    EXPECT_EQ(102, s_Deliveries[1].instanceID);
    EXPECT_FALSE(IsDispatcherValid(dispatcher));
}

TEST_F(DispatchFixture, IndicesBeyondTheListAndGoneBehavioursAreSkipped)
{
    AttachFour();
    // Index 9 points past the four IDs, so 101 drops out while 102 still gets its message.
    controller.indices = {9, 1, 2, 3};
    s_Behaviours[102].parameterCounts = {{21, 3}};
    EXPECT_TRUE(SendStateMessage(dispatcher, State(7), 0, kOnStateEnter));
    ASSERT_EQ(1u, s_Deliveries.size());
    EXPECT_EQ(102, s_Deliveries[0].instanceID);

    s_Deliveries.clear();
    // The run now claims entries 3 to 7 of a list of four. The one entry that exists leads to 104,
    // which is erased below, so no behaviour is left to call.
    controller.ranges[0].first = 3;
    controller.ranges[0].count = 5;
    s_Behaviours.erase(104);
    EXPECT_FALSE(SendStateMessage(dispatcher, State(7), 0, kOnStateEnter)) << "a run past the index list";
    EXPECT_TRUE(s_Deliveries.empty());
}

TEST_F(DispatchFixture, NothingRunsWithoutTheBehaviourSeam)
{
    AttachFour();
    // 101 would receive this message if the hooks were set, so the empty result comes from their
    // absence.
    s_Behaviours[101].parameterCounts = {{21, 3}};
    SetPlayableScriptingHooks(nullptr);
    EXPECT_FALSE(SendStateMessage(dispatcher, State(7), 0, kOnStateEnter));
    EXPECT_TRUE(s_Deliveries.empty());
}
}
