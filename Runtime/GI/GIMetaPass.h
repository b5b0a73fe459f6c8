#pragma once

#include <cstdint>

#include "Runtime/Core/Hash128.h"
#include "Runtime/Core/Math/Vector4.h"

class Material;
class Shader;

// Meta modes: what a meta pass writes.
enum GIMetaMode
{
    kGIMetaAlbedo = 1,
    kGIMetaRealtimeEmission = 2,
    kGIMetaBakedEmission = 4,
    kGIMetaFirstUVLayout = 8,
};

// Material lightmap flags the emission render reads.
enum GIMaterialLightmapFlags
{
    kGIRealtimeEmissive = 1,
    kGIBakedEmissive = 2,
    kGIEmissiveIsBlack = 4,
};

// "kemra_MetaVertexControl": which UV set lays the geometry out.
Vector4f GIMetaVertexControl(int metaMode);
// "kemra_MetaFragmentControl": x albedo, y emission.
Vector4f GIMetaFragmentControl(int metaMode, bool albedoRender);
// Whether a material with these lightmap flags draws in an emission render
// of `metaMode`; every material draws in the albedo render.
bool GIMaterialTakesPart(uint32_t lightmapFlags, int metaMode, bool albedoRender);
// The last pass of the shader's active sub-shader whose type is Meta; -1 for none.
int FindGIMetaPass(const Shader* shader);

// Draws every renderer of the system with its materials' meta passes into a
// width × height target laid out in the system's UV space (the scene
// mapping's renderer range, each through its scale-offset in the system),
// then again with the render-state override set, and reads it back as RGBA8,
// rows from v = 0. Albedo for mode 1; emission (only from materials that
// emit) otherwise. False without a graphics device or a target.
bool RenderGIMetaImage(const Hash128& inputSystemHash, int width, int height, int metaMode, uint8_t* pixels);
