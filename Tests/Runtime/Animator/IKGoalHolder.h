#pragma once

#include <vector>

#include "Runtime/Animator/Animator.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"

// A native receiver of "OnAnimatorIK": it records the layer of every pass it
// hears and, while `holding`, sets its Animator's goal to a world point at
// full weight in each pass.
class IKGoalHolder : public Kemra::Component
{
public:
    static constexpr int kClassID = 324;
    static constexpr bool kIsAbstract = false;
    typedef Kemra::Component Super;
    static const char* GetClassStringStatic() { return "IKGoalHolder"; }
    explicit IKGoalHolder(MemoryLabel label) : Component(label) {}
    int GetClassID() const override { return kClassID; }

    static void InitializeClass()
    {
        MessageRegistry::RegisterMessageCallback(kClassID, kAnimatorIK, &HearIKPass, MessageIdentifier::kIntParameter);
    }

    std::vector<int> layers;
    bool holding = false;
    int goal = 0;
    Vector3f point;
    // What the Animator answered to the last goal set.
    bool accepted = false;

private:
    static void HearIKPass(void* receiver, int, MessageData& data)
    {
        IKGoalHolder& holder = *static_cast<IKGoalHolder*>(static_cast<Object*>(receiver));
        holder.layers.push_back((int)data.data);
        if (!holder.holding)
            return;
        auto* animator = static_cast<Animator*>(holder.GetGameObject().QueryComponentByType(Animator::kClassID));
        holder.accepted = animator != nullptr && animator->SetIKGoalPosition(holder.goal, holder.point, 1.0f);
    }
};

// The animator tests' own classes, registered with the object model.
inline void RegisterAnimatorTestClasses()
{
    RegisterClassCallbacks(IKGoalHolder::kClassID, &RegisterObjectClass<IKGoalHolder>, &IKGoalHolder::InitializeClass, nullptr, nullptr);
}
