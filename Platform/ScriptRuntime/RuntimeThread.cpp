/*
 * Ties native threads to the script runtime by registering them with the collector where needed
 * and giving each a managed thread object held by handle. Attachment is thread-local state stamped
 * with a shared generation number, and it counts only while that stamp matches and the runtime
 * runs. Detaching, by call or at thread end, undoes just what attaching did. Shutdown advances the
 * generation, which voids the other threads' attachments.
 */
#include "Platform/ScriptRuntime/RuntimeThread.h"

#define GC_THREADS
#include <gc.h>

#include <atomic>
#include <pthread.h>

#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Core/LogAssert.h"

namespace covane
{
namespace detail
{
// Starts at 1 so that the zero in a new thread's word does not match and the thread reads as
// unattached.
std::atomic<uint32_t> g_Generation{1};
__thread uint32_t t_AttachedGeneration = 0;
}

namespace
{
using detail::t_AttachedGeneration;

// Each Initialize starts a generation; attachments of an earlier one are void.
std::atomic<uint32_t>& s_Generation = detail::g_Generation;
std::atomic<int32_t> s_NextThreadId{1};

// The thread object is held by handle: thread_local memory is not scanned.
struct ThreadState
{
    uint32_t generation = 0;
    GCHandle thread = kNoGCHandle;
    bool registeredByUs = false;
    // A thread that ends while attached is detached here: the collector
    // would otherwise go on stopping and scanning a thread that is gone.
    ~ThreadState();
};
thread_local ThreadState t_State;

bool StateValid()
{
    return t_AttachedGeneration == s_Generation.load(std::memory_order_relaxed) && IsRunning();
}

Thread* MakeThreadObject()
{
    Thread* thread = static_cast<Thread*>(NewObject(ClassFromFullName(Thread::kScriptTypeName)));
    if (thread == nullptr)
        return nullptr;
    thread->managedThreadId = s_NextThreadId.fetch_add(1);
    thread->nativeHandle = reinterpret_cast<void*>(pthread_self());
    return thread;
}

Thread* AttachCalling()
{
    // A thread the collector already knows keeps its registration, and registeredByUs stays as it
    // was, so a later detach unregisters only what was registered here.
    if (!GC_thread_is_registered())
    {
        GC_stack_base base;
        if (GC_get_stack_base(&base) != GC_SUCCESS)
        {
            LogError("Could not find the stack of a thread attaching to the script runtime");
            return nullptr;
        }
        GC_register_my_thread(&base);
        t_State.registeredByUs = true;
    }
    GCHandleFree(t_State.thread);
    // Attached from here on, so the thread object may be allocated.
    t_State.generation = s_Generation.load();
    t_AttachedGeneration = t_State.generation;
    t_State.thread = kNoGCHandle;
    Thread* thread = MakeThreadObject();
    t_State.thread = GCHandleNew(thread);
    return thread;
}

void DetachCalling();

ThreadState::~ThreadState()
{
    // The flag is tested as well as the handle because a thread can be registered and yet have no
    // thread object. After an explicit detach both are clear and nothing is done twice.
    if (thread != kNoGCHandle || registeredByUs)
        DetachCalling();
}

void DetachCalling()
{
    GCHandleFree(t_State.thread);
    t_State.thread = kNoGCHandle;
    t_State.generation = 0;
    t_AttachedGeneration = 0;
    if (t_State.registeredByUs)
    {
        t_State.registeredByUs = false;
        GC_unregister_my_thread();
    }
}
}

Thread* ThreadAttach(AppDomain* domain)
{
    if (!IsRunning() || domain == nullptr)
    {
        LogError("Thread attach refused: the script runtime is not running or no domain was given");
        return nullptr;
    }
    // Attaches are not counted: a repeated one answers the same object, and a single detach ends
    // them all.
    if (StateValid())
        return ThreadCurrent();
    return AttachCalling();
}

void ThreadDetach(Thread* thread)
{
    if (thread == nullptr)
        return;
    if (t_State.thread == kNoGCHandle || GCHandleGetTarget(t_State.thread) != thread)
    {
        LogError("Thread detach refused: the thread object is not the calling thread's");
        return;
    }
    DetachCalling();
}

Thread* ThreadCurrent()
{
    return StateValid() ? static_cast<Thread*>(GCHandleGetTarget(t_State.thread)) : nullptr;
}

bool CurrentThreadIsAttached()
{
    return StateValid();
}

namespace detail
{
bool AttachInitialThread()
{
    return AttachCalling() != nullptr;
}

void DetachAllOnShutdown()
{
    DetachCalling();
    // Other threads' state cannot be reached from here, so moving the number on voids it: a thread
    // attached in generation 1 compares 1 with 2 and must attach again.
    s_Generation.fetch_add(1);
}

uint32_t RuntimeGeneration()
{
    return s_Generation.load();
}
}
}
