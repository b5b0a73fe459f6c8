// The player's -screenshot: the presented frame of the main display, written
// as a PNG file of the display's pixel size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <png.h>

#include "Platform/Foundation/PropertyList.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"
#include "Tests/Support/SourceTree.h"

namespace
{
class PlayerScreenshotTest : public PlayerDataSuite
{
protected:
    static ProcessResult Run(const std::string& switches, const std::string& events = "", const std::string& variables = "")
    {
        const std::string eventsPath = s_Folder->Path() + "/shot.events";
        std::ofstream(eventsPath) << events;
        return RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY " + variables + std::string(KEMRA_PLAYER_BINARY) + " -bundle '" +
            s_Folder->Path() + "' -events '" + eventsPath + "' " + switches);
    }

    static std::string Shot() { return s_Folder->Path() + "/shot.png"; }

    // The PNG signature and the header's width and height; 0 x 0 when the
    // file is none.
    // The header's colour type: 2 RGB, 6 RGBA; -1 when the file is none.
    static int PNGColourType(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::vector<unsigned char> head(26);
        if (!file.read(reinterpret_cast<char*>(head.data()), 26))
            return -1;
        return head[25];
    }

    static std::pair<uint32_t, uint32_t> PNGSize(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::vector<unsigned char> head(24);
        if (!file.read(reinterpret_cast<char*>(head.data()), 24))
            return {0, 0};
        const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (!std::equal(signature, signature + 8, head.begin()) || std::string(head.begin() + 12, head.begin() + 16) != "IHDR")
            return {0, 0};
        auto word = [&head](int at) {
            return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3];
        };
        return {word(16), word(20)};
    }
};
}

TEST_F(PlayerScreenshotTest, TheLastFrameIsWrittenAtTheDisplaysPixelSize)
{
    const struct
    {
        const char* screen;
        uint32_t width;
        uint32_t height;
    } rows[] = {
        {"-screen-size 320x240", 320, 240},
        {"-screen-size 320x240 -screen-scale 2", 640, 480},
        {"-screen-size 200x300 -screen-scale 1.5", 300, 450},
    };
    for (const auto& row : rows)
    {
        std::remove(Shot().c_str());
        const ProcessResult run = Run(std::string("-frames 4 ") + row.screen + " -screenshot '" + Shot() + "'");
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(std::make_pair(row.width, row.height), PNGSize(Shot())) << row.screen << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("screen shot")) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("OpenGLES error")) << run.output;
    }
}

TEST_F(PlayerScreenshotTest, WithoutAFrameLimitTheFirstPresentedFrameIsTaken)
{
    std::remove(Shot().c_str());
    const ProcessResult run = Run("-screen-size 160x120 -screenshot '" + Shot() + "'", "4 terminate\n");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::make_pair(160u, 120u), PNGSize(Shot())) << run.output;
}

TEST_F(PlayerScreenshotTest, AFileThatCannotBeWrittenIsReportedAndBatchmodeTakesNone)
{
    // A run whose picture was asked for and not written fails, so a script notices.
    const ProcessResult unwritable = Run("-frames 3 -screenshot '" + s_Folder->Path() + "/missing/shot.png'");
    EXPECT_EQ(3, unwritable.exitCode) << unwritable.output;
    EXPECT_NE(std::string::npos, unwritable.output.find("Failed to store screen shot")) << unwritable.output;
    EXPECT_EQ(std::string::npos, unwritable.output.find("Screenshot written")) << unwritable.output;
    std::remove(Shot().c_str());
    const ProcessResult batch = Run("-batchmode -frames 3 -screenshot '" + Shot() + "'");
    EXPECT_EQ(0, batch.exitCode) << batch.output;
    EXPECT_NE(std::string::npos, batch.output.find("-screenshot is ignored with -batchmode")) << batch.output;
    EXPECT_EQ(std::make_pair(0u, 0u), PNGSize(Shot()));
}

TEST_F(PlayerScreenshotTest, ADeviceTurnToPortraitRebuildsTheDisplayStandingUp)
{
    // The default settings autorotate: the interface follows the turn.
    std::remove(Shot().c_str());
    const ProcessResult run = Run("-frames 8 -screen-size 320x240 -screenshot '" + Shot() + "'", "3 rotate 1\n");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::make_pair(240u, 320u), PNGSize(Shot())) << run.output;
}

TEST_F(PlayerScreenshotTest, AOneFrameRunWritesItsOnlyFrameAsAnRGBPicture)
{
    // The first frame runs before the game view shows and is not presented;
    // as the run's only frame its picture is taken all the same, without the
    // framebuffer's alpha, which the frame's blending leaves below 1.
    std::remove(Shot().c_str());
    const ProcessResult run = Run("-frames 1 -screen-size 160x120 -screenshot '" + Shot() + "'");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::make_pair(160u, 120u), PNGSize(Shot())) << run.output;
    EXPECT_EQ(2, PNGColourType(Shot()));
    EXPECT_NE(std::string::npos, run.output.find("Screenshot written to " + Shot() + "\n")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Player ran 1 frames")) << run.output;
}

namespace
{
// The distinct RGB colours of a PNG file and its size; none when unreadable.
std::set<uint32_t> PNGColours(const std::string& path, uint32_t& width, uint32_t& height)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr))
        return {};
    width = image.width;
    height = image.height;
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        colours.insert(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    return colours;
}
} // namespace

// The check's events: the window at launch holds only the 667-point launch
// image; a few frames later the game's view has replaced it.
TEST_F(PlayerScreenshotTest, TheSplashScreenShowsTheLaunchImageUntilTheGameViewTakesOver)
{
    std::ifstream check(SourceTreeRoot() / "Data/Checks/splash.events");
    std::string events((std::istreambuf_iterator<char>(check)), std::istreambuf_iterator<char>());
    ASSERT_NE(std::string::npos, events.find("window-snapshot build/splash.png"));
    for (size_t at = 0; (at = events.find(" build/", at)) != std::string::npos;)
        events.replace(at, 7, " " + s_Folder->Path() + "/");
    const ProcessResult run =
        Run("-frames 5 -screen-size 375x667 -screen-scale 3", events, "KEMRA_DEVICE_MODEL=iPhone7,2 ");
    ASSERT_EQ(0, run.exitCode) << run.output;
    // What the splash read of the bundle's information, as the builder wrote it.
    PropertyListValue info;
    ASSERT_TRUE(ReadPropertyListFile(s_Folder->Path() + "/Info.plist", info));
    const PropertyListValue* orientations = info.Find("UISupportedInterfaceOrientations");
    ASSERT_NE(nullptr, orientations);
    EXPECT_EQ(4u, orientations->array.size());
    ASSERT_NE(nullptr, info.Find("Kemra_LoadingActivityIndicatorStyle"));
    EXPECT_EQ(-1, info.Find("Kemra_LoadingActivityIndicatorStyle")->integer);

    const uint32_t launchBlue = 40u << 16 | 120u << 8 | 200u;
    uint32_t width = 0;
    uint32_t height = 0;
    EXPECT_EQ(std::set<uint32_t>{launchBlue}, PNGColours(s_Folder->Path() + "/splash.png", width, height)) << run.output;
    EXPECT_EQ(1125u, width);
    EXPECT_EQ(2001u, height);
    // The game's frame (this data's scene draws only its clear colour).
    const std::set<uint32_t> later = PNGColours(s_Folder->Path() + "/splash-after.png", width, height);
    EXPECT_FALSE(later.empty()) << run.output;
    EXPECT_EQ(0u, later.count(launchBlue));
}

// -supersize N renders the cameras N × N times and writes a picture N times
// the screen's size each way; 1 is the screen itself.
TEST_F(PlayerScreenshotTest, ASuperSizedShotIsTheFactorTimesTheScreenEachWay)
{
    const struct
    {
        const char* factor;
        uint32_t width;
        uint32_t height;
    } rows[] = {{"1", 100, 50}, {"2", 200, 100}, {"3", 300, 150}};
    for (const auto& row : rows)
    {
        std::remove(Shot().c_str());
        const ProcessResult run =
            Run(std::string("-frames 3 -screen-size 100x50 -supersize ") + row.factor + " -screenshot '" + Shot() + "'");
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(std::make_pair(row.width, row.height), PNGSize(Shot())) << row.factor << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("screen shot")) << run.output;
    }
}

TEST_F(PlayerScreenshotTest, ABadSuperSizeEndsTheRunBeforeItStarts)
{
    for (const char* factor : {"0", "-2", "two", "2.5", "", "99999999999"})
    {
        const ProcessResult run = Run(std::string("-frames 3 -supersize '") + factor + "' -screenshot '" + Shot() + "'");
        EXPECT_EQ(2, run.exitCode) << factor << run.output;
        EXPECT_NE(std::string::npos, run.output.find("-supersize needs a whole number from 1 up")) << run.output;
    }
}
