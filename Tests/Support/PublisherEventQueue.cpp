/*
 * Lets tests read the events in the analytics client's outbound queue, with that client pointed at
 * a loopback server that answers every POST with 503. The sandbox writes the server's address to a
 * temporary settings file, names it in an environment variable and reloads the settings before
 * InitClient is called. Reading starts at the shared index s_Seen, which marking moves to the
 * queue's end and a reset returns to zero.
 */
#include "Tests/Support/PublisherEventQueue.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVAnalytics.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendResponse.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVPersistentAnalyticsConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"
#include "Tests/Support/LoopbackServer.h"

namespace
{
size_t s_Seen = 0;
}

std::vector<QueuedPublisherEvent> QueuedPublisherEvents()
{
    std::vector<QueuedPublisherEvent> events;
    const auto connection = JQVPersistentAnalyticsConnection::SharedAnalyticsConnection();
    if (!connection)
        return events;
    const auto queue = connection->GetOutboundQueue();
    for (size_t i = s_Seen; i < queue.size(); ++i)
    {
        QueuedPublisherEvent event;
        const PropertyListValue* method = queue[i]->GetParams().Find("method");
        event.method = method != nullptr ? method->text : "";
        const PropertyListValue* data = queue[i]->GetParams().Find("data");
        event.data = data != nullptr ? data->text : "";
        // Parsing without exceptions turns bad JSON, and the empty text of an event without data,
        // into a non-object, so context stays empty.
        const auto parsed = nlohmann::ordered_json::parse(event.data, nullptr, false);
        if (parsed.is_object())
        {
            // Members keep their order in the text; a string goes in without quotes, other values
            // as JSON text, so true becomes "true".
            for (const auto& member : parsed.items())
                event.context.emplace_back(member.key(),
                    member.value().is_string() ? member.value().get<std::string>() : member.value().dump());
        }
        events.push_back(std::move(event));
    }
    return events;
}

void MarkPublisherEventsSeen()
{
    // The count below starts at s_Seen, so it must be zero first: with 3 seen of 5 queued, it
    // would otherwise give 2 instead of 5.
    s_Seen = 0;
    s_Seen = QueuedPublisherEvents().size();
}

bool PublisherClientExists()
{
    return JQVPersistentAnalyticsConnection::SharedAnalyticsConnection() != nullptr;
}

std::string PublisherClientKey()
{
    const auto connection = JQVPersistentAnalyticsConnection::SharedAnalyticsConnection();
    return connection ? connection->GetBackendConnection()->GetAppKey() : std::string();
}

bool PublisherClientDebugLogging()
{
    // The client check comes first, so the analytics manager is not asked while there is no
    // client.
    return PublisherClientExists() && JQVAnalytics::SharedAnalyticsManager()->GetDebugLogging();
}

bool PublisherClientCanUseNetwork()
{
    return PublisherClientExists() && JQVAnalytics::SharedAnalyticsManager()->CanUseNetwork();
}

struct PublisherServiceSandbox::Service
{
    LoopbackServer server;
    std::string settings;
};

PublisherServiceSandbox::PublisherServiceSandbox() : m_Service(std::make_unique<Service>())
{
    m_Service->server.Get().Post(".*", [](const httplib::Request&, httplib::Response& response) {
        response.status = 503;
    });
    char pattern[] = "/tmp/kemra-publisher-XXXXXX";
    const int file = mkstemp(pattern);
    if (file >= 0)
        close(file);
    m_Service->settings = pattern;
    PublisherSettings settings = PublisherSettings::Defaults();
    settings.analyticsEndpoint = m_Service->server.URL();
    WritePropertyListFile(m_Service->settings, settings.ToPropertyList());
    setenv("KEMRA_PUBLISHER_SETTINGS", m_Service->settings.c_str(), 1);
    PublisherSettings::Reload();
    Reset();
}

PublisherServiceSandbox::~PublisherServiceSandbox()
{
    // m_Service is destroyed only after this body, so the server still runs while the client is
    // reset.
    Reset();
    unsetenv("KEMRA_PUBLISHER_SETTINGS");
    PublisherSettings::Reload();
    std::remove(m_Service->settings.c_str());
}

void PublisherServiceSandbox::Reset()
{
    JQVAnalytics::ResetForTests();
    // An index kept from an earlier queue would hide the first events of a new one.
    s_Seen = 0;
}

void PublisherServiceSandbox::InitClient()
{
    JQVAnalytics::InitWithAppKey("fixture-key", "fixture-secret");
}
