/*
 * Exercises script calls made from native code: finding a method, filling its arguments, invoking
 * it and reading the result or the exception. Most tests build an invocation on a method of the
 * test assembly and then compare the return value, the counters or fields that the script side
 * writes, and the captured log. Those counters are shared statics, so a test resets them before it
 * counts. The last tests change the root domain's unhandled-exception handlers, and they save the
 * old chain first and put it back at the end.
 */
#include <cstring>
#include <string>

#include "MonoTestSupport.h"
#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Support/TestAssembly.h"
#include "Tests/Support/LogCapture.h"
#include "artifacts/generated/common/runtime/KemraEngineDebugBindings.h"

using namespace monotests;

namespace
{
// The default of -1 accepts any parameter count, as it finds both Throw with none and WithObject
// with one. The result is not checked here, so a wrong name gives a null method.
ScriptingMethod Find(const char* className, const char* name, int params = -1)
{
    ScriptingMethod method;
    ScriptingMethodLookup(method, covane::ClassFromFullName(className), name, params);
    return method;
}

// Counts the domain's unhandled-exception events while it lives.
class EventCounter
{
public:
    EventCounter()
    {
        // The counter is a global shared with the handler, so it starts again from zero here, and
        // two of these objects must not overlap in time.
        tests::g_HandlerCalls = 0;
        const covane::Method* count = covane::ClassGetMethod(covane::ClassFromFullName("Tests.Handlers"), "Count", 2);
        // The delegate has no target, as Count is static. It is held through a GC handle, which
        // keeps it alive and lets the destructor remove the very delegate that was added.
        m_Handler = covane::GCHandleNew(covane::DelegateNew(
            covane::ClassFromFullName("System.UnhandledExceptionEventHandler"), nullptr, count));
        covane::GetRootDomain()->add_UnhandledException(Handler());
    }
    ~EventCounter()
    {
        // The removal has to come before the free, since Handler() reads the delegate through the
        // handle.
        covane::GetRootDomain()->remove_UnhandledException(Handler());
        covane::GCHandleFree(m_Handler);
    }
    int Calls() const { return tests::g_HandlerCalls; }

private:
    covane::Delegate* Handler() { return static_cast<covane::Delegate*>(covane::GCHandleGetTarget(m_Handler)); }
    covane::GCHandle m_Handler;
};

class InvocationTests : public ScriptingFixture
{
protected:
    tests::Recorder* NewRecorder()
    {
        return static_cast<tests::Recorder*>(ScriptingNewObject(covane::ClassFromFullName("Tests.Recorder")));
    }
    // A script's throw that nothing catches reaches the engine once, and is
    // logged once.
    void ExpectAThrowReportedOnce()
    {
        // The report count runs on across tests, so only its growth by one is checked.
        int32_t reports = GetUnhandledExceptionReportCount();
        LogCapture log;
        ScriptingInvocation invocation(Find("Tests.Callbacks", "Throw"));
        // With the invocation's own logging off, the one line counted below has to come from the
        // unhandled-exception path.
        invocation.logException = false;
        invocation.InvokeIgnoringException();
        EXPECT_EQ(reports + 1, GetUnhandledExceptionReportCount());
        EXPECT_EQ(1u, log.CountContaining("Unhandled Exception: System.InvalidOperationException: thrown by the script"));
    }
};
}

TEST_F(InvocationTests, ThrownExceptionIsKeptLoggedAndHandedToTheEvent)
{
    EventCounter events;
    ScriptingInvocation invocation(Find("Tests.Callbacks", "Throw"));
    // An arbitrary value that has to come back as the instance ID of the logged entry.
    invocation.logContext = 1234;
    DispatchCapture capture;
    ScriptingObjectPtr exception = nullptr;
    EXPECT_EQ(nullptr, invocation.Invoke(&exception, false));
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ(exception, invocation.exception);
    EXPECT_EQ(1, events.Calls());

    int exceptionEntries = 0;
    for (const DispatchCapture::Entry& entry : capture.Entries())
    {
        // Other messages may be captured as well, so only entries with the exception mode are
        // examined, and their number is checked after the loop.
        if (entry.mode != kScriptingExceptionLogMode)
            continue;
        ++exceptionEntries;
        EXPECT_EQ("InvalidOperationException: thrown by the script", entry.message);
        EXPECT_EQ(1234, entry.instanceID);
        EXPECT_EQ("currently not available on covane", entry.file);
        EXPECT_EQ(-1, entry.line);
        EXPECT_EQ(0, entry.errorNum);
        EXPECT_NE(std::string::npos, entry.stackTrace.find("Tests.Callbacks:Throw()"));
    }
    EXPECT_EQ(1, exceptionEntries);
}

TEST_F(InvocationTests, ClearedLogFlagStillRaisesTheEvent)
{
    EventCounter events;
    ScriptingInvocation invocation(Find("Tests.Callbacks", "Throw"));
    // The flag governs the log entry alone: the exception is still handed back and the event still
    // fires once.
    invocation.logException = false;
    DispatchCapture capture;
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception, false);
    EXPECT_NE(nullptr, exception);
    EXPECT_EQ(1, events.Calls());
    for (const DispatchCapture::Entry& entry : capture.Entries())
        EXPECT_NE(kScriptingExceptionLogMode, entry.mode);
}

TEST_F(InvocationTests, TypedResultsAnswerFalseAndZeroWhenNothingCameBack)
{
    ScriptingObjectPtr exception = nullptr;
    ScriptingInvocation seven(Find("Tests.Callbacks", "Seven"));
    EXPECT_EQ(7, seven.InvokeReturnsInt(&exception, false));
    ScriptingInvocation yes(Find("Tests.Callbacks", "True"));
    EXPECT_TRUE(yes.InvokeReturnsBool(&exception, false));

    ScriptingInvocation throwing(Find("Tests.Callbacks", "Throw"));
    throwing.logException = false;
    // The method throws on both calls, so there is no result to unbox and the typed forms fall
    // back to false and 0.
    EXPECT_FALSE(throwing.InvokeReturnsBool(&exception, false));
    EXPECT_EQ(0, throwing.InvokeReturnsInt(&exception, false));

    // A void method answers null: no unboxing of it.
    Callbacks::calls = 0;
    ScriptingInvocation voidCall(Find("Tests.Callbacks", "WithObject"));
    voidCall.arguments.AddObject(nullptr);
    EXPECT_FALSE(voidCall.InvokeReturnsBool(&exception, false));
    EXPECT_EQ(0, voidCall.InvokeReturnsInt(&exception, false));
    // Both typed calls really ran the void method, so the false and 0 above do not come from a
    // refused call.
    EXPECT_EQ(2, Callbacks::calls);

    LogCapture log;
    // Has no method at all. The two typed calls and the one without arguments below are each
    // refused with a log line, which makes the three counted.
    ScriptingInvocation none;
    EXPECT_FALSE(none.InvokeReturnsBool(&exception, false));
    EXPECT_EQ(0, none.InvokeReturnsInt(&exception, false));
    ScriptingInvocationNoArgs noArgs;
    EXPECT_EQ(nullptr, noArgs.Invoke(&exception));
    EXPECT_EQ(3u, log.CountContaining("A script call without a method was refused"));
}

TEST_F(InvocationTests, ArgumentCountsAdjustAndGateCallbacks)
{
    ScriptingMethod one = Find("Tests.Callbacks", "WithObject");
    ScriptingInvocation invocation(one);
    invocation.arguments.AddObject(nullptr);
    invocation.arguments.AddInt(1);
    invocation.arguments.AddInt(2);
    Callbacks::calls = 0;
    // Three arguments against one parameter make the call invalid, and InvokeScriptCallback then
    // skips it without running the method. A plain Invoke is more lenient and ignores extra
    // arguments.
    EXPECT_FALSE(invocation.IsValid());
    EXPECT_EQ(nullptr, InvokeScriptCallback(invocation));
    EXPECT_EQ(0, Callbacks::calls);
    // Returns the method's parameter count and trims the list down to it, here from three
    // arguments to one.
    EXPECT_EQ(1, invocation.arguments.AdjustToMethodParameterCount(one));
    EXPECT_EQ(1, invocation.arguments.GetCount());
    EXPECT_TRUE(invocation.IsValid());
    InvokeScriptCallback(invocation);
    EXPECT_EQ(1, Callbacks::calls);

    ScriptingArguments fewer;
    ScriptingMethod three = Find("Tests.Calculator", "Add", 3);
    fewer.AddInt(1);
    // The list is only ever shortened: with three parameters and one argument the answer is 3, but
    // the count stays at 1.
    EXPECT_EQ(3, fewer.AdjustToMethodParameterCount(three));
    EXPECT_EQ(1, fewer.GetCount());
}

TEST_F(InvocationTests, ArgumentKindsAreRecorded)
{
    ScriptingArguments args;
    // The enum and the int carry the same value, so only the recorded kind tells them apart.
    args.AddEnum(3);
    args.AddInt(3);
    args.AddLong(0x1122334455667788);
    EXPECT_EQ(ScriptingArguments::kEnum, args.kinds[0]);
    EXPECT_EQ(ScriptingArguments::kInt, args.kinds[1]);
    EXPECT_EQ(ScriptingArguments::kLong, args.kinds[2]);
    int64_t wide = 0;
    // Copies out all eight bytes, which shows that the upper half of a long is kept.
    std::memcpy(&wide, args.arguments[2], sizeof(wide));
    EXPECT_EQ(0x1122334455667788, wide);
    // Pins the size of the argument block, so a changed capacity or an added field shows up here.
    EXPECT_EQ(208u, sizeof(ScriptingArguments));
}

TEST_F(InvocationTests, TenArgumentsOfEveryKindArriveIntact)
{
    tests::Recorder* recorder = NewRecorder();
    ASSERT_NE(nullptr, recorder);
    ScriptingObjectPtr other = ScriptingNewObject(covane::ClassFromFullName("Tests.Node"));
    ScriptingArrayPtr array = ScriptingNewArray(covane::ClassFromFullName("System.Int32"), 3);
    tests::Point point{1.5f, -2.5f};

    ScriptingInvocation invocation(Find("Tests.Recorder", "TakeAll"));
    invocation.object = recorder;
    invocation.arguments.AddBoolean(true);
    invocation.arguments.AddInt(-7);
    invocation.arguments.AddFloat(0.25f);
    // The literal is split because a hex escape takes in every hex digit that follows, and the
    // final e would become part of \x9F. The text is five characters in seven UTF-8 bytes, so it
    // also tests the conversion in both directions.
    invocation.arguments.AddString("Gr\xC3\xBC\xC3\x9F" "e");
    invocation.arguments.AddObject(other);
    invocation.arguments.AddStruct(&point);
    invocation.arguments.AddArray(array);
    invocation.arguments.AddEnum(2);
    invocation.arguments.AddLong(0x1122334455667788);
    invocation.arguments.AddIntPtr(static_cast<intptr_t>(0x1234));
    ASSERT_TRUE(invocation.IsValid());
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception, false);
    ASSERT_EQ(nullptr, exception);

    EXPECT_TRUE(recorder->flag);
    EXPECT_EQ(-7, recorder->number);
    EXPECT_EQ(0.25f, recorder->real);
    EXPECT_EQ("Gr\xC3\xBC\xC3\x9F" "e", covane::StringToUTF8(recorder->text));
    // Objects and arrays are compared by address, so the very same instances must arrive and not
    // copies.
    EXPECT_EQ(other, recorder->object);
    EXPECT_EQ(1.5f, recorder->point.x);
    EXPECT_EQ(-2.5f, recorder->point.y);
    EXPECT_EQ(array, recorder->array);
    EXPECT_EQ(2, recorder->enumValue);
    EXPECT_EQ(0x1122334455667788, recorder->wide);
    EXPECT_EQ(reinterpret_cast<void*>(0x1234), recorder->pointer);
}

TEST_F(InvocationTests, AnEleventhArgumentInvalidatesTheCall)
{
    tests::Recorder* recorder = NewRecorder();
    ScriptingInvocation invocation(Find("Tests.Recorder", "Touch"));
    invocation.object = recorder;
    LogCapture log;
    for (int i = 0; i < 11; ++i)
        invocation.arguments.AddInt(i);
    // The first ten are kept and the eleventh is dropped with one log line.
    EXPECT_EQ(10, invocation.arguments.GetCount());
    EXPECT_EQ(1u, log.CountContaining("at most 10 arguments"));
    EXPECT_FALSE(invocation.IsValid());
    // Trimming the list does not make the call valid again: the overflow is remembered, and Invoke
    // still refuses.
    invocation.arguments.AdjustToMethodParameterCount(invocation.method);
    ScriptingObjectPtr exception = nullptr;
    EXPECT_EQ(nullptr, invocation.Invoke(&exception, false));
    EXPECT_EQ(0, recorder->calls);
    // A refused call raises nothing, unlike the mismatched arguments in the next test.
    EXPECT_EQ(nullptr, exception);
}

TEST_F(InvocationTests, MissingOrMismatchedArgumentsRaiseArgumentException)
{
    tests::Recorder* recorder = NewRecorder();
    // Each row fills the arguments in a way that IsPositive cannot accept. The lambdas capture
    // nothing, so they convert to plain function pointers.
    const struct
    {
        const char* name;
        void (*fill)(ScriptingArguments& args);
    } rows[] = {
        {"fewer arguments than parameters", [](ScriptingArguments&) {}},
        {"a reference for a value", [](ScriptingArguments& args) { args.AddObject(nullptr); }},
        {"a float for an integer", [](ScriptingArguments& args) { args.AddFloat(1.0f); }},
    };
    for (const auto& row : rows)
    {
        // Built anew for each row, so that no arguments or exception carry over from the row
        // before.
        ScriptingInvocation invocation(Find("Tests.Recorder", "IsPositive"));
        invocation.object = recorder;
        invocation.logException = false;
        row.fill(invocation.arguments);
        ScriptingObjectPtr exception = nullptr;
        EXPECT_FALSE(invocation.InvokeReturnsBool(&exception, false)) << row.name;
        ASSERT_NE(nullptr, exception) << row.name;
        EXPECT_STREQ("System.ArgumentException", ScriptingObjectGetClass(exception)->fullName.c_str()) << row.name;
    }
    // Extra arguments are ignored, as message delivery relies on.
    ScriptingInvocation extra(Find("Tests.Recorder", "IsPositive"));
    extra.object = recorder;
    // Only this first value reaches the method, and the 9 after it is ignored.
    extra.arguments.AddInt(5);
    extra.arguments.AddInt(9);
    ScriptingObjectPtr exception = nullptr;
    EXPECT_TRUE(extra.InvokeReturnsBool(&exception, false));
    EXPECT_EQ(nullptr, exception);
}

TEST_F(InvocationTests, InvocationsByNameFindTheFirstMethodOfThatName)
{
    ScriptingInvocation byName("CovaneTests.dll", "Tests", "Calculator", "Add");
    EXPECT_FALSE(byName.method.IsNull());
    // An unknown class leaves the method null instead of raising.
    ScriptingInvocation missingClass("CovaneTests.dll", "Tests", "Nowhere", "Add");
    EXPECT_TRUE(missingClass.method.IsNull());
    // The lookup goes on into base classes, so a method that Circle only inherits is found.
    ScriptingInvocation inherited(covane::ClassFromFullName("Tests.Circle"), "BaseOnly");
    EXPECT_FALSE(inherited.method.IsNull());
}

TEST_F(InvocationTests, CallScriptMethodWithObjectPassesTheScriptObject)
{
    ::Object* native = NewNative(4);
    Callbacks::lastObject = nullptr;
    CallScriptMethodWithObject(Find("Tests.Callbacks", "WithObject"), native);
    EXPECT_EQ(native->GetCachedScriptingObject(), Callbacks::lastObject);
    // Without this check, the comparison above would also pass if both sides were null.
    EXPECT_NE(nullptr, Callbacks::lastObject);
    // Drops the static reference to the script object before its native side is destroyed.
    Callbacks::lastObject = nullptr;
    DestroyNative(native);
}

TEST_F(InvocationTests, FailedExceptionExtractionLogsOnceAndLeavesTheEntryEmpty)
{
    // Puts a class that throws in place of the one that formats stack traces. The common classes
    // are filled again afterwards so that the replacement is picked up.
    m_Manager->replaced["StackTraceUtility"] = MonoTestClass("ThrowingTraces");
    FillCommonScriptingClasses();
    ScriptingInvocation invocation(Find("Tests.Callbacks", "Throw"));
    DispatchCapture capture;
    ScriptingObjectPtr exception = nullptr;
    invocation.Invoke(&exception, false);
    std::vector<DispatchCapture::Entry> entries = capture.Entries();
    size_t failures = 0;
    for (const DispatchCapture::Entry& entry : entries)
    {
        if (entry.message == "Couldn't extract exception string from exception (another exception of class "
                             "'ArgumentException' was thrown while processing the stack trace)")
            ++failures;
        if (entry.mode == kScriptingExceptionLogMode)
        {
            // The exception entry is still logged, but with no text, since the extraction failed.
            EXPECT_TRUE(entry.message.empty());
            EXPECT_TRUE(entry.stackTrace.empty());
        }
    }
    EXPECT_EQ(1u, failures);
}

namespace
{
ScriptingMethod FindRegisterCatcher()
{
    ScriptingMethod registerCatcher;
    FindScriptingMethodLogged(registerCatcher, "KemraEngine.dll", "KemraEngine", "UnhandledExceptionHandler",
        "RegisterUECatcher");
    return registerCatcher;
}
}

TEST_F(InvocationTests, RegisteredCatcherReportsToTheEngine)
{
    ScriptingMethod registerCatcher = FindRegisterCatcher();
    ASSERT_FALSE(registerCatcher.IsNull());
    // The domain outlives the test, so its handler chain is saved here and restored at the end to
    // leave other tests unaffected.
    covane::Delegate* before = covane::GetRootDomain()->unhandledException;
    ScriptingInvocationNoArgs(registerCatcher).InvokeIgnoringException();
    ExpectAThrowReportedOnce();
    covane::GetRootDomain()->unhandledException = before;
}

// The script manager registers the catcher each time it is loaded: a domain
// keeps one, and an exception is reported once however often it was asked.
TEST_F(InvocationTests, RegisteringTheCatcherAgainKeepsOneCatcher)
{
    ScriptingMethod registerCatcher = FindRegisterCatcher();
    ASSERT_FALSE(registerCatcher.IsNull());
    covane::Delegate* before = covane::GetRootDomain()->unhandledException;
    // Starts from an empty chain, so that the links counted below come only from the three
    // registrations.
    covane::GetRootDomain()->unhandledException = nullptr;
    for (int i = 0; i < 3; ++i)
        ScriptingInvocationNoArgs(registerCatcher).InvokeIgnoringException();
    size_t links = 0;
    // Combined delegates are chained through m_Prev, so the number of steps is the number of
    // handlers.
    for (covane::Delegate* link = covane::GetRootDomain()->unhandledException; link != nullptr; link = link->m_Prev)
        ++links;
    EXPECT_EQ(1u, links);
    ExpectAThrowReportedOnce();
    covane::GetRootDomain()->unhandledException = before;
}
