#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"

class Material;
class Shader;
class RenderTexture;

// Full-screen copies between render textures for image filters and scripts.
// The destination null is the back buffer. Main thread.
namespace Graphics
{
// A null source grabs the active target's pixels into `destination` (the
// current camera's render rectangle, else the destination's size); else the
// copy material draws `source` into `destination`.
void Blit(RenderTexture* source, RenderTexture* destination);
// Draws `source` through `material` into `destination`: pass -1 draws every
// pass; a pass outside the material's logs "Invalid pass number (%d) for
// Graphics.Blit. Material=%s, npasses=%d" and draws nothing.
void BlitWithMaterial(RenderTexture* source, RenderTexture* destination, Material& material, int pass,
    bool setTarget, int cubeFace, const Vector2f& textureScale, const Vector2f& textureOffset);
// One quad per pass with one texture coordinate per offset (texel units of
// the source): "_BlurOffsets" holds the first offset and the flip. No offsets
// log an error and draw nothing; beyond the device's texture-coordinate units
// the first ones are used.
void BlitMultiTap(RenderTexture* source, RenderTexture* destination, Material& material, const Vector2f* offsets,
    int offsetCount, int cubeFace = -1);
}

// The shared "Hidden/BlitCopy" material (hide flags 61), made once; null with
// "Unable to use Blit. Shader is not yet initialized!" while the shader is
// missing (asked again next time).
Material* GetBlitCopyMaterial();
// An engine shader by its name in the player's shader list, else the
// built-in resource of that file; null when neither has it.
Shader* FindInternalShader(const char* name, const char* builtinFile);
// Makes `texture` (null: the back buffer) the one active target; inside an
// image-filter chain its final destination takes the chain source's depth
// when both have one size.
void SetBlitRenderTarget(RenderTexture* texture, uint32_t resolveFlags, int cubeFace);
// The immediate-mode texture-coordinate units a multi-tap blit can feed.
constexpr int kMaxBlitTapUnits = 8;
