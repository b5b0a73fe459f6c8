#pragma once

#include <cstdint>

#include "Platform/Enlighten/RadiosityData.h"

namespace Enlighten
{
// Falloff over the normalised distance d = distance / range: two header
// words (0), then the value at each of the 13 sample distances below;
// linear in between, the first value before the first sample, 0 past 1.
struct LightFalloffTable
{
    static constexpr int kSampleCount = 13;
    static const float kSampleDistances[kSampleCount];
    float header[2] = {0.0f, 0.0f};
    float values[kSampleCount] = {};

    float Evaluate(float normalisedDistance) const;
};

enum LightKind
{
    kSpotLight = 0,
    kPointLight = 1,
    kDirectionalLight = 2,
};

// One light of the solver, known by its content hash. `direction` is where
// the light shines (spot and directional); angles in radians.
struct LightRecord
{
    int32_t kind = kPointLight;
    GeoGuid id{};
    float colour[4] = {};
    float position[4] = {0, 0, 0, 1};
    float direction[4] = {0, 0, 1, 0};
    float range = 10.0f;
    float outerAngle = 0.0f;
    float innerAngle = 0.0f;
    LightFalloffTable falloff;
};

// The light's irradiance at a point with a normal (no shadows), RGB into `result`.
void EvaluateLight(const LightRecord& light, const float position[3], const float normal[3], float result[3]);
}  // namespace Enlighten
