#pragma once

#include "Game/GameAssembly.h"

struct PlayerCharacter;
struct UIFilledSprite;
struct UIWidget;

namespace KemraEngine
{
struct AnimationState;
}

// The HUD's meter: the bonus meter's fill (the charge tokens in the
// alternative mode), the streak badges and the bonus each rise pays, a
// character badge and the display of the stored charges.
struct AnimatedObjectController : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "AnimatedObjectController";
    static constexpr int32_t kParts = 4;
    static constexpr float kPulseSeconds = 3.0f;
    static constexpr float kBadgeFlightSeconds = 1.5f;
    static constexpr const char* kNormalFillSprite = "meter-fill";
    static constexpr const char* kAltFillSprite = "meter-fill-alt";
    static constexpr const char* kChargeClip = "chargeIn";

    KemraEngine::Ref<UIFilledSprite> fillSprite;
    KemraEngine::Ref<KemraEngine::Behaviour> partA;
    KemraEngine::Ref<KemraEngine::Behaviour> partB;
    KemraEngine::Ref<KemraEngine::Behaviour> partC;
    KemraEngine::Ref<KemraEngine::Behaviour> partD;
    KemraEngine::Ref<UIWidget> badgeA;
    KemraEngine::Ref<UIWidget> badgeB;
    KemraEngine::Ref<UIWidget> badgeC;
    KemraEngine::Ref<UIWidget> badgeD;
    KemraEngine::Ref<KemraEngine::GameObject> chargeClipObject;
    KemraEngine::Ref<KemraEngine::GameObject> characterBadge;
    KemraEngine::Ref<KemraEngine::GameObject> chargeDisplay;
    KemraEngine::Ref<KemraEngine::GameObject> chargeButtonA;
    KemraEngine::Ref<KemraEngine::GameObject> chargeButtonB;
    KemraEngine::Ref<KemraEngine::GameObject> chargeMarkerA;
    KemraEngine::Ref<KemraEngine::GameObject> chargeButtonC;
    KemraEngine::Ref<KemraEngine::GameObject> chargeMarkerB;
    // In whose children the first behaviour is disabled at reset.
    KemraEngine::Ref<KemraEngine::GameObject> resetHolder;
    KemraEngine::Ref<PlayerCharacter> player;
    float shownFill;
    int32_t level;
    int32_t shownTokens;
    bool pulseActive;
    KemraEngine::AnimationState* chargeClipState;
    bool chargeShown;
    float pulseTimer;
    int32_t pulseLevel;
    KemraEngine::Color badgeColour;
    // Whether the meter was shown (Play) since its last reset, the resets
    // asked of it (the wake-up's own not counted), and the speed markers on
    // the same object read.
    bool playing;
    int32_t resets;
    float speed;

    static AnimatedObjectController* Instance;

    void Construct();
    void Awake();
    void Update();
    void Reset();
    void Play();
    void SetLevel(int32_t newLevel, bool celebrate);
    void UpdateFill();
    void UpdateParts();
    void UpdateChargeDisplay();
    // Not in the alternative mode, at least `count` charges, and room for two.
    bool ChargeReady(int32_t count);

private:
    void ResetDisplay();
    PlayerCharacter* Player();
    KemraEngine::Behaviour* PartAt(int32_t k);
    UIWidget* BadgeAt(int32_t k);
    void FlyBadgesOff();
    void StepPulse();
};
