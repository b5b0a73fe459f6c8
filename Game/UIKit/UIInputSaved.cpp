/*
 * Adds two companions to the text input: one that keeps its text in the preferences store, and one
 * that filters its characters. `UIInputSaved` restores after the base start and saves through
 * `SaveText` from both quit and destruction. `UIInputValidator` hooks itself into the input on the
 * same object as a delegate, so each typed character comes to `Validate` and from there to the
 * stateless rules in `Apply`.
 */
#include "Game/UIKit/UIInputSaved.h"

#include "Game/ScriptCalls.h"
#include "ScriptAPI/core/PlayerPrefs.h"

void UIInputSaved::Start()
{
    // The base start must run first: it records the label's text as the default, and restored text
    // would otherwise be taken for it.
    UIInput::Start();
    // An empty field name turns persistence off. A missing key leaves the default text showing.
    if (covane::StringLength(playerPrefsField) > 0 && KemraEngine::PlayerPrefs::HasKey(playerPrefsField))
        SetText(KemraEngine::PlayerPrefs::GetString(playerPrefsField, covane::StringNew("")));
}

void UIInputSaved::OnApplicationQuit()
{
    SaveText();
}

void UIInputSaved::OnDestroy()
{
    SaveText();
}

void UIInputSaved::SaveText()
{
    // Quitting also destroys the object: write once.
    if (saved || covane::StringLength(playerPrefsField) == 0)
        return;
    saved = true;
    // `GetText` returns the stored value rather than the label's contents, so no caret is saved.
    KemraEngine::PlayerPrefs::SetString(playerPrefsField, GetText());
}

void UIInputValidator::Start()
{
    UIInput* input = get_gameObject()->GetComponent<UIInput>();
    // Replaces any validator the input already had. "Validate" is looked up by name, so it must
    // match the entry in `kValidatorMethods`.
    if (Game::IsLive(input))
        input->validator = UIInput::NewValidator(this, "Validate");
}

char16_t UIInputValidator::Validate(covane::String* text, char16_t ch)
{
    // The delegate stays attached while this component is disabled, so a disabled filter has to
    // let everything through itself.
    if (!get_enabled())
        return ch;
    return Apply(logic, std::u16string(covane::StringChars(text), covane::StringLength(text)), ch);
}

// Judges `ch` as if appended to `text`, and returns it, a changed case of it, or 0 to refuse.
// Letters and digits are ASCII only, so an accented letter passes only under `None`.
char16_t UIInputValidator::Apply(int32_t logic, const std::u16string& text, char16_t ch)
{
    const bool digit = ch >= u'0' && ch <= u'9';
    const bool lower = ch >= u'a' && ch <= u'z';
    const bool upper = ch >= u'A' && ch <= u'Z';
    switch (logic)
    {
    case None: return ch;
    case Integer:
        if (digit || (ch == u'-' && text.empty()))
            return ch;
        return 0;
    case Float:
        // A minus is allowed only first and a point only once: after "-1.5" another point is
        // refused.
        if (digit || (ch == u'-' && text.empty()) || (ch == u'.' && text.find(u'.') == std::u16string::npos))
            return ch;
        return 0;
    case Alphanumeric: return digit || lower || upper ? ch : 0;
    case Username:
        if (upper)
            return static_cast<char16_t>(ch - u'A' + u'a');
        return digit || lower ? ch : 0;
    case Name:
    {
        // An empty text counts as following a space, so the first letter is capitalised like the
        // start of any word: "john smith" becomes "John Smith" and "JOHN" becomes "John".
        const char16_t previous = text.empty() ? u' ' : text.back();
        if (lower)
            return previous == u' ' ? static_cast<char16_t>(ch - u'a' + u'A') : ch;
        // A capital survives at the start of a word or after an apostrophe, so "O'Neil" keeps its
        // N, while a lower-case n there is left as typed.
        if (upper)
            return previous != u' ' && previous != u'\'' ? static_cast<char16_t>(ch - u'A' + u'a') : ch;
        if (ch == u' ')
            return !text.empty() && previous != u' ' && previous != u'\'' ? ch : 0;
        // One apostrophe in the whole text, and only after a letter.
        if (ch == u'\'')
            return previous != u' ' && previous != u'\'' && text.find(u'\'') == std::u16string::npos ? ch : 0;
        return 0;
    }
    // A `logic` value outside the enum refuses every character.
    default: return 0;
    }
}

namespace
{
using namespace covane;

constexpr FieldDef kSavedFields[] = {
    COVANE_FIELD(UIInputSaved, playerPrefsField, kFieldPublic),
    COVANE_FIELD(UIInputSaved, saved, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kSavedMethods[] = {
    COVANE_METHOD(UIInputSaved, Start, kMethodPrivate),
    COVANE_METHOD(UIInputSaved, OnApplicationQuit, kMethodPrivate),
    COVANE_METHOD(UIInputSaved, OnDestroy, kMethodPrivate),
    COVANE_METHOD(UIInputSaved, SaveText, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIInputSavedClass, With(Game::DeclareGameClass("UIInputSaved", "UIInput",
    kTypePublic | kTypeSerializable, sizeof(UIInputSaved)), kSavedFields, kSavedMethods))

constexpr FieldDef kValidatorFields[] = {COVANE_FIELD(UIInputValidator, logic, kFieldPublic)};
constexpr MethodDef kValidatorMethods[] = {
    COVANE_METHOD(UIInputValidator, Start, kMethodPrivate),
    COVANE_METHOD(UIInputValidator, Validate, kMethodPublic),
};
KEMRA_GAME_CLASS(UIInputValidatorClass, With(Game::DeclareGameClass("UIInputValidator", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIInputValidator)), kValidatorFields, kValidatorMethods))
}
