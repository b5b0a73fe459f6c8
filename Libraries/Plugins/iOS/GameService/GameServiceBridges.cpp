/*
 * Turns calls from the scripts into requests to GKService, and the service's answers into messages
 * back to the scripts. Each bridge first checks that the GameKit framework loads; without it the
 * requests return at once and send nothing, while the queries answer 0 or an empty text. The three
 * list loads build a JSON array in their completion and pass it to Answer, which picks the loaded
 * or the failed message. The two reports have no receiver, so their failures end in the log.
 */
#include "Libraries/Plugins/iOS/GameService/GameServiceBridges.h"

#include <string>

#include <nlohmann/json.hpp>

#include "Libraries/Plugins/iOS/PluginBridges.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/GameKit/GKService.h"
#include "Runtime/iOS/GameCenterPlatform.h"
#include "Runtime/iOS/KemraSendMessage.h"

namespace
{
// Maps null to "", since building a std::string from a null pointer is undefined behaviour.
std::string Text(const char* text)
{
    return text != nullptr ? text : "";
}

bool Available()
{
    return LoadGameKitFramework();
}

// The order matters: the service is asked for its player only once the framework is known to load.
bool SignedIn()
{
    return Available() && GKService::Shared().GetLocalPlayer().authenticated;
}

// The answer to `receiver`: the loaded list, or the error under the failed name.
void Answer(const std::string& receiver, const char* loaded, const char* failed, const nlohmann::json& list,
    const GKErrorPtr& error)
{
    // An error wins over the list: whatever entries were gathered are dropped and only the error
    // text is sent.
    if (error != nullptr)
        KemraSendMessage(receiver.c_str(), failed, error->localizedDescription.c_str());
    else
        // A text that is no UTF-8 is written with replacement characters
        // rather than stopping the answer.
        KemraSendMessage(receiver.c_str(), loaded,
            list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

void LogFailure(const char* what, const GKErrorPtr& error)
{
    if (error != nullptr)
        NSLog("GameService: %s failed: %s", what, error->localizedDescription.c_str());
}
}

extern "C" int32_t _GameServiceIsAvailable()
{
    return Available() ? 1 : 0;
}

extern "C" void _GameServiceAuthenticate(const char* receiver)
{
    if (!Available())
        return;
    // The completion captures its own copy of the name, because it can run after this call has
    // returned, when the caller's pointer may no longer be valid.
    const std::string target = Text(receiver);
    GKService::Shared().AuthenticateWithCompletion([target](GKErrorPtr error) {
        // A failed sign-in is only logged; the receiver gets no message for it.
        if (error != nullptr)
            LogFailure("signing in", error);
        else
            KemraSendMessage(target.c_str(), "OnPlayerAuthenticated", "");
    });
}

extern "C" int32_t _GameServiceIsAuthenticated()
{
    return SignedIn() ? 1 : 0;
}

extern "C" char* _GameServiceGetLocalPlayerId()
{
    // Both paths return a PluginHeapCopy, so the caller can treat the empty answer just like a
    // real id.
    if (!SignedIn())
        return PluginHeapCopy("");
    return PluginHeapCopy(GKService::Shared().GetLocalPlayer().playerID.value.c_str());
}

extern "C" void _GameServiceLoadCategoryTitles(const char* receiver)
{
    if (!Available())
        return;
    const std::string target = Text(receiver);
    GKService::Shared().LoadCategories(
        [target](std::vector<std::string> categories, std::vector<std::string> titles, GKErrorPtr error) {
            nlohmann::json list = nlohmann::json::array();
            // The two lists are matched by index, and a missing title becomes "": with three
            // categories and two titles, the third entry is sent with an empty title. The
            // categories alone set the length, so surplus titles are ignored.
            for (size_t i = 0; i < categories.size(); ++i)
                list.push_back({{"identifier", categories[i]}, {"title", i < titles.size() ? titles[i] : ""}});
            Answer(target, "OnCategoryTitlesLoaded", "OnCategoryTitlesFailed", list, error);
        });
}

extern "C" void _GameServiceLoadScores(const char* receiver, const char* category)
{
    if (!Available())
        return;
    const std::string target = Text(receiver);
    GKLeaderboardPtr leaderboard = std::make_shared<GKLeaderboard>();
    // The same text goes into one of two fields, depending on what GKBundleIsOlder says.
    // _GameServiceReportScore makes the same choice, so the two must change together.
    if (GKBundleIsOlder())
        leaderboard->category = GKText(Text(category));
    else
        leaderboard->identifier = GKText(Text(category));
    leaderboard->timeScope = 2;
    // Limits the request to the local player's own scores.
    leaderboard->playerIDs = {GKService::Shared().GetLocalPlayer().playerID.value};
    leaderboard->rangeLength = 100;
    GKService::Shared().LoadScores(leaderboard, [target](std::vector<GKScorePtr> scores, GKErrorPtr error) {
        nlohmann::json list = nlohmann::json::array();
        // Null entries are skipped, so the JSON list can be shorter than the service's answer.
        // BoardName is given both name fields, as either may be the one in use.
        for (const GKScorePtr& score : scores)
            if (score != nullptr)
                list.push_back({{"leaderboardId", GKService::BoardName(score->leaderboardIdentifier, score->category)},
                    {"value", score->value}});
        Answer(target, "OnScoresLoaded", "OnScoresFailed", list, error);
    });
}

extern "C" void _GameServiceLoadAchievements(const char* receiver)
{
    if (!Available())
        return;
    const std::string target = Text(receiver);
    GKService::Shared().LoadAchievements([target](std::vector<GKAchievementPtr> achievements, GKErrorPtr error) {
        nlohmann::json list = nlohmann::json::array();
        for (const GKAchievementPtr& achievement : achievements)
            if (achievement != nullptr)
                list.push_back(
                    {{"identifier", achievement->identifier.value}, {"percentComplete", achievement->percentComplete}});
        Answer(target, "OnAchievementsLoaded", "OnAchievementsFailed", list, error);
    });
}

extern "C" void _GameServiceReportScore(const char* category, int64_t value)
{
    if (!Available())
        return;
    GKScorePtr score = std::make_shared<GKScore>();
    if (GKBundleIsOlder())
        score->category = GKText(Text(category));
    else
        score->leaderboardIdentifier = GKText(Text(category));
    // The value is passed on as given, with no range check.
    score->value = value;
    // Logged before the service answers, so this line means the score was handed over, not
    // accepted; a refusal adds a second line from LogFailure. The cast makes the argument match
    // %lld whatever type int64_t is on the platform.
    NSLog("GameService: score %lld reported to %s", static_cast<long long>(value), Text(category).c_str());
    GKService::Shared().ReportScores({score}, [](GKErrorPtr error) { LogFailure("a score report", error); });
}

extern "C" void _GameServiceReportAchievement(const char* identifier, float percent)
{
    if (!Available())
        return;
    GKAchievementPtr achievement = std::make_shared<GKAchievement>();
    achievement->identifier = GKText(Text(identifier));
    achievement->percentComplete = percent;
    // %g drops trailing zeros and %% prints one percent sign, so 50.0 is logged as "50%" and 12.5
    // as "12.5%".
    NSLog("GameService: achievement %s reported at %g%%", Text(identifier).c_str(), static_cast<double>(percent));
    GKService::Shared().ReportAchievements(
        {achievement}, [](GKErrorPtr error) { LogFailure("an achievement report", error); });
}

extern "C" void _GameServiceShowLeaderboard(int32_t timeScope)
{
    if (!Available())
        return;
    // The null names no particular leaderboard; only the time scope is passed on.
    GameCenterShowSpecificLeaderboardUI(nullptr, timeScope);
}
