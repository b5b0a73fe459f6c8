// The script interface in the test player: the probe's Start runs its
// checks through the script members and logs the result with Debug.Log,
// whose console entry carries the script stack trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Tests/Runtime/Player/PlayerProcessSupport.h"

TEST(ApiProbePlayerTests, TheProbesChecksPassInThePlayer)
{
    TemporaryFolder data;
    const ProcessResult built = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + data.Path() +
        "' --scene '" + KEMRA_API_PROBE_SCENE + "'");
    ASSERT_EQ(0, built.exitCode) << built.output;
    const ProcessResult ran = RunProgram(std::string(KEMRA_TEST_PLAYER) + " -bundle '" + data.Path() + "' -frames 3");
    EXPECT_EQ(0, ran.exitCode) << ran.output;
    const size_t line = ran.output.find("ApiProbe: 12 of 12 checks passed");
    ASSERT_NE(std::string::npos, line) << ran.output;
    EXPECT_NE(std::string::npos, ran.output.find("KemraTests.ApiProbe:Start()", line)) << ran.output;
}

// 30 frames of Rotate(0, 3, 0) then Translate(0, 0, 1) put the probe at the
// sum over k = 1..30 of (sin 3k°, 0, cos 3k°), facing 90 degrees about y.
TEST(ApiProbePlayerTests, TheTransformProbeMovesDetachesAndReadsInput)
{
    TemporaryFolder data;
    const ProcessResult built = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + data.Path() +
        "' --scene '" + KEMRA_TRANSFORM_PROBE_SCENE + "'");
    ASSERT_EQ(0, built.exitCode) << built.output;
    const ProcessResult ran = RunProgram(std::string(KEMRA_TEST_PLAYER) + " -bundle '" + data.Path() + "' -frames 32");
    EXPECT_EQ(0, ran.exitCode) << ran.output;
    EXPECT_NE(std::string::npos,
        ran.output.find("TransformProbe: (19.594, 0.000, 18.594) y 90.0 children 0 input ok")) << ran.output;
}

// A clip steps the probe's enabled flag to 0 at 0.5 s. A frame's scripts
// update before its animations, so the last Update is that of the first frame
// whose time reaches 0.5 s, and none follows.
TEST(ApiProbePlayerTests, AClipSwitchesAScriptComponentOff)
{
    TemporaryFolder data;
    const ProcessResult built = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + data.Path() +
        "' --scene '" + KEMRA_ANIMATED_ENABLE_SCENE + "' --data '" + KEMRA_TEST_CONTENT + "'");
    ASSERT_EQ(0, built.exitCode) << built.output;
    const ProcessResult ran =
        RunProgram(std::string(KEMRA_TEST_PLAYER) + " -bundle '" + data.Path() + "' -frames 64 -frame-time 0.02");
    EXPECT_EQ(0, ran.exitCode) << ran.output;
    const char* const kLast = "AnimatedEnable: last Update at ";
    const size_t line = ran.output.find(kLast);
    ASSERT_NE(std::string::npos, line) << ran.output;
    EXPECT_EQ(std::string::npos, ran.output.find(kLast, line + 1)) << "switched off once" << ran.output;
    float last = -1.0f, deltaTime = -1.0f;
    ASSERT_EQ(2, std::sscanf(ran.output.c_str() + line, "AnimatedEnable: last Update at %f, deltaTime %f", &last,
                     &deltaTime))
        << ran.output;
    EXPECT_GE(last, 0.5f - 1e-4f);
    EXPECT_LT(last - deltaTime, 0.5f - 1e-4f);
    float ended = -1.0f;
    const size_t end = ran.output.find("AnimatedEnable: updates ended at ");
    ASSERT_NE(std::string::npos, end) << ran.output;
    ASSERT_EQ(1, std::sscanf(ran.output.c_str() + end, "AnimatedEnable: updates ended at %f", &ended));
    EXPECT_EQ(last, ended) << "no Update after the switch";
}
