/*
 * Copies log traffic into vectors that tests can query, at two points: a preprocess hook that
 * chains to the one before it, and a listener on dispatched entries. Both stores are file-level
 * pointers under one mutex, non-null only while their capture object lives, so a callback that
 * arrives outside that time records nothing.
 */
#include "Tests/Support/LogCapture.h"

#include <mutex>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"

static std::mutex s_EntriesMutex;
static std::vector<LogCapture::Entry>* s_Entries = nullptr;
static LogPreprocessHook s_PreviousHook = nullptr;

static void RecordMessage(const char* message, EngineString& listenerStackTrace, EngineString& consoleStackTrace,
    int errorNum, EngineString& file, int& line, int32_t mode, int32_t instanceID)
{
    {
        // The lock ends with this block, before the previous hook runs: the mutex is not
        // recursive, so a hook that logged and came back here under it would deadlock.
        std::lock_guard<std::mutex> lock(s_EntriesMutex);
        if (s_Entries != nullptr)
            s_Entries->push_back({message, file.c_str(), errorNum, line, mode, instanceID});
    }
    if (s_PreviousHook != nullptr)
        s_PreviousHook(message, listenerStackTrace, consoleStackTrace, errorNum, file, line, mode, instanceID);
}

LogCapture::LogCapture()
{
    std::lock_guard<std::mutex> lock(s_EntriesMutex);
    s_Entries = new std::vector<Entry>();
    s_PreviousHook = GetLogPreprocessHook();
    SetLogPreprocessHook(RecordMessage);
}

LogCapture::~LogCapture()
{
    // A hook installed over the capture meanwhile stays in place.
    if (GetLogPreprocessHook() == RecordMessage)
        SetLogPreprocessHook(s_PreviousHook);
    // The hook is dealt with first. A call already inside RecordMessage either finishes its push
    // before the delete or finds null after it, and one that still arrives through a later hook
    // only forwards.
    std::lock_guard<std::mutex> lock(s_EntriesMutex);
    delete s_Entries;
    s_Entries = nullptr;
}

bool LogCapture::Contains(const std::string& text) const
{
    return CountContaining(text) != 0;
}

size_t LogCapture::Count() const
{
    std::lock_guard<std::mutex> lock(s_EntriesMutex);
    return s_Entries->size();
}

size_t LogCapture::CountContaining(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(s_EntriesMutex);
    // Each entry adds 0 or 1, so a message that holds the text twice counts once.
    size_t count = 0;
    for (const Entry& entry : *s_Entries)
        count += entry.message.find(text) != std::string::npos;
    return count;
}

std::vector<LogCapture::Entry> LogCapture::Entries() const
{
    std::lock_guard<std::mutex> lock(s_EntriesMutex);
    return *s_Entries;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(s_EntriesMutex);
    s_Entries->clear();
}

static std::vector<DispatchCapture::Entry>* s_Dispatched = nullptr;

static void RecordDispatched(const char* message, const char* strippedStackTrace, const char* stackTrace,
    int errorNum, const char* file, int line, int32_t mode, int32_t instanceID)
{
    std::lock_guard<std::mutex> lock(s_EntriesMutex);
    if (s_Dispatched != nullptr)
        s_Dispatched->push_back({message, strippedStackTrace, stackTrace, file, errorNum, line, mode, instanceID});
}

DispatchCapture::DispatchCapture()
{
    std::lock_guard<std::mutex> lock(s_EntriesMutex);
    s_Dispatched = new std::vector<Entry>();
    SetLogEntryListener(RecordDispatched);
}

DispatchCapture::~DispatchCapture()
{
    // Detached before the delete; a call already waiting for the mutex then finds null and drops
    // its entry.
    SetLogEntryListener(nullptr);
    std::lock_guard<std::mutex> lock(s_EntriesMutex);
    delete s_Dispatched;
    s_Dispatched = nullptr;
}

std::vector<DispatchCapture::Entry> DispatchCapture::Entries() const
{
    std::lock_guard<std::mutex> lock(s_EntriesMutex);
    return *s_Dispatched;
}

size_t DispatchCapture::CountContaining(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(s_EntriesMutex);
    size_t count = 0;
    for (const Entry& entry : *s_Dispatched)
        count += entry.message.find(text) != std::string::npos;
    return count;
}
