#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "ScriptAPI/rendering/Textures.h"

// The base of the simple image effects: one material made lazily from the
// serialized shader, kept across frames and destroyed on disable; an effect
// the device or its shader cannot run switches itself off at start, and the
// camera's image then passes unchanged.
struct ShaderEffectBase : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ShaderEffectBase";

    KemraEngine::Ref<KemraEngine::Shader> effectShader;
    KemraEngine::Ref<KemraEngine::Material> createdMaterial;

    // The material, made from `effectShader` (hide flags 61) when it is missing.
    KemraEngine::Material* get_material();
    void Start();
    void OnDisable();
};

// Drawing helpers of the image effects.
struct EffectBlitUtility : covane::Object
{
    static constexpr const char* kScriptTypeName = "EffectBlitUtility";

    // The source through `material` with a rotation of `angle` degrees about
    // `center` within `radius` (texture units). A texture stored upside down
    // mirrors the centre and turns the other way, so the picture turns as
    // the user sees it.
    static void DrawRotatedDistortion(KemraEngine::Material* material, KemraEngine::Texture* source,
        KemraEngine::RenderTexture* destination, float angle, KemraEngine::Vector2 center,
        KemraEngine::Vector2 radius);
    // Kept for older callers; the blits themselves say the same.
    static void CopyBlit(KemraEngine::Texture* source, KemraEngine::RenderTexture* destination);
    static void MaterialBlit(KemraEngine::Material* material, KemraEngine::Texture* source,
        KemraEngine::RenderTexture* destination);
    void Construct() {}
};

// The distortion's property names, as the twirl and vortex shaders read them.
namespace Game::Effects
{
constexpr const char* kRotationMatrix = "_RotationMatrix";
constexpr const char* kCenterRadius = "_CenterRadius";
constexpr const char* kAngle = "_Angle";
}
