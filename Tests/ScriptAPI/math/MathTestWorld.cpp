/*
 * Starts the scripting runtime before the first test of the program and stops it after the last,
 * so that tests can box values and find classes by name.
 */
#include "Tests/ScriptAPI/math/MathTestWorld.h"

#include <gtest/gtest.h>

#include "Platform/ScriptRuntime/Invoker.h"
#include "Tests/Support/ScriptingWorld.h"

namespace mathtests
{
namespace
{
constexpr const char* kAssembly = "ScriptAPIMathTests.dll";

// The test assembly needs one class of its own to be an assembly at all.
struct Anchor : covane::Object
{
    static constexpr const char* kScriptTypeName = "ScriptAPIMathTests.Anchor";
};
constexpr covane::ClassDef kAnchor = covane::DeclareClass(kAssembly, "ScriptAPIMathTests", "Anchor", "System.Object",
    covane::kTypePublic, sizeof(Anchor));
COVANE_REGISTER_CLASS(Anchor, kAnchor)

class MathWorld : public testing::Environment
{
public:
    void SetUp() override { m_Manager = StartScriptingWorld(kAssembly, "kemra-math-tests"); }
    void TearDown() override { StopScriptingWorld(m_Manager); }

private:
    MonoManager* m_Manager = nullptr;
};
// Registered during static initialisation, before the tests run. GoogleTest owns the environment
// and deletes it, so nothing here may do so.
testing::Environment* const s_World = testing::AddGlobalTestEnvironment(new MathWorld());
}
}
