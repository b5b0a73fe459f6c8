// The run controller's teaching: the tutorial's hint groups fading in and
// out, the swipe arrows at junctions, the notices flown in on the HUD, and
// the zone targets placed into the sections as they are built.
#include <algorithm>
#include <cmath>

#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/PartsEntity.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/PooledEntity.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/SectionGenerator.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/HudScreen.h"
#include "Game/Screens/TransformAnimator.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UILocalize.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/core/PlayerPrefs.h"
#include "ScriptAPI/core/Transform.h"
#include "ScriptAPI/math/Mathf.h"

using KemraEngine::Color;
using KemraEngine::Vector3;

namespace
{
// A hint waits a second, fades in until 3.0 s, stays its display time, then
// fades out; the tutorial's last step ends with its fade-out.
constexpr float kHintWaitSeconds = 1.0f;
constexpr float kHintShownAt = 3.0f;
// Both rates are alpha per second. A fade-in begun at 1.0 s is full after a quarter of a second
// and then stays capped until 3.0 s; a fade-out from full alpha takes half a second.
constexpr float kHintFadeInRate = 4.0f;
constexpr float kHintFadeOutRate = 2.0f;
constexpr int32_t kTargetHintStep = 3;
constexpr int32_t kLastTutorialStep = 6;
constexpr float kJunctionReach = 120.0f;
constexpr int32_t kArrowSound = 58;
constexpr const char* kLeftArrow = "arrow-left";
constexpr const char* kRightArrow = "arrow-right";
constexpr const char* kUpArrow = "arrow-up";
constexpr const char* kDownArrow = "arrow-down";
// Feature types the player ducks under (the others are jumped), and the
// one that needs no arrow at all.
constexpr int32_t kDuckFeatureA = 5;
constexpr int32_t kDuckFeatureB = 6;
constexpr int32_t kSilentFeature = 2;
constexpr float kHudMoveSeconds = 0.75f;
constexpr int32_t kHudFadeOut = 2;

// `groups` is an array of arrays: the outer index is the tutorial step, the inner one a widget of
// that step. The visitor is given the outer index, and widgets that are no longer live are
// skipped.
template<class F>
void ForEachHintWidget(covane::Array* groups, F&& visit)
{
    for (size_t i = 0; i < covane::ArrayLength(groups); ++i)
    {
        auto* group = static_cast<covane::Array*>(covane::ArrayGetObject(groups, i));
        for (size_t j = 0; j < covane::ArrayLength(group); ++j)
            if (auto* widget = static_cast<UIWidget*>(covane::ArrayGetObject(group, j)); Game::IsLive(widget))
                visit(widget, static_cast<int32_t>(i));
    }
}

int32_t ListCount(covane::ListObject* list) { return list != nullptr ? list->_size : 0; }

// The colour channels follow the alpha, so 0 is fully transparent black and 1 is the same opaque
// white that an immediate hint gets.
Color Grey(float a) { return Color{a, a, a, a}; }

// Gives an animator a straight move from start to target over 0.75 s,
// fading out.
void AimAnimator(TransformAnimator* animator, Vector3 start, Vector3 target)
{
    // The start is a local position, so callers must set the parent first. The velocity covers the
    // whole way in the duration: from x = 20 to x = -300 it is -320 / 0.75, about -427 units per
    // second. Equal start and target give no movement.
    static_cast<KemraEngine::Transform*>(animator->get_transform())->set_localPosition(start);
    animator->duration = kHudMoveSeconds;
    animator->delay = 0.0f;
    animator->fadeMode = kHudFadeOut;
    animator->velocity = Vector3::op_Multiply(Vector3::op_Subtraction(target, start), 1.0f / kHudMoveSeconds);
}
}

void RunController::TintHints(Color colour)
{
    ForEachHintWidget(tutorialHints, [&](UIWidget* widget, int32_t) { widget->SetColor(colour); });
}

// Returns the alpha of the first live widget, enabled or not, and 0 when there is none. One widget
// can stand for all because TintHints gives every live widget the same colour; the fades therefore
// keep no alpha of their own.
float RunController::GetHintColour()
{
    float alpha = 0.0f;
    bool found = false;
    ForEachHintWidget(tutorialHints, [&](UIWidget* widget, int32_t) {
        if (!found)
            alpha = widget->GetColor().a;
        found = true;
    });
    return alpha;
}

// Enables the widgets of group `step` and disables the rest, so a step without a group hides them
// all.
void RunController::ShowHintGroup(int32_t step)
{
    ForEachHintWidget(tutorialHints, [&](UIWidget* widget, int32_t group) { widget->set_enabled(group == step); });
}

void RunController::SetHintsEnabled(bool enabled)
{
    ForEachHintWidget(tutorialHints, [&](UIWidget* widget, int32_t) { widget->set_enabled(enabled); });
}

void RunController::ShowTutorialHint(int32_t step, bool immediate)
{
    // The widgets turn transparent before their group is enabled, so a colour left from an earlier
    // hint is not seen.
    TintHints(Grey(0.0f));
    ShowHintGroup(step);
    PlayerCharacter* character = GetPlayer();
    if (step == kTargetHintStep && character != nullptr)
    {
        // Each arrow of the target step points at its target as the player
        // sees it: the target in the player's space, turned about the screen.
        KemraEngine::Transform* own = character->OwnTransform();
        auto* group = static_cast<covane::Array*>(
            static_cast<size_t>(step) < covane::ArrayLength(tutorialHints) ? covane::ArrayGetObject(tutorialHints, step)
                                                                           : nullptr);
        // Arrow i belongs to target i in the order PlaceTargetAt listed them. The shorter of the
        // two sets limits the loop, and surplus arrows keep their rotation.
        const int32_t count = std::min<int32_t>(static_cast<int32_t>(covane::ArrayLength(group)), ListCount(targets));
        for (int32_t i = 0; i < count; ++i)
        {
            auto* widget = static_cast<UIWidget*>(covane::ArrayGetObject(group, static_cast<size_t>(i)));
            GameEntity* target = *static_cast<GameEntity**>(covane::ListElementAddress(targets, i));
            if (!Game::IsLive(widget) || !Game::IsLive(target))
                continue;
            const Vector3 local = own->InverseTransformPoint(target->OwnTransform()->get_position());
            // The angle is 0 straight ahead and grows to the right; height is ignored. A target at
            // local x = 10, z = 10 gives 45 degrees, and the sign is turned because a positive
            // turn about z runs counter-clockwise on the screen.
            const float degrees = std::atan2(local.x, local.z) * KemraEngine::Vector2::kDegreesPerRadian;
            static_cast<KemraEngine::Transform*>(widget->get_transform())
                ->set_localRotation(KemraEngine::Quaternion::Euler(0.0f, 0.0f, -degrees));
        }
    }
    // The times are stored as whole seconds. A step outside the array gets 0 and begins to fade
    // out as soon as the clock reaches 3.0 s.
    const size_t times = covane::ArrayLength(hintDisplayTimes);
    hintDisplayTime = step >= 0 && static_cast<size_t>(step) < times
        ? static_cast<float>(reinterpret_cast<int32_t*>(covane::ArrayElements(hintDisplayTimes))[step])
        : 0.0f;
    tutorialHintShown = true;
    // An immediate hint skips the wait and the fade-in by starting at the end of that phase.
    // Otherwise hintClock keeps the value it has, and UpdateTutorialHint goes on from there.
    if (immediate)
    {
        TintHints(Color{1.0f, 1.0f, 1.0f, 1.0f});
        hintClock = kHintShownAt;
    }
}

void RunController::UpdateTutorialHint()
{
    const float delta = FrameTime::Delta(true);
    hintClock += delta;
    // Each frame adds to the alpha read back from the widgets. A frame of 0.02 s raises it by
    // 0.08, and the cap keeps it at 1 for the rest of this phase.
    if (hintClock > kHintWaitSeconds && hintClock < kHintShownAt)
    {
        TintHints(Grey(std::min(1.0f, GetHintColour() + kHintFadeInRate * delta)));
        return;
    }
    // Covers both the first second and the full display. With a display time of 5, nothing changes
    // between 3.0 s and 8.0 s.
    if (hintClock < hintDisplayTime + kHintShownAt)
        return;
    // The fade-out ends on the first frame that would take alpha below zero; exactly zero is still
    // drawn once. Only then does the code below run.
    const float a = GetHintColour() - kHintFadeOutRate * delta;
    if (a >= 0.0f)
    {
        TintHints(Grey(a));
        return;
    }
    // Only the last step changes the tutorial's state. After the other steps the widgets are
    // hidden, while tutorialStep and tutorialHintShown keep their values here.
    if (tutorialStep == kLastTutorialStep)
    {
        tutorialHintShown = false;
        tutorialStep = 0;
        tutorial = false;
        KemraEngine::PlayerPrefs::SetString(covane::StringNew(kTutorialKeys[0]), covane::StringNew(kTutorialDone));
        // The distance and the counters beside it restart together, so the way covered during the
        // tutorial does not count in the run that follows.
        distance = 0.0f;
        specialSpawnCounter = 0.0f;
        altToggleCounter = 0.0f;
        distanceMark = 0.0f;
    }
    SetHintsEnabled(false);
    TintHints(Grey(0.0f));
}

void RunController::UpdateJunctionHints()
{
    PlayerCharacter* character = GetPlayer();
    if (!rootSection || character == nullptr)
        return;
    Vector3 ground = character->OwnTransform()->get_position();
    // The search point is put on the ground, so a player in mid-jump finds the same section as one
    // who is running.
    ground.y = 0.0f;
    SectionGenerator* q = rootSection->FindFeatureSectionNear(ground, kJunctionReach, heading, false, 0);
    if (q == nullptr || !q->announcePending)
        return;
    // Cleared before any arrow is chosen, so a section is announced once, even if none of the
    // cases below applies.
    q->announcePending = false;
    // The three cases are independent: a section with two open branches and a feature of its own
    // shows three arrows, each with its sound. A branch that itself starts with a feature gets no
    // arrow.
    if (SectionGenerator* left = q->GetLeftBranch(heading); left != nullptr && !left->hasFeature)
    {
        ShowHudArrow(covane::StringNew(kLeftArrow), Vector3(20.0f, 0.0f, 0.0f), Vector3(-300.0f, 0.0f, 0.0f), true);
        PlayEffect(kArrowSound);
    }
    if (SectionGenerator* right = q->GetRightBranch(heading); right != nullptr && !right->hasFeature)
    {
        ShowHudArrow(covane::StringNew(kRightArrow), Vector3(-20.0f, 0.0f, 0.0f), Vector3(300.0f, 0.0f, 0.0f), true);
        PlayEffect(kArrowSound);
    }
    if (q->hasFeature && q->featureType != kSilentFeature)
    {
        const bool duck = q->featureType == kDuckFeatureA || q->featureType == kDuckFeatureB;
        if (duck)
            ShowHudArrow(covane::StringNew(kDownArrow), Vector3(0.0f, 40.0f, 0.0f), Vector3(0.0f, -300.0f, 0.0f), true);
        else
            ShowHudArrow(covane::StringNew(kUpArrow), Vector3(0.0f, -40.0f, 0.0f), Vector3(0.0f, 300.0f, 0.0f), true);
        PlayEffect(kArrowSound);
    }
}

// Needs a HUD and raises a null reference without one. Returns null when the HUD gives no sprite.
// With `move` false the arrow is placed at `start` but not played, and the caller gets it to
// handle further.
TransformAnimator* RunController::ShowHudArrow(covane::String* spriteName, Vector3 start, Vector3 target, bool move)
{
    HudScreen* shown = hud.Get();
    if (shown == nullptr)
        Game::RaiseNullReference();
    TransformAnimator* arrow = shown->TakeSprite(spriteName);
    if (arrow == nullptr)
        return nullptr;
    static_cast<KemraEngine::Transform*>(arrow->get_transform())
        ->set_parent(static_cast<KemraEngine::Transform*>(shown->get_transform()));
    AimAnimator(arrow, start, move ? target : start);
    if (move)
        arrow->Play();
    return arrow;
}

void RunController::CreateHudNotice(covane::String* text, KemraEngine::GameObject* notice, Vector3 start,
    Vector3 target, bool move)
{
    HudScreen* shown = hud.Get();
    if (shown == nullptr || !Game::IsLive(notice))
        Game::RaiseNullReference();
    // A null text leaves the label as it is. With a live UILocalize the text is a key to look up,
    // and without a live Localization the key is only stored; a plain label shows the text itself.
    if (UILabel* label = notice->GetComponent<UILabel>(); Game::IsLive(label) && text != nullptr)
    {
        if (UILocalize* localize = notice->GetComponent<UILocalize>(); Game::IsLive(localize))
        {
            localize->key = text;
            if (Localization* localization = Localization::s_Instance; Game::IsLive(localization))
                localize->CallLocalize(localization);
        }
        else
            label->SetText(text);
    }
    // The animator sits on the notice's parent, so that holder is what moves and grows. Without
    // one the method stops here, with the label already changed.
    KemraEngine::Transform* holder = static_cast<KemraEngine::Transform*>(notice->get_transform())->get_parent();
    TransformAnimator* animator =
        holder != nullptr ? holder->get_gameObject()->GetComponent<TransformAnimator>() : nullptr;
    if (!Game::IsLive(animator))
        return;
    static_cast<KemraEngine::Transform*>(animator->get_transform())
        ->set_parent(static_cast<KemraEngine::Transform*>(shown->get_transform()));
    // Reset comes before the aim and the scales, so it cannot undo the values set for this flight.
    animator->Reset();
    AimAnimator(animator, start, move ? target : start);
    // The notice always grows in, whether or not it moves.
    animator->targetScale = Vector3(1.0f, 1.0f, 1.0f);
    static_cast<KemraEngine::Transform*>(animator->get_transform())->set_localScale(Vector3(0.01f, 0.01f, 0.01f));
    animator->Play();
}

void RunController::PlaceZoneTarget(SectionGenerator* section, int32_t kind)
{
    if (zonePlacementOff || section == nullptr)
        return;
    if (!zoneActive || tutorial)
    {
        section->SetZoneSection(false);
        return;
    }
    // Once both counts are reached, zoneValueA is the number of further sections to let pass. With
    // 2, two sections lower it to 0 and the third ends the round.
    if (zoneCounterC >= zoneTargetCount && zoneCounterA >= zoneCounterB)
    {
        section->SetZoneSection(false);
        if (zoneValueA < 1)
            EndZoneRound();
        else
            --zoneValueA;
        return;
    }
    section->SetZoneSection(true);
    // zoneValueB is the gap to the next target: these sections belong to the zone but carry no
    // target.
    if (zoneValueB >= 1)
    {
        --zoneValueB;
        return;
    }
    // All targets may already be placed while zoneCounterA still lags, so the count is checked
    // again. It rises only on success, which keeps the target indices free of holes.
    PlacementMarker* marker = section->PickMarker(kind);
    if (zoneCounterC < zoneTargetCount && Game::IsLive(marker) && PlaceTargetAt(section, marker, zoneCounterC))
        ++zoneCounterC;
    // A new gap is drawn even when no target was placed. The upper bound of an integer range is
    // exclusive, so the + 1 lets targetGapMax come up too.
    zoneValueB = KemraEngine::Random::Range(targetGapMin, targetGapMax + 1);
}

// Fails only when no entity can be spawned, and then nothing has been changed.
bool RunController::PlaceTargetAt(SectionGenerator* section, PlacementMarker* marker, int32_t index)
{
    EffectEntity* target = EffectEntity::Spawn();
    if (target == nullptr)
        return false;
    target->SetTargetIndex(index);
    section->BindEntity(target);
    KemraEngine::Transform* at = marker->GetMarkerTransform();
    if (at == nullptr)
        at = static_cast<KemraEngine::Transform*>(marker->get_transform());
    KemraEngine::Transform* placed = target->OwnTransform();
    // The pose is set after the binding, so the target ends exactly at the marker's world position
    // and rotation.
    placed->set_position(at->get_position());
    placed->set_rotation(at->get_rotation());
    // ListAdd takes the address of an element, so the pointer is first converted to the GameEntity
    // type that readers of `targets` expect.
    GameEntity* listed = target;
    covane::ListAdd(targets, &listed);
    return true;
}
