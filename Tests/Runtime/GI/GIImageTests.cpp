/*
 * Checks two operations on RGBA images of four bytes per pixel: dilation, which spreads covered
 * pixels into uncovered neighbours, and halving, which merges 2 by 2 pixels into one. Alpha is the
 * coverage, and the images start out zeroed, hence uncovered. Results go to a separate buffer.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GI/EnlightenRuntimeManager.h"

namespace
{
std::vector<uint8_t> Image(int width, int height)
{
    return std::vector<uint8_t>((size_t)width * height * 4, 0);
}

void Set(std::vector<uint8_t>& image, int width, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Rows are stored one after another, so the width passed must be the one the image was made
    // with.
    uint8_t* p = &image[((size_t)y * width + x) * 4];
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

TEST(GIImageTests, DilationFillsUncoveredPixelsFromCoveredNeighbours)
{
    std::vector<uint8_t> image = Image(4, 3), out = Image(4, 3);
    Set(image, 4, 1, 1, 200, 100, 0, 255);
    Set(image, 4, 2, 1, 100, 0, 50, 51);
    DilateGIImage(image.data(), out.data(), 4, 3, nullptr);
    // (0, 0) sees only (1, 1).
    EXPECT_EQ(out[0], 200);
    EXPECT_EQ(out[3], 255);
    // (1, 0) sees both: colours weighted by alpha, alpha the mean.
    const uint8_t* both = &out[(0 * 4 + 1) * 4];
    // Alpha 255 weighs 1 and 51 weighs 0.2, so red is (200 + 100 * 0.2) / 1.2, cut to 183. Alpha
    // is 255 * 1.2 / 2 = 153.
    EXPECT_EQ(both[0], (uint8_t)(255.0f * (200 / 255.0f * 1.0f + 100 / 255.0f * 0.2f) / 1.2f));
    EXPECT_EQ(both[3], (uint8_t)(255.0f * 1.2f / 2.0f));
    // Covered pixels stay; (3, 2)'s only covered neighbour is (2, 1).
    EXPECT_EQ(out[(1 * 4 + 1) * 4], 200);
    EXPECT_EQ(out[(2 * 4 + 3) * 4 + 2], 50);
}

TEST(GIImageTests, APixelAmongUncoveredOnesStaysBlack)
{
    std::vector<uint8_t> image = Image(5, 5), out = Image(5, 5);
    Set(image, 5, 0, 0, 255, 255, 255, 255);
    DilateGIImage(image.data(), out.data(), 5, 5, nullptr);
    // (3, 3) does not touch the covered corner, so one dilation cannot reach it.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(out[(3 * 5 + 3) * 4 + k], 0);
}

TEST(GIImageTests, DilationStaysInsideCharts)
{
    std::vector<uint8_t> image = Image(2, 1), out = Image(2, 1);
    Set(image, 2, 0, 0, 255, 0, 0, 255);
    // One chart number per pixel: colour crosses between equal numbers only.
    const int32_t sameChart[2] = {1, 1}, otherChart[2] = {1, 2};
    DilateGIImage(image.data(), out.data(), 2, 1, sameChart);
    EXPECT_EQ(out[4], 255);
    DilateGIImage(image.data(), out.data(), 2, 1, otherChart);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[7], 0);
}

TEST(GIImageTests, HalvingSumsFourValuesShiftedRightByTwo)
{
    std::vector<uint8_t> image = Image(2, 2), out = Image(1, 1);
    Set(image, 2, 0, 0, 255, 1, 3, 255);
    Set(image, 2, 1, 0, 255, 1, 3, 0);
    Set(image, 2, 0, 1, 254, 1, 3, 0);
    Set(image, 2, 1, 1, 255, 0, 3, 0);
    HalveGIImage(image.data(), out.data(), 2, 2);
    // The sum 1019 shifted by two gives 254, cut rather than rounded. Green sums to 3 and becomes
    // 0; alpha 255 becomes 63.
    EXPECT_EQ(out[0], (255 + 255 + 254 + 255) >> 2);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(out[3], 63);
}
}  // namespace
