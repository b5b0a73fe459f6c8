#pragma once

#include <cstddef>
#include <cstdint>

// The deferred light volumes' pieces built so far.

// Which layers the enabled lights of a camera exclude, and the stencil bit
// each of the first four such layers gets in the G-buffer (the light volumes
// then skip the pixels of the layers a light does not see). Built once per
// camera render.
struct LayerStencilTable
{
    static constexpr int kLayerCount = 32;
    static constexpr int kStencilLayerBits = 4;

    // The layers at least one enabled light excludes.
    uint32_t layerMask = 0;
    // The stencil bit number of each layer, -1 for none.
    int bits[kLayerCount];
    int layersInMask = 0;
};

// From the culling masks of the enabled lights: the mask is the complement
// of the AND of the non-zero masks (0 without lights); walking the layers up
// from 0, the first four in the mask get bits 3, 2, 1 and 0, later ones none.
void BuildLayerStencilTable(const int32_t* cullingMasks, size_t count, LayerStencilTable& table);

// The stencil bits of the layers a light with `cullingMask` does not see:
// 0 for a light that sees every layer.
uint32_t LightStencilBits(int32_t cullingMask, const LayerStencilTable& table);
