#pragma once

#include <string>

#include "Game/UIKit/UIInput.h"

// A text input whose text lives in the preferences store under
// `playerPrefsField`: restored at start, written once when the component's
// life ends (at quit, before the shell saves the store, or when destroyed).
struct UIInputSaved : UIInput
{
    static constexpr const char* kScriptTypeName = "UIInputSaved";

    covane::String* playerPrefsField;
    bool saved;

    void Start();
    void OnApplicationQuit();
    void OnDestroy();
    void SaveText();
};

// The character filter of the text input on its object, by one of six rules.
struct UIInputValidator : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UIInputValidator";

    enum Validation : int32_t
    {
        None = 0,
        Integer = 1,
        Float = 2,
        Alphanumeric = 3,
        Username = 4,
        Name = 5,
    };

    int32_t logic;

    void Start();
    char16_t Validate(covane::String* text, char16_t ch);
    // The rule alone, for any text and character.
    static char16_t Apply(int32_t logic, const std::u16string& text, char16_t ch);
};
