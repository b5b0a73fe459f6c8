#include "Game/Screens/MainMenuScreen.h"

MainMenuScreen* MainMenuScreen::Instance = nullptr;

void MainMenuScreen::Awake()
{
    AwakeHidden();
    Instance = this;
}

void MainMenuScreen::OpenFrom(ScreenBase* from)
{
    ShowFrom(from);
}

namespace
{
using namespace covane;

constexpr uint32_t kVirtual = kMethodPublic | kMethodVirtual;
constexpr FieldDef kFields[] = {COVANE_STATIC_FIELD(MainMenuScreen, Instance, kFieldPublic)};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(MainMenuScreen, Awake, kVirtual),
    COVANE_METHOD_NAMED("Open", &MainMenuScreen::OpenFrom, kVirtual),
};
KEMRA_GAME_CLASS(MainMenuScreenClass, With(Game::DeclareGameClass("MainMenuScreen", "ScreenBase",
    kTypePublic | kTypeSerializable, sizeof(MainMenuScreen)), kFields, kMethods))
}
