#pragma once

#include "Game/GameAssembly.h"
#include "Game/UIKit/UIPanel.h"
#include "Platform/ScriptRuntime/Coroutine.h"
#include "ScriptAPI/core/GameObject.h"

// The base of every screen: how it registers, is opened from another screen,
// shows, hides, fades and goes back. There is no screen stack: each screen
// keeps the one that opened it in `previous`.
//
// The virtual operations are kMethodVirtual rows, in slot order: Awake,
// Start, Show, Hide, Open(), Reopen, Open(from), GoHome. Subclasses override
// them with rows of the same name and parameters; calls that must reach an
// override go through the Call* members, which dispatch on the script class.
struct ScreenBase : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ScreenBase";
    static constexpr float kDefaultFadeDelay = 0.0f;
    static constexpr float kDefaultFadeDuration = 1.0f;
    // The slide-in: the window starts this far above its rest and moves
    // down over the time, then the screen's final step waits for the rest.
    static constexpr float kSlideStartHeight = 1125.0f;
    static constexpr float kSlideDepth = -40.0f;
    static constexpr float kSlideSeconds = 0.5f;
    static constexpr float kSlideSettleSeconds = 0.75f;

    KemraEngine::Ref<UIPanel> panel;
    // The nested panels of the screen (UIPanel[]), switched with its panel.
    covane::Array* childBehaviours;
    // Tested with the engine's null test: a destroyed screen counts as none.
    ScreenBase* previous;

    // The screen held in the fixed slot: while its object is active, the
    // character's slow motion leaves the game's time scale as it is.
    static ScreenBase* heldScreen;

    // Base bodies of the virtual rows.
    void Awake();
    void Start() {}
    void Show();
    void Hide();
    void Open() { CallOpenFrom(nullptr); }
    void Reopen();
    void OpenFrom(ScreenBase* from) { previous = from; }
    void GoHome();

    // What the screens opened by class do: the base lookup, hidden until
    // opened; and opening by showing.
    void AwakeHidden();
    void ShowFrom(ScreenBase* from);

    // Dispatching calls of the virtual rows.
    void CallShow();
    void CallHide();
    void CallOpen();
    void CallReopen();
    void CallOpenFrom(ScreenBase* from);
    void CallGoHome();

    void EnablePanels() { SetPanelsEnabled(true); }
    void DisablePanels() { SetPanelsEnabled(false); }
    void FadeIn() { FadeInOver(kDefaultFadeDelay, kDefaultFadeDuration); }
    void FadeInAfter(float delay) { FadeInOver(delay, kDefaultFadeDuration); }
    void FadeInOver(float delay, float duration);
    void FadeOut() { FadeOutOver(kDefaultFadeDelay, kDefaultFadeDuration); }
    void FadeOutAfter(float delay) { FadeOutOver(delay, kDefaultFadeDuration); }
    void FadeOutOver(float delay, float duration);
    // Open() without the no-argument override: Open(null) through the table.
    void OpenWithoutPrevious() { CallOpenFrom(nullptr); }
    // Hides, then re-opens a live previous screen, else goes home.
    void Back();

    covane::CoroutineEnumerator* DelayRoutine(KemraEngine::Color from, KemraEngine::Color to, float delay,
        float duration);
    covane::CoroutineEnumerator* FadeRoutine(KemraEngine::Color from, KemraEngine::Color to, float delay,
        float duration);

    // The slide-in's first step, shared by the screens that slide: shows
    // the screen, puts `window` above its rest, tweens it down and plays the
    // slide sound. Answers the wait before the screen's final step.
    covane::Object* SlideWindowIn(KemraEngine::GameObject* window);
    // The same without showing the screen, for a screen that has shown
    // itself before filling its window: showing again activates the whole
    // tree, parts it has just hidden included.
    covane::Object* SlideWindow(KemraEngine::GameObject* window);
    // The menu screens' whole slide-in: the window slides in; after it the
    // panel's widgets become static when asked, and the screen's button
    // event `shownEvent` (a text of the script data) is logged.
    covane::CoroutineEnumerator* SlideInThenLog(KemraEngine::GameObject* window, const char* shownEvent,
        bool staticAfter);

private:
    void SetPanelsEnabled(bool enabled);
};
