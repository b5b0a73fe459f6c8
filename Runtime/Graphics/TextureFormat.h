#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/MipMapCount.h"

// The pixel storage of every texture and image, one signed 32-bit value.
// Values not named here are unnamed members of a family (see TextureFormat.cpp)
// or unknown; unknown values have no bytes per pixel, no size and no alpha.
typedef int32_t TextureFormat;

enum
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatAlphaLum16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatYUY2 = 21,
    kTexFormatRGBFloat = 23,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatABGR32 = 1000,
};

// The bytes-per-pixel table covers 0 to 61.
constexpr int kTextureFormatTableSize = 62;
// An image's storage is refused above this (its 16 slack bytes must still fit 31 bits).
constexpr uint64_t kMaxImageStorageBytes = 0x7FFFFFFFull - 16;

// All of these are pure, allocate nothing and may be called from any thread.
int TextureFormatBytesPerPixel(TextureFormat format);
// width × bytes per pixel; 0 for compressed formats, whose rows are not addressable bytewise.
int64_t GetRowBytesFromWidthAndFormat(int width, TextureFormat format);
bool IsKnownTextureFormat(TextureFormat format);
// The formats an image may hold pixels in.
bool IsUncompressedTextureFormat(TextureFormat format);
bool IsCompressedTextureFormat(TextureFormat format);
bool IsBlock4x4TextureFormat(TextureFormat format);
bool IsPVRTCTextureFormat(TextureFormat format);
bool IsASTCTextureFormat(TextureFormat format);
// The ASTC block edge of a value of 48-59, else 0.
int GetASTCBlockSize(TextureFormat format);
int TextureFormatPixelGranularity(TextureFormat format);
int GetMinimalTextureSizeForFormat(TextureFormat format);
bool TextureFormatHasAlpha(TextureFormat format);
bool IsHalfTextureFormat(TextureFormat format);
bool IsFullFloatTextureFormat(TextureFormat format);
// Float or half: the formats the blitter treats apart.
bool IsAnyFloatTextureFormat(TextureFormat format);

// Sizes are 64-bit: a full chain of a large float texture does not fit 32 bits.
uint64_t CalculateImageSize(int width, int height, TextureFormat format);
uint64_t CalculateMipMapBytes(int width, int height, TextureFormat format, int levelCount);
uint64_t CalculateFullMipChainBytes(int width, int height, TextureFormat format);

// Render-texture format values, not TextureFormat values.
bool RTFormatIsDepth(int format);
bool RTFormatIsHalfOrDepth(int format);
bool RTFormatIsFloat(int format);
