#pragma once

#include "Game/Effects/GuardedEffectBase.h"

// Bloom with optional lens flares: the bright part at a quarter of the
// source, blurred in separable passes, ghosts or anamorphic streaks added,
// blended over the picture (in HDR when the camera renders in HDR).
struct HdrBloomEffect : GuardedEffectBase
{
    static constexpr const char* kScriptTypeName = "HdrBloomEffect";

    int32_t finalBlendPass;
    // 0 automatic, 1 on, 2 off.
    int32_t hdrMode;
    bool usingHdr;
    float blurSpread;
    float alphaMask;
    float bloomStrength;
    float bloomCutoff;
    int32_t bloomBlurPasses;
    bool lensFlaresEnabled;
    int32_t streakBlurPasses;
    // 0 ghosts, 1 streaks, 2 streaks and ghosts.
    int32_t flareMode;
    float streakWidth;
    float flareStrength;
    float flareCutoff;
    KemraEngine::Color flareTintA;
    KemraEngine::Color flareTintB;
    KemraEngine::Color flareTintC;
    KemraEngine::Color flareTintD;
    KemraEngine::Ref<KemraEngine::Texture> flareMaskTexture;
    KemraEngine::Ref<KemraEngine::Shader> ghostShader;
    KemraEngine::Material* ghostMaterial;
    KemraEngine::Ref<KemraEngine::Shader> maskShader;
    KemraEngine::Material* maskMaterial;
    KemraEngine::Ref<KemraEngine::Shader> axisBlurShader;
    KemraEngine::Material* axisBlurMaterial;
    KemraEngine::Ref<KemraEngine::Shader> addShader;
    KemraEngine::Material* addMaterial;
    KemraEngine::Ref<KemraEngine::Shader> mixShader;
    KemraEngine::Material* mixMaterial;
    KemraEngine::Ref<KemraEngine::Shader> streakShader;
    KemraEngine::Material* streakMaterial;
    KemraEngine::Ref<KemraEngine::Shader> brightPassShader;
    KemraEngine::Material* brightPassMaterial;

    void Construct();
    bool PrepareResources();
    void OnDisable();
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);

    // Whether this frame blooms in HDR, for a source of `format`.
    bool DecideHdr(KemraEngine::RenderTextureFormat format);
    // The bright-pass threshold vector for threshold t.
    KemraEngine::Vector4 ThresholdVector(float threshold) const;

private:
    void ThresholdPass(float threshold, float mask, KemraEngine::RenderTexture* from, KemraEngine::RenderTexture* to);
    void MaskPass(float amount, KemraEngine::RenderTexture* from, KemraEngine::RenderTexture* to);
    void GhostPass(KemraEngine::RenderTexture* from, KemraEngine::RenderTexture* to);
    void AddPass(float strength, KemraEngine::RenderTexture* from, KemraEngine::RenderTexture* to);
    void AxisBlur(KemraEngine::Vector4 offsets, KemraEngine::RenderTexture* from, KemraEngine::RenderTexture* to);
    void Streaks(float ratio, KemraEngine::RenderTexture* q1, KemraEngine::RenderTexture* q2,
        KemraEngine::RenderTexture* q3);
};

// A cheap bloom: one assigned material and two persistent buffers of a
// quarter of the screen, nothing allocated per frame.
struct MobileBloomEffect : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "MobileBloomEffect";

    float mobileIntensity;
    float mobileThreshold;
    float mobileBlurWidth;
    bool mobileExtraBlur;
    KemraEngine::Ref<KemraEngine::Material> mobileMaterial;
    bool mobileSupported;
    KemraEngine::RenderTexture* quarterA;
    KemraEngine::RenderTexture* quarterB;

    void Construct();
    // Once it has answered true it is not asked again.
    bool Supported();
    void CreateBuffers();
    void OnDisable();
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
    // The parameter vector the material receives.
    KemraEngine::Vector4 Parameters() const;
};
