// The player with its network managers loaded from "globalgamemanagers" and
// their idle update running every frame: nothing starts a session, so no
// network line is logged and, where the system call tracer can run, no
// UDP socket is opened (the kit's and the local-address probe's kind; the
// statistics report's loopback HTTP post is TCP).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

TEST(NetworkPlayerTests, IdleManagersOpenNoSocketAndLogNothing)
{
    TemporaryFolder folder;
    BuildPlayerDataFixture(folder.Path());
    const std::string player = "env -u DISPLAY " + std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + folder.Path() + "' -frames 3";
    const ProcessResult run = RunProgram(player);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Player ran 3 frames in ")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("NetworkManager")) << run.output;
    const char* networkLines[] = {"Running as", "connection", "Connected to", "Unhandled message", "player ID"};
    for (const char* line : networkLines)
        EXPECT_EQ(std::string::npos, run.output.find(line)) << line << "\n" << run.output;

    if (RunProgram("strace -o /dev/null true").exitCode != 0)
        GTEST_SKIP() << "strace cannot run here; the socket check is left out";
    // The leak checker of a sanitized player stops its threads through the
    // tracing interface the tracer already holds, and fails the run: the
    // untraced run above keeps the leak check.
    const std::string trace = folder.Path() + "/sockets.txt";
    const ProcessResult traced = RunProgram("ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -e trace=socket -o '" +
        trace + "' " + player);
    ASSERT_EQ(0, traced.exitCode) << traced.output;
    std::ifstream file(trace);
    std::stringstream calls;
    calls << file.rdbuf();
    // The tracer followed the player to its end.
    EXPECT_NE(std::string::npos, calls.str().find("+++ exited with 0 +++")) << calls.str();
    EXPECT_EQ(std::string::npos, calls.str().find("socket(AF_INET, SOCK_DGRAM")) << calls.str();
}
