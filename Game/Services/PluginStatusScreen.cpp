/*
 * Runs the start-up transfer as a chain of callbacks around a small state machine. Awake
 * subscribes and Start enters the prepare state, which pauses the machine and connects. The ready
 * notice releases it and leads to the player's question, and accepting that enters the transfer
 * state. Finished transfers then count down until none remain. Every way out, including a refusal,
 * a closed error dialog and a disabled service, goes through Finish, which sets a flag that the
 * next Update turns into loading scene 1.
 */
#include "Game/Services/PluginStatusScreen.h"

#include <cmath>
#include <string>

#include "Game/Gameplay/DebugDraw.h"
#include "Game/Gameplay/PrefsStore.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/ScreenAction.h"
#include "Game/Screens/UiHelper.h"
#include "Game/Services/PluginCallbackManager.h"
#include "Game/Services/PluginFacade.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UILabel.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/GameObject.h"

PluginStatusScreen* PluginStatusScreen::Instance = nullptr;

namespace
{
using Manager = PluginCallbackManager;
using Machine = PluginTransferStateMachine;

void LogLine(const std::string& line)
{
    KemraEngine::Debug::Log(covane::StringNew(line.c_str()));
}

void DebugLine(const std::string& line)
{
    // Only the writing depends on the build; the caller has put the text together by then.
    if (KemraEngine::Debug::get_isDebugBuild())
        LogLine(line);
}

covane::String* Localized(const char* key)
{
    return Localization::get_Instance()->Get(covane::StringNew(key));
}

void SetLabel(KemraEngine::Ref<UILabel>& label, covane::String* text)
{
    // A label that is not set raises here, at its first use. Awake checks only the panel and the
    // progress label beforehand.
    Game::LiveOrRaise(label.Get())->SetText(text);
}

// A delegate of `Handler` onto this screen's method of that name.
template<class Handler>
Handler* Bound(PluginStatusScreen* screen, const char* method, int32_t params)
{
    // A static in a template exists once per Handler, so each delegate class is looked up a single
    // time.
    static covane::Class* klass = covane::ClassFromFullName(Handler::kScriptTypeName);
    // Found by name and parameter count in the script method table, not by the C++ compiler.
    // Renaming a handler or changing its parameters means updating the string, the count and the
    // table row together.
    const covane::Method* target = covane::ClassGetMethod(covane::ObjectGetClass(screen), method, params);
    return static_cast<Handler*>(covane::DelegateNew(klass, screen, target));
}

UiHelper* Dialog()
{
    if (UiHelper::Instance == nullptr)
        Game::RaiseNullReference();
    return UiHelper::Instance;
}
}

// One list serves both directions, so a handler added in Awake is also taken off in OnDestroy.
void PluginStatusScreen::Subscribe(bool add)
{
    // Both functions of a pair have the same type, which lets the conditional choose between them.
    const auto event = [add](auto addHandler, auto removeHandler, auto* handler) {
        (add ? addHandler : removeHandler)(handler);
    };
    event(&Manager::add_ServiceReady, &Manager::remove_ServiceReady,
        Bound<Manager::EventHandler2>(this, "HandleServiceReady", 1));
    // The count is 0 because this event carries no arguments.
    event(&Manager::add_ServiceFailed, &Manager::remove_ServiceFailed,
        Bound<Manager::EventHandler1>(this, "HandleServiceFailed", 0));
    event(&Manager::add_TransferFinished, &Manager::remove_TransferFinished,
        Bound<Manager::EventHandler7>(this, "HandleTransferFinished", 1));
    event(&Manager::add_TransferFailed, &Manager::remove_TransferFailed,
        Bound<Manager::EventHandler4>(this, "HandleTransferFailed", 3));
    event(&Manager::add_TransferStopped, &Manager::remove_TransferStopped,
        Bound<Manager::EventHandler3>(this, "HandleTransferStopped", 1));
    event(&Manager::add_TransferStarted, &Manager::remove_TransferStarted,
        Bound<Manager::EventHandler6>(this, "HandleTransferStarted", 1));
    event(&Manager::add_TransferProgress, &Manager::remove_TransferProgress,
        Bound<Manager::EventHandler5>(this, "HandleTransferProgress", 2));

    // The state handlers hang on job templates fetched from the machine's class, not from this
    // screen's own machine, so they too must be removed when the screen goes.
    const struct
    {
        int32_t state;
        const char* method;
    } states[] = {{Machine::Prepare, "EnterPrepareState"}, {Machine::Transfer, "EnterTransferState"}};
    for (const auto& entry : states)
    {
        PluginTransferJob* job = Machine::GetJobTemplate(entry.state);
        auto* handler = Bound<PluginTransferJob::StateHandler>(this, entry.method, 1);
        // Combining and removing both return the resulting chain, so it has to be stored back or
        // the change is lost.
        job->handlers = static_cast<PluginTransferJob::StateHandler*>(
            add ? covane::DelegateCombine(job->handlers, handler) : covane::DelegateRemove(job->handlers, handler));
    }
}

void PluginStatusScreen::Awake()
{
    Instance = this;
    prefs = KemraEngine::ScriptCast<PrefsStore>(GetComponentOfType(KemraEngine::TypeOf<PrefsStore>()));
    // Made before Subscribe, because HandleServiceReady and HandleServiceFailed write to the
    // machine as soon as an event reaches them.
    machine = Machine::New();
    loadNextScene = false;
    Subscribe(true);
    DebugDraw::Assert(static_cast<bool>(contentPanel), covane::StringNew(kPanelMissing));
    DebugDraw::Assert(static_cast<bool>(progressLabel), covane::StringNew(kProgressMissing));
}

void PluginStatusScreen::Start()
{
    // A disabled service ends the test early, so the preferences store is needed only when the
    // service is enabled.
    if (PluginFacade::IsEnabled() && Game::LiveOrRaise(prefs.Get())->ShouldShow())
        machine->ChangeState(Machine::Prepare);
    else
        Finish();
}

void PluginStatusScreen::Update()
{
    // Finish is called from inside event, dialog and state callbacks, so the scene change waits
    // for this point. The flag is cleared first so that one Finish asks for one load, and the
    // return keeps the machine from advancing once the scene is on its way out.
    if (loadNextScene)
    {
        loadNextScene = false;
        KemraEngine::Application::LoadLevel(1);
        return;
    }
    machine->Update();
}

void PluginStatusScreen::OnDestroy()
{
    // The manager's events are static and would otherwise go on calling into this destroyed
    // screen.
    Subscribe(false);
    // If a newer screen has already put itself into Instance in its Awake, that entry must survive
    // the older one's end.
    if (Instance == this)
        Instance = nullptr;
}

void PluginStatusScreen::EnterPrepareState(int32_t)
{
    // The machine waits here until the service reports ready.
    machine->paused = true;
    // Connect comes after the pause: a ready notice arriving during the call would clear the
    // pause, and pausing afterwards would undo that and leave the machine waiting.
    PluginFacade::Connect();
}

void PluginStatusScreen::HandleServiceReady(int32_t)
{
    machine->paused = false;
    LogLine(kReadyLine);
    requiredAmount = PluginFacade::GetRequiredAmount();
    // Nothing to fetch means nothing to ask. The facade's default answer of 0 takes this path
    // straight to Finish.
    if (requiredAmount < 1)
    {
        Finish();
        return;
    }
    AskQuestion();
}

void PluginStatusScreen::AskQuestion()
{
    // Button texts and actions run in the same order, decline first and accept second. The actions
    // are method names as text and must match the public rows in the table below.
    Dialog()->ShowQuestion(Localized(kQuestionTitleKey), Localized(kQuestionMessageKey), Localized(kQuestionDeclineKey),
        Localized(kQuestionAcceptKey), ScreenAction::New(this, "OnDeclined"), ScreenAction::New(this, "OnAccepted"), true);
}

void PluginStatusScreen::OnDeclined()
{
    // Asked again only once the store's rules say so, from today.
    Game::LiveOrRaise(prefs.Get())->Restart();
    Finish();
}

void PluginStatusScreen::OnAccepted()
{
    // Called before the transfers begin, and the failure handlers below do not take it back.
    Game::LiveOrRaise(prefs.Get())->SetNeverState();
    BeginTransfers();
}

void PluginStatusScreen::BeginTransfers()
{
    machine->ChangeState(Machine::Transfer);
    Game::LiveOrRaise(contentPanel.Get())->SetActiveRecursively(true);
    SetLabel(statusLabel, Localized(kTransferringKey));
    // Stays on screen until the first transfer finishes, because progress notices are only logged.
    SetLabel(progressLabel, covane::StringNew(kStartingProgress));
}

void PluginStatusScreen::EnterTransferState(int32_t)
{
    Manager* manager = Game::LiveOrRaise(Manager::Instance);
    // Accepting does not prove that the service is ready, so the manager's count decides.
    if (manager->GetReadyCount() <= 0)
    {
        RestartFrom();
        return;
    }
    remaining = PluginFacade::StartTransfers();
    // Starts from zero on each entry, so an earlier run does not add to the percentage.
    doneAmount = 0;
    LogLine(kStartedLine + std::to_string(remaining));
    LogLine(kRequiredLine + std::to_string(requiredAmount));
}

void PluginStatusScreen::RestartFrom()
{
    // The service has not reported ready: prepare again before transferring.
    machine->ChangeState(Machine::Prepare);
    machine->ChangeState(Machine::Transfer);
}

void PluginStatusScreen::HandleTransferFinished(covane::String* identifier)
{
    // Lowered before the test below: with 3 started, the finishes leave 2, 1 and 0, and the third
    // one ends the screen.
    --remaining;
    const int32_t amount = PluginFacade::GetTransferAmount(identifier);
    doneAmount += amount;
    // Nothing required yet (a finish before the service named an amount)
    // counts as complete rather than dividing by zero.
    const int32_t percent = requiredAmount == 0
        ? 100
        : static_cast<int32_t>(std::ceil(static_cast<float>(doneAmount) / static_cast<float>(requiredAmount) * 100.0f));
    // The share is computed in float, since whole-number division would give 0 until the end, and
    // is then rounded up. With 3 required, 1 done gives 33.3 and shows 34%, 2 show 67% and 3 show
    // 100%. The value is not capped: 6 done of 4 shows 150%.
    SetLabel(progressLabel, covane::StringNew((std::to_string(percent) + kPercentSuffix).c_str()));
    DebugLine(kAmountLine + std::to_string(amount));
    DebugLine(kIdentifierLine + covane::StringToUTF8(identifier));
    DebugLine(kDoneAmountLine + std::to_string(doneAmount));
    DebugLine(kPercentLine + std::to_string(percent));
    // Zero and below both count as complete. If StartTransfers answered 0, a finish notice takes
    // the counter to -1 and the screen still ends.
    if (remaining > 0)
        return;
    SetLabel(statusLabel, Localized(kAllFinishedKey));
    LogLine(kAllFinishedLine);
    Finish();
}

void PluginStatusScreen::HandleTransferProgress(covane::String* identifier, covane::String* detail)
{
    DebugLine(kProgressLine1 + covane::StringToUTF8(identifier) + kProgressLine2 + covane::StringToUTF8(detail));
}

void PluginStatusScreen::HandleServiceFailed()
{
    // Keeps the machine from moving on behind the error dialog. Update looks at the load flag
    // before the machine, so closing the dialog still leads to scene 1.
    machine->paused = true;
    ShowServiceError();
}

void PluginStatusScreen::HandleTransferFailed(covane::String*, covane::String* reason, int32_t code)
{
    LogLine(kFailureLine + covane::StringToUTF8(reason));
    // Code 0 is shown as a service error, 1 and 2 as a transfer error, and other codes leave only
    // the log line. Unlike HandleServiceFailed, this does not pause the machine.
    if (code == 0)
        ShowServiceError();
    else if (code == 1 || code == 2)
        ShowTransferError();
}

void PluginStatusScreen::ShowServiceError()
{
    ShowError(kServiceErrorKey, "OnServiceErrorClosed");
}

void PluginStatusScreen::ShowTransferError()
{
    ShowError(kTransferErrorKey, "OnTransferErrorClosed");
}

void PluginStatusScreen::ShowError(const char* textKey, const char* action)
{
    // Cleared so that no old percentage stands beside the error text.
    SetLabel(progressLabel, covane::StringNew(""));
    covane::String* text = Localized(textKey);
    SetLabel(statusLabel, text);
    Dialog()->ShowMessage(Localized(kErrorTitleKey), text, Localized(kErrorButtonKey), ScreenAction::New(this, action));
}

void PluginStatusScreen::Finish()
{
    // Set before the label is touched, so the scene change is already due if a missing label
    // raises. Calling Finish again before the next Update changes nothing further.
    loadNextScene = true;
    SetLabel(finishLabel, Localized(kFinishKey));
}

namespace
{
using namespace covane;

// The machine and the preferences store are left out of serialization because Awake fills them
// each time.
constexpr FieldDef kScreenFields[] = {
    COVANE_FIELD(PluginStatusScreen, contentPanel, kFieldPublic),
    COVANE_FIELD(PluginStatusScreen, progressLabel, kFieldPublic),
    COVANE_FIELD(PluginStatusScreen, statusLabel, kFieldPublic),
    COVANE_FIELD(PluginStatusScreen, finishLabel, kFieldPublic),
    COVANE_FIELD_TYPED(PluginStatusScreen, machine, "PluginTransferStateMachine", kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(PluginStatusScreen, remaining, kFieldPrivate),
    COVANE_FIELD(PluginStatusScreen, requiredAmount, kFieldPrivate),
    COVANE_FIELD(PluginStatusScreen, doneAmount, kFieldPrivate),
    COVANE_FIELD(PluginStatusScreen, loadNextScene, kFieldPrivate),
    COVANE_FIELD(PluginStatusScreen, prefs, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(PluginStatusScreen, Instance, kFieldPublic),
};
// Bound and ScreenAction find their targets by name, so handlers, state methods and button actions
// need a row here even where no C++ code calls them.
constexpr MethodDef kScreenMethods[] = {
    COVANE_METHOD(PluginStatusScreen, GetStateMachine, kMethodPublic),
    COVANE_METHOD(PluginStatusScreen, Awake, kMethodPrivate),
    COVANE_METHOD(PluginStatusScreen, Start, kMethodPrivate),
    COVANE_METHOD(PluginStatusScreen, Update, kMethodPrivate),
    COVANE_METHOD(PluginStatusScreen, OnDestroy, kMethodPrivate),
    COVANE_METHOD(PluginStatusScreen, EnterPrepareState, kMethodPrivate),
    COVANE_METHOD(PluginStatusScreen, EnterTransferState, kMethodPrivate),
    COVANE_METHOD(PluginStatusScreen, HandleServiceReady, kMethodPrivate),
    COVANE_METHOD(PluginStatusScreen, HandleServiceFailed, kMethodPrivate),
    COVANE_METHOD(PluginStatusScreen, HandleTransferFinished, kMethodPrivate),
    COVANE_METHOD(PluginStatusScreen, HandleTransferFailed, kMethodPrivate),
    COVANE_METHOD(PluginStatusScreen, HandleTransferStopped, kMethodPrivate),
    COVANE_METHOD(PluginStatusScreen, HandleTransferStarted, kMethodPrivate),
    COVANE_METHOD(PluginStatusScreen, HandleTransferProgress, kMethodPrivate),
    COVANE_METHOD(PluginStatusScreen, OnDeclined, kMethodPublic),
    COVANE_METHOD(PluginStatusScreen, OnAccepted, kMethodPublic),
    COVANE_METHOD(PluginStatusScreen, OnServiceErrorClosed, kMethodPublic),
    COVANE_METHOD(PluginStatusScreen, OnTransferErrorClosed, kMethodPublic),
    COVANE_METHOD(PluginStatusScreen, BeginTransfers, kMethodPrivate),
    COVANE_METHOD(PluginStatusScreen, RestartFrom, kMethodPrivate),
    COVANE_METHOD(PluginStatusScreen, Finish, kMethodPrivate),
};
KEMRA_GAME_CLASS(PluginStatusScreenClass, With(Game::DeclareGameClass("PluginStatusScreen", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(PluginStatusScreen)), kScreenFields, kScreenMethods))
}
