#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include <png.h>

#include "Tests/Support/SourceTree.h"
#include "Tools/PlayerDataBuilder/StoreResources.h"

namespace
{
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
}

// The bundle gets the store's offline page as written and a close button
// that decodes as a square RGBA picture: a white cross on a dark disc, clear
// outside it.
TEST(StoreResourcesTests, TheBundleGetsTheOfflinePageAndADecodableCloseButton)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("store-resources-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteStoreResources(folder.string().c_str()));
    const std::string page = ReadAll(folder / "offline.html");
    const std::filesystem::path source = FindSourceTreeFolder("Data/ReferralStore");
    ASSERT_FALSE(source.empty());
    EXPECT_EQ(ReadAll(source / "offline.html"), page);
    EXPECT_NE(std::string::npos, page.find("<html"));

    const std::string bytes = ReadAll(folder / "wqk_close_button.png");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    ASSERT_EQ(image.width, image.height);
    const size_t side = image.width;
    const uint8_t* centre = &pixels[((side / 2) * side + side / 2) * 4];
    EXPECT_EQ(255, centre[0]);
    EXPECT_EQ(255, centre[3]);
    EXPECT_EQ(0, pixels[3]);
    // Off the cross but on the disc: dark and mostly opaque.
    const uint8_t* disc = &pixels[((side / 2) * side + side / 2 + side / 3) * 4];
    EXPECT_LT(disc[0], 64);
    EXPECT_GT(disc[3], 128);
    std::filesystem::remove_all(folder);
}

TEST(StoreResourcesTests, APictureOfTheWrongSizeIsNotEncoded)
{
    std::string out;
    EXPECT_FALSE(EncodePng(std::vector<uint8_t>(15), 2, 2, out));
    EXPECT_FALSE(EncodePng({}, 0, 0, out));
}
