/*
 * Delivers device tokens through the controller's device-token selector, as the platform would,
 * and checks what follows: the shell's handler, the log lines and the post received by a loopback
 * push service. The controller class is built once per process, so ShellHandler stays its handler
 * for every test here, and Order() is the shared record of who ran.
 * KEMRA_REMOTE_NOTIFICATION_TYPES has to be set before the token is delivered; without it the
 * token is logged and nothing is posted. Completion and error lines depend on the main loop, so
 * the tests turn it until the line appears.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVAnalytics.h"
#include "Libraries/Plugins/iOS/JQVPushNotificationsPlugin.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"
#include "Platform/ObjC/ObjCRuntime.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "PushPluginTestSupport.h"

namespace
{
// ShellHandler is a plain function with no fixture to reach, so the record is a static. It
// outlives a test and has to be cleared by the fixture's constructor.
std::vector<std::string>& Order()
{
    static std::vector<std::string> order;
    return order;
}

void ShellHandler(UIApplicationDelegate*, UIApplication*, const std::string* token)
{
    Order().push_back("shell " + JQVDeviceTokenText(*token));
}

// Bytes 00 to 1F: values below 10 show the leading zero, 0A to 0F the upper case. The first byte
// is zero, so text built from a C string would end at once.
std::string Bytes32()
{
    std::string token;
    for (int i = 0; i < 32; ++i)
        token.push_back((char)i);
    return token;
}

class PushNotificationsPluginTests : public PushPluginFixture
{
protected:
    PushNotificationsPluginTests() : PushPluginFixture(&ShellHandler) { Order().clear(); }
};
}

TEST_F(PushNotificationsPluginTests, TheTokenIsUpperCaseHexTwoDigitsPerByte)
{
    const std::string text = JQVDeviceTokenText(Bytes32());
    EXPECT_EQ(64u, text.size());
    EXPECT_EQ("000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F", text);
}

TEST_F(PushNotificationsPluginTests, WithNoTypesEnabledTheTokenIsOnlyLogged)
{
    LogLines log;
    DeliverToken(Bytes32());
    // Nothing announces a post that was not made, so the loop turns for a while to let a stray one
    // arrive before the count is read.
    PumpMainFor(0.2);
    EXPECT_TRUE(log.Contains("Push Notification Device Token: 000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C"
                             "1D1E1F"))
        << log.Text();
    EXPECT_FALSE(log.Contains("Submit Device Token Information to JQV Backend"));
    EXPECT_EQ(0u, m_Push.Count());
    EXPECT_EQ(1u, Order().size()) << "the shell's handling still ran";
}

TEST_F(PushNotificationsPluginTests, TheShellRunsFirstThenTheTokenIsRegistered)
{
    setenv("KEMRA_REMOTE_NOTIFICATION_TYPES", "4", 1);
    // The observer adds its entry when the token line is logged, so its place after "shell AB01"
    // in Order() proves which side ran first.
    LogLines log([](const std::string& line) {
        if (line.find("Push Notification Device Token") != std::string::npos)
            Order().push_back("plug-in");
    });
    DeliverToken(std::string("\xab\x01", 2));
    ASSERT_TRUE(m_Push.WaitFor(1));
    // A post that has reached the service is not yet an answered one: the completion line needs
    // the main loop to turn.
    ASSERT_TRUE(PumpMainUntil([&] { return log.Contains("Submit Push Completed!"); })) << log.Text();
    EXPECT_EQ((std::vector<std::string>{"shell AB01", "plug-in"}), Order());
    EXPECT_TRUE(log.Contains("Submit Device Token Information to JQV Backend"));
    const auto post = m_Push.Posts().at(0);
    EXPECT_EQ("save_notification", post.at("method"));
    EXPECT_EQ("AB01", post.at("device_token"));
    // The language depends on the machine's environment, so the expected value comes from the same
    // function, with "en" standing for null.
    const char* language = KemraGetPreferredLanguage();
    EXPECT_EQ(language != nullptr ? language : "en", post.at("locale.language"));
    EXPECT_EQ(PublisherSettings::Get().pushAppKey, post.at("api_key"));
    EXPECT_FALSE(post.at("api_sig").empty());
    // The registration's own connection went with its answer.
    EXPECT_EQ(nullptr, JQVBackendConnection::SharedBackendConnection());
}

TEST_F(PushNotificationsPluginTests, AFailedRegistrationIsLoggedWithItsReasonAndCode)
{
    setenv("KEMRA_REMOTE_NOTIFICATION_TYPES", "7", 1);
    // Set before the token goes out, because the service answers as soon as the post arrives. Code
    // 0 and "bad" come back as "bad (Error Code: 0)".
    m_Push.SetCodeFor([](const std::string&) { return 0; });
    m_Push.SetReason("bad");
    LogLines log;
    DeliverToken(std::string("\x01", 1));
    ASSERT_TRUE(PumpMainUntil([&] { return log.Contains("Submit Push Error:"); }));
    EXPECT_TRUE(log.Contains("Submit Push Error: bad (Error Code: 0)")) << log.Text();
    EXPECT_FALSE(log.Contains("Submit Push Completed!"));
}

TEST_F(PushNotificationsPluginTests, TheControllerGainsThePlugInsMethods)
{
    const ObjCClass* controller = ObjCGetClass("KemraAppController");
    for (const char* selector : {JQVPushNotificationsPlugin::kExtendedSelector, JQVPushNotificationsPlugin::kPushSelector,
             JQVPushNotificationsPlugin::kSubmitSelector, JQVPushNotificationsPlugin::kCompletedSelector,
             JQVPushNotificationsPlugin::kMemoryWarningSelector})
        EXPECT_TRUE(ObjCRespondsToSelector(controller, selector)) << selector;
    // Exchanged: the platform's selector runs the extended function, the
    // extended selector the shell's.
    EXPECT_EQ(reinterpret_cast<ObjCIMP>(&ShellHandler),
        ObjCGetInstanceMethod(controller, JQVPushNotificationsPlugin::kExtendedSelector)->implementation);
    EXPECT_NE(reinterpret_cast<ObjCIMP>(&ShellHandler),
        ObjCGetInstanceMethod(controller, kUIApplicationDidRegisterForRemoteNotificationsSelector)->implementation);
}

TEST_F(PushNotificationsPluginTests, SecretsNeverReachTheLog)
{
    const std::string appSecret = "appsecret-never-to-be-logged";
    // Declared outside the block so that it also collects lines written while the server and clock
    // are torn down.
    LogLines log;
    {
        RecordingBackEnd analyticsServer;
        FixedClock clock;
        JQVAnalytics* analytics = JQVAnalytics::InitWithURL(analyticsServer.URL(), "KEY1", appSecret);
        analytics->SetDebugLogging(true);
        analytics->SetCanUseNetwork(false);
        for (const char* name : {"a", "b", "c"})
            analytics->LogAnalyticsEvent(name);
        analytics->LogAnalyticsEventAppBackground();
        analytics->SetCanUseNetwork(true);
        analytics->LogAnalyticsEventAppForeground();
        // Three named events, one for background and one for foreground make five.
        ASSERT_TRUE(analyticsServer.WaitFor(5));
        setenv("KEMRA_REMOTE_NOTIFICATION_TYPES", "4", 1);
        DeliverToken(std::string("\x42", 1));
        ASSERT_TRUE(PumpMainUntil([&] { return log.Contains("Submit Push Completed!"); }));
        AnalyticsSandbox::Forget();
    }
    const std::string text = log.Text();
    // Without this, an empty log would pass the searches below and prove nothing.
    EXPECT_NE(std::string::npos, text.find("JQVAnalytics Event:")) << "the scenario logged";
    const PublisherSettings& settings = PublisherSettings::Get();
    for (const std::string& secret :
        {appSecret, settings.pushAppSecret, settings.analyticsClientSecret, settings.identifierKeyTable})
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
}
