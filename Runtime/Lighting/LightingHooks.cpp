/*
 * Connects culling, the camera and the render node queue to the lighting code through three tables
 * of function pointers, installed and removed together. Much of the work concerns one light record
 * per drawn object: the caller asks for its size, has it built in its own memory, hands it back as
 * an untyped pointer for the base and additional light passes, and finally has it destroyed. The
 * other functions adapt calls for shadows, flares, skybox and reflection probes, mostly falling
 * back to defaults or leaving outputs alone when a manager is absent.
 */
#include "Runtime/Lighting/LightingHooks.h"

#include <algorithm>
#include <new>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraLightingHooks.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Graphics/RenderNodeQueueHooks.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Lighting/ForwardLights.h"
#include "Runtime/Lighting/LensFlareRenderer.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightPassSetup.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/ShadowMaps.h"
#include "Runtime/Lighting/SkyboxRenderer.h"

namespace
{
// The camera arrives as a plain Object, so its class is checked before the cast; for any other
// object the results stay as they were.
void SetupVisibleLightsForCamera(CullResults& results, Object& camera)
{
    if (camera.IsDerivedFromClassID(Camera::kClassID))
        SetupVisibleLightsAndShadows(results, static_cast<Camera&>(camera));
}

size_t ObjectLightRecordSize()
{
    return sizeof(ForwardLightsBlock);
}

// Constructs the record in place and returns its number of pixel lights. The memory must hold
// ObjectLightRecordSize bytes, be aligned for ForwardLightsBlock and contain no live record. A
// block is constructed even for an unknown node, so it still needs DestroyObjectLights.
int SetupObjectLights(const CullResults& results, int nodeIndex, uint32_t flags, int pixelLightCount, void* record)
{
    ForwardLightsBlock* block = new (record) ForwardLightsBlock();
    // A node that is none of the results' own (drawn by hand) has no lights.
    static const VisibleNode kUnlitNode{};
    const bool known = nodeIndex >= 0 && size_t(nodeIndex) < results.visibleNodes.size();
    const VisibleNode& node = known ? results.visibleNodes[size_t(nodeIndex)] : kUnlitNode;
    int first = 0, last = 0;
    // Offsets mark where each node's pairs begin, and the next entry marks where they end. With
    // offsets 0, 2, 5, node 1 gets first 2 and last 5, hence three pairs. A node without a
    // following entry keeps the empty range 0 to 0.
    if (known && size_t(nodeIndex) + 1 < results.objectLightOffsets.size())
    {
        first = results.objectLightOffsets[size_t(nodeIndex)];
        last = results.objectLightOffsets[size_t(nodeIndex) + 1];
    }
    ForwardLightsSettings settings;
    settings.pixelLightCount = pixelLightCount;
    // Only these three flags are taken from the caller; the probe flags are decided below from the
    // current lightmap settings.
    settings.flags = flags & (ForwardLightsSettings::kLightmapped | ForwardLightsSettings::kNoForwardBase |
                                 ForwardLightsSettings::kNoPixelLights);
    const RenderSettings* renderSettings = GetRenderSettings();
    SphericalHarmonicsL2 ambient;
    ambient.SetZero();
    if (renderSettings != nullptr)
        ambient = renderSettings->GetAmbientProbeInUse();
    // The settings point at a local, so they are good only until this function returns. Without
    // render settings the ambient light is zero.
    settings.ambient = &ambient;
    if (const LightmapSettings* lightmaps = GetLightmapSettings())
    {
        if (lightmaps->HasLightProbeTetrahedra())
            settings.flags |= ForwardLightsSettings::kProbesAvailable;
        if (lightmaps->HasLightProbes())
            settings.flags |= ForwardLightsSettings::kProbeIndexAllowed;
    }
    // Gives null when the node has no renderer or when its renderer is of another kind, so the
    // settings' renderer may be null.
    settings.renderer = dynamic_cast<Renderer*>(node.renderer);
    BuildForwardLights(*block, results.objectLightPairs.data() + first, last - first, results.visibleLights,
        node.renderer != nullptr ? int(node.renderer->GetLayer()) : 0, node.touchedByExtraLights != 0,
        node.transformInfo.worldAABB, settings);
    return block->pixelLightCount;
}

void RenderCameraFlares()
{
    GetLensFlareRenderer().RenderFlares();
}

// The outputs are written only when a probe is found; on false they keep the caller's values. The
// box is there because the lookup takes one, and its contents are dropped.
bool AnchorProbe(const Transform& anchor, int& probeIndex, int& importance)
{
    const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    AABB unused(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    const ReflectionProbeRecord* probe = registry != nullptr ? registry->GetAnchorProbe(&anchor, unused) : nullptr;
    if (probe == nullptr)
        return false;
    probeIndex = probe->index;
    importance = probe->importance;
    return true;
}

// Without a registry the output is left untouched, so the caller has to start it with sensible
// values. The sky's data is fetched first because the blend takes it as an input.
void RendererProbeBlend(const BaseRenderer& renderer, const AABB& bounds, RendererReflectionProbeData& out)
{
    const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    if (registry == nullptr)
        return;
    RendererReflectionProbeData sky;
    registry->CopySkyData(sky);
    registry->GetRendererProbeBlend(renderer.GetReflectionProbeUsage(), renderer.GetProbeAnchor().Dereference(), bounds,
        sky, out);
}

// Runs the destructors but frees no memory, which stays the caller's. A slot with a negative entry
// in additional is skipped, so it must not hold a constructed record. The stride is in bytes and
// advances past skipped slots too, keeping slot and entry in step.
void DestroyObjectLights(void* block, size_t stride, const int32_t* additional, size_t count)
{
    char* record = static_cast<char*>(block);
    for (size_t i = 0; i < count; ++i, record += stride)
        if (additional[i] >= 0)
            reinterpret_cast<ForwardLightsBlock*>(record)->~ForwardLightsBlock();
}

// Besides setting up the pass, copies the record's harmonics out as a flat array: nine
// coefficients for each of three colour channels, 27 floats.
void SetupForwardBaseLightsForRecord(const void* record, ShaderPassContext& context, float outHarmonics[27])
{
    const ForwardLightsBlock& block = *static_cast<const ForwardLightsBlock*>(record);
    SetupForwardBaseLights(block, context);
    std::copy(block.sh.sh, block.sh.sh + SphericalHarmonicsL2::kFloatCount, outHarmonics);
}

void SetupForwardAddLightForRecord(const void* record, int lightIndex, ShaderPassContext& context)
{
    const ForwardLightsBlock& block = *static_cast<const ForwardLightsBlock*>(record);
    // An index outside the record's pixel lights leaves the context unchanged.
    if (lightIndex < 0 || lightIndex >= block.pixelLightCount)
        return;
    // Only the last pixel light is faded. With three pixel lights, 0 and 1 get 1.0 and light 2
    // gets lastPixelLightFade.
    const float fade = lightIndex == block.pixelLightCount - 1 ? block.lastPixelLightFade : 1.0f;
    SetupForwardLight(LightDataOf(*block.GetPixelLights()[lightIndex]), fade, context);
}

void SetupDeferredLight(const VisibleLight& light, ShaderPassContext& context)
{
    SetupForwardLight(LightDataOf(light), 1.0f, context);
}

void DeferredLightingValuesOf(const Camera& camera, DeferredLightingValues& out)
{
    float shadowDistance = 0.0f, fadeDistance = 0.0f;
    // Must come first: it fills in the two distances from which the next call computes the fade
    // parameters.
    GetShadowFadeCenterAndType(camera, out.shadowFadeCenterAndType, shadowDistance, fadeDistance);
    CalculateShadowFadeParams(camera.GetFar(), 1.0f, shadowDistance, fadeDistance, out.shadowFade);
    const RenderSettings* settings = GetRenderSettings();
    out.ambient = settings != nullptr ? settings->GetAmbientSkyColorWithIntensity() : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
}

// Probes are appended to whatever the list already holds. Without a registry neither the list nor
// the sky entry is written.
void DeferredReflectionProbesOf(dynamic_array<DeferredReflectionProbe>& out, RendererReflectionProbeData::Entry& sky)
{
    const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    if (registry == nullptr)
        return;
    RendererReflectionProbeData skyData;
    registry->CopySkyData(skyData);
    sky = skyData.entries[0];
    const std::vector<AABB>& bounds = registry->GetCubeProbeBounds();
    const std::vector<CubeProbeData>& probes = registry->GetCubeProbeData();
    // Bounds and data are parallel arrays matched by index; stopping at the shorter one keeps both
    // reads in range.
    for (size_t i = 0; i < probes.size() && i < bounds.size(); ++i)
    {
        DeferredReflectionProbe probe;
        probe.entry.center = bounds[i].m_Center;
        probe.entry.extent = bounds[i].m_Extent;
        probe.entry.textureID = probes[i].textureID;
        probe.entry.hdr = probes[i].hdr;
        probe.entry.position = probes[i].position;
        probe.entry.boxProjection = probes[i].boxProjection;
        probe.importance = probes[i].importance;
        probe.blendDistance = probes[i].blendDistance;
        out.push_back(probe);
    }
}

// These tables have static storage, so the pointers handed out at installation stay valid while
// the program runs.
const RenderNodeQueueHooks kRenderNodeQueueHooks = {&AnchorProbe};
const SceneCullingHooks kSceneCullingHooks = {&SetupVisibleLightsForCamera, nullptr};
// Entries are matched to the struct's members by position, so their order must follow its
// declaration.
const CameraLightingHooks kCameraLightingHooks = {&RenderCameraSkybox, &ObjectLightRecordSize, &SetupObjectLights,
    &DestroyObjectLights, &SetupForwardBaseLightsForRecord, &SetupForwardAddLightForRecord,
    &PrepareShadowMaps, &CreateShadowMapTexture, &RenderScreenSpaceShadows, &RenderCameraFlares,
    &RendererProbeBlend, &SetupDeferredLight, &DeferredLightingValuesOf,
    &DeferredReflectionProbesOf};
}

void InstallLightingHooks()
{
    SetSceneCullingHooks(&kSceneCullingHooks);
    SetCameraLightingHooks(&kCameraLightingHooks);
    SetRenderNodeQueueHooks(&kRenderNodeQueueHooks);
}

// Clears all three tables, so that none of the functions above stays reachable through them.
void UninstallLightingHooks()
{
    SetSceneCullingHooks(nullptr);
    SetCameraLightingHooks(nullptr);
    SetRenderNodeQueueHooks(nullptr);
}
