/*
 * Plays a sound when a button event matches the component's `trigger`, using the trigger values of
 * UIButtonMessage. Hover and press changes go through the shared test Fires, while clicks are
 * compared directly. The two components differ in the last step: UIButtonSound hands its own clip
 * to UiTools, and UIButtonSoundFX passes an id to the audio controller. Neither keeps state
 * between events.
 */
#include "Game/UIKit/UIButtonSound.h"

#include "Game/Gameplay/AudioController.h"
#include "Game/ScriptCalls.h"
#include "Game/UIKit/UIButtonMessage.h"
#include "Game/UIKit/UiTools.h"

namespace
{
// Whether a hover or press change meets the trigger.
bool Fires(int32_t trigger, bool hover, bool state)
{
    // `state` tells the start of a hover or press from its end. For trigger Press (3), Fires(3,
    // false, true) is true, while the release, Fires(3, false, false), compares 3 with Release (4)
    // and fails.
    if (hover)
        return state ? trigger == UIButtonMessage::HoverIn : trigger == UIButtonMessage::HoverOut;
    return state ? trigger == UIButtonMessage::Press : trigger == UIButtonMessage::Release;
}
}

void UIButtonSound::Construct()
{
    volume = 1.0f;
    pitch = 1.0f;
}

void UIButtonSound::OnHover(bool isOver)
{
    if (get_enabled() && Fires(trigger, true, isOver))
        UiTools::PlaySound(audioClip.Get(), volume, pitch);
}

void UIButtonSound::OnPress(bool isPressed)
{
    if (get_enabled() && Fires(trigger, false, isPressed))
        UiTools::PlaySound(audioClip.Get(), volume, pitch);
}

void UIButtonSound::OnClick()
{
    // This is the highest event the class handles: it has no extra click handler, so trigger
    // ExtraClick (5) plays nothing here.
    if (get_enabled() && trigger == UIButtonMessage::Click)
        UiTools::PlaySound(audioClip.Get(), volume, pitch);
}

void UIButtonSoundFX::Construct()
{
    volume = 1.0f;
}

void UIButtonSoundFX::Play()
{
    // Without a live audio controller the event passes silently; nothing is queued for later.
    if (Game::IsLive(AudioController::Instance))
        AudioController::Instance->PlayEffectAtVolume(soundId, volume);
}

void UIButtonSoundFX::OnHover(bool isOver)
{
    if (get_enabled() && Fires(trigger, true, isOver))
        Play();
}

void UIButtonSoundFX::OnPress(bool isPressed)
{
    if (get_enabled() && Fires(trigger, false, isPressed))
        Play();
}

void UIButtonSoundFX::OnClick()
{
    if (get_enabled() && trigger == UIButtonMessage::Click)
        Play();
}

void UIButtonSoundFX::OnExtraClick()
{
    // Unlike the other handlers this one does not ask get_enabled, so disabling the component does
    // not mute the extra click.
    if (trigger == UIButtonMessage::ExtraClick)
        Play();
}

namespace
{
using namespace covane;

constexpr FieldDef kSoundFields[] = {
    COVANE_FIELD(UIButtonSound, audioClip, kFieldPublic),
    COVANE_FIELD(UIButtonSound, trigger, kFieldPublic),
    COVANE_FIELD(UIButtonSound, volume, kFieldPublic),
    COVANE_FIELD(UIButtonSound, pitch, kFieldPublic),
};
constexpr MethodDef kSoundMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIButtonSound::Construct, kMethodPublic),
    COVANE_METHOD(UIButtonSound, OnHover, kMethodPrivate),
    COVANE_METHOD(UIButtonSound, OnPress, kMethodPrivate),
    COVANE_METHOD(UIButtonSound, OnClick, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIButtonSoundClass, With(Game::DeclareGameClass("UIButtonSound", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIButtonSound)), kSoundFields, kSoundMethods))

constexpr FieldDef kEffectFields[] = {
    COVANE_FIELD(UIButtonSoundFX, soundId, kFieldPublic),
    COVANE_FIELD(UIButtonSoundFX, trigger, kFieldPublic),
    COVANE_FIELD(UIButtonSoundFX, volume, kFieldPublic),
};
// The handlers are listed under their own names, so renaming one changes the name it has for
// scripts. Fires is a plain C++ helper and has no entry.
constexpr MethodDef kEffectMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &UIButtonSoundFX::Construct, kMethodPublic),
    COVANE_METHOD(UIButtonSoundFX, OnHover, kMethodPrivate),
    COVANE_METHOD(UIButtonSoundFX, OnPress, kMethodPrivate),
    COVANE_METHOD(UIButtonSoundFX, OnClick, kMethodPrivate),
    COVANE_METHOD(UIButtonSoundFX, OnExtraClick, kMethodPrivate),
    COVANE_METHOD(UIButtonSoundFX, Play, kMethodPrivate),
};
KEMRA_GAME_CLASS(UIButtonSoundFXClass, With(Game::DeclareGameClass("UIButtonSoundFX", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIButtonSoundFX)), kEffectFields, kEffectMethods))
}
