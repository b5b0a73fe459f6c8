// Web requests waited on by a script's coroutine in the test player: a
// loopback server of this test serves the probe's picture (its response
// naming the header "A" twice) and a text in ISO-8859-1; the probe's
// coroutine yields each request, then logs what it read.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "Tests/Runtime/Graphics/ImageFileFixtures.h"
#include "Tests/Runtime/Mono/WWWProbe.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"
#include "Tests/Support/LoopbackServer.h"

using kemratests::WWWProbe;

namespace
{
// The probe's pixels as a PNG (no gamma chunk: the texture holds the bytes
// as served), whose first row is the texture's last.
std::string ProbePicture()
{
    std::vector<uint8_t> rgba;
    for (int row = 0; row < WWWProbe::kHeight; ++row)
        for (int x = 0; x < WWWProbe::kWidth; ++x)
            for (int channel = 0; channel < 4; ++channel)
                rgba.push_back(uint8_t(WWWProbe::PixelValue(x, WWWProbe::kHeight - 1 - row, channel)));
    const std::vector<uint8_t> png = ImageFileFixtures::MakePNG(WWWProbe::kWidth, WWWProbe::kHeight, rgba);
    return std::string(png.begin(), png.end());
}
}

TEST(WWWProbePlayerTests, ACoroutineWaitsOnEachRequestAndReadsThePictureTheHeadersAndTheText)
{
    const std::string picture = ProbePicture();
    ASSERT_FALSE(picture.empty());
    LoopbackServer server;
    server.Get().Get(WWWProbe::kPicturePath, [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("A", "1");
        response.set_header("A", "2");
        response.set_content(picture, "image/png");
    });
    server.Get().Get(WWWProbe::kTextPath, [](const httplib::Request&, httplib::Response& response) {
        response.set_content("h\xE9llo w\xF6rld", "text/plain; charset='iso-8859-1'");
    });

    TemporaryFolder scene, data, home;
    const std::string scenePath = scene.Path() + "/WWWProbePlayer.json";
    std::ofstream(scenePath) << R"({"gameObjects": [
        {"name": "Main Camera", "components": [{"class": "Transform"}, {"class": "Camera"}]},
        {"name": "Probe", "components": [{"class": "Transform"},
            {"class": "MonoBehaviour", "script": "KemraTests.WWWProbe", "fields": {"url": ")" +
            server.URL("") + R"("}}]}]})";
    const ProcessResult built =
        RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + data.Path() + "' --scene '" + scenePath + "'");
    ASSERT_EQ(0, built.exitCode) << built.output;
    const ProcessResult ran = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY KEMRA_APP_ROOT='" + home.Path() + "' " +
        std::string(KEMRA_TEST_PLAYER) + " -bundle '" + data.Path() + "' -batchmode -frames 30");
    ASSERT_EQ(0, ran.exitCode) << ran.output;
    EXPECT_NE(std::string::npos,
        ran.output.find("WWWProbe: 3 x 2, 6 of 6 pixels as served, header A=2, text h\xC3\xA9llo w\xC3\xB6rld"))
        << ran.output;
}

// A script's local notification in the player: the probe sets an alert, a
// badge, a fire date and a user-info entry, and logs them read back.
TEST(WWWProbePlayerTests, AScriptsLocalNotificationReadsBackItsFieldsAndUserInfo)
{
    TemporaryFolder scene, data, home;
    const std::string scenePath = scene.Path() + "/NotificationProbePlayer.json";
    std::ofstream(scenePath) << R"({"gameObjects": [
        {"name": "Main Camera", "components": [{"class": "Transform"}, {"class": "Camera"}]},
        {"name": "Probe", "components": [{"class": "Transform"},
            {"class": "MonoBehaviour", "script": "KemraTests.NotificationProbe"}]}]})";
    const ProcessResult built =
        RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + data.Path() + "' --scene '" + scenePath + "'");
    ASSERT_EQ(0, built.exitCode) << built.output;
    const ProcessResult ran = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY KEMRA_APP_ROOT='" + home.Path() + "' " +
        std::string(KEMRA_TEST_PLAYER) + " -bundle '" + data.Path() + "' -batchmode -frames 3");
    ASSERT_EQ(0, ran.exitCode) << ran.output;
    EXPECT_NE(std::string::npos,
        ran.output.find("NotificationProbe: alert Come back, badge 3, fire date 599565600, user info level=12"))
        << ran.output;
}
