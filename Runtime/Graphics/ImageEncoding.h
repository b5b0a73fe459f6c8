#pragma once

#include <cstdint>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Graphics/TextureFormat.h"

class ImageReference;

// PNG and JPEG bytes of images. Rows are written from the last stored row
// up, so the picture's top row (stored last) comes first in the file. Out
// grows to the larger of what is needed and 1.5 × its capacity; it may hold
// partial bytes after a failure. Any thread; no shared state.

typedef void (*EncodedBytesWriter)(dynamic_array<uint8_t>& out, const uint8_t* bytes, size_t count);
void AppendEncodedBytes(dynamic_array<uint8_t>& out, const uint8_t* bytes, size_t count);

// `format` RGB24 writes an RGB file, any other RGBA32 pixels an RGBA file.
bool EncodePNG(const uint8_t* pixels, int width, int height, int rowBytes, TextureFormat format,
    dynamic_array<uint8_t>& out, EncodedBytesWriter write = &AppendEncodedBytes);
// RGB24 pixels.
bool EncodeJPEG(const uint8_t* pixels, int width, int height, int rowBytes, int quality, dynamic_array<uint8_t>& out,
    EncodedBytesWriter write = &AppendEncodedBytes);

// RGBA32 when the image's format has alpha, else RGB24, converting first.
bool EncodeImageToPNG(const ImageReference& image, dynamic_array<uint8_t>& out);
bool EncodeImageToJPG(const ImageReference& image, dynamic_array<uint8_t>& out, int quality);
// Encodes, then writes the bytes through the file system; false on either failure.
bool SaveImageToPNGFile(const ImageReference& image, const char* path);
