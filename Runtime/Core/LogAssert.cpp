/*
 * Carries a log message from LogString to its receivers. A preprocess hook, if set, runs first and
 * may supply stack traces; Dispatch then passes the entry to the listener, the global callbacks,
 * the registered handlers, the console and the last-chance hook, in that order. The mode bits
 * decide both the log type and the console level, through two separate mappings. Console text goes
 * through ConsoleVPrintf, where a hook can take it over before it reaches stdout.
 */
#include "Runtime/Core/LogAssert.h"

#include <atomic>
#include <cstdio>
#include <set>
#include <string_view>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/Core/StringUtilities.h"

// Thread safety: hooks, the handler list and the stack-trace setting are
// written during start-up and read by every logging thread, so they are
// atomics; the re-entry flag is per thread; the logged-once set has its own
// mutex.

namespace
{
std::atomic<LogPreprocessHook> s_PreprocessHook{nullptr};
std::atomic<LogLastChanceHook> s_LastChanceHook{nullptr};
std::atomic<LogEntryListener> s_EntryListener{nullptr};
std::atomic<ConsolePrintHook> s_ConsolePrintHook{nullptr};
std::atomic<int> s_StackTraceLogType{kStackTraceLogScriptOnly};

thread_local bool t_InsideLog = false;

// A node is filled in before a release store links it, and its handler does not change afterwards,
// so CallLogHandlers can walk the list without the mutex, which only serialises writers.
struct LogHandlerNode
{
    LogHandler handler;
    std::atomic<LogHandlerNode*> next;
};
std::atomic<LogHandlerNode*> s_LogHandlers{nullptr};
Mutex s_LogHandlersMutex;

typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemUtility>> LoggedOnceText;

// Instance, mode and text together identify a message, so the same text from another instance is
// logged again.
struct LoggedOnceKey
{
    int32_t instanceID;
    int32_t mode;
    LoggedOnceText message;

    bool operator<(const LoggedOnceKey& other) const
    {
        if (instanceID != other.instanceID)
            return instanceID < other.instanceID;
        if (mode != other.mode)
            return mode < other.mode;
        return message < other.message;
    }
};

struct LoggedOnceSet
{
    Mutex mutex;
    std::set<LoggedOnceKey, std::less<LoggedOnceKey>, stl_allocator<LoggedOnceKey, kMemUtility>> keys;
};

RuntimeStatic<LoggedOnceSet> s_LoggedOnce(kMemUtility, 16, "LogMessages");

void ResetLogHandlersCallback(void*)
{
    ResetLogHandlers();
}
RegisterRuntimeInitializeAndCleanup s_LogHandlersCleanup(nullptr, ResetLogHandlersCallback, 0);

void ConsolePrintAtLevel(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ConsolePrintAtLevel(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ConsoleVPrintf(level, format, args);
    va_end(args);
}

void PrintToConsole(const char* message, const char* consoleStackTrace, int errorNum, const char* file, int line,
    int32_t mode)
{
    int level = ConsoleLevelFromMode(mode);
    // The short form needs all three: no error number, traces turned off, and neither 0x100 nor
    // 0x200 in the mode. With either bit the file and line are still printed.
    if (errorNum == 0 && GetStackTraceLogType() == kStackTraceLogNone && (mode & 0x300) == 0)
    {
        ConsolePrintAtLevel(level, "%s\n", message);
        return;
    }
    // The console text is message + "\n" + trace; it always holds that line
    // feed, so it always takes the form that puts file and line on a line of
    // their own. The two parts are handed over separately so that nothing is
    // allocated while logging (the out-of-memory report comes through here).
    if (errorNum == 0)
        ConsolePrintAtLevel(level, "%s\n%s \n(Filename: %s Line: %i)\n\n", message, consoleStackTrace, file, line);
    else
        ConsolePrintAtLevel(level, "%s\n%s \n(Error: %i Filename: %s Line: %i)\n\n", message, consoleStackTrace,
            errorNum, file, line);
}

void Dispatch(const char* message, const char* listenerStackTrace, const char* consoleStackTrace, int errorNum,
    const char* file, int line, int32_t mode, int32_t instanceID)
{
    // Called ahead of the re-entry check, so the listener also receives messages logged from
    // inside a callback or handler.
    if (LogEntryListener listener = s_EntryListener.load(std::memory_order_acquire))
        listener(message, listenerStackTrace, consoleStackTrace, errorNum, file, line, mode, instanceID);
    LogType type = LogTypeFromMode(mode);
    // A message logged while this thread is logging is lost rather than recursing.
    if (t_InsideLog)
        return;
    // No path may leave between here and the reset below, or this thread's later messages would
    // reach the listener alone.
    t_InsideLog = true;

    GlobalCallbacks::Get().logCallbacks.Invoke(message, listenerStackTrace, type, CurrentThreadIsMainThread());
    // The message goes in as an argument, not as the format, so a % in it is printed as it stands.
    if (errorNum != 0)
        CallLogHandlers(type, "%s (Error: %d)\n\n", message, errorNum);
    else
        CallLogHandlers(type, "%s\n\n", message);
    PrintToConsole(message, consoleStackTrace, errorNum, file, line, mode);

    if (LogLastChanceHook lastChance = s_LastChanceHook.load(std::memory_order_acquire))
    {
        TempString listenerText;
        listenerText.append(message).append("\n").append(listenerStackTrace);
        lastChance(listenerText.c_str(), errorNum, file, line);
    }
    t_InsideLog = false;
}
}

// The first match wins, so the order ranks the types: 0x201 has an error bit and a warning bit and
// gives an error. Mode 0 is a plain log.
LogType LogTypeFromMode(int32_t mode)
{
    if (mode & 0x20000)
        return kLogTypeException;
    if (mode & 0x102951)
        return kLogTypeError;
    if (mode & 0x200002)
        return kLogTypeAssert;
    if (mode & 0x1280)
        return kLogTypeWarning;
    return kLogTypeLog;
}

// Ranked differently from LogTypeFromMode: the log bits come first and error is what remains. So
// 0x201 is a warning here, and mode 0 goes out at error level.
ConsoleLevel ConsoleLevelFromMode(int32_t mode)
{
    if (mode & 0x404)
        return kConsoleLevelLog;
    if (mode & 0x280)
        return kConsoleLevelWarning;
    if (mode & 0x200002)
        return kConsoleLevelAssert;
    return kConsoleLevelError;
}

void LogString(const char* message, int errorNum, const char* file, int line, int32_t mode, int32_t instanceID,
    int32_t, int32_t)
{
    if (message == nullptr)
        message = "";
    if (file == nullptr)
        file = "";
    LogPreprocessHook hook = s_PreprocessHook.load(std::memory_order_acquire);
    if (hook == nullptr)
    {
        Dispatch(message, "", "", errorNum, file, line, mode, instanceID);
        return;
    }
    // These strings own the text whose c_str() pointers Dispatch receives, so they must outlive
    // that call.
    EngineString messageCopy(message);
    EngineString fileCopy(file);
    EngineString listenerStackTrace;
    EngineString consoleStackTrace;
    hook(messageCopy.c_str(), listenerStackTrace, consoleStackTrace, errorNum, fileCopy, line, mode, instanceID);
    // The hook runs whatever the setting is; turning traces off discards what it produced before
    // Dispatch sees it.
    if (GetStackTraceLogType() == kStackTraceLogNone)
    {
        listenerStackTrace.clear();
        consoleStackTrace.clear();
    }
    Dispatch(messageCopy.c_str(), listenerStackTrace.c_str(), consoleStackTrace.c_str(), errorNum, fileCopy.c_str(),
        line, mode, instanceID);
}

// For callers that already have both traces: the preprocess hook is not run and the stack-trace
// setting does not clear them.
void FormatAndDispatchLogEntry(const char* message, const char* strippedStackTrace, const char* stackTrace,
    int errorNum, const char* file, int line, int32_t mode, int32_t instanceID, int32_t, int32_t)
{
    Dispatch(message != nullptr ? message : "", strippedStackTrace != nullptr ? strippedStackTrace : "",
        stackTrace != nullptr ? stackTrace : "", errorNum, file != nullptr ? file : "", line, mode, instanceID);
}

void SetLogEntryListener(LogEntryListener listener)
{
    s_EntryListener.store(listener, std::memory_order_release);
}

void LogStringOnce(const char* message, int32_t mode, int32_t instanceID)
{
    if (message == nullptr)
        message = "";
    // If there is no set to consult, the message is logged each time rather than lost.
    if (LoggedOnceSet* set = s_LoggedOnce.Get())
    {
        // The lock ends before LogString, whose callbacks may call back into LogStringOnce or
        // ClearLoggedOnceMessages and would need the same mutex.
        MutexAutoLock lock(set->mutex);
        if (!set->keys.insert(LoggedOnceKey{instanceID, mode, LoggedOnceText(message)}).second)
            return;
    }
    LogString(message, 0, "", 0, mode, instanceID);
}

void ClearLoggedOnceMessages()
{
    if (LoggedOnceSet* set = s_LoggedOnce.Get())
    {
        MutexAutoLock lock(set->mutex);
        set->keys.clear();
    }
}

void SetLogPreprocessHook(LogPreprocessHook hook)
{
    s_PreprocessHook.store(hook, std::memory_order_release);
}

LogPreprocessHook GetLogPreprocessHook()
{
    return s_PreprocessHook.load(std::memory_order_acquire);
}

void SetLogLastChanceHook(LogLastChanceHook hook)
{
    s_LastChanceHook.store(hook, std::memory_order_release);
}

// Handlers run in the order they were registered, and one registered twice runs twice.
void RegisterLogHandler(LogHandler handler)
{
    MutexAutoLock lock(s_LogHandlersMutex);
    LogHandlerNode* node = KEMRA_NEW(LogHandlerNode, kMemLog)();
    node->handler = handler;
    node->next.store(nullptr, std::memory_order_relaxed);
    std::atomic<LogHandlerNode*>* link = &s_LogHandlers;
    while (LogHandlerNode* existing = link->load(std::memory_order_acquire))
        link = &existing->next;
    link->store(node, std::memory_order_release);
}

void CallLogHandlers(LogType type, const char* format, ...)
{
    for (LogHandlerNode* node = s_LogHandlers.load(std::memory_order_acquire); node != nullptr;
         node = node->next.load(std::memory_order_acquire))
    {
        // A handler uses up the argument list, so each one gets a fresh start.
        va_list args;
        va_start(args, format);
        node->handler(type, format, args);
        va_end(args);
    }
}

// Detaches the whole list, then frees it. CallLogHandlers holds no lock while it walks, so no
// other thread may be logging during this call.
void ResetLogHandlers()
{
    MutexAutoLock lock(s_LogHandlersMutex);
    LogHandlerNode* node = s_LogHandlers.exchange(nullptr, std::memory_order_acq_rel);
    while (node != nullptr)
    {
        LogHandlerNode* next = node->next.load(std::memory_order_relaxed);
        KEMRA_DELETE(node, kMemLog);
        node = next;
    }
}

void SetStackTraceLogType(int type)
{
    if (type >= kStackTraceLogNone && type <= kStackTraceLogFull)
        s_StackTraceLogType.store(type, std::memory_order_relaxed);
}

int GetStackTraceLogType()
{
    return s_StackTraceLogType.load(std::memory_order_relaxed);
}

void SetConsolePrintHook(ConsolePrintHook hook)
{
    s_ConsolePrintHook.store(hook, std::memory_order_release);
}

// Only a hook result of 1 lets the text go on to stdout; with another result the hook has replaced
// the output.
void ConsoleVPrintf(int level, const char* format, va_list args)
{
    if (ConsolePrintHook hook = s_ConsolePrintHook.load(std::memory_order_acquire))
    {
        // The hook consumes a copy, because `args` is still needed by vfprintf when it returns 1.
        va_list hookArgs;
        va_copy(hookArgs, args);
        int result = hook(level, format, hookArgs);
        va_end(hookArgs);
        if (result != 1)
            return;
    }
    static FILE* const s_Output = stdout;
    vfprintf(s_Output, format, args);
    fflush(s_Output);
}

// Relies on a variadic function whose last named parameter is `format`; the final va_end has no
// semicolon because the use supplies it.
#define KEMRA_CONSOLE_PRINTF_AT(level)      \
    va_list args;                           \
    va_start(args, format);                 \
    ConsoleVPrintf(level, format, args);    \
    va_end(args)

void ConsolePrintf(const char* format, ...) { KEMRA_CONSOLE_PRINTF_AT(kConsoleLevelPlain); }
void ConsolePrintfLog(const char* format, ...) { KEMRA_CONSOLE_PRINTF_AT(kConsoleLevelLog); }
void ConsolePrintfWarning(const char* format, ...) { KEMRA_CONSOLE_PRINTF_AT(kConsoleLevelWarning); }
void ConsolePrintfAssert(const char* format, ...) { KEMRA_CONSOLE_PRINTF_AT(kConsoleLevelAssert); }
void ConsolePrintfError(const char* format, ...) { KEMRA_CONSOLE_PRINTF_AT(kConsoleLevelError); }

static bool IsLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// A line longer than the maximum is cut at its last space within it (the
// space is dropped), else at the maximum.
void PrintMessageLines(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    // A maximum below 1 could never move on; like -1 it means the default.
    size_t maximum = maxLineLength < 1 ? 1023 : static_cast<size_t>(maxLineLength);
    const char* p = text;
    while (IsLineBreak(*p))
        ++p;
    while (*p != '\0')
    {
        size_t run = 0;
        while (p[run] != '\0' && !IsLineBreak(p[run]))
            ++run;
        size_t length = run < maximum ? run : maximum;
        // A cut line breaks after its last space, so that no word (an
        // extension's name in the list) is split over two lines; a line
        // without one is cut at the maximum.
        size_t skip = 0;
        if (length < run)
        {
            // Starting at `length` itself lets a space just past the maximum count: with 5, "hello
            // world" gives "hello" and "world". With 8, "alpha beta gamma" steps back from index 8
            // to the space at 5 and prints "alpha" first.
            size_t space = length;
            while (space > 0 && p[space] != ' ')
                --space;
            // A space at index 0 does not count; cutting there would print an empty line.
            if (space > 0)
            {
                length = space;
                skip = 1;
            }
        }
        ConsolePrintf("%.*s\n", static_cast<int>(length), p);
        p += length + skip;
        // The whole line is out, so its break and any blank lines after it are skipped: "a\n\nb"
        // prints two lines. After a cut, the rest of the same line comes next.
        if (length == run)
        {
            while (IsLineBreak(*p))
                ++p;
        }
    }
}
