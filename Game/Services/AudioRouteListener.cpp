#include "Game/Services/AudioRouteListener.h"

namespace
{
using namespace covane;

KEMRA_GAME_CLASS(RouteChangedHandlerClass, Game::DeclareGameClass("AudioRouteListener/RouteChangedHandler",
    "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(AudioRouteListener::RouteChangedHandler)))
constexpr FieldDef kListenerFields[] = {
    COVANE_FIELD_TYPED(AudioRouteListener, handler, "AudioRouteListener/RouteChangedHandler",
        kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kListenerMethods[] = {COVANE_METHOD(AudioRouteListener, SetHandler, kMethodPublic)};
KEMRA_GAME_CLASS(AudioRouteListenerClass, With(Game::DeclareGameClass("AudioRouteListener",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(AudioRouteListener)), kListenerFields,
    kListenerMethods))
}
