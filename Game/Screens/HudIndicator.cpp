/*
 * Builds two parallel rows of pip widgets and switches them on and off to show a count and its
 * progress. Start creates the pips hidden and records the origin; SetCount then recentres the row,
 * SetVisible shows the backgrounds, and FillPip lights foregrounds on top. Update keeps the badge
 * in step with the run. Saving and restoring go through virtual script calls, so a derived class
 * can extend the snapshot, and a restore replays the same setters in the order they depend on.
 */
#include "Game/Screens/HudIndicator.h"

#include <cstdio>
#include <string>

#include "Game/Gameplay/DebugDraw.h"
#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/RunController.h"
#include "Game/Gameplay/TransformHelper.h"
#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/Debug.h"

namespace
{
covane::Class* WidgetClass()
{
    static covane::Class* klass = covane::ClassFromFullName(UIWidget::kScriptTypeName);
    return klass;
}

// The live test lets callers pass the null that a missing prefab or an out-of-range index gives.
void SetPipEnabled(UIWidget* pip, bool enabled)
{
    if (Game::IsLive(pip))
        pip->set_enabled(enabled);
}

std::string ObjectName(KemraEngine::Object* object)
{
    // A null name becomes an empty string, so the format calls still get a valid C string.
    covane::String* name = object->get_name();
    return name != nullptr ? covane::StringToUTF8(name) : std::string();
}
}

// Leaves before any formatting outside debug builds. In debug builds the message is built even
// when the part is set, and the assertion itself decides on the flag.
void HudIndicator::AssertSet(bool set, const char* part)
{
    if (!KemraEngine::Debug::get_isDebugBuild())
        return;
    char message[256];
    std::snprintf(message, sizeof(message), kMissingPartFormat, ObjectName(this).c_str(), part);
    DebugDraw::Assert(set, covane::StringNew(message));
}

// Clones the prefab and places it at index times pipStep, so pip 0 sits on the indicator itself
// and pip 2 two steps away. The offset is written after the pose call so that the call cannot
// overwrite it.
UIWidget* HudIndicator::MakePip(KemraEngine::GameObject* prefab, int32_t index, int32_t depth)
{
    auto* made = KemraEngine::Object::Instantiate<KemraEngine::GameObject>(prefab);
    TransformHelper::SetLocalPose(static_cast<KemraEngine::Component*>(made->get_transform()), this);
    static_cast<KemraEngine::Transform*>(made->get_transform())
        ->set_localPosition(KemraEngine::Vector3::op_Multiply(pipStep, static_cast<float>(index)));
    UIWidget* pip = made->GetComponentInChildren<UIWidget>(true);
    if (Game::IsLive(pip))
    {
        pip->SetDepth(depth);
        pip->set_enabled(false);
    }
    return pip;
}

// SetCount, FillPip and SaveState read the arrays made here, and SetCount also reads origin, so
// this has to run before them.
void HudIndicator::Start()
{
    AssertSet(static_cast<bool>(foregroundPrefab), "foregroundPrefab");
    AssertSet(static_cast<bool>(iconSprite), "iconSprite");
    AssertSet(static_cast<bool>(badgeSprite), "badgeSprite");
    // Taken once, before any recentring; SetCount measures from this point, so repeated calls do
    // not add up their shifts.
    origin = static_cast<KemraEngine::Transform*>(get_transform())->get_position();
    foregroundPips = covane::ArrayNew(WidgetClass(), kPipCount);
    backgroundPips = covane::ArrayNew(WidgetClass(), kPipCount);
    for (int32_t i = 0; i < kPipCount; ++i)
    {
        // Without a prefab the slots in that row stay empty, and the other row still works.
        // Backgrounds get depth 0 and foregrounds depth 1, which keeps the two layers apart.
        if (backgroundPrefab)
            covane::ArraySetObject(backgroundPips, static_cast<size_t>(i), MakePip(backgroundPrefab.Get(), i, 0));
        if (foregroundPrefab)
            covane::ArraySetObject(foregroundPips, static_cast<size_t>(i), MakePip(foregroundPrefab.Get(), i, 1));
    }
    visible = false;
}

// An index outside the array, such as -1 or 7, gives null instead of an element, and SetPipEnabled
// then ignores it.
UIWidget* HudIndicator::ForegroundPip(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(covane::ArrayLength(foregroundPips)))
        return nullptr;
    return static_cast<UIWidget*>(covane::ArrayGetObject(foregroundPips, static_cast<size_t>(index)));
}

UIWidget* HudIndicator::BackgroundPip(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(covane::ArrayLength(backgroundPips)))
        return nullptr;
    return static_cast<UIWidget*>(covane::ArrayGetObject(backgroundPips, static_cast<size_t>(index)));
}

// Sets how many pips are in use and recentres the row. Pips at or past n are switched off here,
// while those below n keep their state until SetVisible is called.
void HudIndicator::SetCount(int32_t n)
{
    if (KemraEngine::Debug::get_isDebugBuild())
    {
        char message[256];
        std::snprintf(message, sizeof(message), kTooManyPipsFormat, ObjectName(this).c_str(), n, kPipCount);
        DebugDraw::Assert(n < kPipCount + 1, covane::StringNew(message));
    }
    // Stored unclamped, which is why SetVisible also tests against kPipCount.
    count = n;
    for (int32_t i = n < 0 ? 0 : n; i < kPipCount; ++i)
    {
        SetPipEnabled(ForegroundPip(i), false);
        SetPipEnabled(BackgroundPip(i), false);
    }
    // Half the width of the row. With n = 3 and pipStep.x = 10 the pips sit at 0, 10 and 20, so
    // the row moves left by 10 and the middle pip lands on origin. One pip or none needs no shift.
    const float offset = n > 0 ? static_cast<float>(n - 1) * pipStep.x * 0.5f : 0.0f;
    static_cast<KemraEngine::Transform*>(get_transform())
        ->set_position(KemraEngine::Vector3(origin.x - offset, origin.y, origin.z));
}

// Showing and hiding both clear the foreground pips in use, so progress has to be filled in again
// after this call.
void HudIndicator::SetVisible(bool show)
{
    if (show)
        RefreshSprites();
    visible = show;
    for (int32_t i = 0; i < count && i < kPipCount; ++i)
    {
        SetPipEnabled(ForegroundPip(i), false);
        SetPipEnabled(BackgroundPip(i), show);
    }
    if (badgeSprite)
        badgeSprite->set_enabled(show);
    if (iconSprite)
        iconSprite->set_enabled(show);
}

// Does not look at visible or count; the caller picks an index within the row in use.
void HudIndicator::FillPip(int32_t index)
{
    SetPipEnabled(ForegroundPip(index), true);
}

// Overrides the badge state from SetVisible on each frame with a live run: the badge needs both a
// visible row and an active collection.
void HudIndicator::Update()
{
    RunController* run = Game::IsLive(RunController::Instance) ? RunController::Instance : nullptr;
    if (run == nullptr || !badgeSprite)
        return;
    badgeSprite->set_enabled(visible && run->collectionActive);
}

// Picks badge and icon by character, and returns early while the character test gives the same
// answer as last time. The initial -1 matches neither kind, so the first call gets past that test.
// No live player counts as kind 0.
void HudIndicator::RefreshSprites()
{
    RunController* run = Game::IsLive(RunController::Instance) ? RunController::Instance : nullptr;
    PlayerCharacter* player = run != nullptr ? run->GetPlayer() : nullptr;
    const int32_t kind = player != nullptr && player->IsNamedCharacter() ? 1 : 0;
    if (kind == characterKind)
        return;
    if (badgeSprite)
        badgeSprite->SetSpriteName(covane::StringNew(kind == 1 ? kSecondBadge : kFirstBadge));
    if (iconSprite)
        iconSprite->SetSpriteName(covane::StringNew(kind == 1 ? kSecondIcon : kFirstIcon));
    characterKind = kind;
}

HudIndicator::SavedState* HudIndicator::CreateSavedState()
{
    static covane::Class* stateClass = covane::ClassFromFullName(SavedState::kScriptTypeName);
    auto* state = static_cast<SavedState*>(covane::NewObject(stateClass));
    // Looked up once by name and parameter count, then called virtually so that an override of
    // SaveState fills the state.
    static const covane::Method* save = Game::FindScriptMethod(kScriptTypeName, "SaveState", 1);
    void* args[] = {state};
    Game::CallVirtual(this, save, args);
    return state;
}

void HudIndicator::SaveState(SavedState* state)
{
    if (state == nullptr)
        Game::RaiseNullReference();
    state->visible = visible;
    state->count = count;
    state->source = this;
    // A new array per save, so an earlier snapshot does not change when the pips do.
    state->filled = covane::ArrayNew(covane::ClassFromFullName("System.Boolean"), kPipCount);
    bool* filled = reinterpret_cast<bool*>(covane::ArrayElements(state->filled));
    for (int32_t i = 0; i < kPipCount; ++i)
    {
        UIWidget* pip = ForegroundPip(i);
        filled[i] = Game::IsLive(pip) && pip->get_enabled();
    }
}

// The order matters: SetCount fixes the range that SetVisible works on, and SetVisible switches
// the foregrounds off, so the fills come last. With count 3 and the first two pips filled, all
// three go dark first and then pips 0 and 1 light up again.
void HudIndicator::RestoreState(SavedState* state)
{
    if (state == nullptr)
        Game::RaiseNullReference();
    SetCount(state->count);
    SetVisible(state->visible);
    const bool* filled = reinterpret_cast<const bool*>(covane::ArrayElements(state->filled));
    // Bounded by both lengths, since filled is a public field and may hold a shorter array.
    for (int32_t i = 0; i < kPipCount && static_cast<size_t>(i) < covane::ArrayLength(state->filled); ++i)
        SetPipEnabled(ForegroundPip(i), filled[i]);
}

// Goes back to the indicator the state was taken from, and raises a null reference if that one is
// no longer live.
void HudIndicator::SavedState::Restore()
{
    if (!Game::IsLive(source))
        Game::RaiseNullReference();
    static const covane::Method* restore = Game::FindScriptMethod(HudIndicator::kScriptTypeName, "RestoreState", 1);
    void* args[] = {this};
    Game::CallVirtual(source, restore, args);
}

namespace
{
using namespace covane;

constexpr FieldDef kStateFields[] = {
    COVANE_FIELD(HudIndicator::SavedState, visible, kFieldPublic),
    COVANE_FIELD(HudIndicator::SavedState, count, kFieldPublic),
    COVANE_FIELD_TYPED(HudIndicator::SavedState, filled, "System.Boolean[]", kFieldPublic),
    COVANE_FIELD(HudIndicator::SavedState, source, kFieldPrivate),
};
constexpr MethodDef kStateMethods[] = {COVANE_METHOD(HudIndicator::SavedState, Restore, kMethodPublic)};
KEMRA_GAME_CLASS(HudIndicatorSavedStateClass, With(Game::DeclareGameClass("HudIndicator/SavedState", "System.Object",
    kTypePublic, sizeof(HudIndicator::SavedState)), kStateFields, kStateMethods))

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
constexpr FieldDef kFields[] = {
    COVANE_FIELD(HudIndicator, origin, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(HudIndicator, visible, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(HudIndicator, count, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(HudIndicator, foregroundPrefab, kFieldPublic),
    COVANE_FIELD(HudIndicator, backgroundPrefab, kFieldPublic),
    COVANE_FIELD_TYPED(HudIndicator, foregroundPips, "UIWidget[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(HudIndicator, backgroundPips, "UIWidget[]", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(HudIndicator, pipStep, kFieldPublic),
    COVANE_FIELD(HudIndicator, iconSprite, kFieldPublic),
    COVANE_FIELD(HudIndicator, badgeSprite, kFieldPublic),
    COVANE_FIELD(HudIndicator, characterKind, kFieldPrivate | kFieldNotSerialized),
};
// SaveState and RestoreState are found by these names with one parameter, so a rename here has to
// be matched in the FindScriptMethod calls.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(HudIndicator, SaveState, kVirtual),
    COVANE_METHOD(HudIndicator, RestoreState, kVirtual),
    COVANE_METHOD_NAMED(".ctor", &HudIndicator::Construct, kMethodPublic),
    COVANE_METHOD(HudIndicator, Start, kMethodPrivate),
    COVANE_METHOD(HudIndicator, SetCount, kMethodPublic),
    COVANE_METHOD(HudIndicator, SetVisible, kMethodPublic),
    COVANE_METHOD(HudIndicator, FillPip, kMethodPublic),
    COVANE_METHOD(HudIndicator, Clear, kMethodPublic),
    COVANE_METHOD(HudIndicator, Update, kMethodPrivate),
    COVANE_METHOD(HudIndicator, RefreshSprites, kMethodPublic),
    COVANE_METHOD(HudIndicator, CreateSavedState, kMethodPublic),
};
KEMRA_GAME_CLASS(HudIndicatorClass, With(Game::DeclareGameClass("HudIndicator", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(HudIndicator)), kFields, kMethods))
}
