// The layer stencil table of the deferred light volumes: which layers the
// lights exclude, the bits the first four get, and each light's bits.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/DeferredLights.h"

TEST(DeferredLightsTests, TheFirstFourExcludedLayersGetBitsThreeToZero)
{
    const std::vector<int32_t> masks = {-1, ~(1 << 3), ~(1 << 5)};
    LayerStencilTable table;
    BuildLayerStencilTable(masks.data(), masks.size(), table);
    EXPECT_EQ((1u << 3) | (1u << 5), table.layerMask);
    EXPECT_EQ(2, table.layersInMask);
    EXPECT_EQ(3, table.bits[3]);
    EXPECT_EQ(2, table.bits[5]);
    EXPECT_EQ(-1, table.bits[0]);
    EXPECT_EQ(0x08u, LightStencilBits(~(1 << 3), table));
    EXPECT_EQ(0x04u, LightStencilBits(~(1 << 5), table));
    EXPECT_EQ(0u, LightStencilBits(-1, table));
    // A light that sees neither layer gets both bits.
    EXPECT_EQ(0x0Cu, LightStencilBits(~((1 << 3) | (1 << 5)), table));
}

TEST(DeferredLightsTests, AFifthExcludedLayerGetsNoBitAndZeroMasksAreLeftOut)
{
    const struct
    {
        const char* what;
        std::vector<int32_t> masks;
        uint32_t layerMask;
        int layersInMask;
        std::vector<int> bitsOfLayers0To6;
    } cases[] = {
        {"no lights", {}, 0u, 0, {-1, -1, -1, -1, -1, -1, -1}},
        {"only zero masks", {0, 0}, 0u, 0, {-1, -1, -1, -1, -1, -1, -1}},
        {"a zero mask beside others", {0, ~(1 << 1)}, 1u << 1, 1, {-1, 3, -1, -1, -1, -1, -1}},
        {"five excluded layers", {~0x3E}, 0x3Eu, 5, {-1, 3, 2, 1, 0, -1, -1}},
    };
    for (const auto& row : cases)
    {
        LayerStencilTable table;
        BuildLayerStencilTable(row.masks.data(), row.masks.size(), table);
        EXPECT_EQ(row.layerMask, table.layerMask) << row.what;
        EXPECT_EQ(row.layersInMask, table.layersInMask) << row.what;
        for (int layer = 0; layer < 7; ++layer)
            EXPECT_EQ(row.bitsOfLayers0To6[size_t(layer)], table.bits[layer]) << row.what << " layer " << layer;
    }
    LayerStencilTable table;
    const int32_t five = ~0x3E;
    BuildLayerStencilTable(&five, 1, table);
    // Layer 5 is excluded but has no bit: a light blind to it alone gets none.
    EXPECT_EQ(0u, LightStencilBits(~(1 << 5), table));
    EXPECT_EQ(0x0Fu, LightStencilBits(five, table));
}
