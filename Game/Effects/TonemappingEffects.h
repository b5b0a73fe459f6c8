#pragma once

#include "Game/Effects/GuardedEffectBase.h"

// Maps an HDR picture to the displayable range: by a fixed operator, by a
// user curve baked into a 256 x 1 table, or adaptively from the scene's
// measured luminance, kept from frame to frame in a 1 x 1 half-float
// texture. Effects after it receive a low-range picture.
struct TonemappingEffect : GuardedEffectBase
{
    static constexpr const char* kScriptTypeName = "TonemappingEffect";
    static constexpr const char* kMenuPath = "Image Effects/Tonemapping";

    // 0, 2, 3, 4 fixed operators; 1 the user curve; 5 and 6 adaptive.
    int32_t toneMode;
    int32_t adaptiveSize;
    KemraEngine::AnimationCurve* userCurve;
    KemraEngine::Texture2D* curveTexture;
    float exposure;
    float midGrey;
    float whitePoint;
    float adaptSpeed;
    KemraEngine::Ref<KemraEngine::Shader> toneShader;
    KemraEngine::Material* toneMaterial;
    KemraEngine::RenderTexture* adaptedLum;

    void Construct();
    bool PrepareResources();
    void OnDisable();
    // Bakes the user curve (made when missing) over its time range into the
    // table; returns 1 / range.
    float BakeCurve();
    // Makes the adapted luminance (white) when missing; true when it did.
    bool CreateAdaptedLuminance();
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);

    // The levels of the adaptive reduction for a square of `size`: the
    // integer part of log2(size), none below 2.
    static int32_t LevelCount(int32_t size);

private:
    void RenderAdaptive(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};

// Per-channel curves, optionally depth-dependent ones, and optionally one
// colour replaced by another; the curves are baked into tables at the first
// render after a start, or when an update is asked for.
struct CurvesColorCorrectionEffect : GuardedEffectBase
{
    static constexpr const char* kScriptTypeName = "CurvesColorCorrectionEffect";
    static constexpr const char* kMenuPath = "Image Effects/Color Correction";

    KemraEngine::AnimationCurve* redCurve;
    KemraEngine::AnimationCurve* greenCurve;
    KemraEngine::AnimationCurve* blueCurve;
    bool depthCorrection;
    KemraEngine::AnimationCurve* depthCurve;
    KemraEngine::AnimationCurve* depthRedCurve;
    KemraEngine::AnimationCurve* depthGreenCurve;
    KemraEngine::AnimationCurve* depthBlueCurve;
    KemraEngine::Material* curvesMaterial;
    KemraEngine::Material* depthCurvesMaterial;
    KemraEngine::Material* selectiveMaterial;
    KemraEngine::Texture2D* rgbTexture;
    KemraEngine::Texture2D* rgbDepthTexture;
    KemraEngine::Texture2D* depthCurveTexture;
    bool selectiveEnabled;
    KemraEngine::Color selectiveFrom;
    KemraEngine::Color selectiveTo;
    int32_t curvesMode;
    bool texturesDirty;
    KemraEngine::Ref<KemraEngine::Shader> simpleCurvesShader;
    KemraEngine::Ref<KemraEngine::Shader> depthCurvesShader;
    KemraEngine::Ref<KemraEngine::Shader> selectiveShader;

    void Construct();
    bool PrepareResources();
    void Start();
    void OnDisable();
    // The bake, and its public entry.
    void BakeTextures();
    void UpdateTextures() { BakeTextures(); }
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};
