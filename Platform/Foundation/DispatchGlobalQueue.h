#pragma once

#include <functional>

// The process's global concurrent queue of default priority: each block runs
// on a pooled thread, at once (a block never waits for another one to end, so
// a block may hold its thread as long as it needs). A thread that finished
// its block waits for the next one a while before it ends, so a burst of
// short blocks reuses a few threads.
// Thread safety: any thread.
class DispatchGlobalQueue
{
public:
    typedef std::function<void()> Block;
    static void Async(Block block);
    // Threads alive in the pool (running a block or idle), for tests.
    static int GetThreadCount();
    // Waits up to `timeoutSeconds` for every queued and running block to
    // end, then ends the idle threads and joins every thread the pool
    // started: what they freed is freed before this returns. The process's
    // shutdown calls it before the engine's allocators go. False, with the
    // late threads still running, when the time ran out. Blocks added later
    // start threads of their own again.
    static bool Drain(double timeoutSeconds);
};
