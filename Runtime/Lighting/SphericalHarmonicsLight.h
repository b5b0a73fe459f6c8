#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"

struct RenderNodeQueueEntry;

// What adding a light to an object's harmonics reads of the light: the light
// component fills it from its shared settings.
struct LightSHRecord
{
    // 0 spot, 1 directional, 2 point, 3 area.
    int type = 1;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    // The light's forward (z) axis in world space.
    Vector3f forward = Vector3f(0.0f, 0.0f, 1.0f);
    float range = 10.0f;
    ColorRGBAf linearColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
};

// Adds one light, times `weight`, to the harmonics of a render node: a
// directional light from its back direction; a spot or point light from the
// direction to it, attenuated by its distance to the node's bounds centre but
// never by less than the bounds' half-diagonal, so a light inside a large
// object does not blow up.
void AddLightToSH(const RenderNodeQueueEntry& node, const LightSHRecord& light, SphericalHarmonicsL2& sh, float weight);
// The same for a node given by its bounds' centre and extent.
void AddLightToSH(const Vector3f& center, const Vector3f& extent, const LightSHRecord& light, SphericalHarmonicsL2& sh,
    float weight);
