/*
 * Checks how exceptions cross between script code and C++. A raise travels through native frames
 * as an ExceptionCarrier, and RuntimeInvoke turns it, or a plain C++ exception, into a script
 * object handed back through its out pointer. Stack traces are built from the frames on record at
 * the raise, so several tests also check that the frame depth is back at zero afterwards. The rest
 * covers creating exceptions by name, the domain's unhandled-exception event and the limit of the
 * frame record.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/ScriptRuntime/CoreLibrary.h"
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

// Runs a method on a fresh recorder. The lookup passes -1 instead of count, so it serves Throw
// with its one argument as well as the methods without any.
Object* InvokeRecorder(const char* method, Object** exception, void** args = nullptr, int32_t count = 0)
{
    Object* recorder = NewObject(C("Tests.Recorder"));
    return RuntimeInvoke(ClassGetMethod(C("Tests.Recorder"), method, -1), recorder, args, count, nullptr, exception);
}
}

TEST(ScriptRuntimeExceptions, ScriptExceptionComesBackFromInvoke)
{
    tests::EnsureRuntime();
    // Taken before the throw, so that a handle left behind by the carrier would show as a
    // difference.
    uint32_t handles = GCHandleCount();
    // Starts as a non-null dummy, so the checks below prove that the invoke wrote the pointer.
    Object* exception = reinterpret_cast<Object*>(1);
    String* message = StringNew("bad state");
    void* args[] = {message};
    Object* result = InvokeRecorder("Throw", &exception, args, 1);
    EXPECT_EQ(result, nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->m_Class, C("System.InvalidOperationException"));
    EXPECT_EQ(ExceptionGetMessage(static_cast<Exception*>(exception)), "bad state");
    EXPECT_EQ(ExceptionGetStackTrace(static_cast<Exception*>(exception)), "Tests.Recorder:Throw(System.String)\n");
    // The carrier's handle went with the carrier.
    EXPECT_EQ(GCHandleCount(), handles);
    EXPECT_EQ(CurrentFrameDepth(), 0);
}

TEST(ScriptRuntimeExceptions, CppExceptionsBecomeSystemException)
{
    tests::EnsureRuntime();
    // Both rows must end as a plain System.Exception; they differ only in the message that reaches
    // the script side.
    const struct { const char* method; const char* message; } rows[] = {
        {"ThrowNative", "native failure"},
        {"ThrowUnknown", "Unknown native exception"},
    };
    for (const auto& row : rows)
    {
        Object* exception = nullptr;
        EXPECT_EQ(InvokeRecorder(row.method, &exception), nullptr);
        ASSERT_NE(exception, nullptr) << row.method;
        EXPECT_EQ(exception->m_Class, C("System.Exception")) << row.method;
        EXPECT_EQ(ExceptionGetMessage(static_cast<Exception*>(exception)), row.message);
        EXPECT_EQ(CurrentFrameDepth(), 0);
    }
}

TEST(ScriptRuntimeExceptions, StackTraceListsTheFramesAtTheRaise)
{
    tests::EnsureRuntime();
    Object* exception = nullptr;
    InvokeRecorder("CallInner", &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->m_Class, C("System.ArgumentException"));
    // The innermost frame comes first: CallInnerBody raised, and CallInner called it.
    EXPECT_EQ(ExceptionGetStackTrace(static_cast<Exception*>(exception)),
        "Tests.Recorder:CallInnerBody()\nTests.Recorder:CallInner()\n");
}

TEST(ScriptRuntimeExceptions, ExceptionByNameAndItsProperties)
{
    tests::EnsureRuntime();
    // The third column is the direct parent. MissingMethodException is the odd one, sitting a
    // level deeper under MissingMemberException.
    const struct { const char* nameSpace; const char* name; const char* parent; } rows[] = {
        {"System", "NullReferenceException", "System.SystemException"},
        {"System", "ArgumentException", "System.SystemException"},
        {"System", "IndexOutOfRangeException", "System.SystemException"},
        {"System", "InvalidOperationException", "System.SystemException"},
        {"System.Security", "SecurityException", "System.SystemException"},
        {"System", "MissingMethodException", "System.MissingMemberException"},
        {"System", "NotImplementedException", "System.SystemException"},
    };
    for (const auto& row : rows)
    {
        Exception* e = ExceptionFromName(nullptr, row.nameSpace, row.name, "text");
        ASSERT_NE(e, nullptr) << row.name;
        EXPECT_EQ(e->m_Class->parent, C(row.parent)) << row.name;
        EXPECT_TRUE(ClassIsSubclassOf(e->m_Class, C("System.Exception"), false));
        Object* thrown = nullptr;
        Object* message = RuntimeInvoke(ClassGetMethod(e->m_Class, "get_Message", 0), e, nullptr, 0, nullptr, &thrown);
        EXPECT_EQ(thrown, nullptr);
        EXPECT_EQ(StringToUTF8(static_cast<String*>(message)), "text") << row.name;
    }
    // An unknown name gives null and does not raise, so callers have to check the result.
    EXPECT_EQ(ExceptionFromName(nullptr, "System", "NoSuchException", "x"), nullptr);
    // A class that does not derive from System.Exception is refused in the same way.
    EXPECT_EQ(ExceptionNew(C("Tests.Node"), "x"), nullptr);
}

TEST(ScriptRuntimeExceptions, RaiseUnwindsNativeFrames)
{
    tests::EnsureRuntime();
    int destroyed = 0;
    // Counts its own destruction, which shows that the raise unwinds C++ frames and runs their
    // destructors.
    struct Guard { int* counter; ~Guard() { ++*counter; } };
    try
    {
        Guard guard{&destroyed};
        RaiseNew("System", "IndexOutOfRangeException", "out");
    }
    catch (const ExceptionCarrier& carrier)
    {
        EXPECT_EQ(carrier.Get()->m_Class, C("System.IndexOutOfRangeException"));
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(ScriptRuntimeExceptions, UnhandledExceptionEventReachesHandlersAndDropsAThrowingOne)
{
    tests::EnsureRuntime();
    AppDomain* domain = GetRootDomain();
    Class* handlerClass = C("System.UnhandledExceptionEventHandler");
    // The target is null because the handlers are static; 2 is the number of parameters an event
    // handler takes.
    Delegate* counting = DelegateNew(handlerClass, nullptr, ClassGetMethod(C("Tests.Handlers"), "Count", 2));
    Delegate* throwing = DelegateNew(handlerClass, nullptr, ClassGetMethod(C("Tests.Handlers"), "Throwing", 2));
    ASSERT_NE(counting, nullptr);
    // Through the domain's own script method, as the script side registers it.
    void* args[] = {throwing};
    Object* exc = nullptr;
    RuntimeInvoke(ClassGetMethod(C("System.AppDomain"), "add_UnhandledException", 1), domain, args, 1, nullptr, &exc);
    EXPECT_EQ(exc, nullptr);
    // Registered after the throwing handler, so it is reached only if the failure of the first
    // does not end the round.
    domain->add_UnhandledException(counting);

    tests::g_HandlerCalls = 0;
    Exception* raised = ExceptionFromName(nullptr, "System", "ArgumentException", "unhandled");
    // The failure of a handler is reported on the console, so the output is captured around the
    // call.
    testing::internal::CaptureStdout();
    // The result counts the handlers called, including the one that threw.
    EXPECT_EQ(RaiseUnhandledException(domain, raised), 2);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(tests::g_HandlerCalls, 2);
    EXPECT_EQ(tests::g_HandlerLastException, raised);
    EXPECT_NE(console.find("handler failed"), std::string::npos);

    domain->remove_UnhandledException(throwing);
    domain->remove_UnhandledException(counting);
    // Removing the last handler leaves a null delegate, and raising the event then reaches nobody.
    EXPECT_EQ(domain->unhandledException, nullptr);
    EXPECT_EQ(RaiseUnhandledException(domain, raised), 0);
}

TEST(ScriptRuntimeExceptions, DeclaredMethodWithoutBodyThrowsNotImplemented)
{
    tests::EnsureRuntime();
    Object* exception = nullptr;
    // The method is declared without a body. Invoking it raises an exception whose message names
    // the full signature, so a script author can see what is absent.
    RuntimeInvoke(ClassGetMethod(C("Tests.Calculator"), "Missing", 0), nullptr, nullptr, 0, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->m_Class, C("System.NotImplementedException"));
    EXPECT_EQ(ExceptionGetMessage(static_cast<Exception*>(exception)), "Tests.Calculator:Missing() is not implemented");
}

namespace
{
// Counts newline characters, not pieces of text. That equals the number of frames because each
// trace line ends in a newline.
int CountLines(const std::string& text)
{
    int lines = 0;
    for (char c : text)
        lines += c == '\n';
    return lines;
}

// Opens one FrameScope per level and measures at the bottom, while they are all still open; on the
// way back each scope closes its frame. With depth 300 the bottom is reached with 300 frames open.
void Nest(int depth, int* lines, int* deepest)
{
    if (depth == 0)
    {
        *lines = CountLines(CurrentStackTrace());
        *deepest = CurrentFrameDepth();
        return;
    }
    FrameScope frame(depth % 2 == 0 ? "Tests.Deep:Even()" : "Tests.Deep:Odd()");
    Nest(depth - 1, lines, deepest);
}
}

TEST(ScriptRuntimeExceptions, FramesDeeperThanTheRecordAreCountedNotWritten)
{
    int lines = 0, deepest = 0;
    Nest(300, &lines, &deepest);
    // The depth counts all 300 frames, but the trace has room for 256, so 44 are counted without
    // being written. Closing them must still bring the depth back to zero.
    EXPECT_EQ(deepest, 300);
    EXPECT_EQ(lines, 256);
    EXPECT_EQ(CurrentFrameDepth(), 0);
}
