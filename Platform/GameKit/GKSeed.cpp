/*
 * Fills the in-process game service from a JSON text holding a local player, leaderboards with
 * scores, and achievements. ApplySeed parses the text, lets SeedReader collect everything into a
 * Seed, and hands the parts to the service once the whole text has proved good. The environment
 * entry point reads the text from a file, does so at most once per process, and logs a failure
 * instead of passing it on.
 */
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

// Holds what was read until the whole text is accepted. `hasPlayer` tells a seed without a player
// from one whose player has empty fields, so that the service's own player is not replaced by a
// blank one.
struct Seed
{
    GKLocalPlayer player;
    bool hasPlayer = false;
    std::vector<std::pair<std::string, std::string>> boards;
    std::vector<GKScore> scores;
    std::vector<GKAchievement> achievements;
};

// Reads the whole text before anything is applied, so that a bad entry
// leaves the service as it was; `error` says what was wrong.
class SeedReader
{
public:
    bool Read(const json& root, Seed& seed)
    {
        if (!root.is_object())
            return Fail("the seed is no JSON object");
        // The player is read before the leaderboards because ReadBoard copies its playerID into
        // each score.
        const json* player = Member(root, "localPlayer", json::value_t::object, "the seed's");
        if (player != nullptr)
        {
            seed.hasPlayer = true;
            seed.player.playerID = GKText(Text(*player, "playerID", "the local player's"));
            seed.player.alias = GKText(Text(*player, "alias", "the local player's"));
        }
        if (const json* boards = Member(root, "leaderboards", json::value_t::array, "the seed's"))
            for (const json& board : *boards)
                ReadBoard(board, seed);
        if (const json* achievements = Member(root, "achievements", json::value_t::array, "the seed's"))
            for (const json& entry : *achievements)
                ReadAchievement(entry, seed);
        // Reading goes on after a bad entry, so success is judged here, by whether any step
        // recorded an error.
        return error.empty();
    }

    std::string error;

private:
    bool Fail(const std::string& text)
    {
        // The first error is kept; later ones do not overwrite it.
        if (error.empty())
            error = text;
        return false;
    }

    // A member that must be of one kind when present; null when absent or wrong.
    const json* Member(const json& object, const char* key, json::value_t kind, const char* what)
    {
        auto found = object.find(key);
        if (found == object.end())
            return nullptr;
        // JSON numbers without a fraction have an integer type of their own, so a caller asking
        // for a float takes any number: both 50 and 50.0 pass for percentComplete.
        const bool matches = found->type() == kind || (kind == json::value_t::number_float && found->is_number());
        if (!matches)
        {
            Fail(std::string(what) + " \"" + key + "\" has the wrong kind");
            return nullptr;
        }
        return &*found;
    }

    std::string Text(const json& object, const char* key, const char* what)
    {
        // An absent member and one of the wrong kind both give the empty text, but the wrong kind
        // also records an error and so rejects the seed.
        const json* value = Member(object, key, json::value_t::string, what);
        return value != nullptr ? value->get<std::string>() : std::string();
    }

    void ReadBoard(const json& board, Seed& seed)
    {
        if (!board.is_object())
        {
            Fail("a leaderboard is no object");
            return;
        }
        const std::string identifier = Text(board, "identifier", "a leaderboard's");
        if (identifier.empty())
        {
            Fail("a leaderboard has no identifier");
            return;
        }
        seed.boards.emplace_back(identifier, Text(board, "title", "a leaderboard's"));
        const json* values = Member(board, "localScores", json::value_t::array, "a leaderboard's");
        if (values == nullptr)
            return;
        for (const json& value : *values)
        {
            // A number written with a fraction or exponent, such as 10.0, is refused even when its
            // value is whole.
            if (!value.is_number_integer())
            {
                Fail("a local score is no integer");
                return;
            }
            GKScore score;
            score.leaderboardIdentifier = GKText(identifier);
            score.category = GKText(identifier);
            score.playerID = seed.player.playerID;
            score.value = value.get<int64_t>();
            seed.scores.push_back(score);
        }
    }

    void ReadAchievement(const json& entry, Seed& seed)
    {
        if (!entry.is_object())
        {
            Fail("an achievement is no object");
            return;
        }
        GKAchievement achievement;
        achievement.identifier = GKText(Text(entry, "identifier", "an achievement's"));
        if (const json* percent = Member(entry, "percentComplete", json::value_t::number_float, "an achievement's"))
            achievement.percentComplete = percent->get<double>();
        // Completion is derived, not read: 100 or more is completed, 99.9 is not, and an entry
        // without a percentage stays at 0.
        achievement.completed = achievement.percentComplete >= 100.0;
        seed.achievements.push_back(achievement);
    }
};
}

bool GKService::ApplySeed(const std::string& text, std::string& error)
{
    // With exceptions turned off, the parser reports bad text through a discarded value, which
    // must be checked before the root is used.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded())
    {
        error = "the text is no JSON";
        return false;
    }
    Seed seed;
    SeedReader reader;
    if (!reader.Read(root, seed))
    {
        error = reader.error;
        return false;
    }
    // From here on nothing is rejected, so the service is not left half seeded by a bad entry.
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
    // Returns before the once flag is touched, so a call without a path does not use up the single
    // attempt.
    if (path == nullptr || *path == '\0')
        return;
    static std::once_flag s_Once;
    // Later calls do nothing, even when the first attempt failed; a call made meanwhile on another
    // thread waits for it to end.
    std::call_once(s_Once, [path] {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        // Stands when the file cannot be opened, since ApplySeed is then skipped; otherwise
        // ApplySeed replaces it with its own reason on failure.
        std::string error = "the file cannot be read";
        if (!file || !GKService::Shared().ApplySeed(text.str(), error))
            NSLog("KEMRA_GAMESERVICE_SEED: %s is no seed (%s); nothing seeded", path, error.c_str());
    });
}
