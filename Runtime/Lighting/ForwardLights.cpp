/*
 * Splits one object's ranked lights into a main light, per-pixel lights, vertex lights and a
 * remainder folded into harmonics. BuildForwardLights picks the main light, walks the ranking once
 * to fill the slots, and then softens the places where a light passes from one kind to the next.
 * The fades compare neighbouring ratings, so the input must already be sorted by falling
 * importance. The block keeps pointers into the visible-light list, which has to stay unchanged
 * while the block is in use.
 */
#include "Runtime/Lighting/ForwardLights.h"

#include <algorithm>

#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/SphericalHarmonicsLight.h"

namespace
{
// Ratings this far apart belong to an important and an ordinary light: no
// fade is drawn across them.
constexpr float kImportanceGap = 1000.0f;

LightSHRecord SHRecordOf(const VisibleLight& record)
{
    const SharedLightData& light = LightDataOf(record);
    LightSHRecord sh;
    sh.type = light.m_Type;
    sh.position = light.GetWorldPosition();
    sh.forward = light.GetForwardAxis();
    sh.range = light.m_Range;
    sh.linearColor = light.m_ColorLinear;
    return sh;
}

float Fade(const ObjectLightPair* ranked, int p)
{
    // Tells how far a rating stands above its lower neighbour, relative to the gap between both
    // neighbours: 10, 6 and 2 give 4 / 8.001, about 0.5. It nears 0 as the light is about to lose
    // its place, which hides the switch. The 0.001 keeps three equal ratings from dividing by
    // zero.
    return std::clamp((ranked[p].importance - ranked[p + 1].importance) /
                          (ranked[p - 1].importance - ranked[p + 1].importance + 0.001f),
        0.0f, 1.0f);
}

bool HasFadeNeighbours(const ObjectLightPair* ranked, int count, int p)
{
    // The position needs a light on both sides, or Fade would read outside the list.
    return p > 0 && p + 1 < count && ranked[p - 1].importance - ranked[p + 1].importance < kImportanceGap;
}
}

void BuildForwardLights(ForwardLightsBlock& block, const ObjectLightPair* rankedIn, int countIn,
    const VisibleLights& lights, int objectLayer, bool offScreenLights, const AABB& bounds,
    const ForwardLightsSettings& settings)
{
    const uint32_t flags = settings.flags;
    const bool usesProbes = settings.renderer != nullptr &&
        UsesLightProbes(*settings.renderer, (flags & ForwardLightsSettings::kProbesAvailable) != 0,
            (flags & ForwardLightsSettings::kProbeIndexAllowed) != 0);
    dynamic_array<ObjectLightPair> kept(kMemTempAlloc);
    const ObjectLightPair* ranked = rankedIn;
    int count = countIn;
    if ((flags & ForwardLightsSettings::kNoForwardBase) == 0 && offScreenLights)
    {
        // Filtering before the slots are filled keeps the remaining lights adjacent in the
        // ranking, as the fade needs.
        for (int i = 0; i < countIn; ++i)
            if (!lights.lights[size_t(rankedIn[i].lightIndex)].offScreen)
                kept.push_back(rankedIn[i]);
        ranked = kept.data();
        count = int(kept.size());
    }
    block.mainLight = nullptr;
    block.pixelLightCount = 0;
    block.vertexLightCount = 0;
    block.lastPixelLightFade = 1.0f;
    block.lastVertexLightFade = 1.0f;
    block.lights.clear();
    auto record = [&](int i) -> const VisibleLight& { return lights.lights[size_t(ranked[i].lightIndex)]; };

    if ((flags & ForwardLightsSettings::kNoForwardBase) != 0)
    {
        block.sh.SetZero();
        const int n = std::min(count, ForwardLightsBlock::kMaxVertexLightsWithoutBase);
        for (int i = 0; i < n; ++i)
            block.lights.push_back(&record(i));
        block.vertexLightCount = n;
        return;
    }

    const uint32_t layerBit = 1u << (uint32_t(objectLayer) & 31u);
    if (lights.hasMainLight && !lights.lights.empty())
    {
        const VisibleLight& first = lights.lights[0];
        if ((first.cullingMask & layerBit) != 0 && !first.hasCookie && !(usesProbes && first.bakeState == 1))
            block.mainLight = &first;
    }
    // With probes the ambient term is left out here, and the probe's harmonics are added at the
    // end instead.
    if (usesProbes || settings.ambient == nullptr)
        block.sh.SetZero();
    else
        block.sh = *settings.ambient;

    const bool lightmapped = (flags & ForwardLightsSettings::kLightmapped) != 0;
    // The per-pixel lights go straight into the block; the vertex lights
    // (at most four, one more while a fade pushes one in) follow them.
    const VisibleLight* vertex[ForwardLightsBlock::kMaxVertexLights + 1];
    int vertexCount = 0;
    int pixelCount = 0;
    int fadePosition = -1;
    for (int i = 0; i < count; ++i)
    {
        const VisibleLight& light = record(i);
        const bool lightmappedRealtime = lightmapped && light.bakeState == 0;
        if (&light == &lights.lights[0] && block.mainLight != nullptr && !lightmappedRealtime)
            continue;
        if (block.mainLight == nullptr && light.renderMode != kLightRenderNotImportant &&
            light.type == kLightDirectional && !lightmappedRealtime && !light.hasCookie)
        {
            block.mainLight = &light;
            continue;
        }
        // Important lights ignore the limit but still use it up: with a limit of 2, two important
        // lights leave no pixel slot for a later automatic one.
        const bool wantsPixel = light.renderMode == kLightRenderImportant ||
            (light.renderMode == kLightRenderAuto && pixelCount < settings.pixelLightCount);
        if (wantsPixel && (flags & ForwardLightsSettings::kNoPixelLights) == 0)
        {
            block.lights.push_back(&light);
            ++pixelCount;
            // Only an automatic light in the last slot fades, since an important one keeps its
            // per-pixel place whatever its rank.
            if (pixelCount == settings.pixelLightCount && light.renderMode == kLightRenderAuto)
                fadePosition = i;
        }
        else if (!lightmapped)
        {
            // Directional lights and those beyond the fourth vertex slot go into the harmonics at
            // full weight.
            if (light.type == kLightDirectional || vertexCount >= ForwardLightsBlock::kMaxVertexLights)
                AddLightToSH(bounds.m_Center, bounds.m_Extent, SHRecordOf(light), block.sh, 1.0f);
            else
                vertex[vertexCount++] = &light;
        }
    }

    bool pushedOut = false;
    if (fadePosition >= 0 && HasFadeNeighbours(ranked, count, fadePosition))
    {
        const float fade = Fade(ranked, fadePosition);
        block.lastPixelLightFade = fade;
        const VisibleLight& light = record(fadePosition);
        if (!lightmapped)
        {
            // The harmonics take the share the pixel light gives up: a fade of 0.3 puts 0.7 here.
            if (light.type == kLightDirectional)
                AddLightToSH(bounds.m_Center, bounds.m_Extent, SHRecordOf(light), block.sh, 1.0f - fade);
            else
            {
                // Moves the entries up by one, from the back because the ranges overlap; the
                // array's fifth element gives room when four are already there.
                std::copy_backward(vertex, vertex + vertexCount, vertex + vertexCount + 1);
                vertex[0] = &light;
                if (++vertexCount > ForwardLightsBlock::kMaxVertexLights)
                {
                    --vertexCount;
                    pushedOut = true;
                }
            }
        }
    }
    if (vertexCount > 0)
    {
        const int q = pixelCount + vertexCount - 1 - (pushedOut ? 1 : 0);
        if (HasFadeNeighbours(ranked, count, q))
            block.lastVertexLightFade = Fade(ranked, q);
    }
    block.pixelLightCount = pixelCount;
    block.vertexLightCount = vertexCount;
    // Appended after the pixel lights because GetVertexLights starts reading at pixelLightCount.
    for (int i = 0; i < vertexCount; ++i)
        block.lights.push_back(vertex[i]);
    SphericalHarmonicsL2 probe;
    if (usesProbes && GetRendererLightProbeSH(*settings.renderer, bounds.m_Center, probe))
        block.sh += probe;
}
