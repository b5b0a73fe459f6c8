// Scripting started and stopped as the player does it, once, in a process
// of its own: the runtime can start only once per process.
#include <gtest/gtest.h>

#include <string>

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/IMGUI/IMGUIScriptingHooks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingStartup.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "ScriptAPI/gui/GUIUtility.h"
#include "Tests/Runtime/Mono/KemraTestsAssembly.h"
#include "Tests/Runtime/Objects/ObjectsStartup.h"
#include "Tests/Support/LogCapture.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

namespace
{
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new ObjectsStartup());

std::string TraceOf(const DispatchCapture& capture, const char* message)
{
    for (const DispatchCapture::Entry& entry : capture.Entries())
        if (entry.message == message)
            return entry.stackTrace;
    ADD_FAILURE() << "not logged: " << message;
    return "";
}

// The GUI's master event made as the GUI module makes it before an event.
// Kept out of the caller's frame, so that no stale copy of the pointer on
// the stack keeps the event alive for the collector's conservative scan.
[[gnu::noinline]] bool MakeMasterEvent()
{
    GetIMGUIScriptingHooks().makeMasterEventCurrent(0);
    return KemraEngine::Event::get_current() != nullptr;
}
}

TEST(ScriptingLifetimeTests, StartAwakeLogWithTracesAndStop)
{
    const char* argv[] = {"kemra"};
    ASSERT_TRUE(InitializeScripting("Data/Managed", "Data/Managed", 1, argv, &RegisterAllInternalCalls));
    EXPECT_TRUE(covane::IsRunning());
    EXPECT_EQ((size_t)kInternalCallCount, covane::InternalCallCount());
    EXPECT_EQ(0, covane::GetUnhandledExceptionPolicy());
    EXPECT_STREQ("Data/Managed", covane::GetDataDirectory());
    EXPECT_STREQ("Data/Managed", covane::GetConfigDirectory());
    ASSERT_EQ(1, covane::GetCommandLineCount());
    EXPECT_STREQ("kemra", covane::GetCommandLineArgument(0));

    MonoManager* manager = static_cast<MonoManager*>(
        CreateObjectFromClassID(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, manager);
    manager->GetAssemblyNames() = {"KemraEngine.dll", kemratests::kAssembly};
    manager->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(manager, GetMonoManagerIfAsset());
    {
        DispatchCapture capture;
        ScriptingInvocation invocation(kemratests::TestClass("", "ScriptLog"), "Write");
        ASSERT_FALSE(invocation.method.IsNull());
        ScriptingObjectPtr exception = nullptr;
        invocation.Invoke(&exception);
        EXPECT_EQ(nullptr, exception);
        EXPECT_NE(std::string::npos, TraceOf(capture, "written by a script").find("ScriptLog:Write"));
    }

    ASSERT_TRUE(MakeMasterEvent());

    ::Object::LockRegistry();
    ::Object::DestroyAndFree(manager);
    ::Object::UnlockRegistry();
    CleanupScripting();
    EXPECT_FALSE(covane::IsRunning());
    // The event goes with the script domain, which finalises it (freeing its
    // native record); the next start makes a new one.
    EXPECT_EQ(nullptr, KemraEngine::Event::s_MasterEvent);
    EXPECT_EQ(nullptr, KemraEngine::Event::get_current());
    EXPECT_EQ(nullptr, GetLogPreprocessHook());
    {
        DispatchCapture capture;
        LogString("after clean-up", 0, "", 0, kLogModeLog);
        EXPECT_EQ("", TraceOf(capture, "after clean-up"));
    }
}
