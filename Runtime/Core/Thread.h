#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <time.h>

// Scheduling priority of an engine thread. There is no 3; any value other
// than 1, 2 and 4 behaves as 0.
enum ThreadPriority
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4,
};

// An engine thread: around its entry function it sets up and tears down the
// memory manager's per-thread state, and it names itself. The destructor does
// nothing to the system thread: owners call WaitForExit first. A Thread can be
// run again once it was joined.
//
// Thread safety: the owner calls Run, WaitForExit, SetPriority and SetName.
// SignalQuit, IsQuitSignaled and IsRunning work from any thread; the entry
// function polls IsQuitSignaled. Once IsRunning turns false the thread itself
// no longer touches the object.
class Thread
{
public:
    typedef uint32_t (*EntryFunction)(void* userData);
    // The system call that creates a thread (pthread_create's signature).
    typedef int (*CreateFunction)(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument);

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts `entry(userData)` on a new thread. `stackSize` 0 takes the system
    // default; smaller sizes than the system minimum are raised to it. The
    // processor mask is recorded; this platform does not apply it.
    // False, with a logged error, when the system refuses the thread: then the
    // thread is not running, its handle stays null and `entry` never runs.
    bool Run(EntryFunction entry, void* userData, size_t stackSize = 0, uint32_t processorMask = 0);
    bool IsRunning() const { return m_Running.load(); }

    // Raises the quit flag first when asked to and the thread runs, then joins
    // it. Called by the thread on itself it logs the self-join and returns
    // without joining.
    void WaitForExit(bool signalQuit = false);
    void SignalQuit() { m_ShouldQuit.store(true); }
    bool IsQuitSignaled() const { return m_ShouldQuit.load(); }

    // Stores the priority and, while the thread runs, applies it at once.
    // Nothing happens when it equals the current one.
    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return m_Priority; }
    // The scheduler priority the thread had when it was created (0 until then).
    int GetDefaultPriority() const { return m_DefaultPriority; }

    // Borrows `name`, which must outlive the thread; the thread takes it when
    // it starts. Null: unnamed.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }

    bool IsCurrentThread() const;

    // Sleeps the calling thread once; an interrupting signal ends the sleep.
    static void Sleep(double seconds);
    // What Sleep asks the system for: whole seconds and the whole
    // microseconds of the rest, as nanoseconds.
    static timespec GetSleepRequest(double seconds);
    static pthread_t GetCurrentThreadID() { return pthread_self(); }
    // Names the calling thread; the system keeps the first 15 bytes. Null does nothing.
    static void SetCurrentThreadName(const char* name);
    // The scheduler priority for `priority` given the policy's range and the
    // priority the thread was created with.
    static int MapPriority(ThreadPriority priority, int minPriority, int maxPriority, int defaultPriority);
    // The time-sharing policy (SCHED_OTHER or SCHED_BATCH) that stands for
    // `priority`, whose priority range is empty: batched below normal.
    static int TimeSharingPolicyFor(ThreadPriority priority);
    // Replaces pthread_create, to provoke failures; null restores it.
    static void SetCreateFunctionForTests(CreateFunction create);

private:
    static void* EntryPoint(void* argument);
    int Create(size_t stackSize, uint32_t processorMask);
    void ApplyPriority();
    void ApplyTimeSharingPriority(int policy);
    // False for a self-join, which leaves the handle alone.
    bool Join();
    const char* NameForLog() const { return m_Name != nullptr ? m_Name : ""; }

    pthread_t m_Thread;
    int m_DefaultPriority;
    uint32_t m_ProcessorMask;
    void* m_UserData;
    EntryFunction m_EntryFunction;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_ShouldQuit;
    ThreadPriority m_Priority;
    const char* m_Name;
};
