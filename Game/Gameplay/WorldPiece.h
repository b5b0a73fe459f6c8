#pragma once

#include "Game/GameAssembly.h"
#include "Game/Gameplay/PrefabLoader.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

// Dictionary`2<String,GameObject>: the prefabs loaded from the resources,
// by resource path.
struct LoadedPrefabTable : covane::DictionaryObject
{
    static constexpr const char* kScriptTypeName =
        "System.Collections.Generic.Dictionary`2<System.String,KemraEngine.GameObject>";
};

// Owns one loaded piece of the world: a prefab taken by name from a named
// pool of the prefab cache or from the resources, placed under this piece.
// The instance gets a WorldPiece of its own recording where it came from, so
// pieces nest and each gives itself back. Release is a kMethodVirtual row
// (sections override it); callers reach it through CallRelease.
struct WorldPiece : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "WorldPiece";
    // The resource path of a piece of that name.
    static constexpr const char* kPathFormat = "World/{0}";
    // Shared-material name fragments swapped at the lowest quality level.
    static constexpr const char* kLowQualityFragmentA = "ground";
    static constexpr const char* kLowQualityFragmentB = "detail";
    static constexpr const char* kMissingPieceText = "WorldPiece: missing prefab ";

    PrefabLoader* pool;
    covane::String* poolName;
    KemraEngine::Renderer* mainRenderer;
    covane::String* prefabPath;
    KemraEngine::GameObject* instance;
    WorldPiece* instancePiece;

    // Shared by every piece while the program runs; only grows.
    static LoadedPrefabTable* loadedPrefabs;

    void Construct();
    // The table, made on first use (the runtime has no class initializers).
    static LoadedPrefabTable* GetLoadedPrefabs();

    // Empties the piece, then loads the prefab `name`: from the pool
    // `poolName`, or from the resources when `poolName` is null. Null when
    // there is no such prefab.
    KemraEngine::GameObject* Load(covane::String* name, covane::String* poolName);
    // Gives the current instance back.
    void Unload();
    // Releases every direct child (a child without a piece is destroyed).
    void ReleaseChildren();
    // Gives this piece's own object back: to its pool, else destroyed.
    void Release();
    // Release through the runtime, so the piece's own class's override runs.
    void CallRelease();

    // At quality 0: renderers whose shared material's name holds one of the
    // two fragments take the run controller's low-quality copy.
    void UseLowQualityMaterials();
    // The resource path for a piece name.
    static covane::String* PathFor(covane::String* name);
};
