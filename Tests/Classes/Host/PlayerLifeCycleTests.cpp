// The player program's life cycle as scripts/play runs it: scripted events,
// and the one summary of every kind of end.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

namespace
{
class PlayerLifeCycleTest : public PlayerDataSuite
{
protected:
    static ProcessResult Run(const std::string& events, const std::string& switches)
    {
        const std::string path = s_Folder->Path() + "/run.events";
        std::ofstream(path) << events;
        return RunProgram(std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + s_Folder->Path() + "' -events '" + path +
            "' " + switches);
    }
};

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The life-cycle lines, in order.
std::string LifeCycleLines(const std::string& output)
{
    std::string lines;
    size_t start = 0;
    while (start < output.size())
    {
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.rfind("-> ", 0) == 0 && line.rfind("-> registered", 0) != 0)
            lines += line + "\n";
        start = end + 1;
    }
    return lines;
}
}

TEST_F(PlayerLifeCycleTest, AResignAndAnActivationRunThroughTheFrames)
{
    const ProcessResult run = Run("30 resign\n40 activate\n", "-frames 90");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ("-> applicationDidFinishLaunching()\n-> applicationDidBecomeActive()\n"
              "-> applicationWillResignActive()\n-> applicationDidBecomeActive()\n",
        LifeCycleLines(run.output))
        << run.output;
    EXPECT_EQ(1u, Count(run.output, "Player ran 90 frames in ")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("-> registered mono modules 0x")) << run.output;
}

TEST_F(PlayerLifeCycleTest, EveryEndPrintsTheSummaryOnce)
{
    const struct
    {
        const char* events;
        const char* switches;
        bool terminated;
    } cases[] = {
        // A frame limit is a quit, not a termination.
        {"", "-frames 5", false},
        {"3 background\n4 foreground\n5 memory-warning\n6 terminate\n", "", true},
        {"2 resign\n4 terminate\n", "-frames 50", true},
    };
    for (const auto& c : cases)
    {
        const ProcessResult run = Run(c.events, c.switches);
        EXPECT_EQ(0, run.exitCode) << c.events << run.output;
        EXPECT_EQ(1u, Count(run.output, "Player ran ")) << c.events << run.output;
        EXPECT_EQ(c.terminated ? 1u : 0u, Count(run.output, "-> applicationWillTerminate()\n")) << c.events << run.output;
    }
    const ProcessResult background = Run("3 background\n4 foreground\n5 memory-warning\n6 terminate\n", "");
    EXPECT_EQ("-> applicationDidFinishLaunching()\n-> applicationDidBecomeActive()\n"
              "-> applicationDidEnterBackground()\n-> applicationWillEnterForeground()\n"
              "-> applicationWillTerminate()\n",
        LifeCycleLines(background.output))
        << background.output;
    EXPECT_EQ(1u, Count(background.output, "WARNING -> applicationDidReceiveMemoryWarning()\n")) << background.output;
    // The game's show draws two frames (one unpresented, then the first
    // presented one); five ticks ran before the termination's.
    EXPECT_EQ(1u, Count(background.output, "Player ran 7 frames")) << background.output;
}

TEST_F(PlayerLifeCycleTest, ADeliveredDeviceTokenReachesTheShellThenThePushPlugIn)
{
    // No remote-notification type enabled: the plug-in only logs the token.
    const ProcessResult run = Run("3 device-token 0a0bff\n4 terminate\n", "");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, Count(run.output, "Push Notification Device Token: 0A0BFF\n")) << run.output;
    EXPECT_EQ(0u, Count(run.output, "Submit Device Token Information")) << run.output;
}

TEST_F(PlayerLifeCycleTest, APausedPlayerRunsNoFramesUntilActivated)
{
    // Resigned at frame 3: one more frame, then none while inactive.
    const ProcessResult run = Run("3 resign\n20 activate\n", "-frames 10");
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(1u, Count(run.output, "Player ran 10 frames")) << run.output;
}

TEST_F(PlayerLifeCycleTest, WithADisplayThePlayerRunsInAWindowAndAFrameLimitIsAQuit)
{
    if (RunProgram("command -v xvfb-run && command -v xwininfo").exitCode != 0)
        GTEST_SKIP() << "no virtual display on this machine";
    // The window is looked for while the run goes on, every tenth of a
    // second up to ten: a loaded machine or a sanitized player opens it later
    // than a second after the start.
    const std::string player = std::string(KEMRA_PLAYER_BINARY) + " -bundle '" + s_Folder->Path() + "' -frames 45";
    const ProcessResult run = RunProgram("xvfb-run -a sh -c \"" + player +
        " > '" + s_Folder->Path() + "/window.txt' 2>&1 & n=0; for i in \\$(seq 100); do "
        "n=\\$(xwininfo -root -tree | grep -c Kemra); [ \\$n -gt 0 ] && break; sleep 0.1; done; echo windows=\\$n; "
        "wait \\$!; echo exit=\\$?; cat '" + s_Folder->Path() + "/window.txt'\"");
    EXPECT_NE(std::string::npos, run.output.find("windows=1\n")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("exit=0")) << run.output;
    EXPECT_EQ("-> applicationDidFinishLaunching()\n-> applicationDidBecomeActive()\n", LifeCycleLines(run.output))
        << run.output;
    EXPECT_EQ(1u, Count(run.output, "Player ran 45 frames")) << run.output;
}
