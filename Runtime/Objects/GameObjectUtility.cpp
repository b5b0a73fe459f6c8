#include "Runtime/Objects/GameObjectUtility.h"

#include <cstdint>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform.h"

namespace
{
void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    if (gameObject.IsDestroying())
        return;
    const int32_t selfID = gameObject.GetInstanceID();
    gameObject.WillDestroyGameObject();
    if (Object::IDToPointer(selfID) != &gameObject)
        return;

    // Children first, by instance ID: a child's destruction changes the
    // father's child list.
    if (Transform* transform = gameObject.GetTransformComponent())
    {
        dynamic_array<int32_t> children(kMemTempAlloc);
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
        {
            if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                children.push_back(child->GetInstanceID());
        }
        for (int32_t childID : children)
        {
            if (GameObject* child = static_cast<GameObject*>(Object::IDToPointer(childID)))
                DestroyGameObjectHierarchy(*child);
        }
        if (Object::IDToPointer(selfID) != &gameObject)
            return;
    }

    // Components last to first, so the transform, which comes first, goes last.
    dynamic_array<int32_t> components(kMemTempAlloc);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (Component* component = gameObject.GetComponentPtrAtIndex(i))
            components.push_back(component->GetInstanceID());
    }
    for (size_t i = components.size(); i-- > 0;)
    {
        if (Object* component = Object::IDToPointer(components[i]))
            DeleteObject(component);
    }
    if (Object::IDToPointer(selfID) == &gameObject)
        DeleteObject(&gameObject);
}
}

void DestroyObjectImmediate(Object* object, bool allowDestroyingAssets)
{
    (void)allowDestroyingAssets;
    if (object == nullptr || object->GetInstanceID() == 0)
        return;
    if (IsDestroyImmediateForbidden())
    {
        LogError("DestroyObjectImmediate is not allowed here; the object is kept.");
        return;
    }
    if (object->IsDerivedFromClassID(GameObject::kClassID))
    {
        DestroyGameObjectHierarchy(*static_cast<GameObject*>(object));
        return;
    }
    if (object->IsDerivedFromClassID(Component::kClassID))
    {
        Component* component = static_cast<Component*>(object);
        const int32_t selfID = component->GetInstanceID();
        if (GameObject* gameObject = component->GetGameObjectPtr())
            gameObject->RemoveComponentAtIndex(gameObject->GetComponentIndex(component));
        if (Object::IDToPointer(selfID) != object)
            return;
    }
    DeleteObject(object);
}

void SendMessageToAllGameObjects(const MessageIdentifier& message, int argumentKind, intptr_t argument)
{
    InstanceIDArray ids;
    Object::FindInstanceIDsOfClass(GameObject::kClassID, ids, true);
    for (int32_t id : ids)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(id));
        if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
            continue;
        MessageData data;
        data.type = argumentKind;
        data.data = argument;
        gameObject->SendMessage(message, data);
    }
}
