/*
 * Runs the static constructors of script classes once across threads and puts access to static
 * fields behind them. The progress of a class is kept in its typeInitState, while one table under
 * one mutex records the running and failed initialisers and the threads that wait.
 * RunTypeInitializerSlow claims a class under the lock, runs the script code with the lock
 * released, then takes it again to publish the result and wake the waiters. The field functions go
 * through this before they touch a static's storage.
 */
#include "Platform/ScriptRuntime/TypeInitializer.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/StringUtilities.h"

namespace covane
{
namespace
{
constexpr int32_t kHResultTypeInitialization = static_cast<int32_t>(0x80131534);

// A class whose initialiser is running or has failed.
struct InitRecord
{
    Class* klass;
    std::thread::id runner;
    GCHandle failure;  // strong; kNoGCHandle while running
};

// A thread waiting for another thread's initialiser.
struct InitWait
{
    std::thread::id waiter;
    Class* klass;
};

// Initialisers are rare and short-lived: one lock and one wake-up for all.
struct InitTable
{
    std::mutex mutex;
    std::condition_variable changed;
    MetaVector<InitRecord> records;
    MetaVector<InitWait> waits;
};

InitTable& Table()
{
    // The table is allocated and not destroyed, so threads still running while the process exits
    // find it intact.
    static InitTable* s_Table = new InitTable();
    return *s_Table;
}

// The caller holds the table's mutex. The result points into the vector, so it is void once a
// record is added or erased or the lock is released.
InitRecord* FindRecord(InitTable& table, const Class* klass)
{
    for (InitRecord& record : table.records)
        if (record.klass == klass)
            return &record;
    return nullptr;
}

// True when waiting for `klass` would close a cycle of threads each waiting
// for an initialiser another of them runs.
bool WaitWouldDeadlock(InitTable& table, Class* klass, std::thread::id self)
{
    // The walk goes from a class to the thread running it, then to the class that thread waits
    // for. If this thread runs X and wants Y while another runs Y and waits for X, it visits Y,
    // the other thread, X, and ends at itself: true. The first step also catches a thread reaching
    // its own class. The step limit ends the walk if it enters a cycle without this thread.
    for (size_t steps = 0; steps <= table.waits.size(); ++steps)
    {
        const InitRecord* running = FindRecord(table, klass);
        // Failed classes keep their record, so a record alone does not prove that the initialiser
        // is still running.
        if (running == nullptr || klass->typeInitState.load(std::memory_order_relaxed) != kTypeInitRunning)
            return false;
        if (running->runner == self)
            return true;
        klass = nullptr;
        for (const InitWait& wait : table.waits)
            if (wait.waiter == running->runner)
                klass = wait.klass;
        if (klass == nullptr)
            return false;
    }
    return false;
}

Exception* NewTypeInitializationException(Class* klass, Object* inner)
{
    static Class* exceptionClass = ClassFromFullName(TypeInitializationException::kScriptTypeName);
    const auto message =
        FormatString("The type initializer for '%s' threw an exception.", klass->fullName.c_str());
    auto* exception = static_cast<TypeInitializationException*>(ExceptionNew(exceptionClass, message.c_str()));
    // If the wrapping exception cannot be made, the one that was thrown is used in its place.
    if (exception == nullptr)
        return static_cast<Exception*>(inner);
    exception->_HResult = kHResultTypeInitialization;
    exception->_innerException = static_cast<Exception*>(inner);
    exception->_typeName = StringNew(klass->fullName.c_str());
    return exception;
}

// The failure kept for a class. After a restart of the runtime the kept
// object is gone; a new one without the inner exception takes its place.
Exception* KeptFailure(InitRecord& record)
{
    if (Object* kept = GCHandleGetTarget(record.failure))
        return static_cast<Exception*>(kept);
    // The record is changed in place, so the caller has to hold the table's lock here.
    Exception* failure = NewTypeInitializationException(record.klass, nullptr);
    GCHandleFree(record.failure);
    record.failure = GCHandleNew(failure);
    return failure;
}

void RemoveWait(InitTable& table, std::thread::id self, const Class* klass)
{
    // Other threads add and remove entries during the wait, so the entry is searched for again
    // instead of being remembered by its position.
    for (size_t i = 0; i < table.waits.size(); ++i)
        if (table.waits[i].waiter == self && table.waits[i].klass == klass)
        {
            table.waits.erase(table.waits.begin() + std::ptrdiff_t(i));
            return;
        }
}

size_t StaticValueSize(const Field* field)
{
    const Type* type = field->type;
    // By-reference types and types without a class take the size of a pointer.
    if (type == nullptr || type->byRef || type->klass == nullptr)
        return sizeof(void*);
    return ClassGetElementSize(type->klass);
}
}

namespace detail
{
void RunTypeInitializerSlow(Class* klass)
{
    if (klass->isInflated && klass->genericDefinition != nullptr)
    {
        Class* definition = klass->genericDefinition;
        // A failed definition raises from this call, so the instance's own state is left unset and
        // its next access comes back here to raise again.
        ClassRunTypeInitializer(definition);
        // Only a finished definition lets the instance take the fast path:
        // while it runs on this thread, other threads must still wait.
        if (definition->typeInitState.load(std::memory_order_acquire) == kTypeInitDone)
            klass->typeInitState.store(kTypeInitDone, std::memory_order_release);
        return;
    }
    if (!CheckCallAllowed("type initialisation"))
        return;
    InitTable& table = Table();
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(table.mutex);
    // One condition variable serves all classes, so a wake-up may concern another class or none.
    // Each round reads the state afresh.
    for (;;)
    {
        // Classes that get this far change state only under this mutex, so a relaxed read is
        // enough. The release stores are for the fast path, which reads without the lock.
        const uint8_t state = klass->typeInitState.load(std::memory_order_relaxed);
        if (state == kTypeInitDone)
            return;
        if (state == kTypeInitFailed)
        {
            Exception* failure = KeptFailure(*FindRecord(table, klass));
            // The lock is given up before raising, so code that handles the exception can reach
            // other classes' initialisers.
            lock.unlock();
            Raise(failure);
        }
        if (state == kTypeInitRunning)
        {
            // Its own thread sees the statics as they stand; so does a thread
            // whose wait would never end.
            if (WaitWouldDeadlock(table, klass, self))
                return;
            // The wait is entered under the same lock as the deadlock check. Two threads about to
            // wait for each other therefore cannot both miss the other's entry.
            table.waits.push_back(InitWait{self, klass});
            table.changed.wait(lock);
            RemoveWait(table, self, klass);
            continue;
        }

        const Method* initializer = ClassGetMethod(klass, ".cctor", 0, kLookupStaticOnly | kLookupDeclaredOnly);
        if (initializer == nullptr)
        {
            klass->typeInitState.store(kTypeInitDone, std::memory_order_release);
            return;
        }
        // The record must be in place before the lock is released, since a nested call on this
        // thread recognises itself by the runner.
        table.records.push_back(InitRecord{klass, self, kNoGCHandle});
        klass->typeInitState.store(kTypeInitRunning, std::memory_order_relaxed);
        // The initialiser may touch other classes and come back into this function on the same
        // thread; with the mutex still held that would lock up.
        lock.unlock();

        Object* thrown = nullptr;
        RuntimeInvoke(initializer, nullptr, nullptr, 0, nullptr, &thrown);
        Exception* failure = thrown != nullptr ? NewTypeInitializationException(klass, thrown) : nullptr;

        lock.lock();
        // The vector may have changed while the lock was released, so the record is looked up
        // again.
        InitRecord* record = FindRecord(table, klass);
        // A failed record stays, because later accesses raise the exception it holds; a successful
        // one has no further use.
        if (failure != nullptr)
        {
            record->failure = GCHandleNew(failure);
            klass->typeInitState.store(kTypeInitFailed, std::memory_order_release);
        }
        else
        {
            table.records.erase(table.records.begin() + (record - table.records.data()));
            klass->typeInitState.store(kTypeInitDone, std::memory_order_release);
        }
        table.changed.notify_all();
        lock.unlock();
        if (failure != nullptr)
            Raise(failure);
        return;
    }
}
}

bool ClassTypeInitializerHasRun(const Class* klass)
{
    return klass != nullptr && klass->typeInitState.load(std::memory_order_acquire) == kTypeInitDone;
}

void* FieldGetStaticAddress(Field* field)
{
    // These checks come first, so asking for the address of an instance field does not set off the
    // static constructor.
    if (field == nullptr || !field->IsStatic() || field->staticAddress == nullptr)
        return nullptr;
    ClassRunTypeInitializer(field->parent);
    return field->staticAddress;
}

bool FieldGetStaticValue(Field* field, void* value)
{
    void* address = FieldGetStaticAddress(field);
    if (address == nullptr)
        return false;
    std::memcpy(value, address, StaticValueSize(field));
    return true;
}

bool FieldSetStaticValue(Field* field, const void* value)
{
    void* address = FieldGetStaticAddress(field);
    if (address == nullptr)
        return false;
    std::memcpy(address, value, StaticValueSize(field));
    return true;
}
}
