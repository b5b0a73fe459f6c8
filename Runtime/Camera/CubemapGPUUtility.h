#pragma once

struct ChannelAssigns;
class GfxDevice;
class Material;
class RenderTexture;

// Blends and blurs cube render textures on the GPU, one face quad at a time,
// with the hidden shaders "Hidden/CubeBlend", "Hidden/CubeBlur" and
// "Hidden/CubeCopy" (their materials made on first use and kept). The
// reflection probes blur their rendered faces into rougher mip levels with
// it. Thread safety: main thread only.
namespace CubemapGPUUtility
{
// The material of the current pass. Per-draw values (levels, texel sizes,
// the texture read) are the material's own, so a draw that changes them
// sets the pass again (`Invalidate`).
struct PassState
{
    explicit PassState(GfxDevice& device) : device(device) {}
    void Invalidate() { material = nullptr; }
    GfxDevice& device;
    Material* material = nullptr;
    int pass = -1;
    const ChannelAssigns* channels = nullptr;
};

// Sets the material's first pass unless it is the state's already.
void SetPass(PassState& state, Material& material);
// One quad over (target, mip, face) at `depth` in the state's pass, each
// corner's texture coordinate the face's direction there.
void DrawFaceQuad(float depth, PassState& state, RenderTexture& target, int mip, int face);
// Every level of every face of `target`: A and B mixed by min(blend, 1).
// False, drawing nothing, while "Hidden/CubeBlend" is missing.
bool BlendCubemaps(RenderTexture& a, RenderTexture& b, float blend, RenderTexture& target);
// Blurs the cube's mip chain level by level between `levels` (a last level
// of -1 means all), ping-ponging with `scratch` (a cube of the same size),
// the faces of `faceMask` only; with `finish` the blurred chain is then
// remapped to roughness levels. 1 when the whole chain is done (face 5
// among the faces), 0 when not yet, -1 when a texture or shader is missing.
int ConvolveCubemap(RenderTexture* cube, RenderTexture* scratch, bool scratchPrepared, int faceMask, int firstLevel,
    int lastLevel, bool finish);
// Every level of every face of `source` copied into `target` (same size).
// False while "Hidden/CubeCopy" is missing.
bool CopyCubemap(RenderTexture& source, RenderTexture& target);
// Destroys the kept materials; the next use makes them again. A player's
// shutdown has freed them with the other objects already; where the object
// model stops without one, the render settings' clean-up calls this.
void ReleaseMaterials();
}
