#include "Game/Screens/StoreScreen.h"

StoreScreen* StoreScreen::Instance = nullptr;

void StoreScreen::Awake()
{
    AwakeHidden();
    Instance = this;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(StoreScreen, rebuilds, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(StoreScreen, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(StoreScreen, Awake, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(StoreScreen, Rebuild, kMethodPublic),
};
KEMRA_GAME_CLASS(StoreScreenClass, With(Game::DeclareGameClass("StoreScreen", "ScreenBase",
    kTypePublic | kTypeSerializable, sizeof(StoreScreen)), kFields, kMethods))
}
