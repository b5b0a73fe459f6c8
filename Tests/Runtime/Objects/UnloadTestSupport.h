#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

// An object of class Base (its own class ID) with one more reference, which
// its remap transfer hands over as the stored field would: it stands for any
// class whose references the collector finds through the transfer.
template<class Base>
class Holder : public Base
{
public:
    explicit Holder(MemoryLabel label) : Base(label) {}
    void VirtualRedirectTransfer(PPtrRemapTransfer& transfer) override
    {
        Base::VirtualRedirectTransfer(transfer);
        transfer.Transfer(target, "m_Target");
    }
    PPtr<Object> target;
};

// Objects by the names a test gives them.
struct NamedIDs
{
    std::map<std::string, int32_t> ids;
    int32_t operator[](const char* name) const { return ids.at(name); }
};

template<class Base>
Holder<Base>& NewHolder(const char* name, NamedIDs& names)
{
    void* memory = KEMRA_MALLOC_ALIGNED(kMemBaseObject, sizeof(Holder<Base>), 16);
    Holder<Base>* holder = static_cast<Holder<Base>*>(AllocateInstanceID(new (memory) Holder<Base>(kMemBaseObject)));
    names.ids[name] = holder->GetInstanceID();
    return *holder;
}

// A run-time object of a registered class; `name` null records nothing.
template<class T>
T& NewObject(const char* name, NamedIDs& names)
{
    T* object = static_cast<T*>(CreateObjectFromClassID(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    if (name != nullptr)
    {
        object->SetName(name);
        names.ids[name] = object->GetInstanceID();
    }
    return *object;
}

// An active scene game object with a transform.
inline GameObject& NewSceneGameObject(const char* name, NamedIDs& names)
{
    GameObject* gameObject = static_cast<GameObject*>(CreateObjectFromClassID(1, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject->Reset();
    gameObject->SetName(name);
    AddComponent(*gameObject, 4, nullptr, nullptr);
    gameObject->Activate();
    names.ids[name] = gameObject->GetInstanceID();
    return *gameObject;
}

inline std::set<int32_t> AllInstanceIDs()
{
    InstanceIDArray ids;
    Object::FindInstanceIDsOfClass(0, ids, false);
    return std::set<int32_t>(ids.begin(), ids.end());
}

// Leaves the registry as `before` found it: scene hierarchies through
// destruction, everything else freed directly.
inline void DeleteObjectsCreatedSince(const std::set<int32_t>& before)
{
    for (int32_t id : AllInstanceIDs())
    {
        GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(id));
        if (before.count(id) != 0 || gameObject == nullptr || gameObject->IsPersistent())
            continue;
        Transform* transform = gameObject->GetTransformComponent();
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyObjectImmediate(gameObject, false);
    }
    FlushBatchDelete();
    std::vector<Object*> rest;
    for (int32_t id : AllInstanceIDs())
        if (before.count(id) == 0)
            rest.push_back(Object::IDToPointer(id));
    Object::LockRegistry();
    for (Object* object : rest)
        Object::DestroyAndFree(object);
    Object::UnlockRegistry();
}
