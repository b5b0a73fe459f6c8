// A system without the local-notification class: the program hides it
// before anything registers it.
#include <cstdlib>

#include <gtest/gtest.h>

#include "Runtime/iOS/LocalNotification.h"

TEST(LocalNotificationMissingClass, EveryOperationDoesNothing)
{
    setenv("KEMRA_NO_LOCALNOTIFICATION", "1", 1);
    LocalNotificationHandle handle;
    // Create leaves the handle empty, so the setters below have nothing to write to.
    handle.Create();
    EXPECT_TRUE(handle.IsEmpty());
    handle.SetFireDate(10.0);
    handle.SetBadgeNumber(3);
    handle.SetText(LocalNotificationHandle::kAlertBody, "x");
    handle.SetRepeatCalendar(2);
    handle.SetTimeZone("UTC");
    // The getters fall back to fixed values: the date set to 10.0 reads 0.0 and calendar 2 reads
    // 0. GetHasAction gives false, although a real new notification starts with true.
    EXPECT_EQ(0.0, handle.GetFireDate());
    EXPECT_EQ(0, handle.GetBadgeNumber());
    EXPECT_FALSE(handle.GetHasAction());
    EXPECT_EQ("", handle.GetText(LocalNotificationHandle::kAlertBody));
    EXPECT_EQ(0, handle.GetRepeatCalendar());
    EXPECT_EQ("", handle.GetTimeZone());
    unsetenv("KEMRA_NO_LOCALNOTIFICATION");
}
