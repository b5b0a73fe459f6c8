#include "Tests/Runtime/Physics/PhysicsTestSupport.h"

namespace
{
// The object model with the kit up, once for the program.
class PhysicsStartup : public testing::Environment
{
public:
    void SetUp() override { StartObjectModel(&RegisterPhysicsTestClasses); }
    void TearDown() override { StopObjectModel(); }
};
}

testing::Environment* const s_PhysicsStartup = testing::AddGlobalTestEnvironment(new PhysicsStartup());
