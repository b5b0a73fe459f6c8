#include <gtest/gtest.h>

#include "Runtime/Core/MainThread.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Mesh/VertexFormat.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "artifacts/generated/common/runtime/RegisterAllClasses.h"

namespace
{
// The runtime initialise table (property names, tags, keywords), the class
// list and, as graphics start-up does, the global LOD limit.
class ShaderRuntimeStartup : public testing::Environment
{
public:
    void SetUp() override
    {
        SetCurrentThreadAsMainThread();
        GetRuntimeInitializeCleanupTable().ExecuteInitializations();
        RegisterAllClasses();
        InitializeAllClasses();
        Tesslar::InitializeGlobalMaximumLOD();
    }
    void TearDown() override
    {
        Shader::CleanupDefaultShader();
        CleanupVertexFormats();
        RuntimeCleanup();
    }
};
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new ShaderRuntimeStartup());
}
