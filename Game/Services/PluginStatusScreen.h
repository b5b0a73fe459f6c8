/*
 * Declares the start-up transfer screen with the scene objects it shows, the counters of the
 * current run and the callbacks that move it on. The object references are filled from outside,
 * while Awake supplies the machine and the preferences store, so nothing else may be called before
 * it. The callbacks share the counters and the load flag, and Update acts on that flag.
 */
#pragma once

#include "Game/GameAssembly.h"
#include "Game/Services/PluginTransferStateMachine.h"

struct PrefsStore;
struct UILabel;

// The start-up screen before the game proper: lets the content-transfer
// service bring missing content, asking the player first, showing a
// percentage and the service's errors, and then loads scene 1.
struct PluginStatusScreen : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "PluginStatusScreen";

    static constexpr const char* kPanelMissing = "PluginStatusScreen: the content panel is not set";
    static constexpr const char* kProgressMissing = "PluginStatusScreen: the progress label is not set";
    static constexpr const char* kReadyLine = "PluginStatusScreen: the service is ready";
    static constexpr const char* kStartedLine = "PluginStatusScreen: transfers started: ";
    static constexpr const char* kRequiredLine = "PluginStatusScreen: amount required: ";
    static constexpr const char* kAmountLine = "PluginStatusScreen: amount ";
    static constexpr const char* kIdentifierLine = "PluginStatusScreen: transfer ";
    static constexpr const char* kDoneAmountLine = "PluginStatusScreen: done ";
    static constexpr const char* kPercentLine = "PluginStatusScreen: percent ";
    static constexpr const char* kAllFinishedLine = "PluginStatusScreen: every transfer finished";
    static constexpr const char* kProgressLine1 = "PluginStatusScreen: progress of ";
    static constexpr const char* kProgressLine2 = ": ";
    static constexpr const char* kFailureLine = "PluginStatusScreen: transfer failed: ";
    static constexpr const char* kPercentSuffix = "%";
    static constexpr const char* kStartingProgress = "0%";

    // These are lookup keys for Localization, not the texts the player sees.
    static constexpr const char* kQuestionTitleKey = "TransferQuestionTitle";
    static constexpr const char* kQuestionMessageKey = "TransferQuestionMessage";
    static constexpr const char* kQuestionDeclineKey = "TransferQuestionLater";
    static constexpr const char* kQuestionAcceptKey = "TransferQuestionYes";
    static constexpr const char* kTransferringKey = "TransferStatusRunning";
    static constexpr const char* kAllFinishedKey = "TransferStatusDone";
    static constexpr const char* kFinishKey = "TransferStatusFinish";
    static constexpr const char* kErrorTitleKey = "TransferErrorTitle";
    static constexpr const char* kServiceErrorKey = "TransferErrorService";
    static constexpr const char* kTransferErrorKey = "TransferErrorTransfer";
    static constexpr const char* kErrorButtonKey = "TransferErrorOk";

    KemraEngine::Ref<KemraEngine::GameObject> contentPanel;
    KemraEngine::Ref<UILabel> progressLabel;
    KemraEngine::Ref<UILabel> statusLabel;
    KemraEngine::Ref<UILabel> finishLabel;
    // Null until Awake creates it, and so is the answer of GetStateMachine.
    PluginTransferStateMachine* machine;
    // Transfers still to finish. Set from StartTransfers and lowered by each finish notice.
    int32_t remaining;
    // Read when the service reports ready, and the divisor of the percentage. It must be in the
    // same unit as GetTransferAmount's answers.
    int32_t requiredAmount;
    int32_t doneAmount;
    // Requests scene 1 at the next Update. Set only by Finish.
    bool loadNextScene;
    KemraEngine::Ref<PrefsStore> prefs;

    static PluginStatusScreen* Instance;

    PluginTransferStateMachine* GetStateMachine() { return machine; }

    void Awake();
    void Start();
    void Update();
    void OnDestroy();

    // Both state methods ignore the argument but must keep it, since the state handler delegate is
    // bound with one parameter.
    void EnterPrepareState(int32_t argument);
    void EnterTransferState(int32_t argument);
    // The count is not used here; EnterTransferState asks the manager for its own count instead.
    void HandleServiceReady(int32_t count);
    void HandleServiceFailed();
    void HandleTransferFinished(covane::String* identifier);
    void HandleTransferFailed(covane::String* identifier, covane::String* reason, int32_t code);
    // Empty on purpose, yet still subscribed by name, so this and the next method must stay along
    // with their table rows.
    void HandleTransferStopped(covane::String*) {}
    void HandleTransferStarted(covane::String*) {}
    void HandleTransferProgress(covane::String* identifier, covane::String* detail);
    void OnDeclined();
    void OnAccepted();
    // Closing either error dialog goes on to the game without the content; there is no second
    // attempt from here.
    void OnServiceErrorClosed() { Finish(); }
    void OnTransferErrorClosed() { Finish(); }

    void AskQuestion();
    void BeginTransfers();
    void RestartFrom();
    void ShowServiceError();
    void ShowTransferError();
    void ShowError(const char* textKey, const char* action);
    void Finish();

private:
    // Adds (or, with `add` false, removes) the screen's seven event handlers
    // and its two state handlers.
    void Subscribe(bool add);
};
