// The pointer's mouse messages in a whole player: a box before the camera,
// a probe on it logging its messages per frame, and scripted touches (which
// drive the mouse) that put a finger on the box, hold it and lift it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

TEST(MousePlayerTests, ATouchHeldOnTheBoxPressesDragsAndClicksIt)
{
    TemporaryFolder data;
    const ProcessResult built = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + data.Path() +
        "' --scene '" + KEMRA_MOUSE_SCENE + "' --data '" + KEMRA_DATA_FOLDER + "'");
    ASSERT_EQ(0, built.exitCode) << built.output;
    const ProcessResult ran = RunProgram("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(KEMRA_TEST_PLAYER) +
        " -bundle '" + data.Path() + "' -frames 10 -events '" + KEMRA_MOUSE_EVENTS + "'");
    ASSERT_EQ(0, ran.exitCode) << ran.output;

    std::vector<std::string> frames;
    std::istringstream lines(ran.output);
    const std::string mark = "MouseProbe: ";
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, mark.size(), mark) == 0)
            frames.push_back(line.substr(mark.size()));
    const std::vector<std::string> expected = {"OnMousePressed OnMouseEntered OnMouseOverObject",
        "OnMouseDragged OnMouseOverObject", "OnMouseDragged OnMouseOverObject", "OnMouseDragged OnMouseOverObject",
        "OnMouseClicked OnMouseReleased OnMouseOverObject"};
    ASSERT_GE(frames.size(), expected.size()) << ran.output;
    EXPECT_EQ(expected, std::vector<std::string>(frames.begin(), frames.begin() + long(expected.size()))) << ran.output;
}
