/*
 * Connects script methods to the native game service functions. RegisterGameCenterBindings enters
 * each function under its class and member name; when a script calls one, the adapter turns
 * strings and arrays into UTF-8 standard types, fetches the platform state or the leaderboard's
 * handle, and forwards the call. The leaderboard functions find their handle through a field of
 * the script object, so the handle's lifetime follows the script's load and dispose calls.
 */
#include "Runtime/iOS/GameCenterBindings.h"

#include <string>
#include <vector>

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/iOS/GameCenterPlatform.h"

namespace
{
constexpr const char* kPlatformClass = "KemraEngine.SocialPlatforms.GameCenter.GameCenterPlatform::";
constexpr const char* kLeaderboardClass = "KemraEngine.SocialPlatforms.GameCenter.GcLeaderboard::";

// The length goes along with the pointer, so a zero byte within the text does not end the copy
// early.
std::string Text(ScriptingStringPtr text)
{
    EngineString utf8;
    ScriptingStringToUTF8(utf8, text);
    return std::string(utf8.c_str(), utf8.size());
}

// Keeps the array's order; a length of zero gives an empty list.
std::vector<std::string> Texts(ScriptingArrayPtr array)
{
    std::vector<std::string> texts;
    const int count = ScriptingArrayGetLengthOrZero(array);
    for (int i = 0; i < count; ++i)
        texts.push_back(Text(reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetPointer(array, i))));
    return texts;
}

// The handle slot of a script leaderboard: its "m_InternalLeaderboard" field.
GcLeaderboardHandle** HandleSlot(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return nullptr;
    // Looked up by name on the object's own class at each call. If the script field were renamed,
    // the lookup would find nothing and the leaderboard functions would return without doing their
    // work.
    ScriptingFieldPtr field = ScriptingClassGetFieldByName(ScriptingObjectGetClass(self), "m_InternalLeaderboard");
    if (field == nullptr)
        return nullptr;
    // The result points into the script object itself, so callers use it at once and do not store
    // it.
    return reinterpret_cast<GcLeaderboardHandle**>(reinterpret_cast<char*>(self) + ScriptingFieldGetOffset(field));
}

// A new handle for the script leaderboard, replacing (and disposing) one it had.
GcLeaderboardHandle* NewHandle(ScriptingObjectPtr self)
{
    GcLeaderboardHandle** slot = HandleSlot(self);
    if (slot == nullptr)
        return nullptr;
    // A script leaderboard may load more than once. Disposing comes before deleting because it
    // drops the native slot and frees the GC handle on the owner.
    if (*slot != nullptr)
    {
        GcLeaderboardDispose(*slot);
        KEMRA_DELETE(*slot, kMemDefault);
    }
    *slot = KEMRA_NEW(GcLeaderboardHandle, kMemDefault)();
    return *slot;
}

void Authenticate()
{
    GameCenterAuthenticate(GameCenterGetPlatform());
}
bool Authenticated()
{
    return GameCenterIsAuthenticated(GameCenterGetPlatform());
}
ScriptingStringPtr UserName()
{
    return ScriptingStringNew(GameCenterGetUserName(GameCenterGetPlatform()).c_str());
}
ScriptingStringPtr UserID()
{
    return ScriptingStringNew(GameCenterGetUserID(GameCenterGetPlatform()).c_str());
}
bool Underage()
{
    return GameCenterIsUnderage(GameCenterGetPlatform());
}
ScriptingObjectPtr UserImage()
{
    // The native texture is handed over as its script object.
    return ScriptingObjectFromNative(GameCenterGetUserImage(GameCenterGetPlatform()));
}
void LoadFriends()
{
    GameCenterLoadFriends(GameCenterGetPlatform());
}
void LoadUsers(ScriptingArrayPtr userIDs)
{
    GameCenterLoadUsers(Texts(userIDs));
}
void ReportProgress(ScriptingStringPtr identifier, double progress)
{
    // The temporary string lives until the call returns, so the callee has to copy the text if its
    // work goes on later.
    GameCenterReportProgress(Text(identifier).c_str(), progress);
}
void ReportScore(int64_t score, ScriptingStringPtr category)
{
    GameCenterReportScore(score, Text(category).c_str());
}
void LoadScores(ScriptingStringPtr category)
{
    GameCenterLoadScores(Text(category).c_str());
}
void ShowSpecificLeaderboardUI(ScriptingStringPtr identifier, int32_t timeScope)
{
    GameCenterShowSpecificLeaderboardUI(Text(identifier).c_str(), timeScope);
}

void LeaderboardLoadScores(ScriptingObjectPtr self, ScriptingStringPtr category, int32_t from, int32_t count,
    int32_t playerScope, int32_t timeScope)
{
    // Each load starts from a fresh handle, so a players' load still under way for the old one
    // finds its slot gone.
    GcLeaderboardHandle* handle = NewHandle(self);
    if (handle == nullptr)
        return;
    // The order matters: the slot must exist before it is given an owner, and setting the scopes
    // starts the load, which reports to that owner.
    GcLeaderboardCreate(handle);
    GcLeaderboardSetOwner(handle, self);
    GcLeaderboardSetScopes(handle, Text(category).c_str(), from, count, playerScope, timeScope);
}

void LeaderboardLoadScoresWithUsers(ScriptingObjectPtr self, ScriptingStringPtr category, int32_t timeScope,
    ScriptingArrayPtr userIDs)
{
    GcLeaderboardHandle* handle = NewHandle(self);
    if (handle == nullptr)
        return;
    // With a list of players the leaderboard may come into being later; the scopes set below then
    // wait in the slot.
    GcLeaderboardCreateWithUsers(handle, Texts(userIDs));
    GcLeaderboardSetOwner(handle, self);
    // The script gives no range or player scope here, so these are fixed: ten scores from rank 1,
    // player scope 0.
    GcLeaderboardSetScopes(handle, Text(category).c_str(), 1, 10, 0, timeScope);
}

bool LeaderboardLoading(ScriptingObjectPtr self)
{
    GcLeaderboardHandle** slot = HandleSlot(self);
    // The slot may hold null before the first load or after a dispose; GcLeaderboardIsLoading
    // answers false for that.
    return slot != nullptr && GcLeaderboardIsLoading(*slot);
}

void LeaderboardDispose(ScriptingObjectPtr self)
{
    GcLeaderboardHandle** slot = HandleSlot(self);
    // Disposing twice, or without a load before, does nothing, because the slot is set to null
    // below.
    if (slot == nullptr || *slot == nullptr)
        return;
    GcLeaderboardDispose(*slot);
    KEMRA_DELETE(*slot, kMemDefault);
    *slot = nullptr;
}

// F is deduced from the function, so the typed registration sees its exact signature.
template<class F>
void Register(const char* klass, const char* member, F* function)
{
    // Joins both parts, for example "KemraEngine.SocialPlatforms.GameCenter.GcLeaderboard::" and
    // "Dispose".
    const std::string name = std::string(klass) + member;
    covane::RegisterInternalCallTyped(name.c_str(), function);
}
}

void RegisterGameCenterBindings()
{
    Register(kPlatformClass, "Internal_Authenticate", &Authenticate);
    Register(kPlatformClass, "Internal_Authenticated", &Authenticated);
    Register(kPlatformClass, "Internal_UserName", &UserName);
    Register(kPlatformClass, "Internal_UserID", &UserID);
    Register(kPlatformClass, "Internal_Underage", &Underage);
    Register(kPlatformClass, "Internal_UserImage", &UserImage);
    Register(kPlatformClass, "Internal_LoadFriends", &LoadFriends);
    Register(kPlatformClass, "Internal_LoadUsers", &LoadUsers);
    // Registered without an adapter, since there is no argument or result to convert.
    Register(kPlatformClass, "Internal_LoadAchievementDescriptions", &GameCenterLoadAchievementDescriptions);
    Register(kPlatformClass, "Internal_LoadAchievements", &GameCenterLoadAchievements);
    Register(kPlatformClass, "Internal_ReportProgress", &ReportProgress);
    Register(kPlatformClass, "Internal_ReportScore", &ReportScore);
    Register(kPlatformClass, "Internal_LoadScores", &LoadScores);
    Register(kPlatformClass, "Internal_ResetAllAchievements", &GameCenterResetAllAchievements);
    Register(kPlatformClass, "Internal_ShowDefaultAchievementBanner", &GameCenterShowDefaultAchievementBanner);
    Register(kPlatformClass, "Internal_ShowAchievementsUI", &GameCenterShowAchievementsUI);
    Register(kPlatformClass, "Internal_ShowLeaderboardUI", &GameCenterShowLeaderboardUI);
    Register(kPlatformClass, "Internal_ShowSpecificLeaderboardUI", &ShowSpecificLeaderboardUI);
    // The platform class has a member of the same name; the class prefix keeps the two entries
    // apart.
    Register(kLeaderboardClass, "Internal_LoadScores", &LeaderboardLoadScores);
    Register(kLeaderboardClass, "Internal_LoadScoresWithUsers", &LeaderboardLoadScoresWithUsers);
    Register(kLeaderboardClass, "Loading", &LeaderboardLoading);
    Register(kLeaderboardClass, "Dispose", &LeaderboardDispose);
}
