/*
 * Counts runtime attaches per thread, so that nested callbacks attach once and detach with the
 * last release. A small table ties each thread's identity to its runtime thread and count;
 * ScriptingAttachThread and ScriptingDetachThread must be paired on the same thread, which
 * ScriptingThreadAttachScope does by its lifetime. One mutex guards the table and the replaceable
 * attach and detach functions.
 */
#include "Runtime/Mono/ScriptingThreads.h"

#include <pthread.h>

#include "Platform/ScriptRuntime/RuntimeThread.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/Mutex.h"

namespace
{
constexpr int kAttachEntryCount = 4;

struct AttachEntry
{
    uintptr_t thread;  // 0: free
    ScriptingThreadPtr handle;
    int32_t count;
};

// Made by a static initialiser, destroyed at exit; guards the table.
Mutex s_AttachMutex;
AttachEntry s_AttachEntries[kAttachEntryCount];
ScriptingAttachFunction s_Attach = nullptr;
ScriptingDetachFunction s_Detach = nullptr;

uintptr_t CurrentThreadIdentity()
{
    return static_cast<uintptr_t>(pthread_self());
}

AttachEntry* FindEntry(uintptr_t self)
{
    for (AttachEntry& entry : s_AttachEntries)
        if (entry.thread == self)
            return &entry;
    return nullptr;
}
}

ScriptingThreadPtr ScriptingGetCurrentThread()
{
    return covane::ThreadCurrent();
}

ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain)
{
    return covane::ThreadAttach(domain);
}

void ScriptingThreadDetach(ScriptingThreadPtr thread)
{
    covane::ThreadDetach(thread);
}

void SetScriptingThreadAttachFunctions(ScriptingAttachFunction attach, ScriptingDetachFunction detach)
{
    // Swap only while the table is empty: an entry attached earlier would be detached through the
    // new function.
    MutexAutoLock lock(s_AttachMutex);
    s_Attach = attach;
    s_Detach = detach;
}

ScriptingThreadPtr ScriptingAttachThread(ScriptingDomainPtr domain)
{
    MutexAutoLock lock(s_AttachMutex);
    uintptr_t self = CurrentThreadIdentity();
    // The caller's own entry first, wherever it is: claiming a free entry
    // ahead of it would give one thread two entries.
    if (AttachEntry* own = FindEntry(self))
    {
        ++own->count;
        return own->handle;
    }
    // Free entries carry thread 0, so the same lookup finds one.
    AttachEntry* free = FindEntry(0);
    if (free == nullptr)
        return nullptr;
    ScriptingThreadPtr handle = s_Attach != nullptr ? s_Attach(domain) : ScriptingThreadAttach(domain);
    // The entry is written only after a successful attach, so a refusal leaves it free.
    if (handle == nullptr)
        return nullptr;
    *free = AttachEntry{self, handle, 1};
    return handle;
}

bool ScriptingDetachThread()
{
    MutexAutoLock lock(s_AttachMutex);
    AttachEntry* own = FindEntry(CurrentThreadIdentity());
    if (own == nullptr)
        return false;
    // After two attaches the first detach leaves 1 and keeps the handle; the second reaches 0 and
    // detaches.
    if (--own->count == 0)
    {
        if (s_Detach != nullptr)
            s_Detach(own->handle);
        else
            ScriptingThreadDetach(own->handle);
        *own = AttachEntry{0, nullptr, 0};
    }
    return true;
}

int ScriptingAttachedThreadEntryCount()
{
    MutexAutoLock lock(s_AttachMutex);
    int used = 0;
    for (const AttachEntry& entry : s_AttachEntries)
        used += entry.thread != 0;
    return used;
}

int ScriptingCurrentThreadAttachCount()
{
    MutexAutoLock lock(s_AttachMutex);
    AttachEntry* own = FindEntry(CurrentThreadIdentity());
    return own != nullptr ? own->count : 0;
}

ScriptingThreadAttachScope::ScriptingThreadAttachScope(ScriptingDomainPtr domain) : m_Thread(nullptr)
{
    if (!CurrentThreadIsMainThread())
        m_Thread = ScriptingAttachThread(domain);
}

ScriptingThreadAttachScope::~ScriptingThreadAttachScope()
{
    // Without this test a main-thread scope could take one from a counted attach made elsewhere on
    // that thread.
    if (m_Thread != nullptr)
        ScriptingDetachThread();
}
