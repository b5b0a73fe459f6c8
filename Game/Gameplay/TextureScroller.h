#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "ScriptAPI/math/MathValueTypes.h"

// Scrolls the texture offset of one material of its renderer on the game
// clock; it changes the renderer's own material instances, not the assets.
struct TextureScroller : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "TextureScroller";
    static constexpr const char* kDefaultProperty = "_MainTex";

    int32_t materialIndex;
    // Offset units per second.
    KemraEngine::Vector2 speed;
    covane::String* propertyName;
    KemraEngine::Vector2 offset;

    void Construct();
    void Update();
};

// Per-mode sets of materials by material kind: set 0 for the run's normal
// mode, 1 for its alternative mode.
struct MaterialPropertySet : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "MaterialPropertySet";

    struct Entry : covane::Object
    {
        static constexpr const char* kScriptTypeName = "MaterialPropertySet/Entry";
        // KemraEngine.Material[], one slot per material kind, and a second
        // array of the same length.
        covane::Array* materials;
        covane::Array* alternates;
        void Construct();
    };

    // MaterialPropertySet/Entry[]
    covane::Array* sets;

    static MaterialPropertySet* Instance;

    void Awake() { Instance = this; }
    // The material of kind `item` in set `set`, or null past either end.
    KemraEngine::Material* Get(int32_t set, int32_t item);
};
