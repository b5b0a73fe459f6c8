/*
 * Picks a texture out of one of two arrays and registers the class with its fields, so that the
 * runtime knows both arrays by name.
 */
#include "Game/Gameplay/EnvironmentTextureTable.h"

KemraEngine::Texture* EnvironmentTextureTable::Get(int32_t mode, int32_t kind)
{
    covane::Array* textures = mode == 0 ? normalTextures : mode == 1 ? altTextures : nullptr;
    // The negative test comes first because the cast to size_t would turn -1 into a huge index.
    // With 3 textures, kinds 0 to 2 pass.
    if (kind < 0 || static_cast<size_t>(kind) >= covane::ArrayLength(textures))
        return nullptr;
    return static_cast<KemraEngine::Texture*>(covane::ArrayGetObject(textures, static_cast<size_t>(kind)));
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD_TYPED(EnvironmentTextureTable, normalTextures, "KemraEngine.Texture[]", kFieldPublic),
    COVANE_FIELD_TYPED(EnvironmentTextureTable, altTextures, "KemraEngine.Texture[]", kFieldPublic),
};
constexpr MethodDef kMethods[] = {COVANE_METHOD(EnvironmentTextureTable, Get, kMethodPublic)};
KEMRA_GAME_CLASS(EnvironmentTextureTableClass, With(Game::DeclareGameClass("EnvironmentTextureTable",
    "KemraEngine.MonoBehaviour", kTypePublic | kTypeSerializable, sizeof(EnvironmentTextureTable)), kFields, kMethods))
}
