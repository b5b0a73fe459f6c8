/*
 * Drives the process-wide analytics client through its public calls and checks what ends up in the
 * outbound queue, the log, the saved backlog and, for device tokens, a loopback server. The
 * fixture gives each test a fresh application root and a fixed clock and drops the shared client
 * before and after, so a test can initialise its own. Tests that read the queue forbid the network
 * straight after initialisation, so that events stay there instead of being posted.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnalyticsTestSupport.h"
#include "Classes/Kemra/KemraApplication.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendResponse.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"

namespace
{
// A loopback port where nothing is expected to listen: a send that does go out fails on this
// machine instead of reaching a real server.
const char* const kNowhere = "http://127.0.0.1:9/zerdo/bi/v1";

// Members are built in this order and destroyed in reverse. The sandbox drops any old client
// before the clock hooks go in, and the hooks are taken out again before the sandbox drops this
// test's client.
class AnalyticsClientTests : public ::testing::Test
{
protected:
    // A client that queues without posting.
    JQVAnalytics* OfflineClient(bool useNotifications = true)
    {
        // A new client may use the network, so the switch must go off before anything is logged.
        JQVAnalytics* analytics = JQVAnalytics::InitWithURL(kNowhere, "KEY1", "s3cr3t", useNotifications);
        analytics->SetCanUseNetwork(false);
        return analytics;
    }
    // The "method" of each waiting call, in queue order. Every queued call must carry that
    // parameter, as the result of Find is dereferenced directly.
    std::vector<std::string> Queued(JQVAnalytics* analytics)
    {
        std::vector<std::string> methods;
        for (const auto& response : analytics->GetConnection()->GetOutboundQueue())
            methods.push_back(response->GetParams().Find("method")->text);
        return methods;
    }

    AnalyticsSandbox m_Sandbox;
    FixedClock m_Clock;
};

struct AnsweringDelegate : JQVAnalyticsDelegate
{
    // Empty means the delegate has no opinion, which differs from answering false.
    std::optional<bool> answer;
    std::optional<bool> AnalyticsCanUseNetwork() override { return answer; }
};
}

TEST_F(AnalyticsClientTests, BeforeInitialisationThereIsNoClient)
{
    // Must exist before the call under test, as it captures only what is logged while it lives.
    LogLines log;
    EXPECT_EQ(nullptr, JQVAnalytics::SharedAnalyticsManager());
    EXPECT_TRUE(log.Contains("ERROR: JQVAnalytics needs to be initialized with one of its designated initializers, "
                             "e.g. initWithURL:appKey:secret:"));
}

TEST_F(AnalyticsClientTests, ASecondInitialisationKeepsTheFirst)
{
    JQVAnalytics* first = JQVAnalytics::InitWithURL(kNowhere, "KEY1", "s3cr3t");
    JQVAnalytics* second = JQVAnalytics::InitWithURL("http://127.0.0.1:10/other", "KEY2", "other");
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, JQVAnalytics::SharedAnalyticsManager());
    // Key and URL are both still those of the first call: the later arguments are dropped, not
    // merged in.
    EXPECT_EQ("KEY1", first->GetBackend()->GetAppKey());
    EXPECT_EQ(kNowhere, first->GetBackend()->GetURL());
    EXPECT_TRUE(first->CanUseNetwork());
    EXPECT_TRUE(first->GetConnection()->CanPost());
}

TEST_F(AnalyticsClientTests, RestrictedTrackingSendsNoEventsButTheStandardOnes)
{
    JQVAnalytics* analytics = OfflineClient();
    analytics->SetRestrictedTracking(true);
    analytics->SetDebugLogging(true);
    LogLines log;
    const std::string name = "purchase";
    PropertyListValue context;
    context.kind = PropertyListValue::kDictionary;
    // Three ways to log a custom event: with details, with details and fields, and as plain text.
    // The restriction has to hold back all of them.
    analytics->LogAnalyticsEvent(&name, &context);
    analytics->LogAnalyticsEvent(&name, &context, &context);
    analytics->LogAnalyticsEvent("plain");
    EXPECT_TRUE(Queued(analytics).empty());
    // The console text still appears under restriction, with a note that nothing is posted. An
    // empty dictionary prints as "{  }".
    EXPECT_TRUE(log.Contains("JQVAnalytics Event:\nNOTE: \"restrictedTracking\" is set to ON, so this won't actually "
                             "get posted!\nscope: purchase\ndetails: {  }"))
        << log.Text();
    EXPECT_TRUE(log.Contains("\n fields: {  }"));
    analytics->LogAppStart();
    analytics->LogAnalyticsEventAppForeground();
    EXPECT_EQ((std::vector<std::string>{"app_start", "app_foreground"}), Queued(analytics));
    // Offline, the background event is saved with the rest at once.
    analytics->LogAnalyticsEventAppBackground();
    ASSERT_EQ(1u, m_Sandbox.BacklogFiles().size());
    std::string bytes;
    ASSERT_TRUE(NSFileManager::ContentsAtPath(m_Sandbox.Analytics() + "/" + m_Sandbox.BacklogFiles()[0], bytes));
    // app_start, app_foreground and the background event itself, together in the one file.
    EXPECT_EQ(3u, JQVBacklogManager::ParseBacklog(bytes).size());
}

TEST_F(AnalyticsClientTests, ConsoleTextOnlyWithDebugLogging)
{
    JQVAnalytics* analytics = OfflineClient();
    LogLines log;
    analytics->LogAnalyticsEvent("quiet");
    EXPECT_FALSE(log.Contains("JQVAnalytics Event:"));
    analytics->SetDebugLogging(true);
    analytics->LogAnalyticsEvent("loud");
    EXPECT_TRUE(log.Contains("JQVAnalytics Event:\nloud"));
    // The note belongs to restricted tracking, which is off here.
    EXPECT_FALSE(log.Contains("NOTE:"));
}

TEST_F(AnalyticsClientTests, TheStartIsLoggedOncePerProcess)
{
    JQVAnalytics* analytics = OfflineClient();
    analytics->LogAppStart();
    analytics->LogAppStart();
    // The sandbox's reset has to clear the once-only mark, since other tests that may share this
    // process expect an app_start of their own.
    EXPECT_EQ((std::vector<std::string>{"app_start"}), Queued(analytics));
}

TEST_F(AnalyticsClientTests, NetworkPermissionPassesOnOnlyChanges)
{
    JQVAnalytics* analytics = JQVAnalytics::InitWithURL(kNowhere, "KEY1", "s3cr3t");
    auto connection = analytics->GetConnection();
    ASSERT_TRUE(connection->CanPost());
    // The same value again: the connection is not told (its own switch,
    // changed behind the client's back, stays).
    connection->SetCanPost(false);
    analytics->SetCanUseNetwork(true);
    EXPECT_FALSE(connection->CanPost());
    // Going to false and back to true are real changes, so the second one reaches the connection
    // and undoes the value set on it directly.
    analytics->SetCanUseNetwork(false);
    EXPECT_FALSE(analytics->CanUseNetwork());
    analytics->SetCanUseNetwork(true);
    EXPECT_TRUE(connection->CanPost());

    AnsweringDelegate delegate;
    analytics->SetDelegate(&delegate);
    // With no answer from the delegate, the client's own setting, true since the last call, still
    // counts.
    EXPECT_TRUE(analytics->CanUseNetwork()) << "a delegate that does not answer";
    delegate.answer = false;
    EXPECT_FALSE(analytics->CanUseNetwork());
    // Compared with the delegate's answer: true differs, so it is passed on.
    connection->SetCanPost(false);
    analytics->SetCanUseNetwork(true);
    EXPECT_TRUE(connection->CanPost());
    // The delegate lives on this stack frame while the client lasts until the sandbox is torn
    // down, so it is detached first.
    analytics->SetDelegate(nullptr);
}

TEST_F(AnalyticsClientTests, AMissingNameIsSentAsNilScope)
{
    JQVAnalytics* analytics = OfflineClient();
    analytics->LogAnalyticsEvent(nullptr, nullptr);
    PropertyListValue fields;
    fields.kind = PropertyListValue::kDictionary;
    analytics->LogAnalyticsEvent(nullptr, nullptr, &fields);
    // The empty fields add nothing to tell the two calls apart and the clock stands still between
    // them, so one entry remains.
    EXPECT_EQ((std::vector<std::string>{"nil_scope"}), Queued(analytics)) << "the second is a duplicate";
}

TEST_F(AnalyticsClientTests, ObserversFollowTheApplicationUntilSwitchedOff)
{
    // Measured first, so that observers registered elsewhere do not disturb the counts below.
    const size_t before = NSNotificationCenter::Default().GetObserverCount();
    JQVAnalytics* analytics = OfflineClient();
    EXPECT_EQ(before + 4, NSNotificationCenter::Default().GetObserverCount());
    NSNotificationCenter::Default().Post(kUIApplicationDidFinishLaunchingNotification, nullptr);
    NSNotificationCenter::Default().Post(kUIApplicationWillEnterForegroundNotification, nullptr);
    EXPECT_EQ((std::vector<std::string>{"app_start", "app_foreground"}), Queued(analytics));
    NSNotificationCenter::Default().Post(kUIApplicationWillTerminateNotification, nullptr);
    EXPECT_TRUE(Queued(analytics).empty()) << "the end is followed by a save";
    EXPECT_EQ(1u, m_Sandbox.BacklogFiles().size());

    analytics->SetUseNotificationsForStandardEvents(false);
    // All four observers are gone, so the notification posted next must leave the queue empty.
    EXPECT_EQ(before, NSNotificationCenter::Default().GetObserverCount());
    NSNotificationCenter::Default().Post(kUIApplicationWillEnterForegroundNotification, nullptr);
    EXPECT_TRUE(Queued(analytics).empty());
}

TEST_F(AnalyticsClientTests, ABackgroundTaskThatExpiresIsEndedAndForgotten)
{
    // Posting on toward a port nobody answers: nothing saves before expiry.
    JQVAnalytics* analytics = JQVAnalytics::InitWithURL(kNowhere, "KEY1", "s3cr3t");
    analytics->LogAnalyticsEventAppBackground();
    auto connection = analytics->GetConnection();
    // Relies on the sandbox having reset the background tasks: the first one begun gets identifier
    // 1.
    EXPECT_EQ(1u, connection->GetBackgroundTaskIdentifier());
    EXPECT_EQ(1u, UIApplication::Shared().GetRunningBackgroundTaskCount());
    // Expiry must clear both sides: the application's list of running tasks and the identifier the
    // connection remembers.
    UIApplication::Shared().ExpireBackgroundTasks();
    EXPECT_EQ(UIApplication::kInvalidBackgroundTask, connection->GetBackgroundTaskIdentifier());
    EXPECT_EQ(0u, UIApplication::Shared().GetRunningBackgroundTaskCount());
    // The send itself outlives the expired task. Waiting for it keeps its end from falling into
    // the next test.
    ASSERT_TRUE(PumpMainUntil([] { return JQVBackendResponse::GetInFlightCount() == 0; }));
}

TEST_F(AnalyticsClientTests, TheLibraryRegistrationReusesItsTokenConnection)
{
    RecordingBackEnd push("/misc/notifications/save_notification");
    const std::string settingsPath = m_Sandbox.PreferencesPath() + ".settings";
    PropertyListValue settings;
    settings.kind = PropertyListValue::kDictionary;
    settings.dictionary.emplace_back("PushEndpoint",
        PropertyListValue::String(push.URL("/misc/notifications/save_notification")));
    ASSERT_TRUE(WritePropertyListFile(settingsPath, settings));
    // Path and locale are put in the environment before the reload and the sends that depend on
    // them.
    setenv("KEMRA_PUBLISHER_SETTINGS", settingsPath.c_str(), 1);
    setenv("LC_ALL", "de_AT.UTF-8", 1);
    PublisherSettings::Reload();
    JQVAnalytics* analytics = OfflineClient();
    // The token is raw bytes, hence the explicit length. It travels as uppercase hex, two digits a
    // byte: 0a ff becomes "0AFF".
    analytics->SendDeviceToken(std::string("\x0a\xff", 2), "PUSHKEY", "pushsecret");
    auto first = analytics->GetTokenConnection();
    analytics->SendDeviceToken(std::string("\x01", 1), "OTHER", "other");
    EXPECT_EQ(first, analytics->GetTokenConnection());
    // The client is offline, yet both tokens arrive: the switch for events does not hold back
    // token sends.
    ASSERT_TRUE(push.WaitFor(2));
    unsetenv("KEMRA_PUBLISHER_SETTINGS");
    unsetenv("LC_ALL");
    PublisherSettings::Reload();
    auto posts = push.Posts();
    ASSERT_EQ(2u, posts.size());
    // The two sends race: order them by token.
    std::sort(posts.begin(), posts.end(),
        [](const auto& a, const auto& b) { return a.at("device_token") > b.at("device_token"); });
    // Descending order puts "0AFF" before "01": the first characters are equal, and 'A' sorts
    // after '1'.
    EXPECT_EQ("save_notification", posts[0].at("method"));
    EXPECT_EQ("0AFF", posts[0].at("device_token"));
    EXPECT_EQ("01", posts[1].at("device_token"));
    for (const auto& post : posts)
    {
        EXPECT_EQ("PUSHKEY", post.at("api_key")) << "the first credentials stay";
        // Both fields carry just the language part of de_AT.UTF-8.
        EXPECT_EQ("de", post.at("locale"));
        EXPECT_EQ("de", post.at("locale_language"));
    }
}
