/*
 * Follows analytics events through the persistent connection: into the outbound queue, out to a
 * recording back end, and out of the queue once answered with success. What is left is saved to
 * backlog files, and a restore replays those through a separate backlog queue. A fresh connection
 * has posting off, so tests that do not turn it on can inspect the queue undisturbed. Each test
 * gets its own sandbox and fixed clock, and the clock matters because duplicates are judged by the
 * second.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnalyticsTestSupport.h"
#include "Classes/Kemra/KemraApplication.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendResponse.h"

namespace
{
PropertyListValue Context(const std::string& key, const std::string& value)
{
    PropertyListValue context;
    context.kind = PropertyListValue::kDictionary;
    context.dictionary.emplace_back(key, PropertyListValue::String(value));
    return context;
}

std::string Text(const std::shared_ptr<JQVBackendResponse>& response, const char* key)
{
    const PropertyListValue* value = response->GetParams().Find(key);
    return value != nullptr ? JQVDescriptionOf(*value) : "<none>";
}

class PersistentConnectionTests : public ::testing::Test
{
protected:
    std::shared_ptr<JQVPersistentAnalyticsConnection> Connect(const std::string& url)
    {
        // The fixture keeps its own reference to the latest back end; a second Connect in the same
        // test replaces it.
        m_Backend = JQVBackendConnection::InitWithURL(url, "KEY1", "s3cr3t");
        return JQVPersistentAnalyticsConnection::InitWithBackendConnection(m_Backend);
    }
    void Post(const char* notification) { NSNotificationCenter::Default().Post(notification, nullptr); }

    // Members are destroyed in reverse order, so the back end goes before the clock and the
    // sandbox.
    AnalyticsSandbox m_Sandbox;
    FixedClock m_Clock;
    std::shared_ptr<JQVBackendConnection> m_Backend;
};
}

TEST_F(PersistentConnectionTests, ANilBackEndGivesNoConnection)
{
    LogLines log;
    EXPECT_EQ(nullptr, JQVPersistentAnalyticsConnection::InitWithBackendConnection(nullptr));
    EXPECT_TRUE(log.Contains("FAIL: initWithBackendConnection: called with a nil parameter!"));
}

TEST_F(PersistentConnectionTests, DataIsTheContextsJsonOrAbsent)
{
    auto connection = Connect("http://127.0.0.1:9/zerdo/bi/v1");
    const PropertyListValue context = Context("k", "v");
    // Three outcomes: a context gives its JSON, an explicit null context gives an empty "data",
    // and the call without a context adds no "data" at all.
    EXPECT_EQ("{ \"k\" : \"v\" }", Text(connection->AnalyticsEvent("with", &context), "data"));
    EXPECT_EQ("", Text(connection->AnalyticsEvent("missing", nullptr), "data"));
    EXPECT_EQ("<none>", Text(connection->AnalyticsEvent("plain"), "data"));
    PropertyListValue fields = Context("extra", "1");
    auto withFields = connection->AnalyticsEvent("fields", &context, &fields);
    EXPECT_EQ("1", Text(withFields, "extra"));
    // Posting is off: everything waits in the queue.
    EXPECT_EQ(4u, connection->GetOutboundQueue().size());
    EXPECT_EQ(0, JQVBackendResponse::GetInFlightCount());
}

TEST_F(PersistentConnectionTests, AdmissionDropsOnlyTrueDuplicates)
{
    RecordingBackEnd server;
    auto connection = Connect(server.URL());
    connection->SetCanPost(true);
    // Answers fail, so what is queued stays queued.
    server.SetCodeFor([](const std::string&) { return 0; });
    // The queue grows 1, 1, 2, 2, 3 over the five events below. A new event is kept out when a
    // queued one has the same method, second and, if the new one carries it, the same data.
    const PropertyListValue a = Context("k", "a");
    const PropertyListValue b = Context("k", "b");
    connection->AnalyticsEvent("same", &a);
    connection->AnalyticsEvent("same", &a);
    EXPECT_EQ(1u, connection->GetOutboundQueue().size()) << "same method, data and second";
    connection->AnalyticsEvent("same", &b);
    EXPECT_EQ(2u, connection->GetOutboundQueue().size()) << "different data";
    // Without "data" the new request is not compared on it.
    connection->AnalyticsEvent("same");
    EXPECT_EQ(2u, connection->GetOutboundQueue().size()) << "no data";
    // The timestamp is part of the comparison, so one second later the same event counts as new.
    m_Clock.Set(1700000001);
    connection->AnalyticsEvent("same", &a);
    EXPECT_EQ(3u, connection->GetOutboundQueue().size()) << "another second";
    ASSERT_TRUE(server.WaitFor(5));
    // Dropping a duplicate concerns the retry queue alone: all five events reach the server
    // although only three are queued.
    EXPECT_EQ(5u, server.Count()) << "every event is posted";
    EXPECT_EQ(3u, connection->GetOutboundQueue().size());
}

TEST_F(PersistentConnectionTests, AnAnswerOkLeavesTheQueueAndAFailureStays)
{
    RecordingBackEnd server;
    // An answer code of 1 takes a request off the queue; -1, like the 0 used above, leaves it
    // there to be sent again.
    server.SetCodeFor([](const std::string& method) { return method == "bad" ? -1 : 1; });
    auto connection = Connect(server.URL());
    connection->SetCanPost(true);
    connection->AnalyticsEvent("good");
    connection->AnalyticsEvent("bad");
    ASSERT_TRUE(server.WaitFor(2));
    ASSERT_EQ(1u, connection->GetOutboundQueue().size());
    EXPECT_EQ("bad", Text(connection->GetOutboundQueue()[0], "method"));
    connection->FlushQueue();
    // Two requests went out before and one is left in the queue, so the flush brings the total to
    // three.
    ASSERT_TRUE(server.WaitFor(3));
    std::vector<std::string> methods = server.Methods();
    // Sorted because the order of arrival is not what this test checks.
    std::sort(methods.begin(), methods.end());
    EXPECT_EQ((std::vector<std::string>{"bad", "bad", "good"}), methods);
}

TEST_F(PersistentConnectionTests, FlushSendsNothingWhilePostingIsOff)
{
    RecordingBackEnd server;
    auto connection = Connect(server.URL());
    connection->AnalyticsEvent("held");
    connection->FlushQueue();
    PumpMainFor(0.2);
    EXPECT_EQ(0u, server.Count());
}

TEST_F(PersistentConnectionTests, TheEndIsSentOnceAndEvenWithPostingOff)
{
    RecordingBackEnd server;
    auto connection = Connect(server.URL());
    // Posting was never turned on here, yet the first call sends. The second returns null, so a
    // repeated shutdown adds no second event.
    EXPECT_NE(nullptr, connection->AnalyticsEnd("app_end"));
    EXPECT_EQ(nullptr, connection->AnalyticsEnd("app_end"));
    ASSERT_TRUE(server.WaitFor(1));
    EXPECT_EQ((std::vector<std::string>{"app_end"}), server.Methods());
}

TEST_F(PersistentConnectionTests, TheFirstStartIsANewUserAndTheNextIsNot)
{
    auto connection = Connect("http://127.0.0.1:9/zerdo/bi/v1");
    auto first = connection->AnalyticsStart("app_start");
    EXPECT_EQ("1", Text(first, "is_new_user"));
    EXPECT_EQ("clicked_link", Text(first, "tag"));
    // The start stores 0 once it has reported a new user. The default of -1 tells a missing key
    // from that stored 0.
    EXPECT_EQ(0, PlayerPrefsGetInt("JQVFirstTimeUser", -1));
    // Written at once: a reload (the next run) finds it.
    ASSERT_EQ(kPlayerPrefsFileLoaded, PlayerPrefsOpenFile(m_Sandbox.PreferencesPath()));
    ASSERT_TRUE(PlayerPrefsHasKey("JQVFirstTimeUser"));
    auto next = Connect("http://127.0.0.1:9/zerdo/bi/v1");
    EXPECT_EQ("0", Text(next->AnalyticsStart("app_start"), "is_new_user"));
}

TEST_F(PersistentConnectionTests, SaveStoresTheSessionAndEmptiesTheQueue)
{
    auto connection = Connect("http://127.0.0.1:9/zerdo/bi/v1");
    connection->AnalyticsEvent("a");
    connection->AnalyticsEvent("b");
    connection->SaveQueue();
    EXPECT_TRUE(connection->GetOutboundQueue().empty());
    // RestoreBacklogQueue relies on this stored session to recognise its own run. The key's
    // spelling is part of the stored format.
    EXPECT_EQ(connection->GetSessionID(), PlayerPrefsGetString("SessionIdentifer"));
    // Opening the file again shows that the session reached the disk and not just the preferences
    // in memory.
    ASSERT_EQ(kPlayerPrefsFileLoaded, PlayerPrefsOpenFile(m_Sandbox.PreferencesPath()));
    EXPECT_EQ(connection->GetSessionID(), PlayerPrefsGetString("SessionIdentifer"));
    EXPECT_EQ(1u, m_Sandbox.BacklogFiles().size());
}

TEST_F(PersistentConnectionTests, AFailedSaveKeepsTheWholeQueue)
{
    auto connection = Connect("http://127.0.0.1:9/zerdo/bi/v1");
    for (int i = 0; i < 626; ++i)
    {
        // The clock stands still, so the differing context is what stops these events from being
        // dropped as duplicates.
        const PropertyListValue context = Context("i", std::to_string(i));
        connection->AnalyticsEvent("e", &context);
    }
    ASSERT_EQ(626u, connection->GetOutboundQueue().size());
    struct Counter
    {
        static bool FailSecond(int descriptor, const char* data, size_t size, void* context)
        {
            // The counter goes up on each call. The second call fails before anything is written;
            // the others write and succeed only if the full size went out.
            return ++*static_cast<int*>(context) != 2 && write(descriptor, data, size) == (ssize_t)size;
        }
    };
    // The writer is a plain function pointer, so its state travels through the context pointer.
    int calls = 0;
    JQVBacklogManager::SharedBacklogManager().SetWriterForTests(&Counter::FailSecond, &calls);
    LogLines log;
    connection->SaveQueue();
    // The manager is shared beyond this test and holds a pointer to a local counter, so the writer
    // must be taken out again.
    JQVBacklogManager::SharedBacklogManager().SetWriterForTests(nullptr, nullptr);
    EXPECT_EQ(626u, connection->GetOutboundQueue().size());
    // Saving is all or nothing. The 626 events need two files, and when the second fails the first
    // must go as well; otherwise the retry below would store its events twice.
    EXPECT_TRUE(m_Sandbox.BacklogFiles().empty());
    EXPECT_TRUE(log.Contains("Could not create backlog file at path: ")) << log.Text();
    connection->SaveQueue();
    EXPECT_TRUE(connection->GetOutboundQueue().empty());
    EXPECT_EQ(2u, m_Sandbox.BacklogFiles().size());
}

TEST_F(PersistentConnectionTests, RestoringWithPostingOffOnlySchedulesTheSameRunFlush)
{
    auto connection = Connect("http://127.0.0.1:9/zerdo/bi/v1");
    connection->AnalyticsEvent("a");
    connection->RestoreBacklogQueue();
    // No save has stored a session yet, so the restore does not take this for the same run and
    // sets no timer.
    EXPECT_TRUE(m_Clock.Pending().empty()) << "another run's session";
    connection->SaveQueue();
    connection->RestoreBacklogQueue();
    // SaveQueue has now stored this connection's session, so the restore schedules the flush for
    // 5.0. With posting off it leaves the file for later.
    EXPECT_EQ((std::vector<double>{5.0}), m_Clock.Pending());
    EXPECT_EQ(1u, m_Sandbox.BacklogFiles().size()) << "nothing read with posting off";
}

// Requests replayed from a file must survive the process ending before they
// are answered: a background save writes them again.
TEST_F(PersistentConnectionTests, UnansweredReplaysAreSavedAgainAndReplayedByTheNextRun)
{
    RecordingBackEnd server;
    server.SetCodeFor([](const std::string&) { return -1; });
    {
        // This block plays the first run: three events end up in one file, and the connection is
        // then dropped.
        auto connection = Connect(server.URL());
        for (const char* method : {"r1", "r2", "r3"})
            connection->AnalyticsEvent(method);
        connection->SaveQueue();
        ASSERT_EQ(1u, m_Sandbox.BacklogFiles().size());
    }
    JQVAnalytics* analytics = JQVAnalytics::InitWithURL(server.URL(), "KEY1", "s3cr3t");
    auto connection = analytics->GetConnection();
    connection->RestoreBacklogQueue();
    ASSERT_TRUE(server.WaitFor(3));
    // The file is deleted on reading, so until the next save the backlog queue holds the only copy
    // of the three failed requests.
    EXPECT_EQ(3u, connection->GetBacklogQueue().size());
    EXPECT_TRUE(m_Sandbox.BacklogFiles().empty()) << "deleted on reading";

    analytics->LogAnalyticsEvent("unsent");
    // Going to the background logs app_background itself and then saves both queues.
    Post(kUIApplicationDidEnterBackgroundNotification);
    // The background task count falls back to zero when that work is over, so the file is not
    // examined too early.
    ASSERT_TRUE(PumpMainUntil([&] { return UIApplication::Shared().GetRunningBackgroundTaskCount() == 0; }));
    ASSERT_EQ(1u, m_Sandbox.BacklogFiles().size());
    std::string bytes;
    ASSERT_TRUE(NSFileManager::ContentsAtPath(m_Sandbox.Analytics() + "/" + m_Sandbox.BacklogFiles()[0], bytes));
    std::vector<std::string> saved;
    for (const auto& params : JQVBacklogManager::ParseBacklog(bytes))
        saved.push_back(params.Find("method")->text);
    // One file holds both queues, outbound events first and the unanswered replays after them,
    // each in its old order.
    EXPECT_EQ((std::vector<std::string>{"unsent", "app_background", "r1", "r2", "r3"}), saved);
    EXPECT_TRUE(connection->GetOutboundQueue().empty());
    EXPECT_TRUE(connection->GetBacklogQueue().empty());
    connection.reset();

    // The next run: everything answers, and the start replays the file.
    ASSERT_TRUE(PumpMainUntil([] { return JQVBackendResponse::GetInFlightCount() == 0; }));
    AnalyticsSandbox::Forget();
    server.SetCodeFor([](const std::string&) { return 1; });
    // The server keeps counting across runs, so the new requests are those after this index.
    const size_t before = server.Count();
    JQVAnalytics::InitWithURL(server.URL(), "KEY1", "s3cr3t")->LogAppStart();
    // Six are expected: app_start and the five saved requests.
    ASSERT_TRUE(server.WaitFor(before + 6));
    const std::vector<std::string> methods = server.Methods();
    std::vector<std::string> replayed(methods.begin() + (long)before, methods.end());
    std::sort(replayed.begin(), replayed.end());
    EXPECT_EQ((std::vector<std::string>{"app_background", "app_start", "r1", "r2", "r3", "unsent"}), replayed);
    EXPECT_TRUE(m_Sandbox.BacklogFiles().empty());
}
