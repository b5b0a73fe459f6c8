/*
 * Checks that the processor count matches the CPUs in the process's affinity mask, and that it
 * stays the same after the mask shrinks.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include "Platform/Foundation/ProcessorCount.h"

TEST(ProcessorCountTests, CountsTheProcessorsThisProcessMayUse)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(set), &set));
    EXPECT_EQ(CPU_COUNT(&set), GetProcessorCount());
    EXPECT_EQ(GetProcessorCount(), GetProcessorCountForJobs());
    EXPECT_GE(GetProcessorCount(), 1);
}

TEST(ProcessorCountTests, CountIsReadOnceAndKept)
{
    // Makes sure the count has been read before the mask is narrowed.
    const int count = GetProcessorCount();
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(0, pthread_getaffinity_np(pthread_self(), sizeof(original), &original));
    int first = 0;
    // Finds the lowest CPU already allowed, since one outside the mask might be refused.
    while (!CPU_ISSET(first, &original))
        ++first;
    cpu_set_t single;
    CPU_ZERO(&single);
    CPU_SET(first, &single);
    ASSERT_EQ(0, pthread_setaffinity_np(pthread_self(), sizeof(single), &single));

    EXPECT_EQ(count, GetProcessorCount());

    // The same thread may run further tests, so it gets its full mask back.
    ASSERT_EQ(0, pthread_setaffinity_np(pthread_self(), sizeof(original), &original));
}
