// The script interface in the test player: the probe's Start runs its
// checks through the script members and logs the result with Debug.Log,
// whose console entry carries the script stack trace.
#include <gtest/gtest.h>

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
