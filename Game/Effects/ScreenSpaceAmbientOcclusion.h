#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "ScriptAPI/rendering/Textures.h"

// Darkens the picture where the camera's depth-and-normals texture shows
// occluded places. It runs after the opaque geometry (its class carries the
// opaque image-effect mark), computes the occlusion at a fraction of the
// size, blurs it at full size along x then y, and multiplies it in.
struct SsaoEffect : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "SsaoEffect";
    // Occlusion at three qualities, the one-axis blur, the composite.
    static constexpr int32_t kPasses = 5;
    static constexpr int32_t kBlurPass = 3;
    static constexpr int32_t kCompositePass = 4;

    float aoRadius;
    int32_t sampleQuality;
    float aoIntensity;
    int32_t aoBlurSteps;
    int32_t aoDownsample;
    float aoAttenuation;
    float aoMinDepth;
    KemraEngine::Ref<KemraEngine::Shader> aoShader;
    KemraEngine::Ref<KemraEngine::Material> aoMaterial;
    KemraEngine::Ref<KemraEngine::Texture> aoNoiseTexture;
    bool aoSupported;

    void Construct();
    void Start();
    void OnEnable();
    void OnDisable();
    void OnRenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
    void CreateMaterials();
    void ClampSettings();
    // (tan(fov / 2) x far x aspect, tan(fov / 2) x far, far, 0).
    static KemraEngine::Vector4 FarCorner(float fieldOfView, float farPlane, float aspect);
    // The blur's step along one axis: (steps / width, 0) or (0, steps / height).
    static KemraEngine::Vector4 BlurOffsets(int32_t steps, int32_t width, int32_t height, bool vertical);
    static KemraEngine::Material* CreateMaterial(KemraEngine::Shader* shader);
    static void DestroyMaterial(KemraEngine::Material* material);
};

// The property names of the occlusion shader.
namespace Game::Effects
{
constexpr const char* kAoRandomTexture = "_RandomTexture";
constexpr const char* kAoFarCorner = "_FarCorner";
constexpr const char* kAoNoiseScale = "_NoiseScale";
constexpr const char* kAoParams = "_Params";
constexpr const char* kAoOffsets = "_TexelOffsetScale";
constexpr const char* kAoTexture = "_SSAO";
}
