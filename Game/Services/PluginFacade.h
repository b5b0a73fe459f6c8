#pragma once

#include "Game/GameAssembly.h"

// What the game asks of the optional content-transfer service. The service's
// native half is not part of this build: every operation writes its own
// line through the live callback manager's log and answers the value a
// service without content would give. The answers sit in class-level fields
// so that tests can play a service that has content to deliver.
struct PluginFacade : covane::Object
{
    static constexpr const char* kScriptTypeName = "PluginFacade";

    static constexpr const char* kInitializeLine = "PluginFacade: initialize";
    static constexpr const char* kConnectLine = "PluginFacade: connect";
    static constexpr const char* kStartTransfersLine = "PluginFacade: start transfers";
    static constexpr const char* kReportStateDueLine = "PluginFacade: state due";
    static constexpr const char* kReportStateDueFlaggedLine = "PluginFacade: state due (flagged)";
    static constexpr const char* kReportStateEnteredLine = "PluginFacade: state entered";
    static constexpr const char* kReportStateEnteredFlaggedLine = "PluginFacade: state entered (flagged)";
    static constexpr const char* kSetOptionLine = "PluginFacade: set option ";
    static constexpr const char* kRequestTransferLine = "PluginFacade: request transfer ";
    static constexpr const char* kPauseLine = "PluginFacade: pause";
    static constexpr const char* kResumeLine = "PluginFacade: resume";
    static constexpr const char* kCancelLine = "PluginFacade: cancel";
    static constexpr const char* kDisconnectLine = "PluginFacade: disconnect";

    // The service's answers: enabled, nothing required, nothing started,
    // nothing contributed.
    static bool enabledAnswer;
    static int32_t requiredAmountAnswer;
    static int32_t startTransfersAnswer;
    static int32_t transferAmountAnswer;
    static void ResetAnswers();

    static void Initialize();
    static void Connect();
    static int32_t StartTransfers();
    static int32_t GetRequiredAmount();
    static int32_t GetTransferAmount(covane::String* identifier);
    static bool IsEnabled();
    static void ReportStateDue();
    static void ReportStateDueFlagged();
    static void ReportStateEntered();
    static void ReportStateEnteredFlagged();

    // Offered by the service and called by nothing in the game.
    static void SetOption(covane::String* option);
    static int32_t RequestTransfer(covane::String* identifier);
    static void Pause();
    static void Resume();
    static void Cancel();
    static void Disconnect();
    static int32_t GetQueuedCount();
    static int32_t GetFailedCount();
    static covane::String* GetVersion();
};
