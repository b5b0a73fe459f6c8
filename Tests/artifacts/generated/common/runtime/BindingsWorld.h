#pragma once

#include <gtest/gtest.h>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Tests/Support/ScriptFrameTest.h"
#include "Tests/Support/SlotManager.h"

// The world of the binding tests: the object model and scripting started
// once per program over "KemraEngine.dll" and "KemraTests.dll", and per test
// the frame world of ScriptFrameTest: a time manager and a delayed-call
// manager on a hand-set clock that moves 1/64 s a frame, with a fixed step
// of 1/32 s. The first frame after the time manager's reset runs in SetUp;
// the next advances by the nominal 0.02 s, every later one by 1/64 s.
class BindingsTest : public ScriptFrameTest
{
public:
    void SetUp() override;
    void TearDown() override;

    // Advances the clock by one frame and runs one player loop, `count` times.
    void RunFrames(int count);

    // The script asset of a class of "KemraTests.dll", made once per program.
    MonoScript& ScriptFor(const char* className);
    // A script component of the class, added to the game object and awoken.
    MonoBehaviour& AddScript(Kemra::GameObject& gameObject, const char* className);
};

// The script instance of a behaviour as its script class.
template<class T>
T* InstanceOf(MonoBehaviour& behaviour)
{
    return static_cast<T*>(behaviour.GetInstance());
}
