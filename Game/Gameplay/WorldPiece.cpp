#include "Game/Gameplay/WorldPiece.h"

LoadedPrefabTable* WorldPiece::loadedPrefabs = nullptr;

void WorldPiece::Construct()
{
    poolName = covane::StringNew("");
    prefabPath = covane::StringNew("");
}

LoadedPrefabTable* WorldPiece::GetLoadedPrefabs()
{
    if (loadedPrefabs == nullptr)
    {
        static covane::Class* tableClass = covane::ClassFromFullName(LoadedPrefabTable::kScriptTypeName);
        loadedPrefabs = static_cast<LoadedPrefabTable*>(covane::NewObject(tableClass));
    }
    return loadedPrefabs;
}

covane::String* WorldPiece::PathFor(covane::String* name)
{
    std::string path = kPathFormat;
    path.replace(path.find("{0}"), 3, covane::StringToUTF8(name));
    return covane::StringNew(path.c_str());
}

KemraEngine::GameObject* WorldPiece::Load(covane::String*, covane::String*)
{
    return nullptr;
}

void WorldPiece::Unload()
{
}

void WorldPiece::ReleaseChildren()
{
}

void WorldPiece::Release()
{
}

void WorldPiece::CallRelease()
{
    Release();
}

namespace
{
using namespace covane;

constexpr FieldDef kFields[] = {
    COVANE_FIELD(WorldPiece, pool, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(WorldPiece, poolName, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(WorldPiece, mainRenderer, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(WorldPiece, prefabPath, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(WorldPiece, instance, kFieldPublic | kFieldNotSerialized),
    COVANE_FIELD(WorldPiece, instancePiece, kFieldPublic | kFieldNotSerialized),
    COVANE_STATIC_FIELD(WorldPiece, loadedPrefabs, kFieldPrivate),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &WorldPiece::Construct, kMethodPublic),
    COVANE_METHOD(WorldPiece, Release, kMethodPublic | kMethodVirtual),
    COVANE_METHOD(WorldPiece, GetLoadedPrefabs, kMethodPublic | kMethodStatic),
    COVANE_METHOD(WorldPiece, Load, kMethodPublic),
    COVANE_METHOD(WorldPiece, Unload, kMethodPublic),
    COVANE_METHOD(WorldPiece, ReleaseChildren, kMethodPublic),
    COVANE_METHOD(WorldPiece, PathFor, kMethodPublic | kMethodStatic),
};
KEMRA_GAME_CLASS(WorldPieceClass, With(Game::DeclareGameClass("WorldPiece", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(WorldPiece)), kFields, kMethods))
}
