#pragma once

#include "Game/Effects/ShaderEffectBase.h"

// The one-material image effects on the shader-effect base: each sets its
// values on the base's material and blits the camera's image through it.

// Each channel looked up in its own channel of a ramp texture.
struct ColorCorrectionRampEffect : ShaderEffectBase
{
    static constexpr const char* kScriptTypeName = "ColorCorrectionRampEffect";
    KemraEngine::Ref<KemraEngine::Texture> colorRamp;

    void Construct() {}
    void OnRenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};

// Black where the colour changes by more than the threshold to a neighbour.
struct EdgeDetectColorEffect : ShaderEffectBase
{
    static constexpr const char* kScriptTypeName = "EdgeDetectColorEffect";
    float edgeThreshold;

    void Construct() { edgeThreshold = 0.2f; }
    void OnRenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};

// The luminance looked up in a ramp texture, shifted by `rampShift`.
struct GrayscaleEffect : ShaderEffectBase
{
    static constexpr const char* kScriptTypeName = "GrayscaleEffect";
    KemraEngine::Ref<KemraEngine::Texture> colorRamp;
    float rampShift;

    void Construct() { rampShift = 0.0f; }
    void OnRenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};

// The luminance tinted brown.
struct SepiaToneEffect : ShaderEffectBase
{
    static constexpr const char* kScriptTypeName = "SepiaToneEffect";

    void Construct() {}
    void OnRenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};

// The picture turned about a centre, fully at the centre and not at all at
// the radius.
struct TwirlEffect : ShaderEffectBase
{
    static constexpr const char* kScriptTypeName = "TwirlEffect";
    KemraEngine::Vector2 distortRadius;
    float distortAngle;
    KemraEngine::Vector2 distortCenter;

    void Construct();
    void OnRenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};

// A whirl: the turn falls off with the square of the distance to the centre.
struct VortexEffect : ShaderEffectBase
{
    static constexpr const char* kScriptTypeName = "VortexEffect";
    KemraEngine::Vector2 distortRadius;
    float distortAngle;
    KemraEngine::Vector2 distortCenter;

    void Construct();
    void OnRenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};

// Trails: every frame is blended into a kept texture of the source's size.
struct MotionBlurEffect : ShaderEffectBase
{
    static constexpr const char* kScriptTypeName = "MotionBlurEffect";
    static constexpr float kMaxTrail = 0.92f;
    float trailAmount;
    bool extraSoftening;
    KemraEngine::Ref<KemraEngine::RenderTexture> accumulationTexture;

    void Construct() { trailAmount = 0.8f; }
    void Start();
    void OnDisable();
    void OnRenderImage(KemraEngine::RenderTexture* source, KemraEngine::RenderTexture* destination);
};

// Property names the shaders of these effects read.
namespace Game::Effects
{
constexpr const char* kRampTexture = "_RampTex";
constexpr const char* kRampOffset = "_RampOffset";
constexpr const char* kThreshold = "_Threshold";
constexpr const char* kAccumulation = "_AccumOrig";
}
