#pragma once

// The cube map and volume texture reads of their fuzz targets: the first input
// byte picks the reader (0x80 byte-swapped, 0x40 type tree; with the type
// tree, bit 0 gives the stored version 1), the rest is the stored form.
#include <cstdint>

#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace volumecubefuzz
{
using namespace objectfuzz;

constexpr uint8_t kVersionOne = 0x1;

template<class T>
void ReadStored(T& texture, const uint8_t* data, size_t size)
{
    if ((data[0] & kTypeTree) != 0)
        ReadWithVersion(texture, (data[0] & kVersionOne) != 0 ? 1 : 0, data + 1, size - 1);
    else
        ReadSelected(texture, data[0], data + 1, size - 1);
}

inline Cubemap* MakeCubeSeed(int index)
{
    Cubemap* cube = new Cubemap(kMemBaseObject);
    cube->Reset();
    cube->InitTexture(index == 0 ? 4 : 8, index == 0 ? 4 : 8, index == 0 ? kTexFormatRGBA32 : kTexFormatRGB24,
        index == 0 ? 0 : Texture2D::kMipmapMask);
    for (size_t i = 0; i < cube->GetRawImageDataSize(); ++i)
        cube->GetRawImageData()[i] = uint8_t(i * 7);
    return cube;
}

inline Texture3D* MakeVolumeSeed(int index)
{
    Texture3D* volume = new Texture3D(kMemBaseObject);
    volume->Reset();
    volume->InitTexture(4, 2, index == 0 ? 1 : 8, index == 0 ? kTexFormatAlpha8 : kTexFormatRGBA32, index != 0);
    for (uint32_t i = 0; i < volume->GetDataSize(); ++i)
        volume->GetImageData()[i] = uint8_t(i * 5);
    return volume;
}
constexpr int kSeedCount = 2;
}
