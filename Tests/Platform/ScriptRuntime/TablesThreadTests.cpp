/*
 * Checks the table that maps internal call names to native functions, first by its lookup rules
 * and then under eight threads that also query class metadata. The table is shared by the whole
 * process, so both tests clear it before and after; their exact counts depend on that. Neither
 * test starts the runtime.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Metadata.h"

// A program of its own that never starts the collector, so it runs under
// ThreadSanitizer: the runtime's own tables used from many threads.
using namespace covane;

namespace
{
// FunctionA and FunctionB share a type but differ in body and address, so a test can tell which
// one was found. OtherType has another signature, for the hash comparison.
int FunctionA(int v) { return v + 1; }
int FunctionB(int v) { return v + 2; }
float OtherType(float v) { return v; }
}

TEST(ScriptRuntimeTables, InternalCallResolution)
{
    ClearInternalCalls();
    RegisterInternalCallTyped("KemraEngine.Time::get_deltaTime", &OtherType);
    RegisterInternalCallTyped("KemraEngine.Transform::INTERNAL_get_position", &FunctionA);
    RegisterInternalCallTyped("KemraEngine.Transform::INTERNAL_get_position(KemraEngine.Vector3&)", &FunctionB);
    EXPECT_EQ(InternalCallCount(), 3u);

    // An entry registered with the same parameter list wins; otherwise the list is dropped and the
    // bare name is tried, so "(System.Int32)" leads to FunctionA. Names must match in full:
    // get_delta does not find get_deltaTime.
    const struct { const char* requested; void* expected; } rows[] = {
        {"KemraEngine.Transform::INTERNAL_get_position(KemraEngine.Vector3&)", reinterpret_cast<void*>(&FunctionB)},
        {"KemraEngine.Transform::INTERNAL_get_position", reinterpret_cast<void*>(&FunctionA)},
        {"KemraEngine.Transform::INTERNAL_get_position(System.Int32)", reinterpret_cast<void*>(&FunctionA)},
        {"KemraEngine.Time::get_deltaTime()", reinterpret_cast<void*>(&OtherType)},
        {"KemraEngine.Time::get_time()", nullptr},
        {"KemraEngine.Time::get_delta", nullptr},
        {"", nullptr},
    };
    for (const auto& row : rows)
    {
        // Starts out null, so the rows without a match also show that a failed lookup leaves no
        // function behind.
        InternalCallEntry entry{nullptr, nullptr, 0};
        bool found = ResolveInternalCall(row.requested, entry);
        EXPECT_EQ(found, row.expected != nullptr) << row.requested;
        EXPECT_EQ(reinterpret_cast<void*>(entry.function), row.expected) << row.requested;
    }
    // The signature tells the two function types apart.
    InternalCallEntry a{}, t{};
    ASSERT_TRUE(ResolveInternalCall("KemraEngine.Transform::INTERNAL_get_position", a));
    ASSERT_TRUE(ResolveInternalCall("KemraEngine.Time::get_deltaTime", t));
    EXPECT_EQ(a.signatureHash, InternalCallSignatureHash(InternalCallSignatureText<int (*)(int)>()));
    EXPECT_NE(a.signatureHash, t.signatureHash);
    EXPECT_NE(std::string(t.signature).find("float"), std::string::npos);

    // A second registration replaces the first.
    RegisterInternalCallTyped("KemraEngine.Transform::INTERNAL_get_position", &FunctionB);
    ASSERT_TRUE(ResolveInternalCall("KemraEngine.Transform::INTERNAL_get_position(X)", a));
    EXPECT_EQ(reinterpret_cast<void*>(a.function), reinterpret_cast<void*>(&FunctionB));
    // Still three, because the repeated name replaced its entry instead of adding one.
    EXPECT_EQ(InternalCallCount(), 3u);
    ClearInternalCalls();
}

TEST(ScriptRuntimeTables, ConcurrentRegistrationAndResolution)
{
    ClearInternalCalls();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // t is captured by value, as the loop changes it while earlier threads are already
        // running.
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i)
            {
                std::string name = "Ns.Class" + std::to_string(t) + "::Member" + std::to_string(i);
                RegisterInternalCallTyped(name.c_str(), &FunctionA);
                InternalCallEntry entry{};
                // Just the bare name was registered, so this goes through the fallback, and the
                // entry must be visible to its own thread at once.
                EXPECT_TRUE(ResolveInternalCall((name + "(System.Int32)").c_str(), entry));
            }
        });
    }
    for (int t = 0; t < 4; ++t)
    {
        // These four threads ask for the same classes at the same time as the others register, so
        // they meet on the same metadata entries.
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i)
            {
                EXPECT_NE(ClassFromName(GetCorlib(), "System", "Int32"), nullptr);
                EXPECT_NE(ArrayClassGet(ClassFromFullName("System.Int64"), 1), nullptr);
                EXPECT_NE(ClassFromFullName("System.Collections.Generic.List`1<System.Int16>"), nullptr);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Four threads with 500 distinct names each; a registration lost to a race would lower the
    // count.
    EXPECT_EQ(InternalCallCount(), 2000u);
    ClearInternalCalls();
}
