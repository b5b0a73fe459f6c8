#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Tests/Runtime/Objects/ObjectsStartup.h"
#include "artifacts/generated/common/runtime/RegisterAllClasses.h"

namespace
{
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new ObjectsStartup());
}

TEST(ClassRegistryTests, Placeholder)
{
    EXPECT_EQ(77, GetRegisteredClassCount());
}
