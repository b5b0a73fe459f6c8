#pragma once

// What the checker's modes that read a scene description share: its
// vectors, a game object's component of a class, JSON files and asset
// references.
#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "CheckerSupport.h"

typedef std::array<double, 3> Vec;

// `fallback` unless `value` is an array of at least three numbers.
inline Vec ReadVec(const nlohmann::json& value, Vec fallback)
{
    if (!value.is_array() || value.size() < 3)
        return fallback;
    return {value[0].get<double>(), value[1].get<double>(), value[2].get<double>()};
}

// The game object's first component of the class, else null.
inline const nlohmann::json* Component(const nlohmann::json& gameObject, const char* className)
{
    if (!gameObject.contains("components") || !gameObject["components"].is_array())
        return nullptr;
    for (const nlohmann::json& component : gameObject["components"])
        if (component.is_object() && component.value("class", "") == className)
            return &component;
    return nullptr;
}

// False, with the reason printed, when the file is missing or no JSON.
inline bool ReadJsonFile(const std::string& path, nlohmann::json& out)
{
    std::string text;
    if (!ReadFile(path, text))
        return Refuse("cannot read " + path);
    out = nlohmann::json::parse(text, nullptr, false);
    return !out.is_discarded() || Refuse(path + " is no JSON");
}

// The path of {"asset": PATH}; "" for anything else.
inline std::string AssetOf(const nlohmann::json& reference)
{
    return reference.is_object() ? reference.value("asset", "") : std::string();
}
