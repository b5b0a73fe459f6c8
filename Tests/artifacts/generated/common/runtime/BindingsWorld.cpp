#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"

#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Tests/Support/ScriptingWorld.h"
#include "Tests/artifacts/generated/common/runtime/BindingsTestClasses.h"

namespace
{
double s_Now = 100.0;

double FakeClock()
{
    return s_Now;
}

// The script runtime can start only once per process.
class BindingsWorldStartup : public testing::Environment
{
public:
    void SetUp() override { m_Manager = StartScriptingWorld(kemrabindings::kAssembly, "test_bindings"); }
    void TearDown() override { StopScriptingWorld(m_Manager); }

private:
    MonoManager* m_Manager = nullptr;
};
testing::Environment* const s_World = testing::AddGlobalTestEnvironment(new BindingsWorldStartup());
}

void BindingsTest::SetUp()
{
    s_Now = 100.0;
    SetPlatformTimeFunction(&FakeClock);
    SetWorldPlaying(true);
    m_Time = static_cast<TimeManager*>(
        CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, m_Time);
    m_Time->Reset();
    m_Time->SetFixedDeltaTime(kFixedStepSeconds);
    m_Time->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(SetManagerInContext(kTimeManager, m_Time));
    m_Calls = static_cast<DelayedCallManager*>(
        CreateObjectFromClassID(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, m_Calls);
    ASSERT_TRUE(SetManagerInContext(kDelayedCallManager, m_Calls));
    m_Time->ResetTime(true);
    PlayerLoop(true, true, nullptr);
}

void BindingsTest::TearDown()
{
    for (auto it = m_Owned.rbegin(); it != m_Owned.rend(); ++it)
        if (Object* object = Object::IDToPointer(*it))
            DestroyObjectImmediate(object, true);
    m_Owned.clear();
    m_Calls->ClearAll();
    SetManagerInContext(kDelayedCallManager, nullptr);
    SetManagerInContext(kTimeManager, nullptr);
    DeleteObject(m_Calls);
    DeleteObject(m_Time);
    SetPlatformTimeFunction(nullptr);
    ScriptingRunPendingFinalizers();
}

void BindingsTest::RunFrames(int count)
{
    for (int i = 0; i < count; ++i)
    {
        s_Now += kFrameSeconds;
        PlayerLoop(true, true, nullptr);
    }
}

double BindingsTest::Now()
{
    return s_Now;
}

Kemra::GameObject& BindingsTest::NewGameObject(const char* name, bool active)
{
    Kemra::GameObject* gameObject = CreateGameObjectWithTransform(name);
    Own(*gameObject);
    if (!active)
        gameObject->SetActive(false);
    return *gameObject;
}

MonoScript& BindingsTest::ScriptFor(const char* className)
{
    ScriptingClassPtr klass = kemrabindings::TestClass(className);
    EXPECT_NE(nullptr, klass) << className;
    MonoScript* script = GetScriptingManager()->GetScriptForClass(klass);
    if (script == nullptr)
        script = MonoScript::CreateForClass(klass);
    return *script;
}

MonoBehaviour& BindingsTest::AddScript(Kemra::GameObject& gameObject, const char* className)
{
    MonoScript& script = ScriptFor(className);
    auto* behaviour = static_cast<MonoBehaviour*>(
        CreateObjectFromClassID(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->SetEnabled(true);
    behaviour->SetScript(PPtr<MonoScript>(&script));
    Own(*behaviour);
    gameObject.AddComponentAndAwake(behaviour);
    return *behaviour;
}

void BindingsTest::Own(Object& object)
{
    m_Owned.push_back(object.GetInstanceID());
}
