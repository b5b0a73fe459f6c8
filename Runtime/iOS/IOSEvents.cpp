#include "Runtime/iOS/IOSEvents.h"

#include <atomic>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"

namespace
{
std::atomic<bool> s_ResignedActive{false};
std::atomic<bool> s_BecameActive{false};

void SendApplicationPause(bool paused)
{
    // Collected first: a receiver may create or destroy game objects.
    ObjectArray gameObjects;
    Object::FindObjectsOfClass(GameObject::kClassID, gameObjects, false);
    InstanceIDArray ids;
    ids.reserve(gameObjects.size());
    for (Object* object : gameObjects)
        ids.push_back(object->GetInstanceID());
    for (int32_t id : ids)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(id));
        if (gameObject == nullptr)
            continue;
        MessageData data;
        data.type = MessageIdentifier::kBoolParameter;
        data.data = paused ? 1 : 0;
        gameObject->SendMessage(kOnApplicationPause, data);
    }
}
}

void QueueApplicationWillResignActive()
{
    s_ResignedActive.store(true, std::memory_order_release);
}

void QueueApplicationDidBecomeActive()
{
    s_BecameActive.store(true, std::memory_order_release);
}

void DispatchPendingIOSEvents()
{
    // Only a pending event costs anything: the usual frame reads two flags.
    if (s_ResignedActive.exchange(false, std::memory_order_acq_rel))
        SendApplicationPause(true);
    if (s_BecameActive.exchange(false, std::memory_order_acq_rel))
        SendApplicationPause(false);
}
