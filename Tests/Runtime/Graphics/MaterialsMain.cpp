#include <gtest/gtest.h>

#include "Runtime/Shaders/ShaderClasses.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
// The object model once for the program, and the global LOD limit as
// graphics start-up sets it before any shader exists.
class ObjectModelEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModel();
        Tesslar::InitializeGlobalMaximumLOD();
    }
    void TearDown() override { StopObjectModel(); }
};

const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);
}
