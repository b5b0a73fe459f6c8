#include "Runtime/Mono/Coroutine.h"

#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoroutineHooks.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Serialize/AsyncOperation.h"

namespace
{
// Script-side yield instructions keep their one field right after the
// runtime's header: WaitForSeconds its seconds, Coroutine its record,
// AsyncOperation its native operation.
template<class T>
T FirstField(ScriptingObjectPtr object)
{
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + covane::kObjectHeaderSize);
}

constexpr int kContinueNextFrame = DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame;

void AddReference(Coroutine* record)
{
    ++record->m_RefCount;
}

// Queues the next step; the caller has taken the reference that the queued
// call's clean-up gives back. Without a delayed-call manager (the engine is
// shutting down) nothing can resume it: the reference goes back at once.
void QueueContinuation(Coroutine* record, float delay, int mode)
{
    DelayedCallManager* calls = GetDelayedCallManagerPtr();
    if (calls == nullptr)
    {
        Coroutine::Release(record);
        return;
    }
    const int32_t object = record->m_Behaviour != nullptr ? record->m_Behaviour->GetInstanceID() : 0;
    calls->CallDelayed(&Coroutine::ContinueCoroutine, object, delay, record, 0.0f, &Coroutine::ReleaseCallback, mode);
}

// Calls into the enumerator are logged against the behaviour, so a script
// exception names the component whose coroutine threw.
void PrepareEnumeratorCall(ScriptingInvocation& invocation, const Coroutine& record)
{
    invocation.object = record.m_CoroutineEnumerator;
    if (record.m_Behaviour != nullptr)
    {
        invocation.logContext = record.m_Behaviour->GetInstanceID();
        invocation.classContext = record.m_Behaviour->GetClass();
    }
}

bool MoveNext(const Coroutine& record, ScriptingObjectPtr* exception)
{
    ScriptingInvocation invocation(record.m_MoveNext);
    PrepareEnumeratorCall(invocation, record);
    return invocation.InvokeReturnsBool(exception, false);
}

// Reads Current and decides what resumes the next step.
void ProcessCurrent(Coroutine* record)
{
    ScriptingInvocation invocation(record->m_Current);
    PrepareEnumeratorCall(invocation, *record);
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr value = invocation.Invoke(&exception, false);
    if (exception != nullptr)
        return;
    if (value == nullptr)
    {
        AddReference(record);
        QueueContinuation(record, 0.0f, kContinueNextFrame);
        return;
    }
    Coroutine::ProcessCoroutineCurrent(record, value);
}
}

Coroutine::Coroutine()
    : m_CoroutineListNode(this)
    , m_CoroutineEnumerator(nullptr)
    , m_CoroutineEnumeratorGCHandle(0)
    , m_Behaviour(nullptr)
    , m_RefCount(0)
    , m_HasScriptWrapper(false)
    , m_IsFinished(false)
    , m_WaitingFor(nullptr)
    , m_ContinueWhenFinished(nullptr)
    , m_AsyncOperation(nullptr)
{
}

Coroutine::~Coroutine()
{
    // Normally already unlinked and without a handle (Release did both); a
    // record deleted otherwise must not leave its list pointing at it.
    m_CoroutineListNode.RemoveFromList();
    ScriptingGCHandleFree(m_CoroutineEnumeratorGCHandle);
}

void Coroutine::Run(Coroutine* record)
{
    AddReference(record);
    ScriptingObjectPtr exception = nullptr;
    const bool moved = MoveNext(*record, &exception) && exception == nullptr;

    const int32_t noted = record->m_RefCount;
    Release(record);
    // Everyone else let go during the step: the record is finished (and
    // possibly freed). An exception ends this coroutine only.
    if (noted == 1 || exception != nullptr)
        return;

    if (moved)
    {
        if (record->m_Behaviour != nullptr)
            ProcessCurrent(record);
        return;
    }

    if (Coroutine* waiter = record->m_ContinueWhenFinished)
    {
        waiter->m_WaitingFor = nullptr;
        record->m_ContinueWhenFinished = nullptr;
        if (waiter->m_Behaviour != nullptr)
            Run(waiter);
        Release(waiter);
    }
}

void Coroutine::ProcessCoroutineCurrent(Coroutine* record, ScriptingObjectPtr value)
{
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptingClassPtr klass = ScriptingObjectGetClass(value);

    if (ScriptingClassHasParent(klass, common.waitForSeconds))
    {
        AddReference(record);
        QueueContinuation(record, FirstField<float>(value), kContinueNextFrame);
        return;
    }
    if (ScriptingClassHasParent(klass, common.waitForFixedUpdate))
    {
        AddReference(record);
        QueueContinuation(record, 0.0f, DelayedCallManager::kRunFixedFrameRate);
        return;
    }
    if (ScriptingClassHasParent(klass, common.waitForEndOfFrame))
    {
        AddReference(record);
        QueueContinuation(record, -1.0f, DelayedCallManager::kEndOfFrame);
        return;
    }

    ScriptingManager* manager = GetScriptingManager();
    ScriptingClassPtr enumeratorInterface = manager != nullptr ? manager->GetCoreClasses().iEnumerator : nullptr;
    if (ScriptingClassIsSubclassOf(klass, enumeratorInterface))
    {
        // The reference is the wait's, or the continuation's when the nested
        // coroutine ends inside its first step.
        AddReference(record);
        Coroutine* nested = record->m_Behaviour->CreateCoroutine(value, ScriptingMethod());
        if (nested != nullptr)
        {
            nested->m_ContinueWhenFinished = record;
            record->m_WaitingFor = nested;
        }
        else
        {
            QueueContinuation(record, 0.0f, kContinueNextFrame);
        }
        return;
    }

    if (ScriptingClassHasParent(klass, common.coroutine))
    {
        Coroutine* other = FirstField<Coroutine*>(value);
        if (other != nullptr)
        {
            if (other->m_IsFinished)
            {
                ContinueCoroutine(record->m_Behaviour, record);
                return;
            }
            if (other->m_ContinueWhenFinished != nullptr)
            {
                LogString("Another coroutine is already waiting for this coroutine!\n"
                          "Currently only one coroutine can wait for another coroutine!",
                    0, __FILE__, __LINE__, kLogModeLog, record->m_Behaviour->GetInstanceID());
                return;
            }
            AddReference(record);
            other->m_ContinueWhenFinished = record;
            record->m_WaitingFor = other;
            return;
        }
        // A handle without a record waits like any other value.
    }

    const CoroutineHooks& hooks = GetCoroutineHooks();
    if (common.www != nullptr && hooks.callWhenWebRequestDone != nullptr && ScriptingClassHasParent(klass, common.www))
    {
        // The poller's call holds the wait's reference; it runs no earlier
        // than the next frame, so taking it afterwards is safe. A disposed
        // request resumes nothing: the coroutine ends here.
        if (hooks.callWhenWebRequestDone(value, &ContinueCoroutine, record->m_Behaviour, record, &ReleaseCallback))
            AddReference(record);
        return;
    }

    if (ScriptingClassHasParent(klass, common.asyncOperation))
    {
        AsyncOperation* operation = FirstField<AsyncOperation*>(value);
        if (operation != nullptr)
        {
            AddReference(record);
            if (operation->IsDone())
            {
                QueueContinuation(record, 0.0f, kContinueNextFrame);
                return;
            }
            if (operation->HasCompletionCallback())
            {
                LogString("This asynchronous operation is already being yielded from another coroutine. "
                          "An asynchronous operation can only be yielded once.",
                    0, __FILE__, __LINE__, kLogModeError, record->m_Behaviour->GetInstanceID());
                QueueContinuation(record, 0.0f, kContinueNextFrame);
                return;
            }
            operation->SetCompletionCallback(&ContinueCoroutine, record->m_Behaviour, record, &ReleaseCallback);
            if (record->m_AsyncOperation != nullptr)
                record->m_AsyncOperation->Release();
            record->m_AsyncOperation = operation;
            operation->Retain();
            return;
        }
    }

    AddReference(record);
    QueueContinuation(record, 0.0f, kContinueNextFrame);
}

void Coroutine::ContinueCoroutine(Object* object, void* userData)
{
    Coroutine* record = static_cast<Coroutine*>(userData);
    if (object != nullptr && static_cast<Object*>(record->m_Behaviour) == object)
        Run(record);
    else
        LogString("Coroutine continue failure", 0, __FILE__, __LINE__, kLogModeError,
            object != nullptr ? object->GetInstanceID() : 0);
}

void Coroutine::Release(Coroutine* record)
{
    // A finished record takes no more releases: clearing an awaited
    // operation's callback below runs its clean-up, which comes back here.
    if (record->m_IsFinished)
        return;
    if (--record->m_RefCount > 0)
        return;

    record->m_IsFinished = true;
    if (Coroutine* waiter = record->m_ContinueWhenFinished)
    {
        // The waiter is not resumed: it ends unless something else holds it.
        record->m_ContinueWhenFinished = nullptr;
        waiter->m_WaitingFor = nullptr;
        Release(waiter);
    }
    if (Coroutine* awaited = record->m_WaitingFor)
    {
        awaited->m_ContinueWhenFinished = nullptr;
        record->m_WaitingFor = nullptr;
    }
    record->m_CoroutineListNode.RemoveFromList();
    record->m_Behaviour = nullptr;
    if (AsyncOperation* operation = record->m_AsyncOperation)
    {
        record->m_AsyncOperation = nullptr;
        // Once the callback has run the operation is done and nobody else
        // sets one, so a callback still there is this record's.
        operation->CancelCompletionCallback();
        operation->Release();
    }
    ScriptingGCHandleFree(record->m_CoroutineEnumeratorGCHandle);
    record->m_CoroutineEnumeratorGCHandle = 0;
    record->m_CoroutineEnumerator = nullptr;
    if (!record->m_HasScriptWrapper)
        KEMRA_DELETE(record, kMemNewDelete);
}

void Coroutine::RemoveFromList(Coroutine* record)
{
    record->m_CoroutineListNode.RemoveFromList();
    record->m_Behaviour = nullptr;
    if (Coroutine* awaited = record->m_WaitingFor)
    {
        awaited->m_ContinueWhenFinished = nullptr;
        record->m_WaitingFor = nullptr;
        Release(record);
    }
    else if (AsyncOperation* operation = record->m_AsyncOperation)
    {
        // The pending completion holds the wait's reference; dropping it runs
        // its clean-up, which releases. A completion that already ran holds
        // nothing, and the operation itself stays retained until the record
        // finishes.
        if (operation->HasCompletionCallback())
            operation->CancelCompletionCallback();
    }
}

void Coroutine::CleanupCoroutine(Coroutine* record)
{
    if (record == nullptr || !record->m_HasScriptWrapper)
        return;
    if (record->m_RefCount <= 0)
    {
        if (record->IsInList())
        {
            LogError("coroutine->IsInList()");
            record->m_CoroutineListNode.RemoveFromList();
        }
        KEMRA_DELETE(record, kMemNewDelete);
        return;
    }
    // Still running: the last Release frees it.
    record->m_HasScriptWrapper = false;
}
