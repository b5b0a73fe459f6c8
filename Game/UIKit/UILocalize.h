#pragma once

#include "Game/GameAssembly.h"

struct Localization;

// Localises the widget on its object: a label's text, or a sprite's name,
// by key. The key is the one set in the scene, else the label's scene text,
// else the object's name. It applies itself at start, when enabled after a
// language change, and at every language change it has not applied yet.
struct UILocalize : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UILocalize";

    covane::String* key;
    // The language last applied; empty before the first.
    covane::String* language;
    bool started;

    void Construct();
    // The handler of the localisation's change message.
    void OnLocalize(Localization* localization);
    // A row flagged virtual: subclasses localise something else.
    void Localize(Localization* localization);
    // Reaches the object's class's Localize.
    void CallLocalize(Localization* localization);
    void MarkLanguage(Localization* localization);
    // The text for this widget: a country's own text when one of the
    // object's UILocalizeKey components has one, else the dictionary's.
    covane::String* GetText(Localization* localization);

    void Start();
    void OnEnable();
};
