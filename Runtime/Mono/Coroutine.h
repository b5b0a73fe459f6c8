#pragma once

#include <cstdint>

#include "Runtime/Core/LinkedList.h"
#include "Runtime/Mono/ScriptingObject.h"

class AsyncOperation;
class MonoBehaviour;
class Object;

// The engine's record of one running script coroutine: a script enumerator
// that its behaviour steps over several frames. Each step calls MoveNext and
// reads Current; the value yielded decides what resumes the next step (a
// delayed call, another coroutine finishing, an asynchronous operation).
//
// Every pending source of a resumption holds one reference: the step in
// progress, a queued continuation (its clean-up releases), a waiter link, an
// awaited operation's completion callback. The record is finished when the
// count reaches zero and deleted then, unless a script-side Coroutine object
// still refers to it: then its finaliser (CleanupCoroutine) deletes it.
//
// Thread safety: main thread (the runtime runs finalisers there, inside its
// pending-finaliser pass).
struct Coroutine
{
    Coroutine();
    ~Coroutine();
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    // Links in the behaviour's list of coroutines.
    ListNode<Coroutine> m_CoroutineListNode;
    ScriptingObjectPtr m_CoroutineEnumerator;
    ScriptingGCHandle m_CoroutineEnumeratorGCHandle;
    // The script method that produced the enumerator; null when the
    // coroutine was started from an enumerator.
    ScriptingMethod m_StartedByMethod;
    ScriptingMethod m_MoveNext;
    ScriptingMethod m_Current;
    // Null once the coroutine was stopped.
    MonoBehaviour* m_Behaviour;
    int32_t m_RefCount;
    bool m_HasScriptWrapper;
    bool m_IsFinished;
    Coroutine* m_WaitingFor;      // this one waits for m_WaitingFor
    Coroutine* m_ContinueWhenFinished;  // the waiter, resumed when this one ends
    AsyncOperation* m_AsyncOperation;   // retained while awaited

    bool IsInList() const { return m_CoroutineListNode.IsInList(); }

    // One step: MoveNext, then the yielded value's resumption.
    static void Run(Coroutine* record);
    static void ProcessCoroutineCurrent(Coroutine* record, ScriptingObjectPtr value);
    // The continuation's callback: runs the step when `object` is still the
    // record's behaviour, else logs "Coroutine continue failure".
    static void ContinueCoroutine(Object* object, void* userData);
    // Drops one reference; at zero the record finishes.
    static void Release(Coroutine* record);
    static void ReleaseCallback(void* userData) { Release(static_cast<Coroutine*>(userData)); }
    // Detaches from the behaviour (stopping).
    static void RemoveFromList(Coroutine* record);

    // The script handle of `record` was finalised: the record is freed once
    // its coroutine has ended, or only loses its handle mark while it runs.
    // Null does nothing.
    static void CleanupCoroutine(Coroutine* record);
};
