// The run controller's results: objective progress from the run's values,
// the run's record in the profile, the game-service reports after a run and
// the merge of what the game service loaded.
#include <cmath>
#include <cstdio>
#include <string>

#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/Services/AudioRouteListener.h"
#include "Game/Services/RatePrompt.h"
#include "Game/Services/GameCenterController.h"
#include "ScriptAPI/core/Debug.h"

namespace
{
constexpr const char* kObjectiveCategory = "Objectives";
constexpr const char* kObjectiveAction = "Reached";
constexpr const char* kResultsCategory = "Results";
constexpr const char* kResultsLabel = "RunEnd";
constexpr const char* kResultsPrefix = "Score ";
constexpr const char* kTutorialValueName = "TutorialCoins";
constexpr const char* kTutorialValueLabel = "Tutorial";
constexpr const char* kUnknownLeaderboard = "Unknown leaderboard id: ";
constexpr int32_t kLeaderboardCount = 6;
constexpr float kComplete = 100.0f;

// What an objective row measures.
enum class Source
{
    Distance,
    DistanceMark,
    RunScore,
    EarnedScore,
    ZoneHits,
    CoinsCollected,
    BestStreak,
    Revives,
    HeadStartA,
    ChargeTokensTotal,
    ModeSwitches,
    PlainPointsTotal,
    ThrowsTotal,
    SpecialMovesTotal,
    DistanceTotal,
    TokensTotal,
    ModeSwitchesTotal,
    // The grouped rows.
    HeadStartB,
    UpgradesOwned,
    UpgradesFull,
    EventItems,
    Wallpapers,
    UpgradeLevel7,
};

enum class Condition
{
    None,
    NoHazard,
    NoPowerup,
};

struct Row
{
    int32_t id;
    Source source;
    int32_t target;
    Condition condition;
};

// In the order the objectives are computed.
constexpr Row kRows[] = {
    {0, Source::Distance, 500, Condition::None},
    {1, Source::DistanceMark, 1000, Condition::None},
    {3, Source::Distance, 2500, Condition::None},
    {4, Source::Distance, 5000, Condition::None},
    {26, Source::Distance, 10000, Condition::None},
    {2, Source::Distance, 2500, Condition::NoHazard},
    {10, Source::RunScore, 25000, Condition::None},
    {11, Source::RunScore, 100000, Condition::None},
    {12, Source::RunScore, 1000000, Condition::None},
    {13, Source::RunScore, 2500000, Condition::None},
    {28, Source::RunScore, 5000000, Condition::None},
    {14, Source::EarnedScore, 1000000, Condition::NoPowerup},
    {15, Source::ZoneHits, 10, Condition::None},
    {18, Source::ZoneHits, 100, Condition::None},
    {29, Source::RunScore, 10000000, Condition::None},
    {5, Source::CoinsCollected, 100, Condition::None},
    {6, Source::CoinsCollected, 500, Condition::None},
    {8, Source::CoinsCollected, 2500, Condition::None},
    {9, Source::CoinsCollected, 5000, Condition::None},
    {17, Source::BestStreak, 5, Condition::None},
    {20, Source::Revives, 1, Condition::None},
    {24, Source::Revives, 2, Condition::None},
    {21, Source::HeadStartA, 100, Condition::None},
    {22, Source::HeadStartB, 0, Condition::None},
    {16, Source::UpgradesOwned, 7, Condition::None},
    {19, Source::UpgradesFull, 7, Condition::None},
    {23, Source::EventItems, 0, Condition::None},
    {7, Source::Wallpapers, 3, Condition::None},
    {27, Source::UpgradeLevel7, 5, Condition::None},
    {30, Source::ChargeTokensTotal, 50, Condition::None},
    {31, Source::ChargeTokensTotal, 100, Condition::None},
    {32, Source::ChargeTokensTotal, 500, Condition::None},
    {33, Source::ModeSwitches, 3, Condition::None},
    {34, Source::ModeSwitches, 6, Condition::None},
    {35, Source::PlainPointsTotal, 100000, Condition::None},
    {36, Source::ThrowsTotal, 100, Condition::None},
    {37, Source::SpecialMovesTotal, 50, Condition::None},
    {39, Source::DistanceTotal, 20000, Condition::None},
    {38, Source::TokensTotal, 10, Condition::None},
    {40, Source::ModeSwitchesTotal, 10, Condition::None},
};
// Rows from this id on compute value × 100 / target in whole numbers.
constexpr int32_t kWholePercentFrom = 35;

constexpr int32_t kUpgradeTypes[] = {6, 7, 8, 9, 5, 10, 27};
constexpr int32_t kEventItemTypes[] = {17, 18, 19, 20, 26};
constexpr int32_t kWallpaperTypes[] = {21, 22, 23};
constexpr int32_t kLevelledUpgradeType = 7;
constexpr int32_t kEventItemsAllId = 23;
constexpr int32_t kEventItemsManyId = 25;
constexpr int32_t kEventItemsMany = 3;
constexpr float kEventItemStep = 25.0f;

int32_t* LeaderboardValue(ProfileRecord* record, int32_t index)
{
    switch (index)
    {
    case 0:
        return &record->bestScore;
    case 1:
        return &record->bestDistance;
    case 2:
        return &record->bestPoints;
    case 3:
        return &record->bestValueD;
    case 4:
        return &record->runsPlayed;
    case 5:
        return &record->totalDistance;
    default:
        return nullptr;
    }
}
}

void RunController::ReachObjective(int32_t id, bool quiet)
{
    covane::ListAdd(reachedObjectives, &id);
    if (quiet)
        return;
    const std::string label = std::to_string(id);
    AnalyticsTracker::LogGameEvent(covane::StringNew(kObjectiveCategory), covane::StringNew(kObjectiveAction),
        covane::StringNew(label.c_str()), nullptr);
}

int32_t RunController::RaiseTo(int32_t& variable, int32_t candidate)
{
    const int32_t old = variable;
    if (variable < candidate)
        variable = candidate;
    return old;
}

void RunController::UpdateAchievements(bool saveNow, bool reportNow)
{
    covane::ListClear(reachedObjectives);
    const int32_t profileId = ProfileSelection::GetCurrentProfileId();
    ProfileStore* store = RunProfileStore();
    PlayerCharacter* character = GetPlayer();
    if (store == nullptr || character == nullptr)
        Game::RaiseNullReference();
    const auto stored = [&](int32_t id) {
        ObjectiveProgress* entry = store->FindObjectiveProgress(profileId, id);
        return entry != nullptr ? entry->progress : 0.0f;
    };
    const auto count = [&](const int32_t* types, size_t n, int32_t above) {
        int32_t owned = 0;
        for (size_t i = 0; i < n; ++i)
            owned += store->GetItemCount(profileId, types[i]) > above ? 1 : 0;
        return owned;
    };
    // A call that reports to the game service at once reaches its objectives
    // quietly: no analytics event beside the report.
    const auto storeProgress = [&](int32_t id, float p) {
        if (p >= kComplete)
        {
            ReachObjective(id, reportNow);
            p = kComplete;
        }
        store->SetObjectiveProgress(profileId, id, p, false);
    };
    for (const Row& row : kRows)
    {
        if (row.source == Source::EventItems)
        {
            // Ids 23 and 25 go together: the first owned event item
            // completes 23, every owned one adds 25 to id 25.
            if (stored(kEventItemsAllId) >= kComplete && stored(kEventItemsManyId) >= kComplete)
                continue;
            const int32_t owned = count(kEventItemTypes, std::size(kEventItemTypes), 0);
            if (owned > 0 && stored(kEventItemsAllId) < kComplete)
            {
                ReachObjective(kEventItemsAllId, reportNow);
                store->SetObjectiveProgress(profileId, kEventItemsAllId, kComplete, false);
            }
            if (stored(kEventItemsManyId) < kComplete)
            {
                if (owned > kEventItemsMany)
                    ReachObjective(kEventItemsManyId, reportNow);
                store->SetObjectiveProgress(profileId, kEventItemsManyId, owned * kEventItemStep, false);
            }
            continue;
        }
        if (stored(row.id) >= kComplete)
            continue;
        if ((row.condition == Condition::NoHazard && hazardTouched) ||
            (row.condition == Condition::NoPowerup && powerupTaken))
            continue;
        if (row.source == Source::HeadStartB)
        {
            if (headStartBUsed)
                storeProgress(row.id, kComplete);
            continue;
        }
        double value = 0.0;
        switch (row.source)
        {
        case Source::Distance: value = distance; break;
        case Source::DistanceMark: value = distanceMark; break;
        case Source::RunScore: value = character->GetRunScore(); break;
        case Source::EarnedScore: value = character->GetEarnedScore(); break;
        case Source::ZoneHits: value = zoneHitsTotal; break;
        case Source::CoinsCollected: value = character->GetCoinsCollected(); break;
        case Source::BestStreak: value = character->bestMeterStreak; break;
        case Source::Revives: value = reviveCount; break;
        case Source::HeadStartA: value = headStartAUsed ? 100.0 : 0.0; break;
        case Source::ChargeTokensTotal: value = character->lifetimeChargeTokens; break;
        case Source::ModeSwitches: value = character->GetModeSwitches(); break;
        case Source::PlainPointsTotal: value = character->lifetimePlainPoints; break;
        case Source::ThrowsTotal: value = character->eventThrowsTotal; break;
        case Source::SpecialMovesTotal: value = character->eventSpecialMovesTotal; break;
        case Source::DistanceTotal: value = character->eventDistanceTotal; break;
        case Source::TokensTotal: value = character->eventTokensTotal; break;
        case Source::ModeSwitchesTotal: value = character->eventModeSwitchesTotal; break;
        case Source::UpgradesOwned: value = count(kUpgradeTypes, std::size(kUpgradeTypes), 0); break;
        case Source::UpgradesFull: value = count(kUpgradeTypes, std::size(kUpgradeTypes), 4); break;
        case Source::Wallpapers: value = count(kWallpaperTypes, std::size(kWallpaperTypes), 0); break;
        case Source::UpgradeLevel7: value = store->GetItemCount(profileId, kLevelledUpgradeType); break;
        default: break;
        }
        float p;
        if (row.id >= kWholePercentFrom)
            // In 64 bits: large lifetime totals must not wrap to a negative percentage.
            p = static_cast<float>(static_cast<int64_t>(value) * 100 / row.target);
        else
            p = static_cast<float>(value / row.target * 100.0);
        storeProgress(row.id, p);
    }
    if (reportNow && GameCenterController::HasInstance())
        for (int32_t i = 0; i < reachedObjectives->_size; ++i)
            GameCenterController::instance->QueueAchievement(
                store->GetObjectiveAchievementId(*static_cast<int32_t*>(covane::ListElementAddress(reachedObjectives, i))),
                kComplete);
    if (saveNow)
        store->Save();
    else
        savePending = true;
}

void RunController::FinishRunStats(bool saveNow, bool finishedRun)
{
    PlayerCharacter* character = GetPlayer();
    ProfileStore* store = RunProfileStore();
    if (character == nullptr || store == nullptr)
        Game::RaiseNullReference();
#ifndef NDEBUG
    if (debugCoinMultiplier)
        character->SetCoinsCollected(character->GetCoinsCollected() * 1000);
#endif
    store->RecordRunResult(static_cast<int32_t>(std::ceil(distance)), finishedRun);
    character->LoadUpgrades();
    UpdateAchievements(saveNow, false);
}

int32_t RunController::FindLeaderboardIndex(covane::String* leaderboardId)
{
    const int32_t n = leaderboardIds != nullptr ? static_cast<int32_t>(covane::ArrayLength(leaderboardIds)) : 0;
    for (int32_t i = 0; i < n && i < kLeaderboardCount; ++i)
    {
        auto* id = static_cast<covane::String*>(covane::ArrayGetObject(leaderboardIds, i));
        if (id != nullptr && leaderboardId != nullptr && covane::StringEquals(id, leaderboardId))
            return i;
    }
    return kLeaderboardCount;
}

void RunController::ApplyLoadedScore(ProfileRecord* record, covane::String* leaderboardId, int32_t value)
{
    if (record == nullptr)
        Game::RaiseNullReference();
    int32_t* stored = LeaderboardValue(record, FindLeaderboardIndex(leaderboardId));
    if (stored == nullptr)
    {
        const std::string text =
            kUnknownLeaderboard + (leaderboardId != nullptr ? covane::StringToUTF8(leaderboardId) : std::string());
        KemraEngine::Debug::LogWarningMessage(covane::StringNew(text.c_str()));
        return;
    }
    RaiseTo(*stored, value);
}

int32_t RunController::ApplyLoadedScores(covane::ListObject* scores)
{
    if (scores == nullptr || scores->_size == 0)
        return 0;
    ProfileStore* store = RunProfileStore();
    if (store == nullptr)
        Game::RaiseNullReference();
    ProfileRecord* record = store->GetProfile(ProfileSelection::GetCurrentProfileId());
    for (int32_t i = 0; i < scores->_size; ++i)
    {
        auto* score = *static_cast<LoadedScore**>(covane::ListElementAddress(scores, i));
        if (score != nullptr)
            ApplyLoadedScore(record, score->leaderboardId, static_cast<int32_t>(score->value));
    }
    return scores->_size;
}

void RunController::ClearReportQueue()
{
    // The game-service controller's pending reports are emptied only by its
    // own report, which the run end makes next.
    ProfileStore* store = RunProfileStore();
    if (store == nullptr)
        Game::RaiseNullReference();
    store->Save();
}

void RunController::ReportRunResults()
{
    if (!savePending)
        return;
    savePending = false;
    PlayerCharacter* character = GetPlayer();
    ProfileStore* store = RunProfileStore();
    if (character == nullptr || store == nullptr)
        Game::RaiseNullReference();
    const int32_t profileId = ProfileSelection::GetCurrentProfileId();
    if (autoRestart)
        AnalyticsTracker::LogValueEvent(character->GetCoinsCollected(), covane::StringNew(kTutorialValueName),
            covane::StringNew(kTutorialValueLabel), covane::StringNew(kResultsCategory), store->GetCoins(profileId));
    ClearReportQueue();
    const std::string scoreText = kResultsPrefix + std::to_string(character->GetRunScore());
    AnalyticsTracker::LogGameEvent(covane::StringNew(kResultsCategory), covane::StringNew(kResultsLabel),
        covane::StringNew(scoreText.c_str()), nullptr);
    AnalyticsTracker::Flush();
    ProfileRecord* record = store->GetProfile(profileId);
    int32_t values[kLeaderboardCount];
    for (int32_t i = 0; i < kLeaderboardCount; ++i)
        values[i] = *LeaderboardValue(record, i);
    if (!GameCenterController::IsPlayerAuthenticated())
        return;
    covane::Array* reported = covane::ArrayNew(covane::ClassFromFullName("System.Int32"), kLeaderboardCount);
    for (int32_t i = 0; i < kLeaderboardCount; ++i)
        reinterpret_cast<int32_t*>(covane::ArrayElements(reported))[i] = values[i];
    GameCenterController::instance->ReportScores(reported);
    GameCenterController::instance->ReportAchievements();
}

covane::String* RunController::GetLocalPlayerId()
{
    if (cachedPlayerId == nullptr)
        cachedPlayerId = covane::StringNew("");
    if (running && !finished)
        return cachedPlayerId;
    // The id stays empty until the game service signs a player in.
    // The controller holds the id the service gave at its sign-in, and asks
    // for this refresh just before it counts the player as signed in.
    if (GameCenterController::HasInstance() && GameCenterController::instance->localPlayerId != nullptr)
        localPlayerId = GameCenterController::instance->localPlayerId;
    if (localPlayerId != nullptr)
        cachedPlayerId = localPlayerId;
    return cachedPlayerId;
}

void RunController::SyncAchievementsFromGameCenter(covane::ListObject* achievements)
{
    ProfileStore* store = RunProfileStore();
    if (store == nullptr)
        Game::RaiseNullReference();
    const int32_t profileId = ProfileSelection::GetCurrentProfileId();
    bool* seen = reinterpret_cast<bool*>(covane::ArrayElements(objectiveSeen));
    // What this merge saw, not what an earlier one did.
    for (int32_t id = 0; id < kObjectiveCount; ++id)
        seen[id] = false;
    const auto local = [&](int32_t id) {
        ObjectiveProgress* entry = store->FindObjectiveProgress(profileId, id);
        return std::ceil(entry != nullptr ? entry->progress : 0.0f);
    };
    const int32_t n = achievements != nullptr ? achievements->_size : 0;
    for (int32_t i = 0; i < n; ++i)
    {
        auto* reported = *static_cast<LoadedAchievement**>(covane::ListElementAddress(achievements, i));
        if (reported == nullptr)
            continue;
        const int32_t id = store->ParseAchievementId(reported->identifier);
        if (id < 0 || id >= kObjectiveCount)
            continue;
        seen[id] = true;
        const float mine = local(id);
        if (mine == reported->percentComplete)
            continue;
        if (mine < reported->percentComplete)
        {
            store->SetObjectiveProgress(profileId, id, reported->percentComplete, true);
            continue;
        }
        if (GameCenterController::HasInstance())
            GameCenterController::instance->QueueAchievement(reported->identifier, mine);
        if (mine >= kComplete)
            ReachObjective(id, true);
    }
    if (!GameCenterController::HasInstance())
        return;
    GameCenterController* service = GameCenterController::instance;
    if (n != kObjectiveCount)
        for (int32_t id = 0; id < kObjectiveCount; ++id)
            if (!seen[id] && local(id) != 0.0f)
                service->QueueAchievement(store->GetObjectiveAchievementId(id), local(id));
    service->ReportAchievements();
}

void RunController::MaybeShowRatePrompt()
{
    if (!scoreMessageShown || !ratePromptObject)
        return;
    RatePrompt* prompt = ratePromptObject->GetComponent<RatePrompt>();
    if (prompt != nullptr && !prompt->HasRated())
        ShowRatePrompt();
}
