#pragma once

#include <cstdint>
#include <string>

#include "Platform/Foundation/PropertyList.h"

// A received remote notification as scripts read it: the alert, badge and
// sound of its "aps" entry, and every other key as user info. Payloads come
// from outside: an entry of an unexpected kind leaves its field at its
// default.
// Thread safety: plain data.
struct RemoteNotificationRecord
{
    std::string alertBody;
    bool hasAction = true;
    int32_t badgeNumber = 0;
    std::string soundName;
    // A dictionary holding the keys other than "aps"; kNull when there were none.
    PropertyListValue userInfo = NullValue();

    static RemoteNotificationRecord Parse(const PropertyListValue& payload);
    bool HasUserInfo() const { return userInfo.kind == PropertyListValue::kDictionary; }

private:
    static PropertyListValue NullValue()
    {
        PropertyListValue value;
        value.kind = PropertyListValue::kNull;
        return value;
    }
};

// Notification dates are seconds since 2001-01-01 UTC; script date-times are
// ticks of 100 ns since 0001-01-01. Seconds become ticks truncated and
// clamped to the script date-time range [0, 3155378975999999999]; NaN gives 0.
constexpr int64_t kTicksAtReferenceDate = 631139040000000000;
constexpr int64_t kMaxDateTimeTicks = 3155378975999999999;
int64_t NotificationSecondsToTicks(double seconds);
double TicksToNotificationSeconds(int64_t ticks);
