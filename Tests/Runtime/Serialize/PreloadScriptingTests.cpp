#include <gtest/gtest.h>

#include "Runtime/Mono/ScriptingStartup.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialize/PreloadManager.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"
#include "Tests/Runtime/Objects/ObjectsStartup.h"

namespace
{
// The object model, then scripting started as the player starts it (the
// runtime with its root domain, and the loading thread's seam), as the
// player has them when the first load is queued.
class ScriptingStartup : public ObjectsStartup
{
public:
    void SetUp() override
    {
        ObjectsStartup::SetUp();
        const char* argv[] = {"kemra-tests"};
        InitializeScripting("Managed", "Managed", 1, argv, &RegisterAllInternalCalls);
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
