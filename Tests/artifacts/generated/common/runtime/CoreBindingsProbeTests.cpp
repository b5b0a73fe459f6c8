// The core bindings in a whole player: a scene built by the test build of the
// player-data builder, whose probe script runs its checks through the
// natives, started in this process as the player starts it and driven by a
// test clock of 1/64 s a frame.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Tests/Runtime/Player/PlayerProcessSupport.h"
#include "Tests/artifacts/generated/common/runtime/BindingsTestClasses.h"
#include "Tests/artifacts/generated/common/runtime/CoreBindingsProbe.h"

namespace
{
constexpr double kFrameSeconds = 1.0 / 64.0;
double s_Now = 100.0;

double TestClock()
{
    return s_Now;
}

class CoreBindingsPlayerEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        SetPlatformTimeFunction(&TestClock);
        const ProcessResult built = RunProgram(std::string(KEMRA_PLAYER_DATA_BUILDER) + " '" + s_Data.Path() +
            "' --scene '" + KEMRA_CORE_BINDINGS_PROBE_SCENE + "'");
        ASSERT_EQ(0, built.exitCode) << built.output;
        const char* argv[] = {"test_bindings_probe", "-batchmode"};
        KemraSetupCommandLine(2, argv);
        KemraInitEngineNoGraphics(s_Data.Path().c_str());
        KemraInitEngineGraphics();
        KemraLoadFirstLevel();
        // The script side's log event, which the engine's script assembly
        // only declares, is the test listener's.
        kemrabindings::ListenToScriptLogEvent();
    }
    void TearDown() override
    {
        KemraCleanupEngine();
        SetPlatformTimeFunction(nullptr);
    }

    static TemporaryFolder s_Data;
};
TemporaryFolder CoreBindingsPlayerEnvironment::s_Data;
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new CoreBindingsPlayerEnvironment());
}

TEST(CoreBindingsProbe, TheProbesTenChecksPassInThePlayer)
{
    for (int frame = 0; frame < 12 && kemrabindings::CoreBindingsProbe::s_Passed < 0; ++frame)
    {
        s_Now += kFrameSeconds;
        PlayerLoop(true, true, nullptr);
    }
    EXPECT_EQ(10, kemrabindings::CoreBindingsProbe::s_Passed)
        << "failed:" << kemrabindings::CoreBindingsProbe::s_Failed;
}
