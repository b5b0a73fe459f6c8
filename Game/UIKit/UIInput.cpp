#include "Game/UIKit/UIInput.h"

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {COVANE_FIELD(UIInput, selected, kFieldPrivate | kFieldNotSerialized)};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(UIInput, IsSelected, kMethodPublic),
    COVANE_METHOD(UIInput, SetSelected, kMethodPublic),
};
KEMRA_GAME_CLASS(UIInputClass, With(Game::DeclareGameClass("UIInput", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(UIInput)), kFields, kMethods))
}
