/*
 * Publishes the coin offer screen through a static instance and registers it as a ScreenBase
 * class; Awake runs the base's hidden start first.
 */
#include "Game/Screens/CoinOfferScreen.h"

CoinOfferScreen* CoinOfferScreen::Instance = nullptr;

void CoinOfferScreen::Awake()
{
    AwakeHidden();
    // The last screen to awake is the one callers reach, since each Awake overwrites the pointer.
    Instance = this;
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(CoinOfferScreen, rebuilds, kFieldPrivate | kFieldNotSerialized),
    COVANE_STATIC_FIELD(CoinOfferScreen, Instance, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(CoinOfferScreen, Awake, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(CoinOfferScreen, Rebuild, kMethodPublic),
};
KEMRA_GAME_CLASS(CoinOfferScreenClass, With(Game::DeclareGameClass("CoinOfferScreen", "ScreenBase",
    kTypePublic | kTypeSerializable, sizeof(CoinOfferScreen)), kFields, kMethods))
}
