#pragma once

#include "Game/Effects/GuardedEffectBase.h"
#include "ScriptAPI/core/Transform.h"

// Shafts of light from the sun: the bright, unoccluded sky around the
// sun's screen position blurred radially towards it and blended over the
// picture.
struct SunShaftsEffect : GuardedEffectBase
{
    static constexpr const char* kScriptTypeName = "SunShaftsEffect";

    // 1 half size, 2 full size, any other a quarter.
    int32_t shaftResolution;
    // 0 screen blend, otherwise additive.
    int32_t shaftCombine;
    KemraEngine::Ref<KemraEngine::Transform> sunSource;
    int32_t radialBlurPasses;
    KemraEngine::Color shaftColor;
    float shaftBlurRadius;
    float shaftIntensity;
    float skyboxAlphaWeight;
    float sunFalloffRadius;
    bool useDepth;
    KemraEngine::Ref<KemraEngine::Shader> shaftShader;
    KemraEngine::Material* shaftMaterial;
    KemraEngine::Ref<KemraEngine::Shader> clearShader;
    KemraEngine::Material* clearMaterial;

    void Construct();
    bool PrepareResources();
    void OnDisable();
    int32_t Divider() const;
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};

// Distance and height fog from each pixel's world position, rebuilt from the
// depth texture and the camera's frustum corners.
struct GlobalFogEffect : GuardedEffectBase
{
    static constexpr const char* kScriptTypeName = "GlobalFogEffect";

    int32_t fogPass;
    float cameraNear;
    float cameraFar;
    float cameraFov;
    float cameraAspect;
    float fogStart;
    float fogDensity;
    float fogHeightScale;
    float fogHeight;
    KemraEngine::Color fogColor;
    KemraEngine::Ref<KemraEngine::Shader> globalFogShader;
    KemraEngine::Material* globalFogMaterial;

    void Construct();
    bool PrepareResources();
    void OnDisable();
    // The frustum's far corners, rows top left, top right, bottom right,
    // bottom left; `scale` their distance.
    KemraEngine::Matrix4x4 FrustumCorners(float& scale);
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
    // A full-screen quad whose corners carry their frustum row in z.
    static void FogBlit(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination,
        KemraEngine::Material* material, int32_t pass);
};
