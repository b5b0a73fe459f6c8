/*
 * Destroys components, game objects with everything below them, and other objects, either at once
 * or through the delayed-call queue. DestroyObjectImmediate chooses the path by class, and the
 * refusal tests on the component and game object paths come before the first change. Deactivation,
 * will-destroy calls and the installed hook may destroy objects themselves, so instance IDs are
 * taken beforehand and StillThere is asked afterwards. A hierarchy is told parents first but
 * collected children first, and its deletion is handed over as one batch.
 */
#include "Runtime/Objects/DestroyObject.h"

#include <utility>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// The bits are 0x40 + 0x2 + 0x1 = 0x43, which is 67. A pass needs to share just one bit with the
// mode, so a pass for either clock can run the destroy.
constexpr int kDelayedDestroyMode =
    DelayedCallManager::kRunOnClearAll | DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kRunFixedFrameRate;
static_assert(kDelayedDestroyMode == 67, "delayed destroys run on either clock and at manager clean-up");

const char* const kMultipleDestroy =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char* const kGameObjectActivating = "Cannot destroy GameObject while it is being activated or deactivated.";

// Null means no hook. It is read again for each game object, so a hook that replaces or clears
// itself takes effect within the same walk.
GameObjectWillDestroyHook s_WillDestroyHook = nullptr;

void LogRefusal(const char* message, int32_t contextID)
{
    LogString(message, 0, __FILE__, __LINE__, kLogModeError, contextID);
}

// A hook that runs script code may destroy what we hold; only the map says
// whether the object behind a remembered ID is still the same one.
bool StillThere(const Object* object, int32_t instanceID)
{
    return instanceID != 0 && Object::IDToPointer(instanceID) == object;
}

// Null when the game object has no transform, when it is a root, or when the father transform has
// no game object.
GameObject* FatherGameObject(const GameObject& gameObject)
{
    Transform* transform = gameObject.GetTransformComponent();
    Transform* father = transform != nullptr ? transform->GetParent() : nullptr;
    return father != nullptr ? father->GetGameObjectPtr() : nullptr;
}

// The refusals run from the cheapest state tests to the dependency search, and nothing has changed
// when one of them returns. A component without a game object takes a short path: it is told and
// deleted, with no test for forbidden destruction or dependencies.
void DestroyComponent(Component& component, bool skipDependencyCheck)
{
    if (component.IsDestroying())
    {
        LogRefusal(kMultipleDestroy, 0);
        return;
    }
    // Taken while the component surely exists; after a hook has run, the pointer may be stale and
    // must not be read to get the ID.
    const int32_t componentID = component.GetInstanceID();
    GameObject* gameObject = component.GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        component.WillDestroyComponent();
        if (StillThere(&component, componentID))
            DeleteObject(&component);
        return;
    }
    if (IsDestroyImmediateForbidden())
    {
        LogRefusal("Destroying components immediately is not permitted during physics trigger/contact, animation event "
                   "callbacks or OnValidate. You must use Destroy instead.",
            componentID);
        return;
    }
    if (gameObject->IsDestroying())
    {
        LogRefusal(kMultipleDestroy, 0);
        return;
    }
    if (gameObject->IsActivating())
    {
        LogRefusal("Cannot destroy Component while GameObject is being activated or deactivated.", gameObject->GetInstanceID());
        return;
    }
    // The flag lifts this test alone. The rect transform refusal below still applies to callers
    // that skip dependencies.
    if (!skipDependencyCheck)
    {
        EngineString error;
        if (!CanRemoveComponent(component, &error))
        {
            // A component its game object does not list is refused without a text.
            if (!error.empty())
                LogRefusal(error.c_str(), componentID);
            return;
        }
    }
    if (component.GetClassIDFromFlags() == RectTransform::kClassID)
    {
        LogRefusal(FormatString("Can't destroy RectTransform component of '%s'. If you want to destroy the game object, "
                                "please call 'Destroy' on the game object instead. Destroying the RectTransform "
                                "component is not allowed.",
                       gameObject->GetName())
                       .c_str(),
            componentID);
        return;
    }

    // A component of an inactive game object gets no Deactivate call and goes straight to
    // WillDestroyComponent.
    if (gameObject->IsActiveInHierarchy())
    {
        component.Deactivate(1);
        if (!StillThere(&component, componentID))
            return;
    }
    component.WillDestroyComponent();
    if (!StillThere(&component, componentID))
        return;
    // The hooks may have moved the component to another owner or none.
    gameObject = component.GetGameObjectPtr();
    // The index is looked up only now because the hooks may have added, removed or reordered
    // components. With -1 there is no entry to remove, but the component is still deleted below.
    const int index = gameObject != nullptr ? gameObject->GetComponentIndex(&component) : -1;
    if (index == -1)
        LogString("Component Removing internal failure", 0, __FILE__, __LINE__, kLogModeError);
    else
        gameObject->RemoveComponentAtIndex(index);
    if (StillThere(&component, componentID))
        DeleteObject(&component);
}

void DestroyGameObjectChecked(GameObject& gameObject)
{
    if (IsDestroyImmediateForbidden())
    {
        LogRefusal("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
                   "callbacks or OnValidate. You must use Destroy instead.",
            gameObject.GetInstanceID());
        return;
    }
    if (gameObject.IsDestroying())
    {
        LogRefusal(kMultipleDestroy, 0);
        return;
    }
    GameObject* father = FatherGameObject(gameObject);
    // Only this game object and its direct father can refuse the whole request. Activating objects
    // further down are left to the two hierarchy walks, which skip them.
    if (gameObject.IsActivating() || (father != nullptr && father->IsActivating()))
    {
        LogRefusal(kGameObjectActivating, gameObject.GetInstanceID());
        return;
    }
    DestroyGameObject(gameObject);
}

// The children of `transform` that name it as their father; a damaged list
// may hold nulls or foreign entries, which belong to nobody's walk.
template<class Visit>
void ForEachOwnChild(Transform& transform, Visit visit)
{
    const Transform::TransformComList& children = transform.GetChildrenInternal();
    for (size_t i = 0; i < children.size(); ++i)
        if (children[i] != nullptr && children[i]->GetParent() == &transform)
            visit(*children[i]);
}

// Step 2: parents before children. Answers the number of objects marked.
int WillDestroyHierarchy(GameObject& root)
{
    int count = 0;
    dynamic_array<int32_t> stack(kMemTempAlloc);
    stack.push_back(root.GetInstanceID());
    for (int visits = 0; !stack.empty() && visits < Transform::kMaxHierarchyWalk; ++visits)
    {
        // The stack holds IDs because a hook may destroy a game object that is still waiting its
        // turn; its ID then finds nothing and the walk moves on.
        GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(stack.back()));
        stack.pop_back();
        if (gameObject == nullptr)
            continue;
        if (gameObject->IsActivating())
        {
            LogRefusal(kGameObjectActivating, gameObject->GetInstanceID());
            continue;
        }
        const int32_t gameObjectID = gameObject->GetInstanceID();
        if (s_WillDestroyHook != nullptr)
        {
            s_WillDestroyHook(*gameObject);
            if (!StillThere(gameObject, gameObjectID))
                continue;
        }
        gameObject->WillDestroyGameObject();
        if (!StillThere(gameObject, gameObjectID))
            continue;
        // Counts the components plus the game object itself: a root with 2 components and a child
        // with 3 give 3 + 4 = 7. Objects that were skipped or destroyed by a hook add nothing.
        count += gameObject->GetComponentCount() + 1;
        Transform* transform = gameObject->GetTransformComponent();
        if (transform == nullptr)
            continue;
        // Pushed in reverse so that the first child is visited first.
        const size_t first = stack.size();
        ForEachOwnChild(*transform, [&](Transform& child) {
            if (child.GetGameObjectPtr() != nullptr)
                stack.push_back(child.GetGameObjectPtr()->GetInstanceID());
        });
        // Children A, B, C pushed at 0, 1, 2 have the ends swapped once, then a = 1 and b = 2 stop
        // the loop. The order is C, B, A, so A is popped first.
        for (size_t a = first, b = stack.size(); a + 1 < b; ++a, --b)
            std::swap(stack[a], stack[b - 1]);
    }
    return count;
}

// Step 4's walk, children before parents. A game object in the middle of its
// own activation stays alive; so does its whole subtree, which its transform
// still lists (freeing the subtree would leave that list dangling).
void CollectForDeletion(GameObject& root, dynamic_array<int32_t>& doomed, dynamic_array<int32_t>& spared)
{
    struct Frame
    {
        Transform* transform;
        size_t nextChild;
    };
    dynamic_array<Frame> stack(kMemTempAlloc);
    // Sorts a game object on arrival: activating ones are spared without looking below them, ones
    // without a transform have no children to wait for and are doomed at once, and the rest get a
    // frame.
    auto enter = [&](GameObject& gameObject) {
        if (gameObject.IsActivating())
        {
            spared.push_back(gameObject.GetInstanceID());
            return;
        }
        Transform* transform = gameObject.GetTransformComponent();
        if (transform == nullptr)
        {
            doomed.push_back(gameObject.GetInstanceID());
            return;
        }
        stack.push_back(Frame{transform, 0});
    };
    enter(root);
    for (int visits = 0; !stack.empty() && visits < Transform::kMaxHierarchyWalk; ++visits)
    {
        Frame& top = stack.back();
        const Transform::TransformComList& children = top.transform->GetChildrenInternal();
        if (top.nextChild < children.size())
        {
            // The index moves on before enter runs, since enter may grow the stack and leave `top`
            // dangling. For the same reason `top` is not used after that call.
            Transform* child = children[top.nextChild++];
            if (child != nullptr && child->GetParent() == top.transform && child->GetGameObjectPtr() != nullptr)
                enter(*child->GetGameObjectPtr());
            continue;
        }
        GameObject* gameObject = top.transform->GetGameObjectPtr();
        stack.pop_back();
        // Reached once the children are used up. For a root R with children A and B, where A has a
        // child A1, the order is A1, A, B, R. If A is activating, A is spared, A1 is never visited
        // and B, R remain.
        if (gameObject != nullptr)
            doomed.push_back(gameObject->GetInstanceID());
    }
}

void DetachSpared(GameObject& gameObject)
{
    Transform* transform = gameObject.GetTransformComponent();
    if (transform == nullptr)
        return;
    // SetParent also clears the father link, which RemoveFromParent keeps:
    // the father is about to be freed.
    if (transform->GetParent() != nullptr && !transform->SetParent(nullptr, kWorldPositionStays))
    {
        // When SetParent refuses, the two ends are cut separately: first the entry in the father's
        // list, then the link to the father.
        transform->RemoveFromParent(1);
        transform->SetParentInternal(nullptr);
    }
}

// Dependencies are tested when the call runs, not when it was queued, so a delayed destroy can
// still be refused at that point.
void DelayedDestroyCallback(Object* object, void* userData)
{
    (void)userData;
    DestroyObjectImmediate(object, false);
}
}

void SetGameObjectWillDestroyHook(GameObjectWillDestroyHook hook)
{
    s_WillDestroyHook = hook;
}

// The dependency flag matters only for components; the other branches ignore it.
void DestroyObjectImmediate(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return;
    if (object->IsDerivedFromClassID(Component::kClassID))
        DestroyComponent(static_cast<Component&>(*object), skipDependencyCheck);
    else if (object->IsDerivedFromClassID(GameObject::kClassID))
        DestroyGameObjectChecked(static_cast<GameObject&>(*object));
    else if (object->IsDerivedFromClassID(kAssetBundleClassID))
        LogRefusal("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.",
            object->GetInstanceID());
    else
        DeleteObject(object);
}

void DestroyObjectDelayed(Object* object, float delaySeconds)
{
    DelayedCallManager* manager = GetDelayedCallManagerPtr();
    if (manager == nullptr)
    {
        LogError("No delayed-call manager: the delayed destroy is not queued");
        return;
    }
    // The queue gets the instance ID and not the pointer, so the object may die before the call is
    // due. There is no user data, hence no clean-up function, and the rate of 0 asks for no
    // repetition.
    manager->CallDelayed(&DelayedDestroyCallback, object != nullptr ? object->GetInstanceID() : 0, delaySeconds, nullptr,
        0.0f, nullptr, kDelayedDestroyMode);
}

// Works in four steps: deactivate, tell the hierarchy, unlink the root from its parent, then
// collect and delete. The refusals of DestroyGameObjectChecked are not repeated here, so a direct
// caller must make sure that the root is not already being destroyed or activated.
void DestroyGameObject(GameObject& gameObject)
{
    const int32_t rootID = gameObject.GetInstanceID();
    gameObject.Deactivate(2);
    if (!StillThere(&gameObject, rootID))
        return;

    const int count = WillDestroyHierarchy(gameObject);
    if (!StillThere(&gameObject, rootID))
        return;

    if (Transform* transform = gameObject.GetTransformComponent())
    {
        transform->RemoveFromParent(1);
        if (!StillThere(&gameObject, rootID))
            return;
    }
    // The root is still there, so 0 means that step 2 skipped it as activating; nothing was told
    // and nothing may be deleted.
    if (count == 0)
        return;

    dynamic_array<int32_t> doomed(kMemTempAlloc);
    dynamic_array<int32_t> spared(kMemTempAlloc);
    CollectForDeletion(gameObject, doomed, spared);
    // Detaching waits until the walk is over, because it changes the child lists the walk indexes,
    // and must come before the batch, while the fathers still exist.
    for (int32_t id : spared)
    {
        if (GameObject* survivor = dynamic_cast<GameObject*>(Object::IDToPointer(id)))
        {
            DetachSpared(*survivor);
            LogRefusal(kGameObjectActivating, id);
        }
    }

    // From here on nothing calls out, so the objects collected stay as they are.
    BatchDelete batch = CreateBatchDelete(count);
    for (int32_t id : doomed)
    {
        GameObject* doomedObject = dynamic_cast<GameObject*>(Object::IDToPointer(id));
        if (doomedObject == nullptr)
            continue;
        // Components enter the batch ahead of their game object, whose component list is still
        // needed to find them.
        for (int i = 0; i < doomedObject->GetComponentCount(); ++i)
            AddObjectToBatchDelete(batch, doomedObject->GetComponentPtrAtIndex(i));
        AddObjectToBatchDelete(batch, doomedObject);
    }
    CommitBatchDelete(batch);
}
