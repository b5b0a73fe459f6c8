#include "Tools/PlayerDataBuilder/DescriptionJson.h"

#include <set>
#include <utility>
#include <vector>

#include "Tools/PlayerDataBuilder/JsonSyntax.h"

namespace
{
using Json = nlohmann::json;

// The keys of the objects the parser is inside, to find a key named twice.
struct KeyCheck
{
    std::vector<std::set<std::string>> open;
    std::string problem;

    void Key(const std::string& key)
    {
        if (!problem.empty() || open.empty())
            return;
        if (key.find('\0') != std::string::npos)
            problem = "a key holds a NUL character";
        else if (!open.back().insert(key).second)
            problem = "\"" + key + "\": duplicate key";
    }
};
}

bool ParseDescriptionJson(const std::string& text, Json& out, std::string& problem)
{
    KeyCheck check;
    const Json::parser_callback_t callback = [&check](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start)
            check.open.emplace_back();
        else if (event == Json::parse_event_t::object_end && !check.open.empty())
            check.open.pop_back();
        else if (event == Json::parse_event_t::key)
            check.Key(parsed.get_ref<const std::string&>());
        return true;
    };
    Json parsed = Json::parse(text, callback, false);
    if (parsed.is_discarded())
    {
        problem = DescribeJsonSyntaxError(text);
        return false;
    }
    if (!check.problem.empty())
    {
        problem = check.problem;
        return false;
    }
    out = std::move(parsed);
    return true;
}

bool JsonNestsDeeperThan(const Json& value, int levels)
{
    // Each entry: a structured value and its depth (1 for `value` itself).
    std::vector<std::pair<const Json*, int>> pending;
    if (value.is_structured())
        pending.emplace_back(&value, 1);
    while (!pending.empty())
    {
        const auto [current, depth] = pending.back();
        pending.pop_back();
        if (depth > levels)
            return true;
        for (const Json& child : *current)
            if (child.is_structured())
                pending.emplace_back(&child, depth + 1);
    }
    return false;
}
