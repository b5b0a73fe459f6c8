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

KEMRA_GAME_CLASS(CompletionHandlerClass, Game::DeclareGameClass("NativeCompletionStub/CompletionHandler",
    "System.MulticastDelegate", kTypePublic | kTypeSealed, sizeof(NativeCompletionStub::CompletionHandler)))
constexpr FieldDef kStubFields[] = {
    COVANE_FIELD_TYPED(NativeCompletionStub, handler, "NativeCompletionStub/CompletionHandler",
        kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kStubMethods[] = {COVANE_METHOD(NativeCompletionStub, SetHandler, kMethodPublic)};
KEMRA_GAME_CLASS(NativeCompletionStubClass, With(Game::DeclareGameClass("NativeCompletionStub",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(NativeCompletionStub)), kStubFields,
    kStubMethods))

constexpr FieldDef kPromptFields[] = {
    COVANE_FIELD(RatePrompt, rated, kFieldPublic),
    COVANE_FIELD(RatePrompt, shows, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kPromptMethods[] = {
    COVANE_METHOD(RatePrompt, HasRated, kMethodPublic),
    COVANE_METHOD(RatePrompt, ShouldShow, kMethodPublic),
    COVANE_METHOD(RatePrompt, Show, kMethodPublic),
};
KEMRA_GAME_CLASS(RatePromptClass, With(Game::DeclareGameClass("RatePrompt", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(RatePrompt)), kPromptFields, kPromptMethods))
}
