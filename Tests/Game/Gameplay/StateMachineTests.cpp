/*
 * Checks how the state machine moves from one state to the next. The tests build a machine, add
 * states to it and call Step by hand; a state ends when Finish sets its fields or when its own
 * timer or branch ends it, and a later look at the active list shows what took its place. Step
 * returns true once no active state is left. Time advances through RunFrames, so a test that waits
 * has to run a frame between steps.
 */
#include <gtest/gtest.h>

#include "Game/GameTime.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/StateMachine.h"
#include "Tests/Game/Gameplay/GameplayFixture.h"

namespace gameplay
{
class StateMachineTest : public GameplayTest
{
public:
    void TearDown() override
    {
        // The time scale is static and one test sets it to zero, so it is put back here or later
        // tests would run with time stopped.
        FrameTime::timeScale = 1.0f;
        GameplayTest::TearDown();
    }
    // An empty state the test finishes with `result` once it is active.
    static void Finish(FsmEmptyState* state, int32_t result)
    {
        state->finished = true;
        state->stateResult = result;
    }
};

TEST_F(StateMachineTest, NextStatesFollowTheResult)
{
    FsmState* state = FsmEmptyState::New();
    FsmState* good = state->AddSuccessState(FsmEmptyState::New());
    FsmState* bad = state->AddFailureState(FsmEmptyState::New());
    // Result 0 picks the success list and 1 the failure list. Other values, shown by 2 and -1,
    // give a null list and not an empty one, so callers must test for null.
    const struct
    {
        int32_t result;
        FsmState* next;
    } rows[] = {{0, good}, {1, bad}, {2, nullptr}, {-1, nullptr}};
    for (const auto& row : rows)
    {
        state->stateResult = row.result;
        covane::ListObject* next = state->GetNextStates();
        if (row.next == nullptr)
            EXPECT_EQ(nullptr, next) << row.result;
        else
        {
            ASSERT_NE(nullptr, next);
            ASSERT_EQ(1, next->_size);
            EXPECT_EQ(row.next, *static_cast<FsmState**>(covane::ListElementAddress(next, 0)));
        }
    }
}

TEST_F(StateMachineTest, AStateOfResultTwoLeavesNothingInItsPlace)
{
    FsmStateMachine* machine = FsmStateMachine::New(false);
    auto* state = static_cast<FsmEmptyState*>(machine->AddStateLast(FsmEmptyState::New()));
    // Both lists are filled, so an empty machine afterwards can only come from the result of 2 and
    // not from a lack of successors.
    state->AddSuccessState(FsmEmptyState::New());
    state->AddFailureState(FsmEmptyState::New());
    EXPECT_FALSE(machine->Step());
    Finish(state, 2);
    EXPECT_TRUE(machine->Step());
    EXPECT_EQ(0, machine->GetActiveCount());
}

TEST_F(StateMachineTest, TwoSuccessStatesTakeTheDoneStatesPlaceAndTheLastIsUpdatedAtOnce)
{
    FsmStateMachine* machine = FsmStateMachine::New(false);
    auto* first = static_cast<FsmEmptyState*>(machine->AddStateLast(FsmEmptyState::New()));
    // The finished state sits in the middle, so the test can tell replacing in place from adding
    // at the end: first, s, last becomes first, a, b, last.
    auto* s = static_cast<FsmEmptyState*>(machine->AddStateLast(FsmEmptyState::New()));
    auto* last = static_cast<FsmEmptyState*>(machine->AddStateLast(FsmEmptyState::New()));
    auto* a = static_cast<FsmEmptyState*>(s->AddSuccessState(FsmEmptyState::New()));
    auto* b = static_cast<FsmEmptyState*>(s->AddSuccessState(FsmEmptyState::New()));
    machine->Step();
    Finish(s, 0);
    EXPECT_FALSE(machine->Step());
    ASSERT_EQ(4, machine->GetActiveCount());
    EXPECT_EQ(first, machine->ActiveAt(0));
    EXPECT_EQ(a, machine->ActiveAt(1));
    EXPECT_EQ(b, machine->ActiveAt(2));
    EXPECT_EQ(last, machine->ActiveAt(3));
    // Entered both; only B was updated in that step.
    EXPECT_FALSE(a->entered);
    EXPECT_TRUE(b->entered);
    machine->Step();
    EXPECT_TRUE(a->entered);
}

TEST_F(StateMachineTest, ASingleStepMachineUpdatesOnlyItsFirstState)
{
    FsmStateMachine* machine = FsmStateMachine::New(true);
    auto* first = static_cast<FsmEmptyState*>(machine->AddStateLast(FsmEmptyState::New()));
    auto* second = static_cast<FsmEmptyState*>(machine->AddStateLast(FsmEmptyState::New()));
    machine->Step();
    EXPECT_TRUE(first->entered);
    EXPECT_FALSE(second->entered);
    auto* front = static_cast<FsmEmptyState*>(machine->AddStateFirst(FsmEmptyState::New()));
    // The new front state now holds the one place that is updated. The second state still waits,
    // since neither state ahead of it has finished.
    machine->Step();
    EXPECT_TRUE(front->entered);
    EXPECT_FALSE(second->entered);
}

TEST_F(StateMachineTest, ATimedStateEndsOnRealTimeWhateverTheTimeScale)
{
    RunFrames(1);
    FrameTime::timeScale = 0.0f;
    FsmStateMachine* machine = FsmStateMachine::New(false);
    machine->AddStateLast(FsmTimedState::New(0.5f));
    // Read before the first Step, so the measured wait also covers the step that enters the state.
    const float start = Game::GameTime::GetRealtimeSinceStartup();
    int32_t frames = 0;
    // The frame limit keeps a state that never ends from hanging the test; the bounds below would
    // then fail instead.
    while (!machine->Step() && frames < 200)
    {
        RunFrames(1);
        ++frames;
    }
    const float waited = Game::GameTime::GetRealtimeSinceStartup() - start;
    EXPECT_GE(waited, 0.5f);
    // The slack is 2/64, or 0.03125 seconds, so the wait must fall from 0.5 up to but not
    // including 0.53125.
    EXPECT_LT(waited, 0.5f + 2.0f / 64.0f);
}

TEST_F(StateMachineTest, AFailedStateIsRetriedAfterItsWait)
{
    FsmStateMachine* machine = FsmStateMachine::New(false);
    auto* work = static_cast<FsmEmptyState*>(machine->AddStateLast(FsmEmptyState::New()));
    FsmSequenceState::RetryAfter(work, 0.1f);
    RunFrames(1);
    Finish(work, 1);
    machine->Step();
    ASSERT_EQ(1, machine->GetActiveCount());
    // The one active state is now a different one that stands in for the wait. The loop below
    // steps until the same work object is back, for at most 20 frames.
    EXPECT_NE(work, machine->ActiveAt(0));
    for (int32_t frame = 0; frame < 20 && machine->ActiveAt(0) != work; ++frame)
    {
        RunFrames(1);
        machine->Step();
    }
    EXPECT_EQ(work, machine->ActiveAt(0));
    // Entered afresh.
    EXPECT_FALSE(work->finished);
}

TEST_F(StateMachineTest, ABranchStateIsDoneAtOnceWithSuccess)
{
    FsmStateMachine* machine = FsmStateMachine::New(false);
    FsmState* branch = machine->AddStateLast(FsmBranchState::New(nullptr));
    FsmState* after = branch->AddSuccessState(FsmEmptyState::New());
    // False although the branch is already done, because its success state took its place within
    // this same step and is still active.
    EXPECT_FALSE(machine->Step());
    ASSERT_EQ(1, machine->GetActiveCount());
    EXPECT_EQ(after, machine->ActiveAt(0));
}
}
