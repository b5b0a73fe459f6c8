#pragma once

#include "Game/GameAssembly.h"
#include "Game/Gameplay/GameEntity.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/math/MathValueTypes.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

struct AudioController;
struct ChaserEntity;
struct EnvironmentTextureTable;
struct FollowerEntity;
struct GameEntity;
struct HudIndicator;
struct HudScreen;
struct InputController;
struct ObstacleMarker;
struct PartsEntity;
struct PooledEntity;
struct PlacementMarker;
struct PlayerCharacter;
struct ProfileSelection;
struct ProfileRecord;
struct ProfileStore;
struct TransformAnimator;
struct RunCamera;
struct SectionGenerator;
struct UIWidget;

// Two fixed float values of one material kind's shared material (0 when the
// material lacks the property), and the kind's code.
struct MaterialKindRecord : covane::Object
{
    static constexpr const char* kScriptTypeName = "MaterialKindRecord";

    float valueA;
    float valueB;
    uint8_t kind;
};

// The one controller of a run, from the scene's start to the end screens:
// every run flag, timer and counter, the references to the character, the
// section tree, the HUD, the run camera and the audio, and the per-frame
// loop that decides in a fixed order whether the world moves this frame.
// Every other game class reaches it through Instance.
struct RunController : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "RunController";
    static constexpr const char* kLoaderPrefabName = "PooledEntities";
    // The first section of a run, and of a tutorial step after the first.
    static constexpr int32_t kRunStartSectionKind = 47;
    static constexpr int32_t kTutorialSectionKind = 5;
    static constexpr float kIntroSeconds = 3.0f;
    static constexpr float kIntroStillSeconds = 1.0f;
    static constexpr float kTurnCooldownSeconds = 0.25f;
    static constexpr float kReviveResumeSeconds = 1.0f;
    static constexpr float kPauseResumeSeconds = 3.0f;
    static constexpr int32_t kTargetFrameRate = 60;
    static constexpr int32_t kObjectiveCount = 41;
    // Start modifiers the controller acts on.
    static constexpr int32_t kModifierLockItem = 1;
    static constexpr int32_t kModifierKind9Attraction = 3;
    // The preference keys of the tutorial and of the two mode hints; each
    // holds kTutorialPending until its lesson was seen, then kTutorialDone.
    static constexpr const char* kTutorialKeys[] = {"TutorialRun", "TutorialModeA", "TutorialModeB"};
    static constexpr const char* kTutorialPending = "pending";
    static constexpr const char* kTutorialDone = "done";

    // What the services and screens read (the profile and HUD ask for these).
    bool running;
    bool finished;
    // The authenticated game-service player's id; null until one signs in.
    covane::String* localPlayerId;
    bool paused;
    bool holdForTarget;
    // The character is down and the loop is handing it on (revive, mini-game
    // or the tutorial's end).
    bool downBranch;
    bool tutorial;
    // A revived run waits to resume.
    bool resumeCountdown;
    bool altMode;
    bool transitionStarted;
    // Set by the frame-time probe while it measures.
    bool benchmark;
    // What the indicator's badge asks of the run: a collection is going on.
    bool collectionActive;
    // Effect time a charge gives.
    float chargeDuration;
    KemraEngine::Ref<PlayerCharacter> player;
    // Requests counted until the screens' owners carry them out.
    int32_t specialPanelRequests;
    int32_t transitionRequests;
    int32_t itemARequests;
    int32_t itemBRequests;
    // The double tap's uses of the carried item.
    int32_t carriedItemRequests;
    // Store settings the profile reads: every price 10 while debugging, the
    // coins the first start gives, and what that start tells the run.
    bool debugPricing;
    int32_t startingGift;
    bool giftGranted;
    bool startNotice;

    // Section tree and heading.
    KemraEngine::Ref<SectionGenerator> rootSection;
    int32_t heading;
    KemraEngine::Ref<SectionGenerator> nextSection;
    KemraEngine::Ref<SectionGenerator> lastTurnSection;
    KemraEngine::Ref<SectionGenerator> previousSection;
    KemraEngine::Ref<SectionGenerator> currentSection;
    KemraEngine::Ref<SectionGenerator> lastSection;
    int32_t lastSectionTheme;
    // List`1<GameEntity>
    covane::ListObject* targets;

    // Tutorial.
    int32_t tutorialStep;
    covane::Object* tutorialRoutine;
    // System.Boolean[], KemraEngine.GameObject[], and one UIWidget[] per root.
    covane::Array* tutorialStepNotices;
    covane::Array* tutorialHintRoots;
    covane::Array* tutorialHints;
    bool tutorialRetry;
    bool tutorialHintShown;

    // World objects and screens.
    KemraEngine::Ref<FollowerEntity> runAnchor;
    KemraEngine::Ref<InputController> inputController;
    KemraEngine::Ref<GameEntity> companionEntity;
    KemraEngine::Ref<HudScreen> hud;
    KemraEngine::Ref<RunCamera> runCamera;
    KemraEngine::Ref<KemraEngine::Behaviour> cameraEffect;
    // The component type name of cameraEffect.
    covane::String* cameraEffectType;
    KemraEngine::Ref<KemraEngine::Behaviour> runCameraBehaviour;
    KemraEngine::Ref<HudIndicator> hintTargetIndicator;
    KemraEngine::Ref<UIWidget> zoneWidget;
    KemraEngine::Ref<AudioController> audio;
    // List`1<ChaserEntity>
    covane::ListObject* chasers;
    int32_t chaserKind;
    int32_t chaserCount;
    float chaserSpacing;
    float chaserFormationWidth;
    float chaserFormationDepth;
    KemraEngine::Ref<KemraEngine::GameObject> preloadObject;
    // The three prefab/instance pairs made at the scene's start.
    KemraEngine::Ref<KemraEngine::GameObject> ratePromptPrefab;
    KemraEngine::Ref<KemraEngine::GameObject> ratePromptObject;
    KemraEngine::Ref<KemraEngine::GameObject> routeListenerPrefab;
    KemraEngine::Ref<KemraEngine::GameObject> routeListenerObject;
    KemraEngine::Ref<KemraEngine::GameObject> completionListenerPrefab;
    KemraEngine::Ref<KemraEngine::GameObject> completionListenerObject;
    KemraEngine::Ref<ProfileStore> profileStore;
    KemraEngine::Ref<ProfileSelection> profileSelection;
    KemraEngine::Ref<KemraEngine::Component> qualitySettingsHolder;
    bool plainWorld;

    // Run flags.
    bool runOver;
    bool pauseResumeCountdown;
    bool pauseResumeStarted;
    bool pauseResumeBeep1;
    bool pauseResumeBeep2;
    bool pauseResumeFirstFrame;
    bool intro;
    bool switchInProgress;
    bool autoRestart;
    bool summaryShown;
    bool pendingMessage;
    bool skipFrame;
    bool pendingHudReturn;
    bool powerupTaken;
    bool preloaded;
    bool preloadAllowed;
    bool scoreMessageShown;
    bool savePending;
    // This process wrote the run snapshot that is on disk.
    bool snapshotWritten;
    // The player is inside a zone section.
    bool inZone;
    // A target zone round is on (the section names draw from their second list).
    bool zoneActive;

    // Timers, in seconds of the game's scaled frame time.
    float runTime;
    float runTimerB;
    float runTimerC;
    float runEndTimer;
    float gameOverDelay;
    float resumeTimer;
    float pauseResumeTime;

    // Counters and run values.
    int32_t reviveCount;
    float distance;
    float distanceMark;
    // The player's horizontal speed measured by this frame's movement.
    float currentSpeed;
    int32_t targetCountMin;
    int32_t targetCountMax;
    float headStartA;
    float headStartB;
    float headStartC;
    float headStartD;
    int32_t targetGapMin;
    int32_t targetGapMax;
    int32_t zoneEntryCount;
    // The most charges the player may store.
    int32_t maxCharges;
    // Marks the trigger pickups set: kind 10 a span and its start, kind 8 a start.
    float eventSpan;
    float eventStartMark;
    float secondStartMark;
    // System.Int32[6] each.
    covane::Array* leaderboardTableA;
    covane::Array* leaderboardTableB;
    // List`1<MaterialKindRecord>: two values of each material kind's material.
    covane::ListObject* materialRecords;
    covane::ListObject* reachedObjectives;
    // System.Boolean[41]
    covane::Array* objectiveSeen;
    // The scene's two shared materials and the low-quality copies resolved
    // from them, which world pieces put on their renderers at quality 0.
    KemraEngine::Material* sharedMaterialsA;
    KemraEngine::Material* sharedMaterialsB;
    KemraEngine::Material* lowQualityMaterialA;
    KemraEngine::Material* lowQualityMaterialB;

    // Section tracking: the entity placed on a sloped section to test the
    // player against its area, and the obstacle-hit flag of the run.
    KemraEngine::Ref<GameEntity> groundFrame;
    bool hazardTouched;

    // Distance and spawn counters.
    float distanceDelta;
    float scoreCarry;
    float specialSpawnCounter;
    float specialSpawnIntervalA;
    float specialSpawnIntervalB;
    float altToggleCounter;
    float altToggleOnInterval;
    float altToggleOffInterval;
    float featureDistanceA;
    float featureDistanceB;
    int32_t scoreMessageThreshold;
    // Set by other game classes: the rules stand still while it is.
    bool rulesSuspended;
    // The target zone (targetCountMin and targetCountMax bound its count).
    bool zoneArmed;
    int32_t zoneHits;
    int32_t zoneHitsTotal;
    int32_t zoneTargetCount;
    int32_t zoneCounterA;
    int32_t zoneCounterB;
    int32_t zoneCounterC;
    int32_t zoneValueA;
    int32_t zoneValueB;
    float zoneArmDistance;
    float zoneArmThreshold;
    int32_t zoneRewardCoins;
    int32_t bonusPickupPoints;

    // Run values the upgrades set before each run (ResetRunValues) and the
    // pickups and power-ups use.
    int32_t coinMultiplier;
    float magnetDuration;
    float shieldDuration;
    float boostDistance;
    // The coins a hit parts entity adds.
    int32_t targetHitPoints;
    // Effect time the HUD's charge button hands the player.
    float chargeEffectValue;
    // What the mode switch gives altCountdown.
    int32_t altCountdownStart;
    // System.Int32[]: by the zone upgrade's level.
    covane::Array* targetHitPointsByLevel;
    covane::Array* zoneRewardCoinsByLevel;
    // KemraEngine.GameObject[]: one chaser prefab per chaserKind.
    covane::Array* chaserPrefabs;
    // The ramp put between sections of different ground height.
    KemraEngine::Ref<KemraEngine::GameObject> connectorPrefab;
    // A further value of the kind-10 trigger, 100 at a run's start (the span
    // between two kind-10 pickups is eventSpan).
    float eventInterval;
    // Read once a run: the profile's level and objective level.
    int32_t runProfileLevel;
    int32_t runObjectiveLevel;
    // The profile has no finished run yet.
    bool firstRun;
    // The tutorial: forced on, or kept off whatever the preferences say.
    bool forcedTutorial;
    bool tutorialOverride;
    // The two mode hints still to show.
    bool modeHintA;
    bool modeHintB;
    // The two run options the options screens save: set while each stored
    // text is the default (what a missing key reads as).
    bool runOptionA;
    bool runOptionB;
    bool themeChangeAllowed;
    // The two speed values the movement starts a run with.
    float runSpeedA;
    float runSpeedB;
    bool headStartAUsed;
    bool headStartBUsed;
    // Results still to finish, set by the game-service and screen code, and
    // the second message handler's mark.
    bool serviceSyncPending;
    bool messagePending;
    bool messageHandled;
    // The panel offered while the run waits for a zone target.
    KemraEngine::Ref<KemraEngine::Component> specialPanel;
    // Fog presets of the scene, eight floats each: far plane, density, start,
    // end, colour r, g, b, a (System.Single[]); preset 0 the menu, 1 the
    // game's start, 2 and 3 the mode switch's.
    covane::Array* fogPresets;
    // What the fog fades to, and the change per second of each value (the
    // colour's alpha has none).
    float fogTargetFar;
    float fogTargetDensity;
    float fogTargetStart;
    float fogTargetEnd;
    KemraEngine::Color fogTargetColor;
    float fogRateFar;
    float fogRateDensity;
    float fogRateStart;
    float fogRateEnd;
    float fogRateR;
    float fogRateG;
    float fogRateB;
    // A fog was applied: until then the scene keeps its own.
    bool fogApplied;
    // The six leaderboard ids of the game service, in the record's order
    // (System.String[6]).
    covane::Array* leaderboardIds;
    // Debug builds: the coins of a finished run count a thousandfold.
    bool debugCoinMultiplier;
    // The renderer under the run camera's grid follower (the mode switch's).
    KemraEngine::Ref<KemraEngine::Renderer> groundRenderer;
    // The alternative mode's entry countdown, and the tutorial's hint state.
    int32_t altCountdown;
    bool junctionHints;
    float hintClock;
    // The world's textures by mode, found at start.
    KemraEngine::Ref<EnvironmentTextureTable> environmentTextures;
    // The staged mode switch runs, counting section changes.
    bool modeSwitchStepping;
    int32_t modeSwitchFrame;
    // The generator's theme when the alternative mode began (0 outside it).
    int32_t savedTheme;
    // How long the current hint stays fully shown, and that time by step
    // (System.Int32[], scene data).
    float hintDisplayTime;
    covane::Array* hintDisplayTimes;
    // Zone targets are never placed while set.
    bool zonePlacementOff;
    // The results screen's automatic share ran, and the player shared the
    // run; both cleared for each run.
    bool sharedOnce;
    bool alreadyShared;

    static RunController* Instance;
    static covane::String* cachedPlayerId;
    // The profile changed and waits for SaveIfDirty.
    static bool profileDirty;
    // Dictionary`2<System.String,System.Int32>, built on first use.
    static covane::DictionaryObject* qualityEffectTable;

    void Construct();
    void Awake();
    void Start();
    void Update();

    void PrepareRun();
    void StartRun();
    void GameOver(float delay, bool autoRestartAfter);
    void ResetRun(bool restart, bool logScore);
    void RestartRun(bool logScore);
    void ResetTutorial();
    void EndTutorialRun();
    void ShowRunSummary();
    void StartTransition();
    bool RevivePlayer(bool useItem);
    void ClearIntro() { intro = false; }
    void ApplyStartModifiers();
    void UpdateSections();
    // The guides show while the player is protected, white, blinking while
    // the shield runs out; hidden and all zeros otherwise.
    void UpdateGuides();
    void UpdateResumeCountdown();
    void UpdatePauseResumeCountdown();
    void BuildIntroCameraPath();
    void SetWorldEntitiesVisible(bool visible);
    void PlayEffect(int32_t id);
    void PlayEffectAtVolume(int32_t id, float volume);

    bool IsPaused() { return paused; }
    void SetPaused(bool value) { paused = value; }
    // Paused, held for a target, or the audio interrupted.
    bool IsHalted();
    bool IsHoldForTarget() { return holdForTarget; }
    // Taps aim at the zone's targets while the player is inside the zone.
    bool IsTouchTargetMode() { return inZone; }
    void SetHoldForTarget(bool value) { holdForTarget = value; }
    SectionGenerator* GetCurrentSection() { return currentSection.Get(); }
    void SetCurrentSection(SectionGenerator* section) { currentSection = section; }
    HudIndicator* GetHintTargetIndicator() { return hintTargetIndicator.Get(); }
    // The signed-in player's id, kept unchanged while a run is played.
    covane::String* GetLocalPlayerId();
    // The player of the run, or null.
    PlayerCharacter* GetPlayer();
    // Shows the special panel over the run and takes the HUD's run panel away.
    void ShowSpecialPanel();
    // The HUD's two head-start buttons.
    void UseItemA()
    {
        ++itemARequests;
        UseHeadStartA();
    }
    void UseItemB()
    {
        ++itemBRequests;
        UseHeadStartB();
    }
    void UseHeadStartA();
    void UseHeadStartB();
    void SaveIfDirty();
    void CheckSpecialPanel(bool show);
    bool IsDownReason1To3();
    void CollectAllCoins();
    void OfferRatePrompt();
    // The rate prompt with its five localised texts.
    void ShowRatePrompt();
    void OnMessageA();
    void OnMessageB();
    // At every section change: the run snapshot's time budget and its record
    // of the section tree from the root.
    void SnapshotStep();
    // The suspend step: the pending tutorial routine finished, then the run
    // snapshot written (nothing outside a run in progress).
    void SaveSnapshotStep();
    // The application is suspended (the system ends a suspended application
    // without telling it): a run in progress is kept in the snapshot; back in
    // the foreground the live run goes on and the snapshot this process wrote
    // is dropped, so that no later launch resumes a run that went on since.
    void OnApplicationPause(bool pausing);
    // Started at the scene's start when a run snapshot exists: waits for the
    // end of the frame, resets the generator's statics and loads the
    // snapshot; a failed load leaves the HUD to be restored. Like every
    // coroutine it cannot be reset.
    covane::CoroutineEnumerator* ResumeSnapshotRoutine();
    // After a restored snapshot: the menu away, the HUD's run panels, the
    // run's visible objects and the music of the restored mode.
    void CompleteSnapshotResume();

    // Achievements and results.
    void UpdateAchievements(bool saveNow, bool reportNow);
    void ReachObjective(int32_t id, bool quiet);
    int32_t FindLeaderboardIndex(covane::String* leaderboardId);
    static int32_t RaiseTo(int32_t& variable, int32_t candidate);
    void ClearReportQueue();
    void ReportRunResults();
    void SyncAchievementsFromGameCenter(covane::ListObject* achievements);
    int32_t ApplyLoadedScores(covane::ListObject* scores);
    void ApplyLoadedScore(ProfileRecord* record, covane::String* leaderboardId, int32_t value);
    void MaybeShowRatePrompt();

    // Environment.
    void ApplyFog(float farPlane, float density, float start, float end, KemraEngine::Color colour, float duration,
        bool immediate);
    void ApplyMenuFog() { ApplyFogPreset(0, true, 1.0f); }
    void DisableCameraComponent();

    // Operations the rules, movement, sections, results, items and mode
    // switch carry out; here they hold their place in the loop.
    void ResetRunValues();
    void ResetPlayer();
    void ResetForRun();
    void BuildChasers();
    // The current mode's textures on the ground and the world's materials,
    // the two material values of the mode, then the camera effect rule.
    void ApplyEnvironmentTextures();
    // The mode's textures on the materials of the section tree's renderers
    // whose names carry one of the world's texture patterns.
    void ApplyTreeTextures(int32_t mode);
    // The staged switch's rise of the run camera.
    void BuildRiseCameraPath();
    // The frame's parts: the one-shot requests of other game classes, a frame
    // in which the run advances, and the character's steps in one.
    void HandlePendingRequests();
    void AdvanceRun(float delta);
    void StepCharacter(PlayerCharacter& character, float delta);
    void MovePlayer();
    void UpdateJumpNotice();
    // The special-move request.
    void UpdateSpecialMoveRequest();
    // Corners and junctions the player reaches: the manual or automatic turn.
    void UpdateCornerTurns();
    // Puts a player that left the track between two frames back on it.
    void CheckSweptPosition(KemraEngine::Vector3 previous, KemraEngine::Vector3 current);
    // The fall off the track is the tracking's left-ground test for now.
    void CheckFalling() {}
    void UpdateDistanceCounters();
    void UpdateRunRules();
    // The section under the run anchor, the ground under the player, the
    // step crash, the section change, pickups, obstacles and the entities.
    void UpdateSectionTracking();
    void HandleSectionChange();
    // Chasers follow the player; hit or missed targets leave the list.
    void UpdateEntities();
    // Arms and starts the target zone.
    void UpdateZoneCheck();
    // The obstacles under `owner` (the current section or a target).
    void VisitSection(KemraEngine::Component* owner);
    void OnLeftGround();
    bool IsDownReason12To13();
    // Zone operations, also called by the targets and the generator.
    void SetInZone(bool on);
    void StartZoneRound();
    void TryStartZoneRound();
    void EndZoneRound();
    void ArmZoneRound();
    void OnZoneTargetHit(int32_t index);
    void ClearZoneTarget(int32_t index);
    bool ZoneHasWork();
    void SetZoneActive(bool active) { zoneActive = active; }
    void ClearZoneFlags();
    void SetZoneTargetCount(int32_t count);
    void CountAltTarget(KemraEngine::GameObject* /*target*/) {}
    void ShowHudNotice(covane::String* /*text*/) {}
    // The hint group of `step`, invisible until it fades in (at once when
    // immediate).
    void ShowTutorialHint(int32_t step, bool immediate);
    // The swipe arrows of the next junction or feature, once per section.
    void UpdateJunctionHints();
    // The current hint's fade in, hold and fade out; step 6's ends the tutorial.
    void UpdateTutorialHint();
    // The alternative-mode switch at once: the world rebuilt from a new root.
    void SwitchModeNow();
    // A pooled HUD sprite moving from start to target over 0.75 s.
    TransformAnimator* ShowHudArrow(covane::String* spriteName, KemraEngine::Vector3 start, KemraEngine::Vector3 target,
        bool move);
    TransformAnimator* ShowHudArrowMoving(covane::String* spriteName, KemraEngine::Vector3 start,
        KemraEngine::Vector3 target)
    {
        return ShowHudArrow(spriteName, start, target, true);
    }
    // A notice made from `notice` (a template under an animated parent),
    // flown from start to target and scaled in.
    void CreateHudNotice(covane::String* text, KemraEngine::GameObject* notice, KemraEngine::Vector3 start,
        KemraEngine::Vector3 target, bool move);
    void TintHints(KemraEngine::Color colour);
    // The first hint widget's alpha, 0 without one.
    float GetHintColour();
    void ShowHintGroup(int32_t step);
    void SetHintsEnabled(bool enabled);
    void AdvanceTheme();
    // One fog step toward the target (every frame), or all of it at once.
    void StepEnvironment(bool immediate);
    void ApplyQualityLevel();
    void ApplyCameraEffectRule();
    // Fills the pools ahead of the first run (the preload table's prefabs,
    // then the pickups, zone targets and sections a run takes the most of),
    // makes the first costume for the player and one pickup of each kind
    // under the hidden preload object, once until ReleasePreloaded; `again`
    // asks only after start-up allowed it.
    void PreloadPrefabs(bool again);
    // The layer of `object` and of everything below it; none: nothing.
    void SetLayerRecursively(KemraEngine::GameObject* object, int32_t layer);
    // Flags every preload marker at or below `object`, moving the marked
    // object's whole tree to the default layer.
    void MarkAndClearLayers(KemraEngine::GameObject* object);
    // Drops the preload object and, after a preload, the assets it held.
    void ReleasePreloaded();
    void BuildMaterialRecords();
    void FindGroundRenderer();
    // Puts the shared-material swapper's copies on every renderer under
    // `object` in place of their sources (nothing without a swapper): every
    // instance a pool makes gets them, so the world's pieces show what the
    // run sets on the copies, the mode's textures included.
    static void ApplySharedMaterials(KemraEngine::GameObject* object);
    // Keeps the swapper's copies of `sharedMaterialsA`/`B` as the lowest
    // quality level's materials (none without a swapper or a material).
    void ResolveLowQualityMaterials();
    // Fades to fog preset `preset` over `duration` seconds (0: at once).
    void ApplyFogPreset(int32_t preset, bool immediate, float duration);
    void DestroySectionTree();
    // The section generator's hooks: a zone target on a prepared section
    // (with the side it is left through), and one for every attached section.
    void PlaceZoneTarget(SectionGenerator* section, int32_t kind);
    // A zone target from its pool with target index `index`, bound to the
    // section at the marker's pose and listed in targets; false without one.
    bool PlaceTargetAt(SectionGenerator* section, PlacementMarker* marker, int32_t index);
    void OnSectionAttached(SectionGenerator* /*section*/) {}
    void FinishRunStats(bool saveNow, bool finishedRun);
    void ResumePlay();
    void Pause();
    void UseCarriedItem();
    // Attracts and takes the pickups of `piece` and of the pieces up to
    // depth - 1 links away, never back through the link arrived by (cameFrom)
    // unless visitAll.
    void CollectPickups(SectionGenerator* piece, int32_t cameFrom, bool visitAll, int32_t depth);
    // The frame's scan: the current piece and two links around it.
    void CollectPickupsDeep() { CollectPickups(currentSection.Get(), heading, true, 3); }
    void StartBoost(float distance);
    void OnPartsEntityHit(PartsEntity* entity);
    void OnPartsEntityMissed(PartsEntity* entity);
    // One step of the staged switch, at every section change while it runs.
    void StepModeSwitch();
    void ShowHudMessage(covane::String* /*text*/) {}
    void OnMessageClosed() {}
    void OnAudioRouteChanged() {}
    void OnNativeCompletion() {}

    covane::CoroutineEnumerator* LoadRoutine();

    // Forwards to the audio controller's chance-limited voice line.
    static void PlayVoice(int32_t line, float chance);

private:
    // The gate of the item uses: the run takes no item now.
    bool ItemInputBlocked();
    void UseHeadStart(int32_t itemType, float target, bool& used, bool saveNow);
    // What a run needs of the scene and is not set, or null.
    const char* MissingForRun();
    void HideHintGroups();
    void SetCountdownLabelEnabled(bool enabled);
    void StartIntroMusic();
    bool MiniGameBusy();
    void HandleCharacterDown();
    void StepRunEndTimer();
    void MakeStartObjects();
    // Tracking step 3: the ground height of the current section; whether
    // this frame stands on ground, and whether it used the slope frame.
    bool TrackGround(PlayerCharacter* character, KemraEngine::Vector3 at, bool& onSlope);
    bool PlayerInGroundFrame(SectionGenerator* section, KemraEngine::Vector3 at);
    float SlopeHeight(SectionGenerator* section, KemraEngine::Vector3 at, float own);
    // The player goes down for `reason`, hidden, the camera's crash reaction on.
    void Crash(PlayerCharacter* character, int32_t reason);
    void StepTutorialRoutine();
    // The formation distance the chasers close to, and their speed.
    void ChaserTarget(PlayerCharacter* character, float& distanceTarget, float& speed);
    void PlaceChaser(PlayerCharacter* character, ChaserEntity* chaser, int32_t index);
    // The profile's upgrade levels turned into the run values, and the tutorial
    // flags read from the preferences.
    // The scene's profile store, else the running one; a scene without one
    // runs at upgrade level 0.
    ProfileStore* RunProfileStore();
    void ApplyUpgrades(ProfileStore* store, int32_t profileId);
    void ReadTutorialFlags();
    void ReadRunOptions();
    void ResetGenerationParameters();
    // One pickup of the scan: attraction, then the reach and its effect.
    // The player as the scan of one piece sees it: its box, where it is and
    // where it came from this frame.
    struct ScanPlayer
    {
        PlayerCharacter* character;
        SweptBox path;
    };
    // The player is read at the first piece that holds pickups and again
    // only after a pickup was taken (taking one may move or change it).
    struct PickupScan
    {
        ScanPlayer player{nullptr, SweptBox({}, {}, {})};
        bool current = false;
    };
    void CollectPickupsOn(SectionGenerator* piece, int32_t cameFrom, bool visitAll, int32_t depth, PickupScan& scan);
    // Answers whether the pickup was reached (and taken).
    bool CollectPickup(const ScanPlayer& scan, PooledEntity* pickup);
    void ApplyPickup(PlayerCharacter* character, int32_t kind);
    void PruneTargets();
    void PayZoneReward();
    void ApplyDifficultyBand();
    void StepCoinPhase();
    void UpdateNormalRules();
    void UpdateTutorialRules();
    // The notice of a finished tutorial step, when the scene asks for one.
    void ShowStepNotice(int32_t step);
    void PlaceRevivedPlayer(SectionGenerator* section, int32_t revivedHeading);
    // A delegate of that class calling the controller's parameterless `method`.
    covane::Delegate* HandlerInto(const char* delegateClass, const char* method);
};
