/*
 * Declares a statistics screen whose labels are filled afresh at each opening, with both of its
 * exit handlers going through the base class's Back.
 */
#pragma once

#include "Game/Screens/ScreenBase.h"

// The name alone is enough for the references below; the source file includes the full type.
struct UILabel;

// The player's statistics from the profile record and the game's version.
struct InfoScreen : ScreenBase
{
    static constexpr const char* kScriptTypeName = "InfoScreen";
    // This text and the run total format mark the number's place with {0}.
    static constexpr const char* kLevelFormatKey = "InfoLevelFormat";
    static constexpr const char* kRunTotalFormatKey = "InfoRunTotalFormat";
    static constexpr const char* kVersionCaptionKey = "InfoVersion";
    // Used when the analytics helper gives no version.
    static constexpr const char* kDefaultVersion = "1.0";
    static constexpr const char* kShownEvent = "InfoScreenShown";

    KemraEngine::Ref<KemraEngine::GameObject> window;
    KemraEngine::Ref<UILabel> levelLabel;
    KemraEngine::Ref<UILabel> coinsLabel;
    KemraEngine::Ref<UILabel> bestScoreLabel;
    KemraEngine::Ref<UILabel> factorLabel;
    KemraEngine::Ref<UILabel> bestRunTotalLabel;
    KemraEngine::Ref<UILabel> bestDistanceLabel;
    KemraEngine::Ref<UILabel> totalDistanceLabel;
    KemraEngine::Ref<UILabel> totalRunTotalLabel;
    KemraEngine::Ref<UILabel> runCountLabel;
    KemraEngine::Ref<UILabel> bestFourthLabel;
    KemraEngine::Ref<UILabel> versionLabel;

    // Shared by all instances; null until GetAppVersion first runs.
    static covane::String* appVersion;

    void Awake();
    void HideScreen() { CallHide(); }
    void OpenFrom(ScreenBase* from);
    static covane::String* GetAppVersion();
    void OnBack() { Back(); }
    void OnClose() { Back(); }
    void FillLabels();

};
