#pragma once

#include <atomic>

#include <sys/types.h>

// Records the calling thread as the main thread (the process-level
// initialisation does this once, on the thread that starts the engine).
void SetCurrentThreadAsMainThread();
// The kernel thread ID of the main thread.
pid_t GetMainThreadID();

namespace mainthread_detail
{
extern std::atomic<pid_t> g_MainThreadID;
// The calling thread's kernel ID, asked of the system once per thread.
inline thread_local pid_t t_ThreadID = 0;
pid_t AskCurrentThreadID();
}

// True on the recorded main thread; before one is recorded, on the thread
// whose thread ID is the process ID (the thread that ran main). Inline:
// object look-ups ask it on every dereference.
inline bool CurrentThreadIsMainThread()
{
    pid_t current = mainthread_detail::t_ThreadID;
    if (current == 0)
        current = mainthread_detail::AskCurrentThreadID();
    const pid_t recorded = mainthread_detail::g_MainThreadID.load(std::memory_order_acquire);
    return recorded != 0 ? current == recorded : current == GetMainThreadID();
}
