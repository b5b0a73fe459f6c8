/*
 * Checks that each wait on a Semaphore uses up one signal, that Reset drops pending signals, and
 * that a POSIX signal handler does not end a wait. Each test parks a thread in WaitForSignal,
 * sleeps long enough for a wrong early wake to show in an atomic flag, then signals and joins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>

#include "Runtime/Core/Semaphore.h"
#include "Runtime/Core/Thread.h"

TEST(SemaphoreTests, EachSignalReleasesOneWait)
{
    Semaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();

    // Both signals are used up by now, so this waiter has to block until the next Signal.
    std::atomic<bool> woke(false);
    std::thread waiter([&] {
        semaphore.WaitForSignal();
        woke.store(true);
    });
    Thread::Sleep(0.02);
    EXPECT_FALSE(woke.load());
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(woke.load());
}

TEST(SemaphoreTests, ResetStartsAgainFromZero)
{
    Semaphore semaphore;
    semaphore.Signal();
    semaphore.Reset();
    std::atomic<bool> woke(false);
    std::thread waiter([&] {
        semaphore.WaitForSignal();
        woke.store(true);
    });
    Thread::Sleep(0.02);
    EXPECT_FALSE(woke.load()) << "the signal before Reset was kept";
    semaphore.Signal();
    waiter.join();
}

namespace
{
std::atomic<int> s_HandlerRuns(0);

void CountSignal(int)
{
    s_HandlerRuns.fetch_add(1);
}
}

// A handler running on the waiting thread interrupts sem_wait with EINTR; the
// wait must go on until the semaphore itself is signalled.
TEST(SemaphoreTests, SignalHandlerDoesNotEndTheWait)
{
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, &previous));
    s_HandlerRuns.store(0);

    Semaphore semaphore;
    std::atomic<bool> started(false);
    std::atomic<bool> woke(false);
    std::thread waiter([&] {
        started.store(true);
        semaphore.WaitForSignal();
        woke.store(true);
    });
    while (!started.load())
        Thread::Sleep(0.001);
    // Several sends with pauses between them: started is set before WaitForSignal, so the first
    // one may arrive before the thread blocks.
    for (int i = 0; i < 5; ++i)
    {
        Thread::Sleep(0.005);
        pthread_kill(waiter.native_handle(), SIGUSR1);
    }
    // pthread_kill does not wait for the handler, so wait for one run before judging woke.
    while (s_HandlerRuns.load() == 0)
        Thread::Sleep(0.001);
    Thread::Sleep(0.02);
    EXPECT_FALSE(woke.load());

    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(woke.load());
    // Pending instances of a standard signal merge, so five sends can give fewer than five runs.
    EXPECT_GE(s_HandlerRuns.load(), 1);
    sigaction(SIGUSR1, &previous, nullptr);
}
