#pragma once

#include "Game/GameAssembly.h"

struct UIPopupList;

// Turns the popup list on its object into the language chooser: the items
// are the live language assets of the localisation, the selection its
// current language, and a choice switches the language.
struct LanguageSelection : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "LanguageSelection";
    static constexpr const char* kSelectionMessage = "OnLanguageSelection";

    KemraEngine::Ref<UIPopupList> list;

    void Start();
    void UpdateList();
    void OnLanguageSelection(covane::String* language);
};
