#pragma once

#include <cstddef>
#include <cstdint>

// The header every managed object starts with, and the calls that make,
// box and inspect objects.
//
// GC safety (applies to every call of the runtime):
// - Managed objects live on the collected heap. The collector scans thread
//   stacks and registers of attached threads, the program's data segments
//   (so C++ `static` variables) and the collected heap itself, nothing else.
// - A managed reference kept anywhere else must be a strong handle
//   (GCHandle.h): memory of the engine's allocators, standard containers,
//   C++ exception objects in flight, `thread_local` variables, and the stack
//   of a thread that is not attached to the runtime.
// - Handles are 32-bit indices into a table that the collector scans.
// - Fields of script classes are primitives, references and value structs
//   made of those only; no engine containers or strings inside a managed
//   object (the collector frees objects without running C++ destructors).
// - Only attached threads may allocate, invoke or hold references; the
//   runtime refuses such calls elsewhere with one logged error per thread.

// Classes use single, non-virtual inheritance from covane::Object, which keeps
// offsetof exact on g++ and clang; the registration tables rely on it.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace covane
{
struct Class;

// {class, spare word}: 16 bytes on a 64-bit host.
struct Object
{
    Class* m_Class;
    uintptr_t m_Spare;
};

constexpr size_t kObjectHeaderSize = sizeof(Object);
static_assert(kObjectHeaderSize == 16, "the script-side engine object layout counts on a 16-byte header");

// A finaliser that the collector runs for an object found unreachable, on
// the main thread inside RunPendingFinalizers only.
typedef void (*Finalizer)(Object* object);

// A new object of `klass` with every field zero and no constructor run.
// Null, with a logged error, when the runtime is not running, the calling
// thread is not attached, the class is null, abstract or an interface.
// Runs the static constructors of the class and its bases first (see
// TypeInitializer.h), and raises the TypeInitializationException of one
// that failed.
Object* NewObject(Class* klass);
// NewObject, then the parameterless constructor (".ctor") when the class has
// one. A thrown exception goes to `*exception` (null when none) and the
// object is answered anyway.
Object* NewObjectConstructed(Class* klass, Object** exception);

// Runs the parameterless constructor of `object`; exception as above. A null
// object is ignored.
void RunDefaultConstructor(Object* object, Object** exception);

Class* ObjectGetClass(Object* object);
// True when `object` is non-null and its class is `klass` or derives from or
// implements it.
bool ObjectIsInstanceOf(Object* object, Class* klass);

// A boxed copy of the value at `value` (the value size of value class
// `klass`); null when `klass` is not a value type. For a reference class the
// value is taken as the reference itself.
Object* BoxValue(Class* klass, const void* value);
// Address of the value inside a boxed object (no check).
inline void* UnboxValue(Object* boxed) { return reinterpret_cast<char*>(boxed) + kObjectHeaderSize; }

// Tests: the `n`-th NewObject from now (1 the next one) answers null, as a
// refused allocation does, and later ones succeed again; 0 clears it.
void FailNthNewObjectForTests(int n);

// Adds a finaliser for one object (in addition to its class's, which
// NewObject registers itself).
void RegisterFinalizer(Object* object, Finalizer finalizer);
}
