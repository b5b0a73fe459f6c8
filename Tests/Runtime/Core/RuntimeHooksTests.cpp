/*
 * Checks the hooks through which optional modules and callbacks take part in the runtime. A fake
 * stereo module gives scripted answers and logs its calls, so both the resulting pause state and
 * the order of the questions can be compared. The current module and the remembered pause state
 * are global, so the pause test sets them for each case and resets them at the end.
 */
#include "Runtime/Core/RuntimeHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Tests/Support/LogCapture.h"

namespace
{
class TestStereoModule : public IStereoDisplayModule
{
public:
    TestStereoModule(int enabled, int active, int keepRunning) : m_Enabled(enabled), m_Active(active), m_KeepRunning(keepRunning) {}
    int IsEnabled() override { m_Calls += "enabled "; return m_Enabled; }
    int IsActive() override { m_Calls += "active "; return m_Active; }
    int ShouldKeepRunning() override { m_Calls += "keep "; return m_KeepRunning; }
    void OnPause() override { m_Calls += "pause "; }
    // Each call appends its name and a space, so the expected strings in the table need the
    // trailing space too.
    std::string m_Calls;

private:
    int m_Enabled, m_Active, m_KeepRunning;
};

int s_Sum = 0;
void AddThree(int a, int b, int c) { s_Sum += a + b + c; }
void AddProduct(int a, int b, int c) { s_Sum += a * b * c; }
}

TEST(RuntimeHooksTests, PauseAdjustmentFollowsTheModulesAnswers)
{
    // A module takes part only if IsEnabled gives exactly 1 and IsActive is not 0; otherwise the
    // state passes through unchanged. A nonzero ShouldKeepRunning then forces 0 and forgets the
    // remembered state. If it is 0, OnPause is called, a nonzero state is remembered and returned,
    // and state 0 returns what was remembered: 2 remembered and 0 passed in gives 2.
    const struct
    {
        const char* name;
        bool module;
        int enabled, active, keepRunning;
        int remembered, state;
        int result, rememberedAfter;
        const char* calls;
    } cases[] = {
        {"no module", false, 1, 1, 0, 2, 2, 2, 2, ""},
        {"no module, running", false, 1, 1, 0, 2, 0, 0, 2, ""},
        {"disabled", true, 0, 1, 0, 2, 0, 0, 2, "enabled "},
        {"enabled is not exactly 1", true, 2, 1, 0, 0, 2, 2, 0, "enabled "},
        {"inactive", true, 1, 0, 0, 0, 2, 2, 0, "enabled active "},
        {"keeps running", true, 1, 1, 1, 2, 2, 0, 0, "enabled active keep "},
        {"keeps running, nothing remembered", true, 1, 1, 5, 0, 0, 0, 0, "enabled active keep "},
        {"pause is remembered", true, 1, 1, 0, 0, 2, 2, 2, "enabled active keep pause "},
        {"running reports the remembered pause", true, 1, 1, 0, 2, 0, 2, 2, "enabled active keep pause "},
        {"running with nothing remembered", true, 1, 1, 0, 0, 0, 0, 0, "enabled active keep pause "},
    };
    for (const auto& c : cases)
    {
        TestStereoModule module(c.enabled, c.active, c.keepRunning);
        SetStereoDisplayModule(c.module ? &module : nullptr);
        ClearRememberedPauseState();
        if (c.remembered != 0)
        {
            // Remember a state through a module that pauses.
            TestStereoModule pausing(1, 1, 0);
            SetStereoDisplayModule(&pausing);
            AdjustPauseStateForStereoDevice(c.remembered);
            // `pausing` dies at the end of this block, so the hook must be pointed away from it
            // here. Its calls went to its own log, which leaves the log of `module` empty for the
            // comparison.
            SetStereoDisplayModule(c.module ? &module : nullptr);
        }
        EXPECT_EQ(c.result, AdjustPauseStateForStereoDevice(c.state)) << c.name;
        EXPECT_EQ(c.rememberedAfter, GetRememberedPauseState()) << c.name;
        EXPECT_EQ(c.calls, module.m_Calls) << c.name;
    }
    SetStereoDisplayModule(nullptr);
    ClearRememberedPauseState();
}

TEST(RuntimeHooksTests, ThreeArgumentCallbackArrayRefusesThe65thRegistration)
{
    CallbackArray3<int, int, int> callbacks;
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(callbacks.Register(i % 2 ? &AddThree : &AddProduct)) << i;
    // The capture starts after the 64 accepted registrations, so the one message counted comes
    // from the refused call.
    LogCapture log;
    EXPECT_FALSE(callbacks.Register(&AddThree));
    EXPECT_EQ(1u, log.CountContaining("Callback registration failed. Increase kMaxCallback."));
    EXPECT_EQ(64, callbacks.Count());
    // The same function may be registered many times, and this removes a single entry: of 32
    // AddProduct entries 31 remain. Slot 0 held one of them and is filled again, so no gap is
    // left.
    callbacks.Unregister(&AddProduct);
    EXPECT_EQ(63, callbacks.Count());
    EXPECT_EQ(&AddThree, callbacks[0]);
    s_Sum = 0;
    callbacks.Invoke(1, 2, 3);
    // 1 + 2 + 3 and 1 * 2 * 3 are both 6, so the sum of 378 stands for 63 calls.
    EXPECT_EQ(32 * 6 + 31 * 6, s_Sum);
}

TEST(RuntimeHooksTests, StaticListHeadStartsLinkedToItself)
{
    // An empty circular list has a head that points at itself in both directions, so linking the
    // first node needs no null check.
    EXPECT_EQ(&g_RuntimeStaticListHead, g_RuntimeStaticListHead.prev);
    EXPECT_EQ(&g_RuntimeStaticListHead, g_RuntimeStaticListHead.next);
    EXPECT_EQ(-7, EmptyInitializeStep(-7));
}
