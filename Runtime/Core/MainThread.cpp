#include "Runtime/Core/MainThread.h"

#include <atomic>
#include <unistd.h>

static std::atomic<pid_t> s_MainThreadID{0};

static pid_t CurrentThreadID()
{
    // One system call per thread, not per question.
    static thread_local pid_t s_ThreadID = gettid();
    return s_ThreadID;
}

void SetCurrentThreadAsMainThread()
{
    s_MainThreadID.store(CurrentThreadID(), std::memory_order_release);
}

pid_t GetMainThreadID()
{
    pid_t recorded = s_MainThreadID.load(std::memory_order_acquire);
    return recorded != 0 ? recorded : getpid();
}

bool CurrentThreadIsMainThread()
{
    return CurrentThreadID() == GetMainThreadID();
}
