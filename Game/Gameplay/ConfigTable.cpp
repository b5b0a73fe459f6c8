#include "Game/Gameplay/ConfigTable.h"

#include "Game/UIKit/Localization.h"

covane::String* ConfigTable::GetText(covane::String* key)
{
    return Localization::get_Instance()->Get(key);
}

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {COVANE_METHOD(ConfigTable, GetText, kMethodPublic | kMethodStatic)};
KEMRA_GAME_CLASS(ConfigTableClass, WithMethods(Game::DeclareGameClass("ConfigTable", "System.Object",
    kTypePublic | kTypeSealed, sizeof(ConfigTable)), kMethods))
}
