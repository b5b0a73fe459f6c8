/*
 * Gives scripts access to one native local notification through a handle that owns it. Create
 * makes the object through the Objective-C runtime and Destroy releases it; while there is none,
 * getters return defaults and setters do nothing. Optional fields can be absent, which the text
 * and time zone getters report through `has`. Repeat calendars are numbers for scripts and
 * identifier strings in the notification, translated by two tables that are filled on first use.
 */
#include "Runtime/iOS/LocalNotification.h"

#include <map>
#include <utility>

#include "Classes/Kemra/KemraDeviceInfo.h"
#include "Classes/Kemra/KemraOSVersion.h"
#include "Platform/Foundation/NSTimeZone.h"
#include "Platform/ObjC/ObjCRuntime.h"
#include "Platform/UIKit/UILocalNotification.h"

namespace
{
// The platform identifiers of the script enumeration "CalendarIdentifier",
// in its order.
constexpr const char* kCalendarIdentifiers[] = {"gregorian", "buddhist", "chinese", "hebrew", "islamic",
    "islamic-civil", "japanese", "roc", "persian", "indian", "iso8601"};
// Must equal the length of kCalendarIdentifiers: it bounds both the table fill and the range check
// in SetRepeatCalendar.
constexpr int kCalendarCount = 11;
// Entries from this one on exist from system version 4.0.
constexpr int kFirstLaterCalendar = 7;

// The two maps mirror each other and are filled together, so a number found in one has its
// identifier in the other.
struct CalendarTables
{
    std::map<int, std::string> engineToPlatform;
    std::map<std::string, int> platformToEngine;
};

CalendarTables& Tables()
{
    static CalendarTables s_Tables;
    return s_Tables;
}

// What the device's calendar is when a notification names none.
constexpr const char* kCurrentCalendar = "gregorian";
}

void InitNotificationTables()
{
    CalendarTables& tables = Tables();
    // Number 0 goes in on every system version, so a non-empty map means the tables are already
    // filled.
    if (!tables.engineToPlatform.empty())
        return;
    // Below 4.0 the loop stops at 7, leaving numbers 0 to 6, "gregorian" to "japanese".
    const bool laterCalendars = KemraCompareVersions(KemraGetSystemVersion(), "4.0") >= 0;
    for (int number = 0; number < kCalendarCount; ++number)
    {
        if (number >= kFirstLaterCalendar && !laterCalendars)
            break;
        tables.engineToPlatform[number] = kCalendarIdentifiers[number];
        tables.platformToEngine[kCalendarIdentifiers[number]] = number;
    }
}

const char* EngineCalendarToPlatform(int identifier)
{
    InitNotificationTables();
    auto it = Tables().engineToPlatform.find(identifier);
    // The pointer is into the map's own string, which stays put because the tables do not change
    // once filled.
    return it != Tables().engineToPlatform.end() ? it->second.c_str() : nullptr;
}

int PlatformCalendarToEngine(const std::string& identifier)
{
    InitNotificationTables();
    auto it = Tables().platformToEngine.find(identifier);
    return it != Tables().platformToEngine.end() ? it->second : -1;
}

// Releases the previous object first, so calling it again does not leak. The class has to be
// installed before it is looked up by name. If no "new" method is found, the handle stays empty.
void LocalNotificationHandle::Create()
{
    Destroy();
    UIInstallLocalNotificationClass();
    const ObjCMethod* make = ObjCGetClassMethod(ObjCGetClass("UILocalNotification"), "new");
    if (make != nullptr)
        m_Object = reinterpret_cast<UILocalNotification* (*)()>(make->implementation)();
}

void LocalNotificationHandle::Destroy()
{
    if (m_Object != nullptr)
        m_Object->Release();
    // Null marks the reference as given up, so a second Destroy does not release it twice.
    m_Object = nullptr;
}

double LocalNotificationHandle::GetFireDate() const
{
    // A missing date and a missing object both read as 0.0.
    return m_Object != nullptr ? m_Object->fireDate.value_or(0.0) : 0.0;
}

void LocalNotificationHandle::SetFireDate(double seconds)
{
    if (m_Object != nullptr)
        m_Object->fireDate = seconds;
}

std::string LocalNotificationHandle::GetTimeZone(bool* has) const
{
    const bool present = m_Object != nullptr && m_Object->timeZone.has_value();
    if (has != nullptr)
        *has = present;
    return present ? *m_Object->timeZone : std::string();
}

void LocalNotificationHandle::SetTimeZone(const char* name)
{
    if (m_Object == nullptr)
        return;
    // A null or invalid name removes the time zone instead of keeping the earlier one.
    if (name != nullptr && NSTimeZoneNameIsValid(name))
        m_Object->timeZone = name;
    else
        m_Object->timeZone.reset();
}

int LocalNotificationHandle::GetRepeatInterval() const
{
    return m_Object != nullptr ? m_Object->repeatInterval : 0;
}

void LocalNotificationHandle::SetRepeatInterval(int calendarUnit)
{
    if (m_Object != nullptr)
        m_Object->repeatInterval = calendarUnit;
}

int LocalNotificationHandle::GetRepeatCalendar() const
{
    if (m_Object == nullptr)
        return 0;
    // With no calendar set, "gregorian" is looked up and gives 0. An identifier missing from the
    // table gives -1, which also becomes 0.
    const int number = PlatformCalendarToEngine(m_Object->repeatCalendar.value_or(kCurrentCalendar));
    return number >= 0 ? number : 0;
}

void LocalNotificationHandle::SetRepeatCalendar(int identifier)
{
    if (m_Object == nullptr || identifier < 0 || identifier >= kCalendarCount)
        return;
    // Before system version 4.0, numbers 7 to 10 pass the range check but have no table entry; the
    // calendar then stays as it was.
    if (const char* platform = EngineCalendarToPlatform(identifier))
        m_Object->repeatCalendar = platform;
}

namespace
{
// Maps the enumeration to the object's own field, so GetText and SetText share one switch. The
// result must not outlive the object, and is null for a value outside the four.
std::optional<std::string>* TextField(UILocalNotification* object, LocalNotificationHandle::Text which)
{
    switch (which)
    {
        case LocalNotificationHandle::kAlertBody:
            return &object->alertBody;
        case LocalNotificationHandle::kAlertAction:
            return &object->alertAction;
        case LocalNotificationHandle::kAlertLaunchImage:
            return &object->alertLaunchImage;
        case LocalNotificationHandle::kSoundName:
            return &object->soundName;
    }
    return nullptr;
}
}

std::string LocalNotificationHandle::GetText(Text which, bool* has) const
{
    std::optional<std::string>* field = m_Object != nullptr ? TextField(m_Object, which) : nullptr;
    const bool present = field != nullptr && field->has_value();
    if (has != nullptr)
        *has = present;
    return present ? **field : std::string();
}

void LocalNotificationHandle::SetText(Text which, const char* text)
{
    std::optional<std::string>* field = m_Object != nullptr ? TextField(m_Object, which) : nullptr;
    if (field == nullptr)
        return;
    // Null makes the field absent, while "" is stored as a present, empty text; GetText tells them
    // apart through `has`.
    if (text != nullptr)
        *field = text;
    else
        field->reset();
}

bool LocalNotificationHandle::GetHasAction() const
{
    return m_Object != nullptr && m_Object->hasAction;
}

void LocalNotificationHandle::SetHasAction(bool hasAction)
{
    if (m_Object != nullptr)
        m_Object->hasAction = hasAction;
}

int LocalNotificationHandle::GetBadgeNumber() const
{
    return m_Object != nullptr ? m_Object->applicationIconBadgeNumber : 0;
}

void LocalNotificationHandle::SetBadgeNumber(int badge)
{
    if (m_Object != nullptr)
        m_Object->applicationIconBadgeNumber = badge;
}

const char* LocalNotificationGetDefaultSoundName()
{
    return UILocalNotification::kDefaultSoundName;
}

const PropertyListValue* LocalNotificationHandle::GetUserInfo() const
{
    // Borrowed from the notification: do not use it after Create or Destroy.
    return m_Object != nullptr ? &m_Object->userInfo : nullptr;
}

void LocalNotificationHandle::SetUserInfo(PropertyListValue userInfo)
{
    if (m_Object != nullptr)
        m_Object->userInfo = std::move(userInfo);
}
