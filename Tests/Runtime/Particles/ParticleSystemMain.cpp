#include <gtest/gtest.h>

#include "Runtime/Core/JobQueue.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
// The object model and the job workers, once for the program.
class ParticleStartup : public testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModel();
        CreateJobSystem();
    }
    void TearDown() override
    {
        DestroyJobSystem();
        StopObjectModel();
    }
};
}

testing::Environment* const s_ParticleStartup = testing::AddGlobalTestEnvironment(new ParticleStartup());
