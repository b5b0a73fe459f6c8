#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Player/Managers/TimeManager.h"

// What the fixtures that run scripts frame by frame share: per test a time
// manager and a delayed-call manager on a hand-set clock that starts at
// 100 s and moves 1/64 s a frame, with a fixed step of 1/32 s, and the game
// objects and script components the test makes, destroyed at tear-down.
// The fixture brackets its own set-up between StartFrameWorld and the first
// player loop, and its tear-down between DestroyOwned and StopFrameWorld.
class ScriptFrameTest : public testing::Test
{
public:
    static constexpr double kFrameSeconds = 1.0 / 64.0;
    static constexpr float kFixedStepSeconds = 1.0f / 32.0f;

    static double Now() { return s_Now; }

    // An active (or inactive) game object with a transform; destroyed at
    // tear-down when still there.
    Kemra::GameObject& NewGameObject(const char* name, bool active = true)
    {
        Kemra::GameObject* gameObject = CreateGameObjectWithTransform(name);
        Own(*gameObject);
        if (!active)
            gameObject->SetActive(false);
        return *gameObject;
    }

    // Destroyed at tear-down when still there.
    void Own(Object& object) { m_Owned.push_back(object.GetInstanceID()); }

    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;

protected:
    // Installs the clock and the two managers, with the world playing. Call
    // under ASSERT_NO_FATAL_FAILURE: it stops at the first manager missing.
    void StartFrameWorld()
    {
        s_Now = 100.0;
        SetPlatformTimeFunction(&FrameClock);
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
    }

    // Newest first, so components go before the game objects they sit on.
    void DestroyOwned()
    {
        for (auto it = m_Owned.rbegin(); it != m_Owned.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectImmediate(object, true);
        m_Owned.clear();
    }

    void StopFrameWorld()
    {
        m_Calls->ClearAll();
        SetManagerInContext(kDelayedCallManager, nullptr);
        SetManagerInContext(kTimeManager, nullptr);
        DeleteObject(m_Calls);
        DeleteObject(m_Time);
        SetPlatformTimeFunction(nullptr);
        ScriptingRunPendingFinalizers();
    }

    static void AdvanceFrameClock() { s_Now += kFrameSeconds; }

    // The script asset of `klass`, made once per program.
    static MonoScript& ScriptForClass(ScriptingClassPtr klass, const char* className)
    {
        EXPECT_NE(nullptr, klass) << className;
        MonoScript* script = GetScriptingManager()->GetScriptForClass(klass);
        if (script == nullptr)
            script = MonoScript::CreateForClass(klass);
        return *script;
    }

    // A script component of `script`, enabled or not, added to the game
    // object and awoken as a loaded or added component is.
    MonoBehaviour& AddScriptComponent(Kemra::GameObject& gameObject, MonoScript& script, bool enabled)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(
            CreateObjectFromClassID(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->SetEnabled(enabled);
        behaviour->SetScript(PPtr<MonoScript>(&script));
        Own(*behaviour);
        gameObject.AddComponentAndAwake(behaviour);
        return *behaviour;
    }

private:
    static double FrameClock() { return s_Now; }

    static inline double s_Now = 100.0;
    std::vector<int32_t> m_Owned;
};
