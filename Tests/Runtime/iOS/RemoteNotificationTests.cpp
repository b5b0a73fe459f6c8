/*
 * Checks how a push payload becomes a notification record and how platform dates become script
 * ticks. The payloads are built in memory as property list values, so no text parsing is involved.
 * The record takes its alert, badge and sound from the "aps" dictionary and keeps the remaining
 * keys as user info. The date tests run the conversion both ways for ordinary values and then push
 * it past its limits.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/iOS/RemoteNotification.h"

namespace
{
// Appends the pairs as given, so the order is kept and a repeated key would appear twice; tests on
// the order of user info depend on this.
PropertyListValue Dictionary(std::initializer_list<std::pair<const char*, PropertyListValue>> entries)
{
    PropertyListValue value;
    value.kind = PropertyListValue::kDictionary;
    for (const auto& entry : entries)
        value.dictionary.emplace_back(entry.first, entry.second);
    return value;
}

PropertyListValue Boolean(bool value)
{
    return PropertyListValue::Boolean(value);
}
}

TEST(RemoteNotificationParse, AnAlertStringIsTheBodyAndKeepsTheAction)
{
    const RemoteNotificationRecord record = RemoteNotificationRecord::Parse(Dictionary(
        {{"aps", Dictionary({{"alert", PropertyListValue::String("Run again")},
                     {"badge", PropertyListValue::Integer(3)}, {"sound", PropertyListValue::String("ding.caf")}})}}));
    EXPECT_EQ("Run again", record.alertBody);
    EXPECT_TRUE(record.hasAction);
    EXPECT_EQ(3, record.badgeNumber);
    EXPECT_EQ("ding.caf", record.soundName);
    EXPECT_FALSE(record.HasUserInfo()) << "only \"aps\": no user info";
}

TEST(RemoteNotificationParse, AnAlertDictionaryGivesBodyAndShowView)
{
    // "show-view" set to false takes the action away. It counts only as a real boolean: the text
    // "no" in a later test leaves the action in place.
    const RemoteNotificationRecord record = RemoteNotificationRecord::Parse(Dictionary({{"aps",
        Dictionary({{"alert", Dictionary({{"body", PropertyListValue::String("Hi")}, {"show-view", Boolean(false)}})}})}}));
    EXPECT_EQ("Hi", record.alertBody);
    EXPECT_FALSE(record.hasAction);
}

TEST(RemoteNotificationParse, OtherKeysBecomeTheUserInfoInOrder)
{
    // "aps" stands between the two other keys, so taking it out must close the gap: "level" is
    // entry 0 and "from" entry 1.
    const RemoteNotificationRecord record = RemoteNotificationRecord::Parse(
        Dictionary({{"level", PropertyListValue::Integer(4)}, {"aps", Dictionary({})},
            {"from", PropertyListValue::String("friend")}}));
    ASSERT_TRUE(record.HasUserInfo());
    ASSERT_EQ(2u, record.userInfo.dictionary.size());
    EXPECT_EQ("level", record.userInfo.dictionary[0].first);
    EXPECT_EQ("from", record.userInfo.dictionary[1].first);
}

// Payloads come from outside: a value of another kind leaves its field as it was.
TEST(RemoteNotificationParse, ValuesOfTheWrongKindLeaveTheirDefaults)
{
    struct Row
    {
        const char* what;
        PropertyListValue payload;
    };
    // Each row spoils one level of the payload, from a single value up to the root, and expects
    // the same untouched record. The action's default is true, the badge's 0.
    const Row rows[] = {
        {"aps a string", Dictionary({{"aps", PropertyListValue::String("alert")}})},
        {"badge a string", Dictionary({{"aps", Dictionary({{"badge", PropertyListValue::String("x")}})}})},
        {"sound a number", Dictionary({{"aps", Dictionary({{"sound", PropertyListValue::Integer(5)}})}})},
        {"alert a number", Dictionary({{"aps", Dictionary({{"alert", PropertyListValue::Integer(1)}})}})},
        {"body a dictionary",
            Dictionary({{"aps", Dictionary({{"alert", Dictionary({{"body", Dictionary({})}, {"show-view",
                PropertyListValue::String("no")}})}})}})},
        {"not a dictionary", PropertyListValue::String("aps")},
    };
    for (const Row& row : rows)
    {
        const RemoteNotificationRecord record = RemoteNotificationRecord::Parse(row.payload);
        EXPECT_EQ("", record.alertBody) << row.what;
        EXPECT_TRUE(record.hasAction) << row.what;
        EXPECT_EQ(0, record.badgeNumber) << row.what;
        EXPECT_EQ("", record.soundName) << row.what;
        EXPECT_FALSE(record.HasUserInfo()) << row.what;
    }
    // A badge beyond 32 bits saturates.
    EXPECT_EQ(std::numeric_limits<int32_t>::max(),
        RemoteNotificationRecord::Parse(
            Dictionary({{"aps", Dictionary({{"badge", PropertyListValue::Integer(int64_t(1) << 40)}})}}))
            .badgeNumber);
}

// A second is 10000000 ticks, counted from 631139040000000000. For 86400.5 seconds that adds
// 864005000000 and gives 631139904005000000; the last row goes back far enough to reach tick 0.
// These values are exact as doubles, so the way back can be compared for equality.
TEST(NotificationDates, SecondsSinceTheReferenceDateAreScriptTicks)
{
    struct Row
    {
        double seconds;
        int64_t ticks;
    };
    for (const Row& row : {Row{0.0, 631139040000000000}, Row{86400.5, 631139904005000000},
             Row{-63113904000.0, 0}})
    {
        EXPECT_EQ(row.ticks, NotificationSecondsToTicks(row.seconds)) << row.seconds;
        EXPECT_EQ(row.seconds, TicksToNotificationSeconds(row.ticks)) << row.seconds;
    }
}

// Outside the script date-time range: clamped; NaN is 0.
TEST(NotificationDates, HugeAndNonFiniteDatesAreClamped)
{
    // The limit has to be applied before the conversion to an integer, because in C++ converting a
    // double outside the range of int64_t is undefined.
    EXPECT_EQ(kMaxDateTimeTicks, NotificationSecondsToTicks(1e300));
    EXPECT_EQ(kMaxDateTimeTicks, NotificationSecondsToTicks(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(0, NotificationSecondsToTicks(-1e300));
    EXPECT_EQ(0, NotificationSecondsToTicks(std::nan("")));
    // Doubles of this size lie some hundreds of ticks apart, so the quotient cannot name the last
    // tick exactly; the result must still be the maximum and not one beyond it.
    EXPECT_EQ(kMaxDateTimeTicks, NotificationSecondsToTicks(double(kMaxDateTimeTicks - kTicksAtReferenceDate) / 1e7));
}
