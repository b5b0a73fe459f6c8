#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/GameObject.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/Support/RecordingGfxDevice.h"

// The world of the rendering script tests: the object model and scripting
// started once per program, with the watched natives installed. Each watched
// native appends one line to WatchedCalls(): its member name and its
// arguments separated by blanks (floats with up to three decimals, names in
// quotes), then runs the engine's native.
namespace renderingtests
{
std::vector<std::string>& WatchedCalls();
// The lines of WatchedCalls() that start with `member` followed by a blank.
std::vector<std::string> CallsOf(const std::string& member);

// What QualitySettings.activeColorSpace answers here: 0 gamma, 1 linear.
int& ActiveColorSpaceForTests();

covane::String* Text(const char* utf8);
std::string Utf8(covane::String* text);

class RenderingTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // `new GameObject(name)`, destroyed at tear-down when still alive.
    KemraEngine::GameObject* NewGameObject(const char* name);
    // Engine objects the test made from script (textures, materials, meshes),
    // destroyed at tear-down.
    template<class T>
    T* Own(T* object)
    {
        if (object != nullptr)
            m_Owned.push_back(object->GetInstanceID());
        return object;
    }

    RecordingGfxDevice m_Device;

private:
    GfxDevice* m_Previous = nullptr;
    std::vector<int32_t> m_Owned;
};
}
