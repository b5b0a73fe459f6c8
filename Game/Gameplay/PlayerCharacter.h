#pragma once

#include "Game/GameAssembly.h"
#include "Game/Gameplay/GameEntity.h"
#include "ScriptAPI/core/GameObject.h"

// The player's character as the HUD reads it: the three run counters, the
// item and charge state, and which character is played. (Movement and the
// run's rules belong to the run gameplay.)
struct PlayerCharacter : FollowerEntity
{
    static constexpr const char* kScriptTypeName = "PlayerCharacter";
    // The name of the second character's object.
    static constexpr const char* kSecondCharacterName = "SecondCharacter";

    int32_t runScore;
    int32_t runValueB;
    int32_t runCoins;
    bool downed;
    bool firstEffectOn;
    float firstEffectTimeLeft;
    bool secondEffectOn;
    // A third state in which the item marker is not shown.
    bool markerBlocked;
    // Protective items carried, and the time left of the one in use.
    int32_t carriedCount;
    float activeItemTime;
    int32_t charges;
    float chargeEffectTime;
    bool benchmark;
    KemraEngine::Ref<KemraEngine::GameObject> characterObject;
    // The rest of the run's statistics, as the profile adds them up at the end.
    float statScoreMultiplier;
    int32_t statEarnedScore;
    int32_t statCoinsHeld;
    int32_t statZoneTargetHits;
    int32_t statPlainPoints;
    int32_t statThrows;
    int32_t statSpecialMoves;
    int32_t statEventTokens;
    int32_t statModeSwitches;

    static PlayerCharacter* Instance;

    void Construct();
    void Awake();
    float GetScoreMultiplier() { return statScoreMultiplier; }
    int32_t GetEarnedScore() { return statEarnedScore; }
    int32_t GetCoinsCollected() { return runCoins; }
    int32_t GetCoinsHeld() { return statCoinsHeld; }
    int32_t GetZoneTargetHits() { return statZoneTargetHits; }
    int32_t GetPlainPoints() { return statPlainPoints; }
    int32_t GetThrows() { return statThrows; }
    int32_t GetSpecialMoves() { return statSpecialMoves; }
    int32_t GetEventTokens() { return statEventTokens; }
    int32_t GetModeSwitches() { return statModeSwitches; }
    int32_t GetRunScore() { return runScore; }
    int32_t GetRunValueB() { return runValueB; }
    int32_t GetRunCoins() { return runCoins; }
    // Whether the character played is the second one (its object's name).
    bool GetCharacterName();
    // Uses one stored charge for `duration` seconds; none left, nothing.
    void UseCharge(float duration);

    // Called by the run controller: what the run reads and sets of the
    // character each frame, and the least bodies of its run reset, down
    // state, look and animation freeze (the character's own update, costume
    // and actions come with its own work).
    bool isDown;
    int32_t downReason;
    // Set by the run reset; the run controller clears it once the character
    // may move.
    bool waitingToStart;
    // A per-frame contact flag the run clears at the start of its movement.
    bool hitThisFrame;
    bool itemActive;
    bool itemUseLocked;
    bool kind9Attraction;
    bool powerupActive;
    bool powerupBoosted;
    bool magnetActive;
    bool shieldActive;
    float costumeAlpha;
    float referenceSpeed;
    bool animationsFrozen;
    // List`1<System.Int32>: the start modifiers of the run, applied after
    // the intro.
    covane::ListObject* startModifiers;

    void Update();
    void StepEntity();
    void ResetForRun();
    void GoDown(int32_t reason);
    void LockItemUse() { itemUseLocked = true; }
    void EnableKind9Attraction() { kind9Attraction = true; }
    float GetAlpha() { return costumeAlpha; }
    void SetAlpha(float alpha) { costumeAlpha = alpha; }
    void FreezeAnimations() { animationsFrozen = true; }
    void ResumeAnimations() { animationsFrozen = false; }
};
