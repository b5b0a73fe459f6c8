#include <gtest/gtest.h>

#include "Runtime/Graphics/BuiltinTextures.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
// The object model once for the program, with the generated textures the
// real-time lightmap list falls back to.
class GIStartup : public testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModel();
        InitializeBuiltinTextures();
    }
    void TearDown() override { StopObjectModel(); }
};
}

testing::Environment* const s_GIStartup = testing::AddGlobalTestEnvironment(new GIStartup());
