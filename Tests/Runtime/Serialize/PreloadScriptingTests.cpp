#include <gtest/gtest.h>

#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialize/PreloadManager.h"
#include "Tests/Runtime/Objects/ObjectsStartup.h"

namespace
{
// The object model, then the script runtime with its root domain, as the
// player has them when the first load is queued.
class ScriptingStartup : public ObjectsStartup
{
public:
    void SetUp() override
    {
        ObjectsStartup::SetUp();
        if (!covane::IsRunning())
            covane::Initialize("Preload Tests Root Domain");
    }
};
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new ScriptingStartup());

class AttachProbe : public PreloadManagerOperation
{
public:
    void Perform() override { attached = ScriptingGetCurrentThread() != nullptr; }
    void IntegrateMainThread() override {}

    bool attached = false;  // read after the state turned performed
};
}

TEST(PreloadScriptingTests, TheLoadingThreadPerformsAttachedToTheRootDomain)
{
    ASSERT_NE(nullptr, ScriptingGetDomain());
    PreloadManager manager;
    AttachProbe* probe = new AttachProbe();
    manager.AddToQueue(probe);
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(probe->IsDone());
    EXPECT_TRUE(probe->attached);
    manager.Stop();
    probe->Release();
}
