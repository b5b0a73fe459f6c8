/*
 * Tests a callback list of fixed capacity: call order, removal, the limit of 64 entries and the
 * passing of arguments. A, B and C each append their letter to the shared s_Trace. Invoked()
 * clears it, runs the list and returns the letters, so the order of calls can be compared as a
 * string.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/CallbackArray.h"
#include "Tests/Support/LogCapture.h"

namespace
{
std::string s_Trace;
void A() { s_Trace += "A"; }
void B() { s_Trace += "B"; }
void C() { s_Trace += "C"; }
void Other() {}

std::string Invoked(const CallbackArray<void (*)()>& callbacks)
{
    s_Trace.clear();
    callbacks.Invoke();
    return s_Trace;
}
}

TEST(CallbackArrayTests, UnregisterRemovesTheFirstMatchAndKeepsOrder)
{
    CallbackArray<void (*)()> callbacks;
    EXPECT_TRUE(callbacks.Register(A));
    callbacks.Register(B);
    callbacks.Register(C);
    callbacks.Unregister(B);
    EXPECT_EQ(2, callbacks.Count());
    EXPECT_EQ("AC", Invoked(callbacks));
    // The list is now A, C, A. Taking out the first match leaves CA; taking out the last would
    // leave AC.
    callbacks.Register(A);
    callbacks.Unregister(A);
    EXPECT_EQ("CA", Invoked(callbacks));
    // Other was not registered, so its removal must change neither order nor count.
    callbacks.Unregister(Other);
    EXPECT_EQ("CA", Invoked(callbacks));
    EXPECT_EQ(2, callbacks.Count());
}

TEST(CallbackArrayTests, TheSixtyFifthRegistrationIsRefused)
{
    CallbackArray<void (*)()> callbacks;
    // Only entry 0 is A, so the trace must be one A followed by 63 Bs.
    for (int i = 0; i < 64; ++i)
        callbacks.Register(i == 0 ? A : B);
    LogCapture log;
    EXPECT_FALSE(callbacks.Register(C));
    EXPECT_EQ(64, callbacks.Count());
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("Callback registration failed. Increase kMaxCallback.", log.Entries()[0].message);
    EXPECT_EQ(1, log.Entries()[0].mode);
    std::string trace = Invoked(callbacks);
    EXPECT_EQ('A', trace[0]);
    EXPECT_EQ(std::string::npos, trace.find('C'));
    EXPECT_EQ(64u, trace.size());
}

TEST(CallbackArrayTests, ArgumentsReachEveryCallback)
{
    // Static, so the lambdas can reach it without a capture; only captureless lambdas convert to
    // plain function pointers. The sum is 2 + 10 * 2 = 22.
    static int s_Sum = 0;
    CallbackArray<void (*)(int)> callbacks;
    callbacks.Register([](int v) { s_Sum += v; });
    callbacks.Register([](int v) { s_Sum += 10 * v; });
    callbacks.Invoke(2);
    EXPECT_EQ(22, s_Sum);
}
