#pragma once

#include <cstdint>

#include "Platform/Enlighten/LightRecords.h"
#include "Runtime/Core/Hash128.h"

class Light;
class Material;
struct GISettings;
class RenderSettings;

// The constant that closes every non-zero environment hash.
constexpr uint32_t kEnvironmentHashClosingConstant = 0x0C02C18A;
constexpr int kEnvironmentResolution = 8;

// value × 1000 + 0.5 as a 32-bit integer, saturated to the 32-bit range
// (NaN gives 0): a far-away light must hash without undefined behaviour.
int32_t QuantiseForHash(float value);

// A light takes part unless it is persistent, disabled, inactive, an area
// light or lightmapped in a mode outside `mask` (4 with real-time GI, else 0).
bool LightTakesPartInGI(const Light& light, int mask);
Hash128 ComputeLightHash(const Light& light);
// Fills the solver's description: false when the light has no GI effect
// (a type the solver lacks, or bounce intensity 0). The falloff table is
// copied into the record.
bool ConvertLightForSolver(const Light& light, const Hash128& hash, const Enlighten::LightFalloffTable& falloff,
    Enlighten::LightRecord& record);
// The spot cone: the outer angle in radians and the inner one,
// 2 atan(0.71875 tan(outer / 2)), in double precision.
void SpotLightAngles(float spotAngleDegrees, float& outer, float& inner);
// Thirteen samples of the light attenuation curve.
void FillLightFalloffTable(Enlighten::LightFalloffTable& table);

// Order-independent: one hash per saved property from zero (textures: name
// and scale-offset; floats: name and value; colours: name and four floats),
// sorted and chained from zero, then the lightmap flags and the keyword text.
Hash128 ComputeMaterialContentHash(const Material& material);
// The sun's direction (its rotation applied to (0, 0, -1); that vector
// without a sun) quantised and hashed from zero, then that hash hashed with
// the material's content hash as both seeds.
Hash128 ComputeSkyboxHash(const Material& skybox, const Light* sun);

// The environment's content hash: zero when it does not take part.
Hash128 GetEnvironmentHash(const GISettings* settings, const RenderSettings* render, int colorSpace);
// 6 faces (+X, -X, +Y, -Y, +Z, -Z) × n × n RGBA linear floats; a skybox
// material is captured on the device. False when that capture fails, and
// the caller clears the solver's environment for that hash.
bool FillEnvironment(const RenderSettings& render, int resolution, float* buffer);
