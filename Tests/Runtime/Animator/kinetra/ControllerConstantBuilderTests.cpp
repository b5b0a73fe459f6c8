/*
 * Builds the sample controller descriptions into constants and checks the records that come out,
 * the blend data worked out in advance, the descriptions that are turned down and the freedom of a
 * finished constant to move. Each build places its records in a ChainedAllocator local to the
 * test, so no constant is freed by hand and none may be used after its heap is gone. Build answers
 * null for a description it refuses, which is why the tests assert on the pointer before following
 * it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/Animator/kinetra/ChainedAllocator.h"
#include "Runtime/Animator/kinetra/ControllerConstantBuilder.h"
#include "Runtime/Animator/kinetra/ControllerValidation.h"
#include "Runtime/Animator/kinetra/StateMachineConditions.h"
#include "Runtime/Animator/kinetra/WellKnownValueNames.h"
#include "SampleControllers.h"

using namespace kinetra;

namespace
{
TEST(ControllerConstantBuilder, BuildsTheSamplesIntoValidConstants)
{
    memory::ChainedAllocator heap;
    ControllerConstant* constant = ControllerConstantBuilder::Build(samples::TwoStateController(), heap);
    ASSERT_NE(nullptr, constant);
    EXPECT_TRUE(ValidateControllerConstant(*constant));
    ASSERT_EQ(1u, constant->m_StateMachines.size());
    const StateMachineConstant& machine = *constant->m_StateMachines[0];
    ASSERT_EQ(2u, machine.m_States.size());
    // The lookup takes either identifier of a state, the hash of its path within the machine or
    // that of its bare name, and gives back its index in m_States.
    EXPECT_EQ(0, FindStateByID(machine, StatePathID("Base", "A")));
    EXPECT_EQ(1, FindStateByID(machine, ValueNameHash("B")));
    const TransitionConstant& go = *machine.m_States[0]->m_Transitions[0];
    EXPECT_EQ(1u, go.m_DestinationState);
    EXPECT_FLOAT_EQ(0.25f, go.m_TransitionDuration);
    EXPECT_TRUE(go.m_FixedDuration);
    ASSERT_EQ(1u, go.m_Conditions.size());
    EXPECT_EQ(ValueNameHash("Go"), go.m_Conditions[0]->m_EventID);
    const ValueArrayConstant& parameters = *constant->m_Values.Get();
    ASSERT_EQ(1u, parameters.m_ValueArray.size());
    EXPECT_EQ((uint32_t)kTriggerType, parameters.m_ValueArray[0].m_Type);
    EXPECT_EQ(1u, constant->m_DefaultValues.Get()->m_BoolCount) << "triggers live in the bool array";

    ControllerConstant* blending = ControllerConstantBuilder::Build(samples::BlendingController(), heap);
    ASSERT_NE(nullptr, blending);
    EXPECT_EQ(2u, blending->m_Layers.size());
    EXPECT_EQ(1u, blending->m_DefaultValues.Get()->m_BoolValues.Get()[1]) << "Grounded defaults to true";
}

TEST(ControllerConstantBuilder, PrecomputesThePairArraysOf2dNodes)
{
    memory::ChainedAllocator heap;
    ControllerConstant* constant = ControllerConstantBuilder::Build(samples::BlendingController(), heap);
    ASSERT_NE(nullptr, constant);
    const StateConstant& strafe = *constant->m_StateMachines[0]->m_States[1];
    const Blend2dDataConstant& cartesian = *strafe.m_BlendTrees[0]->m_Nodes[0]->m_Blend2dData.Get();
    // The pair arrays are square tables laid out flat: entry n * i + j holds the step from child j
    // to child i. With three children the pair (1, 0) sits at index 3 and the pair (2, 0) at index
    // 6.
    const uint32_t n = 3;
    ASSERT_EQ(n * n, cartesian.m_ChildPairVectors.size());
    // Child 0 at (-1, 0), child 1 at (1, 0), child 2 at (0, 1).
    const float2& pair01 = cartesian.m_ChildPairVectors[n * 1 + 0];
    EXPECT_FLOAT_EQ(2.0f, pair01.x) << "p1 - p0";
    EXPECT_FLOAT_EQ(0.0f, pair01.y);
    // The two children lie 2 apart, so the stored value is 1 / (2 * 2) = 0.25; here the array
    // holds an inverse squared length.
    EXPECT_FLOAT_EQ(0.25f, cartesian.m_ChildPairAvgMagInvs[n * 1 + 0]) << "1 / |p1 - p0|^2";
    EXPECT_FLOAT_EQ(1.0f, cartesian.m_ChildMagnitudes[2]);
    ASSERT_EQ(n, cartesian.m_ChildNeighborLists.size());
    EXPECT_EQ(2u, cartesian.m_ChildNeighborLists[0]->m_Neighbors.size()) << "every other child";

    const Blend2dDataConstant& directional = *strafe.m_BlendTrees[1]->m_Nodes[0]->m_Blend2dData.Get();
    const float2& pair02 = directional.m_ChildPairVectors[n * 2 + 0];
    // (-1, 0) points at 180 degrees and (0, 1) at 90, so the turn is a quarter clockwise and the
    // sign negative. Both points have length 1, which makes the difference of magnitudes below
    // zero.
    EXPECT_NEAR(-(float)M_PI / 2.0f, pair02.x, 1e-5f) << "signed angle from (-1, 0) to (0, 1)";
    EXPECT_FLOAT_EQ(0.0f, pair02.y) << "(|p2| - |p0|) * 2 / (|p0| + |p2|)";
}

TEST(ControllerConstantBuilder, RefusesDescriptionsThatBreakTheConstantsRules)
{
    typedef std::function<void(ControllerDescription&)> Breakage;
    // Each breakage edits one otherwise valid description, so a refusal can be put down to that
    // single rule.
    const struct
    {
        const char* name;
        Breakage breakage;
    } cases[] = {
        {"destination beyond the states", [](ControllerDescription& d) { d.stateMachines[0].states[0].transitions[0].destination = 7; }},
        {"selector beyond the selectors", [](ControllerDescription& d) { d.stateMachines[0].states[0].transitions[0].destination = 30002; }},
        {"default state beyond the states", [](ControllerDescription& d) { d.stateMachines[0].defaultState = 5; }},
        {"layer of a missing machine", [](ControllerDescription& d) { d.layers[0].stateMachine = 3; }},
        {"motion set beyond the machine's", [](ControllerDescription& d) { d.layers[0].motionSet = 1; }},
        {"child before its parent", [](ControllerDescription& d) {
             // The reference reaches into the description itself, so assigning a new tree replaces
             // the state's motion. Pointing the root's second child at index 0 then makes the root
             // its own child, which breaks the rule that children come after their parent.
             auto& nodes = d.stateMachines[0].states[0].motions[0];
             nodes = samples::Tree1d("Go", {0, 1});
             nodes[0].children[1] = 0;
         }},
        {"thresholds not matching the children", [](ControllerDescription& d) {
             auto& nodes = d.stateMachines[0].states[0].motions[0];
             nodes = samples::Tree1d("Go", {0, 1});
             nodes[0].thresholds.pop_back();
         }},
        {"unknown parameter type", [](ControllerDescription& d) { d.parameters[0].type = 7; }},
    };
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        // A fresh sample for every case keeps one breakage from carrying over into the next.
        ControllerDescription description = samples::TwoStateController();
        entry.breakage(description);
        memory::ChainedAllocator heap;
        // Starts as null so that the last check proves the builder filled it in on refusal.
        const char* reason = nullptr;
        EXPECT_EQ(nullptr, ControllerConstantBuilder::Build(description, heap, &reason));
        EXPECT_NE(nullptr, reason);
    }
}

TEST(ControllerConstantBuilder, TheConstantIsOneBlockThatCanMove)
{
    // A first block of 65536 bytes is meant to hold the whole constant; were it spread over
    // several blocks, the distance measured below would not span it.
    memory::ChainedAllocator heap(1u << 16);
    ControllerConstant* constant = ControllerConstantBuilder::Build(samples::BlendingController(), heap);
    ASSERT_NE(nullptr, constant);
    const uint8_t* start = reinterpret_cast<const uint8_t*>(constant);
    // The root is the first record taken from the heap, so everything from it up to the
    // allocator's current position belongs to the constant.
    const size_t used = (size_t)(heap.GetCurrent() - start);
    std::vector<uint8_t> moved(used + 16);
    // Rounds the copy's start up to a multiple of 16. An address with remainder 5 moves on by 11
    // bytes; one with remainder 0 gives 16 % 16 = 0 and stays put. The 16 spare bytes above leave
    // room for the shift.
    uint8_t* aligned = moved.data() + ((16 - reinterpret_cast<uintptr_t>(moved.data()) % 16) % 16);
    std::memcpy(aligned, start, used);
    // Overwriting the original makes a reference that still led back to the old block read
    // garbage, instead of passing by finding the old records intact.
    std::memset(const_cast<uint8_t*>(start), 0xCD, used);
    const ControllerConstant& copy = *reinterpret_cast<const ControllerConstant*>(aligned);
    EXPECT_TRUE(ValidateControllerConstant(copy));
    EXPECT_EQ(3u, copy.m_StateMachines[0]->m_States.size());
    EXPECT_EQ(ValueNameHash("Speed"), copy.m_Values.Get()->m_ValueArray[0].m_ID);
}
}
