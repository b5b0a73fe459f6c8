#include "Game/Screens/StaticPageScreen.h"

StaticPageScreen* StaticPageScreen::Instance = nullptr;

void StaticPageScreen::Awake()
{
    AwakeHidden();
    Instance = this;
}

void StaticPageScreen::OpenFrom(ScreenBase* from)
{
    ShowFrom(from);
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
constexpr FieldDef kFields[] = {COVANE_STATIC_FIELD(StaticPageScreen, Instance, kFieldPublic)};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(StaticPageScreen, Awake, kVirtual),
    COVANE_METHOD_NAMED("Open", &StaticPageScreen::OpenFrom, kVirtual),
};
KEMRA_GAME_CLASS(StaticPageScreenClass, With(Game::DeclareGameClass("StaticPageScreen", "ScreenBase",
    kTypePublic | kTypeSerializable, sizeof(StaticPageScreen)), kFields, kMethods))
}
