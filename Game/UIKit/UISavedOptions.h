#pragma once

#include "Game/GameAssembly.h"

struct UISlider;

// Controls bound to the preferences store: restored when they start,
// written back when the control changes.
namespace SavedOptionKeys
{
// The prefix of the key an option without a `keyName` is stored under,
// followed by its object's name.
constexpr const char* kPrefix = "UIOption.";
// The two run options the run controller reads when a run is reset.
constexpr const char* kRunOptionA = "RunOptionA";
constexpr const char* kRunOptionB = "RunOptionB";
// What the run controller compares each run option with; a key never
// written reads as it.
constexpr const char* kRunOptionDefault = "On";
// What a single checkbox option stores for its state.
constexpr const char* kTrueWord = "True";
constexpr const char* kFalseWord = "False";

// `keyName` when it is set, else the prefix and the object's name.
covane::String* KeyOf(covane::String* keyName, KemraEngine::Component* owner);
// `value` under `key`, and under both run-option keys when `alsoRunOptions`.
void Store(covane::String* key, covane::String* value, bool alsoRunOptions);
}

// A checkbox on the same object bound to an integer (1 checked, 0 not);
// an inverted option shows the opposite and never saves.
struct UISavedIntOption : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UISavedIntOption";

    covane::String* key;
    bool defaultValue;
    bool inverted;

    void Start();
    void OnActivate(bool isChecked);
};

// The slider on the same object bound to a float.
struct UISavedSlider : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UISavedSlider";

    covane::String* key;
    float defaultValue;

    void Start();
    // The receiver of the slider's change message; its argument is ignored.
    void SaveValue(covane::Object* ignored);
};

// A checkbox on the object (stored as a boolean word) or a group of child
// checkboxes (stored as the checked one's name).
struct UISavedOption : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UISavedOption";

    covane::String* keyName;
    bool alsoSaveRunOptions;

    covane::String* GetKey() { return SavedOptionKeys::KeyOf(keyName, this); }
    // May run more than once: each checkbox keeps one click registration.
    void Start();
    void Save();
    void OnCheckboxClicked(KemraEngine::GameObject*) { Save(); }
};

// A slider stored as `onText` when it stands exactly at 1, else `offText`.
struct UISavedNamedSlider : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "UISavedNamedSlider";

    covane::String* keyName;
    covane::String* onText;
    covane::String* offText;
    KemraEngine::Ref<UISlider> slider;
    bool alsoSaveRunOptions;

    covane::String* GetKey() { return SavedOptionKeys::KeyOf(keyName, this); }
    void Awake();
    void Start();
    void Save();
    void OnSliderChanged(covane::Object*) { Save(); }
};
