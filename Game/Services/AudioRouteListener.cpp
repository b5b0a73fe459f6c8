/*
 * Links audio route changes on the native side to two script delegates. Start registers the game
 * object's name with the native code and OnDestroy withdraws it; in between, the two message
 * methods each invoke their own delegate through Call. The tables at the end declare the class,
 * its delegate type, fields and methods to the script runtime.
 */
#include "Game/Services/AudioRouteListener.h"

#include "Game/GameNative.h"
#include "ScriptAPI/core/GameObject.h"

namespace
{
Game::NativeSlot<void(const char*)> s_AddAudioRouteListener;
Game::NativeSlot<void()> s_RemoveAudioRouteListener;

void Call(AudioRouteListener::RouteChangedHandler* handler)
{
    // An unset handler is a normal case: the message is then dropped.
    if (handler == nullptr)
        return;
    covane::Object* exception = nullptr;
    // The delegate takes no arguments, hence nullptr and 0. What it raises comes back in exception
    // and is raised again below, so it reaches the caller of the message method.
    covane::DelegateInvoke(handler, nullptr, 0, &exception);
    if (exception != nullptr)
        covane::Raise(static_cast<covane::Exception*>(exception));
}
}

void AudioRouteListener::AddNativeListener(covane::String* objectName)
{
    // A named local, so that the converted text lives until the native call has returned.
    const Game::NativeText name(objectName);
    s_AddAudioRouteListener.Get("__Internal::_AddAudioRouteListener")(name.Get());
}

void AudioRouteListener::RemoveNativeListener()
{
    s_RemoveAudioRouteListener.Get("__Internal::_RemoveAudioRouteListener")();
}

void AudioRouteListener::Start()
{
    AddNativeListener(get_gameObject()->get_name());
}

void AudioRouteListener::OnDestroy()
{
    RemoveNativeListener();
}

void AudioRouteListener::OnAudioDevicePluggedIn(covane::String*)
{
    Call(pluggedInHandler);
}

void AudioRouteListener::OnAudioDeviceUnplugged(covane::String*)
{
    Call(unpluggedHandler);
}

namespace
{
using namespace covane;

KEMRA_GAME_CLASS(RouteChangedHandlerClass, Game::DeclareGameClass("AudioRouteListener/RouteChangedHandler",
    "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(AudioRouteListener::RouteChangedHandler)))
constexpr FieldDef kListenerFields[] = {
    COVANE_FIELD_TYPED(AudioRouteListener, pluggedInHandler, "AudioRouteListener/RouteChangedHandler",
        kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD_TYPED(AudioRouteListener, unpluggedHandler, "AudioRouteListener/RouteChangedHandler",
        kFieldPublic | kFieldNotSerialized),
};
// The bridge finds the two OnAudioDevice methods by these names, so renaming one stops its
// messages.
constexpr MethodDef kListenerMethods[] = {
    COVANE_METHOD(AudioRouteListener, AddNativeListener, kMethodPublic | kMethodStatic),
    COVANE_METHOD(AudioRouteListener, RemoveNativeListener, kMethodPublic | kMethodStatic),
    COVANE_METHOD(AudioRouteListener, Start, kMethodPrivate),
    COVANE_METHOD(AudioRouteListener, OnDestroy, kMethodPrivate),
    COVANE_METHOD(AudioRouteListener, OnAudioDevicePluggedIn, kMethodPublic),
    COVANE_METHOD(AudioRouteListener, OnAudioDeviceUnplugged, kMethodPublic),
};
KEMRA_GAME_CLASS(AudioRouteListenerClass, With(Game::DeclareGameClass("AudioRouteListener",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(AudioRouteListener)), kListenerFields,
    kListenerMethods))
}
