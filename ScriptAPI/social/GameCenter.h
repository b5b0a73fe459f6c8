#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/social/Social.h"

// The platform game service on the script side
// (KemraEngine.SocialPlatforms.GameCenter): the records the engine writes,
// the script leaderboard that holds a native one, and GameCenterPlatform,
// whose members keep the script's callback in a slot, start the engine's
// operation and, when the engine answers by name, convert its records and
// call the callback. Operations that need a signed-in player answer at once
// (empty arrays or false) without one, and never reach the engine then.
namespace KemraEngine
{
namespace SocialPlatforms
{
namespace GameCenter
{
// The records, laid out as the engine fills them (by field name and offset).
struct GcAchievementData
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SocialPlatforms.GameCenter.GcAchievementData";
    covane::String* m_Identifier;
    double m_PercentCompleted;
    int32_t m_Completed;
    int32_t m_Hidden;
    int32_t m_LastReportedDate;

    Achievement* ToAchievement() const;
};
static_assert(sizeof(GcAchievementData) == 32 && offsetof(GcAchievementData, m_PercentCompleted) == 8 &&
    offsetof(GcAchievementData, m_Completed) == 16 && offsetof(GcAchievementData, m_Hidden) == 20 &&
    offsetof(GcAchievementData, m_LastReportedDate) == 24, "the engine's achievement record");

struct GcAchievementDescriptionData
{
    static constexpr const char* kScriptTypeName =
        "KemraEngine.SocialPlatforms.GameCenter.GcAchievementDescriptionData";
    covane::String* m_Identifier;
    covane::String* m_Title;
    KemraEngine::Object* m_Image;
    covane::String* m_AchievedDescription;
    covane::String* m_UnachievedDescription;
    int32_t m_Hidden;
    int32_t m_Points;

    AchievementDescription* ToAchievementDescription() const;
};
static_assert(sizeof(GcAchievementDescriptionData) == 48 && offsetof(GcAchievementDescriptionData, m_Image) == 16 &&
    offsetof(GcAchievementDescriptionData, m_Hidden) == 40 && offsetof(GcAchievementDescriptionData, m_Points) == 44,
    "the engine's description record");

struct GcScoreData
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SocialPlatforms.GameCenter.GcScoreData";
    covane::String* m_Category;
    int64_t m_Value;  // low word at 8, high word at 12
    int32_t m_Date;
    covane::String* m_FormattedValue;
    covane::String* m_PlayerID;
    int32_t m_Rank;

    // value = high x 2^32 + the low word read unsigned.
    Score* ToScore() const;
};
static_assert(sizeof(GcScoreData) == 48 && offsetof(GcScoreData, m_Value) == 8 && offsetof(GcScoreData, m_Date) == 16 &&
    offsetof(GcScoreData, m_FormattedValue) == 24 && offsetof(GcScoreData, m_PlayerID) == 32 &&
    offsetof(GcScoreData, m_Rank) == 40, "the engine's score record");

struct GcUserProfileData
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SocialPlatforms.GameCenter.GcUserProfileData";
    covane::String* m_UserName;
    covane::String* m_UserID;
    int32_t m_IsFriend;
    KemraEngine::Object* m_Image;

    // A friend only for exactly 1.
    UserProfile* ToUserProfile() const;
};
static_assert(sizeof(GcUserProfileData) == 32 && offsetof(GcUserProfileData, m_IsFriend) == 16 &&
    offsetof(GcUserProfileData, m_Image) == 24, "the engine's profile record");

// A native leaderboard (its handle, which the natives find by field name)
// serving one script leaderboard.
struct GcLeaderboard : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SocialPlatforms.GameCenter.GcLeaderboard";
    void* m_InternalLeaderboard;
    Leaderboard* m_GenericLeaderboard;

    void Construct(Leaderboard* board) { m_GenericLeaderboard = board; }
    bool Contains(Leaderboard* board) { return m_GenericLeaderboard == board; }
    // Engine-invoked; nothing without a leaderboard.
    void SetScores(covane::Array* scoreDatas);
    void SetLocalScore(GcScoreData scoreData);
    void SetMaxRange(uint32_t maxRange);
    void SetTitle(covane::String* title);
    void Internal_LoadScores(covane::String* category, int32_t from, int32_t count, int32_t userScope,
        int32_t timeScope);
    void Internal_LoadScoresWithUsers(covane::String* category, int32_t timeScope, covane::Array* userIDs);
    bool Loading();
    void Dispose();
    static void Finalize(covane::Object* self);
};

struct GameCenterPlatform : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform";

    // The stored callbacks and results, in this order.
    static covane::Delegate* s_AuthenticateCallback;             // Action`1<bool>
    static covane::Delegate* s_FriendsCallback;                  // Action`1<bool>
    static covane::Delegate* s_AchievementDescriptionLoaderCallback;  // Action`1<AchievementDescription[]>
    static covane::Delegate* s_AchievementLoaderCallback;        // Action`1<Achievement[]>
    static covane::Delegate* s_ProgressCallback;                 // Action`1<bool>
    static covane::Delegate* s_ScoreCallback;                    // Action`1<bool>
    static covane::Delegate* s_ScoreLoaderCallback;              // Action`1<Score[]>
    static covane::Delegate* s_LeaderboardCallback;              // Action`1<bool>
    static covane::Delegate* s_UsersCallback;                    // Action`1<UserProfile[]>
    static covane::Array* s_adCache;                             // AchievementDescription[]
    static covane::Array* s_friends;                             // UserProfile[]
    static covane::Array* s_users;                               // UserProfile[]
    static covane::Delegate* s_ResetAchievements;                // Action`1<bool>
    static LocalUser* m_LocalUser;
    static covane::ListObject* m_GcBoards;                       // List`1<GcLeaderboard>

    // Script-facing.
    static void Authenticate(LocalUser* user, covane::Delegate* callback);
    static void LoadFriends(LocalUser* user, covane::Delegate* callback);
    static LocalUser* get_localUser();
    static bool VerifyAuthentication();
    static void LoadAchievementDescriptions(covane::Delegate* callback);
    static void LoadAchievements(covane::Delegate* callback);
    static void ReportProgress(covane::String* id, double progress, covane::Delegate* callback);
    static void ReportScore(int64_t score, covane::String* board, covane::Delegate* callback);
    static void LoadScores(covane::String* category, covane::Delegate* callback);
    // A script leaderboard served again replaces (and disposes) the native
    // one that served it before.
    static void LoadScoresFor(covane::Object* board, covane::Delegate* callback);
    static bool GetLoading(covane::Object* board);
    static void LoadUsers(covane::Array* userIds, covane::Delegate* callback);
    static void ResetAllAchievements(covane::Delegate* callback);
    static void ShowAchievementsUI();
    static void ShowLeaderboardUI();
    static void ShowSpecificLeaderboardUI(covane::String* id, int32_t timeScope);
    static void ShowDefaultAchievementCompletionBanner(bool value);
    static Leaderboard* CreateLeaderboard();
    static Achievement* CreateAchievement();

    // The natives, one forwarder each.
    static void Internal_Authenticate();
    static bool Internal_Authenticated();
    static covane::String* Internal_UserName();
    static covane::String* Internal_UserID();
    static bool Internal_Underage();
    static KemraEngine::Object* Internal_UserImage();
    static void Internal_LoadFriends();
    static void Internal_LoadAchievementDescriptions();
    static void Internal_LoadAchievements();
    static void Internal_ReportProgress(covane::String* id, double progress);
    static void Internal_ReportScore(int64_t score, covane::String* board);
    static void Internal_LoadScores(covane::String* category);
    static void Internal_LoadUsers(covane::Array* userIds);
    static void Internal_ResetAllAchievements();
    static void Internal_ShowAchievementsUI();
    static void Internal_ShowLeaderboardUI();
    static void Internal_ShowSpecificLeaderboardUI(covane::String* id, int32_t timeScope);
    static void Internal_ShowDefaultAchievementBanner(bool value);

    // Engine-invoked by name; a queued result arrives as a number, 1 for
    // success.
    static void AuthenticateCallbackWrapper(int32_t result);
    static void PopulateLocalUser();
    static void ClearFriends(int32_t size);
    static void SetFriends(GcUserProfileData data, int32_t number);
    static void SetFriendImage(KemraEngine::Object* texture, int32_t number);
    static void TriggerFriendsCallbackWrapper(int32_t result);
    static void FriendsCallbackWrapper(bool result);
    static void ClearUsers(int32_t size);
    static void SetUser(GcUserProfileData data, int32_t number);
    static void SetUserImage(KemraEngine::Object* texture, int32_t number);
    static void TriggerUsersCallbackWrapper();
    static void ClearAchievementDescriptions(int32_t size);
    static void SetAchievementDescription(GcAchievementDescriptionData data, int32_t number);
    static void SetAchievementDescriptionImage(KemraEngine::Object* texture, int32_t number);
    static void TriggerAchievementDescriptionCallback();
    static void AchievementCallbackWrapper(covane::Array* result);
    static void ProgressCallbackWrapper(int32_t success);
    static void ScoreCallbackWrapper(int32_t success);
    static void ScoreLoaderCallbackWrapper(covane::Array* result);
    static void LeaderboardCallbackWrapper(int32_t success);
    static void TriggerResetAchievementCallback(int32_t result);
    // Index outside the array: logs twice, sets nothing.
    static void SafeSetUserImage(covane::Array* array, KemraEngine::Object* texture, int32_t number);
    // The static slots as a new program has them.
    static void StaticConstruct();

private:
    static void SafeClearArray(covane::Array*& array, int32_t size);
    static void AddToArray(covane::Array* array, GcUserProfileData data, int32_t number);
};
}
}
}
