// No header of its own: part of MonoBehaviour, declared in Runtime/Mono/MonoBehaviour.h.
// Delayed invokes of script components ("Invoke", "InvokeRepeating" and their
// cancels and queries): delayed calls of the delayed-call manager that call a
// parameterless script method by name.

#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/DelayedCallManager.h"

namespace
{
// Run in the fixed-step pass and in the pass after Update.
constexpr int kInvokeMode = DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate;
constexpr float kMinimumRepeatRate = 0.00001f;

// A terminated heap copy of the method name; the call's clean-up frees it.
char* CopyMethodName(const char* name)
{
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    char* copy = static_cast<char*>(KEMRA_MALLOC(kMemBaseObject, length + 1));
    if (length != 0)
        std::memcpy(copy, name, length);
    copy[length] = '\0';
    return copy;
}
}

void InvokeDelayedCallback(Object* object, void* userData)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    if (behaviour->HasInstance())
        behaviour->CallMethodByName(static_cast<const char*>(userData));
}

void InvokeDelayedCleanup(void* userData)
{
    KEMRA_FREE(kMemBaseObject, userData);
}

bool InvokeMethodNameEquals(void* callUserData, void* cancelUserData)
{
    return std::strcmp(static_cast<const char*>(callUserData), static_cast<const char*>(cancelUserData)) == 0;
}

bool MonoBehaviour::InvokeDelayed(const char* methodName, float delay, float repeatRate)
{
    // Exactly 0 is a single call; anything else must exceed the minimum (the
    // binding raises the script exception for a refusal).
    if (!(repeatRate == 0.0f || repeatRate > kMinimumRepeatRate))
        return false;
    DelayedCallManager* calls = GetDelayedCallManagerPtr();
    if (calls == nullptr)
        return false;
    calls->CallDelayed(&InvokeDelayedCallback, GetInstanceID(), delay, CopyMethodName(methodName), repeatRate,
        &InvokeDelayedCleanup, kInvokeMode);
    return true;
}

void MonoBehaviour::CancelInvoke(const char* methodName)
{
    DelayedCallManager* calls = GetDelayedCallManagerPtr();
    if (calls == nullptr)
        return;
    char* name = CopyMethodName(methodName);
    calls->CancelCallDelayed(GetInstanceID(), &InvokeDelayedCallback, &InvokeMethodNameEquals, name);
    InvokeDelayedCleanup(name);
}

void MonoBehaviour::CancelInvokeAll()
{
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->CancelCallDelayed(GetInstanceID(), &InvokeDelayedCallback, nullptr, nullptr);
}

bool MonoBehaviour::IsInvoking(const char* methodName) const
{
    DelayedCallManager* calls = GetDelayedCallManagerPtr();
    if (calls == nullptr)
        return false;
    char* name = CopyMethodName(methodName);
    const bool found = calls->HasDelayedCall(GetInstanceID(), &InvokeDelayedCallback, &InvokeMethodNameEquals, name);
    InvokeDelayedCleanup(name);
    return found;
}

bool MonoBehaviour::IsInvokingAll() const
{
    DelayedCallManager* calls = GetDelayedCallManagerPtr();
    return calls != nullptr && calls->HasDelayedCall(GetInstanceID(), &InvokeDelayedCallback, nullptr, nullptr);
}
