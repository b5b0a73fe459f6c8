/*
 * Shows a fixed page and runs its slide-in as a coroutine. OpenFrom shows the page and starts
 * SlideInRoutine, which frees the panel's widgets to move, waits for the window to settle, makes
 * them static again and logs the event.
 */
#include "Game/Screens/StaticPageScreen.h"

#include "Game/ScriptCalls.h"
#include "Game/Services/AnalyticsTracker.h"

StaticPageScreen* StaticPageScreen::Instance = nullptr;

void StaticPageScreen::Awake()
{
    AwakeHidden();
    Instance = this;
}

void StaticPageScreen::OpenFrom(ScreenBase* from)
{
    ShowFrom(from);
    Game::StartCoroutine(this, SlideInRoutine());
}

covane::CoroutineEnumerator* StaticPageScreen::SlideInRoutine()
{
    // The widgets move while the window slides; they are static again once
    // it rests.
    if (panel)
        panel->widgetsAreStatic = false;
    else
        Game::LogDebug("StaticPageScreen: the screen has no panel");
    co_yield SlideWindowIn(window.Get());
    // The panel is tested again because the routine was suspended in between and the reference may
    // have changed.
    if (panel)
        panel->widgetsAreStatic = true;
    AnalyticsTracker::LogButtonEvent(covane::StringNew(kShownEvent), covane::StringNew(""));
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
constexpr FieldDef kFields[] = {
    COVANE_FIELD(StaticPageScreen, window, kFieldPublic),
    COVANE_STATIC_FIELD(StaticPageScreen, Instance, kFieldPublic),
};
// OpenFrom is registered as "Open", the name of the base's row; under its C++ name it would not
// override that slot.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(StaticPageScreen, Awake, kVirtual),
    COVANE_METHOD(StaticPageScreen, Start, kVirtual),
    COVANE_METHOD_NAMED("Open", &StaticPageScreen::OpenFrom, kVirtual),
    COVANE_METHOD(StaticPageScreen, OnBack, kMethodPublic),
    COVANE_METHOD(StaticPageScreen, SlideInRoutine, kMethodPrivate),
};
KEMRA_GAME_CLASS(StaticPageScreenClass, With(Game::DeclareGameClass("StaticPageScreen", "ScreenBase",
    kTypePublic | kTypeSerializable, sizeof(StaticPageScreen)), kFields, kMethods))
}
