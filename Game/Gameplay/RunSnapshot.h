#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Game/GameAssembly.h"
#include "Game/Gameplay/SnapshotTransformState.h"
#include "Game/Screens/HudScreen.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/math/MathValueTypes.h"

struct GameEntity;
struct PlayerCharacter;
struct RunCamera;
struct RunController;
struct RunControllerSnapshot;
struct SectionGenerator;

// One placed section and, as a tree, the sections linked to it (never back
// toward the one it was reached from), with the pickups placed on it.
struct SectionSnapshot : covane::Object
{
    static constexpr const char* kScriptTypeName = "SectionSnapshot";

    covane::String* name;
    KemraEngine::Vector3 position;
    KemraEngine::Quaternion rotation;
    KemraEngine::Vector3 scale;
    int32_t kind;
    int32_t theme;
    int32_t featureType;
    covane::String* contentName;
    bool zoneSection;
    bool prepared;
    int32_t entrySide;
    bool hasFeature;
    bool hasCoins;
    bool hasPickup;
    int32_t pickupKind;
    bool pickupSkipped;
    bool announcePending;
    bool tutorialCheckpoint;
    bool routineBuilt;
    int32_t placementA;
    int32_t placementB;
    bool placementC;
    float transitionHeight;
    int32_t serial;
    int32_t sincePickup;
    int32_t sinceTurn;
    int32_t sinceFeature;
    int32_t featureStreak;
    int32_t sinceCoins;
    int32_t coinStreak;
    SectionSnapshot* neighbourPosZ;
    SectionSnapshot* neighbourPosX;
    SectionSnapshot* neighbourNegZ;
    SectionSnapshot* neighbourNegX;
    // List`1<PooledEntitySnapshot>
    covane::ListObject* entities;
    bool hasConnector;
    KemraEngine::Vector3 connectorPosition;
    KemraEngine::Quaternion connectorRotation;
    bool gizmoHighlight;
    bool tutorialHold;

    // The record of `section` and of everything linked to it except on
    // side `cameFrom` (0: every side).
    static SectionSnapshot* Create(SectionGenerator* section, int32_t cameFrom);
    // Recreates the section and its subtree, linked both ways to `parent`
    // on side `cameFrom`; the controller's tracked pieces are found again
    // by name. Null when the pool gives no section.
    static SectionGenerator* Rebuild(SectionSnapshot* record, RunControllerSnapshot* run, int32_t cameFrom,
        SectionGenerator* parent);
    SectionSnapshot* GetNeighbour(int32_t side);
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
    int32_t headingQuadrant;
    KemraEngine::Vector3 previousPosition;
    float speedFactor;
    float speedFactorFrom;
    float speedFactorTo;
    float snapshotValueA;
    float snapshotValueB;
    float lateralTargetSpeed;
    float groundHeight;
    bool grounded;
    float sidewaysSpeed;
    int32_t meterStreak;
    int32_t meterFill;
    int32_t charges;
    int32_t heldChargeTokens;
    bool magnetActive;
    float magnetTime;
    bool shieldActive;
    float shieldTime;
    bool powerupActive;
    bool powerupBoosted;
    float powerupRemaining;
    float powerupSpeed;
    float powerupTail;
    bool itemActive;
    float itemTime;
    bool isDown;
    bool stopped;
    // The player was running: it resumes its animations after the restore.
    bool active;

    void CaptureFrom(PlayerCharacter* player);
    void RestoreInto(PlayerCharacter* player);
};

// The run camera's pose and movement, and its target's.
struct CameraSnapshot : SnapshotTransformState
{
    static constexpr const char* kScriptTypeName = "CameraSnapshot";

    SnapshotTransformState* target;

    void CaptureFrom(RunCamera* camera);
    void RestoreInto(RunCamera* camera);
};

// The run controller: its section tree (rooted at the current piece), the
// names of the pieces it tracks, its run state, the fog and the live
// entities that are not pickups of a section (the zone targets).
struct RunControllerSnapshot : covane::Object
{
    static constexpr const char* kScriptTypeName = "RunControllerSnapshot";

    SectionSnapshot* sections;
    covane::String* lastTurnName;
    covane::String* previousName;
    covane::String* currentName;
    float distance;
    float distanceMark;
    float runTime;
    float runTimerB;
    float runTimerC;
    float resumeTimer;
    float pauseResumeTime;
    float currentSpeed;
    float distanceDelta;
    float scoreCarry;
    float specialSpawnCounter;
    float altToggleCounter;
    float featureDistanceA;
    float featureDistanceB;
    float eventSpan;
    float eventStartMark;
    float secondStartMark;
    float eventInterval;
    float runSpeedA;
    float runSpeedB;
    bool running;
    bool runOver;
    bool finished;
    bool resumeCountdown;
    bool pauseResumeCountdown;
    bool intro;
    bool tutorial;
    bool altMode;
    bool modeSwitchStepping;
    bool headStartAUsed;
    bool headStartBUsed;
    bool paused;
    bool holdForTarget;
    bool touchTargetMode;
    bool zoneActive;
    bool zoneArmed;
    int32_t heading;
    int32_t tutorialStep;
    int32_t reviveCount;
    int32_t lastSectionTheme;
    int32_t altCountdown;
    int32_t savedTheme;
    int32_t modeSwitchFrame;
    int32_t zoneHits;
    int32_t zoneHitsTotal;
    int32_t zoneTargetCount;
    int32_t zoneCounterA;
    int32_t zoneCounterB;
    int32_t zoneCounterC;
    int32_t zoneValueA;
    int32_t zoneValueB;
    float zoneArmDistance;
    int32_t coinMultiplier;
    float magnetDuration;
    float shieldDuration;
    float boostDistance;
    float fogDensity;
    float fogStartDistance;
    float fogEndDistance;
    KemraEngine::Color fogColor;
    // List`1<SnapshotTransformState>
    covane::ListObject* entities;
    float runEndTimer;
    bool autoRestart;

    void CaptureFrom(RunController* run);
    void RestoreInto(RunController* run);
    // Sets the controller's tracked piece whose stored name is `section`'s.
    void RelinkPiece(RunController* run, SectionGenerator* section);
    // Attaches `entity` to the section named `sectionName`, searched depth
    // first from `start`; no match leaves it unattached.
    static bool AttachEntity(covane::String* sectionName, GameEntity* entity, SectionGenerator* start);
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
    HudScreen::SavedState* hud;

    // The scramble seed of snapshot files, a setting (writer and reader share it).
    static int32_t seed;
    // What the controller's section step records (values only): the time
    // budget, the root's name and its intro flag; and whether the last
    // tutorial routine was drained.
    static float timeBudget;
    static covane::String* recordedRoot;
    static bool recordedIntro;
    static bool routineEnded;
    static void RecordSections(SectionGenerator* root, bool intro);
    static void ClearSectionRecord();
    static void EndOfRoutine() { routineEnded = true; }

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
