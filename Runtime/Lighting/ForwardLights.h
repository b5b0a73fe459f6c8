#pragma once

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"

// One object's lights for the forward passes: the main light of the base
// pass, the per-pixel lights of the additive passes, up to four vertex
// lights, and the rest folded into its harmonics.
struct ForwardLightsBlock
{
    static constexpr int kMaxVertexLights = 4;
    // Without a base pass an object takes up to eight vertex lights.
    static constexpr int kMaxVertexLightsWithoutBase = 8;

    SphericalHarmonicsL2 sh;
    const VisibleLight* mainLight = nullptr;
    int pixelLightCount = 0;
    int vertexLightCount = 0;
    float lastPixelLightFade = 1.0f;
    float lastVertexLightFade = 1.0f;
    // The per-pixel lights, then the vertex lights.
    dynamic_array<const VisibleLight*> lights{kMemTempAlloc};

    const VisibleLight* const* GetPixelLights() const { return lights.data(); }
    const VisibleLight* const* GetVertexLights() const { return lights.data() + pixelLightCount; }
};

// What the object's draw asks: flag bits, the quality level's per-pixel
// count and the ambient harmonics.
class Renderer;

struct ForwardLightsSettings
{
    enum
    {
        kLightmapped = 1,
        kNoForwardBase = 2,
        kNoPixelLights = 4,
        // The light-probe choice: the scene has probes to interpolate, and
        // renderers may name one probe by index.
        kProbesAvailable = 8,
        kProbeIndexAllowed = 16,
    };
    uint32_t flags = 0;
    int pixelLightCount = 4;
    const SphericalHarmonicsL2* ambient = nullptr;
    // The object's renderer component (null: none, no probes); its probe hint is updated.
    Renderer* renderer = nullptr;
};

// Assigns the object's ranked lights (most important first) into `block`.
// `offScreenLights` is the node's flag that some off-screen light touches it;
// `objectLayer` the renderer's layer, `bounds` its world bounds.
void BuildForwardLights(ForwardLightsBlock& block, const ObjectLightPair* ranked, int count, const VisibleLights& lights,
    int objectLayer, bool offScreenLights, const AABB& bounds, const ForwardLightsSettings& settings);
