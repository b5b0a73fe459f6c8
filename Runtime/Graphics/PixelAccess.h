#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/TextureFormat.h"

class ImageReference;

// Single pixels and rectangles of pixels of any stored format, as float or
// byte colours. Unsupported formats log one of the two texts below and leave
// the pixel or the output untouched. No state: any thread, one pixel at a time.

extern const char* const kPixelWriteFormatMessage;
extern const char* const kPixelReadFormatMessage;

void PackPixelColor32(uint8_t* pixel, ColorRGBA32 colour, TextureFormat format);
void PackPixelColorF(uint8_t* pixel, const ColorRGBAf& colour, TextureFormat format);
void UnpackPixelColor32(const uint8_t* pixel, TextureFormat format, ColorRGBA32& out);
void UnpackPixelColorF(const uint8_t* pixel, TextureFormat format, ColorRGBAf& out);

// Writes (x, y) of `image`; coordinates outside clamp (`clamp`) or repeat.
void SetImagePixel(ImageReference& image, int x, int y, bool clamp, const ColorRGBAf& colour);

// Bilinear sample of one level at normalised (u, v), no half-texel offset.
// Non-finite coordinates count as 0 and huge ones are held to ±2^24, so any
// script value gives a finite colour.
void SampleImageBilinear(ColorRGBAf& out, const uint8_t* pixels, int width, int height, TextureFormat format,
    bool clamp, float u, float v);

// The rectangle routines on raw mip data (width × height pixels of `format`,
// rows tight). Rectangle arithmetic is 64-bit: no size wraps past a bound.
// Each check logs its text and returns false.
bool SetImagePixels(uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int x, int y, int width,
    int height, int64_t colourCount, const ColorRGBAf* colours);
bool GetImagePixels(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int x, int y,
    int width, int height, ColorRGBAf* out);
bool GetImagePixels32(const uint8_t* pixels, int imageWidth, int imageHeight, TextureFormat format, int x, int y,
    int width, int height, ColorRGBA32* out);

// The compressed formats with a software decoder for pixel reads.
bool IsReadableCompressedFormat(TextureFormat format);
