/*
 * Runs whole player-loop frames on a fixed test clock and checks when the director is called and
 * what time its graphs receive. Setup swaps the nine director hooks for wrappers that log a short
 * name to s_Log and then call the saved original from s_Director, so the director still does its
 * work. Two warm-up frames are run and their log discarded before each test body starts.
 */
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/EventManager.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Tests/Runtime/Animator/DirectorTestSupport.h"
#include "Tests/Support/PlayerLoopFrames.h"

namespace
{
// The test clock: frames of 1/16 s, fixed steps of 1/32 s.
constexpr double kFrame = 1.0 / 16.0;
// One frame holds two fixed steps. Both lengths are powers of two, so sums of them are exact in
// floating point and times can be compared for equality.
constexpr float kFixedStep = 1.0f / 32.0f;

std::vector<std::string> s_Log;
// The original hooks, indexed by loop entry. Entries that are not the director's stay null.
PlayerLoopHook s_Director[PlayerLoopHooks::kEntryCount];

const char* HookName(int entry)
{
    switch (entry)
    {
        case PlayerLoopHooks::kDirectorPrepareFrame: return "prepare";
        case PlayerLoopHooks::kDirectorFixedStep: return "fixed";
        case PlayerLoopHooks::kDirectorFixedUpdate: return "phase0";
        case PlayerLoopHooks::kDirectorAfterFixedPhysics: return "phase1";
        case PlayerLoopHooks::kDirectorUpdate: return "phase2";
        case PlayerLoopHooks::kDirectorBeforeAnimation: return "phase3";
        case PlayerLoopHooks::kDirectorAfterAnimation: return "phase4";
        case PlayerLoopHooks::kDirectorLateUpdate: return "phase5";
        case PlayerLoopHooks::kDirectorBeforeRender: return "phase6";
        default: return "?";
    }
}

// Logs the director's hook, then runs it.
template<int kEntry>
void RecordDirectorHook()
{
    // The entry is a template argument because a hook takes no parameters and cannot be told which
    // one it is.
    s_Log.push_back(HookName(kEntry));
    s_Director[kEntry]();
}

// Saves the originals, then installs the wrappers. The hooks must hold the director's own
// functions at this point: wrapping twice would save a wrapper as its own original, and it would
// call itself without end.
template<int... kEntries>
void WrapDirectorHooks(std::integer_sequence<int, kEntries...>)
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    ((s_Director[kEntries] = hooks.entries[kEntries]), ...);
    ((hooks.entries[kEntries] = &RecordDirectorHook<kEntries>), ...);
}

class DirectorPlayerLoopTests : public DirectorTest
{
protected:
    void SetUp() override
    {
        DirectorTest::SetUp();
        s_Log.clear();
        // A failed start ends the setup here, before any hook is wrapped.
        ASSERT_NO_FATAL_FAILURE(m_Frames.Start());
        WrapDirectorHooks(std::integer_sequence<int, PlayerLoopHooks::kDirectorPrepareFrame,
            PlayerLoopHooks::kDirectorFixedStep, PlayerLoopHooks::kDirectorFixedUpdate,
            PlayerLoopHooks::kDirectorAfterFixedPhysics, PlayerLoopHooks::kDirectorUpdate,
            PlayerLoopHooks::kDirectorBeforeAnimation, PlayerLoopHooks::kDirectorAfterAnimation,
            PlayerLoopHooks::kDirectorLateUpdate, PlayerLoopHooks::kDirectorBeforeRender>());
        // The clock's first frames after a reset do not step as the later ones do.
        Frame();
        Frame();
        s_Log.clear();
    }

    void TearDown() override
    {
        // No frame may go through the wrappers after this, as they would call a null pointer.
        for (PlayerLoopHook& hook : s_Director)
            hook = nullptr;
        DirectorTest::TearDown();
        // One test stops the world, and that state would carry over into the next test.
        SetWorldPlaying(true);
        m_Frames.Stop();
    }

    void Frame() { m_Frames.Frame(); }

    PlayerLoopFrames m_Frames{kFrame, kFixedStep};
};
}

TEST_F(DirectorPlayerLoopTests, AFrameWithTwoFixedStepsCallsTheHooksInOrder)
{
    Frame();
    // The fixed group appears twice because 1/16 s holds two steps of 1/32 s.
    const std::vector<std::string> expected = {"prepare", "fixed", "phase0", "phase1", "fixed", "phase0", "phase1",
        "phase2", "phase3", "phase4", "phase5", "phase6"};
    EXPECT_EQ(s_Log, expected);
}

TEST_F(DirectorPlayerLoopTests, AWorldNotPlayingRunsNoFixedStepsAndNoAnimationPhases)
{
    SetWorldPlaying(false);
    Frame();
    // The fixed group drops out together with phases 3 and 4, the two around animation.
    const std::vector<std::string> expected = {"prepare", "phase2", "phase5", "phase6"};
    EXPECT_EQ(s_Log, expected);
}

TEST_F(DirectorPlayerLoopTests, FrameDataAfterThreeFrames)
{
    TestPlayer* player = NewPlayer();
    RecordingPlayable* root = NewNode();
    // Played after the warm-up frames, so the graph counts from zero: three frames give id 3, time
    // 0.1875 and previous time 0.125.
    player->Play(root, nullptr);
    for (int i = 0; i < 3; ++i)
        Frame();
    const DirectorFrameData& frame = player->GetGraph()->frame;
    EXPECT_EQ(frame.frameId, 3);
    EXPECT_DOUBLE_EQ(frame.time, 3 * kFrame);
    EXPECT_DOUBLE_EQ(frame.previousTime, 2 * kFrame);
    EXPECT_EQ(frame.timeScale, 1.0f);
    EXPECT_EQ(frame.ticks, 0u);
    EXPECT_EQ(frame.tickRate, 0u);
    EXPECT_EQ(frame.previousTicks, 0u);
    EXPECT_EQ(root->lastFrameId, 3);
    EXPECT_EQ(player->GetTime(), 3 * kFrame);
}

TEST_F(DirectorPlayerLoopTests, EachModeAdvancesByItsOwnClock)
{
    m_Frames.Time().SetTimeScale(0.5f);
    // This frame passes at the new scale before any player exists, so it adds nothing to their
    // times.
    Frame();
    // perFrame is the graph time gained in one loop frame, and framesPerFrame how far its frame id
    // moves. For the scaled case that is 1/32 s and 1, so two frames give 1/16 s and id 2.
    const struct { int mode; int phase; double perFrame; int framesPerFrame; const char* name; } cases[] = {
        {kDirectorTimeUpdateGameTime, 2, kFrame * 0.5, 1, "scaled"},
        {kDirectorTimeUpdateGameTimeDefault, 4, kFrame * 0.5, 1, "scaled, phase 4"},
        {kDirectorTimeUpdateUnscaledGameTime, 2, kFrame, 1, "unscaled"},
        {kDirectorTimeUpdateManual, 2, 0.0, 0, "manual"},
        // Phase 0 steps with the fixed clock, whatever the mode: at scale 0.5
        // one fixed step of 1/32 s falls in each frame.
        {kDirectorTimeUpdateUnscaledGameTime, 0, kFixedStep, 1, "fixed step"},
    };
    std::vector<TestPlayer*> players;
    for (const auto& c : cases)
    {
        TestPlayer* player = NewPlayer();
        player->mode = c.mode;
        player->phase = c.phase;
        player->Play(NewNode(), nullptr);
        players.push_back(player);
    }
    for (int i = 0; i < 2; ++i)
        Frame();
    for (size_t i = 0; i < players.size(); ++i)
    {
        const DirectorFrameData& frame = players[i]->GetGraph()->frame;
        EXPECT_DOUBLE_EQ(frame.time, 2 * cases[i].perFrame) << cases[i].name;
        EXPECT_EQ(frame.frameId, 2 * cases[i].framesPerFrame) << cases[i].name;
        // A manual graph is not advanced by the loop, so no time scale is expected in its data.
        if (cases[i].mode != kDirectorTimeUpdateManual)
        {
            EXPECT_EQ(frame.timeScale, 0.5f) << cases[i].name;
        }
    }
    // Of the five graphs, the phase 0 one is on the fixed-step list, the manual one is on neither,
    // and the other three are prepared per frame.
    EXPECT_EQ(Director().GetFixedStepGraphs().size(), 1u);
    EXPECT_EQ(Director().GetPrepareFrameGraphs().size(), 3u);
}
