/*
 * Draws a camera's reflections into a temporary buffer and then blends that buffer into the
 * deferred lighting. RenderDeferredReflections fills the buffer with the sky's reflection over the
 * whole view, then blends the probes' boxes on top in sorted order, each drawn in a way that
 * depends on how it meets the clip planes. ComposeDeferredReflections runs afterwards with the
 * buffer returned. Both use one material, pass 0 for drawing reflections and pass 1 for composing,
 * and both rely on the depth and stencil already in the camera target.
 */
#include "Runtime/Camera/DeferredReflections.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CommandBufferEventLists.h"
#include "Runtime/Camera/DeferredLights.h"
#include "Runtime/Camera/DeferredShading.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightVolumeShapes.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/Tesslar.h"

namespace
{
constexpr int kReflectionsSlot = 14;
constexpr int kHalfFormat = 2;
constexpr int kWideFormat = 8;
constexpr int kDefaultFormat = 0;
constexpr int kFilterPoint = 0;
constexpr int kMaterialHideFlags = 61;
constexpr int kCubeDimension = 4;
// A camera-relative pool size: the current camera's full pixel size.
constexpr int kCameraSize = -1;
// Blend codes are floats because they reach the shader as material properties through SetFloat.
constexpr float kBlendOne = 1.0f;
constexpr float kBlendZero = 0.0f;
constexpr float kBlendDstColor = 2.0f;
constexpr float kBlendSrcAlpha = 5.0f;
constexpr float kBlendOneMinusSrcAlpha = 10.0f;
// kStencilNonBackground (0x80) and kStencilVolumeMark (0x10) together: an object was drawn at the
// pixel, and its surface lies inside the marked box.
constexpr uint8_t kStencilMarked = 0x90;

int PropertyID(const char* name)
{
    return FastPropertyName::IDFromName(name);
}

void SetBlend(Material& material, float source, float destination)
{
    material.SetFloat(PropertyID("_SrcBlend"), source);
    material.SetFloat(PropertyID("_DstBlend"), destination);
}

// The probe's values where the reflections shader reads them: its cube map
// (none for 0), decode values, box corners, position with the box
// projection switch, and (in the second probe's position) its blend distance.
void SetProbeValues(const RendererReflectionProbeData::Entry& entry, float blendDistance)
{
    GfxDevice& device = GetGfxDevice();
    SetBuiltinTexture(device, "kemra_SpecCube0", TextureID(entry.textureID), kCubeDimension);
    SetBuiltinVector(device, "kemra_SpecCube0_HDR", entry.hdr);
    // The extent is a half size: centre 10 with extent 3 on an axis gives corners 7 and 13.
    // RenderProbe passes the extent already grown by the blend distance, so these are the outer
    // corners of the fade.
    const Vector3f high = entry.center + entry.extent, low = entry.center - entry.extent;
    SetBuiltinVector(device, "kemra_SpecCube0_BoxMax", Vector4f(high.x, high.y, high.z, 1.0f));
    SetBuiltinVector(device, "kemra_SpecCube0_BoxMin", Vector4f(low.x, low.y, low.z, 1.0f));
    SetBuiltinVector(device, "kemra_SpecCube0_ProbePosition",
        Vector4f(entry.position.x, entry.position.y, entry.position.z, entry.boxProjection));
    SetBuiltinVector(device, "kemra_SpecCube1_ProbePosition", Vector4f(0.0f, 0.0f, 0.0f, blendDistance));
}

RenderTexture* GetReflectionsBuffer(RenderLoop& loop, bool hdr)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // An HDR camera gets kHalfFormat where supported; otherwise kWideFormat is tried, also for
    // HDR, and kDefaultFormat is what remains.
    int format = kDefaultFormat;
    if (hdr && caps.supportsRenderTextureFormat[kHalfFormat])
        format = kHalfFormat;
    else if (caps.supportsRenderTextureFormat[kWideFormat])
        format = kWideFormat;
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    RenderTexture* buffer = pool != nullptr ? pool->GetTexture(kCameraSize, kCameraSize, 0, format, 0, 0, 1) : nullptr;
    // A missing pool and a failed allocation end alike: a warning and null, on which
    // RenderDeferredReflections draws nothing and ComposeDeferredReflections adds nothing.
    if (buffer == nullptr)
    {
        LogString(FormatString("Failed to create RenderTexture with format %d", format).c_str(), 0, __FILE__, __LINE__,
            kLogModeWarning, 0);
        return nullptr;
    }
    buffer->SetName("Deferred Reflections");
    buffer->SetFilterMode(kFilterPoint);
    buffer->Create();
    RenderLoop::SetBuiltinTexture(loop, kReflectionsSlot, buffer, true);
    return buffer;
}

void DrawBox(const DeferredReflectionProbe& probe, const ChannelAssigns* channels)
{
    // Doubling turns the half size into full edge lengths, so extent (3, 1, 2) scales the box by
    // (6, 2, 4). The rotation is the identity because probe boxes are aligned to the world axes.
    Matrix4x4f world;
    world.SetTRS(probe.entry.center, Quaternionf::identity(), probe.entry.extent * 2.0f);
    DrawVolumeShape(GetGfxDevice(), kLightVolumeBox, world, channels);
}

// The camera values each probe is classified against, worked out once per frame. The forward
// vector has unit length, or is zero when the camera's axis is too short to normalise.
struct ReflectionLimits
{
    Vector3f forward;
    Vector3f position;
    float nearLimit;
    float farLimit;
};

void RenderProbe(RenderLoop& loop, Material& material, const DeferredReflectionProbe& given,
    const ReflectionLimits& limits, ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    // The box reaches the blend distance past the probe's bounds, over which it fades out.
    DeferredReflectionProbe probe = given;
    // A negative blend distance must not shrink the box, so it counts as 0 here, while the shader
    // is given at least 0.001. With distance 1, an extent of (2, 2, 2) becomes (3, 3, 3); the
    // caller's probe is left as it was, since only the copy grows.
    const float grow = std::max(probe.blendDistance, 0.0f);
    probe.entry.extent += Vector3f(grow, grow, grow);
    SetProbeValues(probe.entry, std::max(probe.blendDistance, 0.001f));
    const ReflectionBoxDraw draw = ClassifyReflectionBox(limits.forward, limits.position, limits.nearLimit,
        limits.farLimit, probe.entry.center, probe.entry.extent);
    context.properties.SetFloat(PropertyID("_LightAsQuad"), draw.quad ? 1.0f : 0.0f);
    // Marking inverts bit 0x10 once for each box face behind the visible surface. A surface inside
    // the box has only the back face behind it and ends up marked; one in front of the box has
    // both, so the bit flips twice and is clear again; one beyond the box has none.
    if (draw.mark)
    {
        if (const ChannelAssigns* channels = BeginVolumeMark(0, context))
        {
            DrawBox(probe, channels);
            SetVolumeColorWrites(device, true);
        }
    }
    const ChannelAssigns* channels = material.SetPass(0, context);
    if (channels == nullptr)
        return;
    if (draw.quad)
    {
        DrawFullScreenQuad(loop, channels, 0.0f, 1.0f, 0.0f, 1.0f, limits.nearLimit);
        return;
    }
    // The near plane may cut away the front faces here, so the back faces are drawn instead, and
    // depth Greater keeps the pixels whose surface lies in front of them. These states follow
    // SetPass so that the pass's own do not replace them.
    if (draw.backFaces)
    {
        SetVolumeCull(device, kVolumeCullFront);
        SetVolumeDepth(device, kVolumeCompareGreater);
    }
    // Only where an object was drawn; a marked box clears its mark as it draws.
    const GfxStencilState stencil = draw.mark
        ? MakeVolumeStencil(kStencilMarked, uint8_t(kStencilVolumeMark), kVolumeCompareEqual, kVolumeStencilZero,
              kVolumeStencilZero, kVolumeStencilZero)
        : MakeVolumeStencil(uint8_t(kStencilNonBackground), 0xFF, kVolumeCompareEqual, kVolumeStencilKeep,
              kVolumeStencilKeep, kVolumeStencilKeep);
    // A marked box must match both bits of 0x90, and its write mask of 0x10 confines the zeroing
    // to the mark, leaving the G-buffer's other bits for later probes and passes. An unmarked box
    // tests 0x80 alone and keeps the stencil.
    device.SetStencilState(device.CreateStencilState(stencil), draw.mark ? kStencilMarked : int(kStencilNonBackground));
    DrawBox(probe, channels);
}

// The sky is handled as a probe whose box is infinite and never projected. One/Zero blending makes
// it overwrite the buffer, so it has to be drawn before the probes.
void RenderSky(RenderLoop& loop, Material& material, const RendererReflectionProbeData::Entry& sky, float nearLimit,
    ShaderPassContext& context)
{
    const float infinity = std::numeric_limits<float>::infinity();
    RendererReflectionProbeData::Entry entry = sky;
    entry.center = Vector3f(0.0f, 0.0f, 0.0f);
    entry.extent = Vector3f(infinity, infinity, infinity);
    entry.position = Vector3f(0.0f, 0.0f, 0.0f);
    entry.boxProjection = 0.0f;
    SetBlend(material, kBlendOne, kBlendZero);
    SetProbeValues(entry, 1.0f);
    context.properties.SetFloat(PropertyID("_LightAsQuad"), 1.0f);
    if (const ChannelAssigns* channels = material.SetPass(0, context))
        DrawFullScreenQuad(loop, channels, 0.0f, 1.0f, 0.0f, 1.0f, nearLimit);
}
}

// The custom and built-in materials are cached separately and kept between calls. Null means
// either that the setting is off (mode 0) or that the built-in shader was not found, which is
// tried again on the next call; a custom shader that yields no material falls back to the built-in
// one.
Material* GetDeferredReflectionsMaterial()
{
    static Material* s_Builtin = nullptr;
    static Material* s_Custom = nullptr;
    if (GraphicsSettings* settings = GetGraphicsSettingsIfLoaded())
    {
        const BuiltinShaderSettings& setting = settings->GetShaderSettingForPath(GraphicsSettings::kDeferredReflections);
        if (setting.m_Mode == 0)
            return nullptr;
        if (setting.m_Mode == 2 && setting.m_Shader.Dereference() != nullptr)
        {
            GraphicsSettings::GetCustomShaderChecked(setting, s_Custom, 2);
            if (s_Custom != nullptr)
                return s_Custom;
        }
    }
    if (s_Builtin == nullptr)
        if (Shader* shader = FindBuiltinLightingShader("Hidden/Internal-DeferredReflections",
                "Internal-DeferredReflections.shader"))
            s_Builtin = Material::CreateMaterial(shader, kMaterialHideFlags);
    return s_Builtin;
}

// Later probes blend over earlier ones, so the order runs from least to most important, and at
// equal importance from larger to smaller, which leaves a small probe visible inside a big one.
// Full ties keep the order they were gathered in.
void SortReflectionProbesForDeferred(dynamic_array<DeferredReflectionProbe>& probes)
{
    std::stable_sort(probes.begin(), probes.end(), [](const DeferredReflectionProbe& a, const DeferredReflectionProbe& b) {
        if (a.importance != b.importance)
            return a.importance < b.importance;
        return SqrMagnitude(a.entry.extent) > SqrMagnitude(b.entry.extent);
    });
}

ReflectionBoxDraw ClassifyReflectionBox(const Vector3f& forward, const Vector3f& cameraPosition, float nearLimit,
    float farLimit, const Vector3f& center, const Vector3f& halfSize)
{
    const float middle = Dot(forward, center - cameraPosition);
    const float radius = Magnitude(halfSize);
    const float minDepth = middle - radius, maxDepth = middle + radius;
    ReflectionBoxDraw draw;
    draw.quad = maxDepth >= farLimit && minDepth <= nearLimit;
    draw.mark = minDepth > nearLimit && maxDepth < farLimit;
    draw.backFaces = !draw.quad && minDepth <= nearLimit;
    return draw;
}

RenderTexture* RenderDeferredReflections(RenderLoop& loop, Material& material, RenderTexture* cameraTarget, bool hdr,
    ShaderPassContext& context)
{
    RenderTexture* reflections = GetReflectionsBuffer(loop, hdr);
    if (reflections == nullptr)
        return nullptr;
    Camera& camera = loop.camera;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceHandle color = reflections->GetColorSurfaceHandle();
    RenderTexture::SetActiveSurfaces(1, &color, cameraTarget->GetDepthSurfaceHandle(), &reflections, 0, -1, 0);
    device.SetViewport(RectfToRectInt(camera.GetRenderRectangle()));
    const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Colour alone is cleared: the bound depth and stencil belong to the camera target, and the
    // probe boxes are tested against them.
    device.Clear(kGfxClearColor, clear, 1.0f, 0);
    SetInvertedCulling(device, false);
    ExecuteCommandBuffersForEvent(camera.GetCommandBuffers(), kCameraEventBeforeReflections, context);

    DeviceMatricesState savedMatrices(device);
    device.SetViewMatrix(loop.worldToCamera);
    device.SetWorldMatrix(Matrix4x4f::Identity());
    ReflectionLimits limits;
    // Both limits sit slightly inside the clip planes, near 0.3 giving 0.3003 and far 1000 giving
    // 999, so a quad drawn at the near limit is not clipped away.
    limits.nearLimit = 1.001f * camera.GetNear();
    limits.farLimit = 0.999f * camera.GetFar();
    // The camera looks down its negative Z axis. Normalising removes any scale in the matrix,
    // without which the depths in ClassifyReflectionBox would not be distances.
    const Vector3f axis = -camera.GetCameraToWorldMatrix().GetAxisZ();
    const float length = Magnitude(axis);
    limits.forward = length > 1e-5f ? axis / length : Vector3f(0.0f, 0.0f, 0.0f);
    limits.position = camera.GetPosition();
    device.SetStencilState(device.CreateStencilState(DisabledVolumeStencil()), 0);

    // Without a gathering hook the sky entry stays zeroed and the probe list empty; the sky is
    // still drawn.
    RendererReflectionProbeData::Entry sky{};
    dynamic_array<DeferredReflectionProbe> probes(kMemTempAlloc);
    if (const auto gather = GetCameraLightingHooks().deferredReflectionProbes)
        gather(probes, sky);
    RenderSky(loop, material, sky, limits.nearLimit, context);
    SortReflectionProbesForDeferred(probes);
    SetBlend(material, kBlendSrcAlpha, kBlendOneMinusSrcAlpha);
    for (const DeferredReflectionProbe& probe : probes)
        RenderProbe(loop, material, probe, limits, context);

    // The last probe may have left a stencil test and front culling set, which would otherwise
    // carry over into the command buffers run next.
    device.SetStencilState(device.CreateStencilState(DisabledVolumeStencil()), 0);
    SetVolumeCull(device, kVolumeCullBack);
    ExecuteCommandBuffersForEvent(camera.GetCommandBuffers(), kCameraEventAfterReflections, context);
    return reflections;
}

void ComposeDeferredReflections(RenderLoop& loop, Material& material, RenderTexture* reflections,
    RenderTexture* lightingBuffer, RenderTexture* cameraTarget, bool hdr, ShaderPassContext& context)
{
    // Without a buffer there is nothing to add.
    if (reflections == nullptr)
        return;
    Shader* shader = material.GetShader();
    Tesslar::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    // Composing needs pass 1, which a custom shader may not have; in that case the lighting buffer
    // stays unchanged.
    if (parsed == nullptr || parsed->GetSubShaderCount() == 0 || parsed->GetSubShader(0).GetPassCount() < 2 ||
        lightingBuffer == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // With HDR the reflections are added, so 0.5 onto 0.5 gives 1. Without it source and
    // destination are multiplied, giving 0.25, and a source of 1 leaves the buffer as it was.
    SetBlend(material, hdr ? kBlendOne : kBlendDstColor, hdr ? kBlendOne : kBlendZero);
    context.properties.SetTexture(PropertyID("_CameraReflectionsTexture"), reflections);
    context.properties.SetFloat(PropertyID("_LightAsQuad"), 1.0f);
    RenderSurfaceHandle color = lightingBuffer->GetColorSurfaceHandle();
    RenderTexture::SetActiveSurfaces(1, &color, cameraTarget->GetDepthSurfaceHandle(), &lightingBuffer, 0, -1, 0);
    device.SetViewport(RectfToRectInt(loop.camera.GetRenderRectangle()));
    DeviceMatricesState savedMatrices(device);
    if (const ChannelAssigns* channels = material.SetPass(1, context))
        DrawFullScreenQuad(loop, channels, 0.0f, 1.0f, 0.0f, 1.0f, 1.001f * loop.camera.GetNear());
}
