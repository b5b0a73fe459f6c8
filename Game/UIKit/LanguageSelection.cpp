/*
 * Fills a popup list with language names and passes the user's choice on to the localization.
 * Start fetches the list from its own object, fills it, then names this object as the receiver of
 * the selection message, which arrives in OnLanguageSelection. UpdateList can be called again
 * later to rebuild the items.
 */
#include "Game/UIKit/LanguageSelection.h"

#include "Game/ScriptCalls.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UIPopupList.h"
#include "ScriptAPI/core/TextAsset.h"

void LanguageSelection::Start()
{
    list = get_gameObject()->GetComponent<UIPopupList>();
    UpdateList();
    if (!Game::IsLive(list))
        return;
    list->eventReceiver = get_gameObject();
    list->functionName = covane::StringNew(kSelectionMessage);
}

void LanguageSelection::UpdateList()
{
    Localization* localization = Localization::s_Instance;
    // Leaves the existing items alone unless the list, the localization and its languages are all
    // there.
    if (!Game::IsLive(list) || !Game::IsLive(localization) || localization->languages == nullptr)
        return;
    covane::ListClear(list->items);
    covane::Array* languages = localization->languages;
    for (size_t i = 0; i < covane::ArrayLength(languages); ++i)
    {
        auto* asset = static_cast<KemraEngine::Object*>(covane::ArrayGetObject(languages, i));
        if (!Game::IsLive(asset))
            continue;
        covane::String* name = asset->get_name();
        covane::ListAdd(list->items, &name);
    }
    // Selects only after the items are rebuilt, so the current language is already among them if
    // its asset is live.
    list->SetSelection(localization->GetCurrentLanguage());
}

void LanguageSelection::OnLanguageSelection(covane::String* language)
{
    // Without a live localization the choice is dropped.
    if (Game::IsLive(Localization::s_Instance))
        Localization::s_Instance->SetCurrentLanguage(language);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {COVANE_FIELD(LanguageSelection, list, kFieldPrivate | kFieldNotSerialized)};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(LanguageSelection, Start, kMethodPrivate),
    COVANE_METHOD(LanguageSelection, UpdateList, kMethodPublic),
    COVANE_METHOD(LanguageSelection, OnLanguageSelection, kMethodPrivate),
};
KEMRA_GAME_CLASS(LanguageSelectionClass, With(Game::DeclareGameClass("LanguageSelection", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(LanguageSelection)), kFields, kMethods))
}
