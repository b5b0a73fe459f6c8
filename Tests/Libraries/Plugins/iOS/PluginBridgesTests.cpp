/*
 * Calls the native plugin bridges and checks what they leave behind: queued analytics events,
 * shown alerts, opened URLs, recorded package calls, log lines and messages queued for script
 * objects. Much of this state belongs to the process, so the fixture resets it around the tests,
 * and many checks compare a count taken before an action with one taken after it. Audio route
 * changes arrive on another thread, so those tests wait for the notifications before they read the
 * queue. Texts returned by the bridges belong to the caller and are freed here.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "Classes/Kemra/KemraApplication.h"
#include "Classes/Kemra/KemraShellServices.h"
#include "Libraries/Plugins/iOS/MoreGames.h"
#include "Libraries/Plugins/iOS/PackageRecorders.h"
#include "Libraries/Plugins/iOS/PluginBridges.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVAnalytics.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVPersistentAnalyticsConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"
#include "Libraries/Plugins/iOS/ReferralStore/WQKReferralStoreViewController.h"
#include "Platform/AudioToolbox/AudioSession.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/Foundation/NSRunLoop.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/SystemConfiguration/Reachability.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIButton.h"
#include "Platform/UIKit/UIViewController.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/PluginMessageQueue.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/PublisherEventQueue.h"

namespace
{
typedef std::vector<std::pair<std::string, std::string>> Context;

// Everything NSLog writes while alive.
class NSLogLines
{
public:
    // The observer holds this object's address, so the destructor has to remove it. As that clears
    // the observer whoever set it, two of these objects must not be alive at the same time. The
    // lock is there because lines can be logged from other threads while a test searches the text.
    NSLogLines()
    {
        NSLogSetObserver([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Text += line + "\n";
        });
    }
    ~NSLogLines() { NSLogSetObserver(nullptr); }
    bool Contains(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Text.find(text) != std::string::npos;
    }

private:
    std::mutex m_Lock;
    std::string m_Text;
};

class PluginBridgesTests : public testing::Test
{
protected:
    void SetUp() override
    {
        UIAlertView::ClearForTests();
        UIApplication::Shared().SetBackEndName("headless");
        PackageRecorders::Get().Clear();
        // Delivers whatever earlier tests left in the queue, so that a later delivery in the test
        // logs only its own messages.
        GetPluginMessageQueue().Deliver();
        PublisherServiceSandbox::InitClient();
    }
    void TearDown() override
    {
        // The listener goes first, so that no further route change can add a message after the
        // queue is emptied below.
        _RemoveAudioRouteListener();
        UIAlertView::ClearForTests();
        UIApplication::Shared().SetBackEndName("");
        UIApplication::Shared().ClearOpenedURLs();
        GetPluginMessageQueue().Deliver();
    }

    // The text result's copy, freed.
    static std::string Take(char* text)
    {
        // A null turns into a marker text, so tests that expect a null result compare the pointer
        // itself instead of coming through here.
        const std::string copy = text != nullptr ? text : "<null>";
        std::free(text);
        return copy;
    }

    // As a member it is constructed before SetUp initialises the client, and it lasts until
    // TearDown is done.
    PublisherServiceSandbox m_Publisher;
};

TEST_F(PluginBridgesTests, EveryBridgeIsRegisteredUnderItsInternalName)
{
    RegisterPluginBridges();
    for (const char* name : {"_InitWithAppKey", "_OpenContextualEvent", "_AddKeyValueToContextualEvent",
             "_CloseAndLogContextualEvent", "Q4TGetCountry", "Q4TGetCFUUID", "Q4TGetAppVersion",
             "_AnalyticsInitWithKeyAndSecret", "_AnalyticsLogEvent", "_AnalyticsLogAppStart", "_AnalyticsFlushQueue",
             "_AnalyticsLogEventWithContext", "_AnalyticsSetDebugLogging", "_AnalyticsSetCanUseNetwork",
             "_ShowRateMyApp", "_OpenMoreGames", "_StartCrashReportManager", "_GetCrashReportAppVersion",
             "_GetCrashReportBundleIdentifier", "_GetAttributionDeviceIdentifiers", "_GetAttributionInfo",
             "_StartBeaconMonitoring", "_MonitorBeacons", "_StartMeasurementCensus", "_AddAudioRouteListener",
             "_RemoveAudioRouteListener", "_KemraShowAlert"})
    {
        // The scripts' import name is the library name "__Internal" and the function's name joined
        // by two colons, and the lookup needs the whole text.
        covane::InternalCallEntry entry{};
        ASSERT_TRUE(covane::ResolveInternalCall((std::string("__Internal::") + name).c_str(), entry)) << name;
        EXPECT_NE(nullptr, entry.function) << name;
    }
    covane::InternalCallEntry entry{};
    ASSERT_TRUE(covane::ResolveInternalCall("__Internal::_AnalyticsSetCanUseNetwork", entry));
    // The hash pins the width of the flag: the bridge has to be registered with a 32-bit integer.
    // A one-byte bool in its place would give another signature.
    EXPECT_EQ(covane::InternalCallSignatureHash(covane::InternalCallSignatureText<void (*)(int32_t)>()),
        entry.signatureHash);
}

// The context's JSON text reaches the service's "data" as the publisher's
// writer gives it; anything that is no JSON object sends the event with none.
TEST_F(PluginBridgesTests, AContextIsSentAsItsJsonAndAnythingElseAsNoContext)
{
    // Only the first row is a JSON object. An array and a number are valid JSON but cannot serve
    // as a context, the byte 0xff makes the text invalid UTF-8, and a null is treated like the
    // rest. The event itself is still sent in each row.
    const struct
    {
        const char* json;
        const char* data;
    } rows[] = {
        {R"({"a":1})", "{ \"a\" : 1 }"},
        {"[1]", ""},
        {"3", ""},
        {"not json", ""},
        {"{\"a\":\"\xff\"}", ""},
        {nullptr, ""},
    };
    int number = 0;
    for (const auto& row : rows)
    {
        // One name per row: the client keeps one of two equal requests.
        const std::string name = "run" + std::to_string(++number);
        // Sets the starting point for QueuedPublisherEvents, so that the events of earlier rows do
        // not count in this one.
        MarkPublisherEventsSeen();
        NSLogLines lines;
        _AnalyticsLogEventWithContext(name.c_str(), row.json);
        const std::vector<QueuedPublisherEvent> events = QueuedPublisherEvents();
        ASSERT_EQ(1u, events.size()) << (row.json ? row.json : "null");
        EXPECT_EQ(name, events[0].method);
        EXPECT_EQ(row.data, events[0].data) << (row.json ? row.json : "null");
        // The complaint must appear exactly when the data is empty, so the check also fails if the
        // valid context is logged as a bad one.
        EXPECT_EQ(*row.data == '\0', lines.Contains("the context of '" + name + "' is no JSON object")) << name;
    }
}

TEST_F(PluginBridgesTests, AContextKeepsItsNestedValuesInTheOrderWritten)
{
    PropertyListValue context;
    // The key z stands before a, so a parser that sorted its keys would fail the checks by index.
    // The value of big is 2^64 - 1, too large for a signed 64-bit integer, so it is expected as a
    // real, while -3 stays an integer.
    const std::string json = R"({"z":{"in":true},"a":[1,2.5,"t",null],"big":18446744073709551615,"n":-3})";
    ASSERT_TRUE(ParseAnalyticsContext(json.data(), json.size(), context));
    ASSERT_EQ(4u, context.dictionary.size());
    EXPECT_EQ("z", context.dictionary[0].first);
    ASSERT_EQ(PropertyListValue::kDictionary, context.dictionary[0].second.kind);
    EXPECT_EQ(PropertyListValue::kBoolean, context.dictionary[0].second.Find("in")->kind);
    const PropertyListValue& array = context.dictionary[1].second;
    ASSERT_EQ(4u, array.array.size());
    EXPECT_EQ(1, array.array[0].integer);
    EXPECT_DOUBLE_EQ(2.5, array.array[1].real);
    EXPECT_EQ("t", array.array[2].text);
    EXPECT_EQ(PropertyListValue::kNull, array.array[3].kind);
    EXPECT_DOUBLE_EQ(18446744073709551615.0, context.dictionary[2].second.real);
    EXPECT_EQ(-3, context.dictionary[3].second.integer);
    // Nesting past what the parse follows is no context rather than a deep walk.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const std::string object = "{\"d\":" + deep + "}";
    // The context still holds the four entries of the first parse, so the empty dictionary below
    // shows that a failed parse clears its output as well as returning false.
    EXPECT_FALSE(ParseAnalyticsContext(object.data(), object.size(), context));
    EXPECT_TRUE(context.dictionary.empty());
}

TEST_F(PluginBridgesTests, ANullNameLogsTheEmptyNameAndTheOtherCallsReachTheClient)
{
    MarkPublisherEventsSeen();
    _AnalyticsLogEvent(nullptr);
    _AnalyticsLogEvent("simple");
    const std::vector<QueuedPublisherEvent> events = QueuedPublisherEvents();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ("", events[0].method);
    EXPECT_EQ("simple", events[1].method);
    // Any non-zero number switches the logging on; 7 would fail a comparison with 1.
    _AnalyticsSetDebugLogging(7);
    EXPECT_TRUE(JQVAnalytics::SharedAnalyticsManager()->GetDebugLogging());
    _AnalyticsSetDebugLogging(0);
    EXPECT_FALSE(JQVAnalytics::SharedAnalyticsManager()->GetDebugLogging());
}

// Any non-zero flag is true: a narrowing to one byte would turn 256 to false.
TEST_F(PluginBridgesTests, EveryNonZeroFlagKeepsPostingOn)
{
    const auto connection = JQVPersistentAnalyticsConnection::SharedAnalyticsConnection();
    ASSERT_NE(nullptr, connection);
    // 2 and -1 catch a comparison with 1, and 256 catches the narrowing. The manager and the live
    // connection are both checked, since the flag has to reach the connection that posts.
    for (int32_t flag : {2, 256, -1})
    {
        _AnalyticsSetCanUseNetwork(flag);
        EXPECT_TRUE(JQVAnalytics::SharedAnalyticsManager()->CanUseNetwork()) << flag;
        EXPECT_TRUE(connection->CanPost()) << flag;
    }
    // Without this last step a bridge that ignored its argument could pass the loop above.
    _AnalyticsSetCanUseNetwork(0);
    EXPECT_FALSE(connection->CanPost());
}

TEST_F(PluginBridgesTests, AContextualEventSendsItsLastValuesOnceWhenClosed)
{
    MarkPublisherEventsSeen();
    _OpenContextualEvent("first");
    _AddKeyValueToContextualEvent("k", "1");
    // A second open starts afresh.
    _OpenContextualEvent("second");
    _AddKeyValueToContextualEvent("a", "1");
    _AddKeyValueToContextualEvent("b", nullptr);
    // The second value for a replaces the first but keeps its place ahead of b, and b's null value
    // is sent as an empty text.
    _AddKeyValueToContextualEvent("a", "2");
    _CloseAndLogContextualEvent();
    // Capturing starts only after the first close, so both complaints must come from the calls
    // made with no event open. Neither call may queue anything.
    NSLogLines lines;
    _CloseAndLogContextualEvent();
    _AddKeyValueToContextualEvent("late", "x");
    EXPECT_TRUE(lines.Contains("_CloseAndLogContextualEvent: No contextual event is open"));
    EXPECT_TRUE(lines.Contains("_AddKeyValueToContextualEvent: No contextual event is open"));
    const std::vector<QueuedPublisherEvent> events = QueuedPublisherEvents();
    // The event opened first is dropped without being sent; only the second one reaches the
    // client.
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("second", events[0].method);
    EXPECT_EQ((Context{{"a", "2"}, {"b", ""}}), events[0].context);
}

TEST_F(PluginBridgesTests, TheCountryIsTheLocalesTerritory)
{
    const char* saved[3] = {};
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    // The text returned by getenv may change or vanish once the environment is modified, so the
    // values are copied here. The pointers in saved are used later only to tell whether a variable
    // was set at all.
    std::string keep[3];
    for (int i = 0; i < 3; ++i)
    {
        saved[i] = std::getenv(names[i]);
        if (saved[i] != nullptr)
            keep[i] = saved[i];
        unsetenv(names[i]);
    }
    const struct
    {
        const char* variable;
        const char* value;
        const char* country;
    } rows[] = {
        {"LANG", "pt_BR.UTF-8", "BR"},
        {"LANG", "C", ""},
        {"LANG", "POSIX", ""},
        {"LANG", "de", ""},
        {"LC_MESSAGES", "fr_CA", "CA"},
        {"LC_ALL", "en_GB.utf8@euro", "GB"},
    };
    // Variables are not cleared between rows, so the order matters. LANG still holds "de" when
    // LC_MESSAGES gives CA, and both are still set when LC_ALL gives GB, which tests the
    // precedence from weakest to strongest. The codeset and the modifier after the territory are
    // cut off.
    for (const auto& row : rows)
    {
        setenv(row.variable, row.value, 1);
        EXPECT_EQ(row.country, Take(Q4TGetCountry())) << row.value;
    }
    for (int i = 0; i < 3; ++i)
        unsetenv(names[i]);
    // With none of the variables set the result is still an allocated empty text and not a null,
    // so the caller can free it as usual.
    char* none = Q4TGetCountry();
    ASSERT_NE(nullptr, none);
    EXPECT_STREQ("", none);
    std::free(none);
    for (int i = 0; i < 3; ++i)
    {
        if (saved[i] != nullptr)
            setenv(names[i], keep[i].c_str(), 1);
    }
}

bool IsUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

TEST_F(PluginBridgesTests, UuidsAreFreshUpperCaseTexts)
{
    const std::string first = Take(Q4TGetCFUUID());
    const std::string second = Take(Q4TGetCFUUID());
    EXPECT_NE(first, second);
    // 32 hex digits in groups of 8, 4, 4, 4 and 12 with four dashes make 36 characters, which puts
    // the dashes at 8, 13, 18 and 23.
    ASSERT_EQ(36u, first.size());
    for (size_t i = 0; i < first.size(); ++i)
    {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ('-', first[i]) << first;
        else
            EXPECT_TRUE(IsUpperHex(first[i])) << first;
    }
}

TEST_F(PluginBridgesTests, TheAppVersionComesFromTheBundleOrIsNull)
{
    const std::string folder = testing::TempDir() + "/plugin-bundle";
    std::system(("mkdir -p '" + folder + "'").c_str());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the bundle is pointed at the folder.
    std::ofstream(folder + "/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleShortVersionString</key><string>2.3.1</string></dict></plist>\n";
    NSBundle::SetMainBundlePath(folder);
    EXPECT_EQ("2.3.1", Take(Q4TGetAppVersion()));
    EXPECT_EQ("2.3.1", Take(_GetCrashReportAppVersion()));

    std::ofstream(folder + "/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict></dict></plist>\n";
    NSBundle::SetMainBundlePath(folder);
    // Compared directly and not through Take: a missing version is a null here, so there is
    // nothing to free.
    EXPECT_EQ(nullptr, Q4TGetAppVersion());
    // The package's text is always a freeable one.
    EXPECT_EQ("", Take(_GetCrashReportBundleIdentifier()));
    // The bundle path belongs to the process, so later tests must not inherit this folder.
    NSBundle::SetMainBundlePath("");
}

TEST_F(PluginBridgesTests, ThePackagesRecordTheirCallsAndLogNoSecret)
{
    NSLogLines lines;
    LogCapture log;
    // The last two arguments are flags, and 256 has to be recorded as true just like 1. The fourth
    // argument must not appear in the recorded description, which goes straight from the third to
    // the flags.
    _StartCrashReportManager("app-id", "https://127.0.0.1/crash", "secret-auth", "crash-secret-42", 1, 256);
    _StartMeasurementCensus("Runner", "customer-7", "census-secret-99");
    // The null result does not mean that the call was skipped: it is still recorded, and the total
    // of six calls below includes it.
    EXPECT_EQ(nullptr, _GetAttributionDeviceIdentifiers(3));
    _GetAttributionInfo(1);
    _StartBeaconMonitoring(0);
    _MonitorBeacons("{\"regions\":[]}");
    const std::vector<PackageRecorders::Call> calls = PackageRecorders::Get().GetCalls();
    ASSERT_EQ(6u, calls.size());
    EXPECT_EQ("crash.start", calls[0].operation);
    EXPECT_EQ("app-id, https://127.0.0.1/crash, secret-auth, true, true", calls[0].description);
    EXPECT_EQ("measurement.census", calls[1].operation);
    EXPECT_EQ("Runner, customer-7", calls[1].description);
    EXPECT_EQ("attribution.monitor", calls[5].operation);
    // The recorder keeps only the fact that the value was given, so the test can tell that it
    // arrived without its text being stored in a call.
    EXPECT_TRUE(PackageRecorders::Get().HasCrashReportSecret());
    EXPECT_TRUE(lines.Contains("package crash.start"));
    // Each value is searched for in all three places where it could leak: the NSLog lines, the
    // engine log and the recorded descriptions.
    for (const char* secret : {"crash-secret-42", "census-secret-99"})
    {
        EXPECT_FALSE(lines.Contains(secret)) << secret;
        EXPECT_FALSE(log.Contains(secret)) << secret;
        for (const auto& call : calls)
            EXPECT_EQ(std::string::npos, call.description.find(secret)) << secret;
    }
}

TEST_F(PluginBridgesTests, TheAlertBridgeSendsThePressedTitleToItsReceiver)
{
    // A null title keeps its place in the list as an empty button, so the indices of the other
    // buttons do not shift. A null message likewise becomes an empty text.
    const char* buttons[] = {"Open", nullptr};
    _KemraShowAlert("NativeAlert", "OnAlertButton", "Title", nullptr, buttons, 2);
    ASSERT_EQ(1u, UIAlertView::GetShownAlerts().size());
    EXPECT_EQ("", UIAlertView::GetShownAlerts()[0].GetMessage());
    EXPECT_EQ((std::vector<std::string>{"Open", ""}), UIAlertView::GetShownAlerts()[0].GetButtons());
    const size_t queued = GetPluginMessageQueue().GetQueuedCount();
    EXPECT_TRUE(UIAlertView::PressPending("Open"));
    EXPECT_EQ(queued + 1, GetPluginMessageQueue().GetQueuedCount());
    // An alert without buttons is refused and sends nothing.
    _KemraShowAlert("NativeAlert", "OnAlertButton", "Title", "", nullptr, 0);
    // The pressed alert stays in the list of shown alerts, so the count remains 1 and would be 2
    // if the refused one had been shown.
    EXPECT_EQ(1u, UIAlertView::GetShownAlerts().size());
}

// The rating prompt's buttons: decline (0), rate (1), remind later (2).
// Rating opens the
// store's review page for the escaped app id; the other two answer the
// scripts' object.
TEST_F(PluginBridgesTests, TheRatingPromptAnswersEachButton)
{
    PluginMessageQueue& queue = GetPluginMessageQueue();
    // Each row gives the growth expected from one press. Every button leads either to one message
    // or to one opened URL, not to both.
    const struct
    {
        const char* pressed;
        size_t messages;
        size_t urls;
    } rows[] = {{"Not now", 1, 0}, {"Rate", 0, 1}, {"Later", 1, 0}};
    for (const auto& row : rows)
    {
        // The labels are passed as later, decline, rate but shown as decline, rate, later, so the
        // button indices do not follow the argument order.
        _ShowRateMyApp("123 456", "Rate us", "Tell us", "Later", "Not now", "Rate", "Rater", "OnRateAnswer");
        const std::vector<std::string> buttons = UIAlertView::GetShownAlerts().back().GetButtons();
        EXPECT_EQ((std::vector<std::string>{"Not now", "Rate", "Later"}), buttons);
        // Both counts are taken after the prompt is shown and before the press, so only the press
        // can change them.
        const size_t queued = queue.GetQueuedCount();
        const size_t opened = UIApplication::Shared().GetOpenedURLs().size();
        EXPECT_TRUE(UIAlertView::PressPending(row.pressed));
        EXPECT_EQ(queued + row.messages, queue.GetQueuedCount()) << row.pressed;
        EXPECT_EQ(opened + row.urls, UIApplication::Shared().GetOpenedURLs().size()) << row.pressed;
    }
    ASSERT_EQ(1u, UIApplication::Shared().GetOpenedURLs().size());
    // The space in the app id has to arrive as %20; the rest of the address comes from the
    // publisher's settings.
    EXPECT_EQ(PublisherSettings::Get().storeReviewURL + "123%20456", UIApplication::Shared().GetOpenedURLs()[0]);
    EXPECT_NE(std::string::npos,
        UIApplication::Shared().GetOpenedURLs()[0].find(
            "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=123"));
    // An index of no button answers nothing.
    _ShowRateMyApp("123", "Rate us", "Tell us", "Later", "Not now", "Rate", "Rater", "OnRateAnswer");
    const size_t queued = queue.GetQueuedCount();
    // The prompt is dismissed and no longer pending, although the index matches none of its three
    // buttons.
    EXPECT_TRUE(UIAlertView::DismissPendingWithIndex(5));
    EXPECT_EQ(queued, queue.GetQueuedCount());
    EXPECT_EQ(1u, UIApplication::Shared().GetOpenedURLs().size());
    EXPECT_EQ(0u, UIAlertView::GetPendingCount());
    LogCapture log;
    queue.Deliver();
    // These are the answers to "Not now" and "Later". No object named Rater exists in this test,
    // so each delivered message leaves one line in the log, which makes the receiver's name
    // visible.
    EXPECT_EQ(2u, log.CountContaining("SendMessage: object Rater not found!"));
}

TEST_F(PluginBridgesTests, TheAudioRouteSendsPluggedAndUnpluggedOnly)
{
    PluginMessageQueue& queue = GetPluginMessageQueue();
    _AddAudioRouteListener("Speaker");
    const size_t before = queue.GetQueuedCount();
    // Four changes with four different reasons may queue only two messages; the others have to be
    // ignored.
    for (int32_t reason : {1, 2, 3, 0})
        AudioSessionPostRouteChange(reason);
    // The changes are handled on another thread, so the count is final only after this wait.
    ASSERT_TRUE(AudioSessionWaitForNotifications(5.0));
    EXPECT_EQ(before + 2, queue.GetQueuedCount());
    {
        LogCapture log;
        // Besides showing the receiver's name, this empties the queue, which the check for zero
        // after the removal depends on.
        queue.Deliver();
        EXPECT_EQ(2u, log.CountContaining("SendMessage: object Speaker not found!"));
    }
    _RemoveAudioRouteListener();
    AudioSessionPostRouteChange(1);
    ASSERT_TRUE(AudioSessionWaitForNotifications(5.0));
    EXPECT_EQ(0u, queue.GetQueuedCount());
}

// The notification thread reads the name while the main thread replaces and
// drops it (ThreadSanitizer sees any unguarded read), and however often the
// listener is added it is called once per change; none after the remove.
TEST_F(PluginBridgesTests, TheAudioRouteNameIsSafeWhileChangesFire)
{
    PluginMessageQueue& queue = GetPluginMessageQueue();
    _AddAudioRouteListener("First");
    _AddAudioRouteListener("Second");
    AudioSessionPostRouteChange(1);
    ASSERT_TRUE(AudioSessionWaitForNotifications(5.0));
    // Two adds and one change give one message: the second add replaces the name and does not
    // register a second listener.
    EXPECT_EQ(1u, queue.GetQueuedCount());
    queue.Deliver();

    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    // Posts changes without waiting for them, so that notifications are being handled while the
    // main thread adds and removes the listener.
    std::thread poster([&] {
        while (!stop.load())
        {
            AudioSessionPostRouteChange(2);
            posted.fetch_add(1);
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 200; ++i)
    {
        _AddAudioRouteListener(i % 2 == 0 ? "Even" : "Odd");
        if (i % 3 == 0)
            _RemoveAudioRouteListener();
    }
    // The loop ends with i = 199, which adds a listener and does not remove it, since 199 % 3 is
    // 1. This call makes sure that none is left. The poster is still running, so the removal is
    // also tried while changes fire.
    _RemoveAudioRouteListener();
    stop.store(true);
    poster.join();
    // The wait comes after the join, because only then can no new change be posted behind it.
    ASSERT_TRUE(AudioSessionWaitForNotifications(10.0));
    // Only an upper bound can be checked: changes handled while no listener is set send nothing,
    // and how many those are depends on timing. More messages than changes would mean that a
    // listener was registered twice.
    EXPECT_LE(queue.GetQueuedCount(), size_t(posted.load()));
    queue.Deliver();
    AudioSessionPostRouteChange(2);
    ASSERT_TRUE(AudioSessionWaitForNotifications(5.0));
    EXPECT_EQ(0u, queue.GetQueuedCount());
}

// The more-games store lies over the root view at its size, one at a time,
// and goes on a return to the foreground; a second dismissal finds nothing.
TEST_F(PluginBridgesTests, TheMoreGamesStoreCoversTheRootViewUntilTheForeground)
{
    // Offline: the store shows its offline page and fetches nothing.
    SetReachabilityStatus(0);
    UIViewController* root = KemraGetRootViewController();
    UIView* previous = root->GetView();
    // The root controller is shared with other tests, so its view is held by a reference of its
    // own while another takes its place. It is released at the end, after it has been put back.
    if (previous != nullptr)
        previous->Retain();
    UIView* rootView = UIView::Create(568, 320);
    root->SetView(rootView);
    NSLogLines lines;
    _OpenMoreGames();
    WQKReferralStoreViewController* store = GetMoreGamesStoreController();
    ASSERT_NE(nullptr, store);
    EXPECT_TRUE(lines.Contains("Kemra called openMoreGames"));
    EXPECT_TRUE(lines.Contains("[KemraAppController] pushMoreGamesViewController"));
    EXPECT_EQ(568.0, store->GetView()->GetBoundsSize().width);
    EXPECT_EQ(320.0, store->GetView()->GetBoundsSize().height);
    EXPECT_EQ(rootView, store->GetView()->GetSuperview());
    _OpenMoreGames();
    // The second call must keep the same controller and only log that the store is already there.
    EXPECT_EQ(store, GetMoreGamesStoreController());
    EXPECT_TRUE(lines.Contains("the store is already shown"));

    // The notification is handled within the call, so the store must be gone, and its view out of
    // the root view, as soon as it returns.
    NSNotificationCenter::Default().Post(kUIApplicationWillEnterForegroundNotification, nullptr);
    EXPECT_EQ(nullptr, GetMoreGamesStoreController());
    EXPECT_TRUE(rootView->GetSubviews().empty());
    DismissMoreGames();
    EXPECT_EQ(nullptr, GetMoreGamesStoreController());

    // Without a root view the store's view has no size; its close button
    // takes it away through the presentation.
    root->SetView(nullptr);
    _OpenMoreGames();
    store = GetMoreGamesStoreController();
    ASSERT_NE(nullptr, store);
    EXPECT_EQ(0.0, store->GetView()->GetBoundsSize().width);
    EXPECT_EQ(0.0, store->GetView()->GetBoundsSize().height);
    // Tapping goes through the button's own action, a different way out from the notification used
    // above, and it has to clear the controller as well.
    store->GetCloseButton()->Tap();
    EXPECT_EQ(nullptr, GetMoreGamesStoreController());
    EXPECT_TRUE(lines.Contains("[KemraAppController] referralStoreViewControllerDidFinish:"));

    root->SetView(previous);
    if (previous != nullptr)
        previous->Release();
    rootView->Release();
    // The condition never holds, so the main loop runs for the whole interval and can work off
    // what is still queued before the reachability override is lifted.
    NSRunLoop::Main().RunUntil([] { return false; }, 0.05);
    ClearReachabilityOverride();
}
}
