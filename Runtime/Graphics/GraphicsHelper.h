#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/ImageReference.h"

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
