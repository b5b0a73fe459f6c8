#include "Game/Gameplay/AnimatedObjectController.h"

void AnimatedObjectController::Reset()
{
    playing = false;
    ++resets;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(AnimatedObjectController, playing, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AnimatedObjectController, resets, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(AnimatedObjectController, speed, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &AnimatedObjectController::Construct, kMethodPublic),
    COVANE_METHOD(AnimatedObjectController, Reset, kMethodPublic),
    COVANE_METHOD(AnimatedObjectController, Play, kMethodPublic),
};
KEMRA_GAME_CLASS(AnimatedObjectControllerClass, With(Game::DeclareGameClass("AnimatedObjectController",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(AnimatedObjectController)), kFields, kMethods))
}
