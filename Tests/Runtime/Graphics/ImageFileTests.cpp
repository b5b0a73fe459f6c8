/*
 * Loads PNG, JPEG and broken files into textures, encodes textures to files, and checks the stored
 * bytes. Most tests build a file with the fixtures, pass it through Load and compare raw texture
 * data, in which row 0 is the bottom of the picture, so expected offsets are flipped against the
 * file. PNGs are expected as ARGB32 with alpha at byte 0, and JPEGs as RGB24. DXT5 results go
 * through DecodeDXT5Block first, so they can be compared with the source pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Graphics/ImageDecoder.h"
#include "Runtime/Graphics/ImageEncoding.h"
#include "Runtime/Graphics/ImageReference.h"
#include "Runtime/Graphics/PixelAccess.h"
#include "Tests/Runtime/Graphics/ImageFileFixtures.h"
#include "Tests/Runtime/Graphics/TextureFixture.h"
#include "Tests/Support/LogCapture.h"

using namespace ImageFileFixtures;

namespace
{
std::vector<uint8_t> Pixels(const Texture2D& texture)
{
    return std::vector<uint8_t>(texture.GetRawImageData(), texture.GetRawImageData() + texture.GetRawImageDataSize());
}

// The question mark, as its rows are stored (row 0 first).
std::vector<uint8_t> ExpectedFallback()
{
    // Row 0 is the bottom, so the dot comes first and the art reads upside down. An R becomes red
    // (ff 00 00) and a dot white (ff ff ff), 24 bytes a row and 192 in all, without padding.
    const char* rows[8] = {"...RR...", "...RR...", "........", "...RR...", "....RR..", ".RR..RR.", ".RR..RR.",
        "..RRRR.."};
    std::vector<uint8_t> rgb;
    for (const char* row : rows)
        for (int x = 0; x < 8; ++x)
            rgb.insert(rgb.end(), {0xff, uint8_t(row[x] == 'R' ? 0 : 0xff), uint8_t(row[x] == 'R' ? 0 : 0xff)});
    return rgb;
}

// One DXT5 block back to RGBA, written here from the format's definition.
void DecodeDXT5Block(const uint8_t* block, uint8_t* rgba)
{
    uint8_t alphas[8] = {block[0], block[1]};
    // When the first endpoint is larger, six values are interpolated in sevenths: 255 and 0 give
    // (6 * 255 + 0) / 7 = 218 for i = 2. Otherwise four are interpolated in fifths and the last
    // two entries are fixed at 0 and 255.
    for (int i = 2; i < 8; ++i)
        alphas[i] = block[0] > block[1] ? uint8_t(((8 - i) * block[0] + (i - 1) * block[1]) / 7)
                                        : (i < 6 ? uint8_t(((6 - i) * block[0] + (i - 1) * block[1]) / 5)
                                                 : uint8_t(i == 6 ? 0 : 255));
    // Six bytes, lowest first, form 48 bits: a 3-bit alpha index for each of the 16 texels, with
    // texel 0 in the lowest bits.
    uint64_t alphaBits = 0;
    for (int i = 0; i < 6; ++i)
        alphaBits |= uint64_t(block[2 + i]) << (8 * i);
    const uint16_t c0 = uint16_t(block[8] | block[9] << 8), c1 = uint16_t(block[10] | block[11] << 8);
    int colours[4][3];
    for (int k = 0; k < 2; ++k)
    {
        const uint16_t c = k == 0 ? c0 : c1;
        // The top bits are repeated in the low ones so the full range is reached: a red of 31
        // becomes 248 | 7 = 255, not 248.
        colours[k][0] = ((c >> 11) << 3) | (c >> 13);
        colours[k][1] = (((c >> 5) & 63) << 2) | (((c >> 5) & 63) >> 4);
        colours[k][2] = ((c & 31) << 3) | ((c & 31) >> 2);
    }
    // DXT5 colour blocks use four colours whichever endpoint is larger, so there is no branch here
    // for the three-colour mode that DXT1 has.
    for (int ch = 0; ch < 3; ++ch)
    {
        colours[2][ch] = (2 * colours[0][ch] + colours[1][ch]) / 3;
        colours[3][ch] = (colours[0][ch] + 2 * colours[1][ch]) / 3;
    }
    // The last byte is widened to unsigned before its shift, because a value of 128 or more
    // shifted by 24 would not fit in an int.
    const uint32_t indices = uint32_t(block[12] | block[13] << 8 | block[14] << 16 | uint32_t(block[15]) << 24);
    for (int i = 0; i < 16; ++i)
    {
        const int index = (indices >> (2 * i)) & 3;
        for (int ch = 0; ch < 3; ++ch)
            rgba[i * 4 + ch] = uint8_t(colours[index][ch]);
        rgba[i * 4 + 3] = alphas[(alphaBits >> (3 * i)) & 7];
    }
}

class ImageFileTests : public TextureFixture
{
protected:
    // Starts from a 2×2 RGBA32 texture, so a different size or format seen afterwards came from
    // the load. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    Texture2D* Load(const std::vector<uint8_t>& bytes)
    {
        Texture2D* texture = Make(2, 2, kTexFormatRGBA32, 0);
        EXPECT_TRUE(texture->LoadImageFromMemory(bytes.data(), bytes.size()));
        return texture;
    }
};
} // namespace

TEST_F(ImageFileTests, BytesNoDecoderAcceptsLoadTheQuestionMark)
{
    const std::vector<uint8_t> png = MakePNG(1, 1, {1, 2, 3, 4});
    // The third entry is a real PNG cut after 20 bytes: 8 of signature, 8 of chunk length and
    // type, and 4 of width, so the header ends before the height. The fourth is empty and is
    // passed below as null with size 0.
    const std::vector<std::vector<uint8_t>> broken = {
        {0xff, 0x00, 0x01}, {'G', 'I', 'F', '8'}, std::vector<uint8_t>(png.begin(), png.begin() + 20), {}};
    for (const std::vector<uint8_t>& bytes : broken)
    {
        Texture2D* texture = Make(4, 4, kTexFormatARGB32, 0);
        // The load is expected to return true even for bytes it cannot decode, so the result alone
        // does not tell a picture from the question mark.
        EXPECT_TRUE(texture->LoadImageFromMemory(bytes.empty() ? nullptr : bytes.data(), bytes.size()));
        EXPECT_EQ(8, texture->GetWidth());
        EXPECT_EQ(kTexFormatRGB24, texture->GetTextureFormat());
        EXPECT_EQ(ExpectedFallback(), Pixels(*texture));
    }
}

TEST_F(ImageFileTests, PNGFilesOfEveryLayoutLoadAsARGB32)
{
    // Grey, 1 bit: 0 1 0 1 0 1 0 1 in one byte.
    PNGOptions grey;
    grey.colourType = PNG_COLOR_TYPE_GRAY;
    grey.bitDepth = 1;
    Texture2D* texture = Load(MakePNG(8, 1, {0x55}, grey));
    EXPECT_EQ(kTexFormatARGB32, texture->GetTextureFormat());
    // Only the first two of the eight pixels are compared. PNG packs the highest bit first, so
    // 0x55 starts with 0 (opaque black) and then 1 (opaque white).
    EXPECT_EQ(std::vector<uint8_t>({0xff, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}),
        std::vector<uint8_t>(texture->GetRawImageData(), texture->GetRawImageData() + 8));

    // Palette with tRNS: alpha gained through expansion still moves to the front.
    PNGOptions palette;
    palette.colourType = PNG_COLOR_TYPE_PALETTE;
    palette.palette = {{0xff, 0, 0}, {0, 0, 0xff}};
    palette.transparency = {0x80, 0xff};
    texture = Load(MakePNG(2, 1, {0x00, 0x01}, palette));
    // Index 0 is red with alpha 0x80 and index 1 is opaque blue, each written alpha first.
    EXPECT_EQ(std::vector<uint8_t>({0x80, 0xff, 0, 0, 0xff, 0, 0, 0xff}), Pixels(*texture));

    // 16-bit RGB is stripped to its high bytes.
    PNGOptions deep;
    deep.colourType = PNG_COLOR_TYPE_RGB;
    deep.bitDepth = 16;
    texture = Load(MakePNG(1, 1, {0x12, 0x34, 0xab, 0xcd, 0xff, 0x00}, deep));
    EXPECT_EQ(std::vector<uint8_t>({0xff, 0x12, 0xab, 0xff}), Pixels(*texture));
}

TEST_F(ImageFileTests, InterlacedPNGsMatchTheirPlainTwins)
{
    // Neither 9 nor 7 is a multiple of 8, so the Adam7 passes meet incomplete 8×8 tiles at the
    // right and bottom edges. The channels change at different rates, which makes a misplaced
    // pixel visible.
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 9 * 7; ++i)
        rgba.insert(rgba.end(), {uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7), uint8_t(100 + i)});
    PNGOptions interlaced;
    interlaced.interlaced = true;
    Texture2D* plain = Load(MakePNG(9, 7, rgba));
    Texture2D* adam7 = Load(MakePNG(9, 7, rgba, interlaced));
    EXPECT_EQ(Pixels(*plain), Pixels(*adam7));
    // First file row is the last stored row.
    EXPECT_EQ(100, plain->GetRawImageData()[6 * 9 * 4]);
    // File pixel 0 is red 0, green 255, blue 0, alpha 100. It lands at byte 6 * 9 * 4 = 216, where
    // alpha comes first and red second.
    EXPECT_EQ(0, plain->GetRawImageData()[6 * 9 * 4 + 1]);
}

TEST_F(ImageFileTests, GammaIsCorrectedForAScreenOf2)
{
    PNGOptions gamma;
    gamma.colourType = PNG_COLOR_TYPE_RGB;
    gamma.gamma = 0.45455;
    Texture2D* texture = Load(MakePNG(1, 1, {128, 64, 255}, gamma));
    // The exponent is 1 / 0.9091, about 1.1, so 128 should darken to about 119.5 and 64 to about
    // 55.7. Full white is a fixed point of any power curve, which is why 255 is compared exactly.
    const double exponent = 1.0 / (0.45455 * 2.0);
    EXPECT_NEAR(255.0 * std::pow(128 / 255.0, exponent), texture->GetRawImageData()[1], 1.0);
    EXPECT_NEAR(255.0 * std::pow(64 / 255.0, exponent), texture->GetRawImageData()[2], 1.0);
    EXPECT_EQ(255, texture->GetRawImageData()[3]);
}

TEST_F(ImageFileTests, JPEGsLoadAsRGB24BottomRowFirst)
{
    std::vector<uint8_t> rgb;
    // The change from light to dark at row 8 falls on an edge of JPEG's 8×8 blocks, so each
    // brightness block is flat and a tolerance of 4 is enough.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            rgb.insert(rgb.end(), 3, uint8_t(y < 8 ? 250 : 10));
    Texture2D* texture = Load(MakeJPEG(8, 16, rgb));
    EXPECT_EQ(kTexFormatRGB24, texture->GetTextureFormat());
    EXPECT_NEAR(10, texture->GetRawImageData()[0], 4);                 // stored row 0: the picture's bottom
    EXPECT_NEAR(250, texture->GetRawImageData()[15 * 8 * 3], 4);       // last stored row: its top

    texture = Load(FlatJPEG(16, 16, 200, 40, 90));
    for (size_t i = 0; i < texture->GetRawImageDataSize(); i += 3)
    {
        EXPECT_NEAR(200, texture->GetRawImageData()[i], 4);
        EXPECT_NEAR(40, texture->GetRawImageData()[i + 1], 4);
        EXPECT_NEAR(90, texture->GetRawImageData()[i + 2], 4);
    }
}

TEST_F(ImageFileTests, JPEGDataCutShortEndsInAnEndOfImageMarker)
{
    const std::vector<uint8_t> whole = FlatJPEG(32, 32, 30, 60, 90);
    // Cuts inside the entropy-coded data, after the start-of-scan marker, and inside the tables.
    size_t scan = 0;
    // Stops at the first FF DA pair, the start-of-scan marker. Testing `scan + 1` against the size
    // keeps the second read inside the vector. If no pair is found, the assertion below fails.
    while (scan + 1 < whole.size() && !(whole[scan] == 0xFF && whole[scan + 1] == 0xDA))
        ++scan;
    ASSERT_LT(scan + 20, whole.size());
    struct Cut
    {
        size_t bytes;
        bool headerWhole;
    };
    // For three components the scan marker and its header take 14 bytes, so `scan + 20` keeps 6
    // bytes of coded data. Dropping the last 2 bytes removes just the end marker, and 40 bytes
    // stop before the scan is reached.
    for (const Cut cut : {Cut{scan + 20, true}, Cut{whole.size() - 2, true}, Cut{40, false}})
    {
        // Exactly sized heap copies: any read past them is caught by AddressSanitizer.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[cut.bytes]);
        std::memcpy(bytes.get(), whole.data(), cut.bytes);
        Texture2D* texture = Make(1, 1, kTexFormatRGB24, 0);
        EXPECT_TRUE(texture->LoadImageFromMemory(bytes.get(), cut.bytes));
        if (!cut.headerWhole)
        {
            EXPECT_EQ(8, texture->GetWidth()) << "the question mark";
            continue;
        }
        // The same bytes also go straight to the decoder, because its error flag shows what the
        // load's return value does not: a cut picture should decode without an error being raised.
        JpegDecoder decoder;
        decoder.SetSource(bytes.get(), cut.bytes);
        ASSERT_FALSE(decoder.HasError()) << cut.bytes;
        std::vector<uint8_t> rgb(32 * 32 * 3, 0);
        decoder.Decode(rgb.data(), 32 * 3, false, kTexFormatRGB24);
        EXPECT_FALSE(decoder.HasError()) << cut.bytes;
        // Pixel values are checked only where the coded data is complete. The shorter cut must
        // decode without error, but what its pixels hold is left open.
        if (cut.bytes == whole.size() - 2)
        {
            EXPECT_NEAR(30, rgb[0], 4) << "only the end marker was missing";
        }
        EXPECT_EQ(32, texture->GetWidth());
    }
}

TEST_F(ImageFileTests, PNGRoundTripIsExact)
{
    Texture2D* texture = Make(5, 3, kTexFormatRGBA32, 0);
    // 37 is odd, so the 60 bytes of a 5×3 RGBA picture are all different modulo 256. A swapped row
    // or channel would therefore show, and so would a lost alpha.
    for (size_t i = 0; i < texture->GetRawImageDataSize(); ++i)
        texture->GetRawImageData()[i] = uint8_t(i * 37 + 11);
    const std::vector<uint8_t> original = Pixels(*texture);
    dynamic_array<uint8_t> png(kMemTempAlloc);
    ASSERT_TRUE(texture->EncodeToPNG(png));
    const DecodedPNG decoded = ReadPNG(png.data(), png.size());
    ASSERT_EQ(5, decoded.width);
    // The file's first row is the last stored row.
    EXPECT_EQ(std::vector<uint8_t>(original.begin() + 2 * 5 * 4, original.end()),
        std::vector<uint8_t>(decoded.rgba.begin(), decoded.rgba.begin() + 5 * 4));

    Texture2D* loaded = Make(1, 1, kTexFormatRGBA32, 0);
    ASSERT_TRUE(loaded->LoadImageFromMemory(png.data(), png.size()));
    // The reloaded texture need not be stored as RGBA32, so the comparison goes through
    // GetPixels32, which gives RGBA order, and not through the raw bytes.
    std::vector<ColorRGBA32> back(15);
    ASSERT_TRUE(loaded->GetPixels32(0, 0, 5, 3, 0, back.data(), 0));
    EXPECT_EQ(0, std::memcmp(back.data(), original.data(), original.size()));
}

TEST_F(ImageFileTests, EncodersPickTheFileLayoutFromTheFormat)
{
    struct Row
    {
        TextureFormat format;
        int pngColourType;
    };
    // Alpha8 is expected to be written as a full RGBA file, while RGB24 keeps three channels.
    for (const Row& row : {Row{kTexFormatAlpha8, PNG_COLOR_TYPE_RGB_ALPHA}, Row{kTexFormatRGB24, PNG_COLOR_TYPE_RGB},
             Row{kTexFormatARGB32, PNG_COLOR_TYPE_RGB_ALPHA}})
    {
        Texture2D* texture = Make(2, 2, row.format, 0);
        dynamic_array<uint8_t> png(kMemTempAlloc);
        ASSERT_TRUE(texture->EncodeToPNG(png));
        ASSERT_GT(png.size(), 26u);
        // The colour type sits at byte 25: 8 of signature, 8 of chunk length and type, 4 of width,
        // 4 of height and 1 of bit depth come before it.
        EXPECT_EQ(row.pngColourType, png[25]) << row.format;  // IHDR colour type
    }
    // A block-compressed texture is refused: the call returns false and the message is logged
    // exactly once.
    Texture2D* dxt = Make(4, 4, kTexFormatDXT1, 0);
    LogCapture log;
    dynamic_array<uint8_t> out(kMemTempAlloc);
    EXPECT_FALSE(dxt->EncodeToPNG(out));
    EXPECT_EQ(1u, log.CountContaining(kPixelWriteFormatMessage));

    // A single pixel with a row of 3 bytes is the smallest picture possible. Byte 1 of the
    // reloaded RGB24 data is its green, 200 before the lossy step.
    uint8_t pixel[3] = {10, 200, 30};
    const ImageReference one(1, 1, 3, kTexFormatRGB24, pixel);
    dynamic_array<uint8_t> jpeg(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToJPG(one, jpeg, 90));
    Texture2D* back = Load(std::vector<uint8_t>(jpeg.begin(), jpeg.end()));
    EXPECT_EQ(1, back->GetHeight());
    EXPECT_NEAR(200, back->GetRawImageData()[1], 4);
}

TEST_F(ImageFileTests, CompressedLoadsBecomeDXT5)
{
    GetGraphicsCaps().hasS3TCCompression = true;
    std::vector<uint8_t> flat, gradient;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            flat.insert(flat.end(), {40, 160, 220, 255});
            gradient.insert(gradient.end(), {uint8_t(x * 32), uint8_t(x * 16), 128, uint8_t(255 - x * 16)});
        }
    // The flat picture tests plain endpoints, the gradient interpolation. Across a block's four
    // columns red rises in equal steps, such as 0, 32, 64, 96, which fit the two endpoints and the
    // two colours at thirds between them. The tolerance of 8 covers the rounding to 5 and 6 bits.
    for (const std::vector<uint8_t>* rgba : {&flat, &gradient})
    {
        Texture2D* texture = Make(8, 8, kTexFormatDXT5, 0);
        const std::vector<uint8_t> png = MakePNG(8, 8, *rgba);
        ASSERT_TRUE(texture->LoadImageFromMemory(png.data(), png.size(), true));
        ASSERT_EQ(kTexFormatDXT5, texture->GetTextureFormat());
        // An 8×8 picture is four 4×4 blocks of 16 bytes each.
        ASSERT_EQ(64u, texture->GetRawImageDataSize());
        for (int block = 0; block < 4; ++block)
        {
            uint8_t decoded[64];
            DecodeDXT5Block(texture->GetRawImageData() + block * 16, decoded);
            // Blocks are stored left to right, then row by row: block 3 starts at column 4, row 4.
            // Its texel 0 is compared with file row 7 - 4 = 3.
            const int bx = (block % 2) * 4, by = (block / 2) * 4;
            for (int i = 0; i < 16; ++i)
            {
                // Stored row 0 is the file's last row.
                const int x = bx + i % 4, y = 7 - (by + i / 4);
                for (int ch = 0; ch < 4; ++ch)
                    EXPECT_NEAR((*rgba)[size_t((y * 8 + x) * 4 + ch)], decoded[i * 4 + ch], 8)
                        << "block " << block << " texel " << i << " channel " << ch;
            }
        }
    }
}
