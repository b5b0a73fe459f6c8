#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// An analytics event as the publisher's client queued it: its "method", its
// "data" as sent, and its context, the members of that JSON in the order
// written (texts as their text, other values as their JSON).
struct QueuedPublisherEvent
{
    std::string method;
    std::string data;
    std::vector<std::pair<std::string, std::string>> context;

    std::string Value(const char* key) const
    {
        for (const auto& entry : context)
            if (entry.first == key)
                return entry.second;
        return "<missing>";
    }
};

// The events the shared analytics client holds unanswered, oldest first,
// after those marked seen; none without a client.
std::vector<QueuedPublisherEvent> QueuedPublisherEvents();
// Later reads leave out every event queued so far.
void MarkPublisherEventsSeen();

// The shared client's state: whether one exists, the key it was made with
// ("" without one), and its switches (false without one).
bool PublisherClientExists();
std::string PublisherClientKey();
bool PublisherClientDebugLogging();
bool PublisherClientCanUseNetwork();

// The publisher's service for a test: a loopback server of the test's own
// that refuses every request (503), so the client keeps each event in its
// queue, where QueuedPublisherEvents reads it; the settings point the
// client there. Any analytics client is dropped on both ends.
class PublisherServiceSandbox
{
public:
    PublisherServiceSandbox();
    ~PublisherServiceSandbox();
    PublisherServiceSandbox(const PublisherServiceSandbox&) = delete;
    PublisherServiceSandbox& operator=(const PublisherServiceSandbox&) = delete;

    // Forgets the client (its queue with it), as a fresh process has none.
    static void Reset();
    // The client as the game's bootstrap makes it, with the fixture's key.
    static void InitClient();

private:
    struct Service;
    std::unique_ptr<Service> m_Service;
};
