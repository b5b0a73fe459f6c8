// Script fields written before and after scripting is stopped and started
// again: the command caches go with their script caches, and what the
// classes build anew writes the same bytes.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingStartup.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Runtime/Mono/ScriptFieldProbes.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

namespace
{
// Runs one whole scripting lifetime and returns the bytes written in it. They are plain bytes, so
// the caller can still compare them once everything managed is gone.
std::vector<uint8_t> StartWriteAndStop()
{
    const char* argv[] = {"kemra"};
    EXPECT_TRUE(InitializeScripting("Data/Managed", "Data/Managed", 1, argv, &RegisterAllInternalCalls));
    MonoManager* manager = static_cast<MonoManager*>(
        CreateObjectFromClassID(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->GetAssemblyNames() = {"KemraEngine.dll", kemratests::kAssembly};
    manager->AwakeFromLoad(kDidLoadFromDisk);

    ScriptingClassPtr klass = kemratests::FieldProbeClass("CallbackDerived");
    MonoScriptCache* cache = GetOrCreateRetainedScriptCache(klass, nullptr);
    auto* probe = static_cast<kemratests::CallbackDerived*>(ScriptingNewObject(klass));
    probe->ownValue = 3;
    std::vector<uint8_t> bytes = kemratests::WriteScriptFields(probe, klass, cache);
    // A filled slot shows that this write went through the script cache and built its commands in
    // this lifetime.
    EXPECT_NE(nullptr, cache->GetTransferCommandCacheSlot().load());
    // The reference taken above is given back before scripting stops, so that the script cache
    // does not outlive the class it was made for.
    cache->Release();

    ::Object::LockRegistry();
    ::Object::DestroyAndFree(manager);
    ::Object::UnlockRegistry();
    CleanupScripting();
    return bytes;
}
}

TEST(ScriptFieldRestartTests, ScriptFieldWritesTheSameBytesAfterARestart)
{
    const std::vector<uint8_t> first = StartWriteAndStop();
    // Two empty results would also compare equal, so the size is checked before the second run.
    ASSERT_EQ(16u, first.size());
    EXPECT_EQ(first, StartWriteAndStop());
}
