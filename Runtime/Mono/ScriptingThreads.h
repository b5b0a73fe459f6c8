#pragma once

#include <cstdint>

#include "Runtime/Mono/ScriptingObject.h"

// Threads and the script runtime. The counted attach serves callbacks that
// arrive on threads of their own (audio kit, game service, platform
// services): a table of 4 entries {thread, runtime thread, count}; a fifth
// concurrent thread is not attached.
//
// Thread safety: every call acts on the calling thread. One recursive
// mutex, made by a static initialiser, guards the table.

// The calling thread's runtime thread; null when it is not attached.
ScriptingThreadPtr ScriptingGetCurrentThread();
// Attaches the calling thread (answers its thread when already attached).
ScriptingThreadPtr ScriptingThreadAttach(ScriptingDomainPtr domain);
void ScriptingThreadDetach(ScriptingThreadPtr thread);

// Counted attach through the table: the calling thread's entry gains one;
// else a free entry is claimed and the thread attached. Null when all four
// entries belong to other threads, or the runtime refused the attach.
ScriptingThreadPtr ScriptingAttachThread(ScriptingDomainPtr domain);
// Takes one from the calling thread's entry; at 0 the thread is detached
// and the entry freed. False when the thread had no entry.
bool ScriptingDetachThread();

// Attaches for its lifetime on threads other than the main thread.
class ScriptingThreadAttachScope
{
public:
    explicit ScriptingThreadAttachScope(ScriptingDomainPtr domain);
    ~ScriptingThreadAttachScope();
    ScriptingThreadAttachScope(const ScriptingThreadAttachScope&) = delete;
    ScriptingThreadAttachScope& operator=(const ScriptingThreadAttachScope&) = delete;

    // Null when nothing was attached (main thread, or a full table).
    ScriptingThreadPtr GetThread() const { return m_Thread; }

private:
    ScriptingThreadPtr m_Thread;
};

// The table's view of the runtime, replaceable so that the table can be
// tested without starting the collector. Null puts the runtime's calls back.
typedef ScriptingThreadPtr (*ScriptingAttachFunction)(ScriptingDomainPtr domain);
typedef void (*ScriptingDetachFunction)(ScriptingThreadPtr thread);
void SetScriptingThreadAttachFunctions(ScriptingAttachFunction attach, ScriptingDetachFunction detach);

// Entries in use and the calling thread's count, for tests.
int ScriptingAttachedThreadEntryCount();
int ScriptingCurrentThreadAttachCount();

// Earlier name of the same call, kept for the object model's callers.
inline ScriptingThreadPtr ScriptingThreadCurrent()
{
    return ScriptingGetCurrentThread();
}
