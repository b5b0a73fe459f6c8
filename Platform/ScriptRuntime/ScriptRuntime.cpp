#include "Platform/ScriptRuntime/ScriptRuntime.h"

#define GC_THREADS
#include <gc.h>
#include <gc/javaxfc.h>

#include <atomic>
#include <csignal>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/FinalizeAll.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/RuntimeThread.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"

namespace covane
{
namespace detail
{
std::atomic<bool> g_Running{false};
}

namespace
{
bool s_CollectorStarted = false;
GCHandle s_RootDomain = kNoGCHandle;
int32_t s_UnhandledPolicy = 0;
MetaVector<MetaString>* s_CommandLine = nullptr;
MetaString* s_DataDirectory = nullptr;
MetaString* s_ConfigDirectory = nullptr;
thread_local bool t_RefusalLogged = false;

void StartCollector()
{
    if (s_CollectorStarted)
        return;
    // Finalisers wait for RunPendingFinalizers, so they never run on an
    // allocating thread in the middle of engine code.
    GC_set_finalize_on_demand(1);
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer holds an asynchronous signal back until its thread next
    // enters the C library, and a thread that only allocates script objects
    // (the collector's own thread-local lists) or waits on a lock the
    // collecting thread holds may not for seconds: the collector gives up
    // stopping it ("Signals delivery fails constantly"). A signal the
    // sanitizer takes for a synchronous one reaches its handler at once;
    // nothing here raises SIGSYS otherwise.
    GC_set_suspend_signal(SIGSYS);
#endif
    // The collecting thread marks alone. Helper threads (one per processor
    // by default) must all be woken for each collection and the collector
    // waits for the last of them: with the few MiB a game's scripts keep
    // alive, that hand-off costs more than the marking it shares, and on a
    // busy machine the collection waits for helpers the scheduler has not
    // yet run (a 1 MiB heap took three times as long with twelve as with
    // one). GC_MARKERS in the environment still sets another count.
    GC_set_markers_count(1);
    GC_INIT();
    GC_allow_register_threads();
    s_CollectorStarted = true;
}

void FreeReflectionHandle(Class* klass, void*)
{
    GCHandleFree(klass->reflectionHandle);
    klass->reflectionHandle = kNoGCHandle;
}

MetaString& Stored(MetaString*& slot)
{
    if (slot == nullptr)
        slot = KEMRA_NEW(MetaString, kMemMono)();
    return *slot;
}
}

bool Initialize(const char* rootDomainName)
{
    if (detail::g_Running.load())
    {
        LogError("The script runtime is already running");
        return false;
    }
    StartCollector();
    EnsureMetadata();
    detail::g_Running.store(true);
    if (!detail::AttachInitialThread())
    {
        detail::g_Running.store(false);
        LogError("The script runtime could not attach its first thread");
        return false;
    }
    AppDomain* domain = static_cast<AppDomain*>(NewObject(ClassFromFullName(AppDomain::kScriptTypeName)));
    if (domain == nullptr)
    {
        detail::DetachAllOnShutdown();
        detail::g_Running.store(false);
        LogError("The script runtime could not make its root domain");
        return false;
    }
    domain->friendlyName = StringNew(rootDomainName != nullptr ? rootDomainName : "");
    s_RootDomain = GCHandleNew(domain);
    return true;
}

void Shutdown()
{
    if (!detail::g_Running.load())
    {
        LogError("The script runtime is not running; nothing to shut down");
        return;
    }
    detail::DestroyLiveCoroutineFrames();
    GCHandleFree(s_RootDomain);
    s_RootDomain = kNoGCHandle;
    ForEachClass(FreeReflectionHandle, nullptr);
    detail::DetachAllOnShutdown();
    detail::g_Running.store(false);
}

bool IsRunning()
{
    return detail::g_Running.load();
}

const char* GetRuntimeVersion()
{
    return kRuntimeVersion;
}

AppDomain* GetRootDomain()
{
    return detail::g_Running.load() ? static_cast<AppDomain*>(GCHandleGetTarget(s_RootDomain)) : nullptr;
}

void SetUnhandledExceptionPolicy(int32_t policy)
{
    s_UnhandledPolicy = policy;
}

int32_t GetUnhandledExceptionPolicy()
{
    return s_UnhandledPolicy;
}

void SetCommandLine(int argc, const char* const* argv)
{
    if (s_CommandLine == nullptr)
        s_CommandLine = KEMRA_NEW(MetaVector<MetaString>, kMemMono)();
    s_CommandLine->clear();
    for (int i = 0; i < argc; ++i)
        s_CommandLine->push_back(argv[i] != nullptr ? argv[i] : "");
}

int GetCommandLineCount()
{
    return s_CommandLine != nullptr ? static_cast<int>(s_CommandLine->size()) : 0;
}

const char* GetCommandLineArgument(int index)
{
    if (index < 0 || index >= GetCommandLineCount())
        return nullptr;
    return (*s_CommandLine)[static_cast<size_t>(index)].c_str();
}

void SetDirectories(const char* dataDirectory, const char* configDirectory)
{
    Stored(s_DataDirectory) = dataDirectory != nullptr ? dataDirectory : "";
    Stored(s_ConfigDirectory) = configDirectory != nullptr ? configDirectory : "";
}

const char* GetDataDirectory()
{
    return Stored(s_DataDirectory).c_str();
}

const char* GetConfigDirectory()
{
    return Stored(s_ConfigDirectory).c_str();
}

void CollectGarbage()
{
    if (!CheckCallAllowed("garbage collection"))
        return;
    GC_gcollect();
}

int32_t RunPendingFinalizers()
{
    if (!CurrentThreadIsMainThread())
    {
        LogError("Script finalisers run on the main thread only; none run");
        return 0;
    }
    if (!s_CollectorStarted)
        return 0;
    return GC_invoke_finalizers();
}

void FinalizeAllObjects()
{
    if (!CurrentThreadIsMainThread())
    {
        LogError("Script finalisers run on the main thread only; none run");
        return;
    }
    if (s_CollectorStarted)
        GC_finalize_all();
}

bool detail::CheckCallAllowedSlow(const char* operation)
{
    if (CallingThreadAttachedFast() && g_Running.load(std::memory_order_acquire))
        return true;
    if (!detail::g_Running.load())
    {
        LogError(FormatString("The script runtime is not running; %s refused", operation));
        return false;
    }
    if (!CurrentThreadIsAttached())
    {
        if (!t_RefusalLogged)
        {
            t_RefusalLogged = true;
            LogError(FormatString("Thread not attached to the script runtime; %s refused", operation));
        }
        return false;
    }
    return true;
}
}
