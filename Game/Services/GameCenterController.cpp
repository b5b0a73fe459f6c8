/*
 * Fetches achievements and leaderboard scores from the game service, hands them to the run
 * controller and sends the game's own results back. Three states, for achievements, category
 * titles and scores, record how far each has come: Update's steps make requests and apply results,
 * while the plugin's events, wired up by Subscribe, store what arrives or fails. Scores wait for
 * the titles and are loaded one category at a time. Until the matching state is Applied, score
 * reports are dropped and achievement progress stays queued. Construct must precede
 * RegisterInstance, whose Reset restarts the timer made there.
 */
#include "Game/Services/GameCenterController.h"

#include "Game/GameTime.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/Services/GameServicePlugin.h"
#include "Game/Services/RealtimeTimer.h"
#include "ScriptAPI/core/Debug.h"

GameCenterController* GameCenterController::instance = nullptr;

namespace
{
constexpr const char* kTitleListClass = "System.Collections.Generic.List`1<CategoryTitle>";
constexpr const char* kScoreListClass = "System.Collections.Generic.List`1<LoadedScore>";
constexpr const char* kAchievementListClass = "System.Collections.Generic.List`1<LoadedAchievement>";

// The countdowns lose one frame's time per step, and steps come once a
// second at most: a wait of `retryDelay` lasts retryDelay / delta steps.
bool CountDown(float& countdown)
{
    // With a delay of 10 and a frame time of 0.5, the twentieth step reaches 0 and returns true.
    // The countdown must be set again before the next wait, as the failure handlers do.
    countdown -= Game::GameTime::GetDeltaTime();
    if (countdown > 0.0f)
        return false;
    countdown = 0.0f;
    return true;
}

// Raises on a null list, so a caller never mistakes a missing list for an empty one.
int32_t Count(covane::ListObject* list)
{
    if (list == nullptr)
        Game::RaiseNullReference();
    return list->_size;
}

// The list stores references, so the element's address is read as a pointer to a pointer. T is not
// checked against the real class, and the result can be null.
template<class T>
T* At(covane::ListObject* list, int32_t index)
{
    return *static_cast<T**>(covane::ListElementAddress(list, index));
}

// The events and the handler methods that take them, in one table for
// Subscribe and Unsubscribe.
struct Subscription
{
    // add and remove must belong to the same event, or Unsubscribe would leave the handler
    // attached.
    void (*add)(covane::Delegate*);
    void (*remove)(covane::Delegate*);
    // Must name the same delegate type as the H given to Forward, which casts without a check.
    const char* handlerClass;
    // The method is found by this name, so it has to match an entry in the method table below.
    const char* method;
    // The number of parameters the method takes: 0 for OnPlayerAuthenticated, 1 for the list and
    // text handlers.
    int32_t parameters;
};

// Gives the plugin's differently typed add and remove functions one common signature, so that a
// single table can hold them all. The function is a template argument, so each pairing becomes its
// own plain function pointer.
template<class H, void (*F)(H*)>
void Forward(covane::Delegate* handler)
{
    F(static_cast<H*>(handler));
}

const Subscription kSubscriptions[] = {
    {&Forward<GameServiceHandler, &GameServicePlugin::add_PlayerAuthenticated>,
        &Forward<GameServiceHandler, &GameServicePlugin::remove_PlayerAuthenticated>, GameServiceHandler::kScriptTypeName,
        "OnPlayerAuthenticated", 0},
    {&Forward<GameServiceListHandler, &GameServicePlugin::add_AchievementsLoaded>,
        &Forward<GameServiceListHandler, &GameServicePlugin::remove_AchievementsLoaded>,
        GameServiceListHandler::kScriptTypeName, "OnAchievementsLoaded", 1},
    {&Forward<GameServiceTextHandler, &GameServicePlugin::add_AchievementsFailed>,
        &Forward<GameServiceTextHandler, &GameServicePlugin::remove_AchievementsFailed>,
        GameServiceTextHandler::kScriptTypeName, "OnAchievementsFailed", 1},
    {&Forward<GameServiceListHandler, &GameServicePlugin::add_CategoryTitlesLoaded>,
        &Forward<GameServiceListHandler, &GameServicePlugin::remove_CategoryTitlesLoaded>,
        GameServiceListHandler::kScriptTypeName, "OnCategoryTitlesLoaded", 1},
    {&Forward<GameServiceTextHandler, &GameServicePlugin::add_CategoryTitlesFailed>,
        &Forward<GameServiceTextHandler, &GameServicePlugin::remove_CategoryTitlesFailed>,
        GameServiceTextHandler::kScriptTypeName, "OnCategoryTitlesFailed", 1},
    {&Forward<GameServiceListHandler, &GameServicePlugin::add_ScoresLoaded>,
        &Forward<GameServiceListHandler, &GameServicePlugin::remove_ScoresLoaded>, GameServiceListHandler::kScriptTypeName,
        "OnScoresLoaded", 1},
    {&Forward<GameServiceTextHandler, &GameServicePlugin::add_ScoresFailed>,
        &Forward<GameServiceTextHandler, &GameServicePlugin::remove_ScoresFailed>, GameServiceTextHandler::kScriptTypeName,
        "OnScoresFailed", 1},
};
}

// Sets up what the other methods use without a null check: the timer, the list of retrieved scores
// and the queue of pending achievements.
void GameCenterController::Construct()
{
    syncTimer = RealtimeTimer::New(1.0f);
    retryDelay = 10.0f;
    retrievedScores = covane::ListNew(covane::ClassFromFullName(kScoreListClass));
    pendingAchievements = static_cast<AchievementProgressMap*>(
        covane::NewObject(covane::ClassFromFullName(AchievementProgressMap::kScriptTypeName)));
}

void GameCenterController::RegisterInstance()
{
    instance = this;
    Reset();
}

void GameCenterController::Reset()
{
    // A new list instead of a cleared one, so a list already handed to the run controller is not
    // changed by this. Queued achievements are kept.
    retrievedScores = covane::ListNew(covane::ClassFromFullName(kScoreListClass));
    loadedAchievements = nullptr;
    categoryTitles = nullptr;
    achievementState = kAchievementsDue;
    scoreState = kScoresDue;
    titlesState = kTitlesDue;
    syncTimer->Restart();
}

// Puts the three states back to Due but, unlike Reset, keeps the lists already loaded and does not
// touch the timer.
void GameCenterController::RestartAndAuthenticate()
{
    achievementState = kAchievementsDue;
    scoreState = kScoresDue;
    titlesState = kTitlesDue;
    if (GameServicePlugin::IsAvailable())
        GameServicePlugin::Authenticate();
}

void GameCenterController::Subscribe()
{
    for (const Subscription& entry : kSubscriptions)
        entry.add(GameServicePlugin::NewHandler(entry.handlerClass, this, entry.method, entry.parameters));
}

// Builds new handler objects from the same table rows instead of keeping those made by Subscribe,
// so removal has to match them by target and method, not by address.
void GameCenterController::Unsubscribe()
{
    for (const Subscription& entry : kSubscriptions)
        entry.remove(GameServicePlugin::NewHandler(entry.handlerClass, this, entry.method, entry.parameters));
}

void GameCenterController::Update()
{
    // A missing run controller raises here; the later steps only skip their work when it is not
    // live.
    RunController* run = Game::LiveOrRaise(RunController::Instance);
    // Nothing is synchronised in the middle of a run. A run that is over no longer blocks it, even
    // if running is still set.
    if (run->running && !run->runOver)
        return;
    // Asked before the plugin, so the service is not queried on every frame.
    if (!syncTimer->Elapsed())
        return;
    if (!GameServicePlugin::IsAvailable() || !GameServicePlugin::IsAuthenticated())
        return;
    if (achievementState != kAchievementsApplied)
        SyncAchievements();
    if (scoreState != kScoresApplied)
        SyncScores();
}

void GameCenterController::SyncAchievements()
{
    // Requests are made only while no loaded list is held.
    if (loadedAchievements == nullptr)
    {
        // The countdown runs only in the Failed state. When it ends, the state becomes Due and the
        // request below goes out in the same step.
        if (achievementState == kAchievementsFailed && CountDown(achievementRetryCountdown))
            achievementState = kAchievementsDue;
        if (achievementState == kAchievementsDue)
        {
            GameServicePlugin::LoadAchievements();
            achievementState = kAchievementsRequested;
        }
    }
    // Without a live run controller the state stays Loaded, and the next step tries again.
    if (achievementState == kAchievementsLoaded && Game::IsLive(RunController::Instance))
    {
        RunController::Instance->SyncAchievementsFromGameCenter(loadedAchievements);
        // Set before ReportAchievements is called, since that returns at once in any other state.
        achievementState = kAchievementsApplied;
        // The merge ends on a report, made while the state was still 3 and
        // so held back: what it queued goes out now.
        ReportAchievements();
    }
}

void GameCenterController::SyncScores()
{
    // Once the scores are retrieved, titles are no longer needed and this whole part is skipped.
    if (scoreState == kScoresDue || scoreState == kScoresRequested || scoreState == kScoresFailed)
    {
        switch (titlesState)
        {
            case kTitlesDue:
                GameServicePlugin::LoadCategoryTitles();
                titlesState = kTitlesRequested;
                break;
            case kTitlesFailed:
                // Only the state changes here; the new titles request goes out on the next step,
                // unlike the retries of scores and achievements.
                if (CountDown(titlesRetryCountdown))
                    titlesState = kTitlesDue;
                break;
            case kTitlesLoaded:
                if (categoryTitles == nullptr || categoryTitles->_size == 0)
                {
                    KemraEngine::Debug::Log(covane::StringNew(kTextNoLeaderboards));
                    return;
                }
                // A failed score request is repeated for the same category, because categoryIndex
                // moves on only in OnScoresLoaded.
                if (scoreState == kScoresFailed && CountDown(scoreRetryCountdown))
                    scoreState = kScoresDue;
                if (scoreState == kScoresDue)
                {
                    if (categoryIndex >= categoryTitles->_size)
                    {
                        KemraEngine::Debug::LogErrorMessage(covane::StringNew(kTextCategoryIndexInvalid));
                        return;
                    }
                    auto* title = At<CategoryTitle>(categoryTitles, categoryIndex);
                    if (title == nullptr)
                        Game::RaiseNullReference();
                    GameServicePlugin::LoadScores(title->identifier);
                    // Keeps later steps from asking again while the answer is pending;
                    // OnScoresLoaded or OnScoresFailed ends this state.
                    scoreState = kScoresRequested;
                }
                break;
            default:
                break;
        }
    }
    if (scoreState == kScoresRetrieved && Game::IsLive(RunController::Instance))
    {
        // Hands over the collected results of all categories in one call, then opens the way for
        // ReportScores.
        RunController::Instance->ApplyLoadedScores(retrievedScores);
        scoreState = kScoresApplied;
    }
}

void GameCenterController::OnPlayerAuthenticated()
{
    // Remembered so that HasPlayerChanged can later tell whether another player has signed in.
    localPlayerId = GameServicePlugin::GetLocalPlayerId();
    if (RunController* run = RunController::Instance)
        run->GetLocalPlayerId();
    playerAuthenticated = true;
}

void GameCenterController::OnAchievementsLoaded(covane::Object* achievementsObject)
{
    auto* achievements = static_cast<covane::ListObject*>(achievementsObject);
    // Raises before anything is stored, so a null list leaves the state as it was.
    if (achievements == nullptr)
        Game::RaiseNullReference();
    // Only kept here; SyncAchievements passes the list on at a later step, outside a run.
    loadedAchievements = achievements;
    achievementState = kAchievementsLoaded;
}

void GameCenterController::OnAchievementsFailed(covane::String*)
{
    achievementState = kAchievementsFailed;
    // Each failure starts a full wait again, at the value retryDelay has at that moment.
    achievementRetryCountdown = retryDelay;
}

void GameCenterController::OnCategoryTitlesLoaded(covane::Object* titlesObject)
{
    auto* titles = static_cast<covane::ListObject*>(titlesObject);
    // Stored before the null test, so a null answer also discards titles from an earlier load.
    categoryTitles = titles;
    if (titles == nullptr)
    {
        // A null list is treated as a failure and leads to a new request after the wait; an empty
        // list counts as loaded and is dealt with in SyncScores.
        OnCategoryTitlesFailed(nullptr);
        return;
    }
    titlesState = kTitlesLoaded;
}

void GameCenterController::OnCategoryTitlesFailed(covane::String*)
{
    titlesState = kTitlesFailed;
    titlesRetryCountdown = retryDelay;
}

// Keeps at most one entry of the answer, the one with the highest value, and then either moves to
// the next category or declares the scores complete.
void GameCenterController::OnScoresLoaded(covane::Object* scoresObject)
{
    auto* scores = static_cast<covane::ListObject*>(scoresObject);
    const int32_t n = Count(scores);
    LoadedScore* chosen = nullptr;
    // Starting at -1 lets a value of 0 win, while anything below -1 is never chosen. For 30, 50,
    // 50 the third entry is kept.
    int32_t best = -1;
    for (int32_t i = 0; i < n; ++i)
    {
        LoadedScore* entry = At<LoadedScore>(scores, i);
        if (entry == nullptr)
            Game::RaiseNullReference();
        // The later of equal values wins; the best so far is kept in 32 bits.
        if (entry->value >= best)
        {
            best = static_cast<int32_t>(entry->value);
            chosen = entry;
        }
    }
    // An empty answer adds nothing but still moves on to the next category.
    if (chosen != nullptr)
        covane::ListAdd(retrievedScores, &chosen);
    // With three titles, indexes 0 and 1 lead to another request and index 2 ends the round. The
    // request itself is left to the next step of SyncScores.
    if (categoryIndex < Count(categoryTitles) - 1)
    {
        ++categoryIndex;
        scoreState = kScoresDue;
    }
    else
        scoreState = kScoresRetrieved;
}

void GameCenterController::OnScoresFailed(covane::String*)
{
    scoreState = kScoresFailed;
    scoreRetryCountdown = retryDelay;
}

bool GameCenterController::HasInstance()
{
    return Game::IsLive(instance);
}

bool GameCenterController::IsPlayerAuthenticated()
{
    return HasInstance() && instance->playerAuthenticated;
}

void GameCenterController::ReportScores(covane::Array* values)
{
    // Comes before the null check, so early calls are ignored whatever they pass.
    if (scoreState != kScoresApplied)
        return;
    if (values == nullptr)
        Game::RaiseNullReference();
    // An array of any other length is ignored as a whole, without an error.
    if (covane::ArrayLength(values) != static_cast<size_t>(kLeaderboardCount))
        return;
    covane::Array* ids = Game::LiveOrRaise(RunController::Instance)->leaderboardIds;
    const int32_t* scores = reinterpret_cast<const int32_t*>(covane::ArrayElements(values));
    for (int32_t i = 0; i < kLeaderboardCount; ++i)
    {
        // A score of 0 is not sent. The ids are checked only after this, so an array of zeros
        // needs none.
        if (scores[i] == 0)
            continue;
        if (ids == nullptr)
            Game::RaiseNullReference();
        // scores[i] belongs to ids[i], so the id array must reach at least as far as the last
        // score that is not 0.
        if (static_cast<size_t>(i) >= covane::ArrayLength(ids))
            covane::RaiseNew("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
        GameServicePlugin::ReportScore(static_cast<covane::String*>(covane::ArrayGetObject(ids, i)), scores[i]);
    }
}

// Keeps the highest percentage per identifier: after 40, a 25 changes nothing and a 60 replaces
// it. Nothing is sent until ReportAchievements runs.
void GameCenterController::QueueAchievement(covane::String* identifier, float percent)
{
    const int32_t index = covane::DictionaryFind(pendingAchievements, &identifier);
    if (index < 0)
    {
        covane::DictionaryAdd(pendingAchievements, &identifier, &percent);
        return;
    }
    // A reference into the map's value array, so the assignment below updates the entry in place.
    float& pending = reinterpret_cast<float*>(covane::ArrayElements(pendingAchievements->_values))[index];
    if (percent > pending)
        pending = percent;
}

void GameCenterController::ReportAchievements()
{
    // Returning here keeps the queue; SyncAchievements calls again once the loaded achievements
    // have been merged.
    if (achievementState != kAchievementsApplied)
        return;
    // Keys and values are parallel arrays filled from 0 to _count - 1, so the same index gives an
    // identifier and its percentage.
    for (int32_t i = 0; i < pendingAchievements->_count; ++i)
        GameServicePlugin::ReportAchievement(
            static_cast<covane::String*>(covane::ArrayGetObject(pendingAchievements->_keys, static_cast<size_t>(i))),
            reinterpret_cast<float*>(covane::ArrayElements(pendingAchievements->_values))[i]);
    // Clears the queue whatever becomes of the reports, since no result is looked at here. Working
    // from the last entry keeps the remaining ones packed from index 0.
    while (pendingAchievements->_count > 0)
        covane::DictionaryRemoveAt(pendingAchievements, pendingAchievements->_count - 1);
}

// Also updates the stored id, so a change is reported once and the next call returns false until
// the player changes again.
bool GameCenterController::HasPlayerChanged()
{
    covane::String* current = GameServicePlugin::GetLocalPlayerId();
    // Two null ids count as the same player, and one null against a real id counts as a change.
    // StringEquals is reached only with both present.
    const bool same = current == nullptr ? localPlayerId == nullptr
                                         : localPlayerId != nullptr && covane::StringEquals(current, localPlayerId);
    if (same)
        return false;
    localPlayerId = current;
    return true;
}

void GameCenterController::Authenticate()
{
    KemraEngine::Debug::Log(covane::StringNew(kTextAuthenticating));
    if (GameServicePlugin::IsAvailable())
        GameServicePlugin::Authenticate();
}

// Despite its name it queues achievement progress, not a leaderboard score. A null id or the lack
// of a live instance drops the call without an error.
void GameCenterController::ReportScore(covane::String* achievementId, float progress)
{
    if (achievementId != nullptr && HasInstance())
        instance->QueueAchievement(achievementId, progress);
}

float GameCenterController::PendingPercent(covane::String* identifier)
{
    const int32_t index = covane::DictionaryFind(pendingAchievements, &identifier);
    // -1 means that nothing is queued, which keeps it apart from a queued 0 percent.
    return index >= 0 ? reinterpret_cast<float*>(covane::ArrayElements(pendingAchievements->_values))[index] : -1.0f;
}

// The object is created through its script class, not with C++ new, so LoadedScore must be
// declared to the runtime under kScriptTypeName.
LoadedScore* LoadedScore::New(covane::String* leaderboardId, int64_t value)
{
    auto* score = static_cast<LoadedScore*>(covane::NewObject(covane::ClassFromFullName(kScriptTypeName)));
    score->leaderboardId = leaderboardId;
    score->value = value;
    return score;
}

LoadedAchievement* LoadedAchievement::New(covane::String* identifier, float percentComplete)
{
    auto* entry = static_cast<LoadedAchievement*>(covane::NewObject(covane::ClassFromFullName(kScriptTypeName)));
    entry->identifier = identifier;
    entry->percentComplete = percentComplete;
    return entry;
}

namespace
{
using namespace covane;

// List fields carry their full type name, because ListObject alone does not tell the element type.
constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(GameCenterController, instance, kFieldPublic),
    COVANE_FIELD(GameCenterController, syncTimer, kFieldPrivate),
    COVANE_FIELD(GameCenterController, playerAuthenticated, kFieldPublic),
    COVANE_FIELD(GameCenterController, achievementRetryCountdown, kFieldPrivate),
    COVANE_FIELD(GameCenterController, scoreRetryCountdown, kFieldPrivate),
    COVANE_FIELD(GameCenterController, titlesRetryCountdown, kFieldPrivate),
    COVANE_FIELD(GameCenterController, retryDelay, kFieldPublic),
    COVANE_FIELD_TYPED(GameCenterController, categoryTitles, kTitleListClass, kFieldPrivate),
    COVANE_FIELD(GameCenterController, achievementState, kFieldPublic),
    COVANE_FIELD(GameCenterController, scoreState, kFieldPublic),
    COVANE_FIELD(GameCenterController, titlesState, kFieldPublic),
    COVANE_FIELD(GameCenterController, localPlayerId, kFieldPrivate),
    COVANE_FIELD_TYPED(GameCenterController, retrievedScores, kScoreListClass, kFieldPrivate),
    COVANE_FIELD_TYPED(GameCenterController, loadedAchievements, kAchievementListClass, kFieldPrivate),
    COVANE_FIELD(GameCenterController, categoryIndex, kFieldPrivate),
    COVANE_FIELD(GameCenterController, pendingAchievements, kFieldPrivate),
};
// RegisterInstance and RestartAndAuthenticate appear twice: privately as Awake and Start for the
// engine, and publicly under their own names for scripts. Subscribe and Unsubscribe are reachable
// only as OnEnable and OnDisable. The private On... handlers must stay listed, because
// kSubscriptions refers to them by name.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GameCenterController::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("Awake", &GameCenterController::RegisterInstance, kMethodPrivate),
    COVANE_METHOD(GameCenterController, RegisterInstance, kMethodPublic),
    COVANE_METHOD(GameCenterController, Reset, kMethodPublic),
    COVANE_METHOD_NAMED("Start", &GameCenterController::RestartAndAuthenticate, kMethodPrivate),
    COVANE_METHOD(GameCenterController, RestartAndAuthenticate, kMethodPublic),
    COVANE_METHOD_NAMED("OnEnable", &GameCenterController::Subscribe, kMethodPrivate),
    COVANE_METHOD_NAMED("OnDisable", &GameCenterController::Unsubscribe, kMethodPrivate),
    COVANE_METHOD(GameCenterController, Update, kMethodPrivate),
    COVANE_METHOD(GameCenterController, OnApplicationPause, kMethodPrivate),
    COVANE_METHOD(GameCenterController, OnApplicationFocus, kMethodPrivate),
    COVANE_METHOD(GameCenterController, OnLevelWasLoaded, kMethodPrivate),
    COVANE_METHOD(GameCenterController, OnPlayerAuthenticated, kMethodPrivate),
    COVANE_METHOD(GameCenterController, OnAchievementsLoaded, kMethodPrivate),
    COVANE_METHOD(GameCenterController, OnAchievementsFailed, kMethodPrivate),
    COVANE_METHOD(GameCenterController, OnCategoryTitlesLoaded, kMethodPrivate),
    COVANE_METHOD(GameCenterController, OnCategoryTitlesFailed, kMethodPrivate),
    COVANE_METHOD(GameCenterController, OnScoresLoaded, kMethodPrivate),
    COVANE_METHOD(GameCenterController, OnScoresFailed, kMethodPrivate),
    COVANE_METHOD(GameCenterController, SyncAchievements, kMethodPrivate),
    COVANE_METHOD(GameCenterController, SyncScores, kMethodPrivate),
    COVANE_METHOD(GameCenterController, HasInstance, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameCenterController, ReportScores, kMethodPublic),
    COVANE_METHOD(GameCenterController, QueueAchievement, kMethodPublic),
    COVANE_METHOD(GameCenterController, ReportAchievements, kMethodPublic),
    COVANE_METHOD(GameCenterController, HasPlayerChanged, kMethodPublic),
    COVANE_METHOD(GameCenterController, Authenticate, kMethodPublic | kMethodStatic),
    COVANE_METHOD(GameCenterController, ReportScore, kMethodPublic | kMethodStatic),
};
constexpr FieldDef kScoreFields[] = {
    COVANE_FIELD(LoadedScore, leaderboardId, kFieldPublic),
    COVANE_FIELD(LoadedScore, value, kFieldPublic),
};
constexpr FieldDef kAchievementFields[] = {
    COVANE_FIELD(LoadedAchievement, identifier, kFieldPublic),
    COVANE_FIELD(LoadedAchievement, percentComplete, kFieldPublic),
};
// The two result classes hold fields only and are sealed; their New functions are for C++ callers
// and are not registered.
KEMRA_GAME_CLASS(LoadedScoreClass, WithFields(Game::DeclareGameClass("LoadedScore", "System.Object",
    kTypePublic | kTypeSealed, sizeof(LoadedScore)), kScoreFields))
KEMRA_GAME_CLASS(LoadedAchievementClass, WithFields(Game::DeclareGameClass("LoadedAchievement", "System.Object",
    kTypePublic | kTypeSealed, sizeof(LoadedAchievement)), kAchievementFields))
KEMRA_GAME_CLASS(GameCenterControllerClass, With(Game::DeclareGameClass("GameCenterController",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(GameCenterController)), kFields, kMethods))
}
