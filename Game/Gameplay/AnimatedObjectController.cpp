/*
 * Drives a HUD meter by polling the player once a frame and touching widgets mostly when a value
 * has changed. Update compares the player's meter, streak and charges with the values last shown
 * (shownFill, level, shownTokens, chargeShown) and passes differences to the fill, part and
 * charge-display methods. SetLevel is the one route by which a level change flies the badges off,
 * pays score and plays a sound. Awake and Reset put the display into its blank state, and Play
 * then brings sprites, buttons and fill up to date. An optional timer can step through levels with
 * no player present.
 */
#include "Game/Gameplay/AnimatedObjectController.h"

#include <algorithm>

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/TweenColor.h"
#include "Game/UIKit/TweenPosition.h"
#include "Game/UIKit/UIFilledSprite.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/animation/Animation.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/math/Mathf.h"

namespace
{
// Shorter than kPulseSeconds, so the first pulse comes after half a second and later ones after
// three.
constexpr float kFirstPulseSeconds = 0.5f;
// Lies above a full meter's ratio of 1, so the first comparison in UpdateFill differs and the
// sprite gets written.
constexpr float kUnshownFill = 2.0f;
constexpr int32_t kPulseLevels = 5;
constexpr int32_t kBonusSound = 1;
constexpr float kBonusVolume = 0.5f;
constexpr const char* kAltBadgeSprite = "badge-alt";

// The bonus of a streak level: 2, 3 and 4 (and above) pay more.
int32_t BonusFor(int32_t level)
{
    // Levels above 4 are held to 4, so level 7 pays 500 like level 4, while level 1 pays 0.
    const int32_t n = std::min(level, 4);
    return n == 2 ? 100 : n == 3 ? 250 : n == 4 ? 500 : 0;
}

// Accepts null or destroyed objects, so callers can pass unassigned references straight in. An
// object already in the wanted state is left alone, which matters because some callers run every
// frame.
void SetActiveIfChanged(KemraEngine::GameObject* object, bool active)
{
    if (Game::IsLive(object) && object->get_active() != active)
        object->set_active(active);
}

// Turns a destroyed controller into null, so callers need just one null test.
RunController* Run() { return Game::IsLive(RunController::Instance) ? RunController::Instance : nullptr; }

// With no run controller the display counts as being in the normal mode.
bool AltMode()
{
    RunController* run = Run();
    return run != nullptr && run->altMode;
}
}

AnimatedObjectController* AnimatedObjectController::Instance = nullptr;

// Leaves level alone: ResetDisplay, called from Awake, sets it to 1. The badge colour is white
// with zero alpha, so a reset makes the badges invisible unless another colour is assigned.
void AnimatedObjectController::Construct()
{
    shownFill = kUnshownFill;
    pulseTimer = kFirstPulseSeconds;
    pulseLevel = 1;
    badgeColour = KemraEngine::Color{1.0f, 1.0f, 1.0f, 0.0f};
    speed = 1.0f;
}

void AnimatedObjectController::Awake()
{
    ResetDisplay();
    Instance = this;
    chargeClipState = nullptr;
}

// An assigned player wins over the global instance. The result can be null, and callers must check
// it.
PlayerCharacter* AnimatedObjectController::Player()
{
    if (player)
        return player.Get();
    return Game::IsLive(PlayerCharacter::Instance) ? PlayerCharacter::Instance : nullptr;
}

// Parts are numbered from 1 to kParts to match the streak levels they stand for. Other numbers,
// and unassigned slots, give null.
KemraEngine::Behaviour* AnimatedObjectController::PartAt(int32_t k)
{
    KemraEngine::Ref<KemraEngine::Behaviour>* parts[] = {&partA, &partB, &partC, &partD};
    return k >= 1 && k <= kParts ? parts[k - 1]->Get() : nullptr;
}

UIWidget* AnimatedObjectController::BadgeAt(int32_t k)
{
    KemraEngine::Ref<UIWidget>* badges[] = {&badgeA, &badgeB, &badgeC, &badgeD};
    return k >= 1 && k <= kParts ? badges[k - 1]->Get() : nullptr;
}

void AnimatedObjectController::Reset()
{
    ResetDisplay();
    ++resets;
}

// Shared by Awake and Reset. It writes level directly instead of calling SetLevel, so a reset
// neither launches the badge flight nor pays a bonus. All four parts go dark, which agrees with
// UpdateParts at level 1.
void AnimatedObjectController::ResetDisplay()
{
    shownFill = kUnshownFill;
    level = 1;
    for (int32_t k = 1; k <= kParts; ++k)
    {
        if (KemraEngine::Behaviour* part = PartAt(k))
            part->set_enabled(false);
        if (UIWidget* badge = BadgeAt(k))
            badge->SetColor(badgeColour);
    }
    SetActiveIfChanged(chargeMarkerA.Get(), false);
    SetActiveIfChanged(chargeMarkerB.Get(), false);
    chargeClipState = nullptr;
    // Must be false along with the hidden display: if the player still holds charges, the next
    // UpdateChargeDisplay sees a change and plays the opening clip again.
    chargeShown = false;
    SetActiveIfChanged(chargeDisplay.Get(), false);
    if (resetHolder)
        if (KemraEngine::Behaviour* first = resetHolder->GetComponentInChildren<KemraEngine::Behaviour>())
            first->set_enabled(false);
    playing = false;
}

// With charges at 1 and maxCharges at 2, a count of 1 passes and a count of 2 fails. When
// maxCharges is 1, even a held charge fails unless the player has raisedChargeCap. Without a run
// controller that flag alone decides the last test.
bool AnimatedObjectController::ChargeReady(int32_t count)
{
    PlayerCharacter* character = Player();
    RunController* run = Run();
    if (character == nullptr || AltMode() || character->charges < count)
        return false;
    return (run != nullptr && run->maxCharges > 1) || character->raisedChargeCap;
}

// Refreshes everything that depends on the mode or the character. Besides outside callers,
// UpdateChargeDisplay runs it after the charge display has closed, so the buttons and sprites
// match the new state.
void AnimatedObjectController::Play()
{
    const bool ready = ChargeReady(1);
    for (KemraEngine::GameObject* button : {chargeButtonA.Get(), chargeButtonB.Get(), chargeButtonC.Get()})
        SetActiveIfChanged(button, ready);
    if (fillSprite)
        fillSprite->SetSpriteName(covane::StringNew(AltMode() ? kAltFillSprite : kNormalFillSprite));
    // No real ratio is negative, so the UpdateFill call below is sure to write the amount after
    // the sprite name may have changed.
    shownFill = -1.0f;
    if (characterBadge)
    {
        PlayerCharacter* character = Player();
        const bool named = character != nullptr && character->IsNamedCharacter();
        SetActiveIfChanged(characterBadge.Get(), AltMode() || named);
        if (AltMode())
            if (UISprite* badge = characterBadge->GetComponent<UISprite>())
                badge->SetSpriteName(covane::StringNew(kAltBadgeSprite));
    }
    UpdateParts();
    UpdateFill();
    playing = true;
}

// Picks the token counter in the alternative mode and the bonus meter otherwise. A meterFill of 30
// with a meterSize of 120 gives 0.25; a zero size gives 0 instead of a division by zero.
void AnimatedObjectController::UpdateFill()
{
    PlayerCharacter* character = Player();
    if (character == nullptr)
        return;
    const float r = AltMode()
        ? (character->tokensPerCharge != 0 ? static_cast<float>(character->chargeTokens) /
                    static_cast<float>(character->tokensPerCharge)
                                          : 0.0f)
        : (character->meterSize != 0 ? static_cast<float>(character->meterFill) / static_cast<float>(character->meterSize)
                                     : 0.0f);
    // Exact float comparison is enough here, because unchanged integer counters give the same
    // quotient each frame.
    if (r == shownFill)
        return;
    if (fillSprite)
        fillSprite->SetFillAmount(r);
    shownFill = r;
}

// Part k lights up once the level has passed k. Level 3 enables parts 1 and 2, and level 5 or more
// enables all four.
void AnimatedObjectController::UpdateParts()
{
    for (int32_t k = 1; k <= kParts; ++k)
        if (KemraEngine::Behaviour* part = PartAt(k))
            part->set_enabled(level > k);
}

// Puts each badge back at its local origin, then starts a move and a fade of equal length, so a
// badge has vanished by the time it arrives. The negated y sends it at least 800 units down, with
// a random sideways offset to spread the badges out.
void AnimatedObjectController::FlyBadgesOff()
{
    for (int32_t k = 1; k <= kParts; ++k)
    {
        UIWidget* badge = BadgeAt(k);
        if (badge == nullptr)
            continue;
        static_cast<KemraEngine::Transform*>(badge->get_transform())->set_localPosition(KemraEngine::Vector3(0, 0, 0));
        const float x = static_cast<float>(KemraEngine::Random::Range(-10, 90));
        const float y = static_cast<float>(KemraEngine::Random::Range(800, 1024));
        TweenPosition::Begin(badge->get_gameObject(), kBadgeFlightSeconds, KemraEngine::Vector3(x, -y, 0.0f));
        TweenColor::Begin(badge->get_gameObject(), kBadgeFlightSeconds, KemraEngine::Color{1.0f, 1.0f, 1.0f, 0.0f});
    }
}

// Ignores zero, negative and unchanged levels. A rise pays only for the level reached: going from
// 1 straight to 3 adds 250, not 100 plus 250. A fall, or a call without celebrate, updates the
// parts but gives no score and no sound.
void AnimatedObjectController::SetLevel(int32_t newLevel, bool celebrate)
{
    if (newLevel <= 0 || newLevel == level)
        return;
    // Kept before the overwrite, since the rise test further down needs the previous level.
    const int32_t old = level;
    level = newLevel;
    if (newLevel == 1)
        FlyBadgesOff();
    // Reads level, so it has to come after the assignment above.
    UpdateParts();
    if (newLevel <= old || !celebrate)
        return;
    if (PlayerCharacter* character = Player())
        character->AddLevelScore(BonusFor(newLevel));
    if (Game::IsLive(AudioController::Instance))
        AudioController::Instance->PlayEffectAtVolume(kBonusSound, kBonusVolume);
}

// Runs every frame, but starts the clip only when the wanted state differs from chargeShown.
// Opening plays the clip forwards; closing plays the same clip backwards, and the object is
// switched off only after that has finished.
void AnimatedObjectController::UpdateChargeDisplay()
{
    SetActiveIfChanged(chargeMarkerA.Get(), ChargeReady(1));
    SetActiveIfChanged(chargeMarkerB.Get(), ChargeReady(2));
    PlayerCharacter* character = Player();
    const bool wanted = !AltMode() && character != nullptr && character->charges > 0;
    KemraEngine::Animation* animation =
        chargeClipObject ? chargeClipObject->GetComponent<KemraEngine::Animation>() : nullptr;
    if (wanted != chargeShown)
    {
        // Activated for closing as well as opening, since the closing animation needs an active
        // object to play on.
        SetActiveIfChanged(chargeDisplay.Get(), true);
        covane::String* clip = covane::StringNew(kChargeClip);
        chargeClipState = animation != nullptr ? animation->GetState(clip) : nullptr;
        if (wanted)
            static_cast<KemraEngine::Transform*>(chargeClipObject->get_transform())
                ->set_localScale(KemraEngine::Vector3(0.01f, 0.01f, 0.01f));
        if (chargeClipState != nullptr)
        {
            // A negative speed runs the clip in reverse, so closing has to begin at the clip's
            // end. In the alternative mode it begins at time 0 instead, leaving nothing to play
            // back.
            KemraEngine::AnimationStateMembers::set_speed(chargeClipState, wanted ? 1.0f : -1.0f);
            if (!wanted)
                KemraEngine::AnimationStateMembers::set_time(chargeClipState,
                    AltMode() ? 0.0f : KemraEngine::AnimationStateMembers::get_length(chargeClipState));
        }
        if (animation != nullptr)
            animation->BlendNamed(clip);
        // Recorded at once, so the next frame does not start the clip a second time.
        chargeShown = wanted;
    }
    // Waits for the reversed clip to end; with no Animation component the display is switched off
    // straight away. Once it is inactive this condition fails, so Play runs once per closing.
    if (!chargeShown && chargeDisplay && chargeDisplay->get_active() &&
        (animation == nullptr || !animation->get_isPlaying()))
    {
        SetActiveIfChanged(chargeDisplay.Get(), false);
        Play();
    }
}

// Counts down and then requests the next level in the cycle 1, 2, 3, 4, 5, 1. Straight after a
// reset the first pulse asks for level 1, which SetLevel ignores, so the first visible rise comes
// one interval later.
void AnimatedObjectController::StepPulse()
{
    pulseTimer -= FrameTime::Delta(true);
    if (pulseTimer >= 0.0f)
        return;
    // Restarted from the full interval, so any overshoot of a long frame is dropped rather than
    // causing several pulses in a row.
    pulseTimer = kPulseSeconds;
    SetLevel(pulseLevel, true);
    // Wraps within 1 to kPulseLevels: 4 becomes 5, and 5 % 5 + 1 gives 1.
    pulseLevel = pulseLevel % kPulseLevels + 1;
}

void AnimatedObjectController::Update()
{
    // Without a player (a display on its own) only the pulse runs.
    if (PlayerCharacter* character = Player())
    {
        UpdateFill();
        if (character->meterStreak != level)
            SetLevel(character->meterStreak, true);
        // Checked division: a zero tokens-per-charge raises, as dividing by it does.
        if (character->tokensPerCharge == 0)
            covane::RaiseNew("System", "DivideByZeroException", "tokensPerCharge");
        // Integer division gives the number of whole charges the tokens are worth: 25 tokens at 10
        // per charge count as 2. The parts are refreshed only when that number moves.
        const int32_t n = character->GetChargeTokens() / character->tokensPerCharge;
        if (n != shownTokens)
        {
            shownTokens = n;
            UpdateParts();
        }
        UpdateChargeDisplay();
    }
    // Runs after the player's part, so with a player present a pulsed level lasts until the next
    // frame compares it with meterStreak again.
    if (pulseActive)
        StepPulse();
}

namespace
{
using namespace covane;

// The rows marked kFieldNotSerialized hold run-time state that the methods above set for
// themselves. chargeClipState has its script type spelled out as text.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(AnimatedObjectController, fillSprite, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, partA, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, partB, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, partC, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, partD, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, badgeA, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, badgeB, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, badgeC, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, badgeD, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, chargeClipObject, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, characterBadge, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, chargeDisplay, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, chargeButtonA, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, chargeButtonB, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, chargeMarkerA, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, chargeButtonC, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, chargeMarkerB, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, resetHolder, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, player, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, shownFill, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AnimatedObjectController, level, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AnimatedObjectController, shownTokens, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AnimatedObjectController, pulseActive, kFieldPublic),
    COVANE_FIELD_TYPED(AnimatedObjectController, chargeClipState, "KemraEngine.AnimationState",
        kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AnimatedObjectController, chargeShown, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AnimatedObjectController, pulseTimer, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AnimatedObjectController, pulseLevel, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AnimatedObjectController, badgeColour, kFieldPublic),
    COVANE_FIELD(AnimatedObjectController, playing, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AnimatedObjectController, resets, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AnimatedObjectController, speed, kFieldPublic),
    COVANE_STATIC_FIELD(AnimatedObjectController, Instance, kFieldPublic),
};
// Lists the methods exposed to the script side. Internal steps such as UpdateFill or StepPulse
// have no row and are reached only from C++.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &AnimatedObjectController::Construct, kMethodPublic),
    COVANE_METHOD(AnimatedObjectController, Awake, kMethodPrivate),
    COVANE_METHOD(AnimatedObjectController, Update, kMethodPrivate),
    COVANE_METHOD(AnimatedObjectController, Reset, kMethodPublic),
    COVANE_METHOD(AnimatedObjectController, Play, kMethodPublic),
    COVANE_METHOD(AnimatedObjectController, SetLevel, kMethodPublic),
};
// Takes the instance size from sizeof, so it follows the struct when fields are added.
KEMRA_GAME_CLASS(AnimatedObjectControllerClass, With(Game::DeclareGameClass("AnimatedObjectController",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(AnimatedObjectController)), kFields, kMethods))
}
