#include "Platform/GameKit/GKSeed.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/NSLog.h"
#include "Platform/GameKit/GKService.h"

namespace
{
using nlohmann::json;

// A member that must be of one kind when present.
const json* Optional(const json& object, const char* key, json::value_t kind, const char* what)
{
    auto found = object.find(key);
    if (found == object.end())
        return nullptr;
    const bool matches = found->type() == kind ||
        (kind == json::value_t::number_float && found->is_number()) ||
        (kind == json::value_t::number_integer && found->is_number_integer());
    if (!matches)
        throw std::runtime_error(std::string(what) + " \"" + key + "\" has the wrong kind");
    return &*found;
}

std::string TextOf(const json& object, const char* key, const char* what)
{
    const json* value = Optional(object, key, json::value_t::string, what);
    return value != nullptr ? value->get<std::string>() : std::string();
}

struct Seed
{
    GKLocalPlayer player;
    bool hasPlayer = false;
    std::vector<std::pair<std::string, std::string>> boards;
    std::vector<GKScore> scores;
    std::vector<GKAchievement> achievements;
};

// Reads the whole text before anything is applied, so that a bad entry
// leaves the service as it was.
Seed ReadSeed(const json& root)
{
    if (!root.is_object())
        throw std::runtime_error("the seed is no JSON object");
    Seed seed;
    if (const json* player = Optional(root, "localPlayer", json::value_t::object, "the seed's"))
    {
        seed.hasPlayer = true;
        seed.player.playerID = GKText(TextOf(*player, "playerID", "the local player's"));
        seed.player.alias = GKText(TextOf(*player, "alias", "the local player's"));
    }
    if (const json* boards = Optional(root, "leaderboards", json::value_t::array, "the seed's"))
        for (const json& board : *boards)
        {
            if (!board.is_object())
                throw std::runtime_error("a leaderboard is no object");
            const std::string identifier = TextOf(board, "identifier", "a leaderboard's");
            if (identifier.empty())
                throw std::runtime_error("a leaderboard has no identifier");
            seed.boards.emplace_back(identifier, TextOf(board, "title", "a leaderboard's"));
            if (const json* values = Optional(board, "localScores", json::value_t::array, "a leaderboard's"))
                for (const json& value : *values)
                {
                    if (!value.is_number_integer())
                        throw std::runtime_error("a local score is no integer");
                    GKScore score;
                    score.leaderboardIdentifier = GKText(identifier);
                    score.category = GKText(identifier);
                    score.playerID = seed.player.playerID;
                    score.value = value.get<int64_t>();
                    seed.scores.push_back(score);
                }
        }
    if (const json* achievements = Optional(root, "achievements", json::value_t::array, "the seed's"))
        for (const json& entry : *achievements)
        {
            if (!entry.is_object())
                throw std::runtime_error("an achievement is no object");
            GKAchievement achievement;
            achievement.identifier = GKText(TextOf(entry, "identifier", "an achievement's"));
            if (const json* percent = Optional(entry, "percentComplete", json::value_t::number_float, "an achievement's"))
                achievement.percentComplete = percent->get<double>();
            achievement.completed = achievement.percentComplete >= 100.0;
            seed.achievements.push_back(achievement);
        }
    return seed;
}
}

bool GKService::ApplySeed(const std::string& text, std::string& error)
{
    Seed seed;
    try
    {
        seed = ReadSeed(json::parse(text));
    }
    catch (const std::exception& failure)
    {
        error = failure.what();
        return false;
    }
    if (seed.hasPlayer)
        SetLocalPlayer(seed.player);
    for (const auto& [identifier, title] : seed.boards)
        SetLeaderboardTitle(identifier, title);
    for (const GKScore& score : seed.scores)
        AddScore(score);
    for (const GKAchievement& achievement : seed.achievements)
        SetAchievement(achievement);
    return true;
}

void GKSeedFromEnvironmentOnce()
{
    const char* path = std::getenv("KEMRA_GAMESERVICE_SEED");
    if (path == nullptr || *path == '\0')
        return;
    static std::once_flag s_Once;
    std::call_once(s_Once, [path] {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        std::string error = "the file cannot be read";
        if (!file || !GKService::Shared().ApplySeed(text.str(), error))
            NSLog("KEMRA_GAMESERVICE_SEED: %s is no seed (%s); nothing seeded", path, error.c_str());
    });
}
