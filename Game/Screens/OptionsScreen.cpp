/*
 * Drives the options screen and a small device model test. The flag returnToMenu decides where the
 * player ends up: Open sets it, OpenFromResults clears it, and GoHome and RefreshControls read it.
 * OpenFrom shows the screen and slides its window in, while Close stores the choice and then goes
 * back. Sharing passes through a question dialog whose two answers are ScreenAction objects that
 * name methods of this screen as text. The tables at the end register the members with the script
 * runtime under such names.
 */
#include "Game/Screens/OptionsScreen.h"

#include <string>

#include "Game/ScriptCalls.h"
#include "Game/Screens/MainMenuScreen.h"
#include "Game/Screens/ResolutionFitter.h"
#include "Game/Screens/ResultsScreen.h"
#include "Game/Screens/ScreenAction.h"
#include "Game/Screens/ScreenText.h"
#include "Game/Screens/UiHelper.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/Services/ConnectivityCheck.h"
#include "Game/Services/ShareFacade.h"
#include "Game/UIKit/UIPanel.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/SystemInfo.h"

OptionsScreen* OptionsScreen::Instance = nullptr;
ScreenAction* OptionsScreen::keepAction = nullptr;

void OptionsScreen::Awake()
{
    ScreenBase::Awake();
    Instance = this;
    CallHide();
}

void OptionsScreen::Open()
{
    // Set before the base call, so that whatever the opening runs already sees the right way back.
    returnToMenu = true;
    ScreenBase::Open();
}

void OptionsScreen::OpenFromResults()
{
    // Open() is not used on this path because it would turn the flag back to true.
    returnToMenu = false;
    OpenWithoutPrevious();
}

void OptionsScreen::OpenFrom(ScreenBase* from)
{
    ScreenBase::OpenFrom(from);
    // Shown before the coroutine starts, since the coroutine runs on this screen and a hidden
    // screen is inactive.
    CallShow();
    Game::StartCoroutine(this, SlideInThenLog(window.Get(), kShownEvent, true));
}

void OptionsScreen::GoHome()
{
    // The casts give both branches one common pointer type, which the conditional operator needs
    // for two different screen classes.
    ScreenBase* home = returnToMenu ? static_cast<ScreenBase*>(MainMenuScreen::Instance)
                                    : static_cast<ScreenBase*>(ResultsScreen::Instance);
    if (!Game::IsLive(home))
    {
        Game::LogDebug("OptionsScreen: no screen to go back to");
        return;
    }
    // The menu opens afresh, but the results are reopened: their Reopen() marks the visit as a
    // return, so the run's coins are not counted up a second time.
    if (returnToMenu)
        home->CallOpen();
    else
        home->CallReopen();
}

void OptionsScreen::Close()
{
    // The message goes out before Back(), while this screen is still the open one. The group is
    // optional, and closing works without it.
    if (savedOption)
        savedOption->SendMessage(covane::StringNew(kSaveMessage), nullptr,
            KemraEngine::SendMessageOptions::ReceiverOptional);
    Back();
}

void OptionsScreen::RefreshControls()
{
    // Both objects are switched only when their state differs from the wanted one, because this
    // runs every frame.
    const bool available = ShareFacade::IsAvailable();
    if (shareButton && shareButton->get_active() != available)
        UiTools::SetActive(shareButton.Get(), available);
    // This step only hides. With returnToMenu true the object is left as it is.
    if (menuOnlyObject && menuOnlyObject->get_active() && !returnToMenu)
        UiTools::SetActive(menuOnlyObject.Get(), false);
}

void OptionsScreen::OnShare()
{
    if (!ConnectivityCheck::IsOnline())
        return;
    // Without the share service no question is asked: the text is shared directly, and the
    // screenshot follows only when ShareText() reports true.
    if (!ShareFacade::IsAvailable())
    {
        if (ShareFacade::ShareText())
            ShareFacade::ShareScreenshot(true);
        return;
    }
    if (!Game::IsLive(UiHelper::Instance))
    {
        Game::LogDebug("OptionsScreen: no dialog to ask with");
        return;
    }
    // The declining answer is made once and kept in the static field. KeepOptions() is empty, so
    // choosing it changes nothing.
    if (keepAction == nullptr)
        keepAction = ScreenAction::New(this, "KeepOptions");
    // The order matters: the "no" text comes before the "yes" text, and the keeping action before
    // the sharing one. Swapping one pair alone would share on a refusal.
    UiHelper::Instance->ShowQuestion(ScreenText::Localized(kShareTitleKey), ScreenText::Localized(kShareMessageKey),
        ScreenText::Localized(kShareNoKey), ScreenText::Localized(kShareYesKey), keepAction,
        ScreenAction::New(this, "ShareOptions"), true);
}

void OptionsScreen::ShareOptions()
{
    ShareFacade::ShareOptions();
}

void OptionsScreen::SetFitterValue(int32_t value)
{
    if (Game::IsLive(ResolutionFitter::Instance))
        ResolutionFitter::Instance->ApplySetting(value);
}

void DeviceModelCheck::LogModel()
{
    if (KemraEngine::Debug::get_isDebugBuild())
        Game::LogDebug((kLogPrefix + covane::StringToUTF8(KemraEngine::SystemInfo::get_deviceModel())).c_str());
}

bool DeviceModelCheck::ModelEquals()
{
    // The whole text must match, case included: "iPhone1,1" gives true, "iPhone1,2" gives false.
    return covane::StringToUTF8(KemraEngine::SystemInfo::get_deviceModel()) == kEqualModel;
}

bool DeviceModelCheck::ModelContains()
{
    // The text may stand anywhere in the model: "iPod4,1" gives true, "ipod4,1" gives false
    // because case counts.
    return covane::StringToUTF8(KemraEngine::SystemInfo::get_deviceModel()).find(kContainedModel) != std::string::npos;
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
constexpr FieldDef kFields[] = {
    COVANE_FIELD(OptionsScreen, window, kFieldPublic),
    COVANE_FIELD(OptionsScreen, menuOnlyObject, kFieldPublic),
    COVANE_FIELD(OptionsScreen, savedOption, kFieldPublic),
    COVANE_FIELD(OptionsScreen, shareButton, kFieldPublic),
    COVANE_FIELD(OptionsScreen, returnToMenu, kFieldPublic),
    COVANE_STATIC_FIELD(OptionsScreen, Instance, kFieldPublic),
    COVANE_STATIC_FIELD(OptionsScreen, keepAction, kFieldPrivate),
};
// OpenFrom is registered as a second "Open", an overload told apart by its parameter. ShareOptions
// and KeepOptions must stay listed under these names, since the dialog's actions refer to them by
// text.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &OptionsScreen::Construct, kMethodPublic),
    COVANE_METHOD(OptionsScreen, Awake, kVirtual),
    COVANE_METHOD_NAMED("Open", &OptionsScreen::Open, kVirtual),
    COVANE_METHOD_NAMED("Open", &OptionsScreen::OpenFrom, kVirtual),
    COVANE_METHOD(OptionsScreen, GoHome, kVirtual),
    COVANE_METHOD(OptionsScreen, OpenFromResults, kMethodPublic),
    COVANE_METHOD(OptionsScreen, Close, kMethodPublic),
    COVANE_METHOD(OptionsScreen, OnBack, kMethodPublic),
    COVANE_METHOD(OptionsScreen, RefreshControls, kMethodPublic),
    COVANE_METHOD(OptionsScreen, Update, kMethodPrivate),
    COVANE_METHOD(OptionsScreen, OnShare, kMethodPublic),
    COVANE_METHOD(OptionsScreen, ShareOptions, kMethodPublic),
    COVANE_METHOD(OptionsScreen, KeepOptions, kMethodPrivate),
    COVANE_METHOD(OptionsScreen, SetFitterValue, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(OptionsScreenClass, With(Game::DeclareGameClass("OptionsScreen", "ScreenBase",
    kTypePublic | kTypeSerializable, sizeof(OptionsScreen)), kFields, kMethods))

constexpr MethodDef kCheckMethods[] = {
    COVANE_METHOD(DeviceModelCheck, LogModel, kMethodPublic | kMethodStatic),
    COVANE_METHOD(DeviceModelCheck, ModelEquals, kMethodPublic | kMethodStatic),
    COVANE_METHOD(DeviceModelCheck, ModelContains, kMethodPublic | kMethodStatic),
};
// Sealed together with abstract is how the runtime's metadata marks a static class, one that can
// be neither created nor derived from.
KEMRA_GAME_CLASS(DeviceModelCheckClass, WithMethods(Game::DeclareGameClass("DeviceModelCheck", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(DeviceModelCheck)), kCheckMethods))
}
