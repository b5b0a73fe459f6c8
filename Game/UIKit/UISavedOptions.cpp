/*
 * Ties checkboxes and sliders to values in PlayerPrefs: a component reads its key in Start, puts
 * the value into its control, and writes the control's state back when a handler or caller asks
 * for it. The integer and float options use their key as given and do nothing when it is empty.
 * The two text options get theirs from SavedOptionKeys::KeyOf, which falls back to the object's
 * name, and can copy the chosen text to both run-option keys. The tables at the end register the
 * fields and methods by name.
 */
#include "Game/UIKit/UISavedOptions.h"

#include <string>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UICheckbox.h"
#include "Game/UIKit/UIEventListener.h"
#include "Game/UIKit/UISlider.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/PlayerPrefs.h"

using KemraEngine::PlayerPrefs;

namespace
{
// Goes by length alone, so a text of blanks counts as set.
bool IsEmpty(covane::String* text)
{
    return covane::StringLength(text) == 0;
}

// The cast is unchecked: T must be the type the array was fetched for.
template<class T>
T* ComponentAt(covane::Array* components, size_t i)
{
    return static_cast<T*>(covane::ArrayGetObject(components, i));
}
}

// An object named "Music" with no key name gets "UIOption.Music". Two such objects with the same
// name share one value, and renaming one leaves its old value behind under the old key.
covane::String* SavedOptionKeys::KeyOf(covane::String* keyName, KemraEngine::Component* owner)
{
    if (!IsEmpty(keyName))
        return keyName;
    // The owner is touched only here, after a set key name has already returned.
    const std::string key = std::string(kPrefix) + covane::StringToUTF8(owner->get_gameObject()->get_name());
    return covane::StringNew(key.c_str());
}

// The option's own key is written first; the run keys then receive the very same text, so it has
// to be one the run options understand.
void SavedOptionKeys::Store(covane::String* key, covane::String* value, bool alsoRunOptions)
{
    PlayerPrefs::SetString(key, value);
    if (!alsoRunOptions)
        return;
    PlayerPrefs::SetString(covane::StringNew(kRunOptionA), value);
    PlayerPrefs::SetString(covane::StringNew(kRunOptionB), value);
}

// The default is turned into 1 or 0 first, so a stored and a default state pass through the same
// comparison below.
void UISavedIntOption::Start()
{
    if (IsEmpty(key))
        return;
    const int32_t stored = PlayerPrefs::GetInt(key, defaultValue ? 1 : 0);
    auto* checkbox = GetComponent<UICheckbox>();
    if (!Game::IsLive(checkbox))
        Game::RaiseNullReference();
    // Only 1 counts as checked; a stored 2 reads as unchecked. The inequality flips the result for
    // an inverted option: stored 1 gives true != true, so it starts unchecked.
    checkbox->startsChecked = (stored == 1) != inverted;
}

// An inverted option shows the opposite of its key, so writing its own state would store the
// flipped value.
void UISavedIntOption::OnActivate(bool isChecked)
{
    if (inverted || IsEmpty(key))
        return;
    PlayerPrefs::SetInt(key, isChecked ? 1 : 0);
}

void UISavedSlider::Start()
{
    // Leaving before the lookup means that a slider is required only when a key is set.
    if (IsEmpty(key))
        return;
    auto* slider = GetComponent<UISlider>();
    if (!Game::IsLive(slider))
        Game::RaiseNullReference();
    slider->SetValue(PlayerPrefs::GetFloat(key, defaultValue));
}

// Reads the slider itself, so it can be called with any argument.
void UISavedSlider::SaveValue(covane::Object*)
{
    if (IsEmpty(key))
        return;
    auto* slider = GetComponent<UISlider>();
    if (!Game::IsLive(slider))
        Game::RaiseNullReference();
    PlayerPrefs::SetFloat(key, slider->GetValue());
}

// A group registers its click handler even when nothing is stored yet:
// otherwise an option never chosen before could never be saved.
void UISavedOption::Start()
{
    covane::String* stored = PlayerPrefs::GetString(GetKey(), covane::StringNew(""));
    auto* own = GetComponent<UICheckbox>();
    // A checkbox on this object takes precedence over a group below it. This path adds no click
    // handler, so saving rests on a call to Save.
    if (Game::IsLive(own))
    {
        if (!IsEmpty(stored))
            own->SetIsChecked(covane::StringEquals(stored, covane::StringNew(SavedOptionKeys::kTrueWord)));
        return;
    }
    using L = UIEventListener;
    // Inactive children are included, so hidden choices are restored and get their handler too.
    covane::Array* checkboxes = get_gameObject()->GetComponentsInChildren<UICheckbox>(true);
    for (size_t i = 0; i < covane::ArrayLength(checkboxes); ++i)
    {
        UICheckbox* checkbox = ComponentAt<UICheckbox>(checkboxes, i);
        L* listener = L::Get(checkbox->get_gameObject());
        // The handler comes off before the state is restored and goes back on afterwards. On a
        // second Start this removes the first registration, and while SetIsChecked runs nothing
        // can reach Save through this handler.
        listener->onClick = L::Remove(listener->onClick, L::Handler<L::VoidHandler>(this, "OnCheckboxClicked"));
        if (!IsEmpty(stored))
        {
            // With "Hard" stored, the child named "Hard" is passed true and the others false. If
            // no child has the stored name, all are passed false.
            checkbox->SetIsChecked(covane::StringEquals(checkbox->get_gameObject()->get_name(), stored));
            if (KemraEngine::Debug::get_isDebugBuild())
                KemraEngine::Debug::Log(stored);
        }
        listener->onClick = L::Add(listener->onClick, L::Handler<L::VoidHandler>(this, "OnCheckboxClicked"));
    }
}

void UISavedOption::Save()
{
    // Same precedence as in Start. The word is written directly rather than through Store, so the
    // run options are not touched here.
    if (auto* own = GetComponent<UICheckbox>(); Game::IsLive(own))
    {
        const char* word = own->GetIsChecked() ? SavedOptionKeys::kTrueWord : SavedOptionKeys::kFalseWord;
        PlayerPrefs::SetString(GetKey(), covane::StringNew(word));
        return;
    }
    covane::Array* checkboxes = get_gameObject()->GetComponentsInChildren<UICheckbox>(false);
    for (size_t i = 0; i < covane::ArrayLength(checkboxes); ++i)
    {
        UICheckbox* checkbox = ComponentAt<UICheckbox>(checkboxes, i);
        // The first checked child wins. If none is checked, the loop ends without writing and the
        // earlier choice stays stored.
        if (!checkbox->GetIsChecked())
            continue;
        SavedOptionKeys::Store(GetKey(), checkbox->get_gameObject()->get_name(), alsoSaveRunOptions);
        return;
    }
}

// Must run before Start and Save, which do nothing without a live slider.
void UISavedNamedSlider::Awake()
{
    slider = get_gameObject()->GetComponentInChildren<UISlider>(false);
    if (Game::IsLive(slider))
        return;
    // Reached only when no active slider was found; the first inactive one then serves.
    covane::Array* all = get_gameObject()->GetComponentsInChildren<UISlider>(true);
    if (covane::ArrayLength(all) > 0)
        slider = ComponentAt<UISlider>(all, 0);
}

void UISavedNamedSlider::Start()
{
    if (!Game::IsLive(slider))
        return;
    covane::String* stored = PlayerPrefs::GetString(GetKey(), covane::StringNew(""));
    if (IsEmpty(stored))
        return;
    // Any stored text other than onText, even one that matches neither, puts the slider at 0.
    slider->SetValue(covane::StringEquals(stored, onText) ? 1.0f : 0.0f);
}

void UISavedNamedSlider::Save()
{
    if (!Game::IsLive(slider))
        return;
    // The comparison is exact: a slider at 0.99 stores offText, and the next Start brings it back
    // as 0.
    covane::String* text = slider->GetValue() == 1.0f ? onText : offText;
    SavedOptionKeys::Store(GetKey(), text, alsoSaveRunOptions);
}

namespace
{
using namespace covane;

constexpr FieldDef kIntFields[] = {
    COVANE_FIELD(UISavedIntOption, key, kFieldPublic),
    COVANE_FIELD(UISavedIntOption, defaultValue, kFieldPublic),
    COVANE_FIELD(UISavedIntOption, inverted, kFieldPublic),
};
constexpr MethodDef kIntMethods[] = {
    COVANE_METHOD(UISavedIntOption, Start, kMethodPrivate),
    COVANE_METHOD(UISavedIntOption, OnActivate, kMethodPrivate),
};
KEMRA_GAME_CLASS(UISavedIntOptionClass, With(Game::DeclareGameClass("UISavedIntOption", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UISavedIntOption)), kIntFields, kIntMethods))

constexpr FieldDef kSliderFields[] = {
    COVANE_FIELD(UISavedSlider, key, kFieldPublic),
    COVANE_FIELD(UISavedSlider, defaultValue, kFieldPublic),
};
constexpr MethodDef kSliderMethods[] = {
    COVANE_METHOD(UISavedSlider, Start, kMethodPrivate),
    COVANE_METHOD(UISavedSlider, SaveValue, kMethodPublic),
};
KEMRA_GAME_CLASS(UISavedSliderClass, With(Game::DeclareGameClass("UISavedSlider", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UISavedSlider)), kSliderFields, kSliderMethods))

constexpr FieldDef kOptionFields[] = {
    COVANE_FIELD(UISavedOption, keyName, kFieldPublic),
    COVANE_FIELD(UISavedOption, alsoSaveRunOptions, kFieldPublic),
};
// OnCheckboxClicked is bound by its name as text in Start, so a rename has to cover that string,
// this entry and the method together.
constexpr MethodDef kOptionMethods[] = {
    COVANE_METHOD(UISavedOption, GetKey, kMethodPrivate),
    COVANE_METHOD(UISavedOption, Start, kMethodPrivate),
    COVANE_METHOD(UISavedOption, Save, kMethodPublic),
    COVANE_METHOD(UISavedOption, OnCheckboxClicked, kMethodPrivate),
};
// The declared size comes from the struct, so it follows when a field is added; the field table
// has to be extended by hand.
KEMRA_GAME_CLASS(UISavedOptionClass, With(Game::DeclareGameClass("UISavedOption", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UISavedOption)), kOptionFields, kOptionMethods))

constexpr FieldDef kNamedFields[] = {
    COVANE_FIELD(UISavedNamedSlider, keyName, kFieldPublic),
    COVANE_FIELD(UISavedNamedSlider, onText, kFieldPublic),
    COVANE_FIELD(UISavedNamedSlider, offText, kFieldPublic),
    COVANE_FIELD(UISavedNamedSlider, slider, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UISavedNamedSlider, alsoSaveRunOptions, kFieldPublic),
};
// OnSliderChanged and Save are both public entries to the same write, one taking an argument and
// one not.
constexpr MethodDef kNamedMethods[] = {
    COVANE_METHOD(UISavedNamedSlider, GetKey, kMethodPrivate),
    COVANE_METHOD(UISavedNamedSlider, Awake, kMethodPrivate),
    COVANE_METHOD(UISavedNamedSlider, Start, kMethodPrivate),
    COVANE_METHOD(UISavedNamedSlider, Save, kMethodPublic),
    COVANE_METHOD(UISavedNamedSlider, OnSliderChanged, kMethodPublic),
};
KEMRA_GAME_CLASS(UISavedNamedSliderClass, With(Game::DeclareGameClass("UISavedNamedSlider",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(UISavedNamedSlider)), kNamedFields,
    kNamedMethods))
}
