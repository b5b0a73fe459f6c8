#include "Game/Services/ShareFacade.h"

bool ShareFacade::initialised = false;

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {COVANE_STATIC_FIELD(ShareFacade, initialised, kFieldPublic)};
constexpr MethodDef kMethods[] = {COVANE_METHOD(ShareFacade, Init, kMethodPublic | kMethodStatic)};
KEMRA_GAME_CLASS(ShareFacadeClass, With(Game::DeclareGameClass("ShareFacade", "System.Object",
    kTypePublic | kTypeSealed, sizeof(ShareFacade)), kFields, kMethods))
}
