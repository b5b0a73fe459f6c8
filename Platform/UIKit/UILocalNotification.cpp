/*
 * Makes, copies and releases notification objects, and registers a class whose "new" method leads
 * to the same New, so that callers can reach it through the object runtime by name.
 */
#include "Platform/UIKit/UILocalNotification.h"

#include <cstdlib>

#include "Platform/ObjC/ObjCRuntime.h"

namespace
{
UILocalNotification* NewMethod()
{
    return UILocalNotification::New();
}
}

UILocalNotification* UILocalNotification::New()
{
    return new UILocalNotification();
}

UILocalNotification* UILocalNotification::Copy() const
{
    // The copy starts with its own count of one; the source's count is not carried over.
    UILocalNotification* copy = New();
    copy->fireDate = fireDate;
    copy->timeZone = timeZone;
    copy->repeatInterval = repeatInterval;
    copy->repeatCalendar = repeatCalendar;
    copy->alertBody = alertBody;
    copy->alertAction = alertAction;
    copy->alertLaunchImage = alertLaunchImage;
    copy->soundName = soundName;
    copy->hasAction = hasAction;
    copy->applicationIconBadgeNumber = applicationIconBadgeNumber;
    copy->userInfo = userInfo;
    return copy;
}

void UILocalNotification::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void UIInstallLocalNotificationClass()
{
    // Only the first character counts: "1" hides the class, while an empty value or one starting
    // with "0" does not.
    const char* hidden = std::getenv("KEMRA_NO_LOCALNOTIFICATION");
    if (hidden != nullptr && hidden[0] != '\0' && hidden[0] != '0')
        return;
    if (ObjCGetClass("UILocalNotification") != nullptr)
        return;
    ObjCClass* cls = ObjCRegisterClass("UILocalNotification", ObjCRegisterClass("NSObject", nullptr));
    ObjCAddClassMethod(cls, "new", reinterpret_cast<ObjCIMP>(&NewMethod), "@16@0:8");
}
