// Script caches built from two threads at once. This program never starts
// the collector: caches need only the registered script classes and their
// metadata, so it also runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include <barrier>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/Mono/MonoScriptCache.h"
#include "Tests/Runtime/Mono/ScriptAssetTestSupport.h"
#include "Tests/Runtime/Objects/ObjectsStartup.h"

namespace
{
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new ObjectsStartup());

class ScriptCacheThreadTests : public ScriptAssetFixture
{
};
}

TEST_F(ScriptCacheThreadTests, TwoThreadsBuildingTheSameClassesShareOneCacheEach)
{
    const char* const names[] = {"Spinner", "BadUpdate", "Derived", "Script31474", "Script69297", "DataProbe"};
    std::vector<ScriptingClassPtr> classes;
    for (const char* name : names)
    {
        classes.push_back(kemratests::TestClass("", name));
        ASSERT_NE(nullptr, classes.back()) << name;
    }
    constexpr int kRounds = 50;
    std::vector<MonoScriptCache*> taken[2];
    std::barrier start(2);
    auto build = [&](int side) {
        start.arrive_and_wait();
        for (int round = 0; round < kRounds; ++round)
        {
            for (ScriptingClassPtr klass : classes)
                taken[side].push_back(GetOrCreateRetainedScriptCache(klass, nullptr));
            // Let go of half of them again while the other thread takes its own.
            if (round % 2 == 1)
            {
                for (size_t i = 0; i < classes.size(); ++i)
                {
                    taken[side].back()->Release();
                    taken[side].pop_back();
                }
            }
        }
    };
    std::thread loader(build, 1);
    build(0);
    loader.join();

    // Every cache either thread holds is the table's cache of its class.
    std::set<MonoScriptCache*> distinct;
    for (const auto& side : taken)
        for (MonoScriptCache* cache : side)
        {
            distinct.insert(cache);
            EXPECT_EQ(cache, m_Manager->FindScriptCache(cache->GetNameHash(), cache->GetClass()));
        }
    EXPECT_EQ(classes.size(), distinct.size());
    EXPECT_EQ(classes.size(), m_Manager->GetScriptCacheCount());
    for (MonoScriptCache* cache : distinct)
        EXPECT_EQ((int)(taken[0].size() + taken[1].size()) / (int)classes.size() + 1, cache->GetRefCount());

    for (auto& side : taken)
        for (MonoScriptCache* cache : side)
            cache->Release();
    EXPECT_EQ(0u, m_Manager->GetScriptCacheCount());
}
