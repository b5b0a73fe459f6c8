#include <gtest/gtest.h>

#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
// The object model once for the program, with the keyword table the fog
// keywords live in and the generated textures.
class LightingStartup : public testing::Environment
{
public:
    void SetUp() override
    {
        StartObjectModel();
        ShaderKeyword::InitializeTable();
        // The null device makes none at start-up; the render settings' clean-up destroys them.
        InitializeBuiltinTextures();
    }
    void TearDown() override { StopObjectModel(); }
};
}

testing::Environment* const s_LightingStartup = testing::AddGlobalTestEnvironment(new LightingStartup());
