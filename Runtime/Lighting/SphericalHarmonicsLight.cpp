/*
 * Turns one light into a directional contribution to an object's spherical harmonics. The node
 * overload forwards its bounds to the other, which chooses the direction, dims any non-directional
 * light by distance, then applies the weight.
 */
#include "Runtime/Lighting/SphericalHarmonicsLight.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Graphics/RenderNodeQueue.h"

namespace
{
constexpr int kDirectionalLight = 1;

ColorRGBAf Scaled(const ColorRGBAf& color, float factor)
{
    return ColorRGBAf(color.r * factor, color.g * factor, color.b * factor, color.a * factor);
}
}

void AddLightToSH(const RenderNodeQueueEntry& node, const LightSHRecord& light, SphericalHarmonicsL2& sh, float weight)
{
    AddLightToSH(node.worldBounds.m_Center, node.worldBounds.m_Extent, light, sh, weight);
}

void AddLightToSH(const Vector3f& center, const Vector3f& extent, const LightSHRecord& light, SphericalHarmonicsL2& sh,
    float weight)
{
    Vector3f direction;
    ColorRGBAf color = light.linearColor;
    if (light.type == kDirectionalLight)
    {
        direction = -light.forward;
    }
    else
    {
        const Vector3f toLight = light.position - center;
        const float distance = Magnitude(toLight);
        // A light at the bounds centre has no direction to normalise, so it gets a zero vector
        // instead of a division by zero.
        direction = distance > 0.00001f ? toLight / distance : Vector3f(0.0f, 0.0f, 0.0f);
        const float extentSquared = SqrMagnitude(extent);
        const float rangeSquared = light.range * light.range;
        const float s = std::max(distance * distance, extentSquared);
        // For range 10 and s = 25 this is 1 / (1 + 25 * 25 / 100) = 0.138; at s = 100 it is 1/26,
        // not zero.
        float attenuation = 1.0f / (1.0f + 25.0f * s / rangeSquared);
        // A light whose range does not even cover the bounds reaches only part of the object.
        if (rangeSquared < extentSquared)
            attenuation *= rangeSquared / extentSquared;
        color = Scaled(color, attenuation);
    }
    sh.AddDirectionalLight(direction, Scaled(color, weight));
}
