#pragma once

// The natives of the script classes "iOS.LocalNotification" (25) and
// "iOS.RemoteNotification" (6), entered over their declared rows once
// scripting has started. A script notification keeps its native record in
// its first field: a LocalNotificationHandle allocated by InitWrapper (empty
// where the platform class is missing), or a RemoteNotificationRecord. With
// no record (before InitWrapper, after Destroy) and with an empty handle,
// getters answer 0, false or null and setters do nothing.
// Thread safety: main thread.
void RegisterNotificationBindings();
