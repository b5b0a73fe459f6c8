/*
 * Runs native coroutines as script enumerators and checks their steps, their exceptions and the
 * lifetime of their frames. The routines come from the test assembly and are stepped either
 * through RuntimeInvoke or by calling the enumerator directly. A frame can end by disposal, by its
 * finaliser or by runtime shutdown, and a counter raised by a destructor inside the body shows
 * when that happened. The shutdown test starts the runtime again before it ends, because the tests
 * share it.
 */
#include <gtest/gtest.h>

#include "Platform/ScriptRuntime/Coroutine.h"
#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Tests/Support/TestAssembly.h"

using namespace covane;

namespace
{
Class* C(const char* name)
{
    return ClassFromFullName(name);
}

// Through the interface's methods, as the engine drives an IEnumerator.
bool MoveNext(Object* enumerator, Object** exception)
{
    // The interface lookup is only checked to succeed; the call below goes to the method of that
    // name on the enumerator's own class.
    const Method* moveNext = ClassGetMethod(C("System.Collections.IEnumerator"), "MoveNext", 0);
    const Method* actual = ClassGetMethod(enumerator->m_Class, "MoveNext", 0);
    EXPECT_NE(moveNext, nullptr);
    Object* result = RuntimeInvoke(actual, enumerator, nullptr, 0, nullptr, exception);
    // A step that raised gives a null result and so also reads as false. Callers must look at the
    // exception to tell a failure from the end.
    return result != nullptr && *static_cast<bool*>(UnboxValue(result));
}

Object* Current(Object* enumerator)
{
    Object* exception = nullptr;
    return RuntimeInvoke(ClassGetMethod(enumerator->m_Class, "get_Current", 0), enumerator, nullptr, 0, nullptr, &exception);
}

// Kept out of line so that the enumerator pointer lives in a frame that is gone on return. After
// ClearStack the handle is what keeps the object alive.
__attribute__((noinline)) GCHandle StartKeepLocal()
{
    return GCHandleNew(tests::Routines::KeepLocal(77));
}

// Steps once so that the body is suspended with a live local, then drops the pointer; out of line,
// so that no copy of it stays in the caller's frame.
__attribute__((noinline)) void StartAndDrop(int* destroyed)
{
    CoroutineEnumerator* e = tests::Routines::WithDestructor(destroyed);
    e->MoveNext();
}
}

TEST(ScriptRuntimeCoroutines, YieldsInOrderAndEnds)
{
    tests::EnsureRuntime();
    int32_t n = 3;
    void* args[] = {&n};
    Object* exception = nullptr;
    Object* enumerator = RuntimeInvoke(ClassGetMethod(C("Tests.Routines"), "Count", 1), nullptr, args, 1, nullptr, &exception);
    ASSERT_NE(enumerator, nullptr);
    EXPECT_TRUE(ObjectIsInstanceOf(enumerator, C("System.Collections.IEnumerator")));
    // Nothing has been yielded before the first step, so Current is null.
    EXPECT_EQ(Current(enumerator), nullptr);
    for (int32_t i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(MoveNext(enumerator, &exception)) << i;
        Object* current = Current(enumerator);
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(*static_cast<int32_t*>(UnboxValue(current)), i);
    }
    EXPECT_FALSE(MoveNext(enumerator, &exception));
    // Stepping past the end is harmless and keeps answering false.
    EXPECT_FALSE(MoveNext(enumerator, &exception));
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(Current(enumerator), nullptr);
}

TEST(ScriptRuntimeCoroutines, LocalsSurviveCollectionsBetweenSteps)
{
    tests::EnsureRuntime();
    GCHandle handle = StartKeepLocal();
    tests::ClearStack();
    Object* exception = nullptr;
    for (int step = 0; step < 3; ++step)
    {
        CollectGarbage();
        // New nodes reuse freed cells, so a local that was wrongly collected would be overwritten
        // and show up at the end.
        for (int i = 0; i < 20000; ++i)
            NewObject(C("Tests.Node"));
        ASSERT_TRUE(MoveNext(GCHandleGetTarget(handle), &exception)) << step;
    }
    // The third step yields the node held as a local since the start, with the 77 passed in at
    // creation.
    tests::Node* node = static_cast<tests::Node*>(Current(GCHandleGetTarget(handle)));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_Class, C("Tests.Node"));
    EXPECT_EQ(node->value, 77);
    GCHandleFree(handle);
}

TEST(ScriptRuntimeCoroutines, MoveNextRethrowsTheBodysException)
{
    tests::EnsureRuntime();
    CoroutineEnumerator* e = tests::Routines::ThrowAfterOne(StringNew("stop here"));
    Object* exception = nullptr;
    EXPECT_TRUE(MoveNext(e, &exception));
    EXPECT_EQ(exception, nullptr);
    EXPECT_FALSE(MoveNext(e, &exception));
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->m_Class, C("System.InvalidOperationException"));
    EXPECT_EQ(ExceptionGetMessage(static_cast<Exception*>(exception)), "stop here");
    // The exception is delivered once. Afterwards the coroutine counts as ended, and the invoke
    // sets the exception pointer back to null.
    EXPECT_FALSE(MoveNext(e, &exception));
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(CurrentFrameDepth(), 0);
}

TEST(ScriptRuntimeCoroutines, ResetIsNotSupported)
{
    tests::EnsureRuntime();
    CoroutineEnumerator* e = tests::Routines::Count(1);
    Object* exception = nullptr;
    RuntimeInvoke(ClassGetMethod(e->m_Class, "Reset", 0), e, nullptr, 0, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->m_Class, C("System.NotSupportedException"));
}

TEST(ScriptRuntimeCoroutines, DisposeAndFinaliserDestroyTheFrame)
{
    tests::EnsureRuntime();
    int destroyed = 0;
    CoroutineEnumerator* e = tests::Routines::WithDestructor(&destroyed);
    EXPECT_TRUE(e->MoveNext());
    e->Dispose();
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(e->MoveNext());

    int dropped = 0;
    StartAndDrop(&dropped);
    tests::ClearStack();
    // Several rounds are allowed because a stale pointer on the stack can hold the object through
    // one collection.
    for (int i = 0; i < 4 && dropped == 0; ++i)
    {
        CollectGarbage();
        EXPECT_EQ(dropped, 0);  // nothing before the finalisers run
        RunPendingFinalizers();
        tests::ClearStack();
    }
    EXPECT_EQ(dropped, 1);
}

TEST(ScriptRuntimeCoroutines, ShutdownDestroysTheFramesOfCoroutinesStillReachable)
{
    tests::EnsureRuntime();
    int destroyed = 0;
    CoroutineEnumerator* e = tests::Routines::WithDestructor(&destroyed);
    // The handle is never freed, so the enumerator is still reachable when the runtime shuts down.
    GCHandleNew(e);
    EXPECT_TRUE(e->MoveNext());
    int ended = 0;
    CoroutineEnumerator* finished = tests::Routines::WithDestructor(&ended);
    GCHandleNew(finished);
    EXPECT_TRUE(finished->MoveNext());
    // This frame is already destroyed, so shutdown must pass over it: ended has to stay at 1.
    finished->Dispose();
    ASSERT_EQ(ended, 1);
    // Still held when the runtime goes: no finaliser will ever run for it.
    Shutdown();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(e->MoveNext());
    // Later tests in the same process need a running runtime.
    ASSERT_TRUE(Initialize("COVANE Root Domain"));
}
