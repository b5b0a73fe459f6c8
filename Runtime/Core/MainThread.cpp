/*
 * Stores one process-wide main thread ID beside a thread-local cache of each thread's own kernel
 * ID.
 */
#include "Runtime/Core/MainThread.h"

#include <atomic>
#include <unistd.h>

std::atomic<pid_t> mainthread_detail::g_MainThreadID{0};

pid_t mainthread_detail::AskCurrentThreadID()
{
    // One system call per thread, not per question.
    t_ThreadID = gettid();
    return t_ThreadID;
}

static pid_t CurrentThreadID()
{
    const pid_t known = mainthread_detail::t_ThreadID;
    return known != 0 ? known : mainthread_detail::AskCurrentThreadID();
}

void SetCurrentThreadAsMainThread()
{
    mainthread_detail::g_MainThreadID.store(CurrentThreadID(), std::memory_order_release);
}

pid_t GetMainThreadID()
{
    pid_t recorded = mainthread_detail::g_MainThreadID.load(std::memory_order_acquire);
    // Zero is no thread's ID, so it marks that nothing is recorded yet and the process ID answers
    // instead.
    return recorded != 0 ? recorded : getpid();
}
