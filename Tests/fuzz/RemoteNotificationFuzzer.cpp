// Remote notification payloads from property-list bytes, as the shell hands
// them over, through the record's parse.
#include <cstddef>
#include <cstdint>

#include "Platform/Foundation/PropertyList.h"
#include "Runtime/iOS/RemoteNotification.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PropertyListValue payload;
    if (!ParsePropertyList(reinterpret_cast<const char*>(data), size, payload))
        return 0;
    const RemoteNotificationRecord record = RemoteNotificationRecord::Parse(payload);
    if (record.HasUserInfo() && record.userInfo.dictionary.empty())
        __builtin_trap();
    return 0;
}
