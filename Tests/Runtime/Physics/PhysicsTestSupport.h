#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/PhysicsClasses.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/ObjectModelStartup.h"

// A component whose game object then supports the given messages: the
// collision receivers of the filter-data tests.
template<int kID, uint32_t kMessages>
class MessageReceiver : public Kemra::Component
{
public:
    static constexpr int kClassID = kID;
    static constexpr bool kIsAbstract = false;
    typedef Kemra::Component Super;
    static const char* GetClassStringStatic() { return kID == 321 ? "StayReceiver" : "EnterReceiver"; }
    explicit MessageReceiver(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }
    uint32_t GetSupportedMessages() override { return kMessages; }
};
typedef MessageReceiver<321, 0x001> StayReceiver;
typedef MessageReceiver<322, 0x002> EnterReceiver;

inline void RegisterPhysicsTestClasses()
{
    RegisterClassCallbacks(StayReceiver::kClassID, &RegisterObjectClass<StayReceiver>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(EnterReceiver::kClassID, &RegisterObjectClass<EnterReceiver>, nullptr, nullptr, nullptr);
}

template<class T>
T* NewObject()
{
    T* object = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

// A physics manager in slot 9, awakened, for the length of a test.
class ScopedPhysicsManager
{
public:
    ScopedPhysicsManager() : m_Manager(NewObject<PhysicsManager>())
    {
        SetManagerInContext(kPhysicsManager, m_Manager);
        m_Manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    ~ScopedPhysicsManager()
    {
        SetManagerInContext(kPhysicsManager, nullptr);
        DeleteObject(m_Manager);
    }
    PhysicsManager& operator*() const { return *m_Manager; }
    PhysicsManager* operator->() const { return m_Manager; }

private:
    PhysicsManager* m_Manager;
};

// The kit shape of a collider's game object, checked.
inline physx::PxShape& ShapeOf(const Collider& collider)
{
    EXPECT_NE(nullptr, collider.GetShape());
    return *collider.GetShape();
}
