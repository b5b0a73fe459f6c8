#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"

// Type initialisers: a class's static constructor (its declared static,
// parameterless ".cctor") runs once, before the first access to one of the
// class's static fields (read or write), the first call of one of its static
// methods and the first instance of it. Code that reaches a class's statics
// by metadata goes through FieldGetStaticAddress or the two copies below;
// script code's own members call ClassRunTypeInitializer first, as the
// runtime would on entering them.
//
// - The thread that gets there first runs the initialiser; others wait for
//   it to end. The running thread itself (the initialiser reaching its own
//   class, or a class it initialises reaching back) sees the statics as they
//   stand, without waiting. Two threads whose initialisers reach each other's
//   class do not wait for each other: the one that would close the cycle
//   goes on without waiting.
// - An exception thrown by the initialiser becomes a
//   System.TypeInitializationException ("The type initializer for '<full
//   name>' threw an exception.", the thrown exception inner) raised at that
//   access and, the same object, at every later one; the initialiser never
//   runs again.
// - A class without an initialiser counts as initialised at its first check.
//   A generic instance shares its definition's statics and initialiser.
//
// Thread safety: any attached thread. The fast path is one acquire load.
namespace covane
{
enum TypeInitState : uint8_t
{
    kTypeInitNotRun = 0,
    kTypeInitRunning = 1,
    kTypeInitDone = 2,
    kTypeInitFailed = 3,
};

namespace detail
{
void RunTypeInitializerSlow(Class* klass);
}

// Runs the class's initialiser unless it has run; raises the class's
// TypeInitializationException when it failed (now or before). A null class
// does nothing; when script calls are refused (no runtime, thread not
// attached) the refusal is logged and the initialiser stays pending.
inline void ClassRunTypeInitializer(Class* klass)
{
    if (klass == nullptr || klass->typeInitState.load(std::memory_order_acquire) == kTypeInitDone)
        return;
    detail::RunTypeInitializerSlow(klass);
}

// True once the class's initialiser has run to its end (or it has none and
// was checked). For tests and diagnostics.
bool ClassTypeInitializerHasRun(const Class* klass);

// Where a static field's value lives, after the initialiser of its class has
// run; raises as ClassRunTypeInitializer. Null for an instance field or a
// static without storage.
void* FieldGetStaticAddress(Field* field);
// Copies a static field's value (the size of its type: a reference for
// reference types) out of / into `value`, after the initialiser of its
// class; false, without copying, for an instance field or one without
// storage.
bool FieldGetStaticValue(Field* field, void* value);
bool FieldSetStaticValue(Field* field, const void* value);

// System.TypeInitializationException's layout: the failed class's full name beside the base fields.
struct TypeInitializationException : Exception
{
    String* _typeName;
    static constexpr const char* kScriptTypeName = "System.TypeInitializationException";
};
}
