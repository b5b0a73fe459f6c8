#pragma once

#include <cstdint>
#include <vector>

#include "Platform/GameKit/GKObjects.h"
#include "Runtime/Mono/ScriptingObject.h"

class Texture2D;

// What the game-centre wrappers hand to scripts, and the one place that turns
// it into script values: records become the script structs through the
// fields the script classes register (found by name), textures their script
// objects, and calls go to the static methods of "GameCenterPlatform" found
// by name at call time, or to a script leaderboard's instance methods.
// Tests replace the script side with a recorder.
// Thread safety: main thread.

struct GcUserProfileRecord
{
    GKText userName;
    GKText userID;
    bool isFriend = false;
    Texture2D* image = nullptr;
};

struct GcAchievementRecord
{
    GKText identifier;
    double percentCompleted = 0.0;
    bool completed = false;
    bool hidden = false;
    int32_t lastReportedDate = 0;
};

struct GcAchievementDescriptionRecord
{
    GKText identifier;
    GKText title;
    GKText achievedDescription;
    GKText unachievedDescription;
    bool hidden = false;
    int32_t points = 0;
};

struct GcScoreRecord
{
    GKText leaderboardIdentifier;
    int64_t value = 0;
    int32_t date = 0;
    GKText formattedValue;
    GKText playerID;
    int32_t rank = 0;
};

// One argument of a script callback; the pointers stay valid for the call.
struct GameCenterArgument
{
    enum Kind
    {
        kInt,
        kBoolean,
        kUnsigned,
        kString,
        kTexture,
        kUserProfile,
        kAchievementDescription,
        kAchievements,
        kScore,
        kScores,
    };
    Kind kind;
    int64_t number = 0;
    const void* pointer = nullptr;

    static GameCenterArgument Int(int32_t value) { return {kInt, value, nullptr}; }
    static GameCenterArgument Boolean(bool value) { return {kBoolean, value ? 1 : 0, nullptr}; }
    static GameCenterArgument Unsigned(uint32_t value) { return {kUnsigned, value, nullptr}; }
    static GameCenterArgument String(const GKText* text) { return {kString, 0, text}; }
    static GameCenterArgument Texture(Texture2D* texture) { return {kTexture, 0, texture}; }
    static GameCenterArgument UserProfile(const GcUserProfileRecord* r) { return {kUserProfile, 0, r}; }
    static GameCenterArgument AchievementDescription(const GcAchievementDescriptionRecord* r)
    {
        return {kAchievementDescription, 0, r};
    }
    static GameCenterArgument Achievements(const std::vector<GcAchievementRecord>* r) { return {kAchievements, 0, r}; }
    static GameCenterArgument Score(const GcScoreRecord* r) { return {kScore, 0, r}; }
    static GameCenterArgument Scores(const std::vector<GcScoreRecord>* r) { return {kScores, 0, r}; }
};

class GameCenterScriptCalls
{
public:
    virtual ~GameCenterScriptCalls() {}
    // The static method `method` of "GameCenterPlatform" with `count` arguments.
    virtual void CallStatic(const char* method, const GameCenterArgument* arguments, int count) = 0;
    // The instance method `method` of the script leaderboard `owner`.
    virtual void CallOwner(ScriptingObjectPtr owner, const char* method, const GameCenterArgument& argument) = 0;
};

// The script side, unless a test replaced it.
GameCenterScriptCalls& GetGameCenterScriptCalls();
// Null puts the script side back.
void SetGameCenterScriptCallsForTests(GameCenterScriptCalls* calls);

// Shorthands for the wrappers' calls.
void CallGameCenterScript(const char* method);
void CallGameCenterScript(const char* method, const GameCenterArgument& argument);
void CallGameCenterScript(const char* method, const GameCenterArgument& first, const GameCenterArgument& second);
