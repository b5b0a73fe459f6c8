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
    const std::string trace = folder.Path() + "/sockets.txt";
    const bool traced = RunProgram("strace -o /dev/null true").exitCode == 0;
    const std::string tracer = traced ? "strace -f -e trace=socket -o '" + trace + "' " : "";
    const ProcessResult run =
        RunProgram(tracer + "env -u DISPLAY " + KEMRA_PLAYER_BINARY + " -bundle '" + folder.Path() + "' -frames 3");
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Player ran 3 frames in ")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("NetworkManager")) << run.output;
    const char* networkLines[] = {"Running as", "connection", "Connected to", "Unhandled message", "player ID"};
    for (const char* line : networkLines)
        EXPECT_EQ(std::string::npos, run.output.find(line)) << line << "\n" << run.output;
    if (!traced)
        GTEST_SKIP() << "strace cannot run here; the socket check is left out";
    std::ifstream file(trace);
    std::stringstream calls;
    calls << file.rdbuf();
    EXPECT_EQ(std::string::npos, calls.str().find("socket(AF_INET, SOCK_DGRAM")) << calls.str();
}
