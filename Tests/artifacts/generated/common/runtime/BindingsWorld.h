#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"

class DelayedCallManager;
class TimeManager;

// The world of the binding tests: the object model and scripting started
// once per program over "KemraEngine.dll" and "KemraTests.dll", and per test
// a time manager and a delayed-call manager on a hand-set clock that moves
// 1/64 s a frame, with a fixed step of 1/32 s. The first frame after the
// time manager's reset runs in SetUp; the next advances by the nominal
// 0.02 s, every later one by 1/64 s.
class BindingsTest : public testing::Test
{
public:
    static constexpr double kFrameSeconds = 1.0 / 64.0;
    static constexpr float kFixedStepSeconds = 1.0f / 32.0f;

    void SetUp() override;
    void TearDown() override;

    // Advances the clock by one frame and runs one player loop, `count` times.
    void RunFrames(int count);
    static double Now();

    // An active (or inactive) game object with a transform; destroyed at
    // tear-down when still there.
    Kemra::GameObject& NewGameObject(const char* name, bool active = true);
    // The script asset of a class of "KemraTests.dll", made once per program.
    MonoScript& ScriptFor(const char* className);
    // A script component of the class, added to the game object and awoken.
    MonoBehaviour& AddScript(Kemra::GameObject& gameObject, const char* className);
    // Destroyed at tear-down when still there.
    void Own(Object& object);

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;

private:
    std::vector<int32_t> m_Owned;
};

// The script instance of a behaviour as its script class.
template<class T>
T* InstanceOf(MonoBehaviour& behaviour)
{
    return static_cast<T*>(behaviour.GetInstance());
}
