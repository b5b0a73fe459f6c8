/*
 * Runs a table of initialise and cleanup callbacks, then the RuntimeStatic objects that use such a
 * table to be created and destroyed. Records are registered first, run in ascending order by
 * ExecuteInitializations, and undone in reverse by ExecuteCleanup. The callbacks receive only a
 * user data pointer, so they report through file-level variables: a list of call names, and
 * counters of constructions and destructions. Tests that read these must reset them first, as they
 * outlive a single test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/RuntimeStatic.h"

namespace
{
std::vector<std::string> s_Calls;
RuntimeInitializeCleanupTable* s_CurrentTable = nullptr;

void Initialize(void* userData)
{
    s_Calls.push_back(std::string("init ") + static_cast<const char*>(userData));
}

void Cleanup(void* userData)
{
    s_Calls.push_back(std::string("cleanup ") + static_cast<const char*>(userData));
}

void InitializeAndRegisterMore(void* userData)
{
    Initialize(userData);
    // The order of -100 would sort ahead of everything in the test, which shows whether a late
    // record can still change a walk that has begun.
    s_CurrentTable->Register(Initialize, nullptr, -100, const_cast<char*>("late"));
}

class RuntimeInitializeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Calls.clear();
        s_CurrentTable = &m_Table;
    }
    RuntimeInitializeCleanupTable m_Table;
};
}

TEST_F(RuntimeInitializeTest, RunsSortedAndCleansUpInReverse)
{
    m_Table.Register(Initialize, Cleanup, 3, const_cast<char*>("3"));
    m_Table.Register(Initialize, Cleanup, 1, const_cast<char*>("1"));
    // A record may lack either callback. This one is skipped when initialising but still cleaned
    // up in its place, between 3 and 1; "1b" is the opposite case.
    m_Table.Register(nullptr, Cleanup, 2, const_cast<char*>("2"));
    EXPECT_EQ(4, m_Table.Register(Initialize, nullptr, 1, const_cast<char*>("1b")));
    m_Table.ExecuteInitializations();
    m_Table.ExecuteCleanup();
    EXPECT_EQ((std::vector<std::string>{"init 1", "init 1b", "init 3", "cleanup 3", "cleanup 2", "cleanup 1"}),
        s_Calls);
}

TEST_F(RuntimeInitializeTest, RecordsRegisteredDuringTheWalkRunInIt)
{
    m_Table.Register(InitializeAndRegisterMore, nullptr, 0, const_cast<char*>("first"));
    m_Table.Register(Initialize, nullptr, 5, const_cast<char*>("second"));
    m_Table.ExecuteInitializations();
    // "late" runs last in spite of its order of -100, because records added during the walk are
    // handled after those already sorted.
    EXPECT_EQ((std::vector<std::string>{"init first", "init second", "init late"}), s_Calls);
    s_Calls.clear();
    // A second walk runs nothing that already ran.
    m_Table.ExecuteInitializations();
    EXPECT_TRUE(s_Calls.empty());
}

TEST_F(RuntimeInitializeTest, EqualOrdersKeepRegistrationOrder)
{
    static const char* const kNames[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
    // Even records get order 0 and odd ones order 1, so 20 records tie in each group. Ties must
    // keep the order of registration: call 5 is record 10, named "c", and call 25 is record 11,
    // named "d".
    for (int i = 0; i < 40; ++i)
        m_Table.Register(Initialize, nullptr, i % 2, const_cast<char*>(kNames[i % 8]));
    m_Table.ExecuteInitializations();
    ASSERT_EQ(40u, s_Calls.size());
    for (int i = 0; i < 20; ++i)
    {
        EXPECT_EQ(std::string("init ") + kNames[(2 * i) % 8], s_Calls[i]);
        EXPECT_EQ(std::string("init ") + kNames[(2 * i + 1) % 8], s_Calls[20 + i]);
    }
}

TEST(RuntimeInitializeDeathTest, TheRecordPastTheLimitStopsTheProcess)
{
    // The threadsafe style starts the test program afresh for the child process, which runs this
    // test from the top and fills its own table before the fatal call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static RuntimeInitializeCleanupTable table;
    for (int i = 0; i < RuntimeInitializeCleanupTable::kMaxRecords; ++i)
        table.Register(nullptr, nullptr, 0);
    EXPECT_EQ(350, table.Count());
    EXPECT_DEATH(table.Register(nullptr, nullptr, 0), "runtime initialise table is full");
}

namespace
{
int s_Constructed = 0;
int s_Destroyed = 0;
struct Counted
{
    Counted() { ++s_Constructed; }
    ~Counted() { ++s_Destroyed; }
    int value = 42;
};
}

TEST(RuntimeStaticTests, CreatedAndDestroyedThroughTheTable)
{
    s_Constructed = s_Destroyed = 0;
    // The table is declared before the objects that register with it, so it is destroyed after
    // them.
    RuntimeInitializeCleanupTable table;
    RuntimeStatic<Counted> onInitialize(kMemUtility, 16, "Area", "Object", kRuntimeStaticCreateOnInitialize, 0, table);
    RuntimeStatic<Counted> immediate(kMemManager, 16, nullptr, nullptr, kRuntimeStaticCreateImmediately, 0, table);
    RuntimeStatic<Counted> manual(kMemManager, 16, "an area name longer than thirty-one characters", nullptr,
        kRuntimeStaticCreateManually, 0, table);
    EXPECT_EQ(nullptr, onInitialize.Get());
    ASSERT_NE(nullptr, immediate.Get());
    EXPECT_EQ(42, immediate->value);
    EXPECT_STREQ("Area", onInitialize.GetAreaName());
    EXPECT_STREQ("Object", onInitialize.GetObjectName());
    EXPECT_STREQ("", immediate.GetAreaName());
    // Names are cut to 31 characters, which ends this one right after "thirty". A null name reads
    // back as an empty string.
    EXPECT_EQ(std::string("an area name longer than thirty"), manual.GetAreaName());

    table.ExecuteInitializations();
    ASSERT_NE(nullptr, onInitialize.Get());
    EXPECT_EQ(0, reinterpret_cast<uintptr_t>(onInitialize.Get()) % 16);
    EXPECT_EQ(nullptr, manual.Get());
    // The manual object was never created, so two constructions are expected here and two
    // destructions after cleanup.
    EXPECT_EQ(2, s_Constructed);
    table.ExecuteCleanup();
    EXPECT_EQ(nullptr, onInitialize.Get());
    EXPECT_EQ(nullptr, immediate.Get());
    EXPECT_EQ(2, s_Destroyed);
}

TEST(RuntimeStaticTests, EarlyCreationIsNotRepeated)
{
    s_Constructed = s_Destroyed = 0;
    RuntimeInitializeCleanupTable table;
    RuntimeStatic<Counted> object(kMemUtility, 16, "Area", nullptr, kRuntimeStaticCreateOnInitialize, 0, table);
    // Creating the object by hand before the walk must turn its initialise record into a no-op. A
    // second construction would change the counter, and the value 7 would fall back to 42.
    object.Create();
    Counted* early = object.Get();
    early->value = 7;
    table.ExecuteInitializations();
    EXPECT_EQ(early, object.Get());
    EXPECT_EQ(7, object->value);
    EXPECT_EQ(1, s_Constructed);
    table.ExecuteCleanup();
    // The first cleanup already destroyed the object, so running it again must not call the
    // destructor twice.
    table.ExecuteCleanup();
    EXPECT_EQ(1, s_Destroyed);
}
