/*
 * Sends messages, exceptions and format strings through the script logging classes and checks what
 * comes out at the other end. Log captures opened inside a test collect the entries made while
 * they are in scope, with message, mode and, where needed, stack trace or instance ID. The logger
 * obtained from Debug is shared state: one test changes its filter and its enabled flag, and the
 * fixture puts both back afterwards. The formatting and clock tests do not look at log entries but
 * compare returned values.
 */
#include "Tests/ScriptAPI/core/ScriptAPITestWorld.h"

#include <ctime>

#include "Platform/ScriptRuntime/Invoke.h"
#include "Platform/ScriptRuntime/StringFormat.h"
#include "ScriptAPI/core/KemraString.h"
#include "ScriptAPI/core/UnhandledExceptionHandler.h"
#include "Tests/Support/LogCapture.h"

using namespace scriptapitests;
using KemraEngine::Debug;
using KemraEngine::LogType;

namespace
{
class LoggingTests : public ScriptAPITest
{
protected:
    void TearDown() override
    {
        // The filter test leaves its last row's settings on the shared logger, which is disabled
        // by then. Without this reset, tests that run later would find their messages dropped.
        KemraEngine::Logger* logger = Debug::get_logger();
        logger->set_logEnabled(true);
        logger->set_filterLogType(LogType::Log);
        ScriptAPITest::TearDown();
    }
};

// Makes the System.Object array that Format takes. Its elements are object references, so numbers
// and booleans have to go through Boxed first, while null can be passed as it is.
covane::Array* Arguments(std::initializer_list<covane::Object*> values)
{
    covane::Array* array = covane::ArrayNew(covane::ClassFromFullName("System.Object"), static_cast<int64_t>(values.size()));
    size_t i = 0;
    for (covane::Object* value : values)
        covane::ArraySetObject(array, i++, value);
    return array;
}

// Wraps a C++ value in a script object of the named class. Only the address of the value is handed
// over, so T must have the layout of that class: int32_t for System.Int32, float for
// System.Single.
template<class T>
covane::Object* Boxed(const char* className, T value)
{
    return covane::BoxValue(covane::ClassFromFullName(className), &value);
}
}

TEST_F(LoggingTests, DebugLogGivesOneEntryWithTheCallersTrace)
{
    const covane::Method* logHello =
        covane::ClassGetMethod(covane::ClassFromFullName(LogCaller::kScriptTypeName), "LogHello", 0);
    ASSERT_NE(nullptr, logHello);
    DispatchCapture capture;
    covane::Object* exception = nullptr;
    // LogHello is run through the runtime and not called as a C++ function, so that the trace has
    // a script method to start with.
    covane::RuntimeInvoke(logHello, nullptr, nullptr, 0, nullptr, &exception);
    ASSERT_EQ(nullptr, exception);
    const std::vector<DispatchCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("hello", entries[0].message);
    EXPECT_EQ(0x4400, entries[0].mode);
    // A find result of 0 means the trace begins with this frame, so no frame of the logging code
    // itself may stand above the caller. The rest of the trace is left open.
    EXPECT_EQ(0u, entries[0].stackTrace.find("ScriptAPITests.LogCaller:LogHello()")) << entries[0].stackTrace;
}

TEST_F(LoggingTests, TheFilterPassesWhatIsAtLeastAsSevereAndExceptionsWhileEnabled)
{
    KemraEngine::Logger* logger = Debug::get_logger();
    struct Row
    {
        LogType filter;
        bool enabled;
        LogType type;
        bool passes;
    };
    // Severity is not the numeric order of the enum: Log is 3 and Warning is 2, yet a Warning
    // filter stops Log and lets Assert pass. Exception passes an Error filter, but a disabled
    // logger stops even that, as the last two rows show.
    const Row rows[] = {
        {LogType::Log, true, LogType::Log, true},
        {LogType::Error, true, LogType::Warning, false},
        {LogType::Error, true, LogType::Log, false},
        {LogType::Error, true, LogType::Error, true},
        {LogType::Error, true, LogType::Exception, true},
        {LogType::Warning, true, LogType::Log, false},
        {LogType::Warning, true, LogType::Assert, true},
        {LogType::Log, false, LogType::Exception, false},
        {LogType::Log, false, LogType::Error, false},
    };
    for (const Row& row : rows)
    {
        logger->set_filterLogType(row.filter);
        logger->set_logEnabled(row.enabled);
        // The question and the real call are checked against the same row, so IsLogTypeAllowed and
        // Log cannot drift apart unnoticed.
        EXPECT_EQ(row.passes, logger->IsLogTypeAllowed(row.type)) << static_cast<int>(row.type);
        // A new capture for each row keeps the count at 0 or 1, as it does not see entries from
        // earlier rows.
        LogCapture capture;
        logger->Log(row.type, Text("filtered"));
        EXPECT_EQ(row.passes ? 1u : 0u, capture.CountContaining("filtered")) << static_cast<int>(row.type);
    }
}

TEST_F(LoggingTests, ModesContextsAndTheNullPlaceholder)
{
    KemraEngine::GameObject* context = NewGameObject("Context");
    LogCapture capture;
    Debug::LogWarningWithContext(Text("careful"), context);
    // A null message is not dropped: it is logged as an error with the placeholder text
    // kLoggerNullMessage.
    Debug::LogErrorMessage(nullptr);
    // A type value of 7 is cast in to see that the handler still writes an entry for it, here with
    // mode 0x204000.
    KemraEngine::DebugLogHandler::Internal_Log(static_cast<LogType>(7), Text("seven"), nullptr);
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("careful", entries[0].message);
    EXPECT_EQ(0x4200, entries[0].mode);
    EXPECT_EQ(context->instanceID, entries[0].instanceID);
    EXPECT_EQ(KemraEngine::kLoggerNullMessage, entries[1].message);
    EXPECT_EQ(0x4100, entries[1].mode);
    EXPECT_EQ(0x204000, entries[2].mode);
    // Drawing lines and breaking do nothing in the player.
    Debug::DrawLine(KemraEngine::Vector3{0, 0, 0}, KemraEngine::Vector3{1, 1, 1}, KemraEngine::Color{1, 0, 0, 1});
    Debug::Break();
    // The count is still the three entries from above, so neither the line nor the break wrote to
    // the log.
    EXPECT_EQ(3u, capture.Count());
    EXPECT_TRUE(Debug::get_isDebugBuild());
}

TEST_F(LoggingTests, AnUnhandledExceptionWithAnInnerOneLogsTwoErrors)
{
    covane::Class* invalid = covane::ClassFromFullName("System.InvalidOperationException");
    covane::Exception* inner = covane::ExceptionNew(invalid, "inner trouble");
    covane::Exception* outer = covane::ExceptionNew(invalid, "outer trouble");
    // ExceptionNew is given just a class and a message, so the inner exception is linked by
    // setting the field.
    outer->_innerException = inner;
    LogCapture capture;
    KemraEngine::UnhandledExceptionHandler::PrintException(Text(KemraEngine::kUnhandledExceptionTitle), outer);
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(2u, entries.size());
    // The outer exception comes first under the given title, then the inner one under its own
    // heading. Both are compared by their beginning, which leaves open what follows the message.
    EXPECT_EQ(0u, entries[0].message.find("Unhandled Exception: System.InvalidOperationException: outer trouble"));
    EXPECT_EQ(0u, entries[1].message.find("Inner Exception: System.InvalidOperationException: inner trouble"));
    EXPECT_EQ(0x4100, entries[0].mode);
    EXPECT_EQ(0x4100, entries[1].mode);
}

TEST_F(LoggingTests, CompositeFormattingRows)
{
    struct Row
    {
        const char* format;
        const char* expected;
    };
    // The arguments are 7, "text", 2.5, 255, null and true. A width of 4 pads 7 on the left and -4
    // pads it on the right; D3 fills up to "007", and X turns 255 into "FF". In "{{{0}}}" the
    // doubled braces stand for literal ones around item 0, which gives "{7}". A null argument
    // gives empty text.
    const Row rows[] = {
        {"{0} and {1}", "7 and text"},
        {"[{0,4}]", "[   7]"},
        {"[{0,-4}]", "[7   ]"},
        {"{2:F2}", "2.50"},
        {"{0:D3}", "007"},
        {"{3:X}", "FF"},
        {"{2:G}", "2.5"},
        {"{{{0}}}", "{7}"},
        {"{4}", ""},
        {"{5}", "True"},
    };
    covane::Array* args = Arguments({Boxed("System.Int32", int32_t(7)), Text("text"), Boxed("System.Single", 2.5f),
        Boxed("System.Int32", int32_t(255)), nullptr, Boxed("System.Boolean", true)});
    for (const Row& row : rows)
        EXPECT_EQ(row.expected, Utf8(KemraEngine::KemraString::Format(Text(row.format), args))) << row.format;

    // These are a lone opening and closing brace, an index that is no number, an item without its
    // end, an index past the six arguments, and a format letter that an integer does not know.
    // They all have to raise the same exception class.
    for (const char* bad : {"{", "}", "{x}", "{0", "{9}", "{0:Q}"})
    {
        const Raised raised = RaisedBy([&] { KemraEngine::KemraString::Format(Text(bad), args); });
        EXPECT_EQ("System.FormatException", raised.className) << bad;
    }
    EXPECT_EQ("Index (zero based) must be greater than or equal to zero and less than the size of the argument list.",
        RaisedBy([&] { KemraEngine::KemraString::Format(Text("{9}"), args); }).message);
    // An engine object formats through its ToString.
    KemraEngine::GameObject* probe = NewGameObject("Probe");
    EXPECT_EQ("Probe (KemraEngine.GameObject)", Utf8(KemraEngine::KemraString::Format(Text("{0}"), Arguments({probe}))));
}

TEST_F(LoggingTests, TheClockGivesLocalTimeAndTheEpochIsUtc)
{
    const covane::DateTime now = KemraEngine::SystemClock::get_now();
    EXPECT_EQ(covane::DateTime::kLocal, now.GetKind());
    std::tm local{};
    const time_t seconds = std::time(nullptr);
    localtime_r(&seconds, &local);
    // A tick is 100 nanoseconds, so a second has 10,000,000 of them. Adding tm_gmtoff, the local
    // offset from UTC in seconds, turns the UTC count into local time before the conversion.
    const int64_t expected = covane::kUnixEpochTicks + (static_cast<int64_t>(seconds) + local.tm_gmtoff) * 10000000;
    // The tolerance is 50,000,000 ticks, or five seconds. It covers the part of a second that
    // std::time cuts off and the time between the two clock reads.
    EXPECT_LT(std::llabs(now.Ticks() - expected), 50000000);
    EXPECT_EQ(covane::kUnixEpochTicks, KemraEngine::SystemClock::epoch.Ticks());
    EXPECT_EQ(covane::DateTime::kUtc, KemraEngine::SystemClock::epoch.GetKind());
}
