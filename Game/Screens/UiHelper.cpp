/*
 * Shows a modal dialog and routes its buttons, submit and back to the actions given with it.
 * ShowMessage, ShowQuestion and ShowInput build parallel label and action arrays; Present fills
 * the texts, shows the dialog and fits the button row to the arrays. Buttons stay under the table
 * and are reused, with buttonActions mapping each button object to its current action. An answer
 * runs its action last, so the action may present the next dialog. Awake has to run before
 * Present, as it makes the map.
 */
#include "Game/Screens/UiHelper.h"

#include <cstdio>
#include <string>

#include "Game/Gameplay/ConfigTable.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/UIButtonMessage.h"
#include "Game/UIKit/UIInput.h"
#include "Game/UIKit/UILocalizeScale.h"
#include "Game/UIKit/UITable.h"
#include "Game/UIKit/UiTools.h"


UiHelper* UiHelper::Instance = nullptr;

namespace
{
// Looked up on the first call and kept. The name has to match the type given for buttonActions in
// the field table.
covane::Class* ActionMapClass()
{
    static covane::Class* klass =
        covane::ClassFromFullName("System.Collections.Generic.Dictionary`2<KemraEngine.GameObject,ScreenAction>");
    return klass;
}

covane::Class* StringClass()
{
    static covane::Class* klass = covane::ClassFromFullName("System.String");
    return klass;
}

covane::Class* ActionClass()
{
    static covane::Class* klass = covane::ClassFromFullName(ScreenAction::kScriptTypeName);
    return klass;
}

// The element at `index`, raising IndexOutOfRangeException outside the array.
covane::Object* CheckedElement(covane::Array* array, int32_t index)
{
    if (array == nullptr)
        Game::RaiseNullReference();
    if (index < 0 || static_cast<size_t>(index) >= covane::ArrayLength(array))
        covane::RaiseNew("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
    return covane::ArrayGetObject(array, static_cast<size_t>(index));
}

// Null becomes an empty string, so the callers can format the result with %s.
std::string UTF8(covane::String* text)
{
    return text != nullptr ? covane::StringToUTF8(text) : std::string();
}

// The dialog's button table: the first active one, else any.
UITable* FindButtonTable(UiHelper* dialog)
{
    UITable* table = dialog->GetComponentInChildren<UITable>(false);
    if (!Game::IsLive(table))
        table = dialog->GetComponentInChildren<UITable>(true);
    // Present tests only for null, so a table that is not live is turned into null here.
    return Game::IsLive(table) ? table : nullptr;
}
}

void UiHelper::Awake()
{
    // Made before anything can be presented, since SetButtonAction uses it without a null test.
    buttonActions = static_cast<covane::DictionaryObject*>(covane::NewObject(ActionMapClass()));
    inputMode = false;
    CallHide();
    Instance = this;
}

void UiHelper::Show()
{
    ScreenBase::Show();
    LogState(kShowLogFormat);
}

void UiHelper::Hide()
{
    ScreenBase::Hide();
    // Logged before inputMode is cleared, so the line reports the mode the dialog was in.
    LogState(kHideLogFormat);
    inputMode = false;
    SetInputActive(false);
}

// `format` takes three %s, for title, message and input mode. Text beyond the 512-byte buffer is
// cut off.
void UiHelper::LogState(const char* format)
{
    const std::string title = titleLabel ? UTF8(titleLabel->GetText()) : std::string();
    const std::string message = messageLabel ? UTF8(messageLabel->GetText()) : std::string();
    char line[512];
    std::snprintf(line, sizeof(line), format, title.c_str(), message.c_str(), inputMode ? "true" : "false");
    Game::LogDebug(line);
}

// Does nothing unless the message label's object also carries a UIInput. The label doubles as the
// entry field, which is why MessageText is read for the entered text.
void UiHelper::SetInputActive(bool active)
{
    if (!messageLabel)
        return;
    UIInput* input = messageLabel->GetComponent<UIInput>();
    if (!Game::IsLive(input))
        return;
    input->set_enabled(active);
    input->SetSelected(active);
}

covane::String* UiHelper::MessageText()
{
    return messageLabel ? messageLabel->GetText() : nullptr;
}

// Label i and action i belong to button i, and backIndex picks the back action from the same
// array. A null `actions` or an index outside it raises.
void UiHelper::Present(covane::String* title, covane::String* message, int32_t columns, covane::Array* labels,
    covane::Array* actions, int32_t backIndex)
{
    if (titleLabel)
        titleLabel->SetText(title);
    if (messageLabel)
        messageLabel->SetText(message);
    CallShow();
    backAction = static_cast<ScreenAction*>(CheckedElement(actions, backIndex));

    UITable* table = FindButtonTable(this);
    if (table == nullptr)
    {
        Game::LogDebug("UiHelper: the dialog has no button table");
        return;
    }
    table->columns = columns;
    auto* tableTransform = static_cast<KemraEngine::Transform*>(table->get_transform());
    const int32_t buttonCount = static_cast<int32_t>(covane::ArrayLength(labels));
    // Adds buttons only while there are too few. Parenting raises the child count and so ends the
    // loop; without a prefab it stops early, and the buttons that do exist are still set up below.
    while (tableTransform->get_childCount() < buttonCount)
    {
        if (!buttonPrefab)
        {
            Game::LogDebug("UiHelper: the dialog has no button prefab");
            break;
        }
        auto* made = KemraEngine::Object::Instantiate<KemraEngine::GameObject>(buttonPrefab.Get());
        UIButtonMessage* message = made->GetComponentInChildren<UIButtonMessage>(true);
        if (Game::IsLive(message))
            message->target = get_gameObject();
        auto* madeTransform = static_cast<KemraEngine::Transform*>(made->get_transform());
        madeTransform->set_parent(tableTransform);
        // Measured from the table, so it is set after the parenting.
        madeTransform->set_localPosition(KemraEngine::Vector3::get_zero());
    }
    const int32_t childCount = tableTransform->get_childCount();
    // Surplus buttons are hidden, not destroyed. After a two-button question a one-button message
    // finds two children: child 0 is set up again and child 1 is hidden.
    for (int32_t i = 0; i < childCount; ++i)
    {
        KemraEngine::Transform* button = tableTransform->GetChild(i);
        if (i < buttonCount)
            SetupButton(button, i, static_cast<covane::String*>(CheckedElement(labels, i)),
                static_cast<ScreenAction*>(CheckedElement(actions, i)));
        else
            HideButton(button);
    }
    table->repositionNow = true;
}

void UiHelper::SetupButton(KemraEngine::Transform* button, int32_t index, covane::String* label, ScreenAction* action)
{
    KemraEngine::GameObject* object = button->get_gameObject();
    char name[256];
    // Index 0 with the label OK gives "Button 1 OK". A long label is cut so that the name fits in
    // 255 bytes.
    std::snprintf(name, sizeof(name), kButtonNameFormat, index + 1, UTF8(label).c_str());
    object->set_name(covane::StringNew(name));
    UILabel* text = object->GetComponentInChildren<UILabel>(true);
    if (Game::IsLive(text))
    {
        text->SetText(label);
        UILocalizeScale* fit = text->GetComponent<UILocalizeScale>();
        if (Game::IsLive(fit))
        {
            auto* labelTransform = static_cast<KemraEngine::Transform*>(text->get_transform());
            KemraEngine::Vector3 scale = labelTransform->get_localScale();
            // Only x is replaced, once the new text is in place; y and z keep their scale.
            scale.x = fit->FitWidth();
            labelTransform->set_localScale(scale);
        }
    }
    SetButtonAction(object, action);
    UiTools::SetActive(object, true);
}

void UiHelper::HideButton(KemraEngine::Transform* button)
{
    UiTools::SetActive(button->get_gameObject(), false);
}

// A reused button already has an entry, so its value is overwritten in place; a button seen for
// the first time is added. A hidden button keeps its old entry until it is set up again.
void UiHelper::SetButtonAction(KemraEngine::GameObject* button, ScreenAction* action)
{
    const int32_t index = covane::DictionaryFind(buttonActions, &button);
    if (index >= 0)
        covane::ArraySetObject(buttonActions->_values, static_cast<size_t>(index), action);
    else
        covane::DictionaryAdd(buttonActions, &button, &action);
}

// Null for a button with no entry, and also for one whose stored action is null, such as the
// cancel button of ShowInput.
ScreenAction* UiHelper::ButtonAction(KemraEngine::GameObject* button)
{
    const int32_t index = covane::DictionaryFind(buttonActions, &button);
    return index >= 0 ? static_cast<ScreenAction*>(covane::ArrayGetObject(buttonActions->_values, static_cast<size_t>(index)))
                      : nullptr;
}

// Back runs the same action as the only button, since both use index 0.
void UiHelper::ShowMessage(covane::String* title, covane::String* message, covane::String* buttonLabel,
    ScreenAction* action)
{
    covane::Array* labels = covane::ArrayNew(StringClass(), 1);
    covane::ArraySetObject(labels, 0, buttonLabel);
    covane::Array* actions = covane::ArrayNew(ActionClass(), 1);
    covane::ArraySetObject(actions, 0, action);
    Present(title, message, 1, labels, actions, 0);
}

void UiHelper::ShowQuestion(covane::String* title, covane::String* message, covane::String* firstLabel,
    covane::String* secondLabel, ScreenAction* firstAction, ScreenAction* secondAction, bool backUsesFirst)
{
    covane::Array* labels = covane::ArrayNew(StringClass(), 2);
    covane::ArraySetObject(labels, 0, firstLabel);
    covane::ArraySetObject(labels, 1, secondLabel);
    covane::Array* actions = covane::ArrayNew(ActionClass(), 2);
    covane::ArraySetObject(actions, 0, firstAction);
    covane::ArraySetObject(actions, 1, secondAction);
    // backUsesFirst true gives index 0 and false gives 1, so back counts as one of the two
    // answers.
    Present(title, message, 2, labels, actions, backUsesFirst ? 0 : 1);
}

void UiHelper::ShowInput(covane::String* title, covane::String* message, ScreenAction* action)
{
    covane::Array* labels = covane::ArrayNew(StringClass(), 2);
    covane::ArraySetObject(labels, 0, ConfigTable::GetText(covane::StringNew(kInputCancelKey)));
    covane::ArraySetObject(labels, 1, ConfigTable::GetText(covane::StringNew(kInputConfirmKey)));
    covane::Array* actions = covane::ArrayNew(ActionClass(), 2);
    // Slot 0 stays null: the cancel button has no action of its own.
    covane::ArraySetObject(actions, 1, action);
    // Set before Present, so that the line logged on showing already reports input mode. The entry
    // field itself is switched on only after the dialog is up.
    inputMode = true;
    submitAction = action;
    Present(title, message, 2, labels, actions, 1);
    SetInputActive(true);
}

void UiHelper::OnButtonClicked(KemraEngine::GameObject* button)
{
    // Tested before hiding, because Hide clears inputMode. The text is stored before the action
    // runs, so the action can read enteredText.
    if (inputMode)
        enteredText = MessageText();
    CallHide();
    ScreenAction::Run(ButtonAction(button));
}

// Submitting goes past the button map and uses the action ShowInput stored in submitAction.
void UiHelper::OnSubmit()
{
    enteredText = MessageText();
    CallHide();
    // Cleared before it runs, so that an action presenting a new entry keeps its own.
    ScreenAction* action = submitAction;
    submitAction = nullptr;
    ScreenAction::Run(action);
}

// backAction was picked by Present and stays set until the next Present replaces it.
void UiHelper::OnBack()
{
    CallHide();
    ScreenAction::Run(backAction);
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
// buttonActions spells out its generic type, since the C++ field is a plain DictionaryObject that
// does not tell the key and value types.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(UiHelper, buttonPrefab, kFieldPublic),
    COVANE_FIELD(UiHelper, titleLabel, kFieldPublic),
    COVANE_FIELD(UiHelper, messageLabel, kFieldPublic),
    COVANE_FIELD(UiHelper, enteredText, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(UiHelper, inputMode, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD_TYPED(UiHelper, buttonActions, "System.Collections.Generic.Dictionary`2<KemraEngine.GameObject,ScreenAction>",
        kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UiHelper, backAction, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(UiHelper, submitAction, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(UiHelper, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(UiHelper, Awake, kVirtual),
    COVANE_METHOD(UiHelper, Show, kVirtual),
    COVANE_METHOD(UiHelper, Hide, kVirtual),
    COVANE_METHOD(UiHelper, Present, kMethodPublic),
    COVANE_METHOD(UiHelper, ShowMessage, kMethodPublic),
    COVANE_METHOD(UiHelper, ShowQuestion, kMethodPublic),
    COVANE_METHOD(UiHelper, ShowInput, kMethodPublic),
    COVANE_METHOD(UiHelper, OnButtonClicked, kMethodPublic),
    COVANE_METHOD(UiHelper, OnSubmit, kMethodPublic),
    COVANE_METHOD(UiHelper, OnBack, kMethodPublic),
};
KEMRA_GAME_CLASS(UiHelperClass, With(Game::DeclareGameClass("UiHelper", "ScreenBase", kTypePublic | kTypeSerializable,
    sizeof(UiHelper)), kFields, kMethods))
}
