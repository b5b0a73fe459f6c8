/*
 * Two screen elements, a label and a texture, that a prefab loader fills according to their index.
 * Waking records the starting scale and colour; Load then fills the element, Clear empties it,
 * Reset puts its look back and ShowRoutine hands the recorded look to the coroutine shared through
 * UIFlagHolder. Each of these entry points, HasContent included, wakes the element first, so they
 * can be called in any order and before the engine's Awake. The tables at the end register both
 * classes with the script runtime.
 */
#include "Game/UIKit/UILoadedElements.h"

#include <string>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UiTools.h"
#include "Game/Screens/UiPrefabLoader.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UILocalize.h"
#include "Game/UIKit/UITexture.h"
#include "ScriptAPI/core/Debug.h"

using KemraEngine::Transform;

namespace
{
// Reports the problem with the name of the object that has it, and lets the caller go on.
void LogMissing(const char* what, KemraEngine::Object* object)
{
    const std::string text = std::string(what) + covane::StringToUTF8(object->get_name());
    KemraEngine::Debug::LogErrorMessage(covane::StringNew(text.c_str()));
}

// Serves both elements, which share no base with these members; it needs only an awoken field and
// an Awake that sets it.
template<class Element>
void WakeOnFirstUse(Element* element)
{
    if (!element->awoken)
        element->Awake();
}
}

// Recorded on waking, so that the first Load, Reset or show finds them;
// once only, so that the engine's later Awake keeps what a first use
// loaded.
void UILoadedLabel::Awake()
{
    if (awoken)
        return;
    // Set before the checks, so an element with missing parts reports them once and not on each
    // use.
    awoken = true;
    if (!Game::IsLive(label))
        LogMissing("UILoadedLabel has no label: ", get_gameObject());
    if (!Game::IsLive(localize))
        LogMissing("UILoadedLabel has no localize component: ", get_gameObject());
    // The scale belongs to the element's own transform, so it is recorded even without a label;
    // the colour needs one.
    initialScale = UiTools::OwnTransform(this)->get_localScale();
    if (Game::IsLive(label))
    {
        initialColor = label->GetColor();
        // Emptied so that HasContent answers false until something has been loaded.
        label->SetText(covane::StringNew(""));
    }
}

void UILoadedLabel::Load(UiPrefabLoader* loader)
{
    WakeOnFirstUse(this);
    // Without a live loader the label keeps its present text.
    if (Game::IsLive(loader))
        loader->LoadLocalized(localize.Get(), index);
}

// Judged by the text the label holds now, not by the flag.
bool UILoadedLabel::HasContent()
{
    WakeOnFirstUse(this);
    return Game::IsLive(label) && covane::StringLength(label->GetText()) > 0;
}

// Drops the text and the flag but leaves scale and colour alone; those are for Reset.
void UILoadedLabel::Clear()
{
    WakeOnFirstUse(this);
    if (Game::IsLive(label))
        label->SetText(covane::StringNew(""));
    flag = false;
}

void UILoadedLabel::Reset()
{
    WakeOnFirstUse(this);
    UiTools::OwnTransform(this)->set_localScale(initialScale);
    if (Game::IsLive(label))
        label->SetColor(initialColor);
}

covane::Object* UILoadedLabel::ShowRoutine(UiPrefabLoader* loader)
{
    // Waking must come first, since the recorded scale and colour are handed over as arguments on
    // the next line.
    WakeOnFirstUse(this);
    return UIFlagHolder::ShowRoutine::New(this, loader, label.Get(), initialScale, initialColor);
}

void UILoadedWidget::Awake()
{
    if (awoken)
        return;
    awoken = true;
    // Looked up on the same object rather than assigned, which is why the field is not serialized.
    widget = GetComponent<UITexture>();
    if (!Game::IsLive(widget))
    {
        LogMissing("UILoadedWidget has no texture widget: ", get_gameObject());
        return;
    }
    // With the pivot in the middle, a change of scale grows or shrinks the texture evenly on all
    // sides.
    widget->SetPivot(UIWidget::Center);
    initialColor = widget->GetColor();
    initialScale = UiTools::OwnTransform(this)->get_localScale();
}

void UILoadedWidget::Load(UiPrefabLoader* loader)
{
    WakeOnFirstUse(this);
    // Scale and colour are put back before the new material arrives, and this happens even when
    // there is no live loader.
    Reset();
    if (Game::IsLive(loader))
        loader->LoadTexture(widget.Get(), index);
}

bool UILoadedWidget::HasContent()
{
    WakeOnFirstUse(this);
    // An element counts as filled once its widget has a live material, so a load that brought none
    // leaves it empty.
    return Game::IsLive(widget) && Game::IsLive(widget->CallGetMaterial());
}

void UILoadedWidget::Clear()
{
    WakeOnFirstUse(this);
    // Removes the material, which is what HasContent looks at.
    if (Game::IsLive(widget))
        widget->CallSetMaterial(nullptr);
    flag = false;
}

// White, not the recorded colour: the loaded material carries the colours.
void UILoadedWidget::Reset()
{
    WakeOnFirstUse(this);
    UiTools::OwnTransform(this)->set_localScale(initialScale);
    if (Game::IsLive(widget))
        widget->SetColor(Game::MakeColor(1.0f, 1.0f, 1.0f, 1.0f));
}

covane::Object* UILoadedWidget::ShowRoutine(UiPrefabLoader* loader)
{
    WakeOnFirstUse(this);
    // The colour passed here is the recorded one, not the white that Reset applies.
    return UIFlagHolder::ShowRoutine::New(this, loader, widget.Get(), initialScale, initialColor);
}

namespace
{
using namespace covane;

constexpr uint32_t kOverride = kMethodPublic | kMethodVirtual;

// The two references are public and come from the stored object; the other fields are recorded by
// Awake and must not be serialized.
constexpr FieldDef kLabelFields[] = {
    COVANE_FIELD(UILoadedLabel, localize, kFieldPublic),
    COVANE_FIELD(UILoadedLabel, label, kFieldPublic),
    COVANE_FIELD(UILoadedLabel, initialScale, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UILoadedLabel, initialColor, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UILoadedLabel, awoken, kFieldPrivate | kFieldNotSerialized),
};
// Awake is listed as well, though private, so that the runtime can find it by name.
constexpr MethodDef kLabelMethods[] = {
    COVANE_METHOD(UILoadedLabel, Awake, kMethodPrivate),
    COVANE_METHOD(UILoadedLabel, Load, kOverride),
    COVANE_METHOD(UILoadedLabel, Clear, kOverride),
    COVANE_METHOD(UILoadedLabel, Reset, kOverride),
    COVANE_METHOD(UILoadedLabel, HasContent, kOverride),
    COVANE_METHOD(UILoadedLabel, ShowRoutine, kOverride),
};
KEMRA_GAME_CLASS(UILoadedLabelClass, With(Game::DeclareGameClass("UILoadedLabel", "UIFlagHolder",
    kTypePublic | kTypeSerializable, sizeof(UILoadedLabel)), kLabelFields, kLabelMethods))

constexpr FieldDef kWidgetFields[] = {
    COVANE_FIELD(UILoadedWidget, widget, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UILoadedWidget, initialColor, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UILoadedWidget, initialScale, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UILoadedWidget, awoken, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kWidgetMethods[] = {
    COVANE_METHOD(UILoadedWidget, Awake, kMethodPrivate),
    COVANE_METHOD(UILoadedWidget, Load, kOverride),
    COVANE_METHOD(UILoadedWidget, Clear, kOverride),
    COVANE_METHOD(UILoadedWidget, Reset, kOverride),
    COVANE_METHOD(UILoadedWidget, HasContent, kOverride),
    COVANE_METHOD(UILoadedWidget, ShowRoutine, kOverride),
};
KEMRA_GAME_CLASS(UILoadedWidgetClass, With(Game::DeclareGameClass("UILoadedWidget", "UIFlagHolder",
    kTypePublic | kTypeSerializable, sizeof(UILoadedWidget)), kWidgetFields, kWidgetMethods))
}
