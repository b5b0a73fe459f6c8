#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptAPI/core/Coroutines.h"
#include "ScriptAPI/core/Debug.h"
#include "ScriptAPI/core/GameObject.h"
#include "ScriptAPI/core/Transform.h"
#include "Tests/Support/RaisedScriptException.h"

// The world of the script interface tests: the object model and scripting
// started once per program as the player starts them, the world playing, and
// per test the game objects a test makes destroyed at its end.
namespace scriptapitests
{
constexpr const char* kAssembly = "ScriptAPITests.dll";

// A script component of the probes that records each message it gets as
// "<game object name>.<method>".
struct Receiver : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ScriptAPITests.Receiver";
    int32_t mark;  // a script field, serialized
    void Ping();
    void PingWith(covane::Object* value);
    // Destroys its own game object at once.
    void DestroySelf();
    // Destroys the first child's game object at once.
    void DestroyFirstChild();
    // Answers an enumerator, so the message starts a coroutine.
    KemraEngine::EnumeratorReference* Routine();
};
// Another script class derived from Receiver, and one unrelated to it.
struct DerivedReceiver : Receiver
{
    static constexpr const char* kScriptTypeName = "ScriptAPITests.DerivedReceiver";
};
struct Unrelated : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "ScriptAPITests.Unrelated";
};
// A script class that calls Debug.Log, so the log's trace has a frame.
struct LogCaller : covane::Object
{
    static constexpr const char* kScriptTypeName = "ScriptAPITests.LogCaller";
    static void LogHello();
};

std::vector<std::string>& ReceivedMessages();
int& RoutineSteps();

covane::String* Text(const char* utf8);
std::string Utf8(covane::String* text);

class ScriptAPITest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // `new GameObject(name)`, destroyed at tear-down when still alive.
    KemraEngine::GameObject* NewGameObject(const char* name);
    // Makes `child`'s transform a child of `parent`'s.
    static void SetParent(KemraEngine::GameObject* child, KemraEngine::GameObject* parent);
    template<class T>
    T* Add(KemraEngine::GameObject* gameObject)
    {
        return gameObject->AddComponent<T>();
    }

private:
    std::vector<int32_t> m_Owned;
};
}
