/*
 * Exercises the notification handle from creation to destruction, together with the calendar table
 * and the time zone check it relies on. A handle begins empty and needs Create before values can
 * be kept; after Destroy it answers with defaults again. Input that is not recognised is treated
 * in two ways: an unknown calendar number leaves the earlier calendar, while an unknown time zone
 * name leaves no zone at all. The last test points the zone database at a folder of its own and
 * must put the usual one back.
 */
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Foundation/NSTimeZone.h"
#include "Runtime/iOS/LocalNotification.h"

TEST(LocalNotificationTests, ANewNotificationKeepsWhatIsSet)
{
    LocalNotificationHandle handle;
    EXPECT_TRUE(handle.IsEmpty());
    handle.Create();
    ASSERT_FALSE(handle.IsEmpty());
    EXPECT_EQ(0.0, handle.GetFireDate());
    handle.SetFireDate(86400.5);
    EXPECT_EQ(86400.5, handle.GetFireDate());
    handle.SetRepeatInterval(16);
    EXPECT_EQ(16, handle.GetRepeatInterval());
    // A new notification has its action on, so false is the value that shows the setter works.
    EXPECT_TRUE(handle.GetHasAction());
    handle.SetHasAction(false);
    EXPECT_FALSE(handle.GetHasAction());
    handle.SetBadgeNumber(7);
    EXPECT_EQ(7, handle.GetBadgeNumber());

    // Starts as true so that the false expected below must have been written by GetText. The flag
    // tells a text that was never set from one that is empty, as both read "".
    bool has = true;
    EXPECT_EQ("", handle.GetText(LocalNotificationHandle::kAlertBody, &has));
    EXPECT_FALSE(has);
    handle.SetText(LocalNotificationHandle::kAlertBody, "Come back");
    handle.SetText(LocalNotificationHandle::kSoundName, LocalNotificationGetDefaultSoundName());
    EXPECT_EQ("Come back", handle.GetText(LocalNotificationHandle::kAlertBody, &has));
    EXPECT_TRUE(has);
    EXPECT_EQ("UILocalNotificationDefaultSoundName", handle.GetText(LocalNotificationHandle::kSoundName));
    handle.SetText(LocalNotificationHandle::kAlertBody, nullptr);
    handle.GetText(LocalNotificationHandle::kAlertBody, &has);
    EXPECT_FALSE(has) << "null clears the text";
    handle.Destroy();
    EXPECT_TRUE(handle.IsEmpty());
    // The badge was 7 before Destroy; an empty handle gives 0.
    EXPECT_EQ(0, handle.GetBadgeNumber());
}

TEST(LocalNotificationTests, TheRepeatCalendarMapsTheElevenIdentifiers)
{
    LocalNotificationHandle handle;
    handle.Create();
    EXPECT_EQ(0, handle.GetRepeatCalendar()) << "the current calendar: gregorian";
    struct Row
    {
        int set;
        int expected;
    };
    // The shell reports system 9.3: all eleven exist. 11 and above, and
    // negative numbers, change nothing.
    for (const Row& row : {Row{10, 10}, Row{1, 1}, Row{11, 1}, Row{99, 1}, Row{-1, 1}, Row{7, 7}})
    {
        // The rows build on each other: 11 reads back as 1 only because the row before it set 1,
        // and 99 and -1 leave that 1 as well.
        handle.SetRepeatCalendar(row.set);
        EXPECT_EQ(row.expected, handle.GetRepeatCalendar()) << row.set;
    }
    EXPECT_STREQ("iso8601", EngineCalendarToPlatform(10));
    EXPECT_EQ(5, PlatformCalendarToEngine("islamic-civil"));
    // An unknown identifier gives -1, since 0 already means gregorian.
    EXPECT_EQ(-1, PlatformCalendarToEngine("coptic"));
}

// Names from scripts become time zones only when the database holds them.
TEST(LocalNotificationTests, TimeZonesAreAcceptedOnlyByTheirDatabaseNames)
{
    LocalNotificationHandle handle;
    handle.Create();
    bool has = true;
    handle.GetTimeZone(&has);
    EXPECT_FALSE(has);
    // Some refused names would still lead to a real file: "Europe/../UTC" and "Europe//Berlin"
    // resolve to zones, and zone.tab is a table kept beside them. The name itself has to be right,
    // not just the file it reaches.
    struct Row
    {
        const char* name;
        bool accepted;
    };
    for (const Row& row : {Row{"Europe/Berlin", true}, Row{"UTC", true}, Row{"Etc/GMT+5", true},
             Row{"Nowhere/City", false}, Row{"../../../etc/passwd", false}, Row{"Europe/../UTC", false},
             Row{"/usr/share/zoneinfo/UTC", false}, Row{"Europe//Berlin", false}, Row{"UTC ", false},
             Row{"", false}, Row{"zone.tab", false}})
    {
        // A refused name also clears the zone before it: after "Etc/GMT+5" is accepted,
        // "Nowhere/City" must read back as empty.
        handle.SetTimeZone(row.name);
        const std::string zone = handle.GetTimeZone(&has);
        EXPECT_EQ(row.accepted, has) << row.name;
        EXPECT_EQ(row.accepted ? std::string(row.name) : std::string(), zone) << row.name;
    }
    // Sets a zone first, so that null has something to clear.
    handle.SetTimeZone("UTC");
    handle.SetTimeZone(nullptr);
    handle.GetTimeZone(&has);
    EXPECT_FALSE(has) << "null leaves none";
}

TEST(LocalNotificationTests, AFileThatIsNotAZoneIsRefused)
{
    char folder[] = "/tmp/kemra-zones-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string plain = std::string(folder) + "/Plain";
    const std::string zone = std::string(folder) + "/Zone";
    // "TZif" is the mark at the start of a compiled zone file. Five bytes with that mark are
    // accepted, so the check goes by the mark and not by complete zone data.
    for (const auto& [path, text] : {std::pair{plain, "not a zone"}, std::pair{zone, "TZif2"}})
    {
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(nullptr, file);
        std::fputs(text, file);
        std::fclose(file);
    }
    NSTimeZoneSetDatabaseFolder(folder);
    EXPECT_TRUE(NSTimeZoneNameIsValid("Zone"));
    EXPECT_FALSE(NSTimeZoneNameIsValid("Plain"));
    // The folder setting holds for the whole process, so later lookups would miss the real zones
    // if it stayed.
    NSTimeZoneSetDatabaseFolder("/usr/share/zoneinfo");
    std::remove(plain.c_str());
    std::remove(zone.c_str());
    // remove deletes a folder only when it is empty, so both files go first.
    std::remove(folder);
}
