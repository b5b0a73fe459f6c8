#include <gtest/gtest.h>

#include "Tests/Runtime/Animator/IKGoalHolder.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
// The object model in the engine's start-up order, with the tests' classes.
class AnimatorStartup : public testing::Environment
{
public:
    void SetUp() override { StartObjectModel(&RegisterAnimatorTestClasses); }
    void TearDown() override { StopObjectModel(); }
};

testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new AnimatorStartup());
}
