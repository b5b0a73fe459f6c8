#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Camera/ReflectionProbeData.h"

class AABB;
class BaseRenderer;
class Camera;
class MinMaxAABB;
class RenderTexture;
struct CachedShadowMap;
struct CullResults;
struct RendererReflectionProbeData;
struct ShadowMapJobHeader;
struct VisibleLight;
struct ShaderPassContext;
struct VisibleNode;

// One cube reflection probe of the frame as the deferred reflections draw
// it: its box (centre and half size), cube map, decode values, position and
// box projection, then its importance and the distance it blends over.
struct DeferredReflectionProbe
{
    RendererReflectionProbeData::Entry entry;
    int importance = 0;
    float blendDistance = 0.0f;
};

// The camera-wide values the deferred paths' shaders read before any light
// is set up: where shadows fade out, the full-strength fade vector (x, the
// shadow's darkness, is 0 without a light) and the ambient colour.
struct DeferredLightingValues
{
    // Fade centre (xyz) and type (w: 1 a sphere, 0 the camera distance).
    Vector4f shadowFadeCenterAndType = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    Vector4f shadowFade = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    // The render settings' ambient colour times its intensity, as stored (gamma).
    ColorRGBAf ambient = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
};

// What the lighting module draws and sets up for a camera's render. Null
// members: no skybox is drawn (the clear colour shows), objects have no
// light records, base passes draw without lights and no additive pass is
// used.
//
// The forward loop keeps one light record per node, all in one block it
// allocates (objectLightRecordSize bytes each, 16-byte aligned), built by
// setupObjectLights and destroyed by destroyObjectLights, all in one call,
// before the block is freed. The records stay untouched between the two
// calls.
struct CameraLightingHooks
{
    // Draws `camera`'s skybox, between the camera's skybox events.
    void (*renderSkybox)(Camera& camera);
    size_t (*objectLightRecordSize)();
    // Builds the record of `nodeIndex` (an index into the results' visible
    // nodes; any other index has no lights) in the memory at `record` and
    // answers its additional lights: the per-pixel lights beyond the main
    // light, one additive pass each.
    // flags: bit 0 static lightmap, bit 1 vertex-lit subshader, bit 2 a
    // subshader without per-pixel lights.
    int (*setupObjectLights)(const CullResults& results, int nodeIndex, uint32_t flags, int pixelLightCount,
        void* record);
    // Destroys the built records of a block of `count` records `stride`
    // bytes apart: record i was built when `additional[i]` (its answer, 0
    // for a negative one) is not negative. One call per block: a call per
    // record would cost the loop as much as the records' own set-up.
    void (*destroyObjectLights)(void* block, size_t stride, const int32_t* additional, size_t count);
    // Before a forward base pass: the main light and vertex lights; the
    // object's harmonics (ambient and the lights folded in, 27
    // coefficients) go to `outHarmonics` for the loop to send.
    void (*setupForwardBaseLights)(const void* record, ShaderPassContext& context, float outHarmonics[27]);
    // Before additive pass `lightIndex` (0 .. the additional light count - 1): the
    // light's constants, keywords and light texture, scaled by its fade (1,
    // or the record's last-light fade for the last light).
    void (*setupForwardAddLight)(const void* record, int lightIndex, ShaderPassContext& context);

    // The shadow pass of one shadow-casting light, before the opaque pass:
    // prepareShadowMaps answers the light's prepared map (its matrices in a
    // job) or null when the light renders without shadows this frame;
    // createShadowMapTexture draws the casters into a pooled map, fills
    // `out` and lets the header go (null: no map, and no header left).
    ShadowMapJobHeader* (*prepareShadowMaps)(CullResults& results, const VisibleLight& light,
        const MinMaxAABB& receiverBounds);
    RenderTexture* (*createShadowMapTexture)(ShadowMapJobHeader* header, ShaderPassContext& context,
        CachedShadowMap& out);
    // A directional light's cascaded map collected into a screen-sized
    // shadow texture (which replaces the map in `inOut`); null leaves the map.
    RenderTexture* (*renderScreenSpaceShadows)(Camera& camera, const VisibleLight& light, CachedShadowMap& inOut,
        ShaderPassContext& context);
    // The lens flares of the render manager's current camera, after its
    // scene and before its image effects; called only for a camera with an
    // enabled flare layer.
    void (*renderFlares)();
    // The renderer's two reflection probes and their blend (else the sky
    // reflection) for its world bounds, before its base pass.
    void (*rendererProbeBlend)(const BaseRenderer& renderer, const AABB& bounds, RendererReflectionProbeData& out);
    // Before a deferred light volume: the light's constants, keywords and
    // light texture, as its forward additive pass takes them (null: the
    // deferred paths draw no lights).
    void (*setupDeferredLight)(const VisibleLight& light, ShaderPassContext& context);
    // Before a deferred camera's geometry (null: those values stay as they were).
    void (*deferredLightingValues)(const Camera& camera, DeferredLightingValues& out);
    // The frame's cube reflection probes (appended to `out`) and the sky
    // reflection, for the deferred reflections (null: the sky and probes
    // reflect nothing).
    void (*deferredReflectionProbes)(dynamic_array<DeferredReflectionProbe>& out, RendererReflectionProbeData::Entry& sky);
};
void SetCameraLightingHooks(const CameraLightingHooks* hooks);
const CameraLightingHooks& GetCameraLightingHooks();
