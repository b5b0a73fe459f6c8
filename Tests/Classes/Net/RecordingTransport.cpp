#include "RecordingTransport.h"

#include <algorithm>
#include <chrono>

#include "Runtime/iOS/KemraWWWCallbacks.h"

namespace
{
std::atomic<int> s_ReportsAfterFree{0};

// Runs one report on the record, checking that reports of one record never
// overlap and never reach a freed one.
template<class Body>
void Report(void* udata, Body body)
{
    auto* record = static_cast<TransportRecord*>(udata);
    if (record->freed.load())
    {
        ++s_ReportsAfterFree;
        return;
    }
    if (record->inside.fetch_add(1) != 0)
        record->overlapped = true;
    {
        std::lock_guard<std::mutex> lock(record->lock);
        record->threads.insert(std::this_thread::get_id());
        body(*record);
    }
    // A record freed while a report was still writing into it is as bad.
    if (record->freed.load())
        ++s_ReportsAfterFree;
    record->inside.fetch_sub(1);
    record->changed.notify_all();
}
}

bool TransportRecord::WaitForEvents(size_t count)
{
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), [&] { return events.size() >= count; });
}

bool TransportRecord::WaitForEvent(const std::string& event)
{
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10),
        [&] { return std::find(events.begin(), events.end(), event) != events.end(); });
}

std::vector<std::string> TransportRecord::Events()
{
    std::lock_guard<std::mutex> guard(lock);
    return events;
}

int ReportsAfterFree()
{
    return s_ReportsAfterFree.load();
}

extern "C" void KemraWWWReceivedResponse(void* udata, int status, uint32_t expectedLength, const char* responseHeader)
{
    Report(udata, [&](TransportRecord& r) {
        r.status = status;
        r.expected = expectedLength;
        r.hasHead = responseHeader != nullptr;
        r.head = responseHeader != nullptr ? responseHeader : "";
        r.events.push_back("response " + std::to_string(status));
    });
}

extern "C" void KemraWWWSetError(void* udata, int code, const char* text)
{
    Report(udata, [&](TransportRecord& r) { r.events.push_back("error " + std::to_string(code) + " " + text); });
}

extern "C" void KemraWWWReceivedData(void* udata, const void* bytes, uint32_t length, uint32_t)
{
    Report(udata, [&](TransportRecord& r) {
        r.body.append(static_cast<const char*>(bytes), length);
        // As an engine that copies into its download buffer takes a while.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (r.events.empty() || r.events.back() != "data")
            r.events.push_back("data");
    });
}

extern "C" void KemraWWWSentData(void* udata, uint32_t totalSent, uint32_t)
{
    Report(udata, [&](TransportRecord& r) { r.lastSent = totalSent; });
}

extern "C" void KemraWWWFinished(void* udata)
{
    Report(udata, [&](TransportRecord& r) { r.events.push_back("finished"); });
}
