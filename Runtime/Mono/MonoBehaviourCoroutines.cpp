// No header of its own: part of MonoBehaviour, declared in Runtime/Mono/MonoBehaviour.h.
// The coroutines of a script component: starting them from a method or an
// enumerator, wrapping their records for scripts, and stopping them.

#include <cstring>

#include "Platform/ScriptRuntime/ScriptObject.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
bool IsStartedByMethodNamed(const Coroutine& record, const char* name)
{
    if (record.m_StartedByMethod.IsNull())
        return false;
    const char* started = ScriptingMethodGetName(record.m_StartedByMethod);
    return started != nullptr && std::strcmp(started, name) == 0;
}

bool ShouldCancelByName(void* callUserData, void* cancelUserData)
{
    return IsStartedByMethodNamed(*static_cast<Coroutine*>(callUserData), static_cast<const char*>(cancelUserData));
}

bool ShouldCancelByEnumerator(void* callUserData, void* cancelUserData)
{
    return static_cast<Coroutine*>(callUserData)->m_CoroutineEnumerator == cancelUserData;
}

bool ShouldCancelByRecord(void* callUserData, void* cancelUserData)
{
    return callUserData == cancelUserData;
}

// Cancels this behaviour's queued steps that `shouldCancel` accepts (all
// without one), running their clean-ups. A delayed-call manager that is
// already gone (the engine is shutting down) released every queued step.
void CancelContinuations(int32_t behaviour, ShouldCancelCall* shouldCancel, void* cancelUserData)
{
    if (auto* calls = GetDelayedCallManagerPtr())
        calls->CancelCallDelayed(behaviour, &Coroutine::ContinueCoroutine, shouldCancel, cancelUserData);
}

// Cancels every queued step of the behaviour's coroutines that `matches`
// accepts, then detaches the oldest listed one it accepts: coroutines that
// wait on something else than a queued step are stopped one at a time.
// Cancelling releases, so records only the cancelled calls held have left
// the list before the walk.
void StopMatchingCoroutines(int32_t behaviour, List<Coroutine>& coroutines, ShouldCancelCall* matches, void* key)
{
    CancelContinuations(behaviour, matches, key);
    for (ListNode<Coroutine>& node : coroutines)
    {
        Coroutine* record = node.GetData();
        if (matches(record, key))
        {
            Coroutine::RemoveFromList(record);
            return;
        }
    }
}

ScriptingClassPtr GetEnumeratorInterface()
{
    ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr ? manager->GetCoreClasses().iEnumerator : nullptr;
}
}

Coroutine* MonoBehaviour::CreateCoroutine(ScriptingObjectPtr enumerator, const ScriptingMethod& startedBy)
{
    ScriptingMethod moveNext;
    ScriptingMethod current;
    ScriptingManager* manager = GetScriptingManager();
    // Only an object of the interface is asked for its implementations: the
    // runtime raises for any other.
    if (enumerator != nullptr && manager != nullptr &&
        ScriptingClassIsSubclassOf(ScriptingObjectGetClass(enumerator), manager->GetCoreClasses().iEnumerator))
    {
        const CoreScriptingClasses& core = manager->GetCoreClasses();
        ScriptingMethodFromVirtual(moveNext, enumerator, core.iEnumeratorMoveNext);
        ScriptingMethodFromVirtual(current, enumerator, core.iEnumeratorGetCurrent);
    }
    if (moveNext.IsNull() || current.IsNull())
    {
        if (!startedBy.IsNull())
            LogString(FormatString("Coroutine '%s' couldn't be started!", ScriptingMethodGetName(startedBy)).c_str(), 0,
                __FILE__, __LINE__, kLogModeLog, GetInstanceID());
        else
            LogString("Coroutine couldn't be started!", 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
        return nullptr;
    }

    Coroutine* record = KEMRA_NEW(Coroutine, kMemNewDelete)();
    record->m_CoroutineEnumerator = enumerator;
    record->m_CoroutineEnumeratorGCHandle = ScriptingGCHandleNew(enumerator);
    record->m_StartedByMethod = startedBy;
    record->m_MoveNext = moveNext;
    record->m_Current = current;
    record->m_Behaviour = this;
    record->m_RefCount = 1;  // the creator's, until the first step has run
    m_ActiveCoroutines.push_back(record->m_CoroutineListNode);

    Coroutine::Run(record);

    // Something besides the creator holds it: the coroutine is suspended.
    const bool suspended = record->m_RefCount >= 2;
    Coroutine::Release(record);
    return suspended ? record : nullptr;
}

Coroutine* MonoBehaviour::StartCoroutineManaged(const char* name, ScriptingObjectPtr argument)
{
    if (name == nullptr)
        name = "";
    if (IsActiveInHierarchy())
    {
        ScriptingMethod method = FindMethod(name);
        if (method.IsNull())
        {
            LogString(FormatString("Coroutine '%s' couldn't be started!", name).c_str(), 0, __FILE__, __LINE__,
                kLogModeError, GetInstanceID());
            return nullptr;
        }
        return CallMethodOrCoroutineLogged(method, argument);
    }
    LogString(FormatString("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name,
                  GetName())
                  .c_str(),
        0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    return nullptr;
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineByName(const char* name, ScriptingObjectPtr argument)
{
    return WrapCoroutine(StartCoroutineManaged(name, argument));
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineEnumerator(ScriptingObjectPtr enumerator)
{
    if (IsActiveInHierarchy())
        return WrapCoroutine(CreateCoroutine(enumerator, ScriptingMethod()));
    LogString(FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName()).c_str(),
        0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
    return nullptr;
}

Coroutine* MonoBehaviour::StartCoroutineWithMethod(const ScriptingMethod& method, ScriptingObjectPtr value)
{
    if (method.IsNull())
        return nullptr;
    ScriptingClassPtr enumeratorInterface = GetEnumeratorInterface();
    // Script coroutines of this runtime declare its enumerator class, which
    // implements the interface, as their return type; the script cache
    // sorts them by the same test.
    ScriptingTypePtr returnType = ScriptingMethodGetReturnType(method);
    ScriptingClassPtr returned = returnType != nullptr ? ScriptingClassFromType(returnType) : nullptr;
    if (!ScriptingClassIsSubclassOf(returned, enumeratorInterface))
        return nullptr;
    return CreateCoroutine(value, method);
}

ScriptingObjectPtr MonoBehaviour::WrapCoroutine(Coroutine* record)
{
    if (record == nullptr)
        return nullptr;
    ScriptingClassPtr klass = GetCommonScriptingClasses().coroutine;
    ScriptingObjectPtr wrapper = klass != nullptr ? ScriptingNewObject(klass) : nullptr;
    if (wrapper == nullptr)
        return nullptr;
    // The flag is set only with a wrapper made: its finaliser is what frees
    // a finished record that has one.
    *reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(wrapper) + covane::kObjectHeaderSize) = record;
    record->m_HasScriptWrapper = true;
    return wrapper;
}

void MonoBehaviour::StopCoroutineByName(const char* name)
{
    if (name == nullptr)
        return;
    StopMatchingCoroutines(GetInstanceID(), m_ActiveCoroutines, &ShouldCancelByName, const_cast<char*>(name));
}

void MonoBehaviour::StopCoroutineByEnumerator(ScriptingObjectPtr enumerator)
{
    if (enumerator == nullptr)
        return;
    StopMatchingCoroutines(GetInstanceID(), m_ActiveCoroutines, &ShouldCancelByEnumerator, enumerator);
}

void MonoBehaviour::StopCoroutineByObject(Coroutine* record)
{
    if (record == nullptr || record->m_IsFinished)
        return;
    // Held across the cancel: its clean-up may drop the last reference of a
    // record that has no script wrapper.
    ++record->m_RefCount;
    CancelContinuations(GetInstanceID(), &ShouldCancelByRecord, record);
    Coroutine::RemoveFromList(record);
    Coroutine::Release(record);
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_ActiveCoroutines.empty())
        return;
    CancelContinuations(GetInstanceID(), nullptr, nullptr);
    while (ListNode<Coroutine>* node = m_ActiveCoroutines.front())
        Coroutine::RemoveFromList(node->GetData());
}
