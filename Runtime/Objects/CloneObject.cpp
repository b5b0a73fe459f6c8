/*
 * Copies an object, or a whole game object hierarchy, in separate stages. The copies are first
 * created under the registry lock, and each pair of source and copy instance IDs goes into a
 * CloneRemapTable. The table is then sorted and drives the copying of state, the lookup of the
 * result and finally the awakening. Naming and placing happen between the state copy and
 * AwakeClonedObjects, so the copies awake with their final name and position.
 */
#include "Runtime/Objects/CloneObject.h"

#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/ScriptingSeam.h"
#include "Runtime/Objects/TransferUtility.h"
#include "Runtime/Objects/Transform.h"

namespace
{
constexpr size_t kReservedPairs = 64;

// Runs under the registry lock: mode 2 enters the copy into the map without
// taking the lock again.
Object* ProduceClone(Object& source)
{
    Object* copy = CreateObjectFromClassID(source.GetClassIDFromFlags(), 0, kMemBaseObject, kCreateObjectDefaultNoLock);
    if (copy != nullptr && source.IsDerivedFromClassID(kMonoBehaviourClassID))
        GetScriptingSeam().CopyScriptFrom(*copy, source);
    return copy;
}

// One game object of the walk still to copy, and where its copied transform goes.
struct PendingGameObject
{
    GameObject* source;
    Transform* sourceTransform;
    Transform* copiedFather;
    size_t childIndex;
};

// Copies `root` and everything below `rootTransform`; answers the copied
// transform (null without one). An explicit stack, so deep hierarchies do not
// deepen the C++ stack.
Transform* CloneGameObjectHierarchy(GameObject& root, Transform* rootTransform, CloneRemapTable& table)
{
    Transform* copiedRoot = nullptr;
    dynamic_array<PendingGameObject> pending(kMemTempAlloc);
    pending.push_back(PendingGameObject{&root, rootTransform, nullptr, 0});
    while (!pending.empty())
    {
        // Taken by value: the entry is popped at once, and the pushes below may reallocate the
        // array.
        const PendingGameObject item = pending.back();
        pending.pop_back();

        GameObject* copy = static_cast<GameObject*>(CreateObjectFromClassID(GameObject::kClassID, 0, kMemBaseObject,
            kCreateObjectDefaultNoLock));
        table.Add(item.source->GetInstanceID(), copy->GetInstanceID());
        GameObject::CopyGameObjectState(*item.source, *copy);

        const GameObject::Container& sourceComponents = item.source->GetComponentContainerInternal();
        GameObject::Container& copiedComponents = copy->GetComponentContainerInternal();
        copiedComponents.reserve(sourceComponents.size());
        for (const ComponentPair& pair : sourceComponents)
        {
            Component* component = pair.GetComponentPtr();
            // Empty entries are dropped, so the copied list can be shorter than the source's.
            if (component == nullptr)
                continue;
            Component* copiedComponent = static_cast<Component*>(ProduceClone(*component));
            ComponentPair copiedPair;
            copiedPair.classID = pair.classID;
            copiedPair.component = ResolvedPPtr<Component>(copiedComponent);
            copiedComponents.push_back(copiedPair);
            // Component::Transfer leaves m_GameObject out of copies through memory, so the owner
            // has to be set here.
            copiedComponent->SetGameObjectInternal(copy);
            table.Add(component->GetInstanceID(), copiedComponent->GetInstanceID());
        }

        if (item.sourceTransform == nullptr)
            continue;
        // Found only now that the component loop has filled the copy's list.
        Transform* copiedTransform = copy->GetTransformComponent();
        // Local values are copied, and the root copy gets no parent. A source at local (0, 1, 0)
        // under an unrotated, unscaled parent at (5, 0, 0) stands at (5, 1, 0), but its copy at
        // (0, 1, 0).
        copiedTransform->CopyLocalTRS(*item.sourceTransform);
        if (item.copiedFather == nullptr)
            copiedRoot = copiedTransform;
        else
        {
            NoteActivationInputChange();
            // Fills the slot the father made when it was copied, so children keep the indices they
            // have in the source.
            item.copiedFather->GetChildrenInternal()[item.childIndex] = copiedTransform;
            copiedTransform->SetParentInternal(item.copiedFather);
        }

        const Transform::TransformComList& children = item.sourceTransform->GetChildrenInternal();
        Transform::TransformComList& copiedChildren = copiedTransform->GetChildrenInternal();
        NoteActivationInputChange();
        // Every slot starts null and is filled when its child is popped. A child that is null or
        // has no game object is not pushed, and its slot stays null.
        copiedChildren.resize_initialized(children.size(), nullptr);
        // Reversed, so children come off the stack in order.
        for (size_t i = children.size(); i-- > 0;)
        {
            Transform* child = children[i];
            if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                pending.push_back(PendingGameObject{child->GetGameObjectPtr(), child, copiedTransform, i});
        }
    }
    return copiedRoot;
}

// The game object whose hierarchy is walked: the source itself, or the game
// object of a component source; null for anything else.
GameObject* GameObjectToWalk(Object& source)
{
    if (source.IsDerivedFromClassID(GameObject::kClassID))
        return static_cast<GameObject*>(&source);
    // An unattached component gives null here too, and CloneObjectImpl then copies it alone.
    if (source.IsDerivedFromClassID(Component::kClassID))
        return static_cast<Component&>(source).GetGameObjectPtr();
    return nullptr;
}

// Null when the copy has no transform to place; the caller then skips the placement.
Transform* TransformOfCopy(Object& copy)
{
    if (copy.IsDerivedFromClassID(GameObject::kClassID))
        return static_cast<GameObject&>(copy).GetTransformComponent();
    if (copy.IsDerivedFromClassID(Component::kClassID))
    {
        GameObject* gameObject = static_cast<Component&>(copy).GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
    }
    return nullptr;
}

// Component passes both GetName and SetName on to its game object, so cloning an attached
// component of "Lamp" names the copied game object "Lamp(Clone)".
void AppendCloneToName(Object& copy)
{
    EngineString name(copy.GetName());
    name += "(Clone)";
    copy.SetName(name.c_str());
}
}

Object* CloneObjectImpl(Object& source, CloneRemapTable& table)
{
    table.Reserve(kReservedPairs);
    GameObject* gameObject = GameObjectToWalk(source);

    // Covers creation only; the copies are made with the no-lock mode, which relies on the lock
    // being held here.
    Object::LockRegistry();
    if (gameObject != nullptr)
        CloneGameObjectHierarchy(*gameObject, gameObject->GetTransformComponent(), table);
    else
    {
        Object* copy = ProduceClone(source);
        table.Add(source.GetInstanceID(), copy->GetInstanceID());
    }
    Object::UnlockRegistry();
    table.Sort();

    // Runs once every pair is known, so a reference to an object copied later in the walk can be
    // redirected as well.
    CopyClonedObjectsData(table);

    // The walk starts at the game object even for a component source, so the result is looked up
    // by the source's own ID. A component its game object does not list was never copied and gives
    // null.
    const CloneRemapTable::Entry* found = table.Find(source.GetInstanceID());
    return found != table.end() ? Object::IDToPointer(found->second) : nullptr;
}

void AwakeClonedObjects(const CloneRemapTable& table)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(table.size());
    for (const CloneRemapTable::Entry& entry : table)
    {
        Object* copy = Object::IDToPointer(entry.second);
        // The table holds IDs rather than pointers, so a copy that no longer exists is skipped.
        if (copy == nullptr)
            continue;
        copy->SetHideFlags(0);
        queue.Add(*copy);
    }
    queue.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad, false);
}

Object* CloneObject(Object& source)
{
    CloneRemapTable table;
    Object* copy = CloneObjectImpl(source, table);
    if (copy != nullptr)
        AppendCloneToName(*copy);
    // Runs even when `copy` is null, because the walk may still have created other copies that
    // need to awake.
    AwakeClonedObjects(table);
    return copy;
}

Object* CloneObjectWithPositionRotation(Object& source, const Vector3f& position, const Quaternionf& rotation,
    CloneRemapTable& table)
{
    Object* copy = CloneObjectImpl(source, table);
    if (copy == nullptr)
        return nullptr;
    AppendCloneToName(*copy);
    if (Transform* transform = TransformOfCopy(*copy))
    {
        // A RectTransform goes through its own AwakeFromLoad before it is placed, ahead of the
        // shared awakening that follows later.
        if (transform->GetClassIDFromFlags() == RectTransform::kClassID)
            transform->AwakeFromLoad(kDefaultAwakeFromLoad);
        // The root copy has no parent and everything below it holds local values, so placing this
        // one transform moves the whole hierarchy.
        transform->SetPosition(position);
        transform->SetRotationNormalized(rotation);
    }
    return copy;
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    CloneRemapTable table;
    Object* copy = CloneObjectWithPositionRotation(source, position, rotation, table);
    AwakeClonedObjects(table);
    return copy;
}
