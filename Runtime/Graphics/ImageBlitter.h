#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/ImageReference.h"

enum BlitMode
{
    kBlitModeCopy = 0,         // convert, no scaling: the overlap of the two images
    kBlitModePoint = 1,        // scale with point sampling
    kBlitModeBilinear = 2,     // scale bilinearly
    kBlitModeHighQuality = 3,  // resample with the Mitchell / cubic B-spline filters
};

// Copies `source` into `destination`, converting between uncompressed formats
// and, in modes 1-3, scaling to the destination's size. Nothing happens for an
// empty image, an unknown mode or a pair of formats without a conversion.
// Float and half images scale only into the same 16-byte format; other float
// scales log an error and leave the destination unchanged. Routines are chosen
// once per blit; blits of different images may run on different threads.
void BlitImage(ImageReference& destination, const ImageReference& source, int mode);

// Sets the colour channels (channelMask bit 0) and the alpha channel (bit 1)
// of every pixel to `colour`, each narrowed to its channel's bits. Float and
// half images log an error and stay unchanged.
void ClearImage(ImageReference& image, ColorRGBA32 colour, int channelMask);

// Mode 0 between two integer formats, always through an ARGB32 row: the
// conversion every direct routine must equal. False when either format has no
// conversion to or from ARGB32 (the destination then unchanged).
bool BlitConvertThroughARGB32(ImageReference& destination, const ImageReference& source);
