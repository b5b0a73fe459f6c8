#pragma once

// The 2D texture read by the texture fuzz target. The first input byte picks
// the reader (0x80 byte-swapped, 0x40 type tree; with the type tree, bit 0
// gives the stored version 1, so the "m_MipMap" layout reads too) and bits 1-2
// the device's non-power-of-two level; the rest is the texture's stored form.
#include <cstdint>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace texturefuzz
{
using namespace objectfuzz;

constexpr uint8_t kVersionOne = 0x1;
constexpr uint8_t kNPOTShift = 1;
constexpr uint8_t kNPOTMask = 0x3;

// Made directly, outside the class registry: only the target awakes it.
inline Texture2D* Make()
{
    return new Texture2D(kMemBaseObject);
}

// A small texture of each layout the seeds cover: plain, with mips, padded
// block-compressed, and a float one whose words swap.
inline Texture2D* MakeSeed(int index)
{
    Texture2D* texture = Make();
    texture->Reset();
    const struct
    {
        int width;
        int height;
        TextureFormat format;
        int flags;
    } seeds[] = {{4, 4, kTexFormatRGBA32, 0}, {8, 4, kTexFormatRGB565, 1}, {6, 6, kTexFormatDXT1, 1},
        {2, 2, kTexFormatARGBFloat, 0}, {3, 5, kTexFormatAlpha8, 1}};
    const auto& seed = seeds[index];
    texture->InitTexture(seed.width, seed.height, seed.format, seed.flags, 1, -1);
    for (size_t i = 0; i < texture->GetRawImageDataSize(); ++i)
        texture->GetRawImageData()[i] = uint8_t(i * 13);
    return texture;
}
constexpr int kSeedCount = 5;
}
