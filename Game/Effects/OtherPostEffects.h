#pragma once

#include "Game/Effects/GuardedEffectBase.h"

// The remaining effects of the second group: full-screen anti-aliasing,
// contrast enhance, crease shading, geometry edges, fisheye, noise and
// grain, screen overlay, vignette with chromatic aberration, and the empty
// camera-information component.

// Anti-aliasing by one of seven shaders; the chosen mode's material, when
// missing, gives way to the next mode that has one.
struct FullscreenAntialiasingEffect : GuardedEffectBase
{
    static constexpr const char* kScriptTypeName = "FullscreenAntialiasingEffect";
    static constexpr int32_t kModes = 7;

    int32_t aaMode;
    bool showNormals;
    float normalOffsetScale;
    float normalBlurRadius;
    float edgeMinCutoff;
    float edgeCutoff;
    float edgeSharpen;
    bool sharpSecondPass;
    KemraEngine::Ref<KemraEngine::Shader> aaShader0;
    KemraEngine::Material* aaMaterial0;
    KemraEngine::Ref<KemraEngine::Shader> aaShader1;
    KemraEngine::Material* aaMaterial1;
    KemraEngine::Ref<KemraEngine::Shader> aaShader2;
    KemraEngine::Material* aaMaterial2;
    KemraEngine::Ref<KemraEngine::Shader> aaShader3;
    KemraEngine::Material* aaMaterial3;
    KemraEngine::Ref<KemraEngine::Shader> aaShader4;
    KemraEngine::Material* aaMaterial4;
    KemraEngine::Ref<KemraEngine::Shader> aaShader5;
    KemraEngine::Material* aaMaterial5;
    KemraEngine::Ref<KemraEngine::Shader> aaShader6;
    KemraEngine::Material* aaMaterial6;

    void Construct();
    bool PrepareResources();
    void OnDisable();
    // The current mode's material; null outside 0 ... 6.
    KemraEngine::Material* CurrentMaterial();
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);

private:
    KemraEngine::Material*& MaterialOf(int32_t mode);
    KemraEngine::Ref<KemraEngine::Shader>& ShaderOf(int32_t mode);
    bool RenderMode(int32_t mode, KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};

// Unsharp masking: the picture against its blur at a quarter size.
struct ContrastEnhanceEffect : GuardedEffectBase
{
    static constexpr const char* kScriptTypeName = "ContrastEnhanceEffect";

    float enhanceIntensity;
    float enhanceThreshold;
    float enhanceBlurSpread;
    KemraEngine::Ref<KemraEngine::Shader> enhanceCompositeShader;
    KemraEngine::Material* enhanceCompositeMaterial;
    KemraEngine::Ref<KemraEngine::Shader> enhanceBlurShader;
    KemraEngine::Material* enhanceBlurMaterial;

    void Construct();
    bool PrepareResources();
    void OnDisable();
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};

// Darkens creases: where the depth falls below its own blur.
struct CreaseEffect : GuardedEffectBase
{
    static constexpr const char* kScriptTypeName = "CreaseEffect";

    float creaseIntensity;
    int32_t creaseSoftness;
    float creaseSpread;
    KemraEngine::Ref<KemraEngine::Shader> creaseBlurShader;
    KemraEngine::Material* creaseBlurMaterial;
    KemraEngine::Ref<KemraEngine::Shader> depthSampleShader;
    KemraEngine::Material* depthSampleMaterial;
    KemraEngine::Ref<KemraEngine::Shader> creaseMixShader;
    KemraEngine::Material* creaseMixMaterial;

    void Construct();
    bool PrepareResources();
    void OnDisable();
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};

// Outlines from the depth texture, after the opaque geometry.
struct GeometryEdgeDetectEffect : GuardedEffectBase
{
    static constexpr const char* kScriptTypeName = "GeometryEdgeDetectEffect";

    int32_t edgeMode;
    float depthSensitivity;
    float normalSensitivity;
    float edgeOnlyBlend;
    KemraEngine::Color edgeBackground;
    KemraEngine::Ref<KemraEngine::Shader> edgeShader;
    KemraEngine::Material* edgeMaterial;

    void Construct();
    bool PrepareResources();
    void OnDisable();
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};

// A barrel distortion of the picture.
struct FisheyeEffect : GuardedEffectBase
{
    static constexpr const char* kScriptTypeName = "FisheyeEffect";

    float fishStrengthX;
    float fishStrengthY;
    KemraEngine::Ref<KemraEngine::Shader> fishShader;
    KemraEngine::Material* fishMaterial;

    void Construct();
    bool PrepareResources();
    void OnDisable();
    // The strengths as the shader takes them for a source of this size.
    KemraEngine::Vector4 Intensity(int32_t width, int32_t height) const;
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};

// Film grain: tiles of a noise texture at random offsets over the picture.
struct NoiseAndGrainEffect : GuardedEffectBase
{
    static constexpr const char* kScriptTypeName = "NoiseAndGrainEffect";

    KemraEngine::Vector3 grainIntensities;
    KemraEngine::Vector3 grainParams;
    KemraEngine::Vector3 grainTiling;
    int32_t grainFilter;
    KemraEngine::Ref<KemraEngine::Texture> grainNoise;
    KemraEngine::Ref<KemraEngine::Shader> grainShader;
    KemraEngine::Material* grainMaterial;

    void Construct();
    bool PrepareResources();
    void OnDisable();
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
    // One quad a noise tile over the destination, each at a random texel
    // of the noise.
    static void DrawNoiseGrid(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination,
        KemraEngine::Material* material, KemraEngine::Texture* noise, int32_t pass);
};

// A texture blended over the picture by one of five modes (the pass).
struct ScreenOverlayEffect : GuardedEffectBase
{
    static constexpr const char* kScriptTypeName = "ScreenOverlayEffect";

    // 0 add, 1 screen, 2 multiply, 3 overlay, 4 alpha blend.
    int32_t overlayBlend;
    float overlayIntensity;
    KemraEngine::Ref<KemraEngine::Texture> overlayTexture;
    KemraEngine::Ref<KemraEngine::Shader> screenOverlayShader;
    KemraEngine::Material* screenOverlayMaterial;

    void Construct();
    bool PrepareResources();
    void OnDisable();
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};

// Darkened, blurred corners and colour fringes towards the edges.
struct VignetteAberrationEffect : GuardedEffectBase
{
    static constexpr const char* kScriptTypeName = "VignetteAberrationEffect";

    float vignetteStrength;
    float aberrationStrength;
    float vignetteBlur;
    float vignetteBlurSpread;
    KemraEngine::Ref<KemraEngine::Shader> vignetteMixShader;
    KemraEngine::Material* vignetteMixMaterial;
    KemraEngine::Ref<KemraEngine::Shader> vignetteBlurShader;
    KemraEngine::Material* vignetteBlurMaterial;
    KemraEngine::Ref<KemraEngine::Shader> aberrationShader;
    KemraEngine::Material* aberrationMaterial;

    void Construct();
    bool PrepareResources();
    void OnDisable();
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};

// Shows camera information in an editor; nothing in a player.
struct CameraInfoComponent : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "CameraInfoComponent";

    void Main() {}
};
