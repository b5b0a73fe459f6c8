// The fixed step: SimulateStep over 200 awake bodies with their pose
// write-back against the kit's simulate and fetch alone on the same world;
// and a pile of 100 boxes on the ground, each a touching pair, whose game
// objects handle "OnCollisionStay" natively, against the same pile without
// receivers (no reports asked for).
#include <benchmark/benchmark.h>

#include <vector>

#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
constexpr float kStep = 0.02f;
int s_StayMessages = 0;

// A native receiver of "OnCollisionStay": its game object asks for stay reports.
class StayCounter : public Kemra::Component
{
public:
    static constexpr int kClassID = 321;
    static constexpr bool kIsAbstract = false;
    typedef Kemra::Component Super;
    static const char* GetClassStringStatic() { return "StayCounter"; }
    explicit StayCounter(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
    uint32_t GetSupportedMessages() override { return 0x001; }
    static void InitializeClass()
    {
        MessageRegistry::RegisterMessageCallback(kClassID, kOnCollisionStay, &Count, MessageIdentifier::kCollisionParameter);
    }

private:
    static void Count(void*, int, MessageData&) { ++s_StayMessages; }
};

void RegisterBenchmarkClasses()
{
    RegisterClassCallbacks(StayCounter::kClassID, &RegisterObjectClass<StayCounter>, &StayCounter::InitializeClass, nullptr, nullptr);
}

template<class T>
T& Add(Kemra::GameObject& gameObject)
{
    T* component = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    component->Reset();
    gameObject.AddComponentAndAwake(component);
    return *component;
}

struct Startup
{
    Startup()
    {
        StartObjectModel(&RegisterBenchmarkClasses);
        manager = static_cast<PhysicsManager*>(CreateObjectFromClassID(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        SetManagerInContext(kPhysicsManager, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    PhysicsManager* manager;
};

void EnsureStarted()
{
    static Startup startup;
    (void)startup;
}

// Game objects made for one benchmark and destroyed after it.
class World
{
public:
    ~World()
    {
        for (Kemra::GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject, false);
    }
    Kemra::GameObject& Make(const Vector3f& position, const Vector3f& size)
    {
        Kemra::GameObject* gameObject = CreateGameObject("Body", "Transform");
        m_Made.push_back(gameObject);
        gameObject->GetTransformComponent()->SetPosition(position);
        Add<BoxCollider>(*gameObject).SetSize(size);
        return *gameObject;
    }
    // 200 bodies far apart, moving without gravity: all awake, none touching.
    void MakeFlock()
    {
        for (int i = 0; i < 200; ++i)
        {
            Rigidbody& body = Add<Rigidbody>(Make(Vector3f((float)(i % 20) * 4.0f, 50.0f, (float)(i / 20) * 4.0f), Vector3f(1, 1, 1)));
            body.SetUseGravity(false);
            body.SetVelocity(Vector3f(0.0f, 0.5f, 0.0f));
            body.SetAngularVelocity(Vector3f(0.0f, 1.0f, 0.0f));
        }
    }
    // 100 boxes resting on one ground box, kept awake.
    void MakePile(bool receivers)
    {
        Make(Vector3f(0.0f, -0.5f, 0.0f), Vector3f(100.0f, 1.0f, 100.0f));
        for (int i = 0; i < 100; ++i)
        {
            Kemra::GameObject& box = Make(Vector3f((float)(i % 10) * 2.0f, 0.5f, (float)(i / 10) * 2.0f), Vector3f(1, 1, 1));
            Rigidbody& body = Add<Rigidbody>(box);
            body.GetActor()->setSleepThreshold(0.0f);
            if (receivers)
                Add<StayCounter>(box);
        }
        for (int i = 0; i < 10; ++i)
            SimulateStep();
    }

private:
    std::vector<Kemra::GameObject*> m_Made;
};

void BM_SimulateStep200Bodies(benchmark::State& state)
{
    EnsureStarted();
    World world;
    world.MakeFlock();
    for (auto _ : state)
        SimulateStep();
}
BENCHMARK(BM_SimulateStep200Bodies);

void BM_KitSimulateFetch200Bodies(benchmark::State& state)
{
    EnsureStarted();
    World world;
    world.MakeFlock();
    for (auto _ : state)
    {
        gPhysicsScene->simulate(kStep);
        gPhysicsScene->fetchResults(true);
    }
}
BENCHMARK(BM_KitSimulateFetch200Bodies);

void BM_PileWithStayReceivers(benchmark::State& state)
{
    EnsureStarted();
    World world;
    world.MakePile(true);
    s_StayMessages = 0;
    for (auto _ : state)
        SimulateStep();
    state.counters["stay messages per step"] = benchmark::Counter((double)s_StayMessages / (double)state.iterations());
}
BENCHMARK(BM_PileWithStayReceivers);

void BM_PileWithoutReceivers(benchmark::State& state)
{
    EnsureStarted();
    World world;
    world.MakePile(false);
    for (auto _ : state)
        SimulateStep();
}
BENCHMARK(BM_PileWithoutReceivers);
}
