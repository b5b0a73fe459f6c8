#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/math/MathValueTypes.h"

struct PlayerCharacter;
struct RunCamera;
struct RunController;

// The pose of a live object in a snapshot: world position and rotation.
struct SnapshotTransformState : covane::Object
{
    static constexpr const char* kScriptTypeName = "SnapshotTransformState";

    KemraEngine::Vector3 position;
    KemraEngine::Quaternion rotation;

    void Capture(KemraEngine::Component* from);
    void Apply(KemraEngine::Component* to);
};

// The player character's pose and its run statistics.
struct PlayerSnapshot : SnapshotTransformState
{
    static constexpr const char* kScriptTypeName = "PlayerSnapshot";

    int32_t score;
    float scoreMultiplier;
    int32_t earnedScore;
    int32_t coinsCollected;
    int32_t coinsHeld;
    int32_t chargeTokens;
    int32_t modeSwitches;
    int32_t zoneTargetHits;
    int32_t specialMoves;
    int32_t throws;
    int32_t eventTokens;
    int32_t plainPoints;

    void CaptureFrom(PlayerCharacter* player);
    void RestoreInto(PlayerCharacter* player);
};

// The run camera's pose.
struct CameraSnapshot : SnapshotTransformState
{
    static constexpr const char* kScriptTypeName = "CameraSnapshot";
};

// The run controller's run values.
struct RunControllerSnapshot : covane::Object
{
    static constexpr const char* kScriptTypeName = "RunControllerSnapshot";

    float distance;
    float distanceMark;
    float runTime;
    float runTimerB;
    float runTimerC;
    bool running;
    bool tutorial;
    bool altMode;
    bool resumeCountdown;
    int32_t heading;

    void CaptureFrom(RunController* run);
    void RestoreInto(RunController* run);
};

// The section generator's static spawn settings.
struct SnapshotEnvironment : covane::Object
{
    static constexpr const char* kScriptTypeName = "SnapshotEnvironment";

    int32_t currentTheme;
    bool guideVisible;
    bool pickupsEnabled;
    bool limitStraights;
    bool featuresEnabled;
    bool turnsEnabled;
    bool allowPairedStart;
    bool allowRunStart;
    bool allowSingleFeature;
    bool allowVariant3;
    bool allowVariant4;
    bool allowVariant5;
    bool featureAfterFeature;
    bool allowJunctionAfterNormal;
    bool coinsEnabled;
    bool coinValueStep1;
    bool coinValueStep2;
    bool noVariants;
    // System.Boolean[]: a copy of the tutorial's flags.
    covane::Array* tutorialFlags;
    int32_t minPickupGap;
    float spawnChanceBonus;
    float spawnChanceShield;
    float spawnChanceMagnet;
    float spawnChanceBoost;
    float spawnChanceCharge;
    int32_t maxStraight;
    int32_t maxFeatureStreak;
    int32_t featureGap;
    float featureChance;
    int32_t coinGap;
    int32_t coinBlockLength;
    KemraEngine::Color guideColour;

    void Capture();
    void Restore();
};

// A run frozen into one scrambled XML file under the persistent data path,
// read back once: reading deletes the file, whether the restore succeeds or
// not. The records are made whole before any live object changes, so a
// refused file leaves the run as it was.
struct RunSnapshot : covane::Object
{
    static constexpr const char* kScriptTypeName = "RunSnapshot";
    static constexpr int32_t kFormatVersion = 1;
    static constexpr const char* kFileName = "run.snapshot";
    static constexpr int32_t kDefaultSeed = 0x5EED2204;

    int32_t formatVersion;
    SnapshotEnvironment* environment;
    RunControllerSnapshot* run;
    PlayerSnapshot* player;
    CameraSnapshot* camera;

    // The scramble seed of snapshot files, a setting (writer and reader share it).
    static int32_t seed;

    // The records of the live run (the controller, the player and the
    // camera through their instances).
    static RunSnapshot* Create(int32_t version);
    // Writes the snapshot of a run in progress that is not over; false (and
    // no file) otherwise or when the write fails.
    static bool Save();
    // Reads, deletes and restores the snapshot; false when there is none or
    // it is refused (one error naming the reason).
    static bool Load();
    static bool Exists();
    static void Delete();
    static covane::String* GetPath();
    // The records from decoded bytes, restored into the live run; false with
    // one error when the XML is refused.
    static bool RestoreFromBytes(const std::vector<uint8_t>& bytes);
    void RestoreAll();
};
