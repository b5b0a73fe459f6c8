/*
 * Reads a notification payload into a record and converts between seconds from a reference date
 * and script DateTime ticks. Parse walks the top-level entries: "aps" goes through ReadAps and
 * ReadAlert into the record's own fields, everything else is collected as user info. The small
 * readers write their output only when the value's kind fits, so a missing or mismatched entry
 * leaves the record's default in place.
 */
#include "Runtime/iOS/RemoteNotification.h"

#include <cmath>
#include <limits>

namespace
{
// A number's integral value as a 32-bit integer, saturated; false for any
// other kind of value.
bool ReadInt32(const PropertyListValue& value, int32_t& out)
{
    if (value.kind != PropertyListValue::kNumber)
        return false;
    const double real = value.IsIntegral() ? double(value.integer) : value.real;
    if (std::isnan(real))
        return false;
    constexpr double kLow = double(std::numeric_limits<int32_t>::min());
    constexpr double kHigh = double(std::numeric_limits<int32_t>::max());
    // Integers are clamped as integers, reals as doubles, in both cases before the narrowing cast,
    // since casting an out-of-range real is undefined. So 3000000000 gives 2147483647, and -2.7 is
    // cut to -2.
    if (value.IsIntegral())
        out = value.integer < int64_t(kLow) ? int32_t(kLow)
            : value.integer > int64_t(kHigh) ? int32_t(kHigh)
                                             : int32_t(value.integer);
    else
        out = real < kLow ? int32_t(kLow) : real > kHigh ? int32_t(kHigh) : int32_t(real);
    return true;
}

// Numbers count as true when they are not zero; for other kinds the result is false and `out`
// keeps its value.
bool ReadBoolean(const PropertyListValue& value, bool& out)
{
    if (value.kind == PropertyListValue::kBoolean)
        out = value.boolean;
    else if (value.kind == PropertyListValue::kNumber)
        out = value.IsIntegral() ? value.integer != 0 : value.real != 0.0;
    else
        return false;
    return true;
}

// An alert is either a plain string, which is the body itself, or a dictionary whose "body" and
// "show-view" are read independently of each other.
void ReadAlert(const PropertyListValue& alert, RemoteNotificationRecord& record)
{
    if (alert.kind == PropertyListValue::kString)
    {
        record.alertBody = alert.text;
        return;
    }
    if (alert.kind != PropertyListValue::kDictionary)
        return;
    const PropertyListValue* body = alert.Find("body");
    if (body != nullptr && body->kind == PropertyListValue::kString)
        record.alertBody = body->text;
    if (const PropertyListValue* showView = alert.Find("show-view"))
        ReadBoolean(*showView, record.hasAction);
}

void ReadAps(const PropertyListValue& aps, RemoteNotificationRecord& record)
{
    if (const PropertyListValue* alert = aps.Find("alert"))
        ReadAlert(*alert, record);
    if (const PropertyListValue* badge = aps.Find("badge"))
        ReadInt32(*badge, record.badgeNumber);
    const PropertyListValue* sound = aps.Find("sound");
    if (sound != nullptr && sound->kind == PropertyListValue::kString)
        record.soundName = sound->text;
}
}

RemoteNotificationRecord RemoteNotificationRecord::Parse(const PropertyListValue& payload)
{
    RemoteNotificationRecord record;
    if (payload.kind != PropertyListValue::kDictionary)
        return record;
    for (const PropertyListEntry& entry : payload.dictionary)
    {
        if (entry.first == "aps")
        {
            // An "aps" of another kind than a dictionary says nothing.
            if (entry.second.kind == PropertyListValue::kDictionary)
                ReadAps(entry.second, record);
            continue;
        }
        // The dictionary is created at the first entry other than "aps", so a payload holding only
        // "aps" leaves the user info as constructed. Entries keep the payload's order.
        if (!record.HasUserInfo())
        {
            record.userInfo = PropertyListValue();
            record.userInfo.kind = PropertyListValue::kDictionary;
        }
        record.userInfo.dictionary.push_back(entry);
    }
    return record;
}

int64_t NotificationSecondsToTicks(double seconds)
{
    if (std::isnan(seconds))
        return 0;
    // In whole ticks before the offset is added: the sum does not fit a double's precision.
    const double ticks = std::trunc(seconds * 1e7);
    const double low = -double(kTicksAtReferenceDate);
    const double high = double(kMaxDateTimeTicks - kTicksAtReferenceDate);
    // Both limits are tested before the cast to int64_t, so infinities and far-off dates end at 0
    // or kMaxDateTimeTicks instead of overflowing.
    if (ticks <= low)
        return 0;
    if (ticks >= high)
        return kMaxDateTimeTicks;
    // The bounds above are rounded to doubles: the sum is clamped once more.
    const int64_t sum = int64_t(ticks) + kTicksAtReferenceDate;
    return sum < 0 ? 0 : sum > kMaxDateTimeTicks ? kMaxDateTimeTicks : sum;
}

double TicksToNotificationSeconds(int64_t ticks)
{
    // The offset is subtracted in integers, where it is exact; only the smaller difference is
    // converted to a double.
    return double(ticks - kTicksAtReferenceDate) / 1e7;
}
