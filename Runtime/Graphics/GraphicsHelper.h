#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/ImageReference.h"

struct ChannelAssigns;
class GfxDevice;
struct ShaderPassContext;

// Device helpers the render loop, the device back ends and the scripts'
// GL calls share. They keep no state: everything belongs to the current
// device and the built-in shaders. Main thread.
namespace GraphicsHelper
{
// Clears the active target. A viewport short of the whole target is cleared
// by drawing where the device's own clear would ignore the viewport; depth
// and stencil then come from the clear shader's pass, not the arguments.
void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, int stencil, ShaderPassContext& context);
// Draws the viewport full with the built-in clear shader's pass for the
// three low clear-flag bits, at the far plane; nothing without that shader.
void ClearWithQuad(uint32_t clearFlags, const ColorRGBAf& color, ShaderPassContext& context);
}

// One white quad over the unit square at depth 0.1 in the caller's
// projection, texture coordinates spanning (0..uExtent, 0..vExtent) on every
// unit, v upside down with `flipVertically`.
void DrawFullScreenQuadImmediate(GfxDevice& device, const ChannelAssigns* channels, bool flipVertically,
    float uExtent, float vExtent);

// Binds the surfaces with the load and store actions pending on them, which
// then count as spent: a discard asked for applies to this set-up only.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int colorCount, RenderSurfaceHandle* colors,
    RenderSurfaceHandle depth, int mipLevel, int cubeFace, uint32_t flags);

// Placing an image into a buffer laid out for a larger one, for uploads whose
// device needs padded sizes. Stateless; any thread.

// Copies the block rows of a block-compressed image (`sourceBytes` of data)
// to the start of the matching block rows of a `destinationWidth` ×
// `destinationHeight` buffer, as far as both have blocks. Blocks missing from
// the source are zeroed; with `clearPadding` 1 the rest of each destination
// row and every remaining row are zeroed too.
void CopyBlockImageIntoLargerImage(TextureFormat format, const uint8_t* source, int sourceWidth, int sourceHeight,
    uint8_t* destination, int destinationWidth, int destinationHeight, int clearPadding, size_t sourceBytes);

// Extends the valid top-left sourceWidth × sourceHeight pixels (clamped to the
// image) over the whole image by repeating the last valid column and row.
void PadImageByEdgeReplication(ImageReference& image, int sourceWidth, int sourceHeight);
