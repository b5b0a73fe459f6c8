#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

// The world's materials by kind: the swapper's arrays and the run
// controller's material records both hold one entry per kind.
enum class MaterialKind : int32_t
{
    Ground,
    Edge,
    Trim,
    DecorA,
    DecorB,
    DecorC,
    DecorD,
    Glow,
    Backdrop,
};
constexpr int32_t kMaterialKindCount = 9;

// Copies of the scene's shared materials, one per material kind, that the
// run may change (fog, quality) without touching the assets: objects get
// the copy in place of every shared material that has a copy's name.
struct SharedMaterialSwapper : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "SharedMaterialSwapper";
    static constexpr const char* kCopySuffix = " (run copy)";

    // KemraEngine.Material[] each, kMaterialKindCount long after Awake.
    covane::Array* sourceMaterials;
    covane::Array* copies;

    static SharedMaterialSwapper* Instance;

    void Awake();
    // The copy whose source has the material's name, or null.
    KemraEngine::Material* GetCopy(KemraEngine::Material* material);
    // Puts the copies on every renderer under the object, inactive ones too.
    void ReplaceOn(KemraEngine::GameObject* target);
    KemraEngine::Material* GetSource(int32_t index);

private:
    // The index of the source named `name`, or -1.
    int32_t SourceIndexNamed(covane::String* name);
};
