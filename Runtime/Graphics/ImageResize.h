#pragma once

#include <cstdint>

#include "Runtime/Graphics/ImageReference.h"

// Blit mode 3: resamples the whole source into the whole destination through
// stb_image_resize, in the first working format either image is in (else
// through a fallback), converting at most twice. Mitchell on a shrinking
// axis, cubic B-spline otherwise; colour weighted by alpha, clamped edges,
// linear colour space. Nothing happens when no working format applies.
void BlitImageHighQuality(ImageReference& destination, const ImageReference& source);

// Fills levels 1 and up of a mip buffer (levels one after another, each level's
// `depth` slices one after another) from level 0 by bilinear halving; volume
// slices are then averaged in pairs bytewise. `format` must be uncompressed
// and the buffer sized for CalculateMipMapCount3D levels.
void BuildMipLevels(uint8_t* pixels, int width, int height, int depth, TextureFormat format);
