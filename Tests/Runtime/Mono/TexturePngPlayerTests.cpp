// Texture pixels written by a script in the test player: the probe fills a
// 4 × 4 texture through the SetPixels native and writes its EncodeToPNG
// bytes to the persistent data folder; libpng reads the file back here and
// every one of the 16 pixels must hold the probe's colour, with the PNG's
// first row being the texture's last stored row.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Tests/Runtime/Mono/TexturePngProbe.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"

using kemratests::TexturePngProbe;

TEST(TexturePngPlayerTests, AScriptFilledTextureEncodesItsSixteenColoursToAPngInThePersistentDataFolder)
{
    TemporaryFolder data, home;
    const ProcessResult built = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + data.Path() +
        "' --scene '" + KEMRA_TEXTURE_PNG_SCENE + "'");
    ASSERT_EQ(0, built.exitCode) << built.output;
    const ProcessResult ran = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY KEMRA_APP_ROOT='" + home.Path() + "' " +
        std::string(KEMRA_TEST_PLAYER) + " -bundle '" + data.Path() + "' -batchmode -frames 3");
    ASSERT_EQ(0, ran.exitCode) << ran.output;
    ASSERT_NE(std::string::npos, ran.output.find("TexturePngProbe: wrote ")) << ran.output;

    const std::string file = home.Path() + "/Documents/" + TexturePngProbe::kFileName;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(0, png_image_begin_read_from_file(&image, file.c_str())) << file << ": " << image.message;
    EXPECT_EQ(uint32_t(TexturePngProbe::kSide), image.width);
    EXPECT_EQ(uint32_t(TexturePngProbe::kSide), image.height);
    EXPECT_NE(0u, image.format & PNG_FORMAT_FLAG_ALPHA) << "an RGBA32 texture keeps its alpha";
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_NE(0, png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
    constexpr int kSide = TexturePngProbe::kSide;
    for (int row = 0; row < kSide; ++row)
    {
        const int y = kSide - 1 - row;
        for (int x = 0; x < kSide; ++x)
        {
            for (int channel = 0; channel < 4; ++channel)
            {
                EXPECT_EQ(TexturePngProbe::PixelValue(x, y, channel), pixels[size_t((row * kSide + x) * 4 + channel)])
                    << "pixel (" << x << ", " << y << ") channel " << channel;
            }
        }
    }
}
