#include <atomic>

#include <gc.h>
#include <gtest/gtest.h>

// A program of its own: the collector takes over signals and scans stacks,
// which nothing else in a test process should have to live with.
namespace
{
std::atomic<int> s_Finalised{0};
std::atomic<int> s_KeptFinalised{0};

struct Cell
{
    Cell* next;
    int value;
};

void CountFinalised(void*, void* counter)
{
    ++*static_cast<std::atomic<int>*>(counter);
}

// Not inlined, so the only pointer to the garbage cell dies with this frame.
__attribute__((noinline)) void AllocateGarbage(int count)
{
    for (int i = 0; i < count; ++i)
    {
        Cell* cell = static_cast<Cell*>(GC_MALLOC(sizeof(Cell)));
        cell->value = 7;
        GC_register_finalizer(cell, CountFinalised, &s_Finalised, nullptr, nullptr);
    }
}

// Overwrites the dead frame's slots so the conservative scan does not find
// stale copies of the pointers there.
__attribute__((noinline)) void ClearStack()
{
    volatile char scratch[16384];
    for (char& c : const_cast<char(&)[16384]>(scratch))
        c = 0;
}
}

TEST(BdwgcTests, CollectsUnreachableObjectAndRunsItsFinaliser)
{
    GC_INIT();
    Cell* kept = static_cast<Cell*>(GC_MALLOC(sizeof(Cell)));
    ASSERT_NE(kept, nullptr);
    kept->value = 1;
    GC_register_finalizer(kept, CountFinalised, &s_KeptFinalised, nullptr, nullptr);
    kept->next = static_cast<Cell*>(GC_MALLOC(sizeof(Cell)));
    kept->next->value = 2;
    // GC_MALLOC memory is cleared: a collected heap must not hand out stale pointers.
    EXPECT_EQ(kept->next->next, nullptr);

    const int garbage = 16;
    AllocateGarbage(garbage);
    ClearStack();
    for (int round = 0; round < 5 && s_Finalised < garbage / 2; ++round)
    {
        GC_gcollect();
        GC_invoke_finalizers();
    }
    // Conservative scanning may keep a stray cell alive; most must go.
    EXPECT_GE(s_Finalised.load(), garbage / 2);
    EXPECT_LE(s_Finalised.load(), garbage);
    // What is still referenced survives the collections untouched.
    EXPECT_EQ(s_KeptFinalised.load(), 0);
    EXPECT_EQ(kept->value, 1);
    EXPECT_EQ(kept->next->value, 2);
}
