#include "Game/UIKit/UiTools.h"

#include "Game/ScriptCalls.h"

void UiTools::SetActive(KemraEngine::GameObject* target, bool state)
{
    if (!Game::IsLive(target))
        Game::RaiseNullReference();
    target->SetActiveRecursively(state);
}

namespace
{
using namespace covane;

constexpr MethodDef kMethods[] = {COVANE_METHOD(UiTools, SetActive, kMethodPublic | kMethodStatic)};
KEMRA_GAME_CLASS(UiToolsClass, WithMethods(Game::DeclareGameClass("UiTools", "System.Object",
    kTypePublic | kTypeSealed, sizeof(UiTools)), kMethods))
}
