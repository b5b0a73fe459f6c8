// The kit's compressed results decode, through the engine's software
// decoders (and a block reading for DXT, which the engine only recognises),
// to the colour they were generated from.
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Substance/substance.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Tests/Platform/Substance/SubstanceKitTestSupport.h"

namespace
{
// The two values of $outputsize are powers of two: 3 and 3 give 2^3 = 8, an 8 by 8 result. The
// block counts and decode sizes below depend on it.
const char kSolid[] = "kpkg 1\ngraph Solid\ninput 1 $outputsize 8 3 3\n"
                      "output 2 colour solid 0.25,0.5,0.75,1\nend\n";
// The graph's colour in bytes: 0.25 * 255 = 63.75 gives 64, 127.5 gives 128 and 191.25 gives 191.
const int kExpected[3] = {64, 128, 191};

// A DXT colour block whose two endpoints are equal decodes to the endpoint.
void ExpectDXTEndpoint(const uint8_t* colourBlock, int tolerance)
{
    // The endpoint is a little-endian 5:6:5 word. Each field is widened to eight bits by repeating
    // its top bits below, so 31 becomes 255 and not 248. Green 128 is stored as 32 and comes back
    // as 130, which is why a tolerance is needed.
    const int c0 = colourBlock[0] | colourBlock[1] << 8;
    const int rgb[3] = {(c0 >> 11) & 31, (c0 >> 5) & 63, c0 & 31};
    const int expanded[3] = {(rgb[0] << 3) | (rgb[0] >> 2), (rgb[1] << 2) | (rgb[1] >> 4), (rgb[2] << 3) | (rgb[2] >> 2)};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(kExpected[c], expanded[c], tolerance) << c;
}

TEST(KitFormatDecodeTests, DXTBlocksCarryTheColourWithinTheirSteps)
{
    KitRun dxt1(kSolid, {{2, Substance_PF_DXT1, 1}});
    const std::vector<uint8_t>& one = dxt1.results.begin()->second.bytes;
    // An 8 by 8 image is four blocks of 4 by 4 pixels, eight bytes each in DXT1 and sixteen in
    // DXT5.
    ASSERT_EQ(4u * 8u, one.size());
    ExpectDXTEndpoint(one.data(), 4);
    KitRun dxt5(kSolid, {{2, Substance_PF_DXT5, 1}});
    const std::vector<uint8_t>& five = dxt5.results.begin()->second.bytes;
    ASSERT_EQ(4u * 16u, five.size());
    EXPECT_EQ(255, five[0]) << "the alpha endpoint";
    // A DXT5 block holds eight bytes of alpha before its colour, so the colour block starts at
    // byte 8.
    ExpectDXTEndpoint(five.data() + 8, 4);
}

TEST(KitFormatDecodeTests, PVRTCAndETC1DecodeWithinTheirFiveBitStep)
{
    struct Case
    {
        uint32_t kitFormat;
        TextureFormat format;
    };
    for (const Case& c : {Case{Substance_PF_PVRTC4, kTexFormatPVRTC_RGBA4}, Case{Substance_PF_ETC1, kTexFormatETC_RGB4}})
    {
        KitRun run(kSolid, {{2, c.kitFormat, 1}});
        const std::vector<uint8_t>& bytes = run.results.begin()->second.bytes;
        std::vector<uint8_t> pixels(8 * 8 * 4, 0);
        ASSERT_TRUE(DecompressNativeTextureFormat(c.format, 8, 8, bytes.data(), 8, 8, pixels.data(), bytes.size()))
            << c.kitFormat;
        // Alpha is left out of the comparison. A five-bit channel moves in steps of about 8, hence
        // the tolerance.
        for (size_t i = 0; i < pixels.size(); i += 4)
            for (int channel = 0; channel < 3; ++channel)
                ASSERT_NEAR(kExpected[channel], pixels[i + channel], 8) << c.kitFormat << " pixel " << i / 4;
    }
}
} // namespace
