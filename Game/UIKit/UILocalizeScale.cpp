#include "Game/UIKit/UILocalizeScale.h"

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {COVANE_METHOD(UILocalizeScale, Apply, kMethodPublic)};
KEMRA_GAME_CLASS(UILocalizeScaleClass, WithMethods(Game::DeclareGameClass("UILocalizeScale",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(UILocalizeScale)), kMethods))
}
