/*
 * Carries out the game service requests of scripts and brings the results back to them. A request
 * typically checks that GameKit's classes are there and starts work on GKService; the completion
 * moves to the main thread through OnMainThread, fills records and calls the script directly or
 * through the pending queue. Pictures follow their records one at a time, and a shared batch count
 * finds the last. Single-instance state sits in GameCenterGlobals, while a leaderboard's state
 * sits in its handle's slot. A leaderboard is created first, then given its owner, then its
 * scopes, which start the load.
 */
#include "Runtime/iOS/GameCenterPlatform.h"

#include <ctime>
#include <map>
#include <set>
#include <utility>

#include "Classes/Kemra/KemraShellServices.h"
#include "Platform/GameKit/GKFramework.h"
#include "Platform/GameKit/GKService.h"
#include "Platform/UIKit/UIViewController.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/MainThreadCallbackQueue.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/iOS/GameCenterCallbacks.h"
#include "Runtime/iOS/GameCenterScripts.h"

// Held by a shared pointer apart from the handle, so that a players' load can keep a weak
// reference and notice that the leaderboard was disposed or replaced meanwhile.
struct GcLeaderboardHandle::Slot
{
    GKLeaderboardPtr leaderboard;
    // A leaderboard of chosen players waits for their load; the scopes and
    // the scores load asked meanwhile are applied once it exists.
    bool waitingForPlayers = false;
    bool scopesPending = false;
    std::string identifier;
    // Starting values; GcLeaderboardSetScopes overwrites them before they reach the service.
    int rangeStart = 1;
    int rangeLength = 10;
    int playerScope = 0;
    int timeScope = 2;
    // A copy of the handle's own GC handle. The slot does not free it; GcLeaderboardClearHandle
    // and GcLeaderboardSetOwner do.
    ScriptingGCHandle owner = 0;
};

namespace
{
constexpr int kEmptyTextureSize = 76;
constexpr int kFriendsCondition = 1;
constexpr int kUsersCondition = 0;

// "GKLocalPlayer" must stay last: LoadGameKitFramework judges success by the last entry.
const char* const kGameKitClassNames[] = {"GKLeaderboardViewController", "GKScore", "GKAchievement",
    "GKAchievementDescription", "GKLeaderboard", "GKPlayer", "GKAchievementViewController",
    "GKGameCenterViewController", "GKLocalPlayer"};
constexpr int kGameKitClassCount = sizeof(kGameKitClassNames) / sizeof(kGameKitClassNames[0]);

// Lives in one static object, so the addresses of its fields stay good for callbacks that keep
// them.
struct GameCenterGlobals
{
    bool gameKitLoaded = false;
    const GKClass* classes[kGameKitClassCount] = {};
    GameCenterPlatformState* state = nullptr;
    bool showCompletionBanner = false;
    // Remembers that focus was taken away for the sign-in view, so that it is given back once.
    bool signInViewShown = false;
    // Kept apart from the map, because a player without achievements has a loaded but empty cache.
    bool haveAchievementCache = false;
    std::map<std::string, GKAchievementPtr> achievementCache;
    // Not null while that view is up, which stops a second one from opening.
    GKGameCenterViewController* achievementsView = nullptr;
    GKGameCenterViewController* leaderboardsView = nullptr;
};

GameCenterGlobals& Globals()
{
    static GameCenterGlobals s_Globals;
    return s_Globals;
}

GKService& Service()
{
    return GKService::Shared();
}

// A completion's work runs where scripts, textures and the wrappers' state
// live: at once on the main thread, else queued for it in arrival order.
template<class F>
void OnMainThread(F work)
{
    // With no queue to post to, the work runs at once on the calling thread.
    MainThreadCallbackQueue* queue = GetMainThreadCallbackQueue();
    if (CurrentThreadIsMainThread() || queue == nullptr)
        work();
    else
        queue->PostFunction(std::move(work));
}

bool IsAvailable()
{
    // The local player's class stands for the whole framework; asking for it loads GameKit if
    // nobody has tried yet.
    return GetGameKitClass("GKLocalPlayer") != nullptr;
}

bool ClassResponds(const char* className, GKSelector selector)
{
    const GKClass* klass = GetGameKitClass(className);
    // A missing class counts as not responding, which sends callers down the older route.
    return klass != nullptr && klass->RespondsTo(selector);
}

Texture2D* TextureFromPhotoResult(const GKImagePtr& image, const GKErrorPtr& error)
{
    // Without an error a missing image gives null, which PhotoTexture turns into a texture of no
    // size. With an error it gives the 76 by 76 placeholder. An image that did arrive is used in
    // both cases.
    if (error == nullptr)
        return image != nullptr ? GameCenterTextureFromImage(image) : nullptr;
    return image != nullptr ? GameCenterTextureFromImage(image) : GameCenterEmptyTexture();
}

// Without an error and without an image the service's conversion gives a
// texture of no size.
Texture2D* PhotoTexture(const GKImagePtr& image, const GKErrorPtr& error)
{
    if (Texture2D* texture = TextureFromPhotoResult(image, error))
        return texture;
    Texture2D* texture = Texture2D::CreateFromCode();
    if (texture != nullptr)
        texture->InitTexture(0, 0, kTexFormatARGB32, 0, 1, 1);
    return texture;
}

const char* ErrorText(const GKErrorPtr& error)
{
    // The text belongs to the error object, so use it while the error is alive.
    return error != nullptr ? error->localizedDescription.c_str() : "";
}

// A date as the platform describes one: "2026-12-16 14:00:00 +0000".
std::string DescribeDate(double secondsSince1970)
{
    // The cast drops the fraction: 1.9 becomes 1, which reads "1970-01-01 00:00:01 +0000".
    const time_t seconds = (time_t)secondsSince1970;
    struct tm parts;
    gmtime_r(&seconds, &parts);
    // A four-digit year needs 25 characters and the terminator.
    char text[40];
    strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// ---- Players ----

struct PlayerBatch
{
    int condition;
    size_t total;
    // Counted inside OnMainThread work, so it needs no lock while the main thread's queue exists.
    size_t finished;
};

// The two script methods differ in shape: the friends one takes a flag, the users one takes no
// argument.
void TriggerUsersOrFriendsCallback(int condition)
{
    if (condition == kFriendsCondition)
        GameCenterQueuePendingCallback("TriggerFriendsCallbackWrapper", 1);
    else
        GameCenterQueuePendingCallback("TriggerUsersCallbackWrapper");
}

// Hands the players to the script in two passes: first each profile with a placeholder picture,
// then each photo by the same index when it arrives. The end is signalled after the last photo,
// not after the last profile.
template<class FriendTest>
void ProcessUsers(const std::vector<GKPlayerPtr>& players, int condition, FriendTest isFriend)
{
    const bool friends = condition == kFriendsCondition;
    const size_t count = players.size();
    // Sent before the entries, which are then set by index from 0 to count - 1.
    CallGameCenterScript(friends ? "ClearFriends" : "ClearUsers", GameCenterArgument::Int((int32_t)count));
    // Without players no photo would ever arrive to end the batch, so the end is signalled here.
    if (count == 0)
    {
        TriggerUsersOrFriendsCallback(condition);
        return;
    }
    // Each batch counts its own photos: overlapping batches end each in turn.
    std::shared_ptr<PlayerBatch> batch = std::make_shared<PlayerBatch>(PlayerBatch{condition, count, 0});
    for (size_t i = 0; i < count; ++i)
    {
        const GKPlayerPtr& player = players[i];
        GcUserProfileRecord record;
        record.userName = player->alias;
        record.userID = player->playerID;
        // The test runs within this loop and not in the photo completions, so it may refer to the
        // caller's local data.
        record.isFriend = isFriend(*player);
        record.image = GameCenterEmptyTexture();
        // The record lives for this pass of the loop, so its address is good just for the call.
        CallGameCenterScript(friends ? "SetFriends" : "SetUser", GameCenterArgument::UserProfile(&record),
            GameCenterArgument::Int((int32_t)i));
        // Batch and index are captured by value, because the photo may arrive after this function
        // has returned. The total was fixed beforehand, so a photo that arrives at once cannot end
        // the batch early.
        Service().LoadPhoto(player, GKService::kPhotoSizeSmall, [batch, i](GKImagePtr image, GKErrorPtr error) {
            OnMainThread([batch, i, image, error] {
                Texture2D* texture = PhotoTexture(image, error);
                const bool friendsBatch = batch->condition == kFriendsCondition;
                CallGameCenterScript(friendsBatch ? "SetFriendImage" : "SetUserImage",
                    GameCenterArgument::Texture(texture), GameCenterArgument::Int((int32_t)i));
                // A failed photo counts as well, or the batch would not end. With three players
                // the third photo to arrive triggers the callback, whichever index it has.
                if (++batch->finished == batch->total)
                    TriggerUsersOrFriendsCallback(batch->condition);
            });
        });
    }
}

void ProcessWithAlwaysFriends(const std::vector<GKPlayerPtr>& players)
{
    ProcessUsers(players, kFriendsCondition, [](const GKPlayer&) { return true; });
}

void ProcessNonFriendUsers(const std::vector<GKPlayerPtr>& players, const std::vector<GKPlayerPtr>& friends)
{
    // Friends are matched by player ID, as the two loads need not return the same objects.
    std::set<std::string> friendIDs;
    for (const GKPlayerPtr& known : friends)
        friendIDs.insert(known->playerID.value);
    ProcessUsers(players, kUsersCondition,
        [&friendIDs](const GKPlayer& player) { return friendIDs.count(player.playerID.value) != 0; });
}

void OnPlayersLoaded(const std::vector<GKPlayerPtr>& players, const GKErrorPtr& error, int condition)
{
    // Nothing to show: the end is signalled without clearing or setting entries.
    if (error != nullptr || players.empty())
    {
        TriggerUsersOrFriendsCallback(condition);
        return;
    }
    if (condition == kFriendsCondition)
    {
        ProcessWithAlwaysFriends(players);
        return;
    }
    // Without the newer friends load, the player's own isFriend flag has to do.
    if (!ClassResponds("GKLocalPlayer", kGKSelectorLoadFriendPlayers))
    {
        ProcessUsers(players, kUsersCondition, [](const GKPlayer& player) { return player.isFriend; });
        return;
    }
    Service().LoadFriendPlayers([players](std::vector<GKPlayerPtr> friends, GKErrorPtr friendsError) {
        OnMainThread([players, friends, friendsError] {
            // If the friends cannot be loaded, the users are still delivered, with nobody marked
            // as a friend.
            ProcessNonFriendUsers(players, friendsError != nullptr ? std::vector<GKPlayerPtr>() : friends);
        });
    });
}

void LoadUserIds(const std::vector<std::string>& identifiers, int condition)
{
    // An empty request is answered without asking the service.
    if (identifiers.empty())
    {
        TriggerUsersOrFriendsCallback(condition);
        return;
    }
    Service().LoadPlayers(identifiers, [condition](std::vector<GKPlayerPtr> players, GKErrorPtr error) {
        OnMainThread([players, error, condition] { OnPlayersLoaded(players, error, condition); });
    });
}

// ---- Authentication ----

void HandleAuthenticationResult(UIViewController* viewController, const GKErrorPtr& error)
{
    // May run more than once for one sign-in: with a view controller when the player has to act,
    // and with null when there is an outcome.
    GameCenterGlobals& globals = Globals();
    UIViewController* root = KemraGetRootViewController();
    if (viewController != nullptr)
    {
        if (root != nullptr)
            root->PresentViewController(viewController, true);
        globals.signInViewShown = true;
        // Paired with the notification further down, which runs if signInViewShown was set here.
        NotifyApplicationFocus(false);
        return;
    }
    if (globals.signInViewShown)
    {
        if (root != nullptr)
            root->DismissViewController(true);
        NotifyApplicationFocus(true);
        globals.signInViewShown = false;
    }
    (void)error;
    // The local player's state decides the outcome; the error is not consulted.
    const GKLocalPlayer local = Service().GetLocalPlayer();
    if (!local.authenticated)
    {
        GameCenterQueuePendingCallback("AuthenticateCallbackWrapper", 0);
        return;
    }
    // The photo load takes a shared player, so the local one is copied.
    GKPlayerPtr player = std::make_shared<const GKPlayer>(local);
    // Success is reported once the photo has been handled, so userImage is already set when
    // scripts hear of it. A failed photo still reports success with a substitute texture.
    Service().LoadPhoto(player, GKService::kPhotoSizeSmall, [](GKImagePtr image, GKErrorPtr photoError) {
        OnMainThread([image, photoError] {
            Texture2D* texture = PhotoTexture(image, photoError);
            // An ID is stored instead of a pointer, so GameCenterGetUserImage can tell when the
            // texture has been destroyed. Zero means none.
            GameCenterGetPlatform()->userImage = texture != nullptr ? texture->GetInstanceID() : 0;
            GameCenterQueuePendingCallback("AuthenticateCallbackWrapper", 1);
        });
    });
}

// ---- Achievements ----

GcAchievementRecord MakeAchievementRecord(const GKAchievement& achievement)
{
    GcAchievementRecord record;
    record.identifier = achievement.identifier;
    record.percentCompleted = achievement.percentComplete;
    record.completed = achievement.completed;
    record.hidden = achievement.hidden;
    record.lastReportedDate = (int32_t)achievement.lastReportedDate;
    return record;
}

// Replaces the whole cache. The map shares the service's achievement objects, so
// ReportProgressWithCache changes these same objects. Of two entries with the same identifier the
// later one stays.
void BuildAchievementCache(const std::vector<GKAchievementPtr>& achievements)
{
    GameCenterGlobals& globals = Globals();
    globals.achievementCache.clear();
    for (const GKAchievementPtr& achievement : achievements)
        globals.achievementCache[achievement->identifier.value] = achievement;
    // Set even for an empty list, so that later reports do not load again.
    globals.haveAchievementCache = true;
}

void OnAchievementsLoaded(const std::vector<GKAchievementPtr>& achievements, const GKErrorPtr& error)
{
    std::vector<GcAchievementRecord> records;
    // Scripts get their callback on failure too, with an empty list, and the cache stays as it
    // was.
    if (error != nullptr)
    {
        ConsolePrintf("Failed to load achievements %s\n", ErrorText(error));
        CallGameCenterScript("AchievementCallbackWrapper", GameCenterArgument::Achievements(&records));
        return;
    }
    // Loading for a script also fills the cache, which spares the next progress report its own
    // load.
    BuildAchievementCache(achievements);
    records.reserve(achievements.size());
    for (size_t i = 0; i < achievements.size(); ++i)
    {
        const GKAchievement& achievement = *achievements[i];
        ConsolePrintf("Nr %d: %s - %d - %s\n", (int)i, achievement.identifier.value.c_str(),
            achievement.completed ? 1 : 0, DescribeDate(achievement.lastReportedDate).c_str());
        records.push_back(MakeAchievementRecord(achievement));
    }
    CallGameCenterScript("AchievementCallbackWrapper", GameCenterArgument::Achievements(&records));
}

// Needs the cache to be loaded. It answers the script through the queue, whether the report is
// turned down here or sent.
void ReportProgressWithCache(const std::string& identifier, double progress)
{
    GameCenterGlobals& globals = Globals();
    GKAchievementPtr achievement;
    auto cached = globals.achievementCache.find(identifier);
    if (cached != globals.achievementCache.end())
    {
        achievement = cached->second;
        // Progress may only rise. With 50 cached, a report of 40 or 50 is answered with 0 and not
        // sent, while 60 goes out; once at 100, nothing more is sent.
        if (achievement->percentComplete >= 100.0 || progress <= achievement->percentComplete)
        {
            GameCenterQueuePendingCallback("ProgressCallbackWrapper", 0);
            return;
        }
    }
    else
    {
        achievement = std::make_shared<GKAchievement>();
        achievement->identifier = GKText(identifier);
        // Entered before the service replies, so that the next report for this identifier is
        // measured against this one.
        globals.achievementCache[identifier] = achievement;
    }
    // Takes the banner setting in force at the time of the report.
    achievement->showsCompletionBanner = globals.showCompletionBanner;
    achievement->percentComplete = progress;
    Service().ReportAchievements({achievement}, [](GKErrorPtr error) {
        // Queued straight from the service's thread; the queue has its own lock and no script runs
        // here.
        GameCenterQueuePendingCallback("ProgressCallbackWrapper", error == nullptr ? 1 : 0);
    });
}

// Does for achievement images what PlayerBatch does for photos.
struct DescriptionBatch
{
    size_t total;
    size_t finished;
};

void OnAchievementDescriptionsLoaded(const std::vector<GKAchievementDescriptionPtr>& descriptions,
    const GKErrorPtr& error)
{
    if (error != nullptr)
    {
        ConsolePrintf("Failed to load achievement descriptions %s\n", ErrorText(error));
        // Both go through the queue, which keeps their order: the list is cleared before the end
        // is signalled.
        GameCenterQueuePendingCallback("ClearAchievementDescriptions", 0);
        GameCenterQueuePendingCallback("TriggerAchievementDescriptionCallback");
        return;
    }
    const size_t count = descriptions.size();
    // Called directly, because the entries set below must come after it.
    CallGameCenterScript("ClearAchievementDescriptions", GameCenterArgument::Int((int32_t)count));
    if (count == 0)
    {
        GameCenterQueuePendingCallback("TriggerAchievementDescriptionCallback");
        return;
    }
    std::shared_ptr<DescriptionBatch> batch = std::make_shared<DescriptionBatch>(DescriptionBatch{count, 0});
    for (size_t i = 0; i < count; ++i)
    {
        const GKAchievementDescription& description = *descriptions[i];
        GcAchievementDescriptionRecord record;
        record.identifier = description.identifier;
        record.title = description.title;
        record.achievedDescription = description.achievedDescription;
        record.unachievedDescription = description.unachievedDescription;
        record.hidden = description.hidden;
        record.points = description.maximumPoints;
        CallGameCenterScript("SetAchievementDescription", GameCenterArgument::AchievementDescription(&record),
            GameCenterArgument::Int((int32_t)i));
        Service().LoadAchievementImage(descriptions[i], [batch, i](GKImagePtr image, GKErrorPtr imageError) {
            OnMainThread([batch, i, image, imageError] {
                // Counted whether or not the image loaded. A failed image sends nothing to the
                // script, while a missing one without an error becomes the placeholder.
                ++batch->finished;
                if (imageError == nullptr)
                    CallGameCenterScript("SetAchievementDescriptionImage",
                        GameCenterArgument::Texture(GameCenterTextureFromImage(image)),
                        GameCenterArgument::Int((int32_t)i));
                if (batch->finished == batch->total)
                    GameCenterQueuePendingCallback("TriggerAchievementDescriptionCallback");
            });
        });
    }
}

// ---- Scores ----

// An older service names leaderboards by category and knows no score's player
// object; the engine asks the classes which it has.
bool HasLeaderboardIdentifiers(const char* className)
{
    return ClassResponds(className, kGKSelectorLeaderboardIdentifier);
}

GKText ScoreLeaderboardIdentifier(const GKScore& score)
{
    return HasLeaderboardIdentifiers("GKScore") ? score.leaderboardIdentifier : score.category;
}

GKText ScorePlayerID(const GKScore& score)
{
    // Prefers the player object and falls back on the plain ID when the score has none.
    return score.player != nullptr ? score.player->playerID : score.playerID;
}

void SetLeaderboardIdentifier(GKLeaderboard& leaderboard, const GKText& identifier)
{
    if (HasLeaderboardIdentifiers("GKLeaderboard"))
        leaderboard.identifier = identifier;
    else
        leaderboard.category = identifier;
}

GcScoreRecord MakeScoreRecord(const GKScore& score)
{
    GcScoreRecord record;
    record.leaderboardIdentifier = ScoreLeaderboardIdentifier(score);
    record.value = score.value;
    // Fractions of a second are dropped.
    record.date = (int32_t)score.date;
    record.formattedValue = score.formattedValue;
    record.playerID = ScorePlayerID(score);
    record.rank = score.rank;
    return record;
}

// Calls methods on the one script leaderboard that asked, then queues the shared callback, so the
// values are in place before scripts hear that the load has finished.
void SetLeaderboardResults(ScriptingObjectPtr owner, const GKLeaderboard& leaderboard)
{
    GameCenterScriptCalls& calls = GetGameCenterScriptCalls();
    // A local player without a score leaves the script's local score untouched.
    if (leaderboard.localPlayerScore != nullptr)
    {
        const GcScoreRecord local = MakeScoreRecord(*leaderboard.localPlayerScore);
        calls.CallOwner(owner, "SetLocalScore", GameCenterArgument::Score(&local));
    }
    calls.CallOwner(owner, "SetMaxRange", GameCenterArgument::Unsigned(leaderboard.maxRange));
    calls.CallOwner(owner, "SetTitle", GameCenterArgument::String(&leaderboard.title));
    GameCenterQueuePendingCallback("LeaderboardCallbackWrapper", 1);
}

// Serves two kinds of request. With forOwner the results go into a script leaderboard; without it
// the scores go to a static script method as one list.
void OnLeaderboardScoresLoaded(const GKLeaderboardPtr& leaderboard, ScriptingObjectPtr owner, bool forOwner,
    const std::vector<GKScorePtr>& scores, const GKErrorPtr& error)
{
    std::vector<GcScoreRecord> records;
    if (error != nullptr)
    {
        ConsolePrintf("Failed to load scores %s\n", ErrorText(error));
        // The other kind of request gets its answer below, as an empty list.
        if (forOwner)
            GameCenterQueuePendingCallback("LeaderboardCallbackWrapper", 0);
    }
    else
    {
        records.reserve(scores.size());
        for (size_t i = 0; i < scores.size(); ++i)
        {
            const GKScore& score = *scores[i];
            ConsolePrintf("Nr %d: %s - %s - %s\n", (int)i, ScorePlayerID(score).value.c_str(),
                score.formattedValue.value.c_str(), DescribeDate(score.date).c_str());
            records.push_back(MakeScoreRecord(score));
        }
        if (forOwner)
        {
            GetGameCenterScriptCalls().CallOwner(owner, "SetScores", GameCenterArgument::Scores(&records));
            SetLeaderboardResults(owner, *leaderboard);
        }
    }
    if (!forOwner)
        CallGameCenterScript("ScoreLoaderCallbackWrapper", GameCenterArgument::Scores(&records));
}

// The owner stays reachable through a handle of the load's own until its
// completion ran, however early the script leaderboard was disposed.
void LoadLeaderboardScores(const GKLeaderboardPtr& leaderboard, ScriptingGCHandle owner, bool forOwner)
{
    if (leaderboard == nullptr || !IsAvailable())
        return;
    // The slot's GC handle may be freed before the scores arrive, so its target is resolved now
    // and held by a new handle. Without an owner this stays 0 and the target is passed on as null.
    const ScriptingGCHandle kept = owner != 0 ? ScriptingGCHandleNew(ScriptingGCHandleGetTarget(owner)) : 0;
    // Capturing the leaderboard keeps it alive for the load, and its title and range are read from
    // it afterwards.
    Service().LoadScores(leaderboard, [leaderboard, kept, forOwner](std::vector<GKScorePtr> scores, GKErrorPtr error) {
        OnMainThread([leaderboard, kept, forOwner, scores, error] {
            OnLeaderboardScoresLoaded(leaderboard, kept != 0 ? ScriptingGCHandleGetTarget(kept) : nullptr, forOwner,
                scores, error);
            // Comes after the script calls; until then this handle keeps the owner from being
            // collected.
            ScriptingGCHandleFree(kept);
        });
    });
}

// Needs slot.leaderboard to exist, so it must not run while the slot waits for its players.
void ApplyScopesAndLoad(GcLeaderboardHandle::Slot& slot)
{
    GKLeaderboard& leaderboard = *slot.leaderboard;
    SetLeaderboardIdentifier(leaderboard, GKText(slot.identifier));
    leaderboard.timeScope = slot.timeScope;
    leaderboard.playerScope = slot.playerScope;
    leaderboard.rangeLocation = slot.rangeStart;
    leaderboard.rangeLength = slot.rangeLength;
    // The load keeps its own references, so the slot may go away while it runs.
    LoadLeaderboardScores(slot.leaderboard, slot.owner, true);
}

// ---- Views ----

void ShowGameCenterView(GKGameCenterViewController*& shown, int viewState)
{
    // The view is opened at most once at a time, and not at all where its class is missing.
    if (shown != nullptr || GetGameKitClass("GKGameCenterViewController") == nullptr)
        return;
    shown = GKGameCenterViewController::Create();
    shown->viewState = viewState;
    // The field belongs to the static globals, so its address outlives this call.
    GKGameCenterViewController** slot = &shown;
    shown->didFinish = [slot](GKGameCenterViewController* view) {
        // Ignores a finish from a view that no longer fills the field, such as a second one from
        // the same view.
        if (*slot != view)
            return;
        *slot = nullptr;
        if (UIViewController* root = KemraGetRootViewController())
            root->DismissViewController(true);
        NotifyApplicationFocus(true);
        // Gives up the reference from Create. It stays last because the view owns this very
        // function object and may be destroyed here.
        view->Release();
    };
    if (UIViewController* root = KemraGetRootViewController())
        root->PresentViewController(shown, true);
    // Matched by the notification in didFinish.
    NotifyApplicationFocus(false);
}
}

bool LoadGameKitFramework()
{
    GameCenterGlobals& globals = Globals();
    if (globals.gameKitLoaded)
        return globals.classes[kGameKitClassCount - 1] != nullptr;
    // Set before the attempt, so a failed load is not tried again and GameKit stays unavailable.
    globals.gameKitLoaded = true;
    if (GKBundleOpen(kGameKitFrameworkPath) && GKBundleLoad())
        for (int i = 0; i < kGameKitClassCount; ++i)
            globals.classes[i] = GKBundleLookUpClass(kGameKitClassNames[i]);
    return globals.classes[kGameKitClassCount - 1] != nullptr;
}

const GKClass* GetGameKitClass(const char* name)
{
    GameCenterGlobals& globals = Globals();
    // Compares the text of the names, so callers need not pass the table's own pointers.
    for (int i = 0; i < kGameKitClassCount; ++i)
        if (std::string(kGameKitClassNames[i]) == name)
        {
            // The first lookup loads the framework. After that a null entry means that the class
            // is missing.
            if (globals.classes[i] == nullptr && !globals.gameKitLoaded)
                LoadGameKitFramework();
            return globals.classes[i];
        }
    // A name outside the table gives null without loading anything.
    return nullptr;
}

GameCenterPlatformState* GameCenterGetPlatform()
{
    GameCenterGlobals& globals = Globals();
    if (globals.state == nullptr)
    {
        globals.state = KEMRA_NEW(GameCenterPlatformState, kMemDefault)();
        // Determined once, when the state is made, and kept from then on.
        globals.state->available = IsAvailable();
    }
    return globals.state;
}

void GameCenterAuthenticate(GameCenterPlatformState* state)
{
    // These two early answers call the script directly, within the request, while the outcome of a
    // real sign-in comes through the queue.
    if (state == nullptr || !state->available)
    {
        CallGameCenterScript("AuthenticateCallbackWrapper", GameCenterArgument::Int(0));
        return;
    }
    if (Service().GetLocalPlayer().authenticated)
    {
        CallGameCenterScript("AuthenticateCallbackWrapper", GameCenterArgument::Int(1));
        return;
    }
    // The handler route can bring a view for the player to sign in with; the older completion
    // route below passes none.
    if (ClassResponds("GKLocalPlayer", kGKSelectorAuthenticateHandler))
    {
        Service().Authenticate([](UIViewController* viewController, GKErrorPtr error) {
            // The work may run later, when the service has let go of the view controller, so a
            // reference is held until the result has been handled.
            if (viewController != nullptr)
                viewController->Retain();
            OnMainThread([viewController, error] {
                HandleAuthenticationResult(viewController, error);
                if (viewController != nullptr)
                    viewController->Release();
            });
        });
        return;
    }
    Service().AuthenticateWithCompletion(
        [](GKErrorPtr error) { OnMainThread([error] { HandleAuthenticationResult(nullptr, error); }); });
}

bool GameCenterIsAuthenticated(GameCenterPlatformState* state)
{
    return state != nullptr && state->available && Service().GetLocalPlayer().authenticated;
}

EngineString GameCenterGetUserName(GameCenterPlatformState* state)
{
    if (state == nullptr || !state->available)
        return EngineString();
    return EngineString(Service().GetLocalPlayer().alias.value.c_str());
}

EngineString GameCenterGetUserID(GameCenterPlatformState* state)
{
    if (state == nullptr || !state->available)
        return EngineString();
    return EngineString(Service().GetLocalPlayer().playerID.value.c_str());
}

bool GameCenterIsUnderage(GameCenterPlatformState* state)
{
    return state != nullptr && state->available && Service().GetLocalPlayer().underage;
}

Texture2D* GameCenterGetUserImage(GameCenterPlatformState* state)
{
    if (state == nullptr)
        return nullptr;
    // The stored ID counts while the player is signed in and the texture still exists; otherwise a
    // placeholder takes its place.
    if (GameCenterIsAuthenticated(state))
        if (Texture2D* stored = dynamic_cast<Texture2D*>(Object::IDToPointer(state->userImage)))
            return stored;
    Texture2D* texture = GameCenterEmptyTexture();
    // Remembered so that a later call can return the same texture.
    state->userImage = texture != nullptr ? texture->GetInstanceID() : 0;
    return texture;
}

void GameCenterLoadFriends(GameCenterPlatformState* state)
{
    if (!GameCenterIsAuthenticated(state))
    {
        CallGameCenterScript("FriendsCallbackWrapper", GameCenterArgument::Boolean(false));
        return;
    }
    if (ClassResponds("GKLocalPlayer", kGKSelectorLoadFriendPlayers))
    {
        // The error is passed over: an empty list still clears the script's friends and triggers
        // the callback.
        Service().LoadFriendPlayers([](std::vector<GKPlayerPtr> friends, GKErrorPtr) {
            OnMainThread([friends] { ProcessWithAlwaysFriends(friends); });
        });
        return;
    }
    // The older route takes two loads, first the identifiers and then their players.
    Service().LoadFriendIdentifiers([](std::vector<std::string> identifiers, GKErrorPtr) {
        OnMainThread([identifiers] { LoadUserIds(identifiers, kFriendsCondition); });
    });
}

void GameCenterLoadUsers(const std::vector<std::string>& identifiers)
{
    if (!IsAvailable())
    {
        TriggerUsersOrFriendsCallback(kUsersCondition);
        return;
    }
    // Players and friends share this path; the condition picks the script methods at its end.
    LoadUserIds(identifiers, kUsersCondition);
}

void GameCenterLoadAchievementDescriptions()
{
    if (!IsAvailable())
        return;
    Service().LoadAchievementDescriptions([](std::vector<GKAchievementDescriptionPtr> descriptions, GKErrorPtr error) {
        OnMainThread([descriptions, error] { OnAchievementDescriptionsLoaded(descriptions, error); });
    });
}

void GameCenterLoadAchievements()
{
    if (!IsAvailable())
        return;
    Service().LoadAchievements([](std::vector<GKAchievementPtr> achievements, GKErrorPtr error) {
        OnMainThread([achievements, error] { OnAchievementsLoaded(achievements, error); });
    });
}

void GameCenterReportProgress(const char* identifier, double progress)
{
    if (!IsAvailable() || identifier == nullptr)
        return;
    // Copied because the load below may finish after the caller's text is gone.
    const std::string name(identifier);
    if (Globals().haveAchievementCache)
    {
        ReportProgressWithCache(name, progress);
        return;
    }
    // The first report loads the existing achievements, so that it is compared with progress made
    // earlier.
    Service().LoadAchievements([name, progress](std::vector<GKAchievementPtr> achievements, GKErrorPtr error) {
        OnMainThread([name, progress, achievements, error] {
            // The cache stays unloaded, so the next report tries the load again.
            if (error != nullptr)
                return;
            BuildAchievementCache(achievements);
            ReportProgressWithCache(name, progress);
        });
    });
}

void GameCenterResetAllAchievements()
{
    if (!IsAvailable())
        return;
    Service().ResetAchievements([](GKErrorPtr error) {
        GameCenterQueuePendingCallback("TriggerResetAchievementCallback", error == nullptr ? 1 : 0);
    });
}

void GameCenterShowDefaultAchievementBanner(bool show)
{
    // Takes effect for reports made from now on.
    Globals().showCompletionBanner = show;
}

void GameCenterShowAchievementsUI()
{
    // Achievements and leaderboards each have a field of their own, so one open view does not
    // block the other.
    ShowGameCenterView(Globals().achievementsView, 1);
}

void GameCenterShowLeaderboardUI()
{
    ShowGameCenterView(Globals().leaderboardsView, 0);
}

void GameCenterShowSpecificLeaderboardUI(const char* identifier, int timeScope)
{
    (void)identifier;
    (void)timeScope;
    GameCenterShowLeaderboardUI();
}

void GameCenterReportScore(int64_t score, const char* identifier)
{
    if (!IsAvailable())
        return;
    GKScorePtr report = std::make_shared<GKScore>();
    // Fills the one field that this GKScore class knows.
    if (HasLeaderboardIdentifiers("GKScore"))
        report->leaderboardIdentifier = GKText(identifier);
    else
        report->category = GKText(identifier);
    report->value = score;
    // Shared by both ways of reporting, so scripts see the same result from either.
    auto completion = [](GKErrorPtr error) {
        GameCenterQueuePendingCallback("ScoreCallbackWrapper", error == nullptr ? 1 : 0);
    };
    if (ClassResponds("GKScore", kGKSelectorReportScores))
        Service().ReportScores({report}, completion);
    else
        Service().ReportScore(report, completion);
}

void GameCenterLoadScores(const char* identifier)
{
    if (!IsAvailable())
        return;
    GKLeaderboardPtr leaderboard = std::make_shared<GKLeaderboard>();
    SetLeaderboardIdentifier(*leaderboard, GKText(identifier));
    leaderboard->timeScope = 2;
    leaderboard->rangeLocation = 1;
    leaderboard->rangeLength = 1;
    // No owner: the scores go to the static ScoreLoaderCallbackWrapper method.
    LoadLeaderboardScores(leaderboard, 0, false);
}

void GcLeaderboardCreate(GcLeaderboardHandle* handle)
{
    if (handle == nullptr)
        return;
    // Replaces an earlier slot. A players' load for that one then finds its weak reference expired
    // and stops.
    handle->slot = std::make_shared<GcLeaderboardHandle::Slot>();
    handle->slot->leaderboard = std::make_shared<GKLeaderboard>();
    handle->slot->owner = handle->owner;
}

void GcLeaderboardCreateWithUsers(GcLeaderboardHandle* handle, const std::vector<std::string>& identifiers)
{
    if (handle == nullptr)
        return;
    handle->slot = std::make_shared<GcLeaderboardHandle::Slot>();
    handle->slot->owner = handle->owner;
    // Without a players' load the leaderboard takes the plain IDs and is ready at once.
    if (!ClassResponds("GKPlayer", kGKSelectorLoadPlayersForIdentifiers))
    {
        handle->slot->leaderboard = std::make_shared<GKLeaderboard>();
        handle->slot->leaderboard->playerIDs = identifiers;
        return;
    }
    handle->slot->waitingForPlayers = true;
    // A strong reference would keep a disposed leaderboard alive and start its scores load anyway.
    std::weak_ptr<GcLeaderboardHandle::Slot> waiting = handle->slot;
    Service().LoadPlayers(identifiers, [waiting](std::vector<GKPlayerPtr> players, GKErrorPtr error) {
        OnMainThread([waiting, players, error] {
            std::shared_ptr<GcLeaderboardHandle::Slot> slot = waiting.lock();
            if (slot == nullptr)
                return;
            slot->leaderboard = std::make_shared<GKLeaderboard>();
            // A failed load still leaves a leaderboard, only without player IDs, so the waiting
            // scores load goes ahead and its owner gets an answer.
            if (error != nullptr)
                ConsolePrintf("Failed to init leaderboard with player ids %s\n", ErrorText(error));
            else
                for (const GKPlayerPtr& player : players)
                    slot->leaderboard->playerIDs.push_back(player->playerID.value);
            slot->waitingForPlayers = false;
            // Set if the scopes came before the players. If the players came first,
            // GcLeaderboardSetScopes applies the scopes itself.
            if (slot->scopesPending)
            {
                slot->scopesPending = false;
                ApplyScopesAndLoad(*slot);
            }
        });
    });
}

void GcLeaderboardClearHandle(GcLeaderboardHandle* handle)
{
    if (handle == nullptr)
        return;
    // Ends a wait for players, but not a scores load already started, which holds its own
    // leaderboard and owner handle.
    handle->slot.reset();
    ScriptingGCHandleFree(handle->owner);
    // Zeroed so that the freed number is not used again.
    handle->owner = 0;
}

void GcLeaderboardSetOwner(GcLeaderboardHandle* handle, ScriptingObjectPtr owner)
{
    if (handle == nullptr)
        return;
    ScriptingGCHandleFree(handle->owner);
    handle->owner = ScriptingGCHandleNew(owner);
    // The slot has to follow, or its copy would name the handle just freed.
    if (handle->slot != nullptr)
        handle->slot->owner = handle->owner;
}

void GcLeaderboardSetScopes(GcLeaderboardHandle* handle, const char* identifier, int rangeStart, int rangeLength,
    int playerScope, int timeScope)
{
    if (handle == nullptr || handle->slot == nullptr)
        return;
    GcLeaderboardHandle::Slot& slot = *handle->slot;
    // The text is copied, as the slot may need it long after the caller's string is gone.
    slot.identifier = identifier != nullptr ? identifier : "";
    slot.rangeStart = rangeStart;
    slot.rangeLength = rangeLength;
    slot.playerScope = playerScope;
    slot.timeScope = timeScope;
    slot.owner = handle->owner;
    // The slot holds one set of scopes, so if this is called twice during the wait, the later
    // values are used.
    if (slot.waitingForPlayers)
    {
        slot.scopesPending = true;
        return;
    }
    ApplyScopesAndLoad(slot);
}

bool GcLeaderboardIsLoading(GcLeaderboardHandle* handle)
{
    // Before creation, and while the players are still being loaded, there is no leaderboard and
    // the answer is false.
    GKLeaderboardPtr leaderboard = GcLeaderboardGet(handle);
    return leaderboard != nullptr && leaderboard->loading.load();
}

void GcLeaderboardDispose(GcLeaderboardHandle* handle)
{
    GcLeaderboardClearHandle(handle);
}

GKLeaderboardPtr GcLeaderboardGet(const GcLeaderboardHandle* handle)
{
    return handle != nullptr && handle->slot != nullptr ? handle->slot->leaderboard : nullptr;
}

GKGameCenterViewController* GameCenterGetShownView()
{
    GameCenterGlobals& globals = Globals();
    // With both views open, the achievements view is the one returned.
    return globals.achievementsView != nullptr ? globals.achievementsView : globals.leaderboardsView;
}

Texture2D* GameCenterTextureFromImage(const GKImagePtr& image)
{
    if (image == nullptr)
        return GameCenterEmptyTexture();
    Texture2D* texture = Texture2D::CreateFromCode();
    if (texture == nullptr)
        return nullptr;
    // Sized from the image first, then filled by decoding its PNG data. If the sizing fails, the
    // texture is returned without the picture.
    if (texture->InitTexture((int)image->width, (int)image->height, kTexFormatARGB32, 0, 1, 1))
        texture->LoadImageFromMemory(image->png.data(), image->png.size());
    return texture;
}

Texture2D* GameCenterEmptyTexture()
{
    Texture2D* texture = Texture2D::CreateFromCode();
    if (texture != nullptr)
        texture->InitTexture(kEmptyTextureSize, kEmptyTextureSize, kTexFormatARGB32, 0, 1, 1);
    return texture;
}

void ResetGameCenterForTests()
{
    GameCenterGlobals& globals = Globals();
    KEMRA_DELETE(globals.state, kMemDefault);
    for (GKGameCenterViewController* view : {globals.achievementsView, globals.leaderboardsView})
        if (view != nullptr)
        {
            // Cleared before the release, so that a late finish cannot reach globals that have
            // been reset.
            view->didFinish = nullptr;
            view->Release();
        }
    if (UIViewController* root = KemraGetRootViewController())
        root->DismissViewController(false);
    // Also forgets that GameKit was loaded, so the next class lookup loads it again.
    globals = GameCenterGlobals();
    GameCenterClearPendingCallbacks();
}
