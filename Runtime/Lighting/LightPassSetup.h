#pragma once

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Lighting/Light.h"

class GfxDevice;
struct ForwardLightsBlock;
struct ShaderPassContext;

// Puts a light into the device's built-in light constants and the pass's
// keywords and light texture before a pass is drawn for it.

// Light-type keywords of the pass keyword set, and the vertex-light one.
enum LightKeyword
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordDirectionalCookie = 2,
    kKeywordPoint = 3,
    kKeywordPointCookie = 4,
    kKeywordVertexLightOn = 24
};

// 1 / (1 + 25 d² / range²); 0 for a light of no range, which lights nothing.
float LightAttenuationAtDistance(float squaredDistance, float range);

void SetupLightKeywords(const SharedLightData& light, ShaderPassContext& context);
// "_LightColor0" (times `scale`) and "_LightTexture0".
void SetupLightTexture(const SharedLightData& light, float scale, ShaderPassContext& context);
// World to the light's cookie or attenuation space; left alone where the
// light has none.
void ComputeLightMatrix(const SharedLightData& light, Matrix4x4f& inOutMatrix);
// Everything for one per-pixel light pass.
void SetupForwardLight(const SharedLightData& light, float scale, ShaderPassContext& context);
// The base pass: the main light and up to four packed vertex lights.
void SetupForwardBaseLights(const ForwardLightsBlock& block, ShaderPassContext& context);
// Up to eight vertex lights in view space.
void SetupVertexLights(int count, const VertexLightData* lights, ShaderPassContext& context);
void SetupVertexLightsForObject(int count, const VisibleLight* const* lights, ShaderPassContext& context);

// `rect` is viewport-normalised; the pixel rectangle is offset by the
// viewport's origin unless `noOffset`.
void SetLightScissorRect(const Rectf& rect, const Rectf& viewport, bool noOffset, GfxDevice& device);
void SetLightScissorEnabled(bool enable, const Rectf& rect, const Rectf& viewport, GfxDevice& device);
