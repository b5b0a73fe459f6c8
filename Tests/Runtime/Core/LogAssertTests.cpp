/*
 * Drives the log through LogString and the console print functions and checks what reaches each
 * listener: the console hook, the global callbacks, the registered handlers and the last-chance
 * hook. Recording functions with those signatures copy what they receive into file-level
 * variables, which the tests then compare with exact text. The hooks are global settings, so the
 * fixture installs the console recorder before each test and removes the hooks afterwards. The
 * last test uses LogCapture instead and needs no fixture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Tests/Support/LogCapture.h"

namespace
{
struct ConsoleLine
{
    int level;
    std::string text;
};

// Guards s_Console while the hook appends a line and while Console() copies it.
std::mutex s_ConsoleMutex;
std::vector<ConsoleLine> s_Console;
// What RecordConsole answers to the log. With 0 the text goes to the hook alone, with 1 it is also
// written to standard output.
int s_ConsoleHookResult = 0;

int RecordConsole(int level, const char* format, va_list args)
{
    // The arguments are expanded here because a va_list is valid only during the call. Formatting
    // comes before the lock, so the lock covers just the append.
    EngineString text = VFormatString(format, args);
    std::lock_guard<std::mutex> lock(s_ConsoleMutex);
    s_Console.push_back({level, text.c_str()});
    return s_ConsoleHookResult;
}

// Captures console output and restores the log's settings afterwards.
class LogAssertTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Console.clear();
        s_ConsoleHookResult = 0;
        SetConsolePrintHook(RecordConsole);
    }
    void TearDown() override
    {
        // A hook left installed would go on receiving messages from later tests, so each one is
        // cleared even if this test never set it.
        SetConsolePrintHook(nullptr);
        SetLogPreprocessHook(nullptr);
        SetLogLastChanceHook(nullptr);
        SetStackTraceLogType(kStackTraceLogScriptOnly);
        ResetLogHandlers();
    }
    // Returns a copy, so a test can examine the lines without holding the lock.
    static std::vector<ConsoleLine> Console()
    {
        std::lock_guard<std::mutex> lock(s_ConsoleMutex);
        return s_Console;
    }
};

// Owns its strings, because the pointers handed to a callback need not outlive the call.
struct CallbackCall
{
    std::string message;
    std::string stackTrace;
    LogType type;
};
// Has no lock, so it suits only tests that log from a single thread.
std::vector<CallbackCall> s_CallbackCalls;
void RecordCallback(const char* message, const char* stackTrace, LogType type, bool)
{
    s_CallbackCalls.push_back({message, stackTrace, type});
}

// Registers RecordCallback for the scope of a test.
struct ScopedLogCallback
{
    explicit ScopedLogCallback(LogCallbackFunction function) : m_Function(function)
    {
        s_CallbackCalls.clear();
        GlobalCallbacks::Get().logCallbacks.Register(function);
    }
    // Unregisters at the end of the test body, which is before TearDown runs.
    ~ScopedLogCallback() { GlobalCallbacks::Get().logCallbacks.Unregister(m_Function); }
    LogCallbackFunction m_Function;
};
}

TEST_F(LogAssertTest, ConsoleLinesFollowModeErrorAndSetting)
{
    const char* kLineFeedForm = "Hello\n \n(Filename: a.cpp Line: 10)\n\n";
    // Each row gives the inputs of one LogString call, then the expected callback type, console
    // level and console text. With the setting at none, mode 0x1 without an error number loses its
    // location block, but the same mode bit with 0x10 and error 5 keeps it. Type and level are
    // decided separately: 0x2 gives an assert at level 1, while 0x202 is still an assert but at
    // level 2.
    const struct { int32_t mode; int error; int setting; LogType type; int level; const char* console; } cases[] = {
        {0x1, 0, kStackTraceLogScriptOnly, kLogTypeError, 0, kLineFeedForm},
        {0x1, 0, kStackTraceLogNone, kLogTypeError, 0, "Hello\n"},
        {0x200, 0, kStackTraceLogNone, kLogTypeWarning, 2, kLineFeedForm},
        {0x11, 5, kStackTraceLogScriptOnly, kLogTypeError, 0, "Hello\n \n(Error: 5 Filename: a.cpp Line: 10)\n\n"},
        {0x11, 5, kStackTraceLogNone, kLogTypeError, 0, "Hello\n \n(Error: 5 Filename: a.cpp Line: 10)\n\n"},
        {0x100, 0, kStackTraceLogNone, kLogTypeError, 0, kLineFeedForm},
        {0x804, 0, kStackTraceLogFull, kLogTypeError, 3, kLineFeedForm},
        {0x202, 0, kStackTraceLogFull, kLogTypeAssert, 2, kLineFeedForm},
        {0x2, 0, kStackTraceLogFull, kLogTypeAssert, 1, kLineFeedForm},
        {0x4, 0, kStackTraceLogFull, kLogTypeLog, 3, kLineFeedForm},
        {0x20001, 0, kStackTraceLogFull, kLogTypeException, 0, kLineFeedForm},
    };
    ScopedLogCallback callback(RecordCallback);
    for (const auto& c : cases)
    {
        s_Console.clear();
        s_CallbackCalls.clear();
        SetStackTraceLogType(c.setting);
        LogString("Hello", c.error, "a.cpp", 10, c.mode);
        std::vector<ConsoleLine> console = Console();
        // Asserting rather than expecting stops the test before console[0] is read from an empty
        // vector. The mode is printed in hex to identify the failing row.
        ASSERT_EQ(1u, console.size()) << std::hex << c.mode;
        EXPECT_EQ(c.console, console[0].text) << std::hex << c.mode;
        EXPECT_EQ(c.level, console[0].level) << std::hex << c.mode;
        ASSERT_EQ(1u, s_CallbackCalls.size());
        EXPECT_EQ(c.type, s_CallbackCalls[0].type) << std::hex << c.mode;
        EXPECT_EQ(c.type, LogTypeFromMode(c.mode));
    }
}

namespace
{
// Answers through its reference parameters. The two traces differ so that a test can tell which
// listener got which, and the new file and line replace those passed to LogString.
void ScriptTraceHook(const char*, EngineString& listenerStackTrace, EngineString& consoleStackTrace, int,
    EngineString& file, int& line, int32_t, int32_t)
{
    consoleStackTrace = "at Foo()\n";
    listenerStackTrace = "L";
    file = "b.cs";
    line = 7;
}

std::vector<std::string> s_HandlerTexts;
void RecordHandler(LogType, const char* format, va_list args)
{
    s_HandlerTexts.push_back(VFormatString(format, args).c_str());
}

std::string s_LastChanceText;
std::string s_LastChanceFile;
int s_LastChanceLine = 0;
void RecordLastChance(const char* text, int, const char* file, int line)
{
    s_LastChanceText = text;
    s_LastChanceFile = file;
    s_LastChanceLine = line;
}
}

TEST_F(LogAssertTest, PreprocessHookFeedsTracesToEveryListener)
{
    SetLogPreprocessHook(ScriptTraceHook);
    SetLogLastChanceHook(RecordLastChance);
    s_HandlerTexts.clear();
    RegisterLogHandler(RecordHandler);
    ScopedLogCallback callback(RecordCallback);

    LogString("Hello", 0, "a.cpp", 10, 0x1);
    ASSERT_EQ(1u, Console().size());
    // The console trace goes between the message and the location, and the location is the hook's
    // b.cs:7 instead of a.cpp:10.
    EXPECT_EQ("Hello\nat Foo()\n \n(Filename: b.cs Line: 7)\n\n", Console()[0].text);
    ASSERT_EQ(1u, s_CallbackCalls.size());
    EXPECT_EQ("Hello", s_CallbackCalls[0].message);
    EXPECT_EQ("L", s_CallbackCalls[0].stackTrace);
    // The callback gets message and trace apart, while the last-chance hook gets them joined by a
    // line feed.
    EXPECT_EQ("Hello\nL", s_LastChanceText);
    EXPECT_EQ("b.cs", s_LastChanceFile);
    EXPECT_EQ(7, s_LastChanceLine);

    LogString("Hello", 5, "a.cpp", 10, 0x1);
    // Handlers see neither trace nor location. A nonzero error number is added to their text, as
    // the second call shows.
    EXPECT_EQ((std::vector<std::string>{"Hello\n\n", "Hello (Error: 5)\n\n"}), s_HandlerTexts);
}

TEST_F(LogAssertTest, SettingNoneEmptiesBothTraces)
{
    SetLogPreprocessHook(ScriptTraceHook);
    SetLogLastChanceHook(RecordLastChance);
    SetStackTraceLogType(kStackTraceLogNone);
    ScopedLogCallback callback(RecordCallback);
    LogString("Hello", 0, "a.cpp", 10, 0x200);
    // The setting discards the traces the hook supplied, but its file and line still count.
    EXPECT_EQ("Hello\n \n(Filename: b.cs Line: 7)\n\n", Console()[0].text);
    EXPECT_EQ("", s_CallbackCalls[0].stackTrace);
    EXPECT_EQ("Hello\n", s_LastChanceText);
}

namespace
{
// Records first and logs afterwards, so each delivery leaves one entry even though the inner
// message is dropped. If that message were delivered, this callback would call itself without end.
void LoggingCallback(const char* message, const char*, LogType, bool)
{
    s_CallbackCalls.push_back({message, "", kLogTypeLog});
    LogString("inner", 0, "", 0, kLogModeError);
}
}

TEST_F(LogAssertTest, MessagesLoggedWhileLoggingAreDropped)
{
    ScopedLogCallback callback(LoggingCallback);
    LogString("outer", 0, "a.cpp", 1, kLogModeError);
    ASSERT_EQ(1u, s_CallbackCalls.size());
    EXPECT_EQ("outer", s_CallbackCalls[0].message);
    ASSERT_EQ(1u, Console().size());
    EXPECT_NE(std::string::npos, Console()[0].text.find("outer"));
    // The flag is cleared again: the next message gets through.
    LogString("next", 0, "a.cpp", 2, kLogModeError);
    EXPECT_EQ(2u, s_CallbackCalls.size());
}

TEST_F(LogAssertTest, MessageTextIsNeverAFormat)
{
    // Used as a format, this text would make %s and %n fetch arguments that were never passed. The
    // null file name prints as nothing, which leaves two spaces before "Line".
    LogString("100% %s %n", 0, nullptr, 3, kLogModeError);
    ASSERT_EQ(1u, Console().size());
    EXPECT_EQ("100% %s %n\n \n(Filename:  Line: 3)\n\n", Console()[0].text);
    LogString(nullptr, 0, nullptr, 0, kLogModeError);
    EXPECT_EQ("\n \n(Filename:  Line: 0)\n\n", Console()[1].text);
}

TEST_F(LogAssertTest, HookAnsweringOneAlsoWritesStandardOutput)
{
    s_ConsoleHookResult = 1;
    testing::internal::CaptureStdout();
    ConsolePrintf("shown %d\n", 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("shown 1\n", out);
    ASSERT_EQ(1u, Console().size());
    EXPECT_EQ(kConsoleLevelPlain, Console()[0].level);

    s_ConsoleHookResult = 0;
    // Fetching the captured output ended the first capture, so a new one is needed here.
    testing::internal::CaptureStdout();
    ConsolePrintfWarning("hidden\n");
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(kConsoleLevelWarning, Console()[1].level);
}

TEST_F(LogAssertTest, PrintMessageLinesCutsAndSplits)
{
    // A maximum of 0 or less sets no cut of its own, and empty lines are skipped. With a maximum
    // of 4, "ab cdefgh" is cut at the space to give "ab"; the remaining "cdefgh" has no space and
    // is longer than 4, so it is split into "cdef" and "gh".
    const struct { std::string text; int maximum; std::vector<std::string> lines; } cases[] = {
        {"abc", 0, {"abc"}},
        {"abc", -7, {"abc"}},
        {"\r\n\nfirst\r\n\r\nsecond\n", -1, {"first", "second"}},
        {"abcdef", 4, {"abcd", "ef"}},
        {"abcd\nef", 4, {"abcd", "ef"}},
        // Cut after the last space that fits, never inside a word.
        {"GL_A GL_BB GL_CCC", 9, {"GL_A", "GL_BB", "GL_CCC"}},
        {"ab cdefgh", 4, {"ab", "cdef", "gh"}},
        {"abcd efgh", 4, {"abcd", "efgh"}},
        {"", -1, {}},
    };
    for (const auto& c : cases)
    {
        s_Console.clear();
        PrintMessageLines(c.text.c_str(), c.maximum);
        std::vector<std::string> got;
        for (const ConsoleLine& line : Console())
            got.push_back(line.text);
        std::vector<std::string> expected;
        for (const std::string& line : c.lines)
            expected.push_back(line + "\n");
        EXPECT_EQ(expected, got) << c.text;
    }
    s_Console.clear();
    // Even without a maximum, a line holds at most 1023 characters plus its line feed. So 3000
    // characters give 1023, 1023 and 954, or 1024, 1024 and 955 with the line feeds.
    PrintMessageLines(std::string(3000, 'x').c_str(), -1);
    std::vector<ConsoleLine> lines = Console();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(1024u, lines[0].text.size());
    EXPECT_EQ(1024u, lines[1].text.size());
    EXPECT_EQ(955u, lines[2].text.size());
}

namespace
{
std::atomic<int> s_CountedLines{0};
int CountConsole(int, const char*, va_list)
{
    // Relaxed order is enough because the total is read only after all threads are joined.
    s_CountedLines.fetch_add(1, std::memory_order_relaxed);
    return 0;
}
}

TEST_F(LogAssertTest, ManyThreadsLogAtOnce)
{
    s_CountedLines = 0;
    SetConsolePrintHook(CountConsole);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([t] {
            for (int i = 0; i < 1000; ++i)
                LogString(FormatString("thread %d message %d", t, i).c_str(), 0, "a.cpp", i, kLogModeWarning);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // All 8 * 1000 messages must arrive, so the rule that drops messages logged while logging must
    // not swallow those of another thread.
    EXPECT_EQ(8000, s_CountedLines.load());
}

TEST(LogCaptureTests, RecordsWhatLogStringReceived)
{
    LogCapture log;
    LogError(FormatString("Broken %d", 7));
    LogString(nullptr, 3, nullptr, 0, kLogModeWarning, 12);
    ASSERT_EQ(2u, log.Count());
    LogCapture::Entry entry = log.Entries()[0];
    EXPECT_EQ("Broken 7", entry.message);
    // LogError has to record the caller's location, so this check depends on the name of this
    // source file.
    EXPECT_NE(std::string::npos, entry.file.find("LogAssertTests.cpp"));
    EXPECT_EQ(kLogModeError, entry.mode);
    EXPECT_GT(entry.line, 0);
    entry = log.Entries()[1];
    // Null message and file are recorded as empty strings.
    EXPECT_EQ("", entry.message);
    EXPECT_EQ("", entry.file);
    EXPECT_EQ(3, entry.errorNum);
    EXPECT_EQ(12, entry.instanceID);
    EXPECT_EQ(1u, log.CountContaining("Broken"));
    log.Clear();
    EXPECT_EQ(0u, log.Count());
}
