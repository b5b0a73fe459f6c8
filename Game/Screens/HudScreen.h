#pragma once

#include "Game/Gameplay/AnimatedObjectController.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/Screens/ScreenBase.h"
#include "Game/Screens/TransformAnimator.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UISprite.h"

// The in-run heads-up display: the player's three run counters, the
// full-screen tint that dims or pulses the view, the panels and colours of
// the spawn mode, and the pooled animated sprites thrown across the screen.
// The run controller shows it (which resets it) and drives it.
struct HudScreen : ScreenBase
{
    static constexpr const char* kScriptTypeName = "HudScreen";
    static constexpr int32_t kPoolSize = 50;
    static constexpr int32_t kUnshownValue = 99999;
    static constexpr const char* kSpritePrefabName = "HudPickupSprite";
    static constexpr const char* kFirstPickupSprite = "PickupCoin";
    static constexpr const char* kSecondPickupSprite = "PickupGem";
    static constexpr const char* kThirdPickupSprite = "PickupStar";
    static constexpr const char* kLabelBurstSprite = "ScoreSpark";
    // Tint modes.
    static constexpr int32_t kTintStay = 0;
    static constexpr int32_t kTintPulse = 1;
    static constexpr int32_t kTintInitial = 2;
    static constexpr float kPulseSpeed = 1.2f;

    // The state a saved run snapshot carries.
    struct SavedState : covane::Object
    {
        static constexpr const char* kScriptTypeName = "HudScreen/SavedState";
        int32_t shownScore;
        int32_t shownSecond;
        int32_t shownCoins;
        float tintAlpha;
        float tintTarget;
        float tintSpeed;
        float tintPulsePeak;
        int32_t tintMode;

        // The defaults, then the live HUD's state when there is one.
        void Construct();
        void Restore();
    };

    KemraEngine::Ref<KemraEngine::Behaviour> hudCamera;
    KemraEngine::Ref<AnimatedObjectController> runAnimation;
    KemraEngine::Ref<UIWidget> tintWidget;
    KemraEngine::Ref<UILabel> scoreLabel;
    KemraEngine::Ref<UILabel> secondLabel;
    KemraEngine::Ref<UILabel> coinsLabel;
    KemraEngine::Ref<KemraEngine::GameObject> normalPanel;
    KemraEngine::Ref<KemraEngine::GameObject> altPanel;
    KemraEngine::Color spriteColour;
    KemraEngine::Color altSpriteColour;
    KemraEngine::Color labelColour;
    KemraEngine::Color altLabelColour;
    int32_t shownScore;
    int32_t shownSecond;
    int32_t shownCoins;
    float tintAlpha;
    float tintTarget;
    float tintSpeed;
    float tintPulsePeak;
    int32_t tintMode;
    // List`1<TransformAnimator>
    covane::ListObject* spritePool;
    // UISprite[] and UILabel[]: every one under the HUD, inactive ones included.
    covane::Array* tintedSprites;
    covane::Array* tintedLabels;
    KemraEngine::Ref<KemraEngine::Behaviour> inputBehaviour;
    KemraEngine::Ref<KemraEngine::Transform> spriteParent;
    KemraEngine::Ref<KemraEngine::Component> poolOwner;
    // The prefab of the pooled pickup sprites.
    KemraEngine::Ref<KemraEngine::GameObject> spritePrefab;
    KemraEngine::Ref<KemraEngine::Transform> effectLayer;
    // Shows the seconds left of the countdown after a pause.
    KemraEngine::Ref<UILabel> countdownLabel;
    // The particle effects under the charge display, played when a charge
    // is used.
    KemraEngine::Ref<SectionData> chargeDisplay;

    static HudScreen* Instance;

    void Construct();
    void Start();
    void Update();
    void Show();

    void Reset();
    void ShowRunPanels();
    void FadeTintIn(float speed);
    void FadeTintOut(float speed);
    void StopTint();
    void SetTintSpeed(float speed) { tintSpeed = speed; }
    void StartTintPulse();
    bool IsTintIdle() { return tintMode == kTintStay && tintAlpha == tintTarget; }
    void UpdateFade();

    void CreatePool(int32_t size);
    TransformAnimator* CreateSprite();
    TransformAnimator* TakeSprite(covane::String* spriteName);
    static covane::String* SpriteNameForType(int32_t type);
    void SpawnAt(int32_t type);
    void FlyToCounter(int32_t type, float x, float y);
    void FlyToCounterAt(int32_t type, KemraEngine::Vector2 point) { FlyToCounter(type, point.x, point.y); }
    void SpawnBurst(int32_t count);
    void SpawnLabelBurst(int32_t count);

    SavedState* CreateSavedState();
    void SaveState(SavedState* state);
    void RestoreState(SavedState* state);

    void OnPauseButton();
    void OnTransitionButton();
    void OnChargeButton();

    int32_t PoolCount() { return spritePool != nullptr ? spritePool->_size : 0; }
    TransformAnimator* PoolSprite(int32_t index);

private:
    void ShowCounter(UILabel* label, int32_t value, int32_t& shown);
    void StepTint();
    void SetTint(float target, float speed);
};
