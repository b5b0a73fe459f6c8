#pragma once

#include <cstddef>
#include <cstdint>

// The deferred light volumes' pieces built so far.

// Which layers the enabled lights of a camera exclude, and the stencil bit
// each of the first four such layers gets in the G-buffer (the light volumes
// then skip the pixels of the layers a light does not see). Built once per
// camera render.
struct LayerStencilTable
{
    static constexpr int kLayerCount = 32;
    static constexpr int kStencilLayerBits = 4;

    // The layers at least one enabled light excludes.
    uint32_t layerMask = 0;
    // The stencil bit number of each layer, -1 for none.
    int bits[kLayerCount];
    int layersInMask = 0;
};

// From the culling masks of the enabled lights: the mask is the complement
// of the AND of the non-zero masks (0 without lights); walking the layers up
// from 0, the first four in the mask get bits 3, 2, 1 and 0, later ones none.
void BuildLayerStencilTable(const int32_t* cullingMasks, size_t count, LayerStencilTable& table);

// The stencil bits of the layers a light with `cullingMask` does not see:
// 0 for a light that sees every layer.
uint32_t LightStencilBits(int32_t cullingMask, const LayerStencilTable& table);

#include "Runtime/Camera/LightVolumeShapes.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
struct RenderLoop;
struct ChannelAssigns;
struct ShaderPassContext;
struct VisibleLight;
class LegacyLightBuffer;
class Material;
class Mesh;
class RenderTexture;

// What the lights of one deferred frame draw into and with.
struct DeferredLightTargets
{
    // The deferred shading material: pass 0 lights one volume.
    Material* material = nullptr;
    // The lighting buffer (G-buffer 3) and the camera target, whose depth
    // and stencil the G-buffer pass wrote.
    RenderTexture* lightingBuffer = nullptr;
    RenderSurfaceHandle depthSurface = nullptr;
    bool hdr = false;
    const LayerStencilTable* stencilTable = nullptr;
    // The material's pass each light draws with, and whether its blending
    // comes from "_SrcBlend"/"_DstBlend" (the legacy lighting shader fixes
    // its own).
    int lightPass = 0;
    bool setBlend = true;
    // The legacy path's light buffer, made by the first light drawn (then
    // lightingBuffer is unused); a light that gets none is not drawn.
    LegacyLightBuffer* legacyBuffer = nullptr;
};

// Device state codes the volumes draw with.
constexpr uint8_t kVolumeCompareEqual = 3;
constexpr uint8_t kVolumeCompareLessEqual = 4;
constexpr uint8_t kVolumeCompareGreater = 5;
constexpr uint8_t kVolumeCompareNotEqual = 6;
constexpr uint8_t kVolumeCompareAlways = 8;
constexpr uint8_t kVolumeStencilKeep = 0;
constexpr uint8_t kVolumeStencilZero = 1;
constexpr uint8_t kVolumeStencilInvert = 5;
constexpr int kVolumeCullOff = 0;
constexpr int kVolumeCullFront = 1;
constexpr int kVolumeCullBack = 2;

// Stencil references and masks of the light passes (see the G-buffer pass
// for the bits).
constexpr uint32_t kStencilNonBackground = 0x80;
constexpr uint32_t kStencilNotLightmapped = 0x40;
constexpr uint32_t kStencilBeyondShadows = 0x20;
constexpr uint32_t kStencilVolumeMark = 0x10;

// The light's lightmap mode: 2 for an area light, else its bake state
// (0 realtime only, 1 baked and realtime, 2 baked only).
int DeferredLightmapMode(const VisibleLight& light);
// Whether the light is drawn as a screen quad: directional, or its volume
// crosses both clip planes.
bool DrawsLightAsQuad(const VisibleLight& light);
// Whether a volume is marked in the stencil first: a spot or point light of
// lightmap mode 0 lying wholly between the clip planes.
bool MarksLightVolume(const VisibleLight& light);
// Whether the volume's back faces are drawn (front culling, depth Greater):
// a spot or point light crossing only the near plane.
bool DrawsLightBackFaces(const VisibleLight& light);

// The shape a spot or point light is drawn as and its world matrix: spot
// lights the pyramid opened to the cone along the light (keeping the
// triangles' winding), point lights a sphere of the light's range at its
// position (the coarse one when the light is at most 0.25 of the viewport
// tall on screen).
LightVolumeShape LightVolumeOf(const VisibleLight& light, Matrix4x4f& world);

// The stencil state one light pass of `lightmapMode` tests with (pass 0 or
// 1 of the mode's list), and its reference.
struct LightPassStencil
{
    GfxStencilState state;
    int reference;
};
LightPassStencil DeferredLightPassStencil(int lightmapMode, int passIndex, uint32_t layerBits, bool marked);

// Every visible light of the camera, the main light last, added into the
// lighting buffer: camera events 6 and 7 around them. The device's global
// stencil bits and matrices are the same after.
void RenderDeferredLights(RenderLoop& loop, const DeferredLightTargets& targets, ShaderPassContext& context);

// The device states a volume is drawn with: a stencil state (enabled) of
// these masks, compare and operations on both faces; the same disabled
// (masks 0xFF, Always, Keep); depth tests without writes; culling; colour
// writes on all four channels (blending One/Zero) or none.
GfxStencilState MakeVolumeStencil(uint8_t readMask, uint8_t writeMask, uint8_t compare, uint8_t pass, uint8_t fail,
    uint8_t depthFail);
GfxStencilState DisabledVolumeStencil();
void SetVolumeDepth(GfxDevice& device, uint8_t compare);
void SetVolumeCull(GfxDevice& device, int mode);
void SetVolumeColorWrites(GfxDevice& device, bool on);
// A triangle list drawn with the pass already set, in the device's world matrix.
void DrawVolumeTriangles(GfxDevice& device, const dynamic_array<Vector3f>& triangles, const ChannelAssigns* channels);
// The player data's built-in mesh of a shape ("icosphere.fbx",
// "icosahedron.fbx", "pyramid.fbx", "Cube.fbx"), built from the same
// triangles; null when there are no built-in resources (then the shape is
// drawn from its triangles).
Mesh* FindBuiltinVolumeMesh(LightVolumeShape shape);
// The shape placed by `world`, with the pass already set (nothing without
// channels); the device's world matrix is the identity after.
void DrawVolumeShape(GfxDevice& device, LightVolumeShape shape, const Matrix4x4f& world, const ChannelAssigns* channels);
// Sets the marking states (both faces, no colour, bit 0x10 inverted where a
// face lies behind the visible surface; only where none of `readBits` is
// set when not 0) and the marker's pass; the caller draws the volume with
// the channels answered (null: no marker, draw nothing), then turns colour
// writes on again.
const ChannelAssigns* BeginVolumeMark(uint32_t readBits, ShaderPassContext& context);

// A quad over the viewport fractions x0..x1, y0..y1 at the front of the
// view, each corner carrying (as its normal) the camera-space point of that
// corner at `depth`; drawn with the pass already set.
void DrawFullScreenQuad(RenderLoop& loop, const ChannelAssigns* channels, float x0, float x1, float y0, float y1,
    float depth);
