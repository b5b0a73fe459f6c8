/*
 * Runs the in-game overlay: counters, a full-widget tint, and a pool of small animated sprites.
 * Update copies changed player values into labels and moves the tint towards its target, while the
 * tint methods only set target, speed and mode. The spawn methods take a sprite through
 * TakeSprite, set up its motion and play it. Start has to run before the panels are shown, since
 * it publishes Instance, fills the pool and collects the widgets that ShowRunPanels recolours.
 * Saved states copy the counter and tint fields and go back through Instance.
 */
#include "Game/Screens/HudScreen.h"

#include <algorithm>
#include <string>

#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/MiniGameController.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/PrefabCache.h"
#include "Game/Gameplay/PrefabLoader.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/TimedPopupObject.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/math/Mathf.h"

// Set in Start. Users here test it with IsLive first, as a static pointer can outlast the object
// it names.
HudScreen* HudScreen::Instance = nullptr;

namespace
{
using KemraEngine::Random;
using KemraEngine::Vector3;

// Shared by the runtime lookup and the field table below, so the pool and its declared type cannot
// drift apart.
constexpr const char* kPoolListClass = "System.Collections.Generic.List`1<TransformAnimator>";

covane::Class* PoolListClass()
{
    static covane::Class* klass = covane::ClassFromFullName(kPoolListClass);
    return klass;
}

covane::String* DecimalText(int32_t value)
{
    return covane::StringNew(std::to_string(value).c_str());
}

// Folds a missing and a no longer live controller into null, leaving callers a single test.
RunController* LiveRunController()
{
    return Game::IsLive(RunController::Instance) ? RunController::Instance : nullptr;
}

PlayerCharacter* LivePlayer()
{
    return Game::IsLive(PlayerCharacter::Instance) ? PlayerCharacter::Instance : nullptr;
}

KemraEngine::Color WithAlpha(KemraEngine::Color rgb, float alpha)
{
    return Game::MakeColor(rgb.r, rgb.g, rgb.b, alpha);
}

// The unit vector of (x, y, z), or zero for the zero vector.
Vector3 Direction(float x, float y, float z)
{
    return Vector3::Normalize(Vector3(x, y, z));
}

// The lookup is on UIWidget, but the call made with it is virtual, so the widget's own override
// runs.
const covane::Method* MarkAsChangedMethod()
{
    static const covane::Method* method = Game::FindScriptMethod(UIWidget::kScriptTypeName, "MarkAsChanged", 0);
    return method;
}

const covane::Method* SaveStateMethod()
{
    static const covane::Method* method = Game::FindScriptMethod(HudScreen::kScriptTypeName, "SaveState", 1);
    return method;
}

const covane::Method* RestoreStateMethod()
{
    static const covane::Method* method = Game::FindScriptMethod(HudScreen::kScriptTypeName, "RestoreState", 1);
    return method;
}
}

// Constructing a state already takes the snapshot. The defaults above the test remain only when
// there is no live screen to copy from.
void HudScreen::SavedState::Construct()
{
    tintSpeed = 1.0f;
    tintPulsePeak = 0.3f;
    tintMode = kTintInitial;
    if (Game::IsLive(Instance))
    {
        void* args[] = {this};
        Game::CallVirtual(Instance, SaveStateMethod(), args);
    }
}

// Writes to the current Instance, which need not be the screen the values came from.
void HudScreen::SavedState::Restore()
{
    if (!Game::IsLive(Instance))
        Game::RaiseNullReference();
    void* args[] = {this};
    Game::CallVirtual(Instance, RestoreStateMethod(), args);
}

void HudScreen::Construct()
{
    spriteColour = KemraEngine::Color::get_white();
    altSpriteColour = spriteColour;
    labelColour = spriteColour;
    altLabelColour = spriteColour;
    tintSpeed = 1.0f;
    tintPulsePeak = 0.3f;
    tintMode = kTintInitial;
}

void HudScreen::Start()
{
    ScreenBase::Start();
    Instance = this;
    for (UILabel* label : {scoreLabel.Get(), secondLabel.Get(), coinsLabel.Get()})
        if (Game::IsLive(label))
            label->SetText(DecimalText(0));
    // The pool is filled before the two searches below, so pooled sprites parented under this
    // object are among tintedSprites. Sprites that TakeSprite creates later are not added to that
    // array.
    CreatePool(kPoolSize);
    tintedSprites = GetComponentsInChildren<UISprite>(true);
    tintedLabels = GetComponentsInChildren<UILabel>(true);
    tintAlpha = 0.0f;
    tintTarget = 0.0f;
    // With alpha at 0 this switches the tint widget off from the start.
    UpdateFade();
}

void HudScreen::Show()
{
    ScreenBase::Show();
    Reset();
}

// Compares with the last value shown, so an unchanged counter builds no string and leaves its
// label alone. The value is recorded even when there is no label.
void HudScreen::ShowCounter(UILabel* label, int32_t value, int32_t& shown)
{
    if (value == shown)
        return;
    shown = value;
    if (Game::IsLive(label))
        label->SetText(DecimalText(value));
}

void HudScreen::Update()
{
    if (PlayerCharacter* player = LivePlayer())
    {
        ShowCounter(scoreLabel.Get(), player->GetRunScore(), shownScore);
        ShowCounter(secondLabel.Get(), player->GetRunValueB(), shownSecond);
        ShowCounter(coinsLabel.Get(), player->GetRunCoins(), shownCoins);
    }
    RunController* run = LiveRunController();
    // Counters above still refresh during a halt; only the tint stops, and it continues from the
    // same alpha afterwards.
    if (run != nullptr && (run->IsHalted() || run->downBranch))
        return;
    // A tint at rest outside the pulse has nothing to do (most frames).
    if (tintAlpha != tintTarget || tintMode == kTintPulse)
        StepTint();
}

void HudScreen::StepTint()
{
    if (tintAlpha != tintTarget)
    {
        const float step = FrameTime::Delta(true) * tintSpeed;
        // Clamping yields the target value itself, so the exact float comparisons here and in
        // Update do become equal at the end of a fade.
        tintAlpha = tintAlpha < tintTarget ? std::min(tintAlpha + step, tintTarget) : std::max(tintAlpha - step, tintTarget);
        UpdateFade();
    }
    // Checked after the move, so the pulse picks its next end, 0 or tintPulsePeak, in the same
    // step in which it arrives.
    if (tintMode == kTintPulse && tintAlpha == tintTarget)
        tintTarget = tintTarget == 0.0f ? tintPulsePeak : 0.0f;
}

// Switches the widget only when its visibility changes, and turns it off at alpha 0 so that a
// clear tint is not left enabled.
void HudScreen::UpdateFade()
{
    if (!tintWidget)
        return;
    const bool visible = tintAlpha > 0.0f;
    if (tintWidget->get_enabled() != visible)
        tintWidget->set_enabled(visible);
    tintWidget->SetColor(Game::MakeColor(1.0f, 1.0f, 1.0f, tintAlpha));
}

void HudScreen::Reset()
{
    // Makes the next Update rewrite every counter whose value differs from kUnshownValue, even if
    // it equals the number shown before.
    shownScore = shownSecond = shownCoins = kUnshownValue;
    if (runAnimation)
        runAnimation->Reset();
    // tintMode is left as it is, so a pulse in progress starts again from 0.
    tintAlpha = 0.0f;
    tintTarget = 0.0f;
    UpdateFade();
    if (Game::IsLive(TimedPopupObject::Instance))
        TimedPopupObject::Instance->Reset();
    // Hides sprites still in flight from before the reset; the pool itself is kept.
    for (int32_t i = 0; i < PoolCount(); ++i)
        if (TransformAnimator* sprite = PoolSprite(i); Game::IsLive(sprite))
            sprite->Hide();
}

// Chooses panel and colours by the run's mode; no live run counts as normal mode. The alternative
// panel is switched off in both modes.
void HudScreen::ShowRunPanels()
{
    RunController* run = LiveRunController();
    const bool alternative = run != nullptr && run->altMode;
    if (normalPanel)
        UiTools::SetActive(normalPanel.Get(), !alternative);
    if (altPanel)
        UiTools::SetActive(altPanel.Get(), false);
    const KemraEngine::Color spriteRGB = alternative ? altSpriteColour : spriteColour;
    // Only the RGB part changes. Keeping each sprite's own alpha preserves fades and hidden
    // elements. The live test covers widgets destroyed since Start collected them.
    for (size_t i = 0; i < covane::ArrayLength(tintedSprites); ++i)
        if (auto* sprite = static_cast<UISprite*>(covane::ArrayGetObject(tintedSprites, i)); Game::IsLive(sprite))
            sprite->SetColor(WithAlpha(spriteRGB, sprite->GetColor().a));
    const KemraEngine::Color labelRGB = alternative ? altLabelColour : labelColour;
    for (size_t i = 0; i < covane::ArrayLength(tintedLabels); ++i)
        if (auto* label = static_cast<UILabel*>(covane::ArrayGetObject(tintedLabels, i)); Game::IsLive(label))
            label->SetColor(WithAlpha(labelRGB, label->GetColor().a));
    if (runAnimation)
        runAnimation->Play();
}

// Ends a pulse by changing the mode. Alpha does not jump: Update carries it to the target, at
// speed units of alpha per second, so a speed of 2 takes half a second from 0 to 1.
void HudScreen::SetTint(float target, float speed)
{
    tintMode = kTintStay;
    tintTarget = target;
    tintSpeed = speed;
    UpdateFade();
}

void HudScreen::FadeTintIn(float speed)
{
    SetTint(1.0f, speed);
}

void HudScreen::FadeTintOut(float speed)
{
    SetTint(0.0f, speed);
}

// Fades out over up to a second instead of cutting off.
void HudScreen::StopTint()
{
    SetTint(0.0f, 1.0f);
}

// A repeated call changes nothing, so it cannot disturb a pulse that is on its way down. A new
// pulse sets off from the current alpha, whatever an earlier fade left.
void HudScreen::StartTintPulse()
{
    if (tintMode == kTintPulse)
        return;
    tintMode = kTintPulse;
    tintSpeed = kPulseSpeed;
    tintTarget = tintPulsePeak;
}

// The list holds pointers, so an element's address is a pointer to a pointer. The index must lie
// within the pool.
TransformAnimator* HudScreen::PoolSprite(int32_t index)
{
    return *static_cast<TransformAnimator**>(covane::ListElementAddress(spritePool, index));
}

// Gives up at the first failure, because the same prefab would be tried again each time. A short
// or empty pool still works, as TakeSprite adds sprites on demand.
void HudScreen::CreatePool(int32_t size)
{
    spritePool = covane::ListNewWithCapacity(PoolListClass(), size);
    for (int32_t i = 0; i < size; ++i)
    {
        TransformAnimator* sprite = CreateSprite();
        if (sprite == nullptr)
            return;
        covane::ListAdd(spritePool, &sprite);
    }
}

// Returns a sprite ready for use, or null after logging why. It does not add the sprite to the
// pool; both callers do that themselves.
TransformAnimator* HudScreen::CreateSprite()
{
    KemraEngine::GameObject* prefab = spritePrefab.Get();
    if (!Game::IsLive(prefab))
    {
        Game::LogDebug("HudScreen: no sprite prefab to pool");
        return nullptr;
    }
    KemraEngine::GameObject* owner = poolOwner ? poolOwner->get_gameObject() : nullptr;
    KemraEngine::GameObject* made = PrefabLoader::TakeFromPool(prefab, owner);
    TransformAnimator* sprite = made->GetComponent<TransformAnimator>();
    if (!Game::IsLive(sprite))
    {
        Game::LogDebug("HudScreen: the sprite prefab has no animator");
        return nullptr;
    }
    auto* transform = static_cast<KemraEngine::Transform*>(made->get_transform());
    if (spriteParent)
        transform->set_parent(spriteParent.Get());
    // Set after the parent, so that zero means the centre of spriteParent and not of an earlier
    // parent.
    transform->set_localPosition(Vector3::get_zero());
    sprite->Init();
    return sprite;
}

// Returns the first pooled sprite whose component is disabled, and grows the pool by one when none
// is free. A sprite counts as free until it is enabled, so a caller should start it before taking
// another. Null means that no sprite could be made.
TransformAnimator* HudScreen::TakeSprite(covane::String* spriteName)
{
    TransformAnimator* taken = nullptr;
    for (int32_t i = 0; i < PoolCount() && taken == nullptr; ++i)
        if (TransformAnimator* sprite = PoolSprite(i); Game::IsLive(sprite) && !sprite->get_enabled())
            taken = sprite;
    if (taken == nullptr)
    {
        taken = CreateSprite();
        if (taken == nullptr)
            return nullptr;
        if (spritePool == nullptr)
            spritePool = covane::ListNew(PoolListClass());
        covane::ListAdd(spritePool, &taken);
    }
    if (spriteName != nullptr && taken->widget)
    {
        static covane::Class* spriteClass = covane::ClassFromFullName(UISprite::kScriptTypeName);
        // widget may be some other kind of UIWidget, so the type is checked before the downcast.
        // Other kinds keep their look.
        if (covane::ObjectIsInstanceOf(taken->widget.Get(), spriteClass))
        {
            static_cast<UISprite*>(taken->widget.Get())->SetSpriteName(spriteName);
            Game::CallVirtual(taken->widget.Get(), MarkAsChangedMethod(), nullptr);
        }
    }
    // Comes before the caller's own settings, which would otherwise be at risk of being reset.
    taken->Reset();
    return taken;
}

// Types other than 2 and 3, including 0 and negative ones, fall back to the first sprite. The
// strings are created once and shared by later calls.
covane::String* HudScreen::SpriteNameForType(int32_t type)
{
    static covane::String* first = covane::StringNew(kFirstPickupSprite);
    static covane::String* second = covane::StringNew(kSecondPickupSprite);
    static covane::String* third = covane::StringNew(kThirdPickupSprite);
    return type == 3 ? third : type == 2 ? second : first;
}

// Picks a random point below the screen's own origin: b = -20 gives a local y of -55 and b = 20
// gives -95. TransformPoint turns it into world space, and only x and y are passed on, since
// FlyToCounter chooses its own depth.
void HudScreen::SpawnAt(int32_t type)
{
    const int32_t a = Random::Range(-20, 21);
    const int32_t b = Random::Range(-20, 21);
    const Vector3 start = static_cast<KemraEngine::Transform*>(get_transform())
                              ->TransformPoint(Vector3(static_cast<float>(a), -static_cast<float>(b + 75), 0.0f));
    FlyToCounter(type, start.x, start.y);
}

// x and y are world coordinates; z comes from effectLayer, or is 0 without one, so the sprite lies
// in the layer's plane.
void HudScreen::FlyToCounter(int32_t type, float x, float y)
{
    TransformAnimator* sprite = TakeSprite(SpriteNameForType(type));
    if (sprite == nullptr)
        return;
    auto* transform = static_cast<KemraEngine::Transform*>(sprite->get_transform());
    const float z = effectLayer ? effectLayer->get_position().z : 0.0f;
    if (effectLayer)
        transform->set_parent(effectLayer.Get());
    transform->set_position(Vector3(x, y, z));
    if (sprite->widget)
    {
        // One below the sprite's base depth, taken from baseDepth and not from the current depth,
        // so reuse does not push it lower each time.
        sprite->widget->SetDepth(sprite->baseDepth - 1);
        sprite->widget->SetColor(Game::MakeColor(0.5f, 0.5f, 0.5f, 0.5f));
    }
    // Scale is local, so it is written after the parent has been chosen.
    transform->set_localScale(Vector3(0.2f, 0.2f, 1.0f));
    // Starts up and to the left, with gravity then pulling on the path.
    sprite->velocity = Vector3(-260.0f, 800.0f, 0.0f);
    sprite->gravityOn = true;
    // Scales the value already in the sprite, so the Reset in TakeSprite has to restore gravity,
    // or a reused sprite would be halved again.
    sprite->gravity *= 0.5f;
    sprite->spin = 1000.0f;
    sprite->targetScale = Vector3(0.6f, 0.6f, 0.0f);
    sprite->duration = 1.0f;
    sprite->fadeMode = 1;
    sprite->delay = 0.0f;
    sprite->Play();
}

// Throws sprites outwards from one point at equal speed and with varied timing. If a sprite cannot
// be had, the rest of the burst is dropped.
void HudScreen::SpawnBurst(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // Types 0 and 1 share a sprite name, so the first sprite turns up more often than the
        // other two.
        TransformAnimator* sprite = TakeSprite(SpriteNameForType(Random::Range(0, 4)));
        if (sprite == nullptr)
            return;
        auto* transform = static_cast<KemraEngine::Transform*>(sprite->get_transform());
        if (effectLayer)
            transform->set_parent(effectLayer.Get());
        transform->set_localPosition(Vector3(0.0f, 15.0f, 0.0f));
        transform->set_localScale(Vector3(0.2f, 0.2f, 1.0f));
        const float dx = static_cast<float>(Random::Range(-700, 700));
        const float dy = static_cast<float>(Random::Range(-700, 700));
        // The random pair only gives a direction: (300, 400) normalises to (0.6, 0.8) and becomes
        // (420, 560), length 700. A pair of zeros leaves the sprite without velocity.
        sprite->velocity = Vector3::op_Multiply(Direction(dx, dy, 0.0f), 700.0f);
        sprite->gravityOn = false;
        sprite->spin = 1000.0f;
        sprite->targetScale = Vector3(0.7f, 0.7f, 1.0f);
        // Between 0.5 and 1 s, and with the small random delay the sprites neither start nor end
        // together.
        sprite->duration = 0.5f + Random::Range(0.0f, 0.5f);
        sprite->fadeMode = 2;
        sprite->delay = Random::Range(0.0f, 0.125f);
        sprite->Play();
    }
}

void HudScreen::SpawnLabelBurst(int32_t count)
{
    static covane::String* sparkName = covane::StringNew(kLabelBurstSprite);
    // The sparks become siblings of the score label, so the offset of -50 below is in the same
    // space as the label's position. Without a label they keep the parent they had.
    KemraEngine::Transform* parent =
        scoreLabel ? static_cast<KemraEngine::Transform*>(scoreLabel->get_transform())->get_parent() : nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        TransformAnimator* sprite = TakeSprite(sparkName);
        if (sprite == nullptr)
            return;
        auto* transform = static_cast<KemraEngine::Transform*>(sprite->get_transform());
        if (Game::IsLive(parent))
            transform->set_parent(parent);
        transform->set_localPosition(Vector3(-50.0f, 0.0f, 0.0f));
        transform->set_localScale(Vector3(0.3f, 0.3f, 1.0f));
        // The ranges lean to the negative side, so most sparks head left and down. Unlike
        // SpawnBurst, speed is drawn separately and varies too.
        const float dx = static_cast<float>(Random::Range(-200, 100));
        const float dy = static_cast<float>(Random::Range(-400, 100));
        const float speed = static_cast<float>(Random::Range(400, 500));
        sprite->velocity = Vector3::op_Multiply(Direction(dx, dy, 0.0f), speed);
        sprite->gravityOn = false;
        sprite->spin = 1024.0f;
        sprite->targetScale = Vector3(1.5f, 1.5f, 1.0f);
        // A random value of 0 gives 0.375 s and a value of 1 gives 1.125 s.
        sprite->duration = (Random::get_value() * 1.5f + 0.75f) * 0.5f;
        sprite->fadeMode = 2;
        sprite->delay = Random::Range(0.0f, 0.125f);
        sprite->Play();
    }
}

// Construct is called by hand here and does the copying through Instance, so the values come from
// that screen and not from this pointer.
HudScreen::SavedState* HudScreen::CreateSavedState()
{
    static covane::Class* stateClass = covane::ClassFromFullName(SavedState::kScriptTypeName);
    auto* state = static_cast<SavedState*>(covane::NewObject(stateClass));
    state->Construct();
    return state;
}

// Copies only counters and tint. Sprites in flight, panels and widget colours are not part of the
// state.
void HudScreen::SaveState(SavedState* state)
{
    if (state == nullptr)
        Game::RaiseNullReference();
    state->shownScore = shownScore;
    state->shownSecond = shownSecond;
    state->shownCoins = shownCoins;
    state->tintAlpha = tintAlpha;
    state->tintTarget = tintTarget;
    state->tintSpeed = tintSpeed;
    state->tintPulsePeak = tintPulsePeak;
    state->tintMode = tintMode;
}

void HudScreen::RestoreState(SavedState* state)
{
    if (state == nullptr)
        Game::RaiseNullReference();
    shownScore = state->shownScore;
    shownSecond = state->shownSecond;
    shownCoins = state->shownCoins;
    tintAlpha = state->tintAlpha;
    tintTarget = state->tintTarget;
    tintSpeed = state->tintSpeed;
    tintPulsePeak = state->tintPulsePeak;
    tintMode = state->tintMode;
    // Applies the restored alpha at once; during a halt Update would not reach the tint.
    UpdateFade();
}

// Ignored without a live run, when it is already halted or finished, and while a mini game is
// active or not yet idle, so the panel cannot open on top of one.
void HudScreen::OnPauseButton()
{
    RunController* run = LiveRunController();
    if (run == nullptr || run->IsHalted() || run->finished)
        return;
    MiniGameController* miniGame = Game::IsLive(MiniGameController::Instance) ? MiniGameController::Instance : nullptr;
    if (miniGame != nullptr && (miniGame->get_gameObject()->get_active() || !miniGame->IsIdle()))
        return;
    run->ShowSpecialPanel();
}

void HudScreen::OnTransitionButton()
{
    if (RunController* run = LiveRunController())
        run->StartTransition();
}

// Refused in the alternative mode and while slow motion is still running, so a second press cannot
// use another charge during the first. The run supplies the duration.
void HudScreen::OnChargeButton()
{
    RunController* run = LiveRunController();
    PlayerCharacter* player = LivePlayer();
    if (run == nullptr || player == nullptr || run->altMode || player->slowMotionRemaining > 0.0f)
        return;
    player->UseCharge(run->chargeDuration);
}

namespace
{
using namespace covane;

constexpr FieldDef kStateFields[] = {
    COVANE_FIELD(HudScreen::SavedState, shownScore, kFieldPublic),
    COVANE_FIELD(HudScreen::SavedState, shownSecond, kFieldPublic),
    COVANE_FIELD(HudScreen::SavedState, shownCoins, kFieldPublic),
    COVANE_FIELD(HudScreen::SavedState, tintAlpha, kFieldPublic),
    COVANE_FIELD(HudScreen::SavedState, tintTarget, kFieldPublic),
    COVANE_FIELD(HudScreen::SavedState, tintSpeed, kFieldPublic),
    COVANE_FIELD(HudScreen::SavedState, tintPulsePeak, kFieldPublic),
    COVANE_FIELD(HudScreen::SavedState, tintMode, kFieldPublic),
};
constexpr MethodDef kStateMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &HudScreen::SavedState::Construct, kMethodPublic),
    COVANE_METHOD(HudScreen::SavedState, Restore, kMethodPublic),
};
KEMRA_GAME_CLASS(HudSavedStateClass, With(Game::DeclareGameClass("HudScreen/SavedState", "System.Object", kTypePublic,
    sizeof(HudScreen::SavedState)), kStateFields, kStateMethods))

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
// tintPulsePeak is the one tint value without kFieldNotSerialized: it is a setting, while alpha,
// target, speed and mode are state of the moment.
constexpr FieldDef kFields[] = {
    COVANE_FIELD_TYPED(HudScreen, hudCamera, "KemraEngine.Camera", kFieldPublic),
    COVANE_FIELD(HudScreen, runAnimation, kFieldPublic),
    COVANE_FIELD(HudScreen, tintWidget, kFieldPublic),
    COVANE_FIELD(HudScreen, scoreLabel, kFieldPublic),
    COVANE_FIELD(HudScreen, secondLabel, kFieldPublic),
    COVANE_FIELD(HudScreen, coinsLabel, kFieldPublic),
    COVANE_FIELD(HudScreen, normalPanel, kFieldPublic),
    COVANE_FIELD(HudScreen, altPanel, kFieldPublic),
    COVANE_FIELD(HudScreen, spriteColour, kFieldPublic),
    COVANE_FIELD(HudScreen, altSpriteColour, kFieldPublic),
    COVANE_FIELD(HudScreen, labelColour, kFieldPublic),
    COVANE_FIELD(HudScreen, altLabelColour, kFieldPublic),
    COVANE_FIELD(HudScreen, shownScore, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(HudScreen, shownSecond, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(HudScreen, shownCoins, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(HudScreen, tintAlpha, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(HudScreen, tintTarget, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(HudScreen, tintSpeed, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(HudScreen, tintPulsePeak, kFieldPublic),
    COVANE_FIELD(HudScreen, tintMode, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD_TYPED(HudScreen, spritePool, kPoolListClass, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(HudScreen, tintedSprites, "UISprite[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(HudScreen, tintedLabels, "UILabel[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(HudScreen, inputBehaviour, kFieldPublic),
    COVANE_FIELD(HudScreen, spriteParent, kFieldPublic),
    COVANE_FIELD(HudScreen, poolOwner, kFieldPublic),
    COVANE_FIELD(HudScreen, spritePrefab, kFieldPublic),
    COVANE_FIELD(HudScreen, effectLayer, kFieldPublic),
    COVANE_FIELD(HudScreen, countdownLabel, kFieldPublic),
    COVANE_FIELD(HudScreen, chargeDisplay, kFieldPublic),
    COVANE_STATIC_FIELD(HudScreen, Instance, kFieldPublic),
};
// FlyToCounterAt is registered under the name FlyToCounter, so scripts see two overloads where C++
// has two names. SaveState and RestoreState are looked up by name with one parameter and need to
// stay virtual for overrides to take part.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(HudScreen, Start, kVirtual),
    COVANE_METHOD(HudScreen, Show, kVirtual),
    COVANE_METHOD(HudScreen, SaveState, kVirtual),
    COVANE_METHOD(HudScreen, RestoreState, kVirtual),
    COVANE_METHOD_NAMED(".ctor", &HudScreen::Construct, kMethodPublic),
    COVANE_METHOD(HudScreen, Update, kMethodPrivate),
    COVANE_METHOD(HudScreen, Reset, kMethodPublic),
    COVANE_METHOD(HudScreen, ShowRunPanels, kMethodPublic),
    COVANE_METHOD(HudScreen, FadeTintIn, kMethodPublic),
    COVANE_METHOD(HudScreen, FadeTintOut, kMethodPublic),
    COVANE_METHOD(HudScreen, StopTint, kMethodPublic),
    COVANE_METHOD(HudScreen, SetTintSpeed, kMethodPublic),
    COVANE_METHOD(HudScreen, StartTintPulse, kMethodPublic),
    COVANE_METHOD(HudScreen, IsTintIdle, kMethodPublic),
    COVANE_METHOD(HudScreen, UpdateFade, kMethodPublic),
    COVANE_METHOD(HudScreen, CreatePool, kMethodPrivate),
    COVANE_METHOD(HudScreen, CreateSprite, kMethodPrivate),
    COVANE_METHOD(HudScreen, TakeSprite, kMethodPublic),
    COVANE_METHOD(HudScreen, SpriteNameForType, kMethodPublic | kMethodStatic),
    COVANE_METHOD(HudScreen, SpawnAt, kMethodPublic),
    COVANE_METHOD(HudScreen, FlyToCounter, kMethodPublic),
    COVANE_METHOD_NAMED("FlyToCounter", &HudScreen::FlyToCounterAt, kMethodPublic),
    COVANE_METHOD(HudScreen, SpawnBurst, kMethodPublic),
    COVANE_METHOD(HudScreen, SpawnLabelBurst, kMethodPublic),
    COVANE_METHOD(HudScreen, CreateSavedState, kMethodPublic),
    COVANE_METHOD(HudScreen, OnPauseButton, kMethodPublic),
    COVANE_METHOD(HudScreen, OnTransitionButton, kMethodPublic),
    COVANE_METHOD(HudScreen, OnChargeButton, kMethodPublic),
};
KEMRA_GAME_CLASS(HudScreenClass, With(Game::DeclareGameClass("HudScreen", "ScreenBase", kTypePublic | kTypeSerializable,
    sizeof(HudScreen)), kFields, kMethods))
}
