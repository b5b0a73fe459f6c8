#include <gtest/gtest.h>

#include "Runtime/Core/MemoryManager.h"

// A test program that must watch the memory manager's set-up itself defines
// this to answer true; every other program starts like an engine thread.
__attribute__((weak)) bool TestProgramSetsUpMemoryManager()
{
    return false;
}

// The one main of every test program, so engine start-up calls that tests
// rely on live in a single place.
int main(int argc, char** argv)
{
    if (!TestProgramSetsUpMemoryManager())
        GetMemoryManager().ThreadInitialize();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
