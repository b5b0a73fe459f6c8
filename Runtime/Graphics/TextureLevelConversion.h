#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/ImageReference.h"
#include "Runtime/Graphics/TextureFormat.h"

// The per-level work of preparing stored texture pixels for a device that
// cannot take them as stored: a scaled copy, a padded copy, or a software
// decode. Shared by the synchronous upload preparation and the asynchronous
// upload's conversion job, so both give the device the same pixels.
// Stateless; any thread.

// Blits one stored level (`width` × `height` of `format` at `source`) into
// `destination` with `blitMode`; a block-compressed level is decoded into
// RGBA32 first. With kBlitModeCopy the rest of the destination repeats the
// last column and row. False, with nothing written, when the level could not
// be decoded.
bool BlitTextureLevel(ImageReference& destination, const uint8_t* source, int width, int height, TextureFormat format,
    int blitMode);

// Fills one padded level (`width` × `height` of `destinationFormat`) from a
// smaller stored level: the blocks are copied when the destination format is
// block-compressed, else the pixels are converted and the edges repeated. A
// level that could not be decoded is left zeroed. False in that case.
bool FillPaddedTextureLevel(uint8_t* destination, int width, int height, TextureFormat destinationFormat,
    const uint8_t* source, int sourceWidth, int sourceHeight, TextureFormat sourceFormat);

// The stored level that matches a `width` × `height` destination when
// scaling: the one as large as the destination or the nearest larger, limited
// to the last of `levelCount` stored levels.
int MatchingStoredLevel(int storedWidth, int storedHeight, int levelCount, int width, int height);
