// A system older than 4.0: the program reports it before the calendar
// tables are first built, which happens once per process.
#include <cstdlib>

#include <gtest/gtest.h>

#include "Platform/UIKit/UILocalNotification.h"
#include "Runtime/iOS/LocalNotification.h"

TEST(LocalNotificationOldSystem, TheLaterCalendarsDoNotExist)
{
    setenv("KEMRA_OS_VERSION", "3.2", 1);
    LocalNotificationHandle handle;
    handle.Create();
    ASSERT_FALSE(handle.IsEmpty());
    struct Row
    {
        int set;
        int expected;
    };
    // 7 to 10 have no mapping before 4.0, so setting them changes nothing.
    for (const Row& row : {Row{6, 6}, Row{10, 6}, Row{7, 6}, Row{0, 0}, Row{9, 0}})
    {
        handle.SetRepeatCalendar(row.set);
        EXPECT_EQ(row.expected, handle.GetRepeatCalendar()) << row.set;
    }
    EXPECT_EQ(nullptr, EngineCalendarToPlatform(7));
    EXPECT_EQ(-1, PlatformCalendarToEngine("iso8601"));
    EXPECT_EQ(6, PlatformCalendarToEngine("japanese"));
    // A calendar the table does not hold reads as 0.
    handle.GetObject()->repeatCalendar = "persian";
    EXPECT_EQ(0, handle.GetRepeatCalendar());
    unsetenv("KEMRA_OS_VERSION");
}
