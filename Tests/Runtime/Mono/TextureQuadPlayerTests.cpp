// A texture made by a script in the test player: the probe fills a 4 x 4
// texture with a red and green checker through SetPixels, point filters it
// and shows it on a quad 4 units wide under an orthographic camera of size 5.
// The expected picture comes from those numbers alone: s = H / 10 pixels per
// unit, the quad spans 2s either side of the centre, and a pixel centre's
// texel is floor(offset / s) from the quad's lower-left corner each way. The
// probe's ray from the camera along +z meets the box collider's front face.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <string>
#include <vector>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
bool ReadRGB(const std::string& path, std::vector<unsigned char>& pixels, int& width, int& height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0)
        return false;
    image.format = PNG_FORMAT_RGB;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0)
        return false;
    width = int(image.width);
    height = int(image.height);
    return true;
}

// Pixel centres within one pixel of a texel or quad edge (x = left + k s).
bool NearEdge(double centre, double left, double s)
{
    for (int k = 0; k <= 4; ++k)
        if (std::fabs(centre - (left + k * s)) <= 1.0)
            return true;
    return false;
}
}

TEST(TextureQuadPlayerTests, AScriptMadeTextureShowsOnTheQuadAndTheRayMeetsItsBox)
{
    TemporaryFolder data;
    const ProcessResult built = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + data.Path() +
        "' --scene '" + KEMRA_TEXTURE_QUAD_SCENE + "' --data '" + KEMRA_DATA_FOLDER + "'");
    ASSERT_EQ(0, built.exitCode) << built.output;
    const std::string shot = data.Path() + "/shot.png";
    const ProcessResult ran = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(KEMRA_TEST_PLAYER) +
        " -bundle '" + data.Path() + "' -frames 3 -screenshot '" + shot + "'");
    ASSERT_EQ(0, ran.exitCode) << ran.output;
    EXPECT_NE(std::string::npos, ran.output.find("TextureQuad: raycast hit Quad at 9.750")) << ran.output;

    std::vector<unsigned char> rgb;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadRGB(shot, rgb, width, height)) << shot;
    const double s = height / 10.0;
    const double left = width / 2.0 - 2.0 * s, bottom = height / 2.0 - 2.0 * s;
    int differing = 0, checked = 0, firstX = -1, firstY = -1;
    for (int row = 0; row < height; ++row)
    {
        // PNG rows run top down; picture y runs bottom up.
        const double cy = height - row - 0.5;
        for (int x = 0; x < width; ++x)
        {
            const double cx = x + 0.5;
            const bool inside = cx > left && cx < left + 4.0 * s && cy > bottom && cy < bottom + 4.0 * s;
            if (NearEdge(cx, left, s) && cy >= bottom - 1.0 && cy <= bottom + 4.0 * s + 1.0)
                continue;
            if (NearEdge(cy, bottom, s) && cx >= left - 1.0 && cx <= left + 4.0 * s + 1.0)
                continue;
            unsigned char expected[3] = {0, 0, 0};
            if (inside)
            {
                const int tx = int(std::floor((cx - left) / s)), ty = int(std::floor((cy - bottom) / s));
                expected[(tx + ty) % 2 == 0 ? 0 : 1] = 255;
            }
            const unsigned char* got = &rgb[size_t(row * width + x) * 3];
            ++checked;
            if (got[0] != expected[0] || got[1] != expected[1] || got[2] != expected[2])
            {
                if (differing++ == 0)
                {
                    firstX = x;
                    firstY = row;
                }
            }
        }
    }
    EXPECT_GT(checked, width * height / 2);
    EXPECT_EQ(0, differing) << "first at (" << firstX << ", " << firstY << ") of " << width << " x " << height;
}
