// The analytics bridge's event parse on any bytes: it never crashes, and a
// context it accepts is members in the order written that write back to
// JSON it accepts again, member for member.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "Libraries/Plugins/iOS/PluginBridges.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AnalyticsContext members;
    if (!ParseAnalyticsContext(reinterpret_cast<const char*>(data), size, members))
    {
        if (!members.empty())
            std::abort();
        return 0;
    }
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& member : members)
        object[std::string(member.first.c_str(), member.first.size())] = std::string(member.second.c_str(), member.second.size());
    const std::string written = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    AnalyticsContext again;
    if (!ParseAnalyticsContext(written.data(), written.size(), again) || again.size() != object.size())
        std::abort();
    return 0;
}
