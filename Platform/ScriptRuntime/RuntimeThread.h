#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/ScriptRuntime/ScriptObject.h"

// Attaching native threads to the runtime. An attached thread is known to
// the collector (its stack and registers are scanned) and has a managed
// System.Threading.Thread object. The main thread is attached by Initialize.
//
// Thread safety: each call acts on the calling thread; the per-thread state
// is thread-local and the collector's registration is its own.
namespace covane
{
struct AppDomain;

struct Thread : Object
{
    int32_t managedThreadId;
    void* nativeHandle;
    static constexpr const char* kScriptTypeName = "System.Threading.Thread";

    // Blocks the calling thread for `milliseconds` (0 gives up the rest of
    // its time slice); a negative time raises ArgumentOutOfRangeException.
    static void Sleep(int32_t milliseconds);
};

// Attaches the calling thread to the domain and answers its thread object;
// the existing one when already attached. Null, logged, when the runtime
// does not run or the domain is null.
Thread* ThreadAttach(AppDomain* domain);
// Detaches the calling thread; `thread` must be its own thread object
// (another thread's is refused with a logged error). A thread that ends
// while attached is detached as it ends.
void ThreadDetach(Thread* thread);
// The calling thread's thread object, null when not attached.
Thread* ThreadCurrent();
bool CurrentThreadIsAttached();

namespace detail
{
// The current runtime generation, and the one the calling thread is attached
// in (0: none): a plain per-thread word, so that the check every runtime call
// makes reads it directly.
extern std::atomic<uint32_t> g_Generation;
extern __thread uint32_t t_AttachedGeneration;
inline bool CallingThreadAttachedFast()
{
    return t_AttachedGeneration != 0 && t_AttachedGeneration == g_Generation.load(std::memory_order_relaxed);
}

// Called by Initialize and Shutdown.
bool AttachInitialThread();
void DetachAllOnShutdown();
uint32_t RuntimeGeneration();
}
}
