#pragma once

#include "Game/Screens/ScreenAction.h"
#include "Game/Screens/ScreenBase.h"

// The player's options, stored when the screen closes, and a share entry.
// Opened from the menu it goes back to the menu; opened from the results
// (OpenFromResults) back to the results, with the menu-only part hidden.
struct OptionsScreen : ScreenBase
{
    static constexpr const char* kScriptTypeName = "OptionsScreen";
    static constexpr const char* kShareTitleKey = "OptionsShareTitle";
    static constexpr const char* kShareMessageKey = "OptionsShareMessage";
    static constexpr const char* kShareNoKey = "OptionsShareNo";
    static constexpr const char* kShareYesKey = "OptionsShareYes";
    static constexpr const char* kShownEvent = "OptionsScreenShown";
    // The message the saved-option group stores its choice on.
    static constexpr const char* kSaveMessage = "Save";

    KemraEngine::Ref<KemraEngine::GameObject> window;
    KemraEngine::Ref<KemraEngine::GameObject> menuOnlyObject;
    KemraEngine::Ref<KemraEngine::Behaviour> savedOption;
    KemraEngine::Ref<KemraEngine::GameObject> shareButton;
    bool returnToMenu;

    static OptionsScreen* Instance;
    static ScreenAction* keepAction;

    void Construct() { returnToMenu = true; }
    void Awake();
    void Open();
    void OpenFromResults();
    void OpenFrom(ScreenBase* from);
    void GoHome();
    void Close();
    void OnBack() { Close(); }
    void RefreshControls();
    // The controls follow the share service and the opening path every frame.
    void Update() { RefreshControls(); }
    void OnShare();
    void ShareOptions();
    void KeepOptions() {}
    static void SetFitterValue(int32_t value);

};

// Compares the device's model text with the game's two fixed texts.
struct DeviceModelCheck : covane::Object
{
    static constexpr const char* kScriptTypeName = "DeviceModelCheck";
    static constexpr const char* kLogPrefix = "Device model: ";
    static constexpr const char* kEqualModel = "iPhone1,1";
    static constexpr const char* kContainedModel = "iPod";

    static void LogModel();
    static bool ModelEquals();
    static bool ModelContains();
};
