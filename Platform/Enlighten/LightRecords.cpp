/*
 * Works out how much light one record throws on a point. EvaluateLight finds the direction to the
 * light, an attenuation from the falloff table and, for spots, the cone, then scales the colour by
 * these and by the cosine with the normal. Directional lights skip position, range and falloff.
 */
#include "Platform/Enlighten/LightRecords.h"

#include <cmath>

namespace Enlighten
{
const float LightFalloffTable::kSampleDistances[kSampleCount] = {0.681385f, 0.534522f, 0.443203f, 0.377964f,
    0.327327f, 0.285714f, 0.25f, 0.218218f, 0.188982f, 0.161165f, 0.133631f, 0.104828f, 0.071429f};

float LightFalloffTable::Evaluate(float d) const
{
    // The samples fall from 0.68 to 0.07: walk them from the nearest.
    if (d >= 1.0f)
        return 0.0f;
    if (d <= kSampleDistances[kSampleCount - 1])
        return values[kSampleCount - 1];
    if (d >= kSampleDistances[0])
    {
        // Beyond the farthest sample the value fades linearly to 0 at the range: at d = 0.84, t is
        // about 0.5, so half of values[0] remains.
        const float t = (d - kSampleDistances[0]) / (1.0f - kSampleDistances[0]);
        return values[0] * (1.0f - t);
    }
    // For d = 0.3 the walk stops at i = 5, between 0.285714 and 0.327327, with t about 0.34.
    for (int i = kSampleCount - 1; i > 0; --i)
    {
        const float near = kSampleDistances[i], far = kSampleDistances[i - 1];
        if (d <= far)
        {
            const float t = (d - near) / (far - near);
            return values[i] + (values[i - 1] - values[i]) * t;
        }
    }
    return 0.0f;
}

void EvaluateLight(const LightRecord& light, const float position[3], const float normal[3], float result[3])
{
    float toLight[3];
    float attenuation = 1.0f;
    if (light.kind == kDirectionalLight)
    {
        for (int k = 0; k < 3; ++k)
            toLight[k] = -light.direction[k];
    }
    else
    {
        for (int k = 0; k < 3; ++k)
            toLight[k] = light.position[k] - position[k];
        const float distance = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
        // Keeps the divisions by distance and range below from dividing by zero.
        if (distance <= 0.0f || light.range <= 0.0f)
        {
            result[0] = result[1] = result[2] = 0.0f;
            return;
        }
        for (float& v : toLight)
            v /= distance;
        attenuation = light.falloff.Evaluate(distance / light.range);
        if (light.kind == kSpotLight)
        {
            // toLight points at the light and direction away from it, hence the minus: with a unit
            // direction, a point on the axis gives 1.
            const float cosAngle = -(toLight[0] * light.direction[0] + toLight[1] * light.direction[1] +
                                     toLight[2] * light.direction[2]);
            const float cosOuter = std::cos(light.outerAngle * 0.5f), cosInner = std::cos(light.innerAngle * 0.5f);
            // With cosOuter 0.5 and cosInner 0.9, a cosAngle of 0.7 gives 0.5. When the inner cone
            // is not narrower than the outer, the edge is hard: 0 or 1.
            float cone = cosInner > cosOuter ? (cosAngle - cosOuter) / (cosInner - cosOuter) : (cosAngle >= cosOuter);
            cone = cone < 0.0f ? 0.0f : cone > 1.0f ? 1.0f : cone;
            attenuation *= cone;
        }
    }
    float lambert = normal[0] * toLight[0] + normal[1] * toLight[1] + normal[2] * toLight[2];
    lambert = lambert > 0.0f ? lambert : 0.0f;
    for (int k = 0; k < 3; ++k)
        result[k] = light.colour[k] * attenuation * lambert;
}
}  // namespace Enlighten
