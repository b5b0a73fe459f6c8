#pragma once

#include <memory>
#include <string>

class JQVBackendResponse;
class UIApplication;
class UIApplicationDelegate;

// The push plug-in: registers the device token that the platform hands the
// application with the publisher's push-notification service. At the
// application controller's class load it adds its methods to
// "KemraAppController" and exchanges the controller's device-token method
// with its extended one, so the shell's own handling runs first and the
// registration after it. Each registration makes its own back-end
// connection, released once its answer is handled; failures are only
// logged.
// Thread safety: main thread only (the answer arrives there too).
namespace JQVPushNotificationsPlugin
{
extern const char* const kExtendedSelector;
extern const char* const kPushSelector;
extern const char* const kSubmitSelector;
extern const char* const kCompletedSelector;
extern const char* const kMemoryWarningSelector;

// The class loads, also callable directly (they run once per class).
void LoadAppControllerSwizzler();
void LoadPushNotificationsPlugin();

// The controller methods the plug-in adds, as the class's methods run them.
void PushNotificationsApplication(UIApplicationDelegate* self, UIApplication* application,
    const std::string* deviceToken);
void SubmitDeviceTokenInformation(UIApplicationDelegate* self, const std::string* tokenText);
void SubmitPushCompleted(UIApplicationDelegate* self, const std::shared_ptr<JQVBackendResponse>& response);
}
