#pragma once

#include "Game/GameAssembly.h"
#include "Game/Gameplay/GameEntity.h"
#include "Game/Gameplay/CountdownTimer.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/animation/Animation.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

struct HudMarker;
struct OrbitingProjectile;

// The character the player steers through a run: its run statistics, the
// bonus meter, charges and slow motion, carried items, magnet, shield and
// power-up, and per frame its gravity, landing, jumps, stumbles, special
// move, costume look and throws. It moves as a FollowerEntity and overrides
// the entity's virtual rows by name.
struct PlayerCharacter : FollowerEntity
{
    static constexpr const char* kScriptTypeName = "PlayerCharacter";
    // The costume object name of the character with its own voice set.
    static constexpr const char* kSecondCharacterName = "SecondCharacter";
    static constexpr const char* kRunClip = "run";
    static constexpr const char* kJumpClip = "jump";
    static constexpr const char* kStumbleClip = "stumble";
    static constexpr const char* kSpecialMoveClip = "slide";
    static constexpr const char* kSpecialMoveLoopClip = "slideLoop";
    static constexpr const char* kThrowClip = "throw";
    // The costume's children throws start from.
    static constexpr const char* kThrowAnchorA = "ThrowAnchor";
    static constexpr const char* kThrowAnchorB = "ThrowAnchorB";
    static constexpr float kThrowRange = 100000.0f;
    static constexpr float kThrowCone = 70.0f;
    static constexpr float kFallbackAim = 5.0f;

    struct TextureList : covane::ListObject
    {
        static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<KemraEngine.Texture>";
    };
    struct ShaderList : covane::ListObject
    {
        static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<KemraEngine.Shader>";
    };
    struct StringList : covane::ListObject
    {
        static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<System.String>";
    };
    struct IntList : covane::ListObject
    {
        static constexpr const char* kScriptTypeName = "System.Collections.Generic.List`1<System.Int32>";
    };

    // ---- Run statistics (getters and setters below) ----
    int32_t statCharacterIndex;
    int32_t statScore;
    float statScoreMultiplier;
    int32_t statEarnedScore;
    int32_t statCoinsCollected;
    int32_t statCoinsHeld;
    int32_t statChargeTokens;
    int32_t statModeSwitches;
    int32_t statZoneTargetHits;
    int32_t statSpecialMoves;
    int32_t statThrows;
    int32_t statEventTokens;
    int32_t statPlainPoints;
    // The HUD's middle counter and its marker states.
    int32_t runValueB;
    bool firstEffectOn;
    float firstEffectTimeLeft;
    bool secondEffectOn;
    float secondEffectValue;
    bool markerBlocked;
    // Set by the frame-time probe while it measures.
    bool benchmark;

    // ---- Costume and look ----
    KemraEngine::Ref<KemraEngine::Material> shieldMaterial;
    KemraEngine::Ref<KemraEngine::Animation> costumeAnimation;
    KemraEngine::Ref<KemraEngine::GameObject> costumeObject;
    covane::Array* costumeRenderers;  // KemraEngine.Renderer[]
    TextureList* savedTextures;
    ShaderList* savedShaders;
    float costumeAlpha;
    KemraEngine::Color tintColor;
    bool useTint;
    KemraEngine::Ref<KemraEngine::GameObject> loadedCostume;
    int32_t loadedCharacterIndex;
    StringList* costumeResourceNames;
    KemraEngine::Ref<KemraEngine::GameObject> projectileAnchorA;
    KemraEngine::Ref<KemraEngine::GameObject> projectileAnchorB;
    KemraEngine::Ref<KemraEngine::Transform> shadowTransform;
    KemraEngine::Ref<KemraEngine::Behaviour> shadowBehaviour;
    KemraEngine::Ref<KemraEngine::Behaviour> landingEffect;
    KemraEngine::Ref<HudMarker> hudMarker;
    KemraEngine::Ref<KemraEngine::GameObject> slowMotionEffect;

    // ---- Down state ----
    bool isDown;
    int32_t downReason;
    float crashSpeed;

    // ---- Speeds ----
    float referenceSpeed;
    float tutorialMaxSpeed;
    float topSpeed;
    float speedFactor;
    float speedFactorFrom;
    float speedFactorTo;
    CountdownTimer* speedFactorTimer;
    // Kept only by the run snapshot.
    float snapshotValueA;
    float snapshotValueB;
    float lateralTargetSpeed;

    // ---- Movement states ----
    bool belowGround;
    float belowGroundTime;
    bool jumping;
    bool jumpPending;
    float jumpDelay;
    float jumpFatigue;
    bool specialMoveActive;
    float specialMoveTime;
    float specialMoveDuration;
    bool staggering;
    bool stumblePending;
    float stumbleDelay;
    float staggerTime;
    float staggerDuration;
    float timeSinceStumble;
    bool grounded;
    // Whether the character follows groundHeight (lands on it, stumbles on
    // a step); a setting of the scene, which the resets leave alone.
    bool groundTracking;
    bool stepUp;
    float groundHeight;
    float timeSinceThrow;
    float throwInterval;
    bool actionReady;
    bool waitingToStart;
    bool stumbleProtection;
    bool fallVoicePlayed;

    // ---- Scoring, charges, items ----
    int32_t objectiveLevel;
    int32_t meterStreak;
    int32_t bestMeterStreak;
    int32_t meterFill;
    int32_t meterSize;
    int32_t charges;
    bool raisedChargeCap;
    int32_t chargeTokens;
    int32_t tokensPerCharge;
    float slowMotionRemaining;
    float slowMotionDuration;
    int32_t carriedItems;
    bool itemActive;
    bool itemUseLocked;
    float itemTime;
    float itemCooldown;
    KemraEngine::Ref<KemraEngine::Behaviour> rewardEffect;
    IntList* wonItems;
    bool magnetActive;
    float magnetTime;
    bool kind9Attraction;
    bool shieldActive;
    float shieldTime;
    bool powerupActive;
    bool powerupBoosted;
    float powerupRemaining;
    float powerupSpeed;
    float powerupTail;
    float timeSincePickup;
    int32_t characterIndex;

    // ---- Profile totals ----
    int32_t lifetimeChargeTokens;
    int32_t lifetimePlainPoints;
    int32_t eventThrowsTotal;
    int32_t eventSpecialMovesTotal;
    int32_t eventTokensTotal;
    int32_t eventDistanceTotal;
    int32_t eventModeSwitchesTotal;

    // ---- called by the run controller ----
    // A per-frame contact flag the run clears at the start of its movement.
    bool hitThisFrame;
    // The run's start modifiers, applied after the intro.
    IntList* startModifiers;
    bool animationsFrozen;
    // The run's sideways steering leaves the character alone while set.
    bool steeringSuspended;

    // ---- called by the touch input ----
    // The sideways speed a dodge sets directly.
    float sidewaysSpeed;
    // Any of the three set refuses a dodge.
    bool dodgeBlockA;
    bool dodgeBlockB;
    bool dodgeBlockC;
    // Set when the character is stopped; a reset for a run clears it.
    bool stopped;
    // The speed the last dodge animation played at, and the dodges played.
    float dodgeAnimationSpeed;
    int32_t dodgesPlayed;

    static PlayerCharacter* Instance;

    void Construct();
    void Awake();
    void ResetState();
    void Update();
    // The frame's steps, in the order Update runs them.
    void UpdateSlowMotion();
    void RunPendingMoves(float delta);
    void UpdateShieldLook(float delta);
    void UpdateTimedItems(float delta);
    // Lands the character on the ground it tracks, or lets it fall; its
    // height afterwards.
    float LandOnGround();
    // `ground`: the ground height LandOnGround measured against.
    void UpdateBelowGround(float height, float ground, float delta);
    void UpdateMoveClips(bool wasGrounded, float delta);

    // Overrides of the entity's virtual rows.
    void StepEntity();
    void Move();
    void SetVisible(bool visible);
    KemraEngine::Bounds GetBounds();
    bool IsActionReady() { return actionReady; }
    void ResetForRun();

    // Statistics.
    int32_t GetCharacterIndex() { return statCharacterIndex; }
    void SetCharacterIndex(int32_t v) { statCharacterIndex = v; }
    int32_t GetRunScore() { return statScore; }
    void SetRunScore(int32_t v) { statScore = v; }
    float GetScoreMultiplier() { return statScoreMultiplier; }
    void SetScoreMultiplier(float v) { statScoreMultiplier = v; }
    int32_t GetEarnedScore() { return statEarnedScore; }
    void SetEarnedScore(int32_t v) { statEarnedScore = v; }
    int32_t GetCoinsCollected() { return statCoinsCollected; }
    void SetCoinsCollected(int32_t v) { statCoinsCollected = v; }
    int32_t GetCoinsHeld() { return statCoinsHeld; }
    void SetCoinsHeld(int32_t v) { statCoinsHeld = v; }
    int32_t GetChargeTokens() { return statChargeTokens; }
    void SetChargeTokens(int32_t v) { statChargeTokens = v; }
    int32_t GetModeSwitches() { return statModeSwitches; }
    void SetModeSwitches(int32_t v) { statModeSwitches = v; }
    int32_t GetZoneTargetHits() { return statZoneTargetHits; }
    void SetZoneTargetHits(int32_t v) { statZoneTargetHits = v; }
    int32_t GetSpecialMoves() { return statSpecialMoves; }
    void SetSpecialMoves(int32_t v) { statSpecialMoves = v; }
    int32_t GetThrows() { return statThrows; }
    void SetThrows(int32_t v) { statThrows = v; }
    int32_t GetEventTokens() { return statEventTokens; }
    void SetEventTokens(int32_t v) { statEventTokens = v; }
    int32_t GetPlainPoints() { return statPlainPoints; }
    void SetPlainPoints(int32_t v) { statPlainPoints = v; }
    // The HUD's three counters.
    int32_t GetRunValueB() { return runValueB; }
    int32_t GetRunCoins() { return statCoinsCollected; }
    // What the end screens show beside them: the distance in points, a
    // fourth value (the best bonus streak), the score multiplier and the
    // bonus value (the current streak).
    int32_t GetRunDistance() { return statEarnedScore; }
    int32_t GetRunValueD() { return bestMeterStreak; }
    float GetRunValueC() { return statScoreMultiplier; }
    int32_t GetBonusValue() { return meterStreak; }

    void AddLevelScore(int32_t amount) { AddScoreOfKind(amount, 0); }
    void AddScoreOfKind(int32_t amount, int32_t kind);
    void AddRunCoins(int32_t amount);
    void AddChargeTokens(int32_t amount);
    void ResetChargeTokens();
    void AddBonusCoins(int32_t amount);
    void AddEventTokens(int32_t count);

    // Charges and slow motion.
    void AddCharge(int32_t count);
    void AddChargesUncapped(int32_t count);
    void UseCharge(float seconds);
    // The game's time-scale factor for the slow motion now running.
    float SlowMotionFactor();

    // Items, magnet, shield, power-up.
    void UseCarriedItem(float seconds);
    void LockItemUse() { itemUseLocked = true; }
    void StartMagnet(float seconds);
    void EnableKind9Attraction() { kind9Attraction = true; }
    void StartShield(float seconds);
    void StartPowerup(float distance, bool boosted);
    // The first and second timed effects, switched on with `value`; the
    // first starts over when it was on.
    void StartEffectA(float value);
    void StartEffectB(float value);
    void EndPowerup();
    float GetTopSpeed();
    void Revive();
    void LoadUpgrades();

    // Speed.
    KemraEngine::Vector3 GetEffectiveVelocity();
    float GetHorizontalSpeed();
    float GetEffectiveSpeed();
    void SetSpeedFactorTarget(float target, bool immediate);
    void UpdateSpeedFactor(float delta);

    // Movement.
    bool Jump(float delay);
    void Stumble(float delay);
    void GoDown(int32_t reason);
    bool StartSpecialMove();
    void TurnLeft();
    void TurnRight();
    void SetGroundHeight(float height);
    static bool IsRightHalf(float screenX);
    KemraEngine::Vector2 GetPreviousGroundPosition();

    // Look.
    void SetAlpha(float alpha);
    float GetAlpha() { return costumeAlpha; }
    void LoadCostume();
    // Takes `costume`, an instance of the first character's costume made
    // ahead of the first run, as the loaded costume; one loaded before it
    // goes.
    void TakeCostume(KemraEngine::GameObject* costume);
    // The run's preloading is over: the costume it made is worn from now on
    // (LoadCostume), so the hidden object it was made under can go without
    // taking it along.
    void OnPreloadFinished();
    void RestoreCostumeMaterials();
    void ApplyShieldLook();
    void ApplyShieldLookTo(KemraEngine::GameObject* target);
    void UpdateAnimationSpeed();
    // The speed every animation state runs at: the effective speed over the
    // reference speed, clamped, × 0.65 × the game's time scale.
    float AnimationSpeed();
    void FreezeAnimations();
    void ResumeAnimations()
    {
        animationsFrozen = false;
        UpdateAnimationSpeed();
    }
    void PlayAnimation(covane::String* clip, bool queued);
    void PlayStumbleClip();
    void StopAnimation();
    bool IsNamedCharacter();

    // Throwing.
    OrbitingProjectile* GetThrowAnchor();
    void ResetProjectiles();
    void Throw(float tapX, OrbitingProjectile* projectile);
    // Launches the projectile at the target: a parts entity by its aim
    // point, any other entity where it is and as it moves.
    void LaunchAt(OrbitingProjectile* projectile, GameEntity* target, bool mirrored);
    // The target a tap at `tapX` picks, or null.
    GameEntity* ChooseThrowTarget(float tapX);

    // Every material of every costume renderer, in renderer order.
    template<class F>
    void ForEachCostumeMaterial(F&& visit);
    void PlayClip(const char* clip, bool queued);
    bool IsAnimationPlaying();

    // The sideways dodge at that animation speed; this form records it.
    void PlayDodge(float animationSpeed);
    // A tap in touch-target mode at a screen position (pixels, origin bottom
    // left): a kMethodVirtual row; it throws with the tap's x.
    void TouchTarget(KemraEngine::Vector2 position);
    // TouchTarget through the object's script class.
    void CallTouchTarget(KemraEngine::Vector2 position);
};

template<class F>
void PlayerCharacter::ForEachCostumeMaterial(F&& visit)
{
    int32_t index = 0;
    for (size_t r = 0; r < covane::ArrayLength(costumeRenderers); ++r)
    {
        auto* renderer = static_cast<KemraEngine::Renderer*>(covane::ArrayGetObject(costumeRenderers, r));
        if (!Game::IsLive(renderer))
            continue;
        covane::Array* materials = renderer->get_materials();
        for (size_t m = 0; m < covane::ArrayLength(materials); ++m)
        {
            auto* material = static_cast<KemraEngine::Material*>(covane::ArrayGetObject(materials, m));
            if (Game::IsLive(material))
                visit(material, index);
            ++index;
        }
    }
}
