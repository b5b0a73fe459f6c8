#include <gtest/gtest.h>

#include "Runtime/Shaders/ShaderClasses.h"
#include "Tests/Support/ShaderRuntimeStartup.h"

namespace
{
// The shader runtime's start-up; these tests also make the default shader,
// which goes before the runtime does.
class ShaderRuntimeWithDefaultShader : public ShaderRuntimeStartup
{
public:
    void TearDown() override
    {
        Shader::CleanupDefaultShader();
        ShaderRuntimeStartup::TearDown();
    }
};
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new ShaderRuntimeWithDefaultShader());
}
