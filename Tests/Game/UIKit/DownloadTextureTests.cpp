// The texture download in the built player: with no address of its own it
// shows the sample picture of the player data, read through a file: URL; with
// an address it shows what a loopback server answers. Each picture is
// checked by ui-reference at its pixel size on the screen's centre.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"
#include "Tests/Support/LoopbackServer.h"
#include "Tools/PlayerDataBuilder/StoreResources.h"

namespace
{
std::string FileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Builds `scene` into a bundle, plays 30 frames at 480 x 320 and has
// ui-reference check the picture against `expect`; the player's output.
std::string PlayAndCheck(TemporaryFolder& folder, const std::string& scene, const std::string& expect)
{
    const std::string data = KEMRA_DATA_FOLDER;
    const ProcessResult build = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + folder.Path() +
        "/bundle' --scene '" + scene + "' --data '" + data + "'");
    EXPECT_EQ(0, build.exitCode) << build.output;
    const std::string shot = folder.Path() + "/download.png";
    const ProcessResult play = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY KEMRA_APP_ROOT='" + folder.Path() +
        "/app' " + std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + folder.Path() +
        "/bundle' -frames 30 -screen-size 480x320 -screenshot '" + shot + "'");
    EXPECT_EQ(0, play.exitCode) << play.output;
    EXPECT_EQ(std::string::npos, play.output.find("Exception")) << play.output;
    const ProcessResult check = RunProgram(std::string(KEMRA_UI_REFERENCE) + " '" + expect + "' '" + shot + "'");
    EXPECT_EQ(0, check.exitCode) << check.output;
    return play.output;
}
}

TEST(DownloadTextureTest, WithoutAnAddressTheSamplePictureOfThePlayerDataIsShownAtItsPixelSize)
{
    TemporaryFolder folder;
    const std::string data = KEMRA_DATA_FOLDER;
    PlayAndCheck(folder, data + "/Checks/DownloadTexture.json", data + "/Checks/DownloadTexture.expect.json");
    EXPECT_EQ(FileText(data + "/UI/Sample.png"), FileText(folder.Path() + "/bundle/Data/UI/Sample.png"));
}

TEST(DownloadTextureTest, ThePictureALoopbackServerAnswersIsShownAtItsPixelSize)
{
    // 24 x 40 pixels, magenta: another size and colour than the sample's.
    constexpr int kWidth = 24, kHeight = 40;
    std::vector<uint8_t> rgba;
    for (int i = 0; i < kWidth * kHeight; ++i)
        rgba.insert(rgba.end(), {200, 40, 180, 255});
    std::string png;
    ASSERT_TRUE(EncodePng(rgba, kWidth, kHeight, png));
    LoopbackServer server;
    int served = 0;
    server.Get().Get("/picture.png", [&](const httplib::Request&, httplib::Response& response) {
        ++served;
        response.set_content(png, "image/png");
    });

    TemporaryFolder folder;
    const std::string data = KEMRA_DATA_FOLDER;
    std::string scene = FileText(data + "/Checks/DownloadTexture.json");
    const std::string component = R"("script": "DownloadTexture")";
    const size_t at = scene.find(component);
    ASSERT_NE(std::string::npos, at);
    scene.replace(at, component.size(), component + R"(, "fields": {"url": ")" + server.URL("/picture.png") + "\"}");
    const std::string scenePath = folder.Path() + "/DownloadTexture.json";
    std::ofstream(scenePath) << scene;
    const std::string expectPath = folder.Path() + "/DownloadTexture.expect.json";
    // Centred: x 240 - 12, y 160 - 20.
    std::ofstream(expectPath) << R"({"width": 480, "height": 320, "clear": [51, 51, 51, 255], "rectangles": [
        {"what": "the served picture", "rect": [228, 140, 24, 40], "rgba": [200, 40, 180, 255]}]})";
    PlayAndCheck(folder, scenePath, expectPath);
    EXPECT_EQ(1, served);
}
