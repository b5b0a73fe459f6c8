/*
 * Puts the current language's text on whichever widget shares the object, and remembers which
 * language it applied. Start, OnEnable and the change message lead to OnLocalize, which compares
 * the stored language with the localisation's current one and goes on only if they differ. The
 * work then passes through CallLocalize, so a subclass's Localize can take over, and GetText picks
 * the text. MarkLanguage stores the language without applying anything, which makes the next
 * OnLocalize for that language do nothing.
 */
#include "Game/UIKit/UILocalize.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UILocalizeKey.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UIWidget.h"
#include "ScriptAPI/core/GameObject.h"

namespace
{
bool IsEmpty(covane::String* text)
{
    return covane::StringLength(text) == 0;
}

// A null matches just another null here, so a widget with no stored language still counts as
// different from a real one.
bool SameText(covane::String* a, covane::String* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return covane::StringEquals(a, b);
}

// The widget as a T when it is one (the script "as" cast), else null.
template<class T>
T* As(UIWidget* widget)
{
    // The class is looked up once per T and kept for later casts.
    static covane::Class* klass = covane::ClassFromFullName(T::kScriptTypeName);
    return widget != nullptr && covane::ObjectIsInstanceOf(widget, klass) ? static_cast<T*>(static_cast<covane::Object*>(widget))
                                                                          : nullptr;
}

const covane::Method* LocalizeMethod()
{
    static const covane::Method* method = Game::FindScriptMethod("UILocalize", "Localize", 1);
    return method;
}
}

void UILocalize::Construct()
{
    key = covane::StringNew("");
}

void UILocalize::OnLocalize(Localization* localization)
{
    if (localization == nullptr)
        Game::RaiseNullReference();
    covane::String* current = localization->GetCurrentLanguage();
    if (!SameText(language, current))
        CallLocalize(localization);
}

void UILocalize::CallLocalize(Localization* localization)
{
    void* args[] = {localization};
    // The call goes through the method's row rather than straight to the C++ function, because
    // Localize is not virtual in C++ and a direct call would skip UILocalizeAtlas.
    Game::CallVirtual(this, LocalizeMethod(), args);
}

void UILocalize::Localize(Localization* localization)
{
    covane::String* text = GetText(localization);
    UIWidget* widget = get_gameObject()->GetComponent<UIWidget>();
    if (UILabel* label = As<UILabel>(widget); Game::IsLive(label))
        label->SetText(text);
    else if (UISprite* sprite = As<UISprite>(widget); Game::IsLive(sprite))
    {
        sprite->SetSpriteName(text);
        sprite->CallMakePixelPerfect();
    }
    // Stored after the widget has been set, so if GetText raises, the language still counts as not
    // applied.
    language = localization->GetCurrentLanguage();
}

void UILocalize::MarkLanguage(Localization* localization)
{
    if (localization == nullptr)
        Game::RaiseNullReference();
    language = localization->GetCurrentLanguage();
}

covane::String* UILocalize::GetText(Localization* localization)
{
    KemraEngine::GameObject* object = get_gameObject();
    UIWidget* widget = object->GetComponent<UIWidget>();
    UILabel* label = As<UILabel>(widget);

    covane::String* countryText = nullptr;
    covane::Array* overrides = object->GetComponents<UILocalizeKey>();
    // The loop does not stop at the first hit: with two matching non-empty overrides, the later
    // component wins.
    for (size_t i = 0; i < covane::ArrayLength(overrides); ++i)
    {
        auto* entry = static_cast<UILocalizeKey*>(covane::ArrayGetObject(overrides, i));
        covane::String* value = Game::IsLive(entry) ? entry->GetValue(localization) : nullptr;
        // An override that matches but holds no text is passed over, and the dictionary is used
        // instead.
        if (!IsEmpty(value))
            countryText = value;
    }
    if (countryText != nullptr)
        return countryText;

    // Before anything was applied, the text typed into the scene is the key.
    if (IsEmpty(language) && IsEmpty(key) && Game::IsLive(label))
        key = label->GetText();
    if (localization == nullptr)
        Game::RaiseNullReference();
    if (!IsEmpty(key))
        return localization->Get(key);
    if (!Game::IsLive(widget))
        Game::RaiseNullReference();
    return localization->Get(widget->get_gameObject()->get_name());
}

void UILocalize::Start()
{
    // Set before the first apply. An OnEnable that runs earlier than Start does nothing, which
    // leaves the first apply to Start.
    started = true;
    OnLocalize(Localization::get_Instance());
}

void UILocalize::OnEnable()
{
    // A widget enabled after a language change catches up.
    if (started)
        OnLocalize(Localization::get_Instance());
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(UILocalize, key, kFieldPublic),
    COVANE_FIELD(UILocalize, language, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UILocalize, started, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UILocalize::Construct, kMethodPublic),
    COVANE_METHOD(UILocalize, OnLocalize, kMethodPrivate),
    COVANE_METHOD(UILocalize, Localize, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(UILocalize, MarkLanguage, kMethodPublic),
    COVANE_METHOD(UILocalize, GetText, kMethodPublic),
    COVANE_METHOD(UILocalize, Start, kMethodPrivate),
    COVANE_METHOD(UILocalize, OnEnable, kMethodPrivate),
};
KEMRA_GAME_CLASS(UILocalizeClass, With(Game::DeclareGameClass("UILocalize", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UILocalize)), kFields, kMethods))
}
