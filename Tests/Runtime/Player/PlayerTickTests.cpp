// The player's headless frame tick, run as scripts/play runs it.
#include <gtest/gtest.h>

#include <string>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
// The single quotes keep a folder path with spaces one argument, since the tests run this line
// through a shell.
std::string Player(const std::string& bundle)
{
    return std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + bundle + "'";
}
}

// Exit code 0 shows that the frame limit is a normal end of the run.
TEST(PlayerTickTests, FramesSwitchEndsTheRunThroughCleanUpAfterExactlyThatManyFrames)
{
    TemporaryFolder folder;
    BuildPlayerDataFixture(folder.Path());
    const ProcessResult run = RunProgram(Player(folder.Path()) + " -frames 10");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("First scene loaded")) << run.output;
    // The words after the number pin the count: "ran 100 frames in" would not match.
    EXPECT_NE(std::string::npos, run.output.find("Player ran 10 frames in ")) << run.output;
    // The summary comes once, from the quit path, before the engine goes.
    EXPECT_EQ(run.output.find("Player ran"), run.output.rfind("Player ran")) << run.output;
}

// Each row starts a fresh player on the same data. Exit code 2 together with the absent engine
// start line shows that the switch is checked first.
TEST(PlayerTickTests, ABadFrameCountIsRefusedBeforeTheEngineStarts)
{
    TemporaryFolder folder;
    BuildPlayerDataFixture(folder.Path());
    const struct
    {
        // Pasted into the shell command as it stands, so '' reaches the player as an empty
        // argument and its row expects an empty name. 99999999999 does not fit in 32 bits.
        const char* value;
        const char* named;  // as the message names it
    } rows[] = {{"0", "0"}, {"-3", "-3"}, {"-1", "-1"}, {"ten", "ten"}, {"10x", "10x"}, {"99999999999", "99999999999"},
        {"''", ""}};
    for (const auto& row : rows)
    {
        const char* value = row.value;
        const ProcessResult run = RunProgram(Player(folder.Path()) + " -frames " + value);
        EXPECT_EQ(2, run.exitCode) << value << "\n" << run.output;
        EXPECT_NE(std::string::npos,
            run.output.find(std::string("-frames needs a whole number of frames from 1 up, not '") + row.named + "'"))
            << value << "\n" << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("Initialize engine version")) << value << "\n" << run.output;
    }
}

// No -frames here, so the signal is what ends the run.
TEST(PlayerTickTests, SigtermMidRunEndsThroughCleanUpWithExitZero)
{
    TemporaryFolder folder;
    BuildPlayerDataFixture(folder.Path());
    // The output goes to a file because the script has to search it while the player still runs;
    // the final cat hands it to run.output. The search gives up after 600 tries of 0.05 s, about
    // 30 seconds.
    const std::string out = folder.Path() + "/run.txt";
    // Waits for the first scene, lets a few frames pass, then signals.
    const std::string script = Player(folder.Path()) + " > '" + out + "' 2>&1 & pid=$!; "
        "for i in $(seq 1 600); do grep -q 'First scene loaded' '" + out + "' && break; sleep 0.05; done; "
        "sleep 0.3; kill -TERM $pid; wait $pid; echo \"exit=$?\"; cat '" + out + "'";
    const ProcessResult run = RunProgram(script);
    // The shell would report 143 (128 + 15) for a process that SIGTERM killed outright.
    EXPECT_NE(std::string::npos, run.output.find("exit=0")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("First scene loaded")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Player ran ")) << run.output;
}
