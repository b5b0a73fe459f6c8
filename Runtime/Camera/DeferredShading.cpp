/*
 * Draws a camera's opaque objects with deferred shading: surfaces first go into four G-buffers,
 * then reflections and lights are added to the fourth, the lighting buffer, which is decoded into
 * the camera's target when HDR is off. With HDR the camera's target is itself the fourth buffer,
 * so that decoding is not needed. The passes share the camera target's depth and stencil, the
 * layer stencil table built before the geometry pass, and the shader properties of one pass
 * context. Nodes without a usable subshader are collected as leftovers, whose depth must be drawn
 * before depth is resolved and read by lighting. When the material, the camera target or a
 * G-buffer cannot be had, the loop returns false before the geometry pass.
 */
#include "Runtime/Camera/DeferredShading.h"

#include <cmath>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraLightingHooks.h"
#include "Runtime/Camera/CommandBufferEventLists.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeferredLights.h"
#include "Runtime/Camera/DeferredNodeSort.h"
#include "Runtime/Camera/DeferredReflections.h"
#include "Runtime/Camera/GraphicsBlit.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/ReplacementPass.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/Tesslar.h"

namespace
{
constexpr int kDefaultFormat = 0;
constexpr int kWideFormat = 8;
constexpr int kFilterPoint = 0;
constexpr int kReadWriteDefault = 0;
constexpr int kReadWriteLinear = 1;
// A camera-relative pool size: the current camera's full pixel size.
constexpr int kCameraSize = -1;

// Hands the first `count` textures back to the pool and nulls their entries. In HDR the count
// leaves out the last entry, because that is the camera's own target and must not enter the pool.
// Null entries are allowed, since acquisition can stop halfway.
void ReleaseTemporaries(RenderTexture* (&gbuffers)[kGBufferCount], int count)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    for (int i = 0; i < count; ++i)
    {
        if (gbuffers[i] != nullptr && pool != nullptr)
            pool->Release(gbuffers[i]);
        gbuffers[i] = nullptr;
    }
}
}

// Asks for a texture without a depth buffer, because the G-buffers are drawn with the camera
// target's depth. The result is null when there is no pool, which the caller treats like a failed
// allocation.
RenderTexture* GetPooledGBufferTexture(int format, int readWrite)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    return pool != nullptr ? pool->GetTexture(kCameraSize, kCameraSize, 0, format, 0, readWrite, 1) : nullptr;
}

// Fills all four entries or none: on failure, what was taken goes back to the pool, every entry is
// null and the result is false. `source` supplies the textures that are not borrowed from the
// camera, three with HDR and four without.
bool GetGBufferTextures(RenderLoop& loop, bool hdr, RenderTexture* (&gbuffers)[kGBufferCount],
    GBufferTextureSource source)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The device capability decides the colour conversion of the first two buffers alone; the last
    // two are asked for as linear in either case.
    const int surfaceReadWrite = caps.deferredGBufferOption ? kReadWriteLinear : kReadWriteDefault;
    // Where the wide format is missing, the last two buffers fall back to the default format, so
    // its absence does not rule out deferred shading.
    const int wideFormat = caps.supportsRenderTextureFormat[kWideFormat] ? kWideFormat : kDefaultFormat;
    const int formats[kGBufferCount] = {kDefaultFormat, kDefaultFormat, wideFormat, wideFormat};
    const int readWrites[kGBufferCount] = {surfaceReadWrite, surfaceReadWrite, kReadWriteLinear, kReadWriteLinear};
    const int temporaries = hdr ? kGBufferCount - 1 : kGBufferCount;
    bool complete = true;
    for (int i = 0; i < kGBufferCount; ++i)
        gbuffers[i] = nullptr;
    // Stops at the first null, so later entries keep the null set above. If the third request
    // fails, for example, entries 0 and 1 hold textures to release while 2 and 3 are null.
    for (int i = 0; i < temporaries && complete; ++i)
    {
        gbuffers[i] = source(formats[i], readWrites[i]);
        complete = gbuffers[i] != nullptr;
    }
    if (hdr && complete)
    {
        gbuffers[kGBufferCount - 1] = loop.camera.GetCurrentTargetTexture();
        complete = gbuffers[kGBufferCount - 1] != nullptr;
    }
    // The pool answers null on failure; null surfaces would send the G-buffer
    // pass into the back buffer.
    if (!complete)
    {
        ReleaseTemporaries(gbuffers, temporaries);
        gbuffers[kGBufferCount - 1] = nullptr;
        LogStringOnce(FormatString("Deferred shading: the G-buffers of camera %s (%d) could not be made; it draws "
                                   "forward",
                          loop.camera.GetName(), loop.camera.GetInstanceID())
                          .c_str(),
            kLogModeWarning);
        return false;
    }
    for (int i = 0; i < kGBufferCount; ++i)
    {
        // The borrowed camera target keeps its own name and filter mode and is not created here;
        // it gets a built-in slot like the others, but with the last argument false.
        const bool borrowed = hdr && i == kGBufferCount - 1;
        if (!borrowed)
        {
            gbuffers[i]->SetName("Deferred GBuffer");
            gbuffers[i]->SetFilterMode(kFilterPoint);
            gbuffers[i]->Create();
        }
        RenderLoop::SetBuiltinTexture(loop, kGBufferFirstSlot + i, gbuffers[i], !borrowed);
    }
    return true;
}

namespace
{
constexpr int kDepthFormat = 1;
constexpr int kDontClear = 4;
constexpr int kDepthSlot = 5;
constexpr int kDepthNormalsSlot = 4;
constexpr int kLightModeDeferred = 10;
constexpr int kMaterialHideFlags = 61;
// Device state codes.
constexpr uint8_t kCompareAlways = 8;
constexpr uint8_t kStencilKeep = 0;
constexpr uint8_t kStencilReplace = 2;

// Parses on demand and turns a missing shader, a failed parse and a shader without subshaders into
// the same null, so that callers need a single check.
Tesslar::IntShader* ParsedShaderOf(Shader* shader)
{
    if (shader == nullptr)
        return nullptr;
    shader->ParseIfNeeded();
    Tesslar::IntShader* parsed = shader->GetParsedShader();
    return parsed != nullptr && parsed->GetSubShaderCount() > 0 ? parsed : nullptr;
}

int PropertyID(const char* name)
{
    return FastPropertyName::IDFromName(name);
}

// Each visible pixel replaces its stencil value with the node's reference. The write mask 0xEF
// leaves bit 4 (value 16) as it was, so a reference of 0xFF changes the seven other bits only.
// Pixels that fail the depth test keep the value of the surface in front of them.
GfxStencilState GBufferStencilState()
{
    GfxStencilState state;
    state.stencilEnable = true;
    state.readMask = 0xFF;
    state.writeMask = 0xEF;
    state.stencilFuncFront = state.stencilFuncBack = kCompareAlways;
    state.stencilPassOpFront = state.stencilPassOpBack = kStencilReplace;
    state.stencilFailOpFront = state.stencilFailOpBack = kStencilKeep;
    state.stencilZFailOpFront = state.stencilZFailOpBack = kStencilKeep;
    return state;
}

// Whether the node lies (partly) within the shadow distance: its depth, or
// the nearest depth its bounds reach along the view.
bool WithinShadowRange(const RenderLoop& loop, const RenderNode& node)
{
    // Without cull results the distance is zero, so only nodes whose bounds reach the camera's
    // plane or lie behind it count as in range.
    const float distance = loop.cullResults != nullptr ? loop.cullResults->shadowCullData.shadowDistance : 0.0f;
    if (node.viewDepth <= distance)
        return true;
    // The box extents are projected onto the view's depth axis by the absolute values of its third
    // row. Looking straight along z with extents (1, 1, 3), the reach is 3: a node at depth 42
    // still counts for a shadow distance of 40, because 42 - 3 = 39.
    const Vector3f& e = node.visibleRecord->transformInfo.worldAABB.m_Extent;
    const Matrix4x4f& view = loop.worldToCamera;
    const float reach = std::fabs(view.Get(2, 0)) * e.x + std::fabs(view.Get(2, 1)) * e.y + std::fabs(view.Get(2, 2)) * e.z;
    return node.viewDepth - reach <= distance;
}

// A renderer that is not a full Renderer has no probe usage to ask for and counts as not lit by
// probes; so does every renderer while the scene has no light probes.
bool LitByProbes(const BaseRenderer& renderer)
{
    const Renderer* full = dynamic_cast<const Renderer*>(&renderer);
    const LightmapSettings* lightmaps = GetLightmapSettings();
    return full != nullptr && full->GetLightProbeUsage() != 0 && lightmaps != nullptr && lightmaps->HasLightProbes();
}

// Takes a count because the HDR path binds the first three buffers alone to clear them, then all
// four to draw. The entries below `count` must not be null.
void ActivateGBuffers(RenderTexture* (&gbuffers)[kGBufferCount], int count, RenderSurfaceHandle depth, uint32_t flags)
{
    RenderSurfaceHandle colors[kGBufferCount];
    for (int i = 0; i < count; ++i)
        colors[i] = gbuffers[i]->GetColorSurfaceHandle();
    RenderTexture::SetActiveSurfaces(count, colors, depth, gbuffers, 0, -1, flags);
}

// The G-buffer pass: the four targets activated with the camera target's
// depth and cleared, then every node's deferred passes.
void RenderGBufferPass(RenderLoop& loop, dynamic_array<RenderNode>& nodes, const dynamic_array<uint32_t>& order,
    RenderTexture* cameraTarget, const LayerStencilTable& table, dynamic_array<RenderNode>& leftovers,
    RenderTexture* (&gbuffers)[kGBufferCount], bool hdr)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = loop.camera;
    // Starts from normal culling; the geometry pass switches it for each batch whose node asks for
    // inverted culling.
    SetInvertedCulling(device, false);
    const int clearFlags = camera.GetClearFlags();
    const uint32_t targetFlags = (clearFlags == kDontClear ? 4u : 12u) | (hdr ? 1u : 0u);
    // When the camera asks for no clearing, depth and stencil already in the target must survive,
    // so only colour is cleared. This mask serves the path without HDR; with HDR the camera's own
    // clear deals with depth.
    const uint32_t clearMask = clearFlags == kDontClear ? uint32_t(kGfxClearColor) : uint32_t(kGfxClearAll);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const RenderSurfaceHandle depth = cameraTarget->GetDepthSurfaceHandle();
    if (hdr)
    {
        // The camera's target is the lighting buffer: cleared as the camera
        // asks, the three others to black.
        RenderTexture::SetActive(cameraTarget);
        camera.Clear(false);
        ActivateGBuffers(gbuffers, kGBufferCount - 1, depth, targetFlags);
        // Colour only: the camera's clear just above has already settled the shared depth and
        // stencil. The lighting buffer is not bound yet, so its background survives this clear.
        device.Clear(kGfxClearColor, black, 1.0f, 0);
    }
    ActivateGBuffers(gbuffers, kGBufferCount, depth, targetFlags);
    if (!hdr)
        device.Clear(clearMask, black, 1.0f, 0);
    const DeferredGeometryPass pass{kLightModeDeferred, kDeferredShadingGroup, true};
    RenderDeferredGeometryPass(loop, nodes, order, table, leftovers, pass);
}

// LDR: the lighting buffer decoded into the camera's target where objects
// were drawn; the background keeps the camera's clear.
void RenderDeferredFinalPass(RenderLoop& loop, Material& material, RenderTexture* cameraTarget,
    RenderTexture* lightingBuffer, ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    SetInvertedCulling(device, false);
    RenderTexture::SetActive(cameraTarget);
    // The global reference bits would be mixed into the stencil reference of this pass, so they
    // are set to zero for the blit and restored at the end.
    const int savedStencilBits = device.GetGlobalStencilRefBits();
    device.SetGlobalStencilRefBits(0);
    context.properties.SetFloat(PropertyID("_StencilNonBackground"), 128.0f);
    // Colour only: the depth and stencil of the G-buffer pass stay for the
    // skybox, the forward leftovers and this pass's stencil test.
    loop.camera.Clear(true);
    // The buffer without HDR holds exp2(-light), so white, exp2(0) = 1, stands for no light when
    // there is no buffer to read.
    if (lightingBuffer != nullptr)
        context.properties.SetTextureWithScaleOffset(PropertyID("_LightBuffer"), lightingBuffer, 1.0f, 1.0f, 0.0f, 0.0f);
    else
        context.properties.SetTexture(PropertyID("_LightBuffer"), GetBuiltinWhiteTexture());
    ExecuteCommandBuffersForEvent(loop.camera.GetCommandBuffers(), kCameraEventBeforeFinalPass, context);
    Graphics::BlitWithMaterial(nullptr, cameraTarget, material, 1, false, -1, Vector2f(1.0f, 1.0f),
        Vector2f(0.0f, 0.0f));
    ExecuteCommandBuffersForEvent(loop.camera.GetCommandBuffers(), kCameraEventAfterFinalPass, context);
    device.SetGlobalStencilRefBits(savedStencilBits);
}

}

// Walks the nodes in sorted order and gathers draws in a batch for as long as material state, pass
// and stencil reference stay the same. Any change flushes first, so that gathered draws go out
// under the state they were added with. `order` holds indices into `nodes`, and nodes without a
// usable subshader are appended to `leftovers`. The caller must have bound the render targets.
void RenderDeferredGeometryPass(RenderLoop& loop, dynamic_array<RenderNode>& nodes, const dynamic_array<uint32_t>& order,
    const LayerStencilTable& table, dynamic_array<RenderNode>& leftovers, const DeferredGeometryPass& setup)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& context = GetShaderPassContext();
    Camera& camera = loop.camera;
    const DeviceStencilState* stencil = device.CreateStencilState(GBufferStencilState());
    device.SetViewMatrix(loop.worldToCamera);
    ExecuteCommandBuffersForEvent(camera.GetCommandBuffers(), setup.eventBefore, context);

    // Null also when the setup does without lightmaps and probes, so the later null checks serve
    // as that switch too.
    const LightmapSettings* lightmaps = setup.lightmapsAndProbes ? GetLightmapSettings() : nullptr;
    if (lightmaps != nullptr)
        lightmaps->SetHDRDecodeValues(context);
    BatchRenderer batch;
    LightmapScaleOffsetState scaleOffsets;
    const float* ambient = GetCameraHooks().ambientProbe != nullptr ? GetCameraHooks().ambientProbe() : nullptr;
    if (ambient != nullptr && setup.lightmapsAndProbes)
        SetAmbientProbeShaderProps(batch, ambient);
    const int globalStencilBits = device.GetGlobalStencilRefBits();
    leftovers.reserve(nodes.size() / 16);
    BatchStateKey lastKey;
    bool haveKey = false;
    int lastPass = -1;
    uint32_t lastReference = 0;
    const ChannelAssigns* channels = nullptr;
    for (uint32_t index : order)
    {
        RenderNode& node = nodes[index];
        BaseRenderer* renderer = node.visibleRecord->renderer;
        Tesslar::IntShader* parsed = ParsedShaderOf(node.shader);
        // A node without a renderer or a parsed shader is skipped altogether: it does not join the
        // leftovers.
        if (renderer == nullptr || parsed == nullptr)
            continue;
        // A negative index means the node has no subshader chosen yet, so one is looked up for the
        // setup's path. If that fails as well, the node is left for later drawing.
        int subShader = node.GetSubShaderIndex();
        if (subShader < 0)
            subShader = parsed->GetSubShaderForPath(setup.pathGroup);
        const bool inRange = WithinShadowRange(loop, node);
        if (subShader < 0 || subShader >= parsed->GetSubShaderCount())
        {
            leftovers.push_back(node);
            continue;
        }
        BatchStateKey key;
        key.material = node.material;
        key.shader = node.shader;
        key.propertyBlockHash = renderer->GetCustomProperties() != nullptr ? renderer->GetCustomProperties()->GetHash() : 0;
        // Joins the node's invert bit with the subshader found above, since the node's own index
        // may have been negative. Inverted culling with subshader 2 gives 0x8002, which keeps it
        // apart from the same subshader with normal culling, 0x0002.
        key.subShaderAndInvert = uint16_t((node.subShaderAndInvert & 0x8000u) | uint32_t(subShader));
        key.lightmapIndices = node.lightmapIndices;
        key.lodFade = node.visibleRecord->lodFade;
        const bool keyChanged = !haveKey || !SameBatchState(key, lastKey);
        if (keyChanged)
        {
            // The flush must come before the fade and culling are set, or the draws still waiting
            // from the previous key would take on the new node's state.
            batch.Flush();
            lastKey = key;
            haveKey = true;
            SetupLODFade(device, context, key.lodFade);
            SetInvertedCulling(device, node.GetInvertCulling());
        }
        else if (node.shader->IsBatchingDisabled(key.lodFade))
            batch.Flush();
        if (setup.lightmapsAndProbes)
            SetLightmapScaleOffsets(scaleOffsets, batch, *renderer, node.staticBatchKey != 0);

        // The low half of the packed indices is the lightmap index, and its two highest values do
        // not name a lightmap: 3 counts as lightmapped, 0xFFFE and 0xFFFF do not.
        const bool lightmapped = (node.lightmapIndices & 0xFFFFu) < 0xFFFEu;
        const uint32_t reference =
            GBufferStencilReference(lightmapped || LitByProbes(*renderer), inRange, renderer->GetLayer(), table);
        const Tesslar::SubShader& sub = parsed->GetSubShader(subShader);
        for (int p = 0; p < sub.GetPassCount(); ++p)
        {
            Tesslar::Pass* pass = sub.GetPass(p);
            if (pass == nullptr || pass->GetState().lightMode != setup.lightMode)
                continue;
            // The reference is not part of the batch key, so it is compared here: two nodes of one
            // material on layers with different stencil bits need separate draws. A subshader with
            // two matching passes changes pass on each draw, so its nodes are not batched
            // together.
            if (keyChanged || p != lastPass || reference != lastReference)
            {
                batch.Flush();
                if (lightmaps != nullptr)
                    lightmaps->SetupForNode(device, uint16_t(node.lightmapIndices & 0xFFFFu),
                        int16_t(uint16_t(node.lightmapIndices >> 16)), context);
                // The channels outlive the loop step because later nodes with the same state skip
                // this call. When the result is null, nothing is added to the batch until the
                // state is set again.
                channels = node.material->SetPassWithShader(*pass, context, *node.shader, p);
                if (setup.writeStencil)
                    device.SetStencilState(stencil, int(reference) | globalStencilBits);
                lastPass = p;
                lastReference = reference;
            }
            if (channels != nullptr)
                batch.Add(*renderer, node.visibleRecord->transformInfo, node.subsetIndex, channels,
                    !node.shader->IsBatchingDisabled(key.lodFade));
        }
    }
    // Sends the last batch, which no later state change would flush, before the command buffers of
    // the closing event run.
    batch.Flush();
    ExecuteCommandBuffersForEvent(camera.GetCommandBuffers(), setup.eventAfter, context);
}

namespace
{
constexpr int kDepthTextureModeDepthBit = 1;

// When the camera wants a depth texture, every leftover counts. Otherwise depth serves the main
// light's shadows, so a node must receive shadows and have a shadow caster pass to draw with; an
// unset subshader index is looked up as 0.
bool LeftoverDrawsDepth(const RenderNode& node, bool allLeftovers)
{
    if (allLeftovers)
        return true;
    const BaseRenderer* renderer = node.visibleRecord != nullptr ? node.visibleRecord->renderer : nullptr;
    if (renderer == nullptr || !renderer->GetReceiveShadows() || node.shader == nullptr)
        return false;
    int passIndex = 0;
    return node.shader->GetShadowCasterPass(node.GetSubShaderIndex() >= 0 ? node.GetSubShaderIndex() : 0, passIndex) !=
        nullptr;
}
} // namespace

// Adds the leftovers' depth to the camera target's depth, which so far holds the deferred objects
// alone. It has to run before the depth is resolved, or the copy would lack these objects. Nothing
// is drawn unless the camera asks for a depth texture or the main light has directional shadows.
void RenderLeftoverDepthIfNeeded(RenderLoop& loop, const dynamic_array<RenderNode>& leftovers,
    RenderTexture* colourTexture, RenderTexture* cameraTarget, ShaderPassContext& context)
{
    const bool allLeftovers = (loop.camera.GetDepthTextureMode() & kDepthTextureModeDepthBit) != 0;
    const bool mainLightShadows = loop.cullResults != nullptr && loop.cullResults->visibleLights.hasMainLight &&
        loop.cullResults->visibleLights.directionalShadows;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasDepthTextures || !(allLeftovers || mainLightShadows) || leftovers.empty() || colourTexture == nullptr ||
        cameraTarget == nullptr)
        return;
    dynamic_array<RenderNode> kept(kMemTempAlloc);
    kept.reserve(allLeftovers ? leftovers.size() : leftovers.size() / 4);
    for (const RenderNode& node : leftovers)
        if (LeftoverDrawsDepth(node, allLeftovers))
            kept.push_back(node);
    if (kept.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle colour = colourTexture->GetColorSurfaceHandle();
    // The first G-buffer is bound as the colour surface beside the camera target's depth.
    RenderTexture::SetActiveSurfaces(1, &colour, cameraTarget->GetDepthSurfaceHandle(), &colourTexture, 0, -1, 0);
    device.SetViewport(RectfToRectInt(loop.camera.GetRenderRectangle()));
    device.SetViewMatrix(loop.worldToCamera);
    device.SetProjectionMatrix(loop.camera.GetProjectionMatrix());
    // A device capability: the devices that set it draw this depth biased.
    if (caps.deferredDepthBias)
        device.SetGlobalDepthBias(1.0f, 0.0f);
    RenderNodesDepthPass(kept, ReplacementShaderRef(), &context.properties);
    // The bias is global device state, so it goes back to zero before anything else is drawn.
    if (caps.deferredDepthBias)
        device.SetGlobalDepthBias(0.0f, 0.0f);
}

// Makes a readable copy of the camera target's depth on the two OpenGL renderers. On other
// devices, or when no texture can be had, the result is null and the caller keeps the first
// G-buffer as its depth output.
RenderTexture* ResolveDeferredDepth(RenderLoop& loop, RenderTexture* cameraTarget)
{
    const GfxDeviceRenderer kind = GetGfxDevice().GetRenderer();
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if ((kind != kGfxRendererOpenGLES3x && kind != kGfxRendererOpenGLCoreDesktop) || pool == nullptr)
        return nullptr;
    RenderTexture* depth = pool->GetTexture(cameraTarget->GetWidth(), cameraTarget->GetHeight(),
        cameraTarget->GetDepthFormat(), kDepthFormat, 4, kReadWriteLinear, 1);
    if (depth == nullptr)
        return nullptr;
    depth->SetName("Deferred Depth");
    depth->Create();
    RenderLoop::SetBuiltinTexture(loop, kDepthSlot, depth);
    RenderTexture::SetActive(cameraTarget);
    GetGfxDevice().ResolveDepthIntoTexture(nullptr, depth->GetDepthSurfaceHandle());
    return depth;
}

// Passes one culling mask per visible light, in the order of the light list. The geometry pass
// writes the resulting layer bits and the light pass receives the same table, so it must not be
// rebuilt between them. Without cull results the mask list is empty.
void BuildDeferredStencilTable(const RenderLoop& loop, LayerStencilTable& table)
{
    dynamic_array<int32_t> masks(kMemTempAlloc);
    if (loop.cullResults != nullptr)
        for (const VisibleLight& light : loop.cullResults->visibleLights.lights)
            masks.push_back(int32_t(light.cullingMask));
    BuildLayerStencilTable(masks.data(), masks.size(), table);
}

// Clears whichever target is active, so the camera's target must be bound beforehand. The mask
// selects the stencil alone; the colour and depth values passed along have no effect.
void ClearStencilAfterLightingIfAsked(Camera& camera)
{
    if (!camera.GetClearStencilAfterLighting())
        return;
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GetGfxDevice().Clear(kGfxClearStencil, black, 1.0f, 0);
}

// Looks the shader up by name first and falls back to the built-in resource. The class is checked
// before the cast because the resource hook returns a plain Object; null means that neither source
// has it.
Shader* FindBuiltinLightingShader(const char* shaderName, const char* resourceName)
{
    if (const ScriptMapper* mapper = GetScriptMapperPtr())
        if (Shader* shader = mapper->FindShader(shaderName))
            return shader;
    Object* (*getResource)(int, const char*) = GetShaderAssetHooks().getBuiltinResource;
    Object* found = getResource != nullptr ? getResource(Shader::kClassID, resourceName) : nullptr;
    return found != nullptr && found->GetClassID() == Shader::kClassID ? static_cast<Shader*>(found) : nullptr;
}

RenderTexture* CombineDepthNormals(RenderLoop& loop, ShaderPassContext& context)
{
    static Material* s_Material = nullptr;
    // The material is made once and kept for later cameras. A failed shader lookup is not
    // remembered, so the next call tries again.
    if (s_Material == nullptr)
        if (Shader* shader =
                FindBuiltinLightingShader("Hidden/Internal-CombineDepthNormals", "Internal-CombineDepthNormals.shader"))
            s_Material = Material::CreateMaterial(shader, kMaterialHideFlags);
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if (s_Material == nullptr || pool == nullptr)
        return nullptr;
    RenderTexture* texture = pool->GetTexture(kCameraSize, kCameraSize, 0, kDefaultFormat, 0, kReadWriteLinear, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Camera DepthNormals");
    texture->Create();
    RenderTexture::SetActive(texture);
    // A view normal toward the camera at the far plane: what the forward texture holds where nothing was drawn.
    const float clear[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    GetGfxDevice().Clear(kGfxClearColor, clear, 1.0f, 0);
    Graphics::BlitWithMaterial(nullptr, texture, *s_Material, 0, false, -1, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
    RenderLoop::SetBuiltinTexture(loop, kDepthNormalsSlot, texture, true);
    context.properties.SetTexture(PropertyID("_CameraDepthNormalsTexture"), texture);
    context.properties.SetTexture(PropertyID("_LastCameraDepthNormalsTexture"), texture);
    return texture;
}

// The combined texture covers the deferred objects; this draws the leftovers over it with a
// replacement shader, against the camera target's depth because the texture was made without its
// own. A null texture, as returned when the combination fails, is accepted and draws nothing.
void RenderLeftoverDepthNormals(RenderLoop& loop, const dynamic_array<RenderNode>& leftovers, RenderTexture* depthNormals,
    RenderTexture* cameraTarget, ShaderPassContext& context)
{
    if (leftovers.empty() || depthNormals == nullptr || cameraTarget == nullptr)
        return;
    Shader* shader = FindBuiltinLightingShader("Hidden/Camera-DepthNormalTexture", "Camera-DepthNormalTexture.shader");
    if (shader == nullptr || !shader->IsSupported())
        return;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color = depthNormals->GetColorSurfaceHandle();
    RenderTexture::SetActiveSurfaces(1, &color, cameraTarget->GetDepthSurfaceHandle(), &depthNormals, 0, -1, 0);
    device.SetViewport(RectfToRectInt(loop.camera.GetRenderRectangle()));
    // The combination's blit left its own matrices.
    device.SetViewMatrix(loop.worldToCamera);
    device.SetProjectionMatrix(loop.camera.GetProjectionMatrix());
    RenderNodesShaderReplacement(leftovers, shader, "RenderType", &context.properties);
}

// Returns false and leaves `out` untouched when no hook supplies the values; the caller then skips
// the lightmap fade too. The ambient colour is converted for the shader constant alone, so
// `out.ambient` keeps the hook's value. The shadow fade is not sent here, because it has to change
// between the geometry and light passes.
bool SendDeferredLightingValues(const Camera& camera, DeferredLightingValues& out)
{
    const CameraLightingHooks& hooks = GetCameraLightingHooks();
    if (hooks.deferredLightingValues == nullptr)
        return false;
    hooks.deferredLightingValues(camera, out);
    GfxDevice& device = GetGfxDevice();
    SetBuiltinVector(device, "kemra_ShadowFadeCenterAndType", out.shadowFadeCenterAndType);
    // The lighting shaders add ambient to linear light.
    const ColorRGBAf ambient =
        GetActiveColorSpace() == kLinearColorSpace ? GammaToLinearSpace(out.ambient) : out.ambient;
    SetBuiltinVector(device, "kemra_Ambient", Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
    return true;
}

void SendLightmapFade(const Vector4f& fade)
{
    SetBuiltinVector(GetGfxDevice(), "kemra_LightmapFade", fade);
}

// Uses the custom shader in mode 2 when it resolves to a usable material, else the built-in one,
// so a broken custom setting does not turn deferred shading off. Null is left for the case where
// the built-in shader is not found either.
Material* GetDeferredShadingMaterial()
{
    static Material* s_Builtin = nullptr;
    static Material* s_Custom = nullptr;
    if (GraphicsSettings* settings = GetGraphicsSettingsIfLoaded())
    {
        const BuiltinShaderSettings& setting = settings->GetShaderSettingForPath(GraphicsSettings::kDeferredShading);
        if (setting.m_Mode == 2 && setting.m_Shader.Dereference() != nullptr)
        {
            // Two passes are asked for because the final pass without HDR draws with pass 1.
            GraphicsSettings::GetCustomShaderChecked(setting, s_Custom, 2);
            if (s_Custom != nullptr)
                return s_Custom;
        }
    }
    if (s_Builtin == nullptr)
        if (Shader* shader =
                FindBuiltinLightingShader("Hidden/Internal-DeferredShading", "Internal-DeferredShading.shader"))
            s_Builtin = Material::CreateMaterial(shader, kMaterialHideFlags);
    return s_Builtin;
}

// Builds the value the geometry pass writes for a node. The lightmap flag is inverted: it is set
// for nodes with neither lightmap nor probes. A layer whose table entry is 3 adds 1 << 3 = 8; a
// negative entry, or a layer outside the table, adds nothing.
uint32_t GBufferStencilReference(bool lightmappedOrProbeLit, bool withinShadowRange, int layer,
    const LayerStencilTable& table)
{
    uint32_t reference = lightmappedOrProbeLit ? kStencilNonBackground : kStencilNonBackground | kStencilNotLightmapped;
    if (!withinShadowRange)
        reference |= kStencilBeyondShadows;
    if (layer >= 0 && layer < LayerStencilTable::kLayerCount && table.bits[layer] >= 0)
        reference |= 1u << table.bits[layer];
    return reference;
}

bool DoDeferredShadingRenderLoop(RenderLoop& loop, dynamic_array<RenderNode>& opaqueNodes,
    dynamic_array<RenderNode>& leftoverNodes, RenderTexture*& outDepthTexture, bool& outDepthIsResolved)
{
    outDepthTexture = nullptr;
    outDepthIsResolved = false;
    // A missing shader would leave the camera's picture empty.
    Material* material = GetDeferredShadingMaterial();
    if (material == nullptr)
        return false;
    Camera& camera = loop.camera;
    DeferredNodeSort sort;
    // The sort is started early and collected by Wait() further down, so other preparation goes on
    // in between. The node array must not be changed or moved meanwhile, since the resulting order
    // is made of indices into it.
    sort.Start(opaqueNodes.data(), opaqueNodes.size(),
        DeferredSortOptions{DeferredSortsFrontToBack(camera.GetOpaqueSortMode()), false});
    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    if (cameraTarget == nullptr)
        return false;
    DeferredLightingValues values;
    const bool sentValues = SendDeferredLightingValues(camera, values);
    // The geometry pass sees only the fade's first two values; the lights see all four.
    if (sentValues)
        SendLightmapFade(Vector4f(values.shadowFade.x, values.shadowFade.y, 1.0f, 1.0f));
    RenderTexture::EnsureCreated(cameraTarget);
    LayerStencilTable table;
    BuildDeferredStencilTable(loop, table);
    const bool hdr = camera.GetHDRUsedThisRender();
    RenderTexture* gbuffers[kGBufferCount] = {};
    const dynamic_array<uint32_t>& order = sort.Wait();
    if (!GetGBufferTextures(loop, hdr, gbuffers))
        return false;
    ShaderPassContext& context = GetShaderPassContext();
    RenderGBufferPass(loop, opaqueNodes, order, cameraTarget, table, leftoverNodes, gbuffers, hdr);
    // The default depth output is a colour G-buffer; `outDepthIsResolved` tells the caller whether
    // it was replaced by a real depth copy.
    outDepthTexture = gbuffers[0];
    RenderLeftoverDepthIfNeeded(loop, leftoverNodes, gbuffers[0], cameraTarget, context);
    if (hdr)
        RenderTexture::SetActive(cameraTarget);
    if (RenderTexture* depth = ResolveDeferredDepth(loop, cameraTarget))
    {
        outDepthTexture = depth;
        outDepthIsResolved = true;
        context.properties.SetTexture(PropertyID("_CameraDepthTexture"), depth);
        context.properties.SetTexture(PropertyID("_LastCameraDepthTexture"), depth);
    }
    static const char* const kGBufferNames[kGBufferCount] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1",
        "_CameraGBufferTexture2", "_CameraGBufferTexture3"};
    // The buffers are published before reflections and lights, which read the surfaces from them.
    // The third one is also published under the two normals names.
    for (int i = 0; i < kGBufferCount; ++i)
        context.properties.SetTexture(PropertyID(kGBufferNames[i]), gbuffers[i]);
    context.properties.SetTexture(PropertyID("_CameraNormalsTexture"), gbuffers[2]);
    context.properties.SetTexture(PropertyID("_LastCameraNormalsTexture"), gbuffers[2]);

    DeferredLightTargets targets;
    targets.material = material;
    targets.lightingBuffer = gbuffers[3];
    targets.depthSurface = cameraTarget->GetDepthSurfaceHandle();
    targets.hdr = hdr;
    targets.stencilTable = &table;
    // Reflections are optional: without a material or a buffer, lighting goes on without them.
    if (Material* reflectionsMaterial = GetDeferredReflectionsMaterial())
        if (RenderTexture* reflections =
                RenderDeferredReflections(loop, *reflectionsMaterial, cameraTarget, hdr, context))
            ComposeDeferredReflections(loop, *reflectionsMaterial, reflections, gbuffers[3], cameraTarget, hdr,
                context);
    if (sentValues)
        SendLightmapFade(values.shadowFade);
    RenderDeferredLights(loop, targets, context);

    // Nothing is drawn between the two events here, but both still run, so command buffers
    // attached to the final pass work with and without HDR.
    if (hdr)
    {
        // The lighting buffer is the camera's target already.
        ExecuteCommandBuffersForEvent(camera.GetCommandBuffers(), kCameraEventBeforeFinalPass, context);
        ExecuteCommandBuffersForEvent(camera.GetCommandBuffers(), kCameraEventAfterFinalPass, context);
    }
    else
        RenderDeferredFinalPass(loop, *material, cameraTarget, gbuffers[3], context);

    // Once per camera, so that a run shows which path its picture took.
    if ((camera.GetDepthTextureMode() & kDepthTextureModeNormalsBit) != 0)
        RenderLeftoverDepthNormals(loop, leftoverNodes, CombineDepthNormals(loop, context), cameraTarget, context);

    LogStringOnce(FormatString("Camera %s draws with deferred shading", camera.GetName()).c_str(), kLogModeLog,
        camera.GetInstanceID());
    // Earlier steps may have left another texture bound. The camera's target has to be active
    // again before the stencil clear below, and the matrices and culling are reset after the blits
    // for whatever draws next.
    RenderTexture::SetActive(cameraTarget, 0, -1);
    GfxDevice& device = GetGfxDevice();
    ClearStencilAfterLightingIfAsked(camera);
    device.SetViewMatrix(loop.worldToCamera);
    device.SetProjectionMatrix(camera.GetProjectionMatrix());
    SetInvertedCulling(device, false);
    return true;
}
