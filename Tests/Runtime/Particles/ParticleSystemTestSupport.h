#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace particletests
{
// A component that records the game objects its "OnParticleCollision"
// messages name.
class CollisionProbe : public Kemra::Component
{
public:
    static constexpr int kClassID = 323;
    static constexpr bool kIsAbstract = false;
    typedef Kemra::Component Super;
    static const char* GetClassStringStatic() { return "ParticleCollisionProbe"; }
    explicit CollisionProbe(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }

    static void Handle(void* receiver, int, MessageData& data)
    {
        static_cast<CollisionProbe*>(receiver)->heard.push_back(reinterpret_cast<Kemra::GameObject*>(data.data));
    }

    std::vector<Kemra::GameObject*> heard;
};

// The time manager on a clock the test moves, and the systems the test made.
class ParticleFixture : public testing::Test
{
protected:
    static double Clock() { return s_Now; }

    void SetUp() override
    {
        s_Now = 100.0;
        SetPlatformTimeFunction(&Clock);
        time = static_cast<TimeManager*>(
            CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        time->Reset();
        time->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerInContext(kTimeManager, time);
        time->ResetTime(true);
        time->Update();
        SetWorldPlaying(true);
    }

    void TearDown() override
    {
        ParticleSystem::WaitForUpdateJobs();
        // A child went with its parent: only what is still alive is destroyed.
        for (int32_t id : madeIDs)
            if (Object* gameObject = Object::IDToPointer(id))
                DestroyObjectImmediate(gameObject, false);
        made.clear();
        madeIDs.clear();
        SetManagerInContext(kTimeManager, nullptr);
        DeleteObject(time);
        SetPlatformTimeFunction(nullptr);
    }

    // A game object with a transform and a stopped system (playOnAwake is
    // kept but the world does not play while it is made).
    ParticleSystem* MakeSystem(const char* name = "Particles")
    {
        SetWorldPlaying(false);
        Kemra::GameObject* gameObject = CreateGameObject(name, "Transform", "ParticleSystem");
        SetWorldPlaying(true);
        made.push_back(gameObject);
        madeIDs.push_back(gameObject->GetInstanceID());
        return gameObject->QueryComponent<ParticleSystem>();
    }

    // One engine frame of `seconds` through the particle hooks.
    void RunFrame(double seconds)
    {
        s_Now += seconds;
        time->Update();
        ParticleSystem::StartFrameUpdate();
        ParticleSystem::FinishFrameUpdate();
    }

    TimeManager* time = nullptr;
    std::vector<Kemra::GameObject*> made;
    std::vector<int32_t> madeIDs;
    static inline double s_Now = 100.0;
};

// Each component of `actual` within `tolerance` of `expected`'s.
inline void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A system with one constant value per property, the shape off: counts and
// ages then follow from the timing alone.
inline void MakePlain(ParticleSystem& system, float rate, float lifetime, float length, bool looping)
{
    system.GetShapeModule().SetEnabled(false);
    system.GetEmissionModule().GetRate().SetConstant(rate);
    system.GetInitialModule().GetLifeTimeCurve().SetConstant(lifetime);
    system.GetSettings().lengthInSec = length;
    system.GetSettings().looping = looping;
}
}
