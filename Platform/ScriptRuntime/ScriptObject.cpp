#include "Platform/ScriptRuntime/ScriptObject.h"

#define GC_THREADS
#include <gc.h>

#include <atomic>
#include <cstring>

#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Platform/ScriptRuntime/TypeInitializer.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"

namespace covane
{
namespace
{
// Counts down to the test's refused allocation; 0 when none is planned.
std::atomic<int> s_NewObjectFailureCountdown{0};

bool TakePlannedFailure()
{
    int left = s_NewObjectFailureCountdown.load(std::memory_order_relaxed);
    while (left > 0 && !s_NewObjectFailureCountdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
    {
    }
    return left == 1;
}

void RunFinalizer(void* object, void* finalizer)
{
    reinterpret_cast<Finalizer>(finalizer)(static_cast<Object*>(object));
}
}

namespace detail
{
// Objects without references in them are allocated atomic: the collector
// does not scan them, and they must be cleared by hand.
Object* AllocateObject(Class* klass, size_t size, bool hasReferences)
{
    void* memory = hasReferences ? GC_MALLOC(size) : GC_MALLOC_ATOMIC(size);
    if (memory == nullptr)
    {
        LogError(FormatString("Out of script memory allocating %zu bytes for %s", size, klass->fullName.c_str()));
        return nullptr;
    }
    if (!hasReferences)
        std::memset(memory, 0, size);
    Object* object = static_cast<Object*>(memory);
    object->m_Class = klass;
    if (klass->finalizer != nullptr)
        RegisterFinalizer(object, klass->finalizer);
    return object;
}
}

Object* NewObject(Class* klass)
{
    if (!CheckCallAllowed("object creation"))
        return nullptr;
    if (klass == nullptr)
    {
        LogError("Script object creation refused: no class given");
        return nullptr;
    }
    if ((klass->typeFlags & (kTypeInterface | kTypeAbstract)) || klass->isGenericDefinition || klass->kind == kTypeSZArray)
    {
        LogError(FormatString("Script object creation refused: %s cannot have instances", klass->fullName.c_str()));
        return nullptr;
    }
    // An instance counts as a use of its class and of each base: their static
    // constructors run first (boxing a value is no such use).
    if (!klass->isValueType)
        for (Class* c = klass; c != nullptr; c = c->parent)
            ClassRunTypeInitializer(c);
    if (TakePlannedFailure())
        return nullptr;
    // Class metadata stays outside the collected heap; the header points there.
    return detail::AllocateObject(klass, klass->instanceSize, klass->needsScan);
}

void RunDefaultConstructor(Object* object, Object** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (object == nullptr)
        return;
    const Method* constructor = ClassGetMethod(object->m_Class, ".ctor", 0, kLookupInstanceOnly | kLookupDeclaredOnly);
    if (constructor == nullptr)
        return;
    RuntimeInvoke(constructor, object, nullptr, 0, nullptr, exception);
}

Object* NewObjectConstructed(Class* klass, Object** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    Object* object = NewObject(klass);
    RunDefaultConstructor(object, exception);
    return object;
}

Class* ObjectGetClass(Object* object)
{
    return object != nullptr ? object->m_Class : nullptr;
}

bool ObjectIsInstanceOf(Object* object, Class* klass)
{
    return object != nullptr && ClassIsSubclassOf(object->m_Class, klass, true);
}

Object* BoxValue(Class* klass, const void* value)
{
    if (klass == nullptr || value == nullptr)
        return nullptr;
    if (!klass->isValueType)
        return *static_cast<Object* const*>(value);
    Object* boxed = NewObject(klass);
    if (boxed != nullptr)
        std::memcpy(UnboxValue(boxed), value, ClassGetValueSize(klass));
    return boxed;
}

void FailNthNewObjectForTests(int n)
{
    s_NewObjectFailureCountdown.store(n > 0 ? n : 0, std::memory_order_relaxed);
}

void RegisterFinalizer(Object* object, Finalizer finalizer)
{
    if (object == nullptr || finalizer == nullptr)
        return;
    // No ordering: finalisable objects may reference each other (coroutine
    // frames and their enumerators), and everything they reach is kept
    // until their finaliser has run.
    GC_register_finalizer_no_order(object, RunFinalizer, reinterpret_cast<void*>(finalizer), nullptr, nullptr);
}
}
