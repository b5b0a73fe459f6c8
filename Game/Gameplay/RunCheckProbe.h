#pragma once

#include "Game/GameAssembly.h"
#include "Game/Gameplay/SectionGenerator.h"

struct RunController;

// The scripted run check's eyes: in a scene without a menu it starts the
// run at the first tap, and it logs one "run-check: frame F ..." line every
// 64 frames and at every turn, stumble, down, revival, zone change, target
// game, mini-game screen shown, game over, finished run, pickup (the
// run's coins changed), event token near (its trigger fired: "token-near") and taken ("token"), mini-game prize applied
// ("prize-<kind>-<amount>"), zone target hit ("target-hit"), tutorial hint
// fully shown ("hint-<step>"), tutorial step reached ("step-<step>") and
// tutorial ended ("tutorial-end"), and the game service's scores brought
// into the profile ("gameservice-scores", the controller's score
// synchronisation done, after which it reports a run's leaderboard values),
// each with the game's
// time and the machine's clock (what a recording of the sound is aligned
// by), from which the check reads what the run did. At the start and at
// every change of the world mode it logs a "run-textures: frame F mode M
// ..." line with the main texture's name (or "none") of each of the world's
// shared materials.
struct RunCheckProbe : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "RunCheckProbe";
    static constexpr int32_t kReportFrames = 64;
    // The keyboard input has set itself up by this frame.
    static constexpr int32_t kKeysFrame = 2;

    // Keeps the run out of the tutorial, which fresh preferences would start.
    bool skipTutorial;
    // Switches the keyboard input on once it has set itself up (it starts
    // switched off), as a development machine does, so that the events'
    // key lines steer the run and reach its debug keys.
    bool enableKeys;
    // Objective ids the profile counts as met before the run starts (saved
    // through the profile store at the tap): a check can begin a run with a
    // level's other objectives done, so that the run completes the level.
    covane::Array* metObjectives;  // System.Int32[]
    int32_t frame;
    int32_t lastHeading;
    bool lastStaggering;
    bool lastDown;
    int32_t lastReviveCount;
    bool lastInZone;
    int32_t lastTargetGames;
    bool lastRunOver;
    bool lastFinished;
    bool lastMiniGameShown;
    int32_t lastCoins;
    int32_t lastTokens;
    float lastEventStartMark;
    // The mini-game's targets (a bit each, by index) whose applied prize was reported.
    int32_t reportedPrizes;
    KemraEngine::Ref<SectionGenerator> lastSection;
    // One more than the tutorial step whose hint was last reported fully
    // shown (0: none yet).
    int32_t shownHintStep;
    int32_t lastTutorialStep;
    bool lastTutorial;
    int32_t lastZoneHits;
    bool lastScoresApplied;
    bool lastAltMode;

    void Start();
    void Update();

private:
    void Report(const char* what);
    void StartOnTap();
    void MarkObjectivesMet();
    void ReportGameServiceScores();
    void ReportShownHint(RunController& run);
    void ReportAppliedPrizes();
    void ReportWorldTextures(const RunController& run);
};
