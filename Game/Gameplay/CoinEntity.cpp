#include "Game/Gameplay/CoinEntity.h"

#include "Game/Gameplay/PlayerCharacter.h"
#include "Game/Gameplay/PrefabLoader.h"
#include "Game/Gameplay/RunController.h"
#include "Game/ScriptCalls.h"

void CoinEntity::Collect()
{
    RunController* run = Game::IsLive(RunController::Instance) ? RunController::Instance : nullptr;
    PlayerCharacter* player = run != nullptr ? run->GetPlayer() : nullptr;
    if (player == nullptr)
        Game::RaiseNullReference();
    player->AddChargeTokens(value);
    KemraEngine::GameObject* object = get_gameObject();
    PrefabLoader::Release(object);
    // Out of the scene's active coins at once, whenever the release destroys it.
    if (Game::IsLive(object))
        object->set_active(false);
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(CoinEntity, value, kFieldPublic),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &CoinEntity::Construct, kMethodPublic),
    COVANE_METHOD(CoinEntity, Collect, kMethodPublic),
};
KEMRA_GAME_CLASS(CoinEntityClass, With(Game::DeclareGameClass("CoinEntity", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(CoinEntity)), kFields, kMethods))
}
