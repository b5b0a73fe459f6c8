/*
 * Defines the memory layout and accessors of the social objects that scripts hold. The fields are
 * plain values or references to other script objects; setters store a reference without copying
 * what it points to, and no setter updates a second field. An object is usable after one of its
 * Construct methods has run, as those set its defaults. LocalUser extends UserProfile, and a
 * Leaderboard refers to Score objects both for the local player and in its result array.
 */
#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Platform/ScriptRuntime/StringFormat.h"
#include "ScriptAPI/core/EngineAssembly.h"

// The game service's results as scripts see them (KemraEngine.SocialPlatforms):
// achievements and their descriptions, players, scores and leaderboards.
// Plain script objects with the service's placeholders as defaults; the
// platform fills them through KemraEngine.SocialPlatforms.GameCenter.
namespace KemraEngine
{
namespace SocialPlatforms
{
// The id of a user, score or local user nobody has named yet.
constexpr const char* kPlaceholderID = "0";
// Marks a profile whose name has not been set; it is ordinary text, so a script that shows the
// name will show this word.
constexpr const char* kPlaceholderUserName = "Uninitialized";
// Serves as a new board's id and title and as the board id of its first local score.
constexpr const char* kPlaceholderBoardID = "unknown";
// Every profile the platform reports is in this state.
constexpr int32_t kProfileState = 3;

// A start and a count. It is passed by value, so changing what get_range returns leaves the board
// as it was until set_range is called.
struct Range
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SocialPlatforms.Range";
    int32_t from;
    int32_t count;
};

// Progress and completion are independent fields: set_percentCompleted(100.0) leaves get_completed
// at false.
struct Achievement : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SocialPlatforms.Achievement";
    bool m_Completed;
    bool m_Hidden;
    covane::DateTime m_LastReportedDate;
    covane::String* id;
    double percentCompleted;

    void Construct(covane::String* achievementID, double percent, bool completed, bool hidden,
        covane::DateTime lastReportedDate);
    // Neither completed nor hidden, reported at the earliest date.
    void ConstructWithPercent(covane::String* achievementID, double percent);
    void ConstructDefault();
    covane::String* get_id() { return id; }
    void set_id(covane::String* value) { id = value; }
    double get_percentCompleted() { return percentCompleted; }
    // No clamping, so 150.0 is kept and returned as 150.0.
    void set_percentCompleted(double value) { percentCompleted = value; }
    bool get_completed() { return m_Completed; }
    bool get_hidden() { return m_Hidden; }
    covane::DateTime get_lastReportedDate() { return m_LastReportedDate; }
    covane::String* ToString();
};

// Holds the fixed facts about an achievement, with a text for each of its two states. Choosing
// between the texts is left to the reader, as this object does not know whether the player has
// achieved it.
struct AchievementDescription : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SocialPlatforms.AchievementDescription";
    covane::String* m_Title;
    KemraEngine::Object* m_Image;
    covane::String* m_AchievedDescription;
    covane::String* m_UnachievedDescription;
    bool m_Hidden;
    int32_t m_Points;
    covane::String* id;

    void Construct(covane::String* descriptionID, covane::String* title, KemraEngine::Object* image,
        covane::String* achievedDescription, covane::String* unachievedDescription, bool hidden, int32_t points);
    // Allows a picture that arrives after the description to be put in place; the earlier
    // reference is simply replaced.
    void SetImage(KemraEngine::Object* image) { m_Image = image; }
    covane::String* get_id() { return id; }
    void set_id(covane::String* value) { id = value; }
    covane::String* get_title() { return m_Title; }
    KemraEngine::Object* get_image() { return m_Image; }
    covane::String* get_achievedDescription() { return m_AchievedDescription; }
    covane::String* get_unachievedDescription() { return m_UnachievedDescription; }
    bool get_hidden() { return m_Hidden; }
    int32_t get_points() { return m_Points; }
    covane::String* ToString();
};

// Describes one player and is the base of LocalUser, so a change to its members also moves those
// of LocalUser.
struct UserProfile : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SocialPlatforms.UserProfile";
    covane::String* m_UserName;
    covane::String* m_ID;
    bool m_IsFriend;
    // Stored as a plain number and not checked; the default constructor passes kProfileState.
    int32_t m_State;
    KemraEngine::Object* m_Image;

    // The placeholders, not a friend, a new 32 x 32 texture.
    void ConstructDefault();
    void Construct(covane::String* name, covane::String* profileID, bool isFriend, int32_t state,
        KemraEngine::Object* image);
    void SetUserName(covane::String* name) { m_UserName = name; }
    void SetUserID(covane::String* profileID) { m_ID = profileID; }
    void SetImage(KemraEngine::Object* image) { m_Image = image; }
    covane::String* get_userName() { return m_UserName; }
    covane::String* get_id() { return m_ID; }
    bool get_isFriend() { return m_IsFriend; }
    int32_t get_state() { return m_State; }
    KemraEngine::Object* get_image() { return m_Image; }
    covane::String* ToString();
};

// Its ConstructDefault hides the base's and is not virtual: called through a UserProfile pointer,
// the base version runs and leaves the three fields below unset.
struct LocalUser : UserProfile
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SocialPlatforms.LocalUser";
    // A UserProfile[] that is replaced as a whole by SetFriends.
    covane::Array* m_Friends;
    bool m_Authenticated;
    bool m_Underage;

    void ConstructDefault();
    void SetFriends(covane::Array* friends) { m_Friends = friends; }
    // Changes the flag alone; setting it to false keeps the name, id and friends already stored.
    void SetAuthenticated(bool value) { m_Authenticated = value; }
    void SetUnderage(bool value) { m_Underage = value; }
    bool get_authenticated() { return m_Authenticated; }
    bool get_underage() { return m_Underage; }
    covane::Array* get_friends() { return m_Friends; }
};

// The value and its formatted text are separate, so after set_value the text still shows the
// earlier number.
struct Score : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SocialPlatforms.Score";
    covane::DateTime m_Date;
    covane::String* m_FormattedValue;
    covane::String* m_UserID;
    // -1 until a rank is supplied through ConstructFull.
    int32_t m_Rank;
    covane::String* leaderboardID;
    int64_t value;

    // The placeholder user, now, no text, rank -1.
    void Construct(covane::String* board, int64_t scoreValue);
    void ConstructFull(covane::String* board, int64_t scoreValue, covane::String* userID, covane::DateTime date,
        covane::String* formattedValue, int32_t rank);
    covane::String* get_leaderboardID() { return leaderboardID; }
    void set_leaderboardID(covane::String* text) { leaderboardID = text; }
    int64_t get_value() { return value; }
    void set_value(int64_t number) { value = number; }
    covane::String* get_userID() { return m_UserID; }
    covane::DateTime get_date() { return m_Date; }
    covane::String* get_formattedValue() { return m_FormattedValue; }
    int32_t get_rank() { return m_Rank; }
    covane::String* ToString();
};

// Combines a query (id, user scope, range, time scope, user filter) with its results (scores,
// local score, title, maximum range). Setting a query field neither starts a load nor clears the
// results, so they may belong to an earlier query.
struct Leaderboard : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.SocialPlatforms.Leaderboard";
    // Construct sets it to false and no method of this struct changes it.
    bool m_Loading;
    Score* m_LocalUserScore;
    uint32_t m_MaxRange;
    covane::Array* m_Scores;
    covane::String* m_Title;
    // A String[] of user ids, empty by default. ToString prints its length, not the ids.
    covane::Array* m_UserIDs;
    covane::String* id;
    int32_t userScope;
    Range range;
    int32_t timeScope;

    // Range (1, 10), every player, all time.
    void Construct();
    void SetLocalUserScore(Score* score) { m_LocalUserScore = score; }
    void SetMaxRange(uint32_t maxRange) { m_MaxRange = maxRange; }
    // Keeps the caller's array itself, so later changes to its elements show through get_scores.
    void SetScores(covane::Array* scores) { m_Scores = scores; }
    void SetTitle(covane::String* title) { m_Title = title; }
    covane::Array* GetUserFilter() { return m_UserIDs; }
    void SetUserFilter(covane::Array* userIDs) { m_UserIDs = userIDs; }
    covane::String* get_id() { return id; }
    void set_id(covane::String* value) { id = value; }
    int32_t get_userScope() { return userScope; }
    void set_userScope(int32_t value) { userScope = value; }
    Range get_range() { return range; }
    void set_range(Range value) { range = value; }
    int32_t get_timeScope() { return timeScope; }
    void set_timeScope(int32_t value) { timeScope = value; }
    bool get_loading() { return m_Loading; }
    Score* get_localUserScore() { return m_LocalUserScore; }
    uint32_t get_maxRange() { return m_MaxRange; }
    covane::Array* get_scores() { return m_Scores; }
    covane::String* get_title() { return m_Title; }
    covane::String* ToString();
};
}
}
