// The pointer's mouse messages in a whole player: a box before the camera,
// or a GUI texture in the middle of the screen, with a probe on it logging
// its messages per frame, and scripted touches (which drive the mouse) that
// put a finger on it, hold it and lift it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
// The probe's message lines, one per frame that had messages.
std::vector<std::string> ProbeFrames(const std::string& scene)
{
    TemporaryFolder data;
    const ProcessResult built = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + data.Path() +
        "' --scene '" + scene + "' --data '" + KEMRA_DATA_FOLDER + "'");
    EXPECT_EQ(0, built.exitCode) << built.output;
    const ProcessResult ran = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(KEMRA_TEST_PLAYER) +
        " -bundle '" + data.Path() + "' -frames 10 -events '" + KEMRA_MOUSE_EVENTS + "'");
    EXPECT_EQ(0, ran.exitCode) << ran.output;
    std::vector<std::string> frames;
    std::istringstream lines(ran.output);
    const std::string mark = "MouseProbe: ";
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, mark.size(), mark) == 0)
            frames.push_back(line.substr(mark.size()));
    return frames;
}
}

// The same touch on a box the camera's ray hits and on a GUI texture its GUI
// layer hits.
TEST(MousePlayerTests, ATouchHeldOnTheBoxOrTheGUIElementPressesDragsAndClicksIt)
{
    const std::vector<std::string> expected = {"OnMousePressed OnMouseEntered OnMouseOverObject",
        "OnMouseDragged OnMouseOverObject", "OnMouseDragged OnMouseOverObject", "OnMouseDragged OnMouseOverObject",
        "OnMouseClicked OnMouseReleased OnMouseOverObject"};
    for (const char* scene : {KEMRA_MOUSE_SCENE, KEMRA_MOUSE_GUI_LAYER_SCENE})
    {
        const std::vector<std::string> frames = ProbeFrames(scene);
        ASSERT_GE(frames.size(), expected.size()) << scene;
        EXPECT_EQ(expected, std::vector<std::string>(frames.begin(), frames.begin() + long(expected.size()))) << scene;
    }
}
