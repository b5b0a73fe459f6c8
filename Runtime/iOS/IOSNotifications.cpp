/*
 * Keeps what the shell reports about notifications in a single store, created on first use, until
 * it is cleared. The shell's C entry points fill it: local notifications and remote payloads are
 * appended to their queues, while a new token or error text replaces the one before. The getters
 * return references into that same store, so a caller sees later arrivals, and a clear empties
 * what it holds.
 */
#include "Runtime/iOS/IOSNotifications.h"

namespace
{
struct NotificationStore
{
    NotificationStore() = default;
    // A copied store would hold the same pointers and release each notification a second time.
    NotificationStore(const NotificationStore&) = delete;
    NotificationStore& operator=(const NotificationStore&) = delete;
    ~NotificationStore() { Clear(); }
    void Clear()
    {
        // The vector holds raw pointers and releases nothing itself, so each reference is given up
        // before the pointers are dropped.
        for (UILocalNotification* notification : local)
            notification->Release();
        local.clear();
        remote.clear();
        deviceToken.clear();
        registrationError.clear();
    }

    std::vector<UILocalNotification*> local;
    std::vector<RemoteNotificationRecord> remote;
    std::string deviceToken;
    std::string registrationError;
};

NotificationStore& Store()
{
    static NotificationStore s_Store;
    return s_Store;
}
}

extern "C" void LocalNotificationCreateFromDictionary(const UILocalNotification* notification)
{
    if (notification != nullptr)
        Store().local.push_back(notification->Copy());
}

extern "C" void RemoteNotificationCreateFromDictionary(const PropertyListValue* userInfo)
{
    if (userInfo != nullptr)
        Store().remote.push_back(RemoteNotificationRecord::Parse(*userInfo));
}

extern "C" void KemraRegisteredForRemoteNotifications(const char* bytes, int length)
{
    // The length decides how much is kept, so zero bytes inside a token survive. A null pointer or
    // a length of 0 or less stores an empty token.
    Store().deviceToken.assign(bytes != nullptr && length > 0 ? bytes : "", bytes != nullptr && length > 0 ? length : 0);
}

extern "C" void KemraFailedToRegisterForRemoteNotifications(const NSError* error)
{
    const bool described = error != nullptr && !error->localizedDescription.empty();
    Store().registrationError = described ? error->localizedDescription : "unknown error";
}

const std::vector<UILocalNotification*>& GetQueuedLocalNotifications()
{
    return Store().local;
}

const std::vector<RemoteNotificationRecord>& GetQueuedRemoteNotifications()
{
    return Store().remote;
}

const std::string& GetRemoteNotificationDeviceToken()
{
    return Store().deviceToken;
}

const std::string& GetRemoteNotificationRegistrationError()
{
    return Store().registrationError;
}

void ClearIOSNotifications()
{
    Store().Clear();
}
