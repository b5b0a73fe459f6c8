/*
 * Parses description text while a callback tracks the keys of each open object, so that repeated
 * keys are caught before the parser merges them. A separate walk measures nesting with its own
 * stack of pending values instead of recursion.
 */
#include "Tools/PlayerDataBuilder/DescriptionJson.h"

#include <utility>

#include "Tools/PlayerDataBuilder/JsonSyntax.h"

using Json = nlohmann::json;

void DescriptionKeyCheck::ObjectEnd()
{
    if (!open.empty())
        open.pop_back();
}

void DescriptionKeyCheck::Key(const std::string& key)
{
    // The first problem is kept and later keys are ignored.
    if (!problem.empty() || open.empty())
        return;
    if (key.find('\0') != std::string::npos)
        problem = "a key holds a NUL character";
    else if (!open.back().insert(key).second)
        problem = "\"" + key + "\": duplicate key";
}

bool ParseDescriptionJson(const std::string& text, Json& out, std::string& problem)
{
    DescriptionKeyCheck check;
    const Json::parser_callback_t callback = [&check](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start)
            check.ObjectStart();
        else if (event == Json::parse_event_t::object_end)
            check.ObjectEnd();
        else if (event == Json::parse_event_t::key)
            check.Key(parsed.get_ref<const std::string&>());
        // True keeps each value; the callback only watches and drops nothing.
        return true;
    };
    Json parsed = Json::parse(text, callback, false);
    if (parsed.is_discarded())
    {
        problem = DescribeJsonSyntaxError(text);
        return false;
    }
    // Key faults are reported only for well-formed text, and `out` changes only on success.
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
        // Copied out before the pop, which destroys the entry. With `levels` 1, [[1]] passes at
        // depth 1 and is refused at depth 2.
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
