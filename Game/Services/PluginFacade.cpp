/*
 * Answers the game's calls to the transfer service from four static fields or with fixed values,
 * and logs the operations. Each logged operation goes through the live PluginCallbackManager, so
 * one must exist before Initialize, Connect, StartTransfers and the like are called, while the
 * plain queries work without it. Nothing here sends a ready or finished notice in reply; those
 * reach the game as messages to the manager. The tables at the end declare the class, its fields
 * and its methods to the script runtime.
 */
#include "Game/Services/PluginFacade.h"

#include <string>

#include "Game/ScriptCalls.h"
#include "Game/Services/PluginCallbackManager.h"

// With these values PluginStatusScreen finds nothing required and finishes without asking the
// player. ResetAnswers repeats them, so change both places together.
bool PluginFacade::enabledAnswer = true;
int32_t PluginFacade::requiredAmountAnswer = 0;
int32_t PluginFacade::startTransfersAnswer = 0;
int32_t PluginFacade::transferAmountAnswer = 0;

namespace
{
// The line goes through the live manager: without one, the script's null
// reference.
void Log(const char* line, covane::String* detail = nullptr)
{
    PluginCallbackManager* manager = PluginCallbackManager::Instance;
    // Checked before the text is built, so a call without a manager fails before anything is
    // logged.
    if (manager == nullptr)
        Game::RaiseNullReference();
    // A null detail adds nothing: SetOption with null logs just its prefix.
    manager->Log(covane::StringNew((line + (detail != nullptr ? covane::StringToUTF8(detail) : std::string())).c_str()));
}
}

void PluginFacade::ResetAnswers()
{
    enabledAnswer = true;
    requiredAmountAnswer = 0;
    startTransfersAnswer = 0;
    transferAmountAnswer = 0;
}

void PluginFacade::Initialize()
{
    Log(kInitializeLine);
}

void PluginFacade::Connect()
{
    Log(kConnectLine);
}

int32_t PluginFacade::StartTransfers()
{
    // Logging comes first, so without a manager the caller gets the null reference and no answer.
    Log(kStartTransfersLine);
    // PluginStatusScreen counts this number down, one for each finished transfer.
    return startTransfersAnswer;
}

int32_t PluginFacade::GetRequiredAmount()
{
    return requiredAmountAnswer;
}

int32_t PluginFacade::GetTransferAmount(covane::String*)
{
    // The identifier is ignored, so each transfer contributes the same amount. With 50 here and
    // 100 required, two finished transfers make 100 percent.
    return transferAmountAnswer;
}

bool PluginFacade::IsEnabled()
{
    return enabledAnswer;
}

void PluginFacade::ReportStateDue()
{
    Log(kReportStateDueLine);
}

void PluginFacade::ReportStateDueFlagged()
{
    Log(kReportStateDueFlaggedLine);
}

void PluginFacade::ReportStateEntered()
{
    Log(kReportStateEnteredLine);
}

void PluginFacade::ReportStateEnteredFlagged()
{
    Log(kReportStateEnteredFlaggedLine);
}

void PluginFacade::SetOption(covane::String* option)
{
    Log(kSetOptionLine, option);
}

int32_t PluginFacade::RequestTransfer(covane::String* identifier)
{
    Log(kRequestTransferLine, identifier);
    // The request is only logged; no transfer is started and the answer is 0 for any identifier.
    return 0;
}

void PluginFacade::Pause()
{
    Log(kPauseLine);
}

void PluginFacade::Resume()
{
    Log(kResumeLine);
}

void PluginFacade::Cancel()
{
    Log(kCancelLine);
}

void PluginFacade::Disconnect()
{
    Log(kDisconnectLine);
}

int32_t PluginFacade::GetQueuedCount()
{
    return 0;
}

int32_t PluginFacade::GetFailedCount()
{
    return 0;
}

covane::String* PluginFacade::GetVersion()
{
    // An empty string and not null, so a caller can read it without a check.
    return covane::StringNew("");
}

namespace
{
using namespace covane;

constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
constexpr FieldDef kFacadeFields[] = {
    COVANE_STATIC_FIELD(PluginFacade, enabledAnswer, kFieldPublic),
    COVANE_STATIC_FIELD(PluginFacade, requiredAmountAnswer, kFieldPublic),
    COVANE_STATIC_FIELD(PluginFacade, startTransfersAnswer, kFieldPublic),
    COVANE_STATIC_FIELD(PluginFacade, transferAmountAnswer, kFieldPublic),
};
// Script-side lookups go by name, so a method added to the class needs its own row here.
constexpr MethodDef kFacadeMethods[] = {
    COVANE_METHOD(PluginFacade, Initialize, kStatic),
    COVANE_METHOD(PluginFacade, Connect, kStatic),
    COVANE_METHOD(PluginFacade, StartTransfers, kStatic),
    COVANE_METHOD(PluginFacade, GetRequiredAmount, kStatic),
    COVANE_METHOD(PluginFacade, GetTransferAmount, kStatic),
    COVANE_METHOD(PluginFacade, IsEnabled, kStatic),
    COVANE_METHOD(PluginFacade, ReportStateDue, kStatic),
    COVANE_METHOD(PluginFacade, ReportStateDueFlagged, kStatic),
    COVANE_METHOD(PluginFacade, ReportStateEntered, kStatic),
    COVANE_METHOD(PluginFacade, ReportStateEnteredFlagged, kStatic),
    COVANE_METHOD(PluginFacade, SetOption, kStatic),
    COVANE_METHOD(PluginFacade, RequestTransfer, kStatic),
    COVANE_METHOD(PluginFacade, Pause, kStatic),
    COVANE_METHOD(PluginFacade, Resume, kStatic),
    COVANE_METHOD(PluginFacade, Cancel, kStatic),
    COVANE_METHOD(PluginFacade, Disconnect, kStatic),
    COVANE_METHOD(PluginFacade, GetQueuedCount, kStatic),
    COVANE_METHOD(PluginFacade, GetFailedCount, kStatic),
    COVANE_METHOD(PluginFacade, GetVersion, kStatic),
};
KEMRA_GAME_CLASS(PluginFacadeClass, With(Game::DeclareGameClass("PluginFacade", "System.Object", kTypePublic,
    sizeof(PluginFacade)), kFacadeFields, kFacadeMethods))
}
