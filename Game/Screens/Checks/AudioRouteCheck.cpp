/*
 * Links a listener's two route events to this component through delegates made from method names.
 * Awake finds the listener on the same object and stores the delegates in it; from then on each
 * handler only writes its log line.
 */
#include "Game/Screens/Checks/AudioRouteCheck.h"

#include "Game/ScriptCalls.h"
#include "Game/Services/AudioRouteListener.h"
#include "ScriptAPI/core/GameObject.h"

namespace
{
// The method is looked up by name with zero parameters, so both handlers must stay in the method
// table under these exact names.
AudioRouteListener::RouteChangedHandler* HandlerOnto(AudioRouteCheck* check, const char* method)
{
    static covane::Class* klass = covane::ClassFromFullName(AudioRouteListener::RouteChangedHandler::kScriptTypeName);
    return static_cast<AudioRouteListener::RouteChangedHandler*>(
        covane::DelegateNew(klass, check, covane::ClassGetMethod(covane::ObjectGetClass(check), method, 0)));
}
}

void AudioRouteCheck::Awake()
{
    AudioRouteListener* listener = GetComponent<AudioRouteListener>();
    // Without a live listener there is nothing to hold the delegates, so the check logs that and
    // ends.
    if (!Game::IsLive(listener))
    {
        Game::LogDebug("audio-route-check: no listener on the object");
        return;
    }
    listener->unpluggedHandler = HandlerOnto(this, "OnUnplugged");
    listener->pluggedInHandler = HandlerOnto(this, "OnPluggedIn");
}

void AudioRouteCheck::OnUnplugged()
{
    Game::LogDebug(kUnpluggedLine);
}

void AudioRouteCheck::OnPluggedIn()
{
    Game::LogDebug(kPluggedInLine);
}

namespace
{
using namespace covane;

constexpr MethodDef kCheckMethods[] = {
    COVANE_METHOD(AudioRouteCheck, Awake, kMethodPrivate),
    COVANE_METHOD(AudioRouteCheck, OnUnplugged, kMethodPublic),
    COVANE_METHOD(AudioRouteCheck, OnPluggedIn, kMethodPublic),
};
KEMRA_GAME_CLASS(AudioRouteCheckClass, WithMethods(Game::DeclareGameClass("AudioRouteCheck", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(AudioRouteCheck)), kCheckMethods))
}
