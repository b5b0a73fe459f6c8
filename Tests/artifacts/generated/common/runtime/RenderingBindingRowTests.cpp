// The rows of the application, device, screen, quality, render settings,
// input, keyboard, camera, shader, material, mesh, renderer, graphics,
// texture and math classes: every row is a native that resolves by its
// registered name, but for the members later work fills.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "artifacts/generated/common/runtime/RegisterAllInternalCalls.h"

namespace
{
const char* const kClasses[] = {"KemraEngine.Application", "KemraEngine.SystemInfo", "KemraEngine.Screen",
    "KemraEngine.QualitySettings", "KemraEngine.RenderSettings", "KemraEngine.Input", "KemraEngine.TouchScreenKeyboard",
    "KemraEngine.Camera", "KemraEngine.Shader", "KemraEngine.Material", "KemraEngine.Mesh", "KemraEngine.MeshFilter",
    "KemraEngine.Renderer", "KemraEngine.Graphics", "KemraEngine.Texture", "KemraEngine.Texture2D",
    "KemraEngine.RenderTexture", "KemraEngine.Quaternion", "KemraEngine.Matrix4x4", "KemraEngine.Bounds",
    "KemraEngine.GeometryUtility", "KemraEngine.RectOffset", "KemraEngine.Gradient", "KemraEngine.AnimationCurve"};

// Screen textures: the member that later work fills (the fog values, render
// textures, texture pixels and blits have their natives).
std::set<std::string> LaterRows()
{
    return {"KemraEngine.Graphics::DrawTexture"};
}

bool IsOneOfTheClasses(const char* className)
{
    for (const char* klass : kClasses)
        if (std::strcmp(klass, className) == 0)
            return true;
    return false;
}
}

TEST(RenderingBindingRowTests, Of218RowsExactlyTheLaterOneIsStillDeclared)
{
    const std::set<std::string> later = LaterRows();
    ASSERT_EQ(1u, later.size());
    std::set<std::string> declared;
    int rows = 0;
    for (const InternalCallRow& row : kInternalCallTable)
    {
        if (!IsOneOfTheClasses(row.className))
            continue;
        ++rows;
        const std::string name = std::string(row.className) + "::" + row.member;
        if (row.function == nullptr)
            declared.insert(name);
        else
            EXPECT_NE(nullptr, row.signature) << name;
    }
    // These Parts' 211 rows, the log callback's switch and the data path of
    // Application, and the camera's 5 command-buffer members.
    EXPECT_EQ(218, rows);
    EXPECT_EQ(later, declared);
}

TEST(RenderingBindingRowTests, EveryNativeRowResolvesToItsFunctionByItsRegisteredName)
{
    // Scripting's start-up registered the list (BindingsWorld).
    for (const InternalCallRow& row : kInternalCallTable)
    {
        if (!IsOneOfTheClasses(row.className) || row.function == nullptr)
            continue;
        const std::string name = std::string(row.className) + "::" + row.member;
        covane::InternalCallEntry entry;
        ASSERT_TRUE(covane::ResolveInternalCall((name + "(KemraEngine.Unlisted)").c_str(), entry)) << name;
        EXPECT_EQ(row.function, entry.function) << name;
    }
}
