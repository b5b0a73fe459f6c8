/*
 * Keeps the typed text in `mText` and redraws a label from it. `OnSelect` starts and ends an edit.
 * While it lasts, characters come in through `Update`, which polls the on-screen keyboard, or
 * through `OnInput`, and `UsesKeyboard` decides which of the two is live. Both pass each printable
 * character through `Validate` and then redraw with `UpdateLabel`; the done key or Return ends in
 * `Submit`, which sends the message and gives up the selection. `Awake` has to read the platform
 * and `Init` has to record the label's default look before the first selection. The tables at the
 * end register the class and its validator delegate with the script runtime.
 */
#include "Game/UIKit/UIInput.h"

#include <string>

#include "Game/ScriptCalls.h"
#include "Game/UIKit/UICamera.h"
#include "Game/UIKit/UIFont.h"
#include "Game/UIKit/UILabel.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/input/Input.h"
#include "ScriptAPI/input/TouchScreenKeyboard.h"

using KemraEngine::Color;

UIInput* UIInput::current = nullptr;

namespace
{
constexpr char16_t kBackspace = 8;
constexpr char16_t kLineFeed = 10;
constexpr char16_t kReturn = 13;

// Copies the UTF-16 units by explicit length, so the result stays valid and editable apart from
// the script string.
std::u16string CharsOf(covane::String* text)
{
    return std::u16string(covane::StringChars(text), covane::StringLength(text));
}

covane::String* StringOf(const std::u16string& text)
{
    return covane::StringNewUTF16(text.data(), text.size());
}

// Compares characters, not references: two separate string objects holding "abc" count as the
// same.
bool SameText(covane::String* a, covane::String* b)
{
    return CharsOf(a) == CharsOf(b);
}

// Clears `current` however the send ends.
struct CurrentInputScope
{
    explicit CurrentInputScope(UIInput* input) { UIInput::current = input; }
    ~CurrentInputScope() { UIInput::current = nullptr; }
};
}

// Runs as the script constructor. The default text and colour set here are placeholders until
// `Init` reads the real ones from the label.
void UIInput::Construct()
{
    caratChar = covane::StringNew(kCaret);
    activeColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
    functionName = covane::StringNew(kSubmitMessage);
    mText = covane::StringNew("");
    defaultText = covane::StringNew("");
    defaultColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
}

// Binds a two-parameter instance method, found by name, to a new delegate. The lookup checks only
// the name and the parameter count, so the caller must name a method that takes a string and a
// char and returns a char. A null target or an unknown name raises a script exception instead of
// returning null.
UIInput::Validator* UIInput::NewValidator(covane::Object* target, const char* method)
{
    if (target == nullptr)
        Game::RaiseNullReference();
    const covane::Method* called =
        covane::ClassGetMethod(covane::ObjectGetClass(target), method, 2, covane::kLookupInstanceOnly);
    if (called == nullptr)
        covane::RaiseNew("System", "MissingMethodException", method);
    return static_cast<Validator*>(
        covane::DelegateNew(covane::ClassFromFullName(Validator::kScriptTypeName), target, called));
}

char16_t UIInput::Validate(covane::String* text, char16_t next)
{
    if (validator == nullptr)
        return next;
    // The invocation takes the string as the reference itself but the character by address, since
    // a char is a value type.
    void* args[] = {text, &next};
    covane::Object* exception = nullptr;
    covane::Object* result = covane::DelegateInvoke(validator, args, 2, &exception);
    // A script exception comes back through the out parameter and is raised again here, so it
    // reaches the caller of `Validate`.
    if (exception != nullptr)
        covane::Raise(static_cast<covane::Exception*>(exception));
    // The answer arrives boxed. A null result is read as 0, which both callers treat as a refused
    // character.
    return result != nullptr ? *static_cast<char16_t*>(covane::UnboxValue(result)) : 0;
}

// Stores the text even when there is no label yet; null becomes an empty string so that later
// length checks have an object to work on. With a label, an empty value shows `defaultText`, and
// the caret is added only while selected.
void UIInput::SetText(covane::String* value)
{
    mText = value != nullptr ? value : covane::StringNew("");
    if (!Game::IsLive(label))
        return;
    label->SetEncoding(false);
    const bool selected = GetSelected();
    std::u16string shown = covane::StringLength(mText) == 0 ? CharsOf(defaultText) : CharsOf(mText);
    if (selected)
        shown += CharsOf(caratChar);
    label->SetText(StringOf(shown));
    label->SetShowLastPasswordChar(selected);
    // The default colour is used only when unselected and showing exactly the default text. With
    // the default "Name" and an empty value the label reads "Name" in `defaultColor`; the value
    // "Bob" gets `activeColor`.
    label->SetColor(selected || shown != CharsOf(defaultText) ? activeColor : defaultColor);
}

bool UIInput::GetSelected()
{
    // The second test matters when nothing is selected: without it, a null selection and a null
    // object would compare equal.
    return UICamera::GetSelectedObject() == get_gameObject() && get_gameObject() != nullptr;
}

void UIInput::SetSelected(bool value)
{
    // Deselecting clears the camera's selection only if this input holds it, so another object's
    // selection is left alone.
    if (value)
        UICamera::SetSelectedObject(get_gameObject());
    else if (GetSelected())
        UICamera::SetSelectedObject(nullptr);
}

// `UsesKeyboard` tests this stored value, so the choice between the two input paths is fixed from
// here on.
void UIInput::Awake()
{
    platform = static_cast<int32_t>(KemraEngine::Application::get_platform());
}

void UIInput::Start()
{
    Init();
}

// Whatever the label shows at this moment becomes the default text and colour. Text restored or
// set by code must therefore come after `Init`, or it would be taken for the default.
void UIInput::Init()
{
    if (!Game::IsLive(label))
        label = get_gameObject()->GetComponentInChildren<UILabel>(true);
    if (!Game::IsLive(label))
        return;
    defaultText = label->GetText();
    defaultColor = label->GetColor();
    label->SetEncoding(false);
}

void UIInput::OnSelect(bool isSelected)
{
    if (!Game::IsLive(label) || !get_enabled() || !get_gameObject()->get_active())
        return;
    if (isSelected)
    {
        // The label is the source of the starting text. If it shows the default, the edit begins
        // empty, so the user does not have to delete the placeholder.
        mText = SameText(label->GetText(), defaultText) ? covane::StringNew("") : label->GetText();
        label->SetColor(activeColor);
        if (isPassword)
        {
            label->SetPassword(true);
            label->SetMaxLineCount(1);
        }
        if (UsesKeyboard())
        {
            using KemraEngine::TouchScreenKeyboard;
            using KemraEngine::TouchScreenKeyboardType;
            // A password field ignores `type` and opens the default keyboard with the last flag
            // set.
            keyboard = isPassword
                ? TouchScreenKeyboard::Open(mText, TouchScreenKeyboardType::Default, false, false, true)
                : TouchScreenKeyboard::Open(mText, static_cast<TouchScreenKeyboardType>(type));
        }
        else
        {
            KemraEngine::Input::set_imeCompositionMode(KemraEngine::IMECompositionMode::On);
            KemraEngine::Camera* camera = UICamera::currentCamera;
            if (Game::IsLive(camera))
            {
                auto* t = static_cast<KemraEngine::Transform*>(label->get_transform());
                // Works out the top of the printed text in the label's own space, then converts it
                // to world and to screen coordinates, so the input method's composition window can
                // be placed by the text. This happens once per selection.
                const KemraEngine::Vector2 offset = label->CallPivotOffset();
                const KemraEngine::Vector2 printed = label->get_relativeSize();
                const KemraEngine::Vector3 top(offset.x, offset.y + printed.y, 0.0f);
                const KemraEngine::Vector3 screen = camera->WorldToScreenPoint(t->TransformPoint(top));
                KemraEngine::Input::set_compositionCursorPos(KemraEngine::Vector2(screen.x, screen.y));
            }
        }
        UpdateLabel();
        return;
    }
    // From here on the edit is ending. The label is rewritten from `mText`, which drops the caret
    // and any composition text that `UpdateLabel` had added.
    CloseKeyboard();
    if (covane::StringLength(mText) == 0)
    {
        label->SetText(defaultText);
        label->SetColor(defaultColor);
        // Masking is lifted for the default text so that the placeholder can be read.
        if (isPassword)
            label->SetPassword(false);
    }
    else
        label->SetText(mText);
    label->SetShowLastPasswordChar(false);
    KemraEngine::Input::set_imeCompositionMode(KemraEngine::IMECompositionMode::Off);
}

// Clearing the pointer is what stops `Update` from polling, and it makes a second call harmless.
void UIInput::CloseKeyboard()
{
    if (keyboard == nullptr)
        return;
    keyboard->set_active(false);
    keyboard->Destroy();
    keyboard = nullptr;
}

void UIInput::Update()
{
    if (keyboard == nullptr)
        return;
    covane::String* typed = keyboard->get_text();
    if (!SameText(typed, mText))
    {
        // The whole text is filtered again from the start, each character judged against what has
        // been accepted before it. With a digits-only validator, "1a2" rebuilds as "12", and that
        // is written back to the keyboard.
        std::u16string rebuilt;
        for (char16_t c : CharsOf(typed))
        {
            c = Validate(StringOf(rebuilt), c);
            if (c != 0)
                rebuilt += c;
        }
        // The keyboard keeps only what the field can hold, so the next frame
        // finds them equal.
        if (maxChars > 0 && rebuilt.size() > static_cast<size_t>(maxChars))
            rebuilt.resize(static_cast<size_t>(maxChars));
        mText = StringOf(rebuilt);
        if (rebuilt != CharsOf(typed))
            keyboard->set_text(mText);
        UpdateLabel();
    }
    if (keyboard != nullptr && keyboard->get_done())
    {
        // Closed before submitting: with the pointer null, the next `Update` returns at once and
        // the same done state cannot submit twice.
        CloseKeyboard();
        Submit();
    }
}

// Handles typed characters one by one. On the keyboard platforms it returns at once, because
// `Update` already takes the text from there.
void UIInput::OnInput(covane::String* input)
{
    if (!GetSelected() || !get_enabled() || !get_gameObject()->get_active() || UsesKeyboard())
        return;
    covane::String* changed = covane::StringNew(kChangedMessage);
    for (char16_t c : CharsOf(input))
    {
        // Read again on each pass, because a receiver of the change message may have replaced
        // `mText` through `SetText`.
        std::u16string text = CharsOf(mText);
        if (c == kBackspace)
        {
            // Backspace on an empty text does nothing and sends no change message.
            if (!text.empty())
            {
                text.pop_back();
                mText = StringOf(text);
                get_gameObject()->SendMessage(changed, this, KemraEngine::SendMessageOptions::ReceiverOptional);
            }
            continue;
        }
        if (c == kLineFeed || c == kReturn)
        {
            // Submitting ends the batch: for "ab", Return, "cd", the "cd" is dropped.
            Submit();
            return;
        }
        // The remaining control characters are skipped before the validator sees them. Backspace
        // and Return are also below 32, so their tests must stay above this one.
        if (c < 32)
            continue;
        c = Validate(mText, c);
        if (c == 0)
            continue;
        text += c;
        mText = StringOf(text);
        get_gameObject()->SendMessage(changed, this, KemraEngine::SendMessageOptions::ReceiverOptional);
    }
    UpdateLabel();
}

// Without a live receiver the message goes to this input's own object, which is then kept as the
// receiver. The selection is dropped only after the send, when `current` is already null again.
void UIInput::Submit()
{
    if (!Game::IsLive(eventReceiver))
        eventReceiver = get_gameObject();
    {
        CurrentInputScope scope(this);
        eventReceiver->SendMessage(functionName, nullptr, KemraEngine::SendMessageOptions::ReceiverOptional);
    }
    SetSelected(false);
}

void UIInput::UpdateLabel()
{
    // A `maxChars` of zero or less means no limit. With 5, "abcdefg" is cut to "abcde" in `mText`
    // itself, not just on screen.
    if (maxChars > 0 && covane::StringLength(mText) > maxChars)
        mText = StringOf(CharsOf(mText).substr(0, static_cast<size_t>(maxChars)));
    if (!Game::IsLive(label) || !Game::IsLive(label->GetFont()))
        return;
    const bool selected = GetSelected();
    std::u16string shown = CharsOf(mText);
    // Composition text and caret are added to the displayed copy only, so neither ends up in the
    // stored value.
    if (selected)
        shown += CharsOf(KemraEngine::Input::get_compositionString()) + CharsOf(caratChar);
    label->SetEncoding(false);
    auto* t = static_cast<KemraEngine::Transform*>(label->get_transform());
    // Dividing by the horizontal scale turns the line width into the label's own units: a width of
    // 200 at scale 20 wraps at 10.
    const float width = static_cast<float>(label->GetLineWidth()) / t->get_localScale().x;
    std::u16string wrapped = CharsOf(label->GetFont()->WrapTextPlain(StringOf(shown), width, 0));
    if (label->GetMaxLineCount() == 1)
    {
        // A single-line label keeps only the text after the last break, so the end being typed and
        // the caret stay visible: "hello\nworld|" shows "world|".
        const size_t lineBreak = wrapped.rfind(u'\n');
        if (lineBreak != std::u16string::npos)
            wrapped = wrapped.substr(lineBreak + 1);
    }
    label->SetText(StringOf(wrapped));
    label->SetShowLastPasswordChar(selected);
}

namespace
{
using namespace covane;

// Body of the delegate's `Invoke` for script callers. The target is the delegate itself, the
// arguments pass through unchanged, and the result is returned still boxed.
covane::Object* InvokeValidator(const Method*, covane::Object* target, void** args)
{
    covane::Object* exception = nullptr;
    covane::Object* result = covane::DelegateInvoke(static_cast<Delegate*>(target), args, 2, &exception);
    if (exception != nullptr)
        covane::Raise(static_cast<covane::Exception*>(exception));
    return result;
}
const char* const kValidatorParams[] = {"System.String", "System.Char"};
constexpr MethodDef kValidatorMethods[] = {
    COVANE_METHOD_RAW("Invoke", InvokeValidator, "System.Char", kValidatorParams, kMethodPublic | kMethodVirtual),
};
KEMRA_GAME_CLASS(UIInputValidatorDelegateClass, WithMethods(Game::DeclareGameClass(UIInput::Validator::kScriptTypeName,
    "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(UIInput::Validator)), kValidatorMethods))

constexpr FieldDef kFields[] = {
    COVANE_STATIC_FIELD(UIInput, current, kFieldPublic),
    COVANE_FIELD(UIInput, label, kFieldPublic),
    COVANE_FIELD(UIInput, maxChars, kFieldPublic),
    COVANE_FIELD(UIInput, caratChar, kFieldPublic),
    COVANE_FIELD(UIInput, validator, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(UIInput, type, kFieldPublic),
    COVANE_FIELD(UIInput, isPassword, kFieldPublic),
    COVANE_FIELD(UIInput, activeColor, kFieldPublic),
    COVANE_FIELD(UIInput, eventReceiver, kFieldPublic),
    COVANE_FIELD(UIInput, functionName, kFieldPublic),
    COVANE_FIELD(UIInput, mText, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIInput, defaultText, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIInput, defaultColor, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIInput, keyboard, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UIInput, platform, kFieldPrivate | kFieldNotSerialized),
};
// `GetSelected` and `SetSelected` are registered both as property accessors and as plain methods,
// so scripts can use either form.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIInput::Construct, kMethodPublic),
    COVANE_METHOD_NAMED("get_text", &UIInput::GetText, kMethodPublic),
    COVANE_METHOD_NAMED("set_text", &UIInput::SetText, kMethodPublic),
    COVANE_METHOD_NAMED("get_selected", &UIInput::GetSelected, kMethodPublic),
    COVANE_METHOD_NAMED("set_selected", &UIInput::SetSelected, kMethodPublic),
    COVANE_METHOD(UIInput, IsSelected, kMethodPublic),
    COVANE_METHOD(UIInput, SetSelected, kMethodPublic),
    COVANE_METHOD(UIInput, Awake, kMethodPrivate),
    COVANE_METHOD(UIInput, Start, kMethodPrivate),
    COVANE_METHOD(UIInput, Init, kMethodPrivate),
    COVANE_METHOD(UIInput, Update, kMethodPrivate),
    COVANE_METHOD(UIInput, OnSelect, kMethodPrivate),
    COVANE_METHOD(UIInput, OnInput, kMethodPrivate),
    COVANE_METHOD(UIInput, Submit, kMethodPrivate),
    COVANE_METHOD(UIInput, UpdateLabel, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIInputClass, With(Game::DeclareGameClass("UIInput", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIInput)), kFields, kMethods))
}
