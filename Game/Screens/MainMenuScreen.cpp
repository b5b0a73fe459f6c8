/*
 * Carries out the main menu's choices and its delayed quit. AskQuit hands UiHelper a question with
 * two actions that name Decline and ConfirmQuit; ConfirmQuit merely sets quitPending, and Update
 * does the rest over the following frames. Awake has to run first, since it publishes Instance and
 * loads the frame count. Playing and opening the links both hide the menu before handing control
 * on.
 */
#include "Game/Screens/MainMenuScreen.h"

#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/ObjectivesScreen.h"
#include "Game/Screens/ScreenAction.h"
#include "Game/Screens/UiHelper.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/Services/ConnectivityCheck.h"
#include "Game/Services/ShareFacade.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UILocalize.h"
#include "Game/UIKit/UiTools.h"
#include "Platform/ScriptRuntime/RuntimeThread.h"
#include "ScriptAPI/core/Application.h"
#include "ScriptAPI/core/PlayerPrefs.h"

MainMenuScreen* MainMenuScreen::Instance = nullptr;
ScreenAction* MainMenuScreen::declineAction = nullptr;

namespace
{
covane::String* Localized(Localization* localization, const char* key)
{
    return localization->Get(covane::StringNew(key));
}

using Game::LiveOrRaise;
}

void MainMenuScreen::Awake()
{
    ScreenBase::Awake();
    Instance = this;
    quitPending = false;
    quitDelayFrames = kQuitDelayFrames;
    ShareFacade::ShareApp();
}

// The menu starts hidden and stays so until it is shown or opened by a later call.
void MainMenuScreen::Start()
{
    ScreenBase::Start();
    CallHide();
}

void MainMenuScreen::Show()
{
    ScreenBase::Show();
    if (hideOnShow)
        UiTools::SetActive(hideOnShow.Get(), false);
}

void MainMenuScreen::OpenFrom(ScreenBase* from)
{
    ScreenBase::OpenFrom(from);
    FadeInOver(0.0f, kOpenFadeSeconds);
}

void MainMenuScreen::Play()
{
    // The controller is fetched before the menu hides, so a missing one raises an error while the
    // menu is still on screen. OpenLinks keeps the same order.
    RunController* run = LiveOrRaise(RunController::Instance);
    CallHide();
    run->StartRun();
}

void MainMenuScreen::OpenLinks()
{
    // The link screen is reached by its class's name: it belongs to the
    // screens that open from here, not to the menu.
    auto* links = static_cast<ScreenBase*>(Game::InstanceOfClass("LinkScreen"));
    if (links == nullptr)
        Game::RaiseNullReference();
    CallHide();
    links->CallOpen();
}

void MainMenuScreen::AskQuit()
{
    UiHelper* dialog = LiveOrRaise(UiHelper::Instance);
    Localization* localization = LiveOrRaise(Localization::get_Instance());
    if (declineAction == nullptr)
        declineAction = ScreenAction::New(this, "Decline");
    // The texts and actions run in the same order, No before Yes and declineAction before
    // ConfirmQuit. Swapping just one of the pairs would attach quitting to the wrong answer.
    dialog->ShowQuestion(Localized(localization, kQuitTitleKey), Localized(localization, kQuitMessageKey),
        Localized(localization, kQuitNoKey), Localized(localization, kQuitYesKey), declineAction,
        ScreenAction::New(this, "ConfirmQuit"), true);
}

void MainMenuScreen::Update()
{
    if (!quitPending)
        return;
    // With a start value of 5, five updates only count down and the sixth goes on to quit. The
    // count is loaded in Awake and not reset here.
    if (quitDelayFrames != 0)
    {
        --quitDelayFrames;
        return;
    }
    AnalyticsTracker::LogMenuEvent(covane::StringNew(kQuitEvent));
    // Blocks the calling thread for half a second between logging the event and quitting, so no
    // further frame is updated in that time.
    covane::Thread::Sleep(kQuitPauseMilliseconds);
    // Quit need not end the program inside the call, so the flag is cleared first; otherwise
    // another Update could log and quit a second time.
    quitPending = false;
    KemraEngine::PlayerPrefs::Save();
    KemraEngine::Application::Quit();
}

void MainMenuScreen::Share()
{
    if (!ConnectivityCheck::IsOnline())
        return;
    // The screenshot is shared only after ShareText reports success, so a false result ends the
    // whole action.
    if (!ShareFacade::ShareText())
        return;
    ShareFacade::ShareScreenshot(true);
}

// Both helpers get the same flag but act on opposite values: true refreshes the localized texts,
// false shows the menu again. Exactly one of them does its work per call.
void MainMenuScreen::OnApplicationPause(bool paused)
{
    ResumeShow(paused);
    RefreshChildren(paused);
}

void MainMenuScreen::ResumeShow(bool state)
{
    if (!state)
        CallShow();
}

void MainMenuScreen::RefreshChildren(bool state)
{
    if (!state)
        return;
    Localization* localization = Localization::get_Instance();
    covane::Array* widgets = GetComponentsInChildren<UILocalize>(false);
    for (size_t i = 0; i < covane::ArrayLength(widgets); ++i)
        static_cast<UILocalize*>(covane::ArrayGetObject(widgets, i))->CallLocalize(localization);
}

// Both objects are fetched before either flag is written, so a missing one changes nothing. The
// new value comes from debugAllComplete alone, which brings the flags into step: false and true
// become true and true.
void MainMenuScreen::ToggleDebugMode()
{
    ObjectivesScreen* objectives = LiveOrRaise(ObjectivesScreen::Instance);
    RunController* run = LiveOrRaise(RunController::Instance);
    const bool enable = !objectives->debugAllComplete;
    objectives->debugAllComplete = enable;
    run->debugPricing = enable;
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
constexpr FieldDef kFields[] = {
    COVANE_FIELD(MainMenuScreen, hideOnShow, kFieldPublic),
    COVANE_FIELD(MainMenuScreen, quitPending, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(MainMenuScreen, quitDelayFrames, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(MainMenuScreen, Instance, kFieldPublic),
    COVANE_STATIC_FIELD(MainMenuScreen, declineAction, kFieldPrivate),
};
// AskQuit refers to ConfirmQuit and Decline by these names as strings, so renaming either one
// means changing both places.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(MainMenuScreen, Awake, kVirtual),
    COVANE_METHOD(MainMenuScreen, Start, kVirtual),
    COVANE_METHOD(MainMenuScreen, Show, kVirtual),
    COVANE_METHOD_NAMED("Open", &MainMenuScreen::OpenFrom, kVirtual),
    COVANE_METHOD(MainMenuScreen, Update, kMethodPrivate),
    COVANE_METHOD(MainMenuScreen, OnApplicationPause, kMethodPrivate),
    COVANE_METHOD(MainMenuScreen, Play, kMethodPublic),
    COVANE_METHOD(MainMenuScreen, OpenLinks, kMethodPublic),
    COVANE_METHOD(MainMenuScreen, AskQuit, kMethodPublic),
    COVANE_METHOD(MainMenuScreen, Share, kMethodPublic),
    COVANE_METHOD(MainMenuScreen, ConfirmQuit, kMethodPublic),
    COVANE_METHOD(MainMenuScreen, Decline, kMethodPrivate),
    COVANE_METHOD(MainMenuScreen, ResumeShow, kMethodPublic),
    COVANE_METHOD(MainMenuScreen, RefreshChildren, kMethodPublic),
    COVANE_METHOD(MainMenuScreen, ToggleDebugMode, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(MainMenuScreenClass, With(Game::DeclareGameClass("MainMenuScreen", "ScreenBase",
    kTypePublic | kTypeSerializable, sizeof(MainMenuScreen)), kFields, kMethods))
}
