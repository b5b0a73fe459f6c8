#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptObject.h"

// Calling a method. Nothing leaves an invoke: a script exception, a
// refused call (bad arguments, null target) and any C++ exception thrown by
// the code called come back in `*exception`, and the result is then null.
namespace covane
{
struct Method;

// The codes of the engine's argument kinds; an invoke given them checks
// each against the parameter it fills.
enum ArgumentKind : int32_t
{
    kArgBoolean = 0,
    kArgInt = 1,
    kArgFloat = 2,
    kArgString = 3,
    kArgObject = 4,
    kArgStruct = 5,
    kArgArray = 6,
    kArgEnum = 7,
    kArgLong = 8,
    kArgIntPtr = 9,
};

// Calls `method` on `target` (null for static methods) with one pointer per
// parameter: a value's address for value kinds, the reference itself for
// references. `argCount` must be at least the parameter count (extra
// arguments are ignored); with `kinds` (one per argument, or null) each is
// checked against its parameter, and a mismatch raises ArgumentException.
// A virtual method runs its override for the target's class. Answers the
// result (value types boxed, null for void) and sets `*exception` (null
// when none; `exception` may be null).
Object* RuntimeInvoke(const Method* method, Object* target, void** args, int32_t argCount, const int32_t* kinds,
    Object** exception);

// The same with arguments as objects: boxed values are unboxed for value
// parameters, references passed as they are.
Object* RuntimeInvokeConverted(const Method* method, Object* target, Object** args, int32_t argCount,
    Object** exception);

// Tests only: gives a method declared without a body (or any other) the body
// `invoker`, for the rest of the process or until replaced again; answers the
// body it had. Lets a test record the script callbacks native code makes.
Invoker ReplaceInvokerForTests(const Method* method, Invoker invoker);
}
