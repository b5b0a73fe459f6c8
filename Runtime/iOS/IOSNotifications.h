#pragma once

#include <string>
#include <vector>

#include "Platform/Foundation/NSException.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/UIKit/UILocalNotification.h"
#include "Runtime/iOS/RemoteNotification.h"

// The notifications the shell hands over for scripts: received local
// notifications (copies) and remote ones (parsed into records when they
// arrive, so the payload is read once), queued in arrival order, the device token of
// the last registration and the text of the last registration error.
// Thread safety: main thread only.

extern "C" {
// A copy of the local notification (its own reference) is queued; null is ignored.
void LocalNotificationCreateFromDictionary(const UILocalNotification* notification);
// The notification is parsed into a record, which is queued; null is ignored.
void RemoteNotificationCreateFromDictionary(const PropertyListValue* userInfo);
// Keeps a copy of the token, replacing an earlier one.
void KemraRegisteredForRemoteNotifications(const char* bytes, int length);
// Keeps the error's localised description ("unknown error" without one).
void KemraFailedToRegisterForRemoteNotifications(const NSError* error);
}

// The copies, each held by the queue until it is cleared.
const std::vector<UILocalNotification*>& GetQueuedLocalNotifications();
const std::vector<RemoteNotificationRecord>& GetQueuedRemoteNotifications();
const std::string& GetRemoteNotificationDeviceToken();
const std::string& GetRemoteNotificationRegistrationError();
// Empties the queues (releasing the copies) and forgets the token and the error.
void ClearIOSNotifications();
