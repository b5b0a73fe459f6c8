/*
 * Shows a window of link buttons and leads from it to web links or to the static page screen.
 * Opening records the calling screen through the base and starts the slide-in coroutine; the back
 * and close buttons share the base's way back. The link buttons all end in OpenLink, which first
 * checks the connection.
 */
#include "Game/Screens/ExternalLinkButtons.h"

#include "Game/ScriptCalls.h"
#include "Game/Screens/StaticPageScreen.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/Services/ConnectivityCheck.h"
#include "ScriptAPI/core/Debug.h"

ExternalLinkButtons* ExternalLinkButtons::Instance = nullptr;

void ExternalLinkButtons::Awake()
{
    AwakeHidden();
    Instance = this;
}

void ExternalLinkButtons::OpenFrom(ScreenBase* from)
{
    ShowFrom(from);
    // The screen is shown before its coroutine starts, because a hidden screen is inactive.
    Game::StartCoroutine(this, SlideInThenLog(window.Get(), kShownEvent, false));
}

void ExternalLinkButtons::OpenLinkScreen()
{
    CallHide();
    if (!Game::IsLive(StaticPageScreen::Instance))
    {
        Game::LogDebug("ExternalLinkButtons: no static page screen");
        return;
    }
    // This screen passes itself as the origin, so the page gets the link screen and not the one
    // that opened it.
    StaticPageScreen::Instance->CallOpenFrom(this);
}

void ExternalLinkButtons::OpenLink(const char* link)
{
    // While offline the button does nothing: no log line and no alert from here.
    if (!ConnectivityCheck::IsOnline())
        return;
    if (KemraEngine::Debug::get_isDebugBuild())
        Game::LogDebug(kOpeningLinkText);
    AnalyticsTracker::OpenLinkWithAlert(covane::StringNew(link));
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
constexpr FieldDef kFields[] = {
    COVANE_FIELD(ExternalLinkButtons, window, kFieldPublic),
    COVANE_STATIC_FIELD(ExternalLinkButtons, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(ExternalLinkButtons, Awake, kVirtual),
    COVANE_METHOD_NAMED("Open", &ExternalLinkButtons::OpenFrom, kVirtual),
    COVANE_METHOD(ExternalLinkButtons, OpenLinkScreen, kMethodPublic),
    COVANE_METHOD(ExternalLinkButtons, OpenFirstLink, kMethodPublic),
    COVANE_METHOD(ExternalLinkButtons, OpenSecondLink, kMethodPublic),
    COVANE_METHOD(ExternalLinkButtons, OpenThirdLink, kMethodPublic),
    COVANE_METHOD(ExternalLinkButtons, OnBack, kMethodPublic),
    COVANE_METHOD(ExternalLinkButtons, OnClose, kMethodPublic),
};
KEMRA_GAME_CLASS(ExternalLinkButtonsClass, With(Game::DeclareGameClass("ExternalLinkButtons", "ScreenBase",
    kTypePublic | kTypeSerializable, sizeof(ExternalLinkButtons)), kFields, kMethods))
}
