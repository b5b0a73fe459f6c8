#pragma once

#include <cstdint>

#include "Runtime/Camera/RenderLoop.h"

struct DeferredLightingValues;
struct LayerStencilTable;
struct ShaderPassContext;
class Camera;
class Material;
class RenderTexture;
class Shader;
struct Vector4f;

constexpr int kGBufferCount = 4;
// The render-loop slots the G-buffers are registered in: 10 to 13.
constexpr int kGBufferFirstSlot = 10;

// Where the G-buffers come from: a temporary of the camera's full size, no
// depth buffer, of `format` and `readWrite`; null on failure. The default
// asks the temporary pool.
typedef RenderTexture* (*GBufferTextureSource)(int format, int readWrite);
RenderTexture* GetPooledGBufferTexture(int format, int readWrite);

// The four G-buffers of a deferred shading frame, created at once, named
// "Deferred GBuffer", point-filtered and registered in the loop's slots 10 to
// 13: 0 and 1 of format 0 (sRGB in linear colour space unless the device asks
// for linear G-buffers), 2 and 3 of format 8 when the device supports it,
// else 0, linear. In HDR the camera's current target is G-buffer 3 (the
// lighting buffer), registered as borrowed so that the loop never gives it to
// the pool. When any cannot be had, the others go back, no slot is filled,
// the camera logs one warning and false tells the caller to draw its opaque
// nodes forward.
bool GetGBufferTextures(RenderLoop& loop, bool hdr, RenderTexture* (&gbuffers)[kGBufferCount],
    GBufferTextureSource source = &GetPooledGBufferTexture);

// The deferred shading material (pass 0 lights a volume, pass 1 brings the
// lighting buffer to the camera's target): the graphics settings' custom
// shader, else the built-in "Hidden/Internal-DeferredShading"; made once.
// Null when neither can be had.
Material* GetDeferredShadingMaterial();

// The render-path group of deferred shading subshaders.
constexpr int kDeferredShadingGroup = 4;

// The stencil reference a node's G-buffer passes write: 0x80 for drawn,
// 0x40 more unless lightmapped or lit by probes, 0x20 beyond the shadow
// distance, and the bit of its layer in the table.
uint32_t GBufferStencilReference(bool lightmappedOrProbeLit, bool withinShadowRange, int layer,
    const LayerStencilTable& table);

// Draws the camera's opaque nodes with deferred shading: their deferred
// passes into the G-buffers, every visible light added into the lighting
// buffer, and the lit picture brought to the camera's target where objects
// were drawn. Nodes whose shader has no deferred subshader go to
// `leftoverNodes`, which the caller draws forward afterwards; when the
// G-buffers cannot be had, all of them. Without the deferred shading
// material (or an intermediate target to draw into) nothing is drawn and
// false asks the caller to draw every opaque node forward. The depth of the
// frame is resolved into `outDepthTexture` where the device can.
bool DoDeferredShadingRenderLoop(RenderLoop& loop, dynamic_array<RenderNode>& opaqueNodes,
    dynamic_array<RenderNode>& leftoverNodes, RenderTexture*& outDepthTexture, bool& outDepthIsResolved);

// One geometry pass of the deferred paths over the sorted nodes into the
// active targets: each node's passes of `lightMode` in its subshader for
// `pathGroup` (the node's own when it has one), stencil-marked as
// GBufferStencilReference says; a node without such a subshader is copied to
// `leftovers`. `lightmapsAndProbes`: the lightmap keywords, scale-offsets and
// ambient harmonics are set too.
struct DeferredGeometryPass
{
    int lightMode;
    int pathGroup;
    bool lightmapsAndProbes;
    // Whether the passes write the stencil bits (the final pass of the legacy
    // path draws over them), and the camera events around the walk.
    bool writeStencil = true;
    int eventBefore = 4;
    int eventAfter = 5;
};
void RenderDeferredGeometryPass(RenderLoop& loop, dynamic_array<RenderNode>& nodes, const dynamic_array<uint32_t>& order,
    const LayerStencilTable& table, dynamic_array<RenderNode>& leftovers, const DeferredGeometryPass& setup);

// The objects a deferred loop left for the forward pass, drawn into the
// camera target's depth before it is resolved, so that the depth texture
// holds them too; when the camera asks for a depth texture, or its main
// directional light casts shadows, on devices with depth textures. All of
// them when the camera asks for the texture, else only the shadow receivers
// (the screen-space shadows need no other); each through its shader's
// shadow-caster pass. `colour` is a surface of the loop's own, where the
// pass's colour writes land unseen.
void RenderLeftoverDepthIfNeeded(RenderLoop& loop, const dynamic_array<RenderNode>& leftovers,
    RenderTexture* colourTexture, RenderTexture* cameraTarget, ShaderPassContext& context);

// The camera target's depth resolved into a "Deferred Depth" texture in slot
// 5, on the OpenGL ES 3 and desktop kinds (whose depth buffer cannot be read
// directly); null elsewhere or when the pool refuses.
RenderTexture* ResolveDeferredDepth(RenderLoop& loop, RenderTexture* cameraTarget);

// The layer stencil table of the camera's visible lights.
void BuildDeferredStencilTable(const RenderLoop& loop, LayerStencilTable& table);

// A built-in shader of the deferred paths: by its shader name, else the
// built-in resource of that file name; null when neither is there.
Shader* FindBuiltinLightingShader(const char* shaderName, const char* resourceName);

// The objects drawn forward after a deferred loop, drawn into its
// depth-normals texture (over the camera target's depth) with the forward
// texture's replacement shader, so the texture holds every opaque object.
// Nothing without leftovers, a texture or that shader.
void RenderLeftoverDepthNormals(RenderLoop& loop, const dynamic_array<RenderNode>& leftovers, RenderTexture* depthNormals,
    RenderTexture* cameraTarget, ShaderPassContext& context);

// The camera's shadow fade centre and ambient colour (linear in linear colour
// space) as built-in values, from the lighting module; false, and nothing
// sent, without it. The caller sends the fade vector when its passes need it.
bool SendDeferredLightingValues(const Camera& camera, DeferredLightingValues& out);
void SendLightmapFade(const Vector4f& fade);

// The camera's depth-texture mode bit that asks for a depth-normals texture.
constexpr int kDepthTextureModeNormalsBit = 2;

// The deferred paths' depth-and-normals texture, from the resolved depth and
// the geometry pass's normals ("_CameraNormalsTexture"), encoded as the
// forward one: a pooled texture in slot 4, set as "_CameraDepthNormalsTexture"
// (and its "_Last" twin), left active. Null without its shader or the pool.
RenderTexture* CombineDepthNormals(RenderLoop& loop, ShaderPassContext& context);

// The camera's request to clear its target's stencil once the deferred
// lights are drawn (the active target's stencil to 0).
void ClearStencilAfterLightingIfAsked(Camera& camera);
