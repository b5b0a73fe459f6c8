// The first transfers of one class on two threads at once. Building a list
// of a class without the callback interface needs only class metadata, so
// this runs without the collector, also under ThreadSanitizer.
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "Runtime/Mono/MonoScriptCache.h"
#include "Tests/Runtime/Mono/ScriptAssetTestSupport.h"
#include "Tests/Runtime/Mono/ScriptFieldProbes.h"

namespace
{
class ScriptFieldThreadTests : public ScriptAssetFixture
{
};
}

TEST_F(ScriptFieldThreadTests, ScriptFieldTwoFirstTransfersShareOneInstalledCache)
{
    ScriptingClassPtr klass = kemratests::FieldProbeClass("WriteProbe");
    ASSERT_NE(nullptr, klass);
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round)
    {
        MonoScriptCache* cache = MonoScriptCache::Create("KemraTests:KemraTests:WriteProbe", klass, nullptr);
        const ScriptTransferCommandArray* found[2] = {nullptr, nullptr};
        std::barrier start(2);
        auto transfer = [&](int side) {
            start.arrive_and_wait();
            bool depthLimitReported = false;
            found[side] = FindScriptTransferCommands(cache, ScriptTransferKey{3, 0}, depthLimitReported);
        };
        std::thread loader(transfer, 1);
        transfer(0);
        loader.join();

        ScriptTransferCommandCache* installed = cache->GetTransferCommandCacheSlot().load();
        ASSERT_NE(nullptr, installed);
        EXPECT_EQ(installed->Find(ScriptTransferKey{3, 0}), found[0]);
        EXPECT_EQ(found[0], found[1]);
        EXPECT_EQ(14u, found[0]->size());
        // The script cache frees the installed block; a loser's was freed at once.
        cache->Release();
    }
}
