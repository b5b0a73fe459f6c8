/*
 * Constructs a second TLSAllocator and checks that this is reported by exactly one log entry, with
 * a fixed message and mode, and does not stop the program.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/StackAllocator.h"
#include "Runtime/Core/TLSAllocator.h"
#include "Tests/Support/LogCapture.h"

TEST(TLSAllocatorTests, OnlyOneInstanceIsAllowed)
{
    // The memory manager already holds the one instance.
    LogCapture capture;
    {
        TLSAllocator<StackAllocator> second("second");
    }
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, "Only one instance of the TLS allocator is allowed because of TLS implementation");
    EXPECT_EQ(capture.Entries()[0].mode, 1);
}
