#pragma once

#include <string>

#include "Platform/Foundation/PropertyList.h"

class UILocalNotification;

// The native side of a script "LocalNotification": one retained platform
// local notification, made through the class found by name
// ("UILocalNotification"). Without that class the handle stays empty and
// every operation does nothing (getters answer 0, false or empty).
// Thread safety: main thread only.
class LocalNotificationHandle
{
public:
    LocalNotificationHandle() = default;
    ~LocalNotificationHandle() { Destroy(); }
    LocalNotificationHandle(const LocalNotificationHandle&) = delete;
    LocalNotificationHandle& operator=(const LocalNotificationHandle&) = delete;

    // A new platform notification when the class exists.
    void Create();
    void Destroy();
    bool IsEmpty() const { return m_Object == nullptr; }

    // Seconds since 2001-01-01 UTC (0 without an object or a date).
    double GetFireDate() const;
    void SetFireDate(double seconds);
    // The time zone's name; empty (and `has` false) when it has none.
    std::string GetTimeZone(bool* has = nullptr) const;
    // A zone made from the name; null, or a name the database does not
    // hold, leaves none.
    void SetTimeZone(const char* name);
    int GetRepeatInterval() const;
    void SetRepeatInterval(int calendarUnit);
    // The calendar identifier number (0-10) of the repeat calendar; the
    // current calendar's without one; 0 for one outside the table.
    int GetRepeatCalendar() const;
    // Numbers from 11 up, and numbers without a mapping, are ignored.
    void SetRepeatCalendar(int identifier);

    enum Text
    {
        kAlertBody,
        kAlertAction,
        kAlertLaunchImage,
        kSoundName,
    };
    // Empty (and `has` false) for none.
    std::string GetText(Text which, bool* has = nullptr) const;
    // Null clears the text.
    void SetText(Text which, const char* text);
    bool GetHasAction() const;
    void SetHasAction(bool hasAction);
    int GetBadgeNumber() const;
    void SetBadgeNumber(int badge);
    // The user-info dictionary; null without an object, kNull for none.
    const PropertyListValue* GetUserInfo() const;
    // A dictionary, or kNull to clear it.
    void SetUserInfo(PropertyListValue userInfo);

    UILocalNotification* GetObject() const { return m_Object; }

private:
    UILocalNotification* m_Object = nullptr;
};

// The platform's default sound name constant.
const char* LocalNotificationGetDefaultSoundName();

// The calendar identifier numbers 0-10 and the platform's identifiers, both
// ways; 7-10 only from system version 4.0. Built once, at start-up.
void InitNotificationTables();
// The platform identifier of an engine number, or null; the engine number
// of a platform identifier, or -1.
const char* EngineCalendarToPlatform(int identifier);
int PlatformCalendarToEngine(const std::string& identifier);
