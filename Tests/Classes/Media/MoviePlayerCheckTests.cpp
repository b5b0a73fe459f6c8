// The player's -movie check hook: the 16:9 fixture full screen over the
// paused game on the display's clock, pictured, then ended by a touch.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <png.h>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"
#include "Tests/Support/SourceTree.h"
#include "Tools/MovieFixtures/MovieFixtures.h"

namespace
{
// The RGB pixel at (x, y) of a PNG picture, the centre for negative
// coordinates; false when unreadable.
bool PixelAt(const std::string& path, int x, int y, uint8_t rgb[3])
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return false;
    const uint32_t column = x < 0 ? image.width / 2 : uint32_t(x);
    const uint32_t row = y < 0 ? image.height / 2 : uint32_t(y);
    if (column >= image.width || row >= image.height)
        return false;
    std::copy_n(pixels.begin() + long((size_t(row) * image.width + column) * 3), 3, rgb);
    return true;
}

// The tick that ends the first output line starting with `lineStart`,
// after `marker` ("... at tick 12"); -1 when there is no such line.
int TickEndingLine(const std::string& output, const std::string& lineStart, const std::string& marker = " at tick ")
{
    const size_t line = output.find(lineStart);
    if (line == std::string::npos)
        return -1;
    const size_t end = output.find('\n', line);
    const size_t at = output.find(marker, line + lineStart.size());
    if (at == std::string::npos || end == std::string::npos || at > end)
        return -1;
    const std::string digits = output.substr(at + marker.size(), end - at - marker.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(digits);
}

class MoviePlayerCheckTest : public PlayerDataSuite
{
};

TEST_F(MoviePlayerCheckTest, TheMoviePlaysOverThePausedGameUntilATouchEndsIt)
{
    std::string error;
    ASSERT_TRUE(WriteMovieFixtures(s_Folder->Path(), &error)) << error;
    std::ifstream check(SourceTreeRoot() / "Data/Checks/movie.events");
    std::string events((std::istreambuf_iterator<char>(check)), std::istreambuf_iterator<char>());
    ASSERT_NE(std::string::npos, events.find("20 window-snapshot build/movie.png"));
    for (size_t at = 0; (at = events.find(" build/", at)) != std::string::npos;)
        events.replace(at, 7, " " + s_Folder->Path() + "/");
    const std::string eventsPath = s_Folder->Path() + "/movie.events";
    std::ofstream(eventsPath) << events;
    const ProcessResult run = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(KEMRA_PLAYER_BINARY) +
        " -bundle '" + s_Folder->Path() + "' -frames 40 -frame-time 0.05 -screen-size 320x180 -movie '" +
        s_Folder->Path() + "/movie-16x9.mkv' -events '" + eventsPath + "'");
    ASSERT_EQ(0, run.exitCode) << run.output;

    const int startTick = TickEndingLine(run.output, "Movie check: playing ", " from tick ");
    ASSERT_GE(startTick, 0) << run.output;
    const int pausedTick = TickEndingLine(run.output, "Check hook: engine paused");
    const int resumedTick = TickEndingLine(run.output, "Check hook: engine resumed");
    ASSERT_GE(pausedTick, 0) << run.output;
    ASSERT_GE(resumedTick, 0) << run.output;
    EXPECT_EQ(startTick, pausedTick);
    // The touch that ends at script tick 25 ends the movie.
    EXPECT_GE(resumedTick, 25);
    EXPECT_LT(resumedTick, 28);
    EXPECT_LT(run.output.find("engine paused"), run.output.find("engine resumed"));

    // The movie's clock counts the display's ticks from its start at 0.05 s
    // a tick, and the picture shows the frame due then.
    const double movieSeconds = (20 - startTick) * 0.05;
    const int dueFrame = int(std::floor(movieSeconds * kMovieFixtureFramesPerSecond + 1e-6));
    uint8_t rgb[3] = {};
    ASSERT_TRUE(PixelAt(s_Folder->Path() + "/movie.png", -1, -1, rgb)) << run.output;
    const MovieFixtureRGB expected = MovieFixtureColour(dueFrame);
    EXPECT_EQ(expected.r, rgb[0]) << dueFrame;
    EXPECT_EQ(expected.g, rgb[1]) << dueFrame;
    EXPECT_EQ(expected.b, rgb[2]) << dueFrame;
}
} // namespace

namespace
{
// The player's -ad-banner check hook: a bottom banner, empty until its ad
// loads, whose action pauses the engine.
TEST_F(MoviePlayerCheckTest, TheCheckBannerShowsItsAdAndPausesDuringTheAction)
{
    std::ifstream check(SourceTreeRoot() / "Data/Checks/ad.events");
    std::string events((std::istreambuf_iterator<char>(check)), std::istreambuf_iterator<char>());
    for (size_t at = 0; (at = events.find(" build/", at)) != std::string::npos;)
        events.replace(at, 7, " " + s_Folder->Path() + "/");
    const std::string eventsPath = s_Folder->Path() + "/ad.events";
    std::ofstream(eventsPath) << events;
    const ProcessResult run = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(KEMRA_PLAYER_BINARY) +
        " -bundle '" + s_Folder->Path() + "' -frames 30 -screen-size 320x480 -ad-banner 1 -events '" + eventsPath + "'");
    ASSERT_EQ(0, run.exitCode) << run.output;

    // Before the ad loads nothing of it shows; after, the placeholder fills
    // the bottom 50 points.
    const std::string before = s_Folder->Path() + "/ad-before.png";
    const std::string loaded = s_Folder->Path() + "/ad-loaded.png";
    uint8_t game[3] = {};
    uint8_t rgb[3] = {};
    ASSERT_TRUE(PixelAt(before, 160, 100, game)) << run.output;
    for (int y : {432, 455, 479})
    {
        ASSERT_TRUE(PixelAt(before, 160, y, rgb));
        EXPECT_TRUE(std::equal(rgb, rgb + 3, game)) << y;
        ASSERT_TRUE(PixelAt(loaded, 160, y, rgb));
        EXPECT_EQ(200, rgb[0]) << y;
        EXPECT_EQ(200, rgb[2]) << y;
        ASSERT_TRUE(PixelAt(loaded, 5, y, rgb));
        EXPECT_EQ(200, rgb[1]) << y;
    }
    ASSERT_TRUE(PixelAt(loaded, 160, 425, rgb));
    EXPECT_TRUE(std::equal(rgb, rgb + 3, game));

    const int began = TickEndingLine(run.output, "Ad check: action began, pause 1");
    const int finished = TickEndingLine(run.output, "Ad check: action finished, pause 0 and the finished report");
    ASSERT_GE(began, 0) << run.output;
    ASSERT_GE(finished, 0) << run.output;
    // The scripted lines at ticks 10 and 20 reach the banner a main-loop turn later.
    EXPECT_GE(began, 10);
    EXPECT_LE(began, 12);
    EXPECT_GE(finished, 20);
    EXPECT_LE(finished, 22);
}
} // namespace
