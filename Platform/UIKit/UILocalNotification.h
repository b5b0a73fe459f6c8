#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "Platform/Foundation/PropertyList.h"

// The window system's local notification: an alert that the system shows at
// its fire date. Reference counted (one reference from New and Copy). Its
// class "UILocalNotification" is registered with the object runtime by
// UIInstallLocalNotificationClass, so that callers find it by name;
// KEMRA_NO_LOCALNOTIFICATION=1 leaves it out, as a system without the class.
// Thread safety: main thread only; the count is atomic.
class UILocalNotification
{
public:
    static UILocalNotification* New();
    // A new notification with the same values (its own reference).
    UILocalNotification* Copy() const;
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // Seconds since 2001-01-01 UTC; none until set.
    std::optional<double> fireDate;
    // A time-zone name accepted by NSTimeZoneNameIsValid; none: the fire
    // date is absolute.
    std::optional<std::string> timeZone;
    // A calendar-unit value, passed through.
    int repeatInterval = 0;
    // A calendar identifier ("gregorian" and the others); none: the current one.
    std::optional<std::string> repeatCalendar;
    std::optional<std::string> alertBody;
    std::optional<std::string> alertAction;
    std::optional<std::string> alertLaunchImage;
    std::optional<std::string> soundName;
    bool hasAction = true;
    int applicationIconBadgeNumber = 0;
    // A dictionary, or kNull for none.
    PropertyListValue userInfo = NoUserInfo();

    static constexpr const char* kDefaultSoundName = "UILocalNotificationDefaultSoundName";

private:
    UILocalNotification() = default;
    static PropertyListValue NoUserInfo()
    {
        PropertyListValue value;
        value.kind = PropertyListValue::kNull;
        return value;
    }
    std::atomic<int> m_RefCount{1};
};

// Registers the class (class method "new" answers a new notification) with
// the object runtime, unless KEMRA_NO_LOCALNOTIFICATION is set; again is nothing.
void UIInstallLocalNotificationClass();
