#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "Libraries/Plugins/iOS/AnalyticsRecorder.h"
#include "Libraries/Plugins/iOS/PluginBridges.h"
#include "Platform/Foundation/NSBundle.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/UIKit/UIAlertView.h"
#include "Platform/UIKit/UIApplication.h"
#include "Runtime/iOS/PluginMessageQueue.h"
#include "Tests/Support/LogCapture.h"

namespace
{
typedef AnalyticsContext Context;

class PluginBridgesTests : public testing::Test
{
protected:
    void SetUp() override
    {
        GetAnalyticsRecorder().Clear();
        UIAlertView::ClearForTests();
        UIApplication::Shared().SetBackEndName("headless");
    }
    void TearDown() override
    {
        UIAlertView::ClearForTests();
        UIApplication::Shared().SetBackEndName("");
        UIApplication::Shared().ClearOpenedURLs();
    }
};

TEST_F(PluginBridgesTests, EveryBridgeIsRegisteredUnderItsInternalName)
{
    RegisterPluginBridges();
    for (const char* name : {"__Internal::_InitWithAppKey", "__Internal::_OpenContextualEvent",
             "__Internal::_AddKeyValueToContextualEvent", "__Internal::_CloseAndLogContextualEvent",
             "__Internal::Q4TGetCFUUID", "__Internal::Q4TGetAppVersion", "__Internal::_AnalyticsInitWithKeyAndSecret",
             "__Internal::_AnalyticsLogEvent", "__Internal::_AnalyticsLogAppStart", "__Internal::_AnalyticsFlushQueue",
             "__Internal::_AnalyticsLogEventWithContext", "__Internal::_AnalyticsSetDebugLogging",
             "__Internal::_AnalyticsSetCanUseNetwork", "__Internal::_ShowRateMyApp", "__Internal::_OpenMoreGames",
             "__Internal::_StartMeasurementCensus", "__Internal::_AddAudioRouteListener",
             "__Internal::_RemoveAudioRouteListener", "__Internal::_KemraShowAlert"})
    {
        covane::InternalCallEntry entry{};
        ASSERT_TRUE(covane::ResolveInternalCall(name, entry)) << name;
        EXPECT_NE(nullptr, entry.function) << name;
    }
    covane::InternalCallEntry entry{};
    ASSERT_TRUE(covane::ResolveInternalCall("__Internal::_AnalyticsLogEvent", entry));
    EXPECT_EQ(covane::InternalCallSignatureHash(covane::InternalCallSignatureText<void (*)(const char*)>()),
        entry.signatureHash);
}

TEST_F(PluginBridgesTests, AnEventsContextIsParsedInTheOrderWritten)
{
    _AnalyticsLogEventWithContext("run", R"({"b":"2","a":"x\"y\u00e9","n":5,"t":true,"z":null})");
    const AnalyticsRecorder::CallArray calls = GetAnalyticsRecorder().GetCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("logEventWithContext", calls[0].operation);
    EXPECT_EQ("run", calls[0].name);
    EXPECT_EQ((Context{{"b", "2"}, {"a", "x\"y\xC3\xA9"}, {"n", "5"}, {"t", "true"}, {"z", "null"}}), calls[0].context);
    _AnalyticsLogEventWithContext(nullptr, "{}");
    ASSERT_EQ(2u, GetAnalyticsRecorder().GetCallCount());
    EXPECT_EQ("", GetAnalyticsRecorder().GetCalls()[1].name);
}

TEST_F(PluginBridgesTests, ContextThatIsNoJsonObjectIsALoggedErrorAndNothingIsRecorded)
{
    for (const char* json : {"", "{", "[1,2]", "\"text\"", "{\"a\":}", "{\"a\":1} trailing", "\xff\xfe"})
    {
        LogCapture log;
        _AnalyticsLogEventWithContext("bad", json);
        EXPECT_TRUE(log.Contains("the context of 'bad' is no JSON object")) << json;
    }
    LogCapture log;
    _AnalyticsLogEventWithContext("bad", nullptr);
    EXPECT_TRUE(log.Contains("no JSON object"));
    EXPECT_EQ(0u, GetAnalyticsRecorder().GetCallCount());
}

TEST_F(PluginBridgesTests, TheOtherAnalyticsCallsAreRecordedAndNullTextsAreEmpty)
{
    _AnalyticsInitWithKeyAndSecret(nullptr, nullptr);
    _AnalyticsLogEvent("simple");
    _AnalyticsLogAppStart();
    _AnalyticsFlushQueue();
    _AnalyticsSetDebugLogging(true);
    _AnalyticsSetCanUseNetwork(false);
    const AnalyticsRecorder::CallArray calls = GetAnalyticsRecorder().GetCalls();
    ASSERT_EQ(6u, calls.size());
    EXPECT_EQ("init", calls[0].operation);
    EXPECT_EQ("", calls[0].name);
    EXPECT_EQ("simple", calls[1].name);
    EXPECT_EQ("flush", calls[3].operation);
    EXPECT_EQ("true", calls[4].name);
    EXPECT_EQ("false", calls[5].name);
}

TEST_F(PluginBridgesTests, AContextualEventIsSentWhenClosed)
{
    _OpenContextualEvent("first");
    _AddKeyValueToContextualEvent("k", "1");
    // A second open replaces the name and the values.
    _OpenContextualEvent("second");
    _AddKeyValueToContextualEvent("a", "1");
    _AddKeyValueToContextualEvent("a", "2");
    _AddKeyValueToContextualEvent("b", nullptr);
    _CloseAndLogContextualEvent();
    _CloseAndLogContextualEvent();
    const AnalyticsRecorder::CallArray calls = GetAnalyticsRecorder().GetCalls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("second", calls[0].name);
    EXPECT_EQ((Context{{"a", "2"}, {"b", ""}}), calls[0].context);
}

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

TEST_F(PluginBridgesTests, UuidsAreFreshVersionFourTexts)
{
    char* first = Q4TGetCFUUID();
    char* second = Q4TGetCFUUID();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    const std::string text = first;
    EXPECT_NE(text, std::string(second));
    ASSERT_EQ(36u, text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            EXPECT_EQ('-', text[i]) << text;
        else
            EXPECT_TRUE(IsHex(text[i])) << text;
    }
    EXPECT_EQ('4', text[14]);
    EXPECT_NE(std::string::npos, std::string("89AB").find(text[19]));
    std::free(first);
    std::free(second);
}

TEST_F(PluginBridgesTests, TheAppVersionComesFromTheBundleOrIsNull)
{
    const std::string folder = testing::TempDir() + "/plugin-bundle";
    std::system(("mkdir -p '" + folder + "'").c_str());
    std::ofstream(folder + "/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleShortVersionString</key><string>2.3.1</string></dict></plist>\n";
    NSBundle::SetMainBundlePath(folder);
    char* version = Q4TGetAppVersion();
    ASSERT_NE(nullptr, version);
    EXPECT_STREQ("2.3.1", version);
    std::free(version);

    std::ofstream(folder + "/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict></dict></plist>\n";
    NSBundle::SetMainBundlePath(folder);
    EXPECT_EQ(nullptr, Q4TGetAppVersion());
    NSBundle::SetMainBundlePath("");
}

TEST_F(PluginBridgesTests, TheAlertBridgeSendsThePressedTitleToItsReceiver)
{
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
    EXPECT_EQ(1u, UIAlertView::GetShownAlerts().size());
}

// The rating prompt's buttons: cancel (0), rate (1), later (2). Rating opens
// the store's review page; the other two answer the scripts' object.
TEST_F(PluginBridgesTests, TheRatingPromptAnswersEachButton)
{
    PluginMessageQueue& queue = GetPluginMessageQueue();
    queue.Deliver();
    for (const char* pressed : {"Not now", "Later"})
    {
        _ShowRateMyApp("123456", "Rate us", "Tell us", "Later", "Not now", "Rate", "Rater", "OnRateAnswer");
        const std::vector<std::string> buttons = UIAlertView::GetShownAlerts().back().GetButtons();
        EXPECT_EQ((std::vector<std::string>{"Not now", "Rate", "Later"}), buttons);
        const size_t queued = queue.GetQueuedCount();
        EXPECT_TRUE(UIAlertView::PressPending(pressed));
        EXPECT_EQ(queued + 1, queue.GetQueuedCount()) << pressed;
    }
    _ShowRateMyApp("123456", "Rate us", "Tell us", "Later", "Not now", "Rate", "Rater", "OnRateAnswer");
    const size_t queued = queue.GetQueuedCount();
    EXPECT_TRUE(UIAlertView::PressPending("Rate"));
    EXPECT_EQ(queued, queue.GetQueuedCount());
    ASSERT_EQ(1u, UIApplication::Shared().GetOpenedURLs().size());
    EXPECT_EQ("https://itunes.apple.com/app/id123456?action=write-review", UIApplication::Shared().GetOpenedURLs()[0]);
    LogCapture log;
    queue.Deliver();
    EXPECT_EQ(2u, log.CountContaining("SendMessage: object Rater not found!"));
}
}
