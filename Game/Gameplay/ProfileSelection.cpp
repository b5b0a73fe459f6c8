#include "Game/Gameplay/ProfileSelection.h"

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {COVANE_METHOD(ProfileSelection, GetCurrentProfileId, kMethodPublic)};
KEMRA_GAME_CLASS(ProfileSelectionClass, WithMethods(Game::DeclareGameClass("ProfileSelection", "System.Object",
    kTypePublic | kTypeSealed | kTypeAbstract, sizeof(ProfileSelection)), kMethods))
}
