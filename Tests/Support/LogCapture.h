#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Records every message LogString receives while it is alive, on any thread.
// It sits in front of the log's preprocess hook (and passes each message on to
// a hook that was installed before it), so it also sees messages the log then
// drops for re-entry. One capture at a time.
class LogCapture
{
public:
    struct Entry
    {
        std::string message;
        std::string file;
        int errorNum;
        int line;
        int32_t mode;
        int32_t instanceID;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // True when any recorded message contains `text`.
    bool Contains(const std::string& text) const;
    size_t Count() const;
    // Number of recorded messages that contain `text`.
    size_t CountContaining(const std::string& text) const;
    std::vector<Entry> Entries() const;
    void Clear();
};

// Records every entry that reaches the log's dispatch, with both stack traces
// and the instance ID, including entries dispatched past the pre-process hook
// (FormatAndDispatchLogEntry). One at a time.
class DispatchCapture
{
public:
    struct Entry
    {
        std::string message;
        std::string strippedStackTrace;
        std::string stackTrace;
        std::string file;
        int errorNum;
        int line;
        int32_t mode;
        int32_t instanceID;
    };

    DispatchCapture();
    ~DispatchCapture();
    DispatchCapture(const DispatchCapture&) = delete;
    DispatchCapture& operator=(const DispatchCapture&) = delete;

    std::vector<Entry> Entries() const;
    size_t CountContaining(const std::string& text) const;
};
