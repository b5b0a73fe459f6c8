#include "Runtime/Core/Thread.h"

#include <algorithm>
#include <cstring>
#include <limits.h>
#include <sched.h>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"

// Temporary stack of every thread but the main one.
static const size_t kThreadTempStackSize = 64 * 1024;
// Linux keeps 15 bytes of a thread name plus the terminator.
static const size_t kMaxSystemThreadName = 15;
static const pthread_t kNullThread = 0;

static Thread::CreateFunction s_CreateFunction = pthread_create;

Thread::Thread()
    : m_Thread(kNullThread)
    , m_DefaultPriority(0)
    , m_ProcessorMask(0)
    , m_UserData(nullptr)
    , m_EntryFunction(nullptr)
    , m_Running(false)
    , m_ShouldQuit(false)
    , m_Priority(kNormalPriority)
    , m_Name(nullptr)
{
}

Thread::~Thread()
{
}

bool Thread::Run(EntryFunction entry, void* userData, size_t stackSize, uint32_t processorMask)
{
    m_ShouldQuit.store(false);
    m_EntryFunction = entry;
    m_UserData = userData;
    m_Running.store(true);
    int result = Create(stackSize, processorMask);
    if (result == 0)
        return true;
    // Nothing will ever clear the flag otherwise, and pollers would wait forever.
    m_Running.store(false);
    char buffer[128];
    LogError(FormatString("Thread '%s' could not be created: %s", NameForLog(), strerror_r(result, buffer, sizeof(buffer))));
    return false;
}

int Thread::Create(size_t stackSize, uint32_t processorMask)
{
    m_DefaultPriority = 0;
    m_ProcessorMask = processorMask;

    pthread_attr_t attributes;
    pthread_attr_t* attributesToUse = nullptr;
    if (stackSize != 0)
    {
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, std::max(stackSize, size_t(PTHREAD_STACK_MIN)));
        attributesToUse = &attributes;
    }
    // The handle is written before the new thread starts, so the thread can
    // compare itself with it (self-join).
    int result = s_CreateFunction(&m_Thread, attributesToUse, EntryPoint, this);
    if (attributesToUse != nullptr)
        pthread_attr_destroy(attributesToUse);
    if (result != 0)
    {
        m_Thread = kNullThread;
        return result;
    }

    int policy;
    sched_param parameters;
    if (pthread_getschedparam(m_Thread, &policy, &parameters) == 0)
        m_DefaultPriority = parameters.sched_priority;
    if (m_Priority != kNormalPriority)
        ApplyPriority();
    return 0;
}

void* Thread::EntryPoint(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    GetMemoryManager().ThreadInitialize(kThreadTempStackSize);
    // Processor affinity would be applied here; this platform leaves the
    // scheduler free (the mask stays recorded).
    SetCurrentThreadName(thread->m_Name);
    uint32_t result = thread->m_EntryFunction(thread->m_UserData);
    thread->m_Running.store(false);
    // The owner may free the Thread from here on.
    GetMemoryManager().ThreadCleanup();
    return reinterpret_cast<void*>(uintptr_t(result));
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    if (!Join())
        return;
    m_Running.store(false);
}

bool Thread::Join()
{
    if (m_Thread != kNullThread && pthread_equal(m_Thread, pthread_self()))
    {
        // Joining would deadlock, and dropping the handle would leave the
        // owner nothing to join while this thread still uses the object.
        LogError(FormatString("***Thread '%s' tried to join itself!***", NameForLog()));
        return false;
    }
    if (m_Thread != kNullThread)
    {
        int result = pthread_join(m_Thread, nullptr);
        if (result != 0)
            LogError(FormatString("Error joining threads: %d", result));
    }
    m_Thread = kNullThread;
    return true;
}

bool Thread::IsCurrentThread() const
{
    return m_Thread != kNullThread && pthread_equal(m_Thread, pthread_self());
}

void Thread::SetPriority(ThreadPriority priority)
{
    if (priority == m_Priority)
        return;
    m_Priority = priority;
    if (IsRunning() && m_Thread != kNullThread)
        ApplyPriority();
}

int Thread::MapPriority(ThreadPriority priority, int minPriority, int maxPriority, int defaultPriority)
{
    switch (priority)
    {
    case kHighPriority:
        return maxPriority;
    case kNormalPriority:
        return defaultPriority;
    case kBelowNormalPriority:
        return minPriority + (defaultPriority - minPriority) / 2;
    default:
        return minPriority;
    }
}

void Thread::ApplyPriority()
{
    int policy;
    sched_param parameters;
    if (pthread_getschedparam(m_Thread, &policy, &parameters) != 0)
        return;
    if (policy == SCHED_OTHER || policy == SCHED_BATCH)
    {
        ApplyTimeSharingPriority(policy);
        return;
    }
    int target = MapPriority(m_Priority, sched_get_priority_min(policy), sched_get_priority_max(policy), m_DefaultPriority);
    if (target == parameters.sched_priority)
        return;
    parameters.sched_priority = target;
    pthread_setschedparam(m_Thread, policy, &parameters);
}

int Thread::TimeSharingPolicyFor(ThreadPriority priority)
{
    return priority == kNormalPriority || priority == kHighPriority ? SCHED_OTHER : SCHED_BATCH;
}

void Thread::ApplyTimeSharingPriority(int policy)
{
    // The time-sharing policy's priority range is 0..0, so a priority can
    // only be said through the policy: a thread below normal runs batched,
    // which keeps the processor's weight but never preempts the running
    // thread when it wakes. Job workers woken for a short loop then take idle
    // processors instead of throwing the main thread or the renderer's
    // threads off theirs. Moving between the two needs no privilege.
    const int target = TimeSharingPolicyFor(m_Priority);
    if (target == policy)
        return;
    sched_param parameters;
    parameters.sched_priority = 0;
    pthread_setschedparam(m_Thread, target, &parameters);
}

timespec Thread::GetSleepRequest(double seconds)
{
    // Whole seconds in single precision: truncation, and one step down first
    // for negative values (which the system then refuses: no sleep).
    float single = float(seconds);
    if (single < 0.0f)
        single -= 0.99999994f;
    int64_t whole = int64_t(single);
    int64_t microseconds = int64_t((seconds - double(whole)) * 1000000.0);
    // Rounding to single precision can carry the whole part past `seconds`
    // (2.9999999 becomes 3); a negative rest would make the system refuse the
    // whole sleep.
    microseconds = std::clamp<int64_t>(microseconds, 0, 999999);
    timespec request;
    request.tv_sec = time_t(whole);
    request.tv_nsec = long(microseconds * 1000);
    return request;
}

void Thread::Sleep(double seconds)
{
    timespec request = GetSleepRequest(seconds);
    nanosleep(&request, nullptr);
}

void Thread::SetCurrentThreadName(const char* name)
{
    if (name == nullptr)
        return;
    char systemName[kMaxSystemThreadName + 1];
    strncpy(systemName, name, kMaxSystemThreadName);
    systemName[kMaxSystemThreadName] = '\0';
    pthread_setname_np(pthread_self(), systemName);
}

void Thread::SetCreateFunctionForTests(CreateFunction create)
{
    s_CreateFunction = create != nullptr ? create : pthread_create;
}
