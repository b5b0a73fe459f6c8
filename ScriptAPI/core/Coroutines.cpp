#include "ScriptAPI/core/Coroutines.h"

#include <cstring>
#include <string>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Invoker.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "ScriptAPI/core/HandleFinalizer.h"

namespace KemraEngine
{
using namespace covane;

void Coroutine::ReleaseCoroutine()
{
    static InternalCallSlot<void(ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.Coroutine::ReleaseCoroutine()")(this);
}

void Coroutine::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self, [](covane::Object* object) { static_cast<Coroutine*>(object)->ReleaseCoroutine(); },
        YieldInstruction::kScriptTypeName);
}

bool AsyncOperation::get_isDone()
{
    static InternalCallSlot<bool(ScriptingObjectPtr)> s_Native;
    return s_Native.Get("KemraEngine.AsyncOperation::get_isDone()")(this);
}

float AsyncOperation::get_progress()
{
    static InternalCallSlot<float(ScriptingObjectPtr)> s_Native;
    return s_Native.Get("KemraEngine.AsyncOperation::get_progress()")(this);
}

int32_t AsyncOperation::get_priority()
{
    static InternalCallSlot<int(ScriptingObjectPtr)> s_Native;
    return s_Native.Get("KemraEngine.AsyncOperation::get_priority()")(this);
}

void AsyncOperation::set_priority(int32_t value)
{
    static InternalCallSlot<void(ScriptingObjectPtr, int)> s_Native;
    s_Native.Get("KemraEngine.AsyncOperation::set_priority(System.Int32)")(this, value);
}

bool AsyncOperation::get_allowSceneActivation()
{
    static InternalCallSlot<bool(ScriptingObjectPtr)> s_Native;
    return s_Native.Get("KemraEngine.AsyncOperation::get_allowSceneActivation()")(this);
}

void AsyncOperation::set_allowSceneActivation(bool value)
{
    static InternalCallSlot<void(ScriptingObjectPtr, bool)> s_Native;
    s_Native.Get("KemraEngine.AsyncOperation::set_allowSceneActivation(System.Boolean)")(this, value);
}

void AsyncOperation::InternalDestroy()
{
    static InternalCallSlot<void(ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.AsyncOperation::InternalDestroy()")(this);
}

void AsyncOperation::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self,
        [](covane::Object* object) {
            auto* operation = static_cast<AsyncOperation*>(object);
            if (operation->m_Ptr != nullptr)
                operation->InternalDestroy();
        },
        YieldInstruction::kScriptTypeName);
}

void SetupCoroutine::InvokeMoveNext(EnumeratorReference* enumerator, void* returnValueAddress)
{
    if (returnValueAddress == nullptr)
        RaiseArgumentException("Return value address cannot be 0.\nParameter name: returnValueAddress");
    if (enumerator == nullptr)
        RaiseNullException(enumerator);
    const Method* moveNext = ClassGetMethod(ObjectGetClass(enumerator), "MoveNext", 0, kLookupInstanceOnly);
    if (moveNext == nullptr)
        RaiseNew("System", "MissingMethodException",
            FormatString("Method '%s.MoveNext' not found.", ObjectGetClass(enumerator)->fullName.c_str()).c_str());
    Object* exception = nullptr;
    Object* result = RuntimeInvoke(moveNext, enumerator, nullptr, 0, nullptr, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
    *static_cast<uint8_t*>(returnValueAddress) =
        result != nullptr && *static_cast<const bool*>(UnboxValue(result)) ? 1 : 0;
}

namespace
{
// Whether a parameter of `type` can take `argument` as it is: a reference of
// the parameter's class or one derived from it, or a boxed value of the
// parameter's value type.
bool ParameterAccepts(const Type* type, covane::Object* argument)
{
    if (type == nullptr || type->byRef || type->klass == nullptr)
        return false;
    return ObjectIsInstanceOf(argument, type->klass);
}

// The instance method `name` of `klass` or a base whose parameters take the
// arguments, the most derived first (so an override wins).
const Method* FindInvokableMethod(const Class* klass, const char* name, covane::Object* argument)
{
    const int32_t argCount = argument != nullptr ? 1 : 0;
    for (; klass != nullptr; klass = klass->parent)
    {
        for (const Method& method : klass->methods)
        {
            if (method.IsStatic() || std::strcmp(method.name, name) != 0 || method.ParamCount() != argCount)
                continue;
            if ((method.flags & kMethodGeneric) != 0 && (method.flags & kMethodInstantiated) == 0)
                continue;
            if (argCount == 1 && !ParameterAccepts(method.params[0], argument))
                continue;
            return &method;
        }
    }
    return nullptr;
}
}

covane::Object* SetupCoroutine::InvokeMember(covane::Object* target, covane::String* name, covane::Object* argument)
{
    if (target == nullptr)
        RaiseNullException(target);
    if (name == nullptr)
        RaiseNew("System", "ArgumentNullException", "Value cannot be null.\nParameter name: name");
    const std::string methodName = StringToUTF8(name);
    const Class* klass = ObjectGetClass(target);
    const Method* method = FindInvokableMethod(klass, methodName.c_str(), argument);
    if (method == nullptr)
        RaiseNew("System", "MissingMethodException",
            FormatString("Method '%s.%s' not found.", klass->fullName.c_str(), methodName.c_str()).c_str());
    covane::Object* arguments[1] = {argument};
    Object* exception = nullptr;
    Object* result = RuntimeInvokeConverted(method, target, arguments, argument != nullptr ? 1 : 0, &exception);
    if (exception != nullptr)
        Raise(static_cast<Exception*>(exception));
    return result;
}

namespace
{
KEMRA_ENGINE_CLASS(YieldInstruction, DeclareEngineClass("KemraEngine", "YieldInstruction", "System.Object",
    kTypePublic, sizeof(YieldInstruction)))

constexpr FieldDef kCoroutineFields[] = {
    COVANE_FIELD(Coroutine, nativeCoroutine, kFieldPrivate),
};
constexpr MethodDef kCoroutineMethods[] = {
    COVANE_METHOD(Coroutine, ReleaseCoroutine, kMethodPrivate),
};
KEMRA_ENGINE_CLASS(Coroutine, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine", "Coroutine", "KemraEngine.YieldInstruction",
        kTypePublic | kTypeSealed, sizeof(Coroutine)), kCoroutineFields, kCoroutineMethods);
    def.finalizer = &Coroutine::Finalize;
    return def;
}())

constexpr FieldDef kWaitForSecondsFields[] = {
    COVANE_FIELD(WaitForSeconds, seconds, kFieldPrivate),
};
constexpr MethodDef kWaitForSecondsMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &WaitForSeconds::Construct, kMethodPublic),
};
KEMRA_ENGINE_CLASS(WaitForSeconds, With(DeclareEngineClass("KemraEngine", "WaitForSeconds",
    "KemraEngine.YieldInstruction", kTypePublic | kTypeSealed, sizeof(WaitForSeconds)), kWaitForSecondsFields,
    kWaitForSecondsMethods))

KEMRA_ENGINE_CLASS(WaitForFixedUpdate, DeclareEngineClass("KemraEngine", "WaitForFixedUpdate",
    "KemraEngine.YieldInstruction", kTypePublic | kTypeSealed, sizeof(WaitForFixedUpdate)))
KEMRA_ENGINE_CLASS(WaitForEndOfFrame, DeclareEngineClass("KemraEngine", "WaitForEndOfFrame",
    "KemraEngine.YieldInstruction", kTypePublic | kTypeSealed, sizeof(WaitForEndOfFrame)))

constexpr FieldDef kAsyncOperationFields[] = {
    COVANE_FIELD(AsyncOperation, m_Ptr, kFieldPrivate),
};
constexpr MethodDef kAsyncOperationMethods[] = {
    COVANE_METHOD(AsyncOperation, get_isDone, kMethodPublic),
    COVANE_METHOD(AsyncOperation, get_progress, kMethodPublic),
    COVANE_METHOD(AsyncOperation, get_priority, kMethodPublic),
    COVANE_METHOD(AsyncOperation, set_priority, kMethodPublic),
    COVANE_METHOD(AsyncOperation, get_allowSceneActivation, kMethodPublic),
    COVANE_METHOD(AsyncOperation, set_allowSceneActivation, kMethodPublic),
    COVANE_METHOD(AsyncOperation, InternalDestroy, kMethodPrivate),
};
KEMRA_ENGINE_CLASS(AsyncOperation, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine", "AsyncOperation", "KemraEngine.YieldInstruction",
        kTypePublic, sizeof(AsyncOperation)), kAsyncOperationFields, kAsyncOperationMethods);
    def.finalizer = &AsyncOperation::Finalize;
    return def;
}())

constexpr MethodDef kSetupCoroutineMethods[] = {
    COVANE_METHOD(SetupCoroutine, InvokeMoveNext, kMethodPublic),
    COVANE_METHOD(SetupCoroutine, InvokeMember, kMethodPublic),
};
KEMRA_ENGINE_CLASS(SetupCoroutine, WithMethods(DeclareEngineClass("KemraEngine", "SetupCoroutine", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(SetupCoroutine)), kSetupCoroutineMethods))
}
}
