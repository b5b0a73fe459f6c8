#pragma once

#include "Game/GameAssembly.h"

struct PlayerCharacter;
struct RunCamera;

// The run's controller as the services and screens read it: whether a run
// is being played, has finished or is halted, its mode flags, and the
// requests the HUD hands it. (The run itself belongs to the run gameplay;
// the requests are counted here until it lands.)
struct RunController : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "RunController";

    bool running;
    bool finished;
    // The authenticated game-service player's id; null until one signs in.
    covane::String* localPlayerId;
    bool paused;
    bool interrupted;
    // The player is down and the run waits for a revive or the end.
    bool downBranch;
    bool tutorial;
    bool startCountdown;
    bool alternativeSpawnMode;
    bool transitionStarted;
    // Set by the frame-time probe while it measures.
    bool benchmark;
    // What the indicator's badge asks of the run: a collection is going on.
    bool collectionActive;
    // Effect time a charge gives.
    float chargeDuration;
    KemraEngine::Ref<PlayerCharacter> player;
    // Requests counted until the run gameplay carries them out.
    int32_t specialPanelRequests;
    int32_t transitionRequests;
    int32_t itemARequests;
    int32_t itemBRequests;
    // Store settings the profile reads: every price 10 while debugging, the
    // coins the first start gives, and what that start tells the run.
    bool debugPricing;
    int32_t startingGift;
    bool giftGranted;
    bool startNotice;

    // ---- called by the player and the entities ----
    // The pause-resume countdown is running.
    bool resumeCountdown;
    // A throw at a target is awaited (the zone's hold).
    bool holdForTarget;
    // The most charges the player may hold.
    int32_t maxChargeCount;
    // The run is inside the target zone.
    bool inZone;
    // The section under the player belongs to the target zone.
    bool currentSectionZone;
    float distance;
    // Marks the trigger pickups set: kind 10 a span and its start, kind 8 a start.
    float eventSpan;
    float eventStartMark;
    float secondStartMark;
    // List`1<GameEntity>: what the player may throw at.
    covane::ListObject* targets;
    KemraEngine::Ref<RunCamera> runCamera;

    static RunController* Instance;

    void Awake();
    covane::String* GetLocalPlayerId() { return localPlayerId; }
    // Paused or interrupted.
    bool IsHalted() { return paused || interrupted; }
    // Opens the pause screen.
    void ShowSpecialPanel() { ++specialPanelRequests; }
    void StartTransition();
    void UseItemA() { ++itemARequests; }
    void UseItemB() { ++itemBRequests; }
    // The player of the run, or null.
    PlayerCharacter* GetPlayer();

    // ---- called by the player and the entities ----
    // Asks the audio controller for voice line `line` at probability `chance`.
    void PlayVoice(int32_t line, float chance);
    // Forwards an effect to the audio controller.
    void PlaySound(int32_t id, float volume);
    bool CurrentSectionIsZone() { return currentSectionZone; }
};
