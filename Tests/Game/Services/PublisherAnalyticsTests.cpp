/*
 * Drives the analytics object that scripts call and reads the outcome back from the queue and
 * settings of the publisher client, so a case covers the way from a script-side map to the name
 * and context pairs the client holds. Cases that need to see a client come into being, or fail to,
 * first call PublisherServiceSandbox::Reset, because the fixture's SetUp has already made one with
 * its own key. The last two cases go through the bootstrap component, whose fields must be filled
 * before it wakes.
 */
#include <gtest/gtest.h>

#include "Game/Services/AnalyticsBootstrap.h"
#include "Game/Services/PublisherAnalytics.h"
#include "Game/Services/PublisherAnalyticsLog.h"
#include "Tests/Game/Services/ServicesFixture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"

namespace services
{
namespace
{
class PublisherAnalyticsTests : public ServicesTest
{
public:
    // Entries go in one by one in the order given, and the JSON case relies on that order coming
    // back out.
    static ParameterMap* Map(std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        auto* map = static_cast<ParameterMap*>(covane::NewObject(covane::ClassFromFullName(ParameterMap::kScriptTypeName)));
        for (const auto& entry : entries)
        {
            covane::Object* key = Text(entry.first);
            covane::Object* value = Text(entry.second);
            // DictionaryAdd takes the address of each reference, so key and value have to be named
            // locals and not temporaries.
            covane::DictionaryAdd(map, &key, &value);
        }
        return map;
    }

    // The methods of the events the client queued, oldest first.
    static std::vector<std::string> Methods()
    {
        std::vector<std::string> out;
        for (const QueuedPublisherEvent& event : QueuedPublisherEvents())
            out.push_back(event.method);
        return out;
    }

    // Gives the expected pairs a short name for use inside the EXPECT macros. It is a vector, so
    // the order of the pairs counts in a comparison.
    typedef std::vector<std::pair<std::string, std::string>> Context;
};

TEST_F(PublisherAnalyticsTests, TheJsonOfAMapEscapesAsJsonDoes)
{
    // UTF8 turns a null string into "<null>", so expecting "" here shows that a null map gives a
    // real, empty string, while an empty map gives "{}".
    EXPECT_EQ("", UTF8(PublisherAnalyticsLog::ToJson(nullptr)));
    EXPECT_EQ("{}", UTF8(PublisherAnalyticsLog::ToJson(Map({}))));
    EXPECT_EQ("{\"k\":\"a\\\"b\\\\c\\n\\u0001\xC3\xA9\"}",
        UTF8(PublisherAnalyticsLog::ToJson(Map({{"k", "a\"b\\c\n\x01\xC3\xA9"}}))));
    // The key b was added before a and stays first: the keys are written in insertion order, not
    // sorted.
    EXPECT_EQ("{\"b\":\"1\",\"a\":\"2\",\"tab\":\"\\t\\r\"}",
        UTF8(PublisherAnalyticsLog::ToJson(Map({{"b", "1"}, {"a", "2"}, {"tab", "\t\r"}}))));
}

TEST_F(PublisherAnalyticsTests, EventsReachTheBridgeAsNameAndJson)
{
    PublisherAnalytics* analytics = PublisherAnalytics::get_Instance();
    // SetUp set s_Instance to null, so the line above starts without an instance, and this second
    // call must return the same object.
    EXPECT_EQ(analytics, PublisherAnalytics::get_Instance());
    analytics->LogEvent(Text("first"), Map({{"level", "3"}, {"tag", "x\"y"}}));
    analytics->LogEvent(Text("empty"), Map({}));
    // A null name or a null map drops the whole event, so four calls leave two queued. An empty
    // map is not null and goes through with an empty context.
    analytics->LogEvent(nullptr, Map({}));
    analytics->LogEvent(Text("no map"), nullptr);
    const std::vector<QueuedPublisherEvent> calls = QueuedPublisherEvents();
    // Asserted, not just expected, because the lines below index the first two entries.
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("first", calls[0].method);
    EXPECT_EQ((Context{{"level", "3"}, {"tag", "x\"y"}}), calls[0].context);
    EXPECT_EQ("empty", calls[1].method);
    EXPECT_TRUE(calls[1].context.empty());
}

TEST_F(PublisherAnalyticsTests, TheOperationsReachTheirBridgesInSlotOrder)
{
    // Leaves no client behind, so the key and settings read below can only come from the calls in
    // this case.
    PublisherServiceSandbox::Reset();
    PublisherAnalytics* analytics = PublisherAnalytics::get_Instance();
    auto* owner = AddComponent<KemraEngine::MonoBehaviour>("Owner", "AudioHelper");
    analytics->Init(owner, Text("key"), Text("secret"));
    analytics->LogSimpleEvent(Text("simple"));
    analytics->LogSimpleEvent(nullptr);
    analytics->LogAppStart();
    analytics->OnResume();
    analytics->OnPause();
    analytics->OnQuit();
    analytics->LogFixedEventA(Map({}));
    analytics->LogFixedEventB(Map({}));
    analytics->LogFixedEventA(nullptr);
    analytics->Flush();
    // Both switches are set after the events, so the expected list says nothing about events
    // logged with the network off.
    analytics->SetDebugLogging(true);
    analytics->SetCanUseNetwork(false);
    EXPECT_EQ("key", PublisherClientKey());
    // Only four calls queue something. The null name, resume, pause, quit and the null map add
    // nothing, and Flush neither adds to nor removes from what Methods reads.
    EXPECT_EQ((std::vector<std::string>{"simple", "app_start", PublisherAnalyticsConstants::kFixedEventNameA,
                  PublisherAnalyticsConstants::kFixedEventNameB}),
        Methods());
    // Each switch is read back twice, from the client and from the analytics object, since a
    // setter has to reach both.
    EXPECT_TRUE(PublisherClientDebugLogging());
    EXPECT_TRUE(PublisherClientExists());
    EXPECT_FALSE(PublisherClientCanUseNetwork());
    EXPECT_TRUE(analytics->IsDebugLogging());
    EXPECT_FALSE(analytics->CanUseNetwork());
    EXPECT_EQ("key", UTF8(analytics->get_appKey()));
    EXPECT_EQ("secret", UTF8(analytics->get_appSecret()));
    // Init takes no such texts from its caller, so the two constants must end up with the class's
    // own kInitTextA and kInitTextB.
    EXPECT_EQ(PublisherAnalytics::kInitTextA, UTF8(PublisherAnalyticsConstants::sdkPlatform));
    EXPECT_EQ(PublisherAnalytics::kInitTextB, UTF8(PublisherAnalyticsConstants::sdkVersion));
}

TEST_F(PublisherAnalyticsTests, EchoesOnlyWhileDebugLoggingAndNeverForFlush)
{
    PublisherAnalytics* analytics = PublisherAnalytics::get_Instance();
    {
        // The inner scope ends this capture before the next one is made, and SetUp has left debug
        // logging off.
        LogCapture log;
        analytics->LogEvent(Text("quiet"), Map({}));
        EXPECT_FALSE(log.Contains("quiet"));
    }
    analytics->SetDebugLogging(true);
    LogCapture log;
    analytics->LogEvent(Text("loud"), Map({}));
    EXPECT_TRUE(log.Contains("PublisherAnalytics: event loud"));
    // Comparing line counts catches an echo from Flush whatever its wording, which a search for
    // one text would not.
    const size_t before = log.Count();
    analytics->Flush();
    EXPECT_EQ(before, log.Count());
    analytics->OnResume();
    EXPECT_TRUE(log.Contains("PublisherAnalytics: resume"));
}

TEST_F(PublisherAnalyticsTests, InvalidInitArgumentsRaiseAndChangeNothing)
{
    PublisherServiceSandbox::Reset();
    PublisherAnalytics* analytics = PublisherAnalytics::get_Instance();
    auto* owner = AddComponent<KemraEngine::MonoBehaviour>("Owner", "AudioHelper");
    // Each row spoils exactly one argument. A null pointer stands for a null string and "" for an
    // empty one, and both must be refused.
    const struct
    {
        const char* name;
        KemraEngine::Object* owner;
        const char* key;
        const char* secret;
        const char* textA;
        const char* textB;
    } rows[] = {
        {"no owner", nullptr, "k", "s", "a", "b"},
        {"null key", owner, nullptr, "s", "a", "b"},
        {"empty key", owner, "", "s", "a", "b"},
        {"empty secret", owner, "k", "", "a", "b"},
        {"null text A", owner, "k", "s", nullptr, "b"},
        {"empty text B", owner, "k", "s", "a", ""},
    };
    for (const auto& row : rows)
    {
        const Raised raised = RaisedBy([&] {
            analytics->InitWithConstants(row.owner, row.key ? Text(row.key) : nullptr,
                row.secret ? Text(row.secret) : nullptr, row.textA ? Text(row.textA) : nullptr,
                row.textB ? Text(row.textB) : nullptr);
        });
        EXPECT_EQ("System.ArgumentException", raised.className) << row.name;
        // The message is the same for every row, so the row's name is what tells a failing one
        // apart.
        EXPECT_EQ(PublisherAnalytics::TextInitArgumentsInvalid, raised.message) << row.name;
    }
    // After six refused calls the key is still an empty string rather than null, which UTF8 would
    // show as "<null>".
    EXPECT_EQ("", UTF8(analytics->get_appKey()));
    EXPECT_FALSE(PublisherClientExists());
}

TEST_F(PublisherAnalyticsTests, TheBootstrapInitialisesBeforeItReportsTheStart)
{
    PublisherServiceSandbox::Reset();
    ::MonoBehaviour& native = AddScript(NewGameObject("Analytics"), "AnalyticsBootstrap", false);
    auto* bootstrap = static_cast<AnalyticsBootstrap*>(native.GetInstance());
    ASSERT_NE(nullptr, bootstrap);
    // The component was added disabled, so both fields are filled before SetEnabled and Awake run.
    bootstrap->appKey = Text("scene-key");
    bootstrap->appSecret = Text("scene-secret");
    LogCapture log;
    native.SetEnabled(true);
    bootstrap->Awake();
    RunFrames(1);
    EXPECT_EQ("scene-key", PublisherClientKey());
    EXPECT_TRUE(PublisherClientDebugLogging());
    // The list holds a single entry: the start is reported once, and the frame that ran after
    // Awake did not repeat it.
    EXPECT_EQ((std::vector<std::string>{"app_start"}), Methods());
    EXPECT_TRUE(log.Contains("PublisherAnalytics: app start"));
    // The capture began before the component was enabled, so this covers the lines logged during
    // initialisation too.
    EXPECT_FALSE(log.Contains("scene-secret"));

    // Sets the app_start event aside, so the check for an empty queue at the end covers only the
    // three calls below.
    MarkPublisherEventsSeen();
    bootstrap->OnApplicationPause(true);
    bootstrap->OnApplicationPause(false);
    bootstrap->OnApplicationQuit();
    EXPECT_TRUE(log.Contains("PublisherAnalytics: pause"));
    EXPECT_TRUE(log.Contains("PublisherAnalytics: resume"));
    EXPECT_TRUE(log.Contains("PublisherAnalytics: quit"));
    // Pause, resume and quit do nothing on this platform's back end.
    EXPECT_TRUE(QueuedPublisherEvents().empty());
}

TEST_F(PublisherAnalyticsTests, ABootstrapWithoutAKeyRaisesAtAwakeAndInitialisesNothing)
{
    PublisherServiceSandbox::Reset();
    ::MonoBehaviour& native = AddScript(NewGameObject("Analytics"), "AnalyticsBootstrap", false);
    auto* bootstrap = static_cast<AnalyticsBootstrap*>(native.GetInstance());
    // Only the secret is set, which leaves the missing key as the one reason to raise. Awake is
    // called directly so that RaisedBy can catch it.
    bootstrap->appSecret = Text("secret");
    const Raised raised = RaisedBy([&] { bootstrap->Awake(); });
    EXPECT_EQ("System.ArgumentException", raised.className);
    EXPECT_FALSE(PublisherClientExists());
}
}
}
