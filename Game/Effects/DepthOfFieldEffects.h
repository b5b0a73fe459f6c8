#pragma once

#include "Game/Effects/GuardedEffectBase.h"
#include "ScriptAPI/core/Transform.h"

// Depth of field: the picture blurred by the camera depth of each pixel,
// away from a focus distance, at lower resolutions; optionally the
// foreground blurred over the focus and bokeh sprites splatted where the
// defocused picture is bright.
struct DepthOfFieldEffect : GuardedEffectBase
{
    static constexpr const char* kScriptTypeName = "DepthOfFieldEffect";

    static int32_t smoothReducePass;
    static float bokehBlurBoost;

    // 1 background only, 2 background and foreground.
    int32_t dofQuality;
    // 2 high, 3 medium, 4 low.
    int32_t dofResolution;
    bool simpleFocusMode;
    float focusDistance;
    float focusSmoothness;
    float manualFocusDistance;
    float manualNearCurve;
    float manualFarCurve;
    float nearCurve;
    float farCurve;
    float focus01;
    KemraEngine::Ref<KemraEngine::Transform> focusTransform;
    float focusRange;
    int32_t blurPasses;
    float blurSpreadMax;
    float nearExtrude;
    KemraEngine::Ref<KemraEngine::Shader> defocusShader;
    KemraEngine::Material* defocusMaterial;
    KemraEngine::Ref<KemraEngine::Shader> defocusBlurShader;
    KemraEngine::Material* defocusBlurMaterial;
    bool showFocus;
    // Bit 1 background, bit 2 foreground.
    int32_t bokehTargets;
    float aspectRatio;
    float baseTexel;
    bool bokehEnabled;
    bool bokehAvailable;
    KemraEngine::Ref<KemraEngine::Shader> bokehSpriteShader;
    KemraEngine::Material* bokehSpriteMaterial;
    KemraEngine::Ref<KemraEngine::Texture> bokehShape;
    float bokehSize;
    float bokehStrength;
    float bokehContrastCutoff;
    float bokehLumaCutoff;
    int32_t bokehDivider;
    KemraEngine::RenderTexture* foregroundCopy;
    KemraEngine::RenderTexture* mediumWork;
    KemraEngine::RenderTexture* defocusResult;
    KemraEngine::RenderTexture* lowWork;
    KemraEngine::RenderTexture* bokehSprites;
    KemraEngine::RenderTexture* bokehInfo;

    void Construct();
    bool PrepareResources();
    void OnEnable();
    void OnDisable();
    float ToDepth01(float distance);
    int32_t BaseDivider() const;
    int32_t LowDivider() const;
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);

private:
    void DecideFocus();
    void AllocateWork(KemraEngine::RenderTexture* source, bool foreground);
    void ReleaseWork();
    void Blur(KemraEngine::RenderTexture* from, KemraEngine::RenderTexture* to, int32_t iterations, int32_t pass,
        float spread);
    void ForegroundBlur(KemraEngine::RenderTexture* from, KemraEngine::RenderTexture* to, int32_t iterations,
        int32_t pass, float spread);
    void FourDirectionBlur(KemraEngine::RenderTexture* from, KemraEngine::RenderTexture* to, int32_t pass,
        float spread, KemraEngine::RenderTexture* temporary);
    void SmoothDownsample(KemraEngine::RenderTexture* from, KemraEngine::RenderTexture* to);
    void SplatBokeh(KemraEngine::RenderTexture* info, KemraEngine::RenderTexture* sprites,
        KemraEngine::RenderTexture* target);
    void BlurPass(KemraEngine::Vector4 offsets, KemraEngine::RenderTexture* from, KemraEngine::RenderTexture* to,
        int32_t pass);
};

// Depth of field for HDR pictures, the blur scattered by the circle of
// confusion in the source's alpha.
struct ScatterDepthOfFieldEffect : GuardedEffectBase
{
    static constexpr const char* kScriptTypeName = "ScatterDepthOfFieldEffect";

    bool scatterShowFocus;
    float scatterFocusDistance;
    float scatterFocusRange;
    float scatterAperture;
    KemraEngine::Ref<KemraEngine::Transform> scatterFocusTransform;
    float scatterMaxBlur;
    // 0 low, 1 medium, 2 high.
    int32_t scatterQuality;
    bool scatterReduced;
    bool scatterNearBlur;
    float scatterOverlap;
    KemraEngine::Ref<KemraEngine::Shader> scatterShader;
    KemraEngine::Material* scatterMaterial;
    float scatterFocus01;

    void Construct();
    bool PrepareResources();
    float ToDepth01(float distance);
    // The final pass of a quality at full or reduced size.
    int32_t FinalPass();
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};

// A band of the picture in focus at a distance, blurred above and below it.
struct TiltShiftEffect : GuardedEffectBase
{
    static constexpr const char* kScriptTypeName = "TiltShiftEffect";

    KemraEngine::Ref<KemraEngine::Shader> tiltShader;
    KemraEngine::Material* tiltMaterial;
    int32_t tiltDivider;
    int32_t tiltBlurPasses;
    bool tiltForegroundBlur;
    int32_t tiltForegroundPasses;
    float tiltBlurSpread;
    float tiltFocusDistance;
    float tiltSmoothness;
    bool tiltShowFocus;
    float tiltStart01;
    float tiltFocus01;
    float tiltEnd01;
    float tiltCurve;

    void Construct();
    bool PrepareResources();
    void OnDisable();
    // The divider and the blur passes held to their ranges (kept).
    void ClampSettings();
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};
