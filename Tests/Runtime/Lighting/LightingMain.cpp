#include <gtest/gtest.h>

#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
// The object model once for the program, with the keyword table the fog
// keywords live in.
class LightingStartup : public testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModel();
        ShaderKeyword::InitializeTable();
    }
    void TearDown() override { StopObjectModel(); }
};
}

testing::Environment* const s_LightingStartup = testing::AddGlobalTestEnvironment(new LightingStartup());
