/*
 * A label that an objective level fills by index and that can show itself with a short animation.
 * Start records the original scale and colour, and Load, Clear and Reset call it first, so it does
 * not matter whether they or the engine come first. ShowRoutine loads the text, enlarges it past
 * its normal size and lets it settle at the recorded look. The base class UIFlagHolder is
 * registered here too.
 */
#include "Game/UIKit/UILoadedLabel.h"

#include "Game/ScriptCalls.h"
#include "Game/Screens/ObjectiveLevel.h"
#include "Game/UIKit/TweenColor.h"
#include "Game/UIKit/TweenScale.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UILocalize.h"

namespace
{
KemraEngine::Vector3 Scaled(KemraEngine::Vector3 v, float factor)
{
    return KemraEngine::Vector3(v.x * factor, v.y * factor, v.z * factor);
}
}

// Empties the text on the first call only. When Load has already run it, the engine's own later
// call returns early and keeps the loaded text.
void UILoadedLabel::Start()
{
    if (!RecordStart())
        return;
    if (label)
        label->SetText(covane::StringNew(""));
}

// True only for the call that did the recording, which tells Start whether to empty the label.
// Later calls must not record again, as an animation may have changed scale and colour by then.
bool UILoadedLabel::RecordStart()
{
    if (started)
        return false;
    started = true;
    initialScale = static_cast<KemraEngine::Transform*>(get_transform())->get_localScale();
    if (label)
        initialColor = label->GetColor();
    return true;
}

void UILoadedLabel::Load(ObjectiveLevel* level)
{
    Start();
    if (Game::IsLive(level))
        level->LocalizeLabel(localize.Get(), index);
}

void UILoadedLabel::Clear()
{
    Start();
    if (label)
        label->SetText(covane::StringNew(""));
    flag = false;
}

void UILoadedLabel::Reset()
{
    // Makes sure there is a recorded scale to restore, even when Reset is the first call.
    Start();
    static_cast<KemraEngine::Transform*>(get_transform())->set_localScale(initialScale);
    if (label)
        label->SetColor(initialColor);
}

bool UILoadedLabel::HasContent()
{
    return label && covane::StringLength(label->GetText()) > 0;
}

// A coroutine of about 2.1 seconds, driven by its two waits while the tweens run on their own. A
// scale of 20 starts at 10, grows to 23 and settles at 20.
covane::CoroutineEnumerator* UILoadedLabel::ShowRoutine(ObjectiveLevel* level)
{
    // Also records the starting look through Start, before the lines below overwrite it.
    Load(level);
    if (label)
        label->SetColor(Game::MakeColor(1.0f, 1.0f, 0.0f, 0.0f));
    static_cast<KemraEngine::Transform*>(get_transform())->set_localScale(Scaled(initialScale, 0.5f));
    TweenColor::Begin(get_gameObject(), 1.0f, Game::MakeColor(1.0f, 1.0f, 0.0f, 1.0f))->easing = UITweener::kEaseOut;
    TweenScale::Begin(get_gameObject(), 1.0f, Scaled(initialScale, 1.15f))->easing = UITweener::kEaseOut;
    // Slightly longer than the one-second tweens, so they have finished before the second pair
    // starts on the same object.
    co_yield Game::WaitSeconds(1.1f);
    TweenColor::Begin(get_gameObject(), 0.5f, initialColor)->easing = UITweener::kEaseIn;
    TweenScale::Begin(get_gameObject(), 0.5f, initialScale)->easing = UITweener::kEaseOut;
    // The last tweens take half a second; the rest of the wait holds the finished label before the
    // routine ends.
    co_yield Game::WaitSeconds(1.0f);
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
constexpr FieldDef kHolderFields[] = {
    COVANE_FIELD(UIFlagHolder, index, kFieldPublic),
    COVANE_FIELD(UIFlagHolder, flag, kFieldPublic),
};
constexpr MethodDef kHolderMethods[] = {COVANE_METHOD(UIFlagHolder, SetFlag, kMethodPublic)};
// Registered as abstract: only derived classes such as the one below are meant to be created.
KEMRA_GAME_CLASS(UIFlagHolderClass, With(Game::DeclareGameClass("UIFlagHolder", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable | kTypeAbstract, sizeof(UIFlagHolder)), kHolderFields, kHolderMethods))

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UILoadedLabel, localize, kFieldPublic),
    COVANE_FIELD(UILoadedLabel, label, kFieldPublic),
    COVANE_FIELD(UILoadedLabel, initialScale, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UILoadedLabel, initialColor, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UILoadedLabel, started, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(UILoadedLabel, Start, kMethodPrivate),
    COVANE_METHOD(UILoadedLabel, Load, kVirtual),
    COVANE_METHOD(UILoadedLabel, Clear, kVirtual),
    COVANE_METHOD(UILoadedLabel, Reset, kVirtual),
    COVANE_METHOD(UILoadedLabel, HasContent, kVirtual),
    COVANE_METHOD(UILoadedLabel, ShowRoutine, kVirtual),
};
KEMRA_GAME_CLASS(UILoadedLabelClass, With(Game::DeclareGameClass("UILoadedLabel", "UIFlagHolder",
    kTypePublic | kTypeSerializable, sizeof(UILoadedLabel)), kFields, kMethods))
}
