#pragma once

#include "Runtime/Camera/CameraLightingHooks.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/dynamic_array.h"

class Material;
class RenderTexture;
struct RenderLoop;
struct ShaderPassContext;

// The reflections of the deferred shading path: the sky reflection and then
// each reflection probe of the frame drawn into a "Deferred Reflections"
// buffer (each probe as its box, blended over the ones before it by how far
// inside the box a pixel lies), then added to the lighting buffer. The
// material's pass 0 reflects the probe's cube map by the G-buffers'
// specular colour and normal; pass 1 composes.

// The reflections material: the graphics settings' reflections slot (a
// custom shader of at least two passes in mode 2, else the built-in one);
// null when the slot is off (mode 0) or no shader is found.
Material* GetDeferredReflectionsMaterial();

// The probes in drawing order: lower importance first; at equal importance
// the larger box (by the squared length of its size) first, so smaller
// probes blend over larger ones.
void SortReflectionProbesForDeferred(dynamic_array<DeferredReflectionProbe>& probes);

// How a probe box of `center` and `halfSize` is drawn for a camera at
// `cameraPosition` looking along `forward`, from the box's depth range along
// that axis: a full-screen quad when it spans both limits; marked in the
// stencil first when it lies wholly between them; seen from inside (front
// faces culled, depth Greater) when it holds the near limit only.
struct ReflectionBoxDraw
{
    bool quad = false;
    bool mark = false;
    bool backFaces = false;
};
ReflectionBoxDraw ClassifyReflectionBox(const Vector3f& forward, const Vector3f& cameraPosition, float nearLimit,
    float farLimit, const Vector3f& center, const Vector3f& halfSize);

// Draws the sky and the probes into a pooled buffer of the camera's size
// (registered in built-in slot 14) over the camera target's depth and
// stencil, between camera events 21 and 22. Null, with a warning, when the
// buffer cannot be had.
RenderTexture* RenderDeferredReflections(RenderLoop& loop, Material& material, RenderTexture* cameraTarget, bool hdr,
    ShaderPassContext& context);

// Adds the reflections buffer into the lighting buffer with pass 1: One/One
// in HDR, else DstColor/Zero (the LDR buffer holds exp2(-light)). Nothing
// when the material's first subshader has fewer than two passes.
void ComposeDeferredReflections(RenderLoop& loop, Material& material, RenderTexture* reflections,
    RenderTexture* lightingBuffer, RenderTexture* cameraTarget, bool hdr, ShaderPassContext& context);
