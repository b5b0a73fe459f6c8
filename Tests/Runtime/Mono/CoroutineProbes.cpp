/*
 * Provides script classes whose coroutines report every step they reach, so that a test can tell
 * from the recorded events when the player loop ran, resumed or dropped them. CoroutineProbe's
 * methods record through Note, under the name of the native behaviour, and yield null, a given
 * value or another enumerator in between. The static switches change what Start and OnDestroy do,
 * so they must be set before those run. The tables at the end register the classes by name, along
 * with two enumerators that implement IEnumerator by hand.
 */
#include "CoroutineProbes.h"

#include "KemraTestsAssembly.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"

namespace kemratests
{
// Gives null for an unknown class. The seconds are written into whatever follows the object
// header, so a class with fields must begin with a float, and for a class without fields the value
// is ignored.
covane::Object* NewYieldInstruction(const char* className, float seconds)
{
    ScriptingClassPtr klass = ScriptingClassFromName(ScriptingOpenAssemblyImage("KemraEngine.dll"), "KemraEngine",
        className);
    covane::Object* object = klass != nullptr ? ScriptingNewObject(klass) : nullptr;
    // WaitForSeconds keeps its seconds as its one field, after the header.
    if (object != nullptr && klass->instanceSize > covane::kObjectHeaderSize)
        *reinterpret_cast<float*>(reinterpret_cast<char*>(object) + covane::kObjectHeaderSize) = seconds;
    return object;
}

::MonoBehaviour* CoroutineProbe::Native()
{
    return static_cast<::MonoBehaviour*>(ScriptingObjectGetCachedPtr(this));
}

// A script object can outlast its native behaviour. Its events are then recorded under "(gone)",
// so late steps still show up.
void CoroutineProbe::Note(const std::string& event)
{
    ::MonoBehaviour* native = Native();
    scriptloop::RecordScriptEvent(native != nullptr ? native->GetName() : "(gone)", event.c_str());
}

// The second event appears only if the loop comes back after the yield, so its absence shows a
// coroutine that was dropped.
covane::CoroutineEnumerator* CoroutineProbe::Yield(covane::Object* value)
{
    Note("Yield begin");
    co_yield value;
    Note("Yield resumed");
}

// The same object is yielded both times, which tests an instruction that is waited on again after
// it has been used.
covane::CoroutineEnumerator* CoroutineProbe::YieldTwice(covane::Object* value)
{
    Note("YieldTwice begin");
    co_yield value;
    Note("YieldTwice middle");
    co_yield value;
    Note("YieldTwice resumed");
}

// This is a plain function that hands on Yield's enumerator, so the events say "Yield" and not
// "YieldNull".
covane::CoroutineEnumerator* CoroutineProbe::YieldNull()
{
    return Yield(nullptr);
}

covane::CoroutineEnumerator* CoroutineProbe::YieldNullTwice()
{
    return YieldTwice(nullptr);
}

// It has no end of its own. The number counts the resumes: "Loop 0" is the first run, and two
// resumes later it records "Loop 2".
covane::CoroutineEnumerator* CoroutineProbe::Loop()
{
    for (int step = 0;; ++step)
    {
        Note("Loop " + std::to_string(step));
        co_yield nullptr;
    }
}

covane::CoroutineEnumerator* CoroutineProbe::NeverYields()
{
    // The co_return below is what makes this function a coroutine, since it has no co_yield.
    Note("NeverYields ran");
    co_return;
}

// The exception comes after the first yield, so it is raised out of a resume and not while the
// coroutine is being started.
covane::CoroutineEnumerator* CoroutineProbe::Throws()
{
    Note("Throws begin");
    co_yield nullptr;
    Note("Throws throwing");
    covane::RaiseNew("System", "InvalidOperationException", "thrown by a coroutine");
}

namespace
{
covane::CoroutineEnumerator* InnerYieldingOnce(CoroutineProbe* self)
{
    self->Note("Inner begin");
    co_yield nullptr;
    self->Note("Inner end");
}

covane::CoroutineEnumerator* InnerWithoutYield(CoroutineProbe* self)
{
    self->Note("Inner ran");
    co_return;
}
}

// The yielded value is itself an enumerator. The place of "Nested resumed" relative to "Inner end"
// shows whether the outer coroutine waited for it.
covane::CoroutineEnumerator* CoroutineProbe::Nested()
{
    co_yield InnerYieldingOnce(this);
    Note("Nested resumed");
}

// Here the inner enumerator finishes without yielding, so there is nothing to wait for.
covane::CoroutineEnumerator* CoroutineProbe::NestedDone()
{
    co_yield InnerWithoutYield(this);
    Note("NestedDone resumed");
}

covane::CoroutineEnumerator* CoroutineProbe::StopsItself()
{
    // The coroutine is still running when it is stopped, so the code up to the next yield goes on
    // and records "stopped". A "resumed" event would mean that the stop had no effect.
    Native()->StopAllCoroutines();
    Note("StopsItself stopped");
    co_yield nullptr;
    Note("StopsItself resumed");
}

covane::CoroutineEnumerator* CoroutineProbe::Start()
{
    Note("Start");
    if (!s_YieldInStart)
        co_return;
    co_yield nullptr;
    Note("Start resumed");
}

void CoroutineProbe::Update()
{
    Note("Update");
}

void CoroutineProbe::LateUpdate()
{
    Note("LateUpdate");
}

void CoroutineProbe::FixedUpdate()
{
    Note("FixedUpdate");
}

void CoroutineProbe::OnDestroy()
{
    Note("OnDestroy");
    // Starts a coroutine on a behaviour that is already being destroyed. The method is named by
    // text, so "Yield" must stay in the method table below.
    if (s_StartOnDestroy)
        Native()->StartCoroutineManaged("Yield", NewYieldInstruction("WaitForSeconds", s_OnDestroySeconds));
}

covane::Object* ThrowingCurrent::get_Current()
{
    covane::RaiseNew("System", "InvalidOperationException", "no current value");
}

namespace
{
using namespace covane;

// A coroutine started by name has to be listed here under that name, so a new one needs its own
// entry.
constexpr MethodDef kCoroutineProbeMethods[] = {
    COVANE_METHOD(CoroutineProbe, Yield, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, YieldTwice, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, YieldNull, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, YieldNullTwice, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, Loop, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, NeverYields, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, Throws, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, Nested, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, NestedDone, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, StopsItself, kMethodPublic),
    COVANE_METHOD(CoroutineProbe, Start, kMethodPrivate),
    COVANE_METHOD(CoroutineProbe, Update, kMethodPrivate),
    COVANE_METHOD(CoroutineProbe, LateUpdate, kMethodPrivate),
    COVANE_METHOD(CoroutineProbe, FixedUpdate, kMethodPrivate),
    COVANE_METHOD(CoroutineProbe, OnDestroy, kMethodPrivate),
};
constexpr ClassDef kCoroutineProbe = WithMethods(
    DeclareClass(kAssembly, "", "CoroutineProbe", "KemraEngine.MonoBehaviour", kTypePublic, sizeof(CoroutineProbe)),
    kCoroutineProbeMethods);
COVANE_REGISTER_CLASS(KemraTestsCoroutineProbe, kCoroutineProbe)

constexpr MethodDef kThrowingCurrentMethods[] = {
    COVANE_METHOD(ThrowingCurrent, MoveNext, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(ThrowingCurrent, get_Current, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(ThrowingCurrent, Reset, kMethodPublic | kMethodVirtual),
};
// The class is declared with the IEnumerator interface and virtual methods so that the runtime can
// step it like any other enumerator.
constexpr ClassDef kThrowingCurrent = WithInterfaces(
    WithMethods(DeclareClass(kAssembly, "", "ThrowingCurrent", "System.Object", kTypePublic, sizeof(ThrowingCurrent)),
        kThrowingCurrentMethods),
    "System.Collections.IEnumerator");
COVANE_REGISTER_CLASS(KemraTestsThrowingCurrent, kThrowingCurrent)

constexpr FieldDef kHoldingEnumeratorFields[] = {
    COVANE_FIELD_TYPED(HoldingEnumerator, held, "System.Object", kFieldPublic),
    COVANE_FIELD(HoldingEnumerator, steps, kFieldPublic),
};
constexpr MethodDef kHoldingEnumeratorMethods[] = {
    COVANE_METHOD(HoldingEnumerator, MoveNext, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(HoldingEnumerator, get_Current, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(HoldingEnumerator, Reset, kMethodPublic | kMethodVirtual),
};
// Besides the interface, this class declares its fields, so the runtime knows that `held` refers
// to another object.
constexpr ClassDef kHoldingEnumerator = WithInterfaces(
    WithMethods(WithFields(DeclareClass(kAssembly, "", "HoldingEnumerator", "System.Object", kTypePublic,
                               sizeof(HoldingEnumerator)),
                    kHoldingEnumeratorFields),
        kHoldingEnumeratorMethods),
    "System.Collections.IEnumerator");
COVANE_REGISTER_CLASS(KemraTestsHoldingEnumerator, kHoldingEnumerator)
}
}
