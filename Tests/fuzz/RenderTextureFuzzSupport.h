#pragma once

// The render texture read by its fuzz target. The first input byte picks the
// reader (0x80 byte-swapped, 0x40 type tree); the rest is the texture's
// stored form.
#include <cstdint>

#include "Runtime/Graphics/RenderTexture.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace rendertexturefuzz
{
using namespace objectfuzz;

// Made directly, outside the class registry: only the target awakes it.
inline RenderTexture* Make()
{
    return new RenderTexture(kMemBaseObject);
}

// Textures of each kind the seeds cover: plain, mipmapped, multisampled,
// shadow map, cube map and one with a name.
inline RenderTexture* MakeSeed(int index)
{
    RenderTexture* texture = Make();
    const struct
    {
        int width, height, antiAliasing, color, depth;
        bool mips;
    } seeds[] = {{16, 16, 1, 0, 2, false}, {64, 32, 1, 0, 1, true}, {32, 32, 4, 2, 2, false},
        {128, 128, 1, 3, 1, false}, {8, 8, 2, 11, 0, false}, {300, 200, 8, 4, 2, false}};
    const auto& seed = seeds[index];
    texture->SetWidth(seed.width);
    texture->SetHeight(seed.height);
    texture->SetAntiAliasing(seed.antiAliasing);
    texture->SetColorFormat(seed.color);
    texture->SetDepthFormat(seed.depth);
    texture->SetMipMap(seed.mips);
    if (index == 5)
        texture->SetName("Seed");
    return texture;
}
constexpr int kSeedCount = 6;
} // namespace rendertexturefuzz
