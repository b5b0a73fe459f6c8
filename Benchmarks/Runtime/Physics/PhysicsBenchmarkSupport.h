/*
 * A benchmark calls EnsureStarted first, then puts a World on its stack and fills it with Make,
 * MakeFlock or MakePile. The order matters, because Make and Add create objects through the class
 * registry that Startup brings up. The physics manager outlives each World, so the World
 * destructor is what keeps one benchmark's bodies out of the next one's figures.
 */
#pragma once

// What the physics benchmarks share: the object model with the kit up and a
// physics manager, started once per process, and the game objects one
// benchmark makes.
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

namespace physicsbench
{
inline constexpr float kStep = 0.02f;
// Shared by the whole process. The settling steps in MakePile can already raise it, so zero it
// after building the pile and before the timed loop.
inline int s_StayMessages = 0;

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

inline void RegisterBenchmarkClasses()
{
    RegisterClassCallbacks(StayCounter::kClassID, &RegisterObjectClass<StayCounter>, &StayCounter::InitializeClass, nullptr, nullptr);
}

// T::kClassID must be the ID under which T itself was registered, since the cast below is
// unchecked. Reset comes before the component is attached and awakened.
template<class T>
inline T& Add(Kemra::GameObject& gameObject)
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
        // Registered before AwakeFromLoad, so a lookup of the manager during its own awake finds
        // it.
        SetManagerInContext(kPhysicsManager, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    PhysicsManager* manager;
};

inline void EnsureStarted()
{
    // A function-local static is constructed on the first call only; later calls cost just the
    // check.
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
    // The object has a collider but no Rigidbody, so it stays static unless the caller adds one.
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
            // A 20 by 10 grid, 4 apart: i = 25 lands at x = 20, z = 4. Every body gets the same
            // velocity and spins in place, so the gaps of 3 between unit boxes last.
            Rigidbody& body = Add<Rigidbody>(Make(Vector3f((float)(i % 20) * 4.0f, 50.0f, (float)(i / 20) * 4.0f), Vector3f(1, 1, 1)));
            body.SetUseGravity(false);
            body.SetVelocity(Vector3f(0.0f, 0.5f, 0.0f));
            body.SetAngularVelocity(Vector3f(0.0f, 1.0f, 0.0f));
        }
    }
    // 100 boxes resting on one ground box, kept awake.
    void MakePile(bool receivers)
    {
        // Centred at -0.5 with height 1, the ground has its top face at y = 0, exactly where the
        // unit boxes centred at 0.5 have their bottoms.
        Make(Vector3f(0.0f, -0.5f, 0.0f), Vector3f(100.0f, 1.0f, 100.0f));
        for (int i = 0; i < 100; ++i)
        {
            // Boxes 2 apart leave gaps of 1, so each touches the ground and no neighbour.
            Kemra::GameObject& box = Make(Vector3f((float)(i % 10) * 2.0f, 0.5f, (float)(i / 10) * 2.0f), Vector3f(1, 1, 1));
            Rigidbody& body = Add<Rigidbody>(box);
            // Energy cannot fall below zero, so a resting box never qualifies for sleep and its
            // contact stays in the measured work.
            body.GetActor()->setSleepThreshold(0.0f);
            if (receivers)
                Add<StayCounter>(box);
        }
        // Untimed steps, so that the contacts already exist when measuring begins.
        for (int i = 0; i < 10; ++i)
            SimulateStep();
    }

private:
    std::vector<Kemra::GameObject*> m_Made;
};
}
