/*
 * Draws each visible light of a camera into the lighting buffer, or through the legacy buffer when
 * one is given, by rasterising the light's volume or a screen quad over the pixels it may reach.
 * RenderDeferredLights sets up device state and target, draws the lights with the main one last,
 * and then turns the stencil test off. For each light, small predicates choose quad or volume,
 * front or back faces, and whether a stencil pre-pass first marks the surfaces inside the volume.
 * Layer exclusion works through stencil bits given out by a table built from the lights' culling
 * masks.
 */
#include "Runtime/Camera/DeferredLights.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraLightingHooks.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CommandBufferEventLists.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Camera/LegacyDeferred.h"
#include "Runtime/Camera/LightVolumeShapes.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/DeviceMatrices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"

// Gives a stencil bit to layers that at least one light leaves out; a layer seen by all lights
// needs none. With masks 0xFFFFFFFF and 0xFFFFFEFF the intersection lacks layer 8, so layerMask is
// 0x100 and layer 8 gets the highest bit.
void BuildLayerStencilTable(const int32_t* cullingMasks, size_t count, LayerStencilTable& table)
{
    uint32_t seenByAll = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i)
    {
        // A light with an empty mask lights nothing. Counting it would make all 32 layers ask for
        // a bit.
        if (cullingMasks[i] != 0)
            seenByAll &= uint32_t(cullingMasks[i]);
    }
    table.layerMask = ~seenByAll;
    table.layersInMask = 0;
    int nextBit = LayerStencilTable::kStencilLayerBits - 1;
    for (int layer = 0; layer < LayerStencilTable::kLayerCount; ++layer)
    {
        table.bits[layer] = -1;
        if ((table.layerMask & (1u << layer)) == 0)
            continue;
        // Counts layers that get no bit too, so the total can exceed the bits available. Bits go
        // to the lowest layers first and the rest keep -1.
        ++table.layersInMask;
        if (nextBit >= 0)
            table.bits[layer] = nextBit--;
    }
}

// Collects the bits of the layers this light must not touch. If layer 8 holds bit 3, a mask
// without layer 8 yields 0x08. A layer without a bit adds nothing, so the stencil cannot exclude
// it.
uint32_t LightStencilBits(int32_t cullingMask, const LayerStencilTable& table)
{
    if (cullingMask == -1)
        return 0;
    uint32_t bits = 0;
    for (int layer = 0; layer < LayerStencilTable::kLayerCount; ++layer)
    {
        if ((uint32_t(cullingMask) & (1u << layer)) == 0 && table.bits[layer] >= 0)
            bits |= 1u << table.bits[layer];
    }
    return bits;
}

namespace
{
// These have to match the values stored in VisibleLight::type.
constexpr int kLightSpot = 0;
constexpr int kLightDirectional = 1;
constexpr int kLightPoint = 2;
constexpr int kLightArea = 3;

// Blend factor codes.
constexpr uint8_t kBlendZero = 0;
constexpr uint8_t kBlendOne = 1;
constexpr uint8_t kBlendDstColor = 2;

constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;

// Point lights whose screen rectangle is at most this tall (a fraction of
// the viewport) take the coarse sphere.
constexpr float kSmallLightHeight = 0.25f;

int PropertyID(const char* name)
{
    return FastPropertyName::IDFromName(name);
}

void DrawLightVolume(RenderLoop& loop, const VisibleLight& light, bool asQuad, const ChannelAssigns* channels)
{
    GfxDevice& device = GetGfxDevice();
    if (asQuad)
    {
        // The rectangle is x, y, width, height in viewport fractions: {0.25, 0.5, 0.5, 0.25}
        // covers x from 0.25 to 0.75 and y from 0.5 to 0.75.
        const float* rect = light.screenRect;
        DrawFullScreenQuad(loop, channels, rect[0], rect[0] + rect[2], rect[1], rect[1] + rect[3],
            loop.camera.GetNear());
        return;
    }
    Matrix4x4f world;
    const LightVolumeShape shape = LightVolumeOf(light, world);
    DrawVolumeShape(device, shape, world, channels);
}

void MarkLightVolume(RenderLoop& loop, const VisibleLight& light, uint32_t readBits, ShaderPassContext& context)
{
    const ChannelAssigns* channels = BeginVolumeMark(readBits, context);
    if (channels == nullptr)
        return;
    DrawLightVolume(loop, light, false, channels);
    // Colour writes come back on for the lighting pass. Culling, depth and stencil stay as the
    // mark left them, since RenderDeferredLight sets all three before it draws.
    SetVolumeColorWrites(GetGfxDevice(), true);
}

void RenderDeferredLight(RenderLoop& loop, const DeferredLightTargets& targets, const VisibleLight& light,
    ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    Material& material = *targets.material;
    if (targets.legacyBuffer != nullptr && targets.legacyBuffer->BeginLight() == nullptr)
        return;
    const int lightmapMode = DeferredLightmapMode(light);
    const bool asQuad = DrawsLightAsQuad(light);
    // Saved because the light setup works on the shared context; restoring the set at the end
    // keeps one light's keywords from reaching the next.
    const ShaderKeywordSet keywords = context.keywords;
    // The light's colour, position, matrix, keywords and attenuation or
    // cookie texture, as its forward pass has them.
    GetCameraLightingHooks().setupDeferredLight(light, context);
    context.properties.SetFloat(PropertyID("_LightAsQuad"), asQuad ? 1.0f : 0.0f);
    // The shader gets 1/range² in w, 0.01 for a range of 10. A range of zero gives 0 instead of a
    // division by zero.
    const float inverseRangeSquared = light.range > 0.0f ? 1.0f / (light.range * light.range) : 0.0f;
    context.properties.SetVector(PropertyID("_LightPos"),
        Vector4f(light.position.x, light.position.y, light.position.z, inverseRangeSquared));
    context.properties.SetVector(PropertyID("_LightDir"),
        Vector4f(light.direction.x, light.direction.y, light.direction.z, 0.0f));

    // The quads load their own matrices and give the camera's back.
    device.SetViewMatrix(loop.worldToCamera);
    const uint32_t layerBits =
        targets.stencilTable != nullptr ? LightStencilBits(int32_t(light.cullingMask), *targets.stencilTable) : 0;
    // The mark has to be in the stencil buffer before the passes below, whose stencil test then
    // requires it.
    const bool marked = MarksLightVolume(light) && lightmapMode == 0;
    if (marked)
        MarkLightVolume(loop, light, layerBits, context);

    const int passCount = lightmapMode == 2 ? 2 : 1;
    if (targets.setBlend)
    {
        // With HDR, one/one adds the light to the buffer. Otherwise destination colour/zero
        // multiplies the buffer by the shader's output.
        material.SetFloat(PropertyID("_SrcBlend"), targets.hdr ? kBlendOne : kBlendDstColor);
        material.SetFloat(PropertyID("_DstBlend"), targets.hdr ? kBlendOne : kBlendZero);
    }
    for (int pass = 0; pass < passCount; ++pass)
    {
        const ChannelAssigns* channels = material.SetPass(targets.lightPass, context);
        if (channels == nullptr)
            continue;
        const LightPassStencil stencil = DeferredLightPassStencil(lightmapMode, pass, layerBits, marked);
        device.SetStencilState(device.CreateStencilState(stencil.state), stencil.reference);
        // When the near plane cuts the volume, its front faces may be clipped away, so the back
        // faces are drawn where they lie behind the scene's surface. Otherwise the front faces are
        // drawn where they lie at or before it.
        const bool backFaces = DrawsLightBackFaces(light);
        SetVolumeDepth(device, backFaces ? kVolumeCompareGreater : kVolumeCompareLessEqual);
        SetVolumeCull(device, backFaces ? kVolumeCullFront : kVolumeCullBack);
        DrawLightVolume(loop, light, asQuad, channels);
    }
    context.keywords = keywords;
}
}

// Front and back faces get the same operations. `fail` applies when the stencil test fails,
// `depthFail` when the stencil test passes but the depth test does not.
GfxStencilState MakeVolumeStencil(uint8_t readMask, uint8_t writeMask, uint8_t compare, uint8_t pass, uint8_t fail,
    uint8_t depthFail)
{
    GfxStencilState state;
    state.stencilEnable = true;
    state.readMask = readMask;
    state.writeMask = writeMask;
    state.stencilFuncFront = state.stencilFuncBack = compare;
    state.stencilPassOpFront = state.stencilPassOpBack = pass;
    state.stencilFailOpFront = state.stencilFailOpBack = fail;
    state.stencilZFailOpFront = state.stencilZFailOpBack = depthFail;
    return state;
}

GfxStencilState DisabledVolumeStencil()
{
    GfxStencilState state = MakeVolumeStencil(0xFF, 0xFF, kVolumeCompareAlways, kVolumeStencilKeep, kVolumeStencilKeep, kVolumeStencilKeep);
    state.stencilEnable = false;
    return state;
}

void SetVolumeDepth(GfxDevice& device, uint8_t compare)
{
    GfxDepthState depth;
    // The scene's depth has to survive, as later volumes are tested against it.
    depth.depthWrite = false;
    depth.depthFunc = compare;
    device.SetDepthState(device.CreateDepthState(depth));
}

void SetVolumeCull(GfxDevice& device, int mode)
{
    GfxRasterState raster;
    raster.cullMode = mode;
    device.SetRasterState(device.CreateRasterState(raster));
}

void SetVolumeColorWrites(GfxDevice& device, bool on)
{
    GfxBlendState blend;
    for (uint8_t& mask : blend.renderTargetWriteMask)
        mask = on ? 0xF : 0;
    // One/zero replaces the target's colour, so no blending from an earlier pass stays in force.
    blend.srcBlend = blend.srcBlendAlpha = kBlendOne;
    blend.dstBlend = blend.dstBlendAlpha = kBlendZero;
    device.SetBlendState(device.CreateBlendState(blend));
}

void DrawVolumeTriangles(GfxDevice& device, const dynamic_array<Vector3f>& triangles, const ChannelAssigns* channels)
{
    device.ImmediateBegin(kPrimitiveTriangles, channels);
    for (const Vector3f& corner : triangles)
        device.ImmediateVertex(corner.x, corner.y, corner.z);
    device.ImmediateEnd();
}

// Returns null when no resource hook is installed, the shape is out of range, or the resource is
// absent or not a mesh. DrawVolumeShape then falls back to generated triangles.
Mesh* FindBuiltinVolumeMesh(LightVolumeShape shape)
{
    // Indexed by shape, so the names follow the order of the LightVolumeShape values.
    static const char* const kNames[kLightVolumeShapeCount] = {"icosphere.fbx", "icosahedron.fbx", "pyramid.fbx",
        "Cube.fbx"};
    Object* (*getResource)(int, const char*) = GetShaderAssetHooks().getBuiltinResource;
    if (getResource == nullptr || shape < 0 || shape >= kLightVolumeShapeCount)
        return nullptr;
    Object* found = getResource(Mesh::kClassID, kNames[shape]);
    return found != nullptr && found->GetClassID() == Mesh::kClassID ? static_cast<Mesh*>(found) : nullptr;
}

void DrawVolumeShape(GfxDevice& device, LightVolumeShape shape, const Matrix4x4f& world, const ChannelAssigns* channels)
{
    // Null channels mean the material pass could not be set, so there is nothing to draw with.
    if (channels == nullptr)
        return;
    if (Mesh* mesh = FindBuiltinVolumeMesh(shape))
    {
        DrawUtil::DrawMeshNow(*mesh, 0, world, *channels);
        device.SetWorldMatrix(Matrix4x4f::Identity());
        return;
    }
    device.SetWorldMatrix(world);
    DrawVolumeTriangles(device, GetLightVolumeTriangles(shape), channels);
    // Both paths leave the identity behind, so a later draw does not inherit this light's
    // transform.
    device.SetWorldMatrix(Matrix4x4f::Identity());
}

// Marks bit 0x10 where the volume holds the visible surface: both faces
// drawn without colour, the bit inverted where a face lies behind it.
const ChannelAssigns* BeginVolumeMark(uint32_t readBits, ShaderPassContext& context)
{
    // Without a default material no state is touched, and the null result tells the caller to skip
    // drawing the volume.
    Material* marker = Material::GetDefaultMaterial();
    if (marker == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    const ChannelAssigns* channels = marker->SetPass(0, context);
    SetVolumeColorWrites(device, false);
    SetVolumeCull(device, kVolumeCullOff);
    SetVolumeDepth(device, kVolumeCompareLessEqual);
    // Seen from outside, a surface inside the volume hides just the back face: one inversion sets
    // the bit. A surface behind the volume hides neither face, and one in front hides both, so two
    // inversions cancel out. This needs a closed volume and a bit that starts at zero. The write
    // mask leaves the other stencil bits alone.
    const GfxStencilState mark = MakeVolumeStencil(0xFF, uint8_t(kStencilVolumeMark),
        readBits != 0 ? kVolumeCompareNotEqual : kVolumeCompareAlways, kVolumeStencilKeep, kVolumeStencilKeep,
        kVolumeStencilInvert);
    device.SetStencilState(device.CreateStencilState(mark), int(readBits | 0xC0u));
    return channels;
}

// Picks the shape and the matrix that fits it to the light. Types other than spot get a sphere
// scaled by the range, which needs no rotation.
LightVolumeShape LightVolumeOf(const VisibleLight& light, Matrix4x4f& world)
{
    if (light.type == kLightSpot)
    {
        // The pyramid along the light's forward axis, opened to the cone.
        const float cotangent = 1.0f / std::tan(light.spotAngle * 0.5f * kRadiansPerDegree);
        // This equals range times the tangent of the half angle: a 90 degree spot with range 10
        // has cotangent 1 and a side of 10.
        const float side = light.range / cotangent;
        Matrix4x4f lightToWorld;
        Matrix4x4f::InvertFull(light.worldToLight, lightToWorld);
        // Light space looks down -z (a mirror of the light's own frame):
        // turning z round points the pyramid along the light and mirrors
        // back, so the winding stays.
        Matrix4x4f scale;
        scale.SetScale(Vector3f(side, side, -light.range));
        world = lightToWorld * scale;
        return kLightVolumePyramid;
    }
    world.SetTRS(light.position, Quaternionf::identity(), Vector3f(light.range, light.range, light.range));
    return light.screenRect[3] <= kSmallLightHeight ? kLightVolumeIcosahedron : kLightVolumeIcosphere;
}

// Area lights are fixed at mode 2, and for other types a bake state outside 0 to 2 is clamped. The
// mode decides the number of passes and which pixels the stencil test accepts.
int DeferredLightmapMode(const VisibleLight& light)
{
    return light.type == kLightArea ? 2 : std::clamp(int(light.bakeState), 0, 2);
}

// A directional light has no bounded volume. When a volume crosses both the near and the far
// plane, neither its front nor its back faces can be relied on to be complete, so its screen
// rectangle is drawn instead.
bool DrawsLightAsQuad(const VisibleLight& light)
{
    return light.type == kLightDirectional || (light.crossesNearPlane && light.crossesFarPlane);
}

// Counting faces gives the right mark just for a volume that no clip plane cuts open, so crossing
// either plane rules it out.
bool MarksLightVolume(const VisibleLight& light)
{
    return !DrawsLightAsQuad(light) && !light.crossesNearPlane && !light.crossesFarPlane &&
        DeferredLightmapMode(light) == 0 && (light.type == kLightSpot || light.type == kLightPoint);
}

// Needs the far plane clear of the volume, since the back faces would otherwise be clipped.
bool DrawsLightBackFaces(const VisibleLight& light)
{
    return light.crossesNearPlane && !light.crossesFarPlane && (light.type == kLightSpot || light.type == kLightPoint);
}

LightPassStencil DeferredLightPassStencil(int lightmapMode, int passIndex, uint32_t layerBits, bool marked)
{
    uint32_t reference = kStencilNonBackground;
    uint32_t readMask = kStencilNonBackground;
    // With both bits in reference and read mask, mode 1 accepts just those pixels that carry both.
    if (lightmapMode == 1)
        reference = readMask = kStencilNonBackground | kStencilNotLightmapped;
    else if (lightmapMode == 2 && passIndex == 0)
        reference = kStencilNonBackground | kStencilNotLightmapped;
    // The layer bits join the read mask but not the reference, so the equality test expects them
    // to be zero: a pixel whose stencil holds an excluded layer's bit is rejected.
    readMask |= layerBits;
    LightPassStencil out;
    if (marked)
    {
        // The mark is cleared as the light is drawn, ready for the next volume.
        out.state = MakeVolumeStencil(uint8_t(readMask | kStencilVolumeMark), uint8_t(kStencilVolumeMark), kVolumeCompareEqual,
            kVolumeStencilZero, kVolumeStencilZero, kVolumeStencilZero);
        out.reference = int(reference | kStencilVolumeMark);
        return out;
    }
    // Nothing was marked, so nothing has to be cleared: the test reads the stencil and keeps it.
    out.state = MakeVolumeStencil(uint8_t(readMask), 0xFF, kVolumeCompareEqual, kVolumeStencilKeep, kVolumeStencilKeep, kVolumeStencilKeep);
    out.reference = int(reference);
    return out;
}

// Draws a rectangle given in viewport fractions. `depth` does not place the quad, whose vertices
// lie at z 0; it sets how far along the view the corner rays reach.
void DrawFullScreenQuad(RenderLoop& loop, const ChannelAssigns* channels, float x0, float x1, float y0, float y1,
    float depth)
{
    GfxDevice& device = GetGfxDevice();
    DeviceViewProjectionState saved(device);
    LoadPixelMatrix(0.0f, loop.camera.GetFar(), true, device);
    device.SetWorldMatrix(Matrix4x4f::Identity());
    // The corners run round the edge; a crossing order would fold the quad over itself.
    const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (const auto& corner : corners)
    {
        // The normal slot carries the camera-space point seen through each corner. Interpolated
        // over the quad, it gives the shader a view ray for each pixel.
        const Vector3f ray = loop.camera.ViewportToCameraPoint(Vector3f(corner[0], corner[1], depth));
        device.ImmediateNormal(ray.x, ray.y, ray.z);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}

void RenderDeferredLights(RenderLoop& loop, const DeferredLightTargets& targets, ShaderPassContext& context)
{
    const CameraLightingHooks& hooks = GetCameraLightingHooks();
    // If anything required is absent the function returns before touching the device, and the
    // command buffers of both lighting events are skipped as well.
    if (loop.cullResults == nullptr || targets.material == nullptr ||
        (targets.lightingBuffer == nullptr && targets.legacyBuffer == nullptr) || hooks.setupDeferredLight == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const int savedStencilBits = device.GetGlobalStencilRefBits();
    // Zero while the lights are drawn, as each pass supplies its full reference value; the saved
    // bits return at the end.
    device.SetGlobalStencilRefBits(0);
    SetInvertedCulling(device, false);
    DeviceMatricesState savedMatrices(device);
    device.SetWorldMatrix(Matrix4x4f::Identity());
    ExecuteCommandBuffersForEvent(loop.camera.GetCommandBuffers(), kCameraEventBeforeLighting, context);

    // The target is bound after the before-lighting command buffers, which may have changed it.
    // With a legacy buffer no target is bound here, and BeginLight runs for each light instead.
    if (targets.legacyBuffer == nullptr)
    {
        RenderSurfaceHandle color = targets.lightingBuffer->GetColorSurfaceHandle();
        RenderTexture* lightingBuffer = targets.lightingBuffer;
        RenderTexture::SetActiveSurfaces(1, &color, targets.depthSurface, &lightingBuffer, 0, -1, 0);
        device.SetViewport(RectfToRectInt(loop.camera.GetRenderRectangle()));
    }

    const VisibleLights& lights = loop.cullResults->visibleLights;
    // When there is a main light it sits at index 0, so the loop starts at 1 and the main light
    // follows after the others.
    const size_t first = lights.hasMainLight ? 1 : 0;
    for (size_t i = first; i < lights.lights.size(); ++i)
        if (lights.lights[i].visible)
            RenderDeferredLight(loop, targets, lights.lights[i], context);
    if (lights.hasMainLight && !lights.lights.empty() && lights.lights[0].visible)
        RenderDeferredLight(loop, targets, lights.lights[0], context);

    // The stencil test goes off and back-face culling returns before the after-lighting command
    // buffers run, so they do not inherit the last light's state.
    device.SetStencilState(device.CreateStencilState(DisabledVolumeStencil()), 0);
    SetVolumeCull(device, kVolumeCullBack);
    device.SetGlobalStencilRefBits(savedStencilBits);
    ExecuteCommandBuffersForEvent(loop.camera.GetCommandBuffers(), kCameraEventAfterLighting, context);
}
