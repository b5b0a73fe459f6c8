// Script log lines into the engine log, and engine log lines back to the
// script side's log event through the forwarder.
#include <gtest/gtest.h>

#include <thread>

#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/LogAssert.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/artifacts/generated/common/runtime/BindingsTestClasses.h"
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineDebugBindings.h"

namespace
{
using covane::StringNew;
using kemrabindings::ForwardedLines;

// Drives the debug natives and watches three places: the engine's list of log callbacks, the lines
// the script-side listener received, and the lines the log capture saw. This helper counts how
// often the forwarder stands in the callback list, so a double registration shows up as 2, not
// just as present. The fixture starts each test with an empty line list and takes the forwarder
// out afterwards, because the callback list and the listener's state outlive a single test.
int ForwarderEntries()
{
    const CallbackArray<LogCallbackFunction>& callbacks = GlobalCallbacks::Get().logCallbacks;
    int found = 0;
    for (int i = 0; i < callbacks.Count(); ++i)
        found += callbacks[i] == &ScriptLogCallbackForwarder ? 1 : 0;
    return found;
}

class LogBindingsTests : public BindingsTest
{
public:
    void SetUp() override
    {
        // The base world is set up first, as the listener is hooked into the script side that it
        // provides.
        BindingsTest::SetUp();
        kemrabindings::ListenToScriptLogEvent();
        // ForwardedLines is shared by the tests, so lines left by an earlier one would upset the
        // size checks.
        ForwardedLines().clear();
        kemrabindings::LogListener::s_LogFromHandler = false;
    }
    void TearDown() override
    {
        // Undefines the callback while the bindings world still stands, and does so even after a
        // failed ASSERT, so the next test begins without a forwarder.
        Application_CUSTOM_SetLogCallbackDefined(false);
        kemrabindings::LogListener::s_LogFromHandler = false;
        BindingsTest::TearDown();
    }
};
}

TEST_F(LogBindingsTests, DefiningTheCallbackTwiceRegistersTheForwarderOnce)
{
    Application_CUSTOM_SetLogCallbackDefined(true);
    Application_CUSTOM_SetLogCallbackDefined(true);
    EXPECT_EQ(1, ForwarderEntries());
    Application_CUSTOM_SetLogCallbackDefined(false);
    EXPECT_EQ(0, ForwarderEntries());
    // The forwarder is already gone here, so this count covers the other callbacks only. A second
    // undefine has to leave them alone.
    const int others = GlobalCallbacks::Get().logCallbacks.Count();
    Application_CUSTOM_SetLogCallbackDefined(false);
    EXPECT_EQ(others, GlobalCallbacks::Get().logCallbacks.Count());
}

// The forwarder hands on the type LogString derived from the script's mode.
TEST_F(LogBindingsTests, ScriptLinesComeBackWithTheirTypes)
{
    Application_CUSTOM_SetLogCallbackDefined(true);
    const struct
    {
        // The number the script passes in and the type its listener should be given. The two
        // scales differ: 3 comes back as a plain log line and 0 as an error.
        int32_t logType;
        int32_t forwardedType;
    } rows[] = {{3, kLogTypeLog}, {2, kLogTypeWarning}, {4, kLogTypeException}, {7, kLogTypeAssert}, {0, kLogTypeError}};
    for (const auto& row : rows)
    {
        ForwardedLines().clear();
        // A new capture for each row keeps its count at one line; a capture outside the loop would
        // still hold the earlier rows.
        LogCapture capture;
        DebugLogHandler_CUSTOM_Internal_Log(row.logType, StringNew("a script line"), nullptr);
        // Has to be an ASSERT, since the lines below index element 0.
        ASSERT_EQ(1u, ForwardedLines().size()) << row.logType;
        EXPECT_EQ("a script line", ForwardedLines()[0].message) << row.logType;
        EXPECT_EQ(row.forwardedType, ForwardedLines()[0].type) << row.logType;
        EXPECT_TRUE(ForwardedLines()[0].mainThread) << row.logType;
        ASSERT_EQ(1u, capture.Count()) << row.logType;
        // The context object passed above is null, so the entry carries instance ID 0.
        EXPECT_EQ(0, capture.Entries()[0].instanceID) << row.logType;
    }
}

TEST_F(LogBindingsTests, NothingIsForwardedWhileTheCallbackIsUndefined)
{
    // Defining first makes this a check of the removal, and not merely of a callback that was
    // never defined.
    Application_CUSTOM_SetLogCallbackDefined(true);
    Application_CUSTOM_SetLogCallbackDefined(false);
    DebugLogHandler_CUSTOM_Internal_Log(3, StringNew("unheard"), nullptr);
    EXPECT_TRUE(ForwardedLines().empty());
}

TEST_F(LogBindingsTests, AWorkerThreadsLineReachesTheConsoleButNoHandler)
{
    Application_CUSTOM_SetLogCallbackDefined(true);
    LogCapture capture;
    // Calls LogString directly, without a script string or native on the worker. The join comes
    // before both checks, so the line has been fully handled when they read the results.
    std::thread worker([] { LogString("from a worker", 0, __FILE__, __LINE__, kLogModeLog); });
    worker.join();
    EXPECT_TRUE(capture.Contains("from a worker"));
    EXPECT_TRUE(ForwardedLines().empty());
}

TEST_F(LogBindingsTests, AHandlerThatLogsDoesNotRecurse)
{
    Application_CUSTOM_SetLogCallbackDefined(true);
    // Makes the listener log a line of its own while it handles one. Exactly one forwarded line,
    // "first", shows that the nested line was not handed back to the listener.
    kemrabindings::LogListener::s_LogFromHandler = true;
    DebugLogHandler_CUSTOM_Internal_Log(3, StringNew("first"), nullptr);
    ASSERT_EQ(1u, ForwardedLines().size());
    EXPECT_EQ("first", ForwardedLines()[0].message);
}

TEST_F(LogBindingsTests, TheUnhandledExceptionHandlerReturnsAtOnceOnAWorker)
{
    // Compared relative to a starting value because the report counter may already have moved in
    // this process. The worker's call must leave it unchanged, and the same call on the main
    // thread must add exactly one.
    const int32_t before = GetUnhandledExceptionReportCount();
    std::thread worker([] { UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler(); });
    worker.join();
    EXPECT_EQ(before, GetUnhandledExceptionReportCount());
    UnhandledExceptionHandler_CUSTOM_NativeUnhandledExceptionHandler();
    EXPECT_EQ(before + 1, GetUnhandledExceptionReportCount());
}
