/*
 * Checks image loading, nib loading and window snapshots against real files in a temporary bundle
 * folder. The fixture points the main bundle at that folder, sets a small screen at scale 2 and
 * collects log lines, so a test can write a file, load it by name and look for the logged reason
 * when loading fails. The PNG helpers use libpng directly, which keeps the expected pixels
 * independent of the code under test. Bundle path, screen and log observer are process-wide, so
 * the fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <png.h>

#include "Platform/Foundation/NSBundle.h"
#include "Platform/Foundation/NSLog.h"
#include "Platform/UIKit/UIImage.h"
#include "Platform/UIKit/UIScreen.h"

namespace
{
namespace fs = std::filesystem;

// RGBA rows, top row first, as a PNG file.
void WritePng(const fs::path& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    // libpng's simplified interface needs a zeroed structure with its version set before any call.
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng that the rows are packed. A failed ASSERT here returns from
    // this helper only; the calling test goes on.
    ASSERT_NE(0, png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr));
}

// RGB rows, top row first.
std::vector<uint8_t> ReadPngRgb(const fs::path& path, int& width, int& height)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    // The format must be chosen before PNG_IMAGE_SIZE, which works out the buffer size from it: 3
    // bytes a pixel, so 8 x 4 pixels take 96.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    width = int(image.width);
    height = int(image.height);
    return rgb;
}

std::string s_Log;
// Appends, so a test can search everything logged since SetUp.
void RecordLog(const std::string& line)
{
    s_Log += line;
}

class UIImageTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place with the unique
        // name.
        char pattern[] = "/tmp/kemra-uiimage-XXXXXX";
        m_Bundle = mkdtemp(pattern);
        NSBundle::SetMainBundlePath(m_Bundle.string());
        UIScreen::ConfigureMainScreen(4, 2, 2);
        s_Log.clear();
        NSLogSetObserver(&RecordLog);
    }
    void TearDown() override
    {
        NSLogSetObserver(nullptr);
        NSBundle::SetMainBundlePath("");
        UIScreen::ResetForTesting();
        fs::remove_all(m_Bundle);
    }

    fs::path m_Bundle;
};
} // namespace

TEST_F(UIImageTest, AnImageKeepsItsRowsBottomFirstAndTheCatalogueIsTheAssetsFolder)
{
    fs::create_directories(m_Bundle / "Assets");
    // Top row red, bottom row blue.
    WritePng(m_Bundle / "Assets" / "TwoRows.png", 1, 2, {255, 0, 0, 255, 0, 0, 255, 255});
    UIImage* image = UIImage::ImageNamed("TwoRows");
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(1, image->GetWidth());
    EXPECT_EQ(2, image->GetHeight());
    // The file's top row is red, so the blue bottom row comes first in memory.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}), image->GetPixels());
    image->Release();

    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // image is asked for.
    std::ofstream(m_Bundle / "Assets" / "NotAnImage.png") << "text";
    EXPECT_EQ(nullptr, UIImage::ImageNamed("NotAnImage"));
    EXPECT_NE(std::string::npos, s_Log.find("is not a PNG image")) << s_Log;
    EXPECT_EQ(nullptr, UIImage::ImageNamed("Missing"));
    // A name is a name, not a path out of the catalogue.
    EXPECT_EQ(nullptr, UIImage::ImageNamed("../Assets/TwoRows"));
}

TEST_F(UIImageTest, ANibIsOneFlatColouredViewAndABadOneLoadsNothing)
{
    std::ofstream(m_Bundle / "Launch.nib.json") << R"({"view": {"width": 10, "height": 20, "color": [1, 2, 3, 255]}})";
    // Has a width but neither height nor colour, which is enough for the nib to be refused and
    // logged.
    std::ofstream(m_Bundle / "Broken.nib.json") << R"({"view": {"width": 10}})";
    EXPECT_TRUE(UINib::Exists("Launch"));
    EXPECT_FALSE(UINib::Exists("Missing"));

    std::vector<UIView*> objects = UINib::LoadNibNamed("Launch");
    ASSERT_EQ(1u, objects.size());
    EXPECT_EQ(10.0, objects[0]->GetBoundsSize().width);
    const std::vector<uint8_t>* picture = nullptr;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(objects[0]->GetPicture(&picture, &width, &height));
    // The flat colour is held as a single RGBA pixel, whatever the view's size.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 255}), *picture);
    objects[0]->Release();

    EXPECT_TRUE(UINib::LoadNibNamed("Broken").empty());
    EXPECT_NE(std::string::npos, s_Log.find("is not a nib")) << s_Log;
    EXPECT_TRUE(UINib::LoadNibNamed("Missing").empty());
}

TEST_F(UIImageTest, TheSnapshotDrawsShownViewsBackToFrontAtTheScreensScale)
{
    // A window of 4 x 2 points at scale 2: 8 x 4 pixels.
    UIView* window = UIView::Create(4, 2);
    // Covers the right half: points 2 to 4 across become pixel columns 4 to 7, on all four rows.
    UIView* right = UIView::Create(2, 2);
    right->SetFrame(CGRect{{2, 0}, {2, 2}});
    right->SetPicture({200, 0, 0, 255}, 1, 1);
    // Covers the lower half: points 1 to 2 down become pixel rows 2 and 3. Alpha 128 lets what
    // lies behind show through.
    UIView* halfOver = UIView::Create(4, 1);
    halfOver->SetFrame(CGRect{{0, 1}, {4, 1}});
    halfOver->SetPicture({0, 0, 255, 128}, 1, 1);
    // Added last and so frontmost; were it drawn, its opaque white would cover every pixel checked
    // below.
    UIView* hidden = UIView::Create(4, 2);
    hidden->SetPicture({255, 255, 255, 255}, 1, 1);
    hidden->SetHidden(true);
    for (UIView* view : {right, halfOver, hidden})
    {
        window->AddSubview(view);
        // The window keeps its own reference, so releasing the window later also frees the three
        // views.
        view->Release();
    }
    const fs::path path = m_Bundle / "snapshot.png";
    ASSERT_TRUE(UIWindowWriteSnapshot(*window, path.string()));
    window->Release();

    int width = 0;
    int height = 0;
    const std::vector<uint8_t> rgb = ReadPngRgb(path, width, height);
    ASSERT_EQ(8, width);
    ASSERT_EQ(4, height);
    auto pixel = [&](int x, int y) {
        // Rows are 8 pixels of 3 bytes: pixel (7, 3) starts at byte (3 * 8 + 7) * 3 = 93.
        const uint8_t* at = &rgb[(size_t(y) * 8 + x) * 3];
        return std::vector<int>{at[0], at[1], at[2]};
    };
    EXPECT_EQ((std::vector<int>{0, 0, 0}), pixel(0, 0));
    EXPECT_EQ((std::vector<int>{200, 0, 0}), pixel(7, 0));
    // The lower half: blue at half alpha over black, and over the red.
    EXPECT_EQ((std::vector<int>{0, 0, 128}), pixel(0, 3));
    // Red keeps 127/255 of its 200, which is 99.6 and rounds to 100; blue gets 255 * 128/255 =
    // 128.
    EXPECT_EQ((std::vector<int>{100, 0, 128}), pixel(7, 3));

    // A view without area has no pixels to write, so the snapshot is refused; below, a missing
    // folder makes the write itself fail.
    UIView* empty = UIView::Create(0, 0);
    EXPECT_FALSE(UIWindowWriteSnapshot(*empty, path.string()));
    empty->Release();
    UIView* plain = UIView::Create(4, 2);
    EXPECT_FALSE(UIWindowWriteSnapshot(*plain, (m_Bundle / "no-folder" / "x.png").string()));
    plain->Release();
}
