#pragma once

#include "Game/Screens/ScreenAction.h"
#include "Game/Screens/ScreenBase.h"
#include "Game/UIKit/UIButtonMessage.h"

struct ObjectiveListItem;
struct UILabel;

// The screen over a paused run: opening pauses the run controller, slides
// the window in with the run's statistics and the current objective, and
// offers resume, restart and leave (the last two confirmed by the dialog).
struct PauseScreen : ScreenBase
{
    static constexpr const char* kScriptTypeName = "PauseScreen";
    // Configuration keys of the fixed texts and the two questions.
    static constexpr const char* kDistanceTextKey = "PauseDistance";
    static constexpr const char* kBonusTextKey = "PauseBonus";
    static constexpr const char* kRestartTitleKey = "PauseRestartTitle";
    static constexpr const char* kRestartMessageKey = "PauseRestartMessage";
    static constexpr const char* kRestartNoKey = "PauseRestartNo";
    static constexpr const char* kRestartYesKey = "PauseRestartYes";
    static constexpr const char* kLeaveTitleKey = "PauseLeaveTitle";
    static constexpr const char* kLeaveMessageKey = "PauseLeaveMessage";
    static constexpr const char* kLeaveNoKey = "PauseLeaveNo";
    static constexpr const char* kLeaveYesKey = "PauseLeaveYes";
    static constexpr float kLeaveDelaySeconds = 0.5f;

    KemraEngine::Ref<KemraEngine::GameObject> window;
    KemraEngine::Ref<UILabel> scoreLabel;
    KemraEngine::Ref<UILabel> distanceLabel;
    KemraEngine::Ref<UILabel> statLabel;
    KemraEngine::Ref<UILabel> bonusLabel;
    KemraEngine::Ref<UILabel> statDLabel;
    KemraEngine::Ref<KemraEngine::Transform> objectiveParent;
    KemraEngine::Ref<KemraEngine::GameObject> objectivePrefab;
    // The instantiated objective item, made once and reused by every pause.
    KemraEngine::Ref<ObjectiveListItem> objectiveItem;

    static PauseScreen* Instance;
    // The first answers of the two questions: they only close the question.
    static ScreenAction* keepRestartAction;
    static ScreenAction* keepLeaveAction;

    void Awake();
    void Start();
    void Open();
    void OpenFrom(ScreenBase* from);
    void FillStats();
    void FillObjective();
    covane::String* ObjectiveSprite(int32_t objectiveId);
    void Resume();
    void OnRestartButton() { AskRestart(); }
    void AskRestart();
    void Restart();
    void AskLeave();
    void StartLeave();
    void KeepPaused() {}

    covane::CoroutineEnumerator* SlideInRoutine();
    covane::CoroutineEnumerator* LeaveRoutine();
};

// A button over the run (pause, items): while it is held, and after a click,
// the touch and key input controllers ignore swipes and taps.
struct InputLockButton : UIButtonMessage2
{
    static constexpr const char* kScriptTypeName = "InputLockButton";

    void OnPress(bool isPressed);
    void OnClick();
};
