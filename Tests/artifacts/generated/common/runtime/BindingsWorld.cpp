/*
 * Keeps the script runtime up for the whole test program and gives each test its own frame world.
 * The environment is registered during static initialisation, so gtest sets it up before the first
 * test and tears it down after the last.
 */
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"

#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Tests/Support/ScriptingWorld.h"
#include "Tests/artifacts/generated/common/runtime/BindingsTestClasses.h"

namespace
{
// The script runtime can start only once per process.
class BindingsWorldStartup : public testing::Environment
{
public:
    void SetUp() override { m_Manager = StartScriptingWorld(kemrabindings::kAssembly, "test_bindings"); }
    void TearDown() override { StopScriptingWorld(m_Manager); }

private:
    MonoManager* m_Manager = nullptr;
};
testing::Environment* const s_World = testing::AddGlobalTestEnvironment(new BindingsWorldStartup());
}

void BindingsTest::SetUp()
{
    ASSERT_NO_FATAL_FAILURE(StartFrameWorld());
    m_Time->ResetTime(true);
    // Running the first frame here uses up the one that follows the clock reset.
    PlayerLoop(true, true, nullptr);
}

void BindingsTest::TearDown()
{
    // Owned objects go while the frame world they live in still stands.
    DestroyOwned();
    StopFrameWorld();
}

void BindingsTest::RunFrames(int count)
{
    for (int i = 0; i < count; ++i)
    {
        // The clock moves first, so the loop sees the new time.
        AdvanceFrameClock();
        PlayerLoop(true, true, nullptr);
    }
}

MonoScript& BindingsTest::ScriptFor(const char* className)
{
    return ScriptForClass(kemrabindings::TestClass(className), className);
}

MonoBehaviour& BindingsTest::AddScript(Kemra::GameObject& gameObject, const char* className)
{
    return AddScriptComponent(gameObject, ScriptFor(className), true);
}
