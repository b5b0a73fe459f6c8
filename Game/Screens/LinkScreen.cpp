/*
 * Shows the links screen with the game's volume at 0 and gives the player's volume back when it is
 * left. Silence saves and zeroes the volume, RestoreVolume undoes that, and the silenced flag
 * between them lets either be called repeatedly. Opening and resuming silence the game; hiding,
 * closing, pausing and quitting restore it.
 */
#include "Game/Screens/LinkScreen.h"

#include "Game/GameNative.h"
#include "Game/Gameplay/AudioController.h"
#include "Game/ScriptCalls.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/Services/ConnectivityCheck.h"
#include "Game/UIKit/Localization.h"
#include "Game/UIKit/UIPanel.h"
#include "ScriptAPI/core/Application.h"

LinkScreen* LinkScreen::Instance = nullptr;

namespace
{
AudioController* LiveAudio()
{
    return Game::IsLive(AudioController::Instance) ? AudioController::Instance : nullptr;
}
}

void LinkScreen::Awake()
{
    ScreenBase::Awake();
    CallHide();
    Instance = this;
}

void LinkScreen::OpenFrom(ScreenBase* from)
{
    ScreenBase::OpenFrom(from);
    CallShow();
    Silence();
    Game::StartCoroutine(this, SlideInThenLog(window.Get(), kShownEvent, true));
}

void LinkScreen::Hide()
{
    RestoreVolume();
    ScreenBase::Hide();
}

void LinkScreen::Silence()
{
    AudioController* audio = LiveAudio();
    // Returning here leaves silenced false, so a later RestoreVolume does not write a savedVolume
    // that was never read.
    if (audio == nullptr)
    {
        Game::LogDebug("LinkScreen: no audio controller to silence");
        return;
    }
    // A second opening keeps the volume the first one saved, not its own 0.
    if (!silenced)
        savedVolume = audio->GetVolumeSetting();
    silenced = true;
    audio->SetVolumeSetting(0.0f);
}

// Only the first call after Silence has an effect. Close followed by Hide therefore restores once,
// and the second call cannot overwrite a volume changed in between.
void LinkScreen::RestoreVolume()
{
    if (!silenced)
        return;
    silenced = false;
    if (AudioController* audio = LiveAudio())
        audio->SetVolumeSetting(savedVolume);
}

// With a volume of 0.8, pausing an open screen puts 0.8 back, and resuming saves 0.8 again before
// setting 0. The active check keeps a resume from silencing the game while the screen is closed.
void LinkScreen::OnApplicationPause(bool paused)
{
    if (paused)
        RestoreVolume();
    else if (get_gameObject()->get_active())
        Silence();
}

void LinkScreen::OpenWebLink()
{
    if (!ConnectivityCheck::IsOnline())
        return;
    Localization* localization = Localization::s_Instance;
    covane::String* link = Game::IsLive(localization) ? localization->Get(covane::StringNew(kWebLinkKey))
                                                      : covane::StringNew(kWebLinkKey);
    // The logged value is the same string that is opened, so the event shows which language's
    // address was used.
    AnalyticsTracker::LogButtonEvent(covane::StringNew(kWebLinkEvent), link);
    KemraEngine::Application::OpenURL(link);
}

void LinkScreen::OpenMoreGames()
{
    if (!ConnectivityCheck::IsOnline())
        return;
    AnalyticsTracker::LogButtonEvent(covane::StringNew(kMoreGamesEvent), covane::StringNew(""));
    static Game::NativeSlot<void()> s_OpenMoreGames;
    s_OpenMoreGames.Get("__Internal::_OpenMoreGames")();
}

void LinkScreen::Close()
{
    RestoreVolume();
    Back();
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
constexpr FieldDef kFields[] = {
    COVANE_FIELD(LinkScreen, window, kFieldPublic),
    COVANE_FIELD(LinkScreen, savedVolume, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(LinkScreen, silenced, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(LinkScreen, Instance, kFieldPublic),
};
// OpenFrom is registered as "Open", so script code finds it under that name and not under the C++
// one.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(LinkScreen, Awake, kVirtual),
    COVANE_METHOD(LinkScreen, Hide, kVirtual),
    COVANE_METHOD_NAMED("Open", &LinkScreen::OpenFrom, kVirtual),
    COVANE_METHOD(LinkScreen, OpenWebLink, kMethodPublic),
    COVANE_METHOD(LinkScreen, OpenMoreGames, kMethodPublic),
    COVANE_METHOD(LinkScreen, Close, kMethodPublic),
    COVANE_METHOD(LinkScreen, OnApplicationPause, kMethodPrivate),
    COVANE_METHOD(LinkScreen, OnApplicationQuit, kMethodPrivate),
};
KEMRA_GAME_CLASS(LinkScreenClass, With(Game::DeclareGameClass("LinkScreen", "ScreenBase",
    kTypePublic | kTypeSerializable, sizeof(LinkScreen)), kFields, kMethods))
}
