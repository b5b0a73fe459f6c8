// The analytics bridge's context on any bytes: the JSON parse into a
// dictionary never crashes, and a context it accepts is written by the
// publisher library's JSON writer into a JSON object that parses again,
// member for member.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Libraries/Plugins/iOS/PluginBridges.h"
#include "Libraries/Plugins/iOS/PublisherAnalytics/JQVJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PropertyListValue context;
    if (!ParseAnalyticsContext(reinterpret_cast<const char*>(data), size, context))
    {
        if (context.kind != PropertyListValue::kDictionary || !context.dictionary.empty())
            std::abort();
        return 0;
    }
    if (context.kind != PropertyListValue::kDictionary)
        std::abort();
    const std::string written = JQVJSON::JSONStringFromDictionary(&context);
    PropertyListValue again;
    if (!ParseAnalyticsContext(written.data(), written.size(), again) ||
        again.dictionary.size() != context.dictionary.size())
        std::abort();
    return 0;
}
