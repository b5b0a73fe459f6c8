#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnalyticsTestSupport.h"
#include "Classes/Kemra/KemraApplication.h"

// Offline, to the background, back online and to the foreground in one run,
// through the client's observers, against a loopback back end.
TEST(OfflineScenarioTests, EventsMadeOfflineArriveAfterTheReturn)
{
    AnalyticsSandbox sandbox;
    FixedClock clock;
    RecordingBackEnd server;
    // The foreground event fails, so it is what the later flush sends again.
    server.SetCodeFor([](const std::string& method) { return method == "app_foreground" ? 0 : 1; });
    JQVAnalytics* analytics = JQVAnalytics::InitWithURL(server.URL(), "KEY1", "s3cr3t");
    auto connection = analytics->GetConnection();

    // 1. Posting off: three events, then the background.
    analytics->SetCanUseNetwork(false);
    for (const char* name : {"level_start", "coins", "level_end"})
        analytics->LogAnalyticsEvent(name);
    NSNotificationCenter::Default().Post(kUIApplicationDidEnterBackgroundNotification, nullptr);
    ASSERT_EQ(1u, sandbox.BacklogFiles().size());
    std::string bytes;
    ASSERT_TRUE(NSFileManager::ContentsAtPath(sandbox.Analytics() + "/" + sandbox.BacklogFiles()[0], bytes));
    EXPECT_EQ(4u, JQVBacklogManager::ParseBacklog(bytes).size());
    EXPECT_TRUE(connection->GetOutboundQueue().empty());
    EXPECT_EQ(0u, UIApplication::Shared().GetRunningBackgroundTaskCount());
    EXPECT_EQ(UIApplication::kInvalidBackgroundTask, connection->GetBackgroundTaskIdentifier());
    PumpMainFor(0.1);
    EXPECT_EQ(0u, server.Count());

    // 2. Posting on, then the foreground in the same run.
    analytics->SetCanUseNetwork(true);
    NSNotificationCenter::Default().Post(kUIApplicationWillEnterForegroundNotification, nullptr);
    EXPECT_TRUE(sandbox.BacklogFiles().empty()) << "read and deleted";
    ASSERT_TRUE(server.WaitFor(5));
    std::vector<std::string> methods = server.Methods();
    std::sort(methods.begin(), methods.end());
    EXPECT_EQ((std::vector<std::string>{"app_background", "app_foreground", "coins", "level_end", "level_start"}),
        methods);
    EXPECT_TRUE(connection->GetBacklogQueue().empty());
    ASSERT_EQ(1u, connection->GetOutboundQueue().size());

    // 3. The same-run timer: only what is still unanswered goes again.
    const std::vector<double> pending = clock.Pending();
    ASSERT_FALSE(pending.empty());
    EXPECT_EQ(5.0, pending[0]);
    clock.FireAll();
    ASSERT_TRUE(server.WaitFor(6));
    PumpMainFor(0.1);
    ASSERT_EQ(6u, server.Count());
    EXPECT_EQ("app_foreground", server.Methods().back());
}
