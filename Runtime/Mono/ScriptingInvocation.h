#pragma once

#include <cstdint>
#include <cstring>

#include "Platform/ScriptRuntime/Invoke.h"
#include "Runtime/Mono/ScriptingObject.h"

// Calls from native code into script code. An invocation lives on the
// caller's stack; building and invoking it allocates nothing but the script
// strings of string arguments. A script exception never leaves Invoke: it is
// kept in the invocation and the caller's slot, logged against the log
// context (unless the log-exception flag is cleared), handed to the domain's
// unhandled-exception event, and the call answers null.
//
// Thread safety: main thread, or a thread attached to the runtime
// (ScriptingThreadAttachScope).

// Up to 10 arguments: by-value kinds in the record's own slots, references
// as they are, value types by the caller's pointer (which must stay valid
// until the call returns). An 11th Add is refused with a logged error and
// marks the list invalid: its invoke then calls nothing.
struct ScriptingArguments
{
    enum Kind : int32_t
    {
        kBoolean = 0,
        kInt = 1,
        kFloat = 2,
        kString = 3,
        kObject = 4,
        kStruct = 5,
        kArray = 6,
        kEnum = 7,
        kLong = 8,
        kIntPtr = 9,
    };
    static constexpr int kMaxArgs = 10;

    uint64_t values[kMaxArgs];
    void* arguments[kMaxArgs];
    int32_t kinds[kMaxArgs];
    int32_t count;
    bool overflowed;

    ScriptingArguments() { Clear(); }
    // Only the count and the flag: the slots past the count are never read
    // (the runtime refuses a call with fewer arguments than parameters), and
    // zeroing all 200 bytes of them was a third of the cost of a call.
    void Clear()
    {
        count = 0;
        overflowed = false;
    }
    // Inline: a call's arguments are added on every call.
    void AddBoolean(bool value) { AddValue(kBoolean, value); }
    void AddInt(int32_t value) { AddValue(kInt, value); }
    void AddFloat(float value) { AddValue(kFloat, value); }
    void AddString(const char* utf8);
    void AddObject(ScriptingObjectPtr object) { AddPointer(kObject, object); }
    void AddStruct(void* data) { AddPointer(kStruct, data); }
    void AddArray(ScriptingArrayPtr array) { AddPointer(kArray, array); }
    void AddEnum(int32_t value) { AddValue(kEnum, value); }
    void AddLong(int64_t value) { AddValue(kLong, value); }
    void AddIntPtr(intptr_t value) { AddValue(kIntPtr, value); }
    int GetCount() const { return count; }
    // Lowers the count to the method's parameter count; answers that count.
    int AdjustToMethodParameterCount(const ScriptingMethod& method);
    bool MatchesMethodParameterCount(const ScriptingMethod& method) const;

private:
    // The next position, or -1 (logged, list marked invalid) when full.
    int Reserve(Kind kind)
    {
        if (count >= kMaxArgs)
            return Overflow();
        kinds[count] = kind;
        return count++;
    }
    int Overflow();
    template<class T>
    void AddValue(Kind kind, T value)
    {
        int i = Reserve(kind);
        if (i < 0)
            return;
        std::memcpy(&values[i], &value, sizeof(value));
        arguments[i] = &values[i];
    }
    void AddPointer(Kind kind, void* pointer)
    {
        int i = Reserve(kind);
        if (i >= 0)
            arguments[i] = pointer;
    }
};
static_assert(sizeof(ScriptingArguments) == 208, "ten 8-byte slots, ten pointers, ten kinds, count and flag");

// The runtime's invoke: the method on `target` (null for static methods)
// with the list's argument pointers, each checked against its parameter by
// kind. Sets `*exception` (null when none) and answers the result (boxed for
// value types; null for void methods and when something was thrown). The
// arguments already carry their kinds, which is all that the converting
// form would add, so both forms take the checking path.
ScriptingObjectPtr ScriptingRuntimeInvoke(const ScriptingMethod& method, ScriptingObjectPtr target,
    ScriptingArguments& arguments, ScriptingObjectPtr* exception, bool convertArguments);
// The same with no arguments.
ScriptingObjectPtr ScriptingRuntimeInvokeNoArgs(const ScriptingMethod& method, ScriptingObjectPtr target,
    ScriptingObjectPtr* exception);

class ScriptingInvocationNoArgs
{
public:
    // Inline: native callers build one on the stack for every call.
    ScriptingInvocationNoArgs() {}
    explicit ScriptingInvocationNoArgs(const ScriptingMethod& invoked) : method(invoked) {}
    virtual ~ScriptingInvocationNoArgs() {}

    // Calls the method without arguments (see the class note).
    virtual ScriptingObjectPtr Invoke(ScriptingObjectPtr* exception);
    virtual bool IsValid() const { return true; }

    // Invoke with a local exception slot; the exception is still logged and handed on.
    ScriptingObjectPtr InvokeIgnoringException();

    ScriptingMethod method;
    ScriptingObjectPtr object = nullptr;
    int32_t logContext = 0;
    ScriptingClassPtr classContext = nullptr;
    ScriptingMethod secondMethod;
    bool carriedFlag = true;
    bool logException = true;
    ScriptingObjectPtr exception = nullptr;

protected:
    // After a call that threw: store, log, raise the unhandled-exception event.
    void HandleException(ScriptingObjectPtr thrown, ScriptingObjectPtr* callerSlot);
    // False, with a logged error, for the null method.
    bool CheckMethod() const { return !method.IsNull() || RefuseNullMethod(); }
    static bool RefuseNullMethod();
};

class ScriptingInvocation : public ScriptingInvocationNoArgs
{
public:
    ScriptingInvocation() {}
    explicit ScriptingInvocation(const ScriptingMethod& invoked) : ScriptingInvocationNoArgs(invoked) {}
    // The first method of that name, any parameter count, in the class or its
    // bases; the null method when the class or method is missing.
    ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);
    ScriptingInvocation(ScriptingClassPtr klass, const char* methodName);

    ScriptingObjectPtr Invoke(ScriptingObjectPtr* exception) override { return Invoke(exception, false); }
    // True when the argument count equals the method's parameter count.
    bool IsValid() const override;

    // Refused (null, no call) for the null method or an invalid list. The
    // runtime checks count and kinds: fewer arguments than parameters, or a
    // kind that does not fit its parameter, raises ArgumentException, which
    // is handled as any script exception. Inline: a native caller's call
    // goes straight to the runtime's invoke; a refusal and a throw are
    // handled out of line.
    ScriptingObjectPtr Invoke(ScriptingObjectPtr* exceptionSlot, bool)
    {
        if (exceptionSlot != nullptr)
            *exceptionSlot = nullptr;
        if (method.IsNull() || arguments.overflowed) [[unlikely]]
            return Refuse();
        ScriptingObjectPtr thrown = nullptr;
        ScriptingObjectPtr result = covane::RuntimeInvoke(
            method.method, object, arguments.arguments, arguments.count, arguments.kinds, &thrown);
        if (thrown == nullptr) [[likely]]
            return result;
        HandleException(thrown, exceptionSlot);
        return nullptr;
    }
    // The boxed result; false / 0 when the call threw or answered null.
    bool InvokeReturnsBool(ScriptingObjectPtr* exception, bool convertArguments);
    int32_t InvokeReturnsInt(ScriptingObjectPtr* exception, bool convertArguments);
    void AdjustArgumentsToMethod();

    ScriptingArguments arguments;

private:
    // Logs why a call with the null method or an overflowed list is not
    // made; answers null.
    ScriptingObjectPtr Refuse() const;
};

// Invoke when IsValid, else null without calling.
ScriptingObjectPtr InvokeScriptCallback(ScriptingInvocationNoArgs& invocation);
// False for the null method and for one the script assembly only declares
// (a call would raise NotImplementedException).
bool ScriptingMethodHasBody(const ScriptingMethod& method);
// A static method with one argument, the native object's script object.
void CallScriptMethodWithObject(const ScriptingMethod& method, ::Object* native);

// One log entry of type exception for a script exception, dispatched past
// the log's pre-process hook: message (after `prefix`), stripped trace,
// trace, file "currently not available on covane", line -1, mode 0x20104 and
// the context instance ID.
void LogScriptingException(ScriptingObjectPtr exception, int32_t contextInstanceID, const char* prefix);

constexpr int32_t kScriptingExceptionLogMode = 0x20104;
constexpr const char* kScriptingExceptionFile = "currently not available on covane";
