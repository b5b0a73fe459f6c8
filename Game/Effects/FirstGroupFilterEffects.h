#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "ScriptAPI/rendering/Textures.h"

// The image effects of the first group that work through several
// materials or temporaries: contrast stretch, blur, glow and film noise.

// Stretches the picture's brightness range: the range is measured by
// reducing a luminance image to one texel and followed over time in a
// pair of 1 x 1 textures.
struct ContrastStretchEffect : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ContrastStretchEffect";

    float adaptRate;
    float lowerLimit;
    float upperLimit;
    // The ping-pong pair of the adapted range (two fields for the array of two).
    KemraEngine::Ref<KemraEngine::RenderTexture> adaptTexture0;
    KemraEngine::Ref<KemraEngine::RenderTexture> adaptTexture1;
    int32_t adaptIndex;
    KemraEngine::Ref<KemraEngine::Shader> luminanceShader;
    KemraEngine::Ref<KemraEngine::Material> luminanceMaterial;
    KemraEngine::Ref<KemraEngine::Shader> reduceShader;
    KemraEngine::Ref<KemraEngine::Material> reduceMaterial;
    KemraEngine::Ref<KemraEngine::Shader> adaptRangeShader;
    KemraEngine::Ref<KemraEngine::Material> adaptRangeMaterial;
    KemraEngine::Ref<KemraEngine::Shader> applyShader;
    KemraEngine::Ref<KemraEngine::Material> applyMaterial;

    void Construct();
    void Start();
    void OnEnable();
    void OnDisable();
    void OnRenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
    // 1 - (1 - adaptRate)^(30 dt), held to [0.01, 1].
    float AdaptationRate(float deltaTime);
    KemraEngine::Ref<KemraEngine::RenderTexture>& AdaptTexture(int32_t index)
    {
        return index == 0 ? adaptTexture0 : adaptTexture1;
    }
};

// A cone blur at a quarter of the size: a four-tap downsample, then
// `passCount` four-tap passes spreading outward.
struct BlurEffect : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "BlurEffect";

    int32_t passCount;
    float tapSpread;
    KemraEngine::Ref<KemraEngine::Shader> coneBlurShader;
    // Shared by every blur; any one disabled destroys it.
    static KemraEngine::Material* sharedMaterial;

    void Construct();
    void Start();
    void OnDisable();
    void OnRenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
    KemraEngine::Material* get_material();
    // Four taps at (-o, -o), (-o, o), (o, o), (o, -o) texels.
    static void FourTap(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* target,
        KemraEngine::Material* material, float offset);
};

// A glow: the tinted picture downsampled, blurred and added back.
struct GlowEffect : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "GlowEffect";

    float glowStrength;
    int32_t glowPasses;
    float glowSpread;
    KemraEngine::Color glowTintColor;
    KemraEngine::Ref<KemraEngine::Shader> finishShader;
    KemraEngine::Ref<KemraEngine::Material> finishMaterial;
    KemraEngine::Ref<KemraEngine::Shader> glowBlurShader;
    KemraEngine::Ref<KemraEngine::Material> blurMaterial;
    KemraEngine::Ref<KemraEngine::Shader> shrinkShader;
    KemraEngine::Ref<KemraEngine::Material> shrinkMaterial;

    void Construct();
    void Start();
    void OnDisable();
    void OnRenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
    void ClampSettings();
    // The blur's colour alpha: 0.25 + Clamp01((strength - 1) / 4).
    float BlurAlpha();
};

// Film grain and scratches from two pattern textures, moved every frame.
struct NoiseEffect : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "NoiseEffect";

    bool monochromeGrain;
    bool rgbFallbackActive;
    float grainMin;
    float grainMax;
    float grainScale;
    float scratchMin;
    float scratchMax;
    float scratchRate;
    float scratchWobble;
    KemraEngine::Ref<KemraEngine::Texture> grainPattern;
    KemraEngine::Ref<KemraEngine::Texture> scratchPattern;
    KemraEngine::Ref<KemraEngine::Shader> rgbShader;
    KemraEngine::Ref<KemraEngine::Material> rgbMaterial;
    KemraEngine::Ref<KemraEngine::Shader> yuvShader;
    KemraEngine::Ref<KemraEngine::Material> yuvMaterial;
    float scratchHoldLeft;
    float scratchOffsetX;
    float scratchOffsetY;

    void Construct();
    void Start();
    void OnDisable();
    void OnRenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
    void ClampSettings();
    // The material the settings choose (made when missing).
    KemraEngine::Material* get_material();
};

// Property names these effects' shaders read.
namespace Game::Effects
{
constexpr const char* kCurrentRange = "_CurTex";
constexpr const char* kAdaptParams = "_AdaptParams";
constexpr const char* kAdaptedRange = "_AdaptTex";
constexpr const char* kColor = "_Color";
constexpr const char* kGrainTexture = "_GrainTex";
constexpr const char* kScratchTexture = "_ScratchTex";
constexpr const char* kGrainOffsetScale = "_GrainOffsetScale";
constexpr const char* kScratchOffsetScale = "_ScratchOffsetScale";
constexpr const char* kIntensity = "_Intensity";
}
