#pragma once

#include "Game/Screens/ScreenAction.h"
#include "Game/Screens/ScreenBase.h"
#include "Game/UIKit/UILabel.h"

// The modal dialog: one- and two-button questions and a text entry. Each
// visible button runs its action after the dialog has hidden itself; the back
// message runs the back action. The dialog never fades, so it skips the
// base panel lookup.
struct UiHelper : ScreenBase
{
    static constexpr const char* kScriptTypeName = "UiHelper";
    // Button object names: the button's number from 1 and its label.
    static constexpr const char* kButtonNameFormat = "Button %d %s";
    // Localisation keys of the text entry's two buttons.
    static constexpr const char* kInputCancelKey = "DialogInputCancel";
    static constexpr const char* kInputConfirmKey = "DialogInputConfirm";
    static constexpr const char* kShowLogFormat = "UiHelper shown: %s | %s | input %s";
    static constexpr const char* kHideLogFormat = "UiHelper hidden: %s | %s | input %s";

    KemraEngine::Ref<KemraEngine::GameObject> buttonPrefab;
    KemraEngine::Ref<UILabel> titleLabel;
    KemraEngine::Ref<UILabel> messageLabel;
    covane::String* enteredText;
    bool inputMode;
    // Dictionary`2<KemraEngine.GameObject,ScreenAction>
    covane::DictionaryObject* buttonActions;
    ScreenAction* backAction;
    ScreenAction* submitAction;

    static UiHelper* Instance;

    void Awake();
    void Show();
    void Hide();

    // `labels` String[], `actions` ScreenAction[] (one per label at least).
    void Present(covane::String* title, covane::String* message, int32_t columns, covane::Array* labels,
        covane::Array* actions, int32_t backIndex);
    void ShowMessage(covane::String* title, covane::String* message, covane::String* buttonLabel, ScreenAction* action);
    void ShowQuestion(covane::String* title, covane::String* message, covane::String* firstLabel,
        covane::String* secondLabel, ScreenAction* firstAction, ScreenAction* secondAction, bool backUsesFirst);
    void ShowInput(covane::String* title, covane::String* message, ScreenAction* action);

    void OnButtonClicked(KemraEngine::GameObject* button);
    void OnSubmit();
    void OnBack();

private:
    void SetupButton(KemraEngine::Transform* button, int32_t index, covane::String* label, ScreenAction* action);
    void HideButton(KemraEngine::Transform* button);
    void SetButtonAction(KemraEngine::GameObject* button, ScreenAction* action);
    ScreenAction* ButtonAction(KemraEngine::GameObject* button);
    void LogState(const char* format);
    void SetInputActive(bool active);
    covane::String* MessageText();
};
