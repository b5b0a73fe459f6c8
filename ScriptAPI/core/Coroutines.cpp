/*
 * Binds the script-side coroutine and async-operation objects to the engine and registers their
 * classes, together with the wait instructions, with the script runtime. Property accessors and
 * release methods pass the script object itself to an engine call and keep no state here. Release
 * also happens through finalizers, which the class definitions at the end attach. Separately,
 * SetupCoroutine runs script code: one entry advances an enumerator by a step and reports whether
 * it goes on, the other finds a method by name and calls it. Both catch a script exception at the
 * invocation and raise it again to their caller.
 */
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

// The function type given to the call must agree with the signature in the string, with the script
// object as the first parameter; the same holds for the engine calls below.
void Coroutine::ReleaseCoroutine()
{
    KEMRA_INTERNAL_CALL("KemraEngine.Coroutine::ReleaseCoroutine()", void(ScriptingObjectPtr))(this);
}

// Hands the release over as a callback, which receives a plain object and so casts it back to
// Coroutine. The name passed along is that of the base class, YieldInstruction, not of Coroutine.
void Coroutine::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self, [](covane::Object* object) { static_cast<Coroutine*>(object)->ReleaseCoroutine(); },
        YieldInstruction::kScriptTypeName);
}

bool AsyncOperation::get_isDone()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.AsyncOperation::get_isDone()", bool(ScriptingObjectPtr))(this);
}

float AsyncOperation::get_progress()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.AsyncOperation::get_progress()", float(ScriptingObjectPtr))(this);
}

int32_t AsyncOperation::get_priority()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.AsyncOperation::get_priority()", int(ScriptingObjectPtr))(this);
}

void AsyncOperation::set_priority(int32_t value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.AsyncOperation::set_priority(System.Int32)",
        void(ScriptingObjectPtr, int))(this, value);
}

bool AsyncOperation::get_allowSceneActivation()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.AsyncOperation::get_allowSceneActivation()",
        bool(ScriptingObjectPtr))(this);
}

void AsyncOperation::set_allowSceneActivation(bool value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.AsyncOperation::set_allowSceneActivation(System.Boolean)",
        void(ScriptingObjectPtr, bool))(this, value);
}

void AsyncOperation::InternalDestroy()
{
    KEMRA_INTERNAL_CALL("KemraEngine.AsyncOperation::InternalDestroy()", void(ScriptingObjectPtr))(this);
}

void AsyncOperation::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self,
        [](covane::Object* object) {
            auto* operation = static_cast<AsyncOperation*>(object);
            // An operation whose native pointer is null has nothing to destroy, so the engine is
            // not called for it.
            if (operation->m_Ptr != nullptr)
                operation->InternalDestroy();
        },
        YieldInstruction::kScriptTypeName);
}

// Runs one MoveNext and stores its answer as a single byte at returnValueAddress: 1 when the
// enumerator has a further step, 0 when it has ended. If anything raises, the byte is left
// unwritten, so the caller must not read it then.
void SetupCoroutine::InvokeMoveNext(EnumeratorReference* enumerator, void* returnValueAddress)
{
    if (returnValueAddress == nullptr)
        RaiseArgumentException("Return value address cannot be 0.\nParameter name: returnValueAddress");
    if (enumerator == nullptr)
        RaiseNullException(enumerator);
    // The lookup starts at the enumerator's runtime class, so any object with a parameterless
    // instance MoveNext will do; its declared type is not consulted.
    const Method* moveNext = ClassGetMethod(ObjectGetClass(enumerator), "MoveNext", 0, kLookupInstanceOnly);
    if (moveNext == nullptr)
        RaiseNew("System", "MissingMethodException",
            FormatString("Method '%s.MoveNext' not found.", ObjectGetClass(enumerator)->fullName.c_str()).c_str());
    // The exception is collected in a local and raised after the invocation returns, before the
    // result is looked at. A null result counts as false and ends the enumeration.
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
    // By-reference parameters are refused, since the argument is handed over as a plain object
    // with no variable to refer to.
    if (type == nullptr || type->byRef || type->klass == nullptr)
        return false;
    // No numeric widening takes place: a boxed Int32 fits a parameter of type Int32 or Object, but
    // not one of type Single.
    return ObjectIsInstanceOf(argument, type->klass);
}

// The instance method `name` of `klass` or a base whose parameters take the
// arguments, the most derived first (so an override wins).
const Method* FindInvokableMethod(const Class* klass, const char* name, covane::Object* argument)
{
    // A null argument means no argument, so it selects a parameterless method and never a
    // one-parameter method that would receive null.
    const int32_t argCount = argument != nullptr ? 1 : 0;
    for (; klass != nullptr; klass = klass->parent)
    {
        // Within a class the first fitting method wins, not the closest: with Run(Object) declared
        // before Run(String), a string argument picks Run(Object). The loop variable must stay a
        // reference, because its address is returned.
        for (const Method& method : klass->methods)
        {
            if (method.IsStatic() || std::strcmp(method.name, name) != 0 || method.ParamCount() != argCount)
                continue;
            // An open generic method has no concrete parameter types to call with; its
            // instantiated forms pass.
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

// Calls the method `name` of the target with at most one argument and returns what it returns. An
// unsuitable argument gives the same MissingMethodException as an unknown name, and the message
// names the target's runtime class although base classes were searched too.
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
    // With a null argument the count is 0, so the array's one slot is not part of the call.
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
// The lambda runs at once, so that the finalizer can be set on the finished definition before it
// is registered. Finalize is attached this way and is not in the method table.
KEMRA_ENGINE_CLASS(Coroutine, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine", "Coroutine", "KemraEngine.YieldInstruction",
        kTypePublic | kTypeSealed, sizeof(Coroutine)), kCoroutineFields, kCoroutineMethods);
    def.finalizer = &Coroutine::Finalize;
    return def;
}())

constexpr FieldDef kWaitForSecondsFields[] = {
    COVANE_FIELD(WaitForSeconds, seconds, kFieldPrivate),
};
// Script code knows the constructor as .ctor, so Construct is registered under that name.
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
// Sealed and abstract together are how the runtime's metadata marks a static class: it can be
// neither instantiated nor derived from.
KEMRA_ENGINE_CLASS(SetupCoroutine, WithMethods(DeclareEngineClass("KemraEngine", "SetupCoroutine", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(SetupCoroutine)), kSetupCoroutineMethods))
}
}
