// The player program on the Metal device: built with the graphics-API list
// [16] it chooses Metal and runs its frames headless on the recording layer,
// one committed command buffer per frame.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
// Searching backwards from position 0 can match only at the line's start, so the same text further
// along a line is not counted.
size_t CountLinesStartingWith(const std::string& text, const std::string& start)
{
    size_t count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        count += line.rfind(start, 0) == 0 ? 1 : 0;
    return count;
}

// A file that cannot be opened gives an empty string, so a missing trace shows up as zero commits.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
}

TEST(PlayerMetalTests, BuiltForMetalThePlayerRunsItsFramesOnTheRecordingLayer)
{
    TemporaryFolder folder;
    BuildPlayerDataFixture(folder.Path(), "--graphics-apis 16");
    const std::string trace = folder.Path() + "/metal-trace.txt";
    // DISPLAY is removed to keep the run headless, and KEMRA_METAL so that a value inherited from
    // the caller, such as the 0 used in the next test, cannot turn Metal off.
    const ProcessResult run = RunProgram("env -u DISPLAY -u KEMRA_METAL KEMRA_METAL_TRACE='" + trace + "' " +
        KEMRA_PLAYER_BINARY + " -bundle '" + folder.Path() + "' -frames 30");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, CountLinesStartingWith(run.output, "Init: screen size 1024x768")) << run.output;
    EXPECT_EQ(1u, CountLinesStartingWith(run.output, "Initializing Metal device caps: Recording Metal device"))
        << run.output;
    // A GLES line would mean that the player had started the other graphics API.
    EXPECT_EQ(std::string::npos, run.output.find("GLES:")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Player ran 30 frames in ")) << run.output;
    const std::string lines = ReadFile(trace);
    // One commit per frame, the last one's at shutdown; the quitting frame
    // ends before its drawable is presented.
    EXPECT_EQ(30u, CountLinesStartingWith(lines, "commit ")) << lines;
    EXPECT_EQ(29u, CountLinesStartingWith(lines, "present")) << lines;
    EXPECT_EQ(std::string::npos, run.output.find("Metal: Error")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Compilation failed")) << run.output;
}

TEST(PlayerMetalTests, WithoutAMetalDeviceTheNextAPIOfTheListStarts)
{
    TemporaryFolder folder;
    // The order matters: 16 is tried first, and 11 is there to take over when it cannot start.
    BuildPlayerDataFixture(folder.Path(), "--graphics-apis 16,11");
    const ProcessResult run = RunProgram(
        std::string("env -u DISPLAY KEMRA_METAL=0 ") + KEMRA_PLAYER_BINARY + " -bundle '" + folder.Path() + "' -frames 3");
    ASSERT_EQ(0, run.exitCode) << run.output;
    // The caps line is printed when Metal starts, as the test above expects, so its absence shows
    // that Metal was passed over before the GLES line below.
    EXPECT_EQ(std::string::npos, run.output.find("Initializing Metal device caps")) << run.output;
    EXPECT_EQ(1u, CountLinesStartingWith(run.output, "GLES:     3")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Player ran 3 frames in ")) << run.output;
}
