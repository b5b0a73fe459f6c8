/*
 * Runs the store screen: it opens with a layout pass and a slide-in, shows the coin count,
 * switches the camera between two fitting modes and mutes music. Awake hides the screen through
 * Init and publishes it as Instance, which wallpaper rows read for their link settings. Opening
 * shows the screen first and then starts LayoutRoutine by name, so that Close can stop it under
 * the same name. The viewport and orthoFitter found in Init are what the two camera methods later
 * toggle.
 */
#include "Game/Screens/StoreScreen.h"

#include "Game/Gameplay/AudioController.h"
#include "Game/Gameplay/ProfileSelection.h"
#include "Game/Gameplay/ProfileStore.h"
#include "Game/ScriptCalls.h"
#include "Game/Screens/CategoryTab.h"
#include "Game/Screens/OrthoSizeFitter.h"
#include "Game/Screens/ScreenText.h"
#include "Game/Services/AnalyticsTracker.h"
#include "Game/Services/ConnectivityCheck.h"
#include "Game/UIKit/UIAnchor.h"
#include "Game/UIKit/UIButtonMessage.h"
#include "Game/UIKit/UIDraggableCamera.h"
#include "Game/UIKit/UILabel.h"
#include "Game/UIKit/UIPanel.h"
#include "Game/UIKit/UISprite.h"
#include "Game/UIKit/UIViewport.h"
#include "Game/UIKit/UiTools.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/rendering/Camera.h"

StoreScreen* StoreScreen::Instance = nullptr;

namespace
{
using KemraEngine::Transform;
using KemraEngine::Vector3;

Transform* TransformOf(KemraEngine::Component* component)
{
    return static_cast<Transform*>(component->get_transform());
}

Transform* TransformOf(KemraEngine::GameObject* object)
{
    return static_cast<Transform*>(object->get_transform());
}

// Tolerates a missing toggle, button or icon, so the mute methods work on a screen without the
// music button.
void SetMusicIcon(KemraEngine::GameObject* toggle, const char* sprite)
{
    UIButtonMessage2* button = Game::IsLive(toggle) ? toggle->GetComponent<UIButtonMessage2>() : nullptr;
    if (Game::IsLive(button) && button->iconSprite)
        button->iconSprite->SetSpriteName(covane::StringNew(sprite));
}
}

void StoreScreen::Awake()
{
    ScreenBase::Awake();
    // Held for LayoutRoutine, which marks the panel's widgets static once the window has arrived.
    panel = GetComponent<UIPanel>();
    Init();
}

void StoreScreen::Init()
{
    // The screen that ran Init last is the one others reach through Instance.
    Instance = this;
    if (cameraObject)
    {
        viewport = cameraObject->GetComponent<UIViewport>();
        orthoFitter = cameraObject->GetComponent<OrthoSizeFitter>();
    }
    // The screen starts hidden and appears only through Show.
    CallHide();
}

void StoreScreen::Show()
{
    ScreenBase::Show();
    UIDraggableCamera* drag = listCameraObject ? listCameraObject->GetComponent<UIDraggableCamera>() : nullptr;
    // Zero values reset the list camera's drag settings on each showing, if it has a drag
    // component.
    if (Game::IsLive(drag))
        drag->SetDragValues(0.0f, 0.0f);
    if (KemraEngine::Debug::get_isDebugBuild())
        Game::LogDebug(kShownLog);
    // ReceiverOptional means it is no error when nothing under the target handles the message.
    if (broadcastTarget)
        broadcastTarget->BroadcastMessage(covane::StringNew(kShownMessage), nullptr,
            KemraEngine::SendMessageOptions::ReceiverOptional);
    if (musicToggle)
        UiTools::SetActive(musicToggle.Get(), false);
}

void StoreScreen::OpenFrom(ScreenBase* from)
{
    ScreenBase::OpenFrom(from);
    CallShow();
    // Started after CallShow, so the routine lays out a screen that has already been shown.
    StartCoroutineNamedNoValue(covane::StringNew(kLayoutRoutineName));
}

void StoreScreen::Close()
{
    Back();
    StopCoroutine(covane::StringNew(kLayoutRoutineName));
}

// Lays out the screen in a fixed order, then slides the window in. Everything before the yield is
// done before the slide begins; the static flag and the analytics event come only after it ends,
// so closing in mid-slide leaves out both.
covane::CoroutineEnumerator* StoreScreen::LayoutRoutine()
{
    UIViewportCamera* listCamera =
        listCameraObject ? listCameraObject->GetComponent<UIViewportCamera>() : nullptr;
    // The list root is found as the parent of the list camera's bottom right corner, so moving the
    // root moves that corner as well.
    Transform* listRoot = Game::IsLive(listCamera) && listCamera->bottomRight ? listCamera->bottomRight->get_parent()
                                                                               : nullptr;
    Vector3 saved = Game::IsLive(listRoot) ? listRoot->get_localPosition() : Vector3(0.0f, 0.0f, 0.0f);
    OrthoSizeFitter* fitter = cameraObject ? cameraObject->GetComponent<OrthoSizeFitter>() : nullptr;
    // The store camera is fitted before its size is read below; reading it earlier would place the
    // list by the old size.
    if (Game::IsLive(fitter))
        fitter->Fit();
    KemraEngine::Camera* storeCamera = cameraObject ? cameraObject->GetComponent<KemraEngine::Camera>() : nullptr;
    if (Game::IsLive(listRoot) && Game::IsLive(storeCamera))
    {
        // Twice the orthographic size is the full height of the view, so the list root sits one
        // view below: size 1.5 gives y = -3. Its x and z are kept.
        saved.y = -2.0f * storeCamera->get_orthographicSize();
        listRoot->set_localPosition(saved);
    }
    // Fitted after the root has moved, so the list camera works with the corner at its new place.
    if (Game::IsLive(listCamera))
        listCamera->Fit();
    Transform* anchorObject = TransformOf(this)->Find(covane::StringNew(kAnchorPath));
    UIAnchor* anchor = Game::IsLive(anchorObject) ? anchorObject->GetComponent<UIAnchor>() : nullptr;
    Transform* edge = window ? TransformOf(window.Get())->Find(covane::StringNew(kBottomEdgePath)) : nullptr;
    // The window's bottom edge takes the lower bound of the anchor camera's rect as its local y: a
    // rect y of 0.1 puts it at (0, 0.1, 0). When any part is missing, the edge stays put and the
    // slide still runs.
    if (Game::IsLive(anchor) && anchor->uiCamera && Game::IsLive(edge))
        edge->set_localPosition(Vector3(0.0f, anchor->uiCamera->get_rect().y, 0.0f));
    else
        Game::LogDebug("StoreScreen: no anchor camera or bottom edge to place");
    co_yield SlideWindowIn(window.Get());
    // Set only now because the widgets move with the window during the slide.
    if (panel)
        panel->widgetsAreStatic = true;
    AnalyticsTracker::LogButtonEvent(covane::StringNew(kShownEvent), covane::StringNew(""));
}

// Shows the coins of the current profile. Without a label or a live store the old text stays.
void StoreScreen::RefreshCoinLabel()
{
    if (!coinLabel || !Game::IsLive(ProfileStore::Instance))
        return;
    ScreenText::SetNumber(coinLabel.Get(), ProfileStore::Instance->GetCoins(ProfileSelection::GetCurrentProfileId()));
}

void StoreScreen::SelectCoinTab()
{
    if (coinTab)
        coinTab->Set(true);
}

// Exactly one of the two camera components should drive the camera, so this turns the viewport off
// and the size fitter on; UseViewportCamera does the reverse.
void StoreScreen::UseFullScreenCamera()
{
    if (viewport)
        viewport->set_enabled(false);
    if (orthoFitter)
        orthoFitter->set_enabled(true);
    ConnectivityCheck::IsOnline();
}

void StoreScreen::UseViewportCamera()
{
    if (viewport)
        viewport->set_enabled(true);
    if (orthoFitter)
        orthoFitter->set_enabled(false);
}

// The flag is set only when there is a live audio controller, but the event and the icon follow in
// either case. UnmuteMusic mirrors this without logging an event.
void StoreScreen::MuteMusic()
{
    if (Game::IsLive(AudioController::Instance))
        AudioController::Instance->musicMuted = true;
    AnalyticsTracker::LogScreenEvent(covane::StringNew(kMuteEventA), covane::StringNew(kMuteEventB),
        covane::StringNew(kMuteEventC), covane::StringNew(""));
    SetMusicIcon(musicToggle.Get(), kMutedIcon);
}

void StoreScreen::UnmuteMusic()
{
    if (Game::IsLive(AudioController::Instance))
        AudioController::Instance->musicMuted = false;
    SetMusicIcon(musicToggle.Get(), kUnmutedIcon);
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
// The two camera components are private and not serialized because Init looks them up again from
// cameraObject.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(StoreScreen, window, kFieldPublic),
    COVANE_FIELD(StoreScreen, musicToggle, kFieldPublic),
    COVANE_FIELD(StoreScreen, coinTab, kFieldPublic),
    COVANE_FIELD(StoreScreen, coinLabel, kFieldPublic),
    COVANE_FIELD(StoreScreen, broadcastTarget, kFieldPublic),
    COVANE_FIELD(StoreScreen, wallpaperBaseUrl, kFieldPublic),
    COVANE_FIELD(StoreScreen, phoneFolder, kFieldPublic),
    COVANE_FIELD(StoreScreen, tabletFolder, kFieldPublic),
    COVANE_FIELD(StoreScreen, cameraObject, kFieldPublic),
    COVANE_FIELD(StoreScreen, listCameraObject, kFieldPublic),
    COVANE_FIELD(StoreScreen, viewport, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(StoreScreen, orthoFitter, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(StoreScreen, Instance, kFieldPublic),
};
// OpenFrom is registered as "Open", so script calls by name must use that name, not the C++ one.
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(StoreScreen, Awake, kVirtual),
    COVANE_METHOD(StoreScreen, Show, kVirtual),
    COVANE_METHOD_NAMED("Open", &StoreScreen::OpenFrom, kVirtual),
    COVANE_METHOD(StoreScreen, Init, kMethodPublic),
    COVANE_METHOD(StoreScreen, Close, kMethodPublic),
    COVANE_METHOD(StoreScreen, OnBack, kMethodPublic),
    COVANE_METHOD(StoreScreen, RefreshCoins, kMethodPublic),
    COVANE_METHOD(StoreScreen, RefreshCoinLabel, kMethodPublic),
    COVANE_METHOD(StoreScreen, SelectCoinTab, kMethodPublic),
    COVANE_METHOD(StoreScreen, UseFullScreenCamera, kMethodPublic),
    COVANE_METHOD(StoreScreen, UseViewportCamera, kMethodPublic),
    COVANE_METHOD(StoreScreen, MuteMusic, kMethodPublic),
    COVANE_METHOD(StoreScreen, UnmuteMusic, kMethodPublic),
    COVANE_METHOD(StoreScreen, Update, kMethodPrivate),
    COVANE_METHOD(StoreScreen, LayoutRoutine, kMethodPrivate),
};
KEMRA_GAME_CLASS(StoreScreenClass, With(Game::DeclareGameClass("StoreScreen", "ScreenBase",
    kTypePublic | kTypeSerializable, sizeof(StoreScreen)), kFields, kMethods))
}
