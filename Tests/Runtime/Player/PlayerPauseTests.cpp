/*
 * Checks how the player's pause state and focus notifications depend on loaded build settings, and
 * how game time behaves across a pause. Callbacks append strings to one shared log, s_Heard, so a
 * test can compare both which notifications arrived and in what order. The fixture resets the
 * process-wide run state, focus gate and manager slots around each test, because a value left
 * behind would change the next result.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/Managers/BuildSettings.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/PlayerPause.h"
#include "Tests/Runtime/Objects/ObjectsStartup.h"

namespace
{
// Emptied only in SetUp, so within one test the entries add up across successive calls.
std::vector<std::string> s_Heard;

void OnFocus(void* receiver, int, MessageData& data)
{
    // The engine's own hidden objects (the renderers' identity transform)
    // hear it too; only the test's listener counts.
    if ((static_cast<Object*>(receiver)->GetHideFlags() & 1) != 0)
        return;
    s_Heard.push_back(data.data != 0 ? "focus true" : "focus false");
}
void OnPauseChanged(bool paused)
{
    s_Heard.push_back(paused ? "paused" : "resumed");
}

// Transforms hear OnApplicationFocus in this program, so a game object
// shows what the focus path sends.
void RegisterFocusHandler()
{
    // The bool parameter type matches OnFocus, which reads the payload as zero or nonzero.
    MessageRegistry::RegisterMessageCallback(Transform::kClassID, kOnApplicationFocus, &OnFocus, MessageIdentifier::kBoolParameter);
}
// The initialiser registers the environment before main runs; googletest then owns the object and
// deletes it.
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new ObjectsStartup(&RegisterFocusHandler));

// The fixture doesn't rewind this, so a test using FakeClock has to set its own starting time.
double s_Now = 0.0;
double FakeClock()
{
    return s_Now;
}

class PlayerPauseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Heard.clear();
        ResetFocusMessageGate();
        PlayerSetRunState(kPlayerRunning);
        // Registered after the state reset, so nothing the reset triggers can enter the log;
        // TearDown unregisters first for the same reason.
        GlobalCallbacks::Get().pauseStateChanged.Register(&OnPauseChanged);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().pauseStateChanged.Unregister(&OnPauseChanged);
        PlayerSetRunState(kPlayerRunning);
        ResetFocusMessageGate();
        // The slots are emptied before the objects are destroyed, so neither is left pointing at a
        // deleted manager.
        SetManagerInContext(kBuildSettings, nullptr);
        SetManagerInContext(kTimeManager, nullptr);
        for (Object* object : m_Made)
            DestroyObjectImmediate(object, false);
        SetPlatformTimeFunction(nullptr);
    }
    BuildSettings& LoadBuildSettings(const char* version)
    {
        BuildSettings* build = static_cast<BuildSettings*>(
            CreateObjectFromClassID(BuildSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        // Set before AwakeFromLoad and before the object becomes current, so neither step sees an
        // unset version.
        build->m_Version = version;
        build->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerInContext(kBuildSettings, build);
        m_Made.push_back(build);
        return *build;
    }
    void MakeListener()
    {
        GameObject* gameObject = static_cast<GameObject*>(CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        // The focus handler is registered for the Transform class, so without this component the
        // object would log nothing.
        AddComponent(*gameObject, Transform::kClassID, nullptr, nullptr);
        gameObject->Activate();
        m_Made.push_back(gameObject);
    }

    std::vector<Object*> m_Made;
};
}

TEST_F(PlayerPauseTest, APauseBeforeTheBuildSettingsLoadChangesNothing)
{
    // The return value is the state in force, not the one requested, so a refused pause returns
    // running.
    EXPECT_EQ(kPlayerRunning, PlayerSetPauseState(kPlayerPaused, true));
    EXPECT_EQ(kPlayerRunning, PlayerGetPauseState());
    EXPECT_TRUE(s_Heard.empty());
}

TEST_F(PlayerPauseTest, PausingTwiceRunsTheListOnceAndResumingRunsItAgain)
{
    LoadBuildSettings("1.6.0");
    EXPECT_EQ(kPlayerPaused, PlayerSetPauseState(kPlayerPaused, true));
    EXPECT_EQ(kPlayerPaused, PlayerSetPauseState(kPlayerPaused, true));
    EXPECT_EQ(kPlayerPaused, PlayerGetPauseState());
    // With false as the second argument the state still changes but the list doesn't run, hence no
    // "resumed" in the first comparison.
    EXPECT_EQ(kPlayerRunning, PlayerSetPauseState(kPlayerRunning, false));
    EXPECT_EQ(std::vector<std::string>{"paused"}, s_Heard);
    PlayerSetPauseState(kPlayerPaused, true);
    PlayerSetPauseState(kPlayerRunning, true);
    EXPECT_EQ((std::vector<std::string>{"paused", "paused", "resumed"}), s_Heard);
}

TEST_F(PlayerPauseTest, TheFirstFrameAfterResumingAdvancesByTheFixedStepTimesTheScale)
{
    LoadBuildSettings("1.6.0");
    s_Now = 50.0;
    SetPlatformTimeFunction(&FakeClock);
    TimeManager* time =
        static_cast<TimeManager*>(CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    m_Made.push_back(time);
    time->Reset();
    time->AwakeFromLoad(kDefaultAwakeFromLoad);
    SetManagerInContext(kTimeManager, time);
    time->SetTimeScale(0.5f);
    time->ResetTime(true);
    for (int frame = 0; frame < 3; ++frame)
    {
        s_Now += 0.25;
        time->Update();
    }
    // Sampled before the pause, so the difference covers the pause and the one update after it:
    // 0.02 * 0.5 = 0.01, not the 300 that 600 clock seconds would give at half scale.
    const double before = time->GetFrameTime();
    PlayerSetPauseState(kPlayerPaused, true);
    s_Now += 600.0;
    PlayerSetPauseState(kPlayerRunning, true);
    time->Update();
    EXPECT_NEAR(0.02 * 0.5, time->GetFrameTime() - before, 1e-9);
}

TEST_F(PlayerPauseTest, FocusMessagesReachGameObjectsOnlyForDataNewerThanTheGate)
{
    MakeListener();
    NotifyApplicationFocus(false);
    EXPECT_TRUE(s_Heard.empty()) << "no build settings yet";

    LoadBuildSettings("1.6.0");
    // The gate isn't reset after the early call, so this also proves that a notification without
    // settings doesn't shut it for good.
    NotifyApplicationFocus(false);
    NotifyApplicationFocus(true);
    EXPECT_EQ((std::vector<std::string>{"focus false", "focus true"}), s_Heard);
}

TEST_F(PlayerPauseTest, DataOfAnOlderEngineGetsNoFocusMessages)
{
    MakeListener();
    // The second entry is the boundary: a version equal to the gate's still gets nothing, as only
    // newer data passes.
    const char* const versions[] = {"0.9.0", kFocusMessageVersion};
    for (const char* version : versions)
    {
        ResetFocusMessageGate();
        LoadBuildSettings(version);
        NotifyApplicationFocus(true);
        NotifyApplicationFocus(false);
    }
    EXPECT_TRUE(s_Heard.empty());
}
