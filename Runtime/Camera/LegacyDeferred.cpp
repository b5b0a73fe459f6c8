/*
 * Draws a camera's opaque nodes in three stages: a geometry pass into a normals texture, the
 * lights into a separate light buffer, and a second geometry pass that combines materials with
 * that buffer in the camera's target. The stages share the depth surface of the camera target, so
 * the first pass's depth must survive until the last. One sorted order and one stencil table serve
 * both geometry passes. The light buffer is made only when a light asks for it, and a small
 * constant one takes its place when none did.
 */
#include "Runtime/Camera/LegacyDeferred.h"

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraLightingHooks.h"
#include "Runtime/Camera/CommandBufferEventLists.h"
#include "Runtime/Camera/DeferredLights.h"
#include "Runtime/Camera/DeferredNodeSort.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
constexpr int kCameraSize = -1;
constexpr int kDefaultFormat = 0;
constexpr int kReadWriteLinear = 1;
constexpr int kFilterPoint = 0;
// The light buffer shares the camera target's depth: its contents are kept.
constexpr uint32_t kKeepDepthFlags = 4;
// Passes null through, so a caller can wrap a pool request directly and test the result once. Name
// and filter mode are set before Create.
RenderTexture* Prepared(RenderTexture* texture, const char* name)
{
    if (texture == nullptr)
        return nullptr;
    texture->SetName(name);
    texture->SetFilterMode(kFilterPoint);
    texture->Create();
    return texture;
}

constexpr int kDontClear = 4;
constexpr int kLightModePrepassBase = 6;
constexpr int kLightModePrepassFinal = 7;
constexpr int kMaterialHideFlags = 61;

int PropertyID(const char* name)
{
    return FastPropertyName::IDFromName(name);
}

// Asks the script mapper by shader name first, then the built-in resource hook by file name. The
// hook may be unset and returns a plain Object, so the class ID is checked before the cast.
Shader* FindBuiltinLegacyShader()
{
    if (const ScriptMapper* mapper = GetScriptMapperPtr())
        if (Shader* shader = mapper->FindShader("Hidden/Internal-PrePassLighting"))
            return shader;
    Object* (*getResource)(int, const char*) = GetShaderAssetHooks().getBuiltinResource;
    Object* found = getResource != nullptr ? getResource(Shader::kClassID, "Internal-PrePassLighting.shader") : nullptr;
    return found != nullptr && found->GetClassID() == Shader::kClassID ? static_cast<Shader*>(found) : nullptr;
}

// The normals-spec texture, active with the camera target's depth and
// cleared as the camera asks; null when the pool refuses.
RenderTexture* BeginNormalsSpec(RenderLoop& loop, RenderTexture* cameraTarget)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    RenderTexture* normals =
        pool != nullptr ? Prepared(pool->GetTexture(kCameraSize, kCameraSize, 0, kDefaultFormat, 0, kReadWriteLinear, 1),
                              "Deferred NormalsSpec")
                        : nullptr;
    if (normals == nullptr)
        return nullptr;
    RenderLoop::SetBuiltinTexture(loop, kNormalsSpecSlot, normals);
    // The clear flags decide both the surface flags and the clear below. With kDontClear the
    // target's existing depth is kept and just the colour is cleared; otherwise colour, depth and
    // stencil start afresh.
    const int clearFlags = loop.camera.GetClearFlags();
    RenderSurfaceHandle color = normals->GetColorSurfaceHandle();
    RenderTexture::SetActiveSurfaces(1, &color, cameraTarget->GetDepthSurfaceHandle(), &normals, 0, -1,
        clearFlags == kDontClear ? 4u : 12u);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GetGfxDevice().Clear(clearFlags == kDontClear ? uint32_t(kGfxClearColor) : uint32_t(kGfxClearAll), black, 1.0f, 0);
    return normals;
}

// Every node again with its final pass, reading the light buffer, into the
// camera's target (whose depth the normals pass wrote).
void RenderLegacyFinalPass(RenderLoop& loop, dynamic_array<RenderNode>& nodes, const dynamic_array<uint32_t>& order,
    const LayerStencilTable& table, RenderTexture* cameraTarget, RenderTexture* lightBuffer, bool hdr)
{
    ShaderPassContext& context = GetShaderPassContext();
    SetInvertedCulling(GetGfxDevice(), false);
    RenderTexture::SetActive(cameraTarget);
    // Colour only: the depth of the normals pass stays for this pass's test,
    // the skybox and the forward leftovers.
    loop.camera.Clear(true);
    // Without a buffer, a built-in texture stands for "no light": black in HDR, white in LDR, the
    // same values LegacyLightBuffer::Clear writes.
    if (lightBuffer != nullptr)
        context.properties.SetTextureWithScaleOffset(PropertyID("_LightBuffer"), lightBuffer, 1.0f, 1.0f, 0.0f, 0.0f);
    else
        context.properties.SetTexture(PropertyID("_LightBuffer"), hdr ? GetBuiltinBlackTexture() : GetBuiltinWhiteTexture());
    // The first geometry pass has already put the unsupported nodes into the caller's leftover
    // list. This pass walks the same nodes, so it collects them in a scratch list; reusing the
    // caller's would enter them twice.
    dynamic_array<RenderNode> skipped(kMemTempAlloc);
    DeferredGeometryPass pass{kLightModePrepassFinal, kLegacyDeferredGroup, true};
    // The lights, which take the stencil table, are finished by now.
    pass.writeStencil = false;
    pass.eventBefore = kCameraEventBeforeFinalPass;
    pass.eventAfter = kCameraEventAfterFinalPass;
    RenderDeferredGeometryPass(loop, nodes, order, table, skipped, pass);
}
}

RenderTexture* GetPooledLightBuffer(int size, int format)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    return pool != nullptr ? pool->GetTexture(size, size, 0, format, 0, kReadWriteLinear, 1) : nullptr;
}

// Only stores its arguments; no texture is requested before BeginLight or Finish. The loop is held
// by reference and must outlive this object.
LegacyLightBuffer::LegacyLightBuffer(RenderLoop& loop, bool hdr, RenderSurfaceHandle depthSurface,
    LightBufferSource source)
    : m_Loop(loop), m_HDR(hdr), m_DepthSurface(depthSurface), m_Source(source)
{
}

void LegacyLightBuffer::Activate(RenderTexture& buffer)
{
    RenderSurfaceHandle color = buffer.GetColorSurfaceHandle();
    RenderTexture* textures[1] = {&buffer};
    RenderTexture::SetActiveSurfaces(1, &color, m_DepthSurface, textures, 0, -1, kKeepDepthFlags);
}

void LegacyLightBuffer::Clear()
{
    // Lights multiply into white in LDR and add onto black in HDR.
    const float value = m_HDR ? 0.0f : 1.0f;
    const float clearColor[4] = {value, value, value, value};
    GetGfxDevice().Clear(kGfxClearColor, clearColor, 1.0f, 0);
}

// The first call makes, activates and clears the buffer. Later calls just activate it again,
// because another clear would erase the light gathered so far.
RenderTexture* LegacyLightBuffer::BeginLight()
{
    if (!m_Tried)
    {
        // Set before the attempt, so after a failure later lights get null without asking the
        // source again.
        m_Tried = true;
        const int format = m_HDR ? GetGfxDevice().GetDefaultHDRRTFormat() : kDefaultFormat;
        m_Buffer = Prepared(m_Source(kCameraSize, format), "Light Buffer");
        if (m_Buffer != nullptr)
        {
            Activate(*m_Buffer);
            Clear();
        }
        return m_Buffer;
    }
    // A light's shadow map may have taken the target since the last light.
    if (m_Buffer != nullptr)
        Activate(*m_Buffer);
    return m_Buffer;
}

// Looks at m_Buffer alone, so the fake buffer covers both a frame without lights and a failed
// allocation. Call it after the last BeginLight: once m_Tried is set, a later BeginLight would
// hand out the fake buffer as a light target.
RenderTexture* LegacyLightBuffer::Finish()
{
    if (m_Buffer == nullptr)
    {
        // Every texel holds the same clear value, 0 or 1, so neither the camera's size nor an HDR
        // format is needed.
        m_Buffer = Prepared(m_Source(kFakeLightBufferSize, kDefaultFormat), "Fake Light Buffer");
        if (m_Buffer != nullptr)
        {
            Activate(*m_Buffer);
            Clear();
        }
    }
    if (m_Buffer != nullptr)
        RenderLoop::SetBuiltinTexture(m_Loop, kLightBufferSlot, m_Buffer);
    return m_Buffer;
}

// The settings are read on each call, so a change of custom shader is noticed. If no custom
// material results, control falls through to the built-in one.
Material* GetLegacyDeferredMaterial()
{
    static Material* s_Builtin = nullptr;
    static Material* s_Custom = nullptr;
    if (GraphicsSettings* settings = GetGraphicsSettingsIfLoaded())
    {
        const BuiltinShaderSettings& setting = settings->GetShaderSettingForPath(GraphicsSettings::kLegacyDeferredLighting);
        if (setting.m_Mode == 2 && setting.m_Shader.Dereference() != nullptr)
        {
            GraphicsSettings::GetCustomShaderChecked(setting, s_Custom, 2);
            if (s_Custom != nullptr)
                return s_Custom;
        }
    }
    // A failed lookup is not remembered: while s_Builtin is null, the next call searches again.
    if (s_Builtin == nullptr)
        if (Shader* shader = FindBuiltinLegacyShader())
            s_Builtin = Material::CreateMaterial(shader, kMaterialHideFlags);
    return s_Builtin;
}

bool DoLegacyDeferredRenderLoop(RenderLoop& loop, dynamic_array<RenderNode>& opaqueNodes,
    dynamic_array<RenderNode>& leftoverNodes, RenderTexture*& outDepthTexture, bool& outDepthIsResolved)
{
    // Reset first, so that both early returns leave the caller with null and false.
    outDepthTexture = nullptr;
    outDepthIsResolved = false;
    Camera& camera = loop.camera;
    RenderTexture* cameraTarget = camera.GetCurrentTargetTexture();
    if (cameraTarget == nullptr)
        return false;
    RenderTexture::EnsureCreated(cameraTarget);
    DeferredLightingValues values;
    if (SendDeferredLightingValues(camera, values))
        SendLightmapFade(values.shadowFade);
    DeferredNodeSort sort;
    // Started here and collected by Wait below, with the stencil table built in between. The sort
    // is given a pointer to the nodes, so opaqueNodes must not change or reallocate before Wait.
    sort.Start(opaqueNodes.data(), opaqueNodes.size(),
        DeferredSortOptions{DeferredSortsFrontToBack(camera.GetOpaqueSortMode()), true});
    LayerStencilTable table;
    BuildDeferredStencilTable(loop, table);
    const bool hdr = camera.GetHDRUsedThisRender();
    // Held by reference, so the sort object has to live until the final pass has used the order.
    const dynamic_array<uint32_t>& order = sort.Wait();
    RenderTexture* normals = BeginNormalsSpec(loop, cameraTarget);
    if (normals == nullptr)
    {
        LogStringOnce(FormatString("Legacy deferred lighting: the normals of camera %s (%d) could not be made; it "
                                   "draws forward",
                          camera.GetName(), camera.GetInstanceID())
                          .c_str(),
            kLogModeWarning);
        return false;
    }
    SetInvertedCulling(GetGfxDevice(), false);
    RenderDeferredGeometryPass(loop, opaqueNodes, order, table, leftoverNodes,
        DeferredGeometryPass{kLightModePrepassBase, kLegacyDeferredGroup, false});
    // The normals texture is the provisional result; a successful depth resolve below replaces it,
    // and outDepthIsResolved tells the caller which one it got.
    outDepthTexture = normals;
    ShaderPassContext& context = GetShaderPassContext();
    // Must come before the resolve, or any depth it adds to the camera target would be missing
    // from the resolved texture.
    RenderLeftoverDepthIfNeeded(loop, leftoverNodes, normals, cameraTarget, context);
    if (RenderTexture* depth = ResolveDeferredDepth(loop, cameraTarget))
    {
        outDepthTexture = depth;
        outDepthIsResolved = true;
        context.properties.SetTexture(PropertyID("_CameraDepthTexture"), depth);
        context.properties.SetTexture(PropertyID("_LastCameraDepthTexture"), depth);
    }
    context.properties.SetTexture(PropertyID("_CameraNormalsTexture"), normals);
    context.properties.SetTexture(PropertyID("_LastCameraNormalsTexture"), normals);

    LegacyLightBuffer lights(loop, hdr, cameraTarget->GetDepthSurfaceHandle());
    // Without a material no light is drawn, yet command buffers attached to the after-lighting
    // event still run.
    if (Material* material = GetLegacyDeferredMaterial())
    {
        DeferredLightTargets targets;
        targets.material = material;
        targets.depthSurface = cameraTarget->GetDepthSurfaceHandle();
        targets.hdr = hdr;
        targets.stencilTable = &table;
        // The pass must match the buffer's clear colour: LDR uses pass 0 on white, HDR uses pass 1
        // on black.
        targets.lightPass = hdr ? 1 : 0;
        targets.setBlend = false;
        // Lets the light code request its target through BeginLight, so a frame without drawn
        // lights never allocates the full-size buffer.
        targets.legacyBuffer = &lights;
        RenderDeferredLights(loop, targets, context);
    }
    else
        ExecuteCommandBuffersForEvent(camera.GetCommandBuffers(), kCameraEventAfterLighting, context);
    RenderTexture* lightBuffer = lights.Finish();
    // The lights or Finish may have left the light buffer active, so the camera target is bound
    // again before the stencil clear.
    RenderTexture::SetActive(cameraTarget);
    ClearStencilAfterLightingIfAsked(camera);
    RenderLegacyFinalPass(loop, opaqueNodes, order, table, cameraTarget, lightBuffer, hdr);
    if ((camera.GetDepthTextureMode() & kDepthTextureModeNormalsBit) != 0)
        RenderLeftoverDepthNormals(loop, leftoverNodes, CombineDepthNormals(loop, context), cameraTarget, context);

    // Once per camera, so that a run shows which path its picture took.
    LogStringOnce(FormatString("Camera %s draws with legacy deferred lighting", camera.GetName()).c_str(), kLogModeLog,
        camera.GetInstanceID());
    // Restores target, view matrix and culling, which the passes above may have changed, for
    // whatever the caller draws next.
    RenderTexture::SetActive(cameraTarget, 0, -1);
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(loop.worldToCamera);
    SetInvertedCulling(device, false);
    return true;
}
