#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "ScriptAPI/rendering/Textures.h"

// The game's glow: the bright part of the picture, blurred at a quarter of
// its size and added back.
struct BloomThresholdEffect : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "BloomThresholdEffect";
    static constexpr const char* kMenuPath = "Image Effects/Bloom Threshold";
    static constexpr int32_t kHideFlags = 61;
    static constexpr int32_t kMaxIterations = 30;

    float bloomThreshold;
    float glowIntensity;
    int32_t blurIterations;
    float blurSpread;
    KemraEngine::Color glowTint;
    KemraEngine::Ref<KemraEngine::Shader> downsampleShader;
    KemraEngine::Material* downsampleMaterial;

    static covane::String* compositeShaderText;
    static covane::String* blurShaderText;
    static KemraEngine::Material* compositeMaterial;
    static KemraEngine::Material* blurMaterial;

    void Construct();
    // The render-image message: with the quarter-size buffers clamped to
    // their wrap edges; the unclamped entry keeps their default wrap.
    void RenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
    void RenderImageUnclamped(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
    void Downsample(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* target);
    void FourTapCone(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* target, int32_t iteration);
    void DrawQuad(KemraEngine::RenderTexture* target, float offsetX, float offsetY);
    void Composite(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
    void OnDisable();
    void DisableEffect() { set_enabled(false); }

    // The settings held to their ranges (kept in the fields).
    void ClampSettings();
    // The blur's colour alpha, and the composite's.
    float BlurAlpha();
    float CompositeAlpha();
    // A quarter of the source's size, at least one pixel each way (a source
    // below 4 pixels would give an empty buffer, and blits into nothing go
    // to the screen).
    static int32_t QuarterOf(int32_t size) { return size / 4 > 0 ? size / 4 : 1; }
    // The cone's offset in texture units at iteration i of a source edge.
    static float TapOffset(float spread, int32_t iteration, int32_t size);

private:
    void Render(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination, bool clampWrap);
    static KemraEngine::Material* MaterialFromText(covane::String* text);
    static void DestroyMaterial(KemraEngine::Material*& material, bool withShader);
};

// Brightens the picture: a full-screen grey quad drawn twice over it.
struct ColorBoostQuad : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ColorBoostQuad";
    static constexpr const char* kMenuPath = "Image Effects/Boost Colors";

    float boostIntensity;

    static KemraEngine::Material* boostMaterial;

    void Construct() { boostIntensity = 0.15f; }
    // The render message (after the camera has drawn).
    void DrawBoost();
};
