#pragma once

#include <memory>

#include "Tests/Support/PublisherEventQueue.h"

#include <string>
#include <vector>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "Tests/Support/ScriptPlayerLoopFixture.h"

// The game's scripts in player frames: the script-loop world over
// "Game.dll", the plug-in bridges registered, and the engine members the
// scripts read answered by the test (clocks, reachability, platform, level
// loads). Every test starts from the scripts' first state.
namespace services
{
// What the engine answers the scripts; tests set them.
struct EngineAnswers
{
    float time = 0.0f;
    float smoothDeltaTime = 0.0f;
    float realtime = 0.0f;
    int reachability = 2;
    std::vector<int> loadedLevels;
};
EngineAnswers& Answers();

class ServicesTest : public scriptloop::ScriptPlayerLoopFixture
{
public:
    void SetUp() override;
    void TearDown() override;

    // The publisher's service of the test: events stay queued in the client,
    // which SetUp makes with the fixture's key.
    std::unique_ptr<PublisherServiceSandbox> m_Publisher;

    // The script instance of a new component of `className` on a new game object.
    template<class T>
    T* AddComponent(const char* objectName, const char* className, bool enabled = true)
    {
        ::MonoBehaviour& native = AddScript(NewGameObject(objectName), className, enabled);
        return static_cast<T*>(native.GetInstance());
    }
};

covane::String* Text(const char* text);
std::string UTF8(covane::String* text);
// A new KemraEngine.Vector2[] of the points (x0, y0, x1, y1, ...).
covane::Array* Polygon(std::initializer_list<float> coordinates);
}
