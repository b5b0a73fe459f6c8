/*
 * Adds the push methods to the controller class when it loads, then takes over its device-token
 * callback. A token first reaches ExtendedApplicationDidRegister, which runs the shell's handler
 * and then PushNotificationsApplication; that one logs the token and, if notifications are
 * enabled, has it submitted to the back end. The answer comes back to SubmitPushCompleted, which
 * only logs it. The steps find one another by selector at the time of the call, so the names given
 * to the class at load must match those looked up later.
 */
#include "Libraries/Plugins/iOS/JQVPushNotificationsPlugin.h"

#include <cstdio>

#include "Classes/Kemra/KemraApplication.h"
#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVAnalytics.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendConnection.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVBackendResponse.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/PublisherSettings.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/Foundation/NSNotificationCenter.h"
#include "Platform/ObjC/ObjCRuntime.h"
#include "Platform/UIKit/UIApplication.h"
#include "Platform/UIKit/UIApplicationDelegate.h"

const char* const JQVPushNotificationsPlugin::kExtendedSelector =
    "extendedApplication:didRegisterForRemoteNotificationsWithDeviceToken:";
const char* const JQVPushNotificationsPlugin::kPushSelector =
    "PushNotificationsApplication:didRegisterForRemoteNotificationsWithDeviceToken:";
const char* const JQVPushNotificationsPlugin::kSubmitSelector = "submitDeviceTokenInformation:";
const char* const JQVPushNotificationsPlugin::kCompletedSelector = "submitPushCompleted:";
const char* const JQVPushNotificationsPlugin::kMemoryWarningSelector = "didReceiveMemoryWarning";

namespace
{
const char* const kControllerClass = "KemraAppController";
// An Objective-C type encoding: returns void, takes the object and the selector, then two object
// arguments. The encodings with fewer @ signs below follow the same scheme.
const char* const kTokenTypes = "v@:@@";

// These types must match the functions added under the selectors, because the lookup casts to them
// unchecked. Neither takes a selector argument, unlike a native Objective-C method.
typedef void (*SubmitIMP)(UIApplicationDelegate* self, const std::string* tokenText);
typedef void (*CompletedIMP)(UIApplicationDelegate* self, const std::shared_ptr<JQVBackendResponse>& response);

ObjCClass* Controller()
{
    return ObjCGetClass(kControllerClass);
}

// Where the platform's callback lands after the exchange: the shell's own
// handling (now under the extended selector), then the plug-in's.
void ExtendedApplicationDidRegister(UIApplicationDelegate* self, UIApplication* application,
    const std::string* deviceToken)
{
    // After the exchange this selector holds the shell's handler, not this function. Either lookup
    // may find nothing, in which case that half is skipped and the other still runs.
    if (auto shell = ObjCGetImplementation<UIDeviceTokenHandler>(Controller(), JQVPushNotificationsPlugin::kExtendedSelector))
        shell(self, application, deviceToken);
    if (auto push = ObjCGetImplementation<UIDeviceTokenHandler>(Controller(), JQVPushNotificationsPlugin::kPushSelector))
        push(self, application, deviceToken);
}

// Stands under the extended selector when the controller had no handler of
// its own to exchange.
void NoShellHandling(UIApplicationDelegate*, UIApplication*, const std::string*) {}

void DidReceiveMemoryWarning(UIApplicationDelegate*)
{
    std::printf("WARNING -> didReceiveMemoryWarning()\n");
    // Standard output may be buffered, so the flush gets the warning out at once, even if the
    // process is ended soon after.
    std::fflush(stdout);
}

void SwizzleAtLoad(ObjCClass* cls)
{
    using namespace JQVPushNotificationsPlugin;
    ObjCAddMethod(cls, kPushSelector, reinterpret_cast<ObjCIMP>(&PushNotificationsApplication), kTokenTypes);
    ObjCAddMethod(cls, kSubmitSelector, reinterpret_cast<ObjCIMP>(&SubmitDeviceTokenInformation), "v@:@");
    ObjCAddMethod(cls, kCompletedSelector, reinterpret_cast<ObjCIMP>(&SubmitPushCompleted), "v@:@");
    ObjCAddMethod(cls, kMemoryWarningSelector, reinterpret_cast<ObjCIMP>(&DidReceiveMemoryWarning), "v@:");
    // The extended selector has to exist before the exchange; what is put here is only a
    // placeholder, overwritten by the last replace in this function.
    ObjCAddMethod(cls, kExtendedSelector, reinterpret_cast<ObjCIMP>(&ExtendedApplicationDidRegister), kTokenTypes);
    // The exchange as two replaces: the platform's selector gets the
    // extended function, the extended selector the shell's.
    ObjCIMP shell = ObjCReplaceMethod(cls, kUIApplicationDidRegisterForRemoteNotificationsSelector,
        reinterpret_cast<ObjCIMP>(&ExtendedApplicationDidRegister));
    // Null means the controller had no device-token method to replace, so one is added.
    // NoShellHandling then takes the shell's place: if the placeholder stayed,
    // ExtendedApplicationDidRegister would look up the extended selector, find itself and call
    // itself without end.
    if (shell == nullptr)
    {
        ObjCAddMethod(cls, kUIApplicationDidRegisterForRemoteNotificationsSelector,
            reinterpret_cast<ObjCIMP>(&ExtendedApplicationDidRegister), kTokenTypes);
        shell = reinterpret_cast<ObjCIMP>(&NoShellHandling);
    }
    ObjCReplaceMethod(cls, kExtendedSelector, shell);
}

void OnPushNotificationsUIApplicationDidFinishLaunching(const NSNotification&) {}

void ObserveLaunchAtLoad(ObjCClass*)
{
    // The handler does nothing; the observer is registered all the same.
    NSNotificationCenter::Default().AddObserver(kUIApplicationDidFinishLaunchingNotification, nullptr,
        &OnPushNotificationsUIApplicationDidFinishLaunching);
}

// The plug-in's class loads, registered when the library is loaded.
struct ClassLoadRegistrar
{
    ClassLoadRegistrar()
    {
        ObjCRegisterLoad(kControllerClass, &SwizzleAtLoad);
        ObjCRegisterLoad(kControllerClass, &ObserveLaunchAtLoad);
    }
};
ClassLoadRegistrar s_Registrar;
}

void JQVPushNotificationsPlugin::LoadAppControllerSwizzler()
{
    // Relies on the load running once per class. A second run would get
    // ExtendedApplicationDidRegister back as the previous method and store it as the shell's
    // handler, which would then call itself endlessly.
    ObjCRegisterLoad(kControllerClass, &SwizzleAtLoad);
}

void JQVPushNotificationsPlugin::LoadPushNotificationsPlugin()
{
    ObjCRegisterLoad(kControllerClass, &ObserveLaunchAtLoad);
}

void JQVPushNotificationsPlugin::PushNotificationsApplication(UIApplicationDelegate* self, UIApplication* application,
    const std::string* deviceToken)
{
    // A null token gives an empty text, which is not logged.
    const std::string text = deviceToken != nullptr ? JQVDeviceTokenText(*deviceToken) : std::string();
    if (!text.empty())
        NSLog("Push Notification Device Token: %s\n", text.c_str());
    // The token is logged even when it goes no further: with no application, or with no
    // notification types enabled, nothing is submitted.
    if (application == nullptr || application->GetEnabledRemoteNotificationTypes() == 0)
        return;
    // Goes through the class rather than calling SubmitDeviceTokenInformation directly, so
    // whatever stands under the selector now is what runs.
    if (auto submit = ObjCGetImplementation<SubmitIMP>(Controller(), kSubmitSelector))
        submit(self, &text);
}

void JQVPushNotificationsPlugin::SubmitDeviceTokenInformation(UIApplicationDelegate* self, const std::string* tokenText)
{
    NSLog("Submit Device Token Information to JQV Backend\n");
    const PublisherSettings& settings = PublisherSettings::Get();
    std::shared_ptr<JQVBackendConnection> connection =
        JQVBackendConnection::InitWithURL(settings.pushEndpoint, settings.pushAppKey, settings.pushAppSecret);
    const char* language = KemraGetPreferredLanguage();
    PropertyListValue parameters;
    parameters.kind = PropertyListValue::kDictionary;
    // Both values have a fallback, so the request carries the two keys in any case: a null token
    // is sent as "" and an unknown language as "en".
    JQVSetValue(parameters, "device_token", PropertyListValue::String(tokenText != nullptr ? *tokenText : ""));
    JQVSetValue(parameters, "locale.language", PropertyListValue::String(language != nullptr ? language : "en"));
    std::shared_ptr<JQVBackendResponse> response = connection->CallRemoteMethod("save_notification", &parameters);
    // The report holds the connection (as user data) until the answer has
    // been handled; then it goes with the response.
    response->ReturnTarget(
        [self](const std::shared_ptr<JQVBackendResponse>& answered, const std::shared_ptr<void>&) {
            // Looked up when the answer arrives, not when the request is made. The lambda holds
            // self as a plain pointer, so the delegate must still exist by then.
            if (auto completed = ObjCGetImplementation<CompletedIMP>(Controller(), kCompletedSelector))
                completed(self, answered);
        },
        connection);
}

void JQVPushNotificationsPlugin::SubmitPushCompleted(UIApplicationDelegate*,
    const std::shared_ptr<JQVBackendResponse>& response)
{
    if (response->Ok())
    {
        NSLog("Submit Push Completed!\n");
        return;
    }
    // The status text is optional, and passing a null pointer to %s is undefined, so a missing one
    // is printed as "(null)". The cast makes the code match %ld.
    const std::optional<std::string> reason = response->StatusText();
    NSLog("Submit Push Error: %s (Error Code: %ld)\n", reason ? reason->c_str() : "(null)", (long)response->StatusCode());
}
