#pragma once

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Reading a description's JSON text before anything walks it. The parser
// itself keeps its own stack, but copying, writing and comparing values
// recurse: every such walk of a description first checks its nesting here,
// so that no text can overflow the builder's stack.

// How deeply a field's value may nest (an array of arrays is two levels).
constexpr int kMaxFieldValueDepth = 64;

// The keys of the objects a parser is inside, to find a key named twice or a
// key with a NUL character in it; `problem` holds the first such fault
// ("\"m_Name\": duplicate key"), empty while there is none.
struct DescriptionKeyCheck
{
    std::vector<std::set<std::string>> open;
    std::string problem;

    void ObjectStart() { open.emplace_back(); }
    void ObjectEnd();
    void Key(const std::string& key);
};

// Parses `text` into `out`. False with `problem` ("not valid JSON at line 3,
// column 14: ..." as DescribeJsonSyntaxError words it, or
// "\"m_Name\": duplicate key" and the like) for malformed text, an object
// that names one key twice (the later value would silently win) and a key
// with a NUL character in it.
bool ParseDescriptionJson(const std::string& text, nlohmann::json& out, std::string& problem);

// Whether `value` nests deeper than `levels` (a number is 0 levels, [1] one,
// [[1]] two); walks without recursion and stops at the first value too deep.
bool JsonNestsDeeperThan(const nlohmann::json& value, int levels);
