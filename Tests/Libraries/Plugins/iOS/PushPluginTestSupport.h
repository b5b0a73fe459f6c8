#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Libraries/Plugins/iOS/JQVPushNotificationsPlugin.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"
#include "Platform/ObjC/ObjCRuntime.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationDelegate.h"
#include "Tests/Libraries/Plugins/iOS/PublisherAnalytics/AnalyticsTestSupport.h"

// A stand-in for the shell's controller class in the object runtime (its
// own device-token handler is `shellHandler`, fixed by the first fixture of
// the process), with the plug-in's class loads run on it; a loopback push
// service that the settings point at; a fresh application root.
class PushPluginFixture : public ::testing::Test
{
protected:
    static constexpr const char* kPushPath = "/misc/notifications/save_notification";

    explicit PushPluginFixture(UIDeviceTokenHandler shellHandler) : m_Push(kPushPath)
    {
        static ObjCClass* s_Controller = [shellHandler] {
            ObjCClass* cls = ObjCRegisterClass("KemraAppController", ObjCRegisterClass("NSObject", nullptr));
            ObjCAddMethod(cls, kUIApplicationDidRegisterForRemoteNotificationsSelector,
                reinterpret_cast<ObjCIMP>(shellHandler), "v@:@@");
            JQVPushNotificationsPlugin::LoadAppControllerSwizzler();
            JQVPushNotificationsPlugin::LoadPushNotificationsPlugin();
            ObjCClassDidLoad(cls);
            return cls;
        }();
        m_Controller = s_Controller;
        PropertyListValue settings;
        settings.kind = PropertyListValue::kDictionary;
        settings.dictionary.emplace_back("PushEndpoint", PropertyListValue::String(m_Push.URL(kPushPath)));
        m_SettingsPath = m_Sandbox.PreferencesPath() + ".settings";
        EXPECT_TRUE(WritePropertyListFile(m_SettingsPath, settings));
        setenv("KEMRA_PUBLISHER_SETTINGS", m_SettingsPath.c_str(), 1);
        PublisherSettings::Reload();
    }
    ~PushPluginFixture() override
    {
        PumpMainUntil([] { return JQVBackendResponse::GetInFlightCount() == 0; });
        unsetenv("KEMRA_REMOTE_NOTIFICATION_TYPES");
        unsetenv("KEMRA_PUBLISHER_SETTINGS");
        PublisherSettings::Reload();
    }

    // As the platform calls the application's delegate.
    void DeliverToken(const std::string& token)
    {
        auto handler = ObjCGetImplementation<UIDeviceTokenHandler>(m_Controller,
            kUIApplicationDidRegisterForRemoteNotificationsSelector);
        ASSERT_NE(nullptr, handler);
        handler(&m_Delegate, &UIApplication::Shared(), &token);
    }

    AnalyticsSandbox m_Sandbox;
    RecordingBackEnd m_Push;
    UIApplicationDelegate m_Delegate;
    ObjCClass* m_Controller = nullptr;
    std::string m_SettingsPath;
};
