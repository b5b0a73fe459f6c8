#pragma once

#include "Game/Screens/ScreenBase.h"

struct ScreenAction;

// The main menu between runs: start a run, open the links, share the game,
// quit after a confirmation. Every screen without a previous one goes back
// here. A confirmed quit waits a few frames, so that the answer's dialog
// closes on screen, then logs, saves the preferences and quits.
struct MainMenuScreen : ScreenBase
{
    static constexpr const char* kScriptTypeName = "MainMenuScreen";
    static constexpr int32_t kQuitDelayFrames = 5;
    static constexpr float kOpenFadeSeconds = 0.5f;
    static constexpr int32_t kQuitPauseMilliseconds = 500;
    static constexpr const char* kQuitTitleKey = "MenuQuitTitle";
    static constexpr const char* kQuitMessageKey = "MenuQuitMessage";
    static constexpr const char* kQuitNoKey = "MenuQuitNo";
    static constexpr const char* kQuitYesKey = "MenuQuitYes";
    static constexpr const char* kQuitEvent = "MenuQuit";

    KemraEngine::Ref<KemraEngine::GameObject> hideOnShow;
    bool quitPending;
    int32_t quitDelayFrames;

    static MainMenuScreen* Instance;
    // The quit question's first answer, made once and kept for every later
    // question.
    static ScreenAction* declineAction;

    void Awake();
    void Start();
    void Show();
    void OpenFrom(ScreenBase* from);
    void Update();
    void OnApplicationPause(bool paused);

    void Play();
    void OpenLinks();
    void AskQuit();
    void Share();
    void ConfirmQuit() { quitPending = true; }
    void Decline() {}
    void ResumeShow(bool state);
    void RefreshChildren(bool state);
    static void ToggleDebugMode();
};
