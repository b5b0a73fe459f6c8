/*
 * Adds ReferenceHolder to the classes registered at start-up and hands that start-up to
 * googletest, which owns the environment and runs it around the tests.
 */
#include "Tests/Runtime/Objects/ReferenceHolder.h"
#include "Tests/Runtime/Objects/SceneTestSupport.h"

namespace
{
class ObjectsSceneStartup : public SceneStartup
{
public:
    void RegisterTestClasses() override
    {
        RegisterClassCallbacks(ReferenceHolder::kClassID, &RegisterObjectClass<ReferenceHolder>, nullptr, nullptr, nullptr);
    }
};
}

testing::Environment* const s_SceneStartup = testing::AddGlobalTestEnvironment(new ObjectsSceneStartup());
