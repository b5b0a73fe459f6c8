#include "Runtime/Camera/DeferredLights.h"

void BuildLayerStencilTable(const int32_t* cullingMasks, size_t count, LayerStencilTable& table)
{
    uint32_t seenByAll = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i)
    {
        if (cullingMasks[i] != 0)
            seenByAll &= uint32_t(cullingMasks[i]);
    }
    table.layerMask = ~seenByAll;
    table.layersInMask = 0;
    int nextBit = LayerStencilTable::kStencilLayerBits - 1;
    for (int layer = 0; layer < LayerStencilTable::kLayerCount; ++layer)
    {
        table.bits[layer] = -1;
        if ((table.layerMask & (1u << layer)) == 0)
            continue;
        ++table.layersInMask;
        if (nextBit >= 0)
            table.bits[layer] = nextBit--;
    }
}

uint32_t LightStencilBits(int32_t cullingMask, const LayerStencilTable& table)
{
    if (cullingMask == -1)
        return 0;
    uint32_t bits = 0;
    for (int layer = 0; layer < LayerStencilTable::kLayerCount; ++layer)
    {
        if ((uint32_t(cullingMask) & (1u << layer)) == 0 && table.bits[layer] >= 0)
            bits |= 1u << table.bits[layer];
    }
    return bits;
}
