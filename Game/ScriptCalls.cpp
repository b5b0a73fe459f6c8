/*
 * Bridges C++ game code to the script runtime. Classes, fields and methods are looked up by name,
 * and a virtual call goes through OverrideToCall, which finds the body that the target's own class
 * runs, before its invoker is called. A missing method, a null target and a method without a body
 * are raised as script exceptions, while InstanceOfClass answers null. The remaining helpers start
 * coroutines and create the wait objects they yield.
 */
#include "Game/ScriptCalls.h"

#include <string>

#include "Game/GameNative.h"
#include "Platform/ScriptRuntime/TypeInitializer.h"
#include "ScriptAPI/core/Debug.h"

namespace Game
{
void RaiseNullReference()
{
    covane::RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
}

covane::Object* InstanceOfClass(const char* classFullName)
{
    covane::Class* klass = covane::ClassFromFullName(classFullName);
    covane::Field* field = klass != nullptr ? covane::ClassGetFieldByName(klass, "Instance") : nullptr;
    void* address = covane::FieldGetStaticAddress(field);
    if (address == nullptr)
        return nullptr;
    auto* instance = *static_cast<covane::Object**>(address);
    // A static field can still refer to an object the engine has destroyed, so a non-null pointer
    // is not enough here.
    return IsLive(static_cast<KemraEngine::Object*>(instance)) ? instance : nullptr;
}

const covane::Method* FindScriptMethod(const char* classFullName, const char* name, int32_t paramCount)
{
    const covane::Class* klass = covane::ClassFromFullName(classFullName);
    const covane::Method* method = klass != nullptr ? covane::ClassGetMethod(klass, name, paramCount) : nullptr;
    if (method == nullptr)
        covane::RaiseNew("System", "MissingMethodException", (std::string(classFullName) + "::" + name).c_str());
    return method;
}

const covane::Method* OverrideToCall(covane::Object* target, const covane::Method* declared)
{
    if (target == nullptr)
        RaiseNullReference();
    const covane::Method* actual = covane::MethodGetVirtual(target, declared);
    // The check is made on the resolved method, so a declaration without a body passes when the
    // target's class supplies one.
    if (actual->invoker == nullptr)
        covane::RaiseNew("System", "NotImplementedException", covane::MethodGetFullName(actual).c_str());
    return actual;
}

covane::Object* CallVirtual(covane::Object* target, const covane::Method* declared, void** args)
{
    const covane::Method* actual = OverrideToCall(target, declared);
    return actual->invoker(actual, target, args);
}

namespace
{
template<class T>
T* NewEngineObject()
{
    // Each T has its own static, so the lookup by name runs on the first request for that type.
    static covane::Class* klass = covane::ClassFromFullName(T::kScriptTypeName);
    return static_cast<T*>(covane::NewObject(klass));
}
}

KemraEngine::Coroutine* StartCoroutine(KemraEngine::MonoBehaviour* owner, covane::CoroutineEnumerator* routine)
{
    if (owner == nullptr)
        RaiseNullReference();
    return owner->StartCoroutine(routine);
}

KemraEngine::WaitForSeconds* WaitSeconds(float seconds)
{
    KemraEngine::WaitForSeconds* wait = NewEngineObject<KemraEngine::WaitForSeconds>();
    wait->Construct(seconds);
    return wait;
}

KemraEngine::WaitForEndOfFrame* WaitEndOfFrame()
{
    return NewEngineObject<KemraEngine::WaitForEndOfFrame>();
}

void LogDebug(const char* text)
{
    KemraEngine::Debug::Log(covane::StringNew(text));
}
}
