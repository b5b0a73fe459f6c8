/*
 * Builds game objects from lists of component names and answers questions about existing ones:
 * which carry a tag, which component matches a class or script, and how to describe an object in
 * text. Broadcasts go through the instance-ID map, tag and camera lookups through the tagged
 * active list, and ancestor searches and paths through the transform parent chain. Script
 * components share one class ID, so they are told apart by the class handles the scripting seam
 * returns. Nothing found is cached here between calls.
 */
#include "Runtime/Objects/GameObjectUtility.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Platform/Foundation/MonotonicClock.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ScriptingSeam.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"

namespace
{
constexpr int kMainCameraTag = 5;
constexpr double kMinimumDownloadSeconds = 0.1;

// The script class a script component runs, or null.
ScriptingClassPtr BehaviourScriptClass(const Object& behaviour)
{
    return GetScriptingSeam().GetBehaviourClass(behaviour);
}
}

GameObject* CreateGameObjectFromNameList(const char* name, int activate, int hideFlags, const char* const* componentNames)
{
    void* memory = KEMRA_MALLOC_ALIGNED(kMemBaseObject, sizeof(GameObject), 16);
    GameObject* gameObject = new (memory) GameObject(kMemBaseObject);
    // The ID comes before any state, name or component is set, so a failure here only has the bare
    // object to destroy.
    if (AllocateInstanceID(gameObject) == nullptr)
    {
        Object::DestroyMemory(gameObject);
        return nullptr;
    }
    if (hideFlags != 0)
        gameObject->SetHideFlags(hideFlags);
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    // Only the value 1 activates; 2, for example, leaves the object inactive. Components come
    // afterwards, so with 1 they are added to an object that is already active.
    if (activate == 1)
        gameObject->Activate();
    AddComponentsByNameList(*gameObject, componentNames);
    return gameObject;
}

GameObject* CreateGameObjectWithTransform(const char* name)
{
    return CreateGameObject(name != nullptr ? name : "New Game Object", "Transform");
}

void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data)
{
    InstanceIDArray ids;
    Object::FindInstanceIDsOfClass(GameObject::kClassID, ids, false);
    for (int32_t id : ids)
    {
        // A handler may have destroyed any of the others: the map says which remain.
        Object* object = Object::IDToPointer(id);
        if (object == nullptr)
            continue;
        GameObject& gameObject = static_cast<GameObject&>(*object);
        // Activity is tested when the object's turn comes, not when the IDs were collected, so one
        // that an earlier handler deactivated gets no message.
        if (gameObject.IsActiveInHierarchy())
            gameObject.SendMessage(message, data);
    }
}

void FindGameObjectsWithTag(int tag, GameObjectPtrArray& out)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    // The list pointer is null outside the class's initialise and cleanup callbacks, and tag 0
    // objects are kept in the other list. In both cases `out` keeps what it already held.
    if (lists == nullptr || tag == 0)
        return;
    for (GameObjectNode& node : lists->tagged)
        if (node.GetData()->GetTag() == tag)
            out.push_back(node.GetData());
}

GameObject* FindMainCameraObject()
{
    GameObjectPtrArray tagged(kMemTempAlloc);
    FindGameObjectsWithTag(kMainCameraTag, tagged);
    for (GameObject* gameObject : tagged)
    {
        // Only the first camera on each object counts: if it is disabled, the search moves to the
        // next tagged object.
        Component* camera = gameObject->QueryComponentByExactClassID(kCameraClassID);
        if (camera != nullptr && static_cast<Behaviour*>(camera)->GetEnabled())
            return gameObject;
    }
    return nullptr;
}

Component* QueryComponentImplementation(GameObject& gameObject, int classID, Object* script)
{
    // Classes other than script components ignore `script` and use the game object's own lookup by
    // type.
    if (classID != kMonoBehaviourClassID)
        return gameObject.QueryComponentByType(classID);
    if (script == nullptr)
        return nullptr;
    IScriptingSeam& seam = GetScriptingSeam();
    ScriptingClassPtr wanted = seam.GetScriptClass(*script);
    if (wanted == nullptr)
        return nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        // List entries may hold a null pointer, so each is tested before its class is asked for.
        if (component == nullptr || !component->IsDerivedFromClassID(kMonoBehaviourClassID))
            continue;
        ScriptingClassPtr klass = BehaviourScriptClass(*component);
        if (klass != nullptr && seam.IsSubclassOf(klass, wanted))
            return component;
    }
    return nullptr;
}

Component* QueryComponentInParents(GameObject& gameObject, int classID)
{
    Transform* transform = gameObject.GetTransformComponent();
    if (transform == nullptr)
        return nullptr;
    for (; transform != nullptr; transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObjectPtr();
        // Continuing still steps to the parent, so a transform without a game object does not end
        // the search.
        if (owner == nullptr)
            continue;
        if (Component* found = owner->QueryComponentByExactClassID(classID))
            return found;
    }
    return nullptr;
}

EngineString GetObjectDisplayText(Object* object)
{
    if (object == nullptr)
        return EngineString("null");
    EngineString typeName;
    if (object->GetClassIDFromFlags() == kMonoBehaviourClassID)
    {
        IScriptingSeam& seam = GetScriptingSeam();
        ScriptingClassPtr klass = BehaviourScriptClass(*object);
        const char* nameSpace = klass != nullptr ? seam.GetClassNamespace(klass) : "";
        // Without a namespace no dot is written: class Door in namespace Game gives "Game.Door",
        // otherwise just "Door". An unresolved script class leaves the parentheses empty.
        if (nameSpace != nullptr && nameSpace[0] != '\0')
        {
            typeName = nameSpace;
            typeName += '.';
        }
        typeName += klass != nullptr ? seam.GetClassName(klass) : "";
    }
    else
    {
        typeName = "KemraEngine.";
        typeName += object->GetClassName();
    }
    return FormatString("%s (%s)", object->GetName(), typeName.c_str());
}

EngineString GetSceneHierarchyPath(Object& object)
{
    Transform* transform = nullptr;
    if (object.IsDerivedFromClassID(GameObject::kClassID))
        transform = static_cast<GameObject&>(object).GetTransformComponent();
    else if (object.IsDerivedFromClassID(Component::kClassID))
    {
        if (GameObject* gameObject = static_cast<Component&>(object).GetGameObjectPtr())
            transform = gameObject->GetTransformComponent();
    }
    // Collected leaf first, then joined root first: one pass over the text.
    dynamic_array<const char*> names(kMemTempAlloc);
    // Counts one separator per name, one more than needed: Body, Arm and Hand reserve 5 + 4 + 5 =
    // 14 for the 13 characters of "Body/Arm/Hand".
    size_t length = 0;
    for (; transform != nullptr; transform = transform->GetParent())
    {
        names.push_back(transform->GetName());
        length += std::strlen(names.back()) + 1;
    }
    EngineString path;
    path.reserve(length);
    // The test reads the index before decrementing it, so the unsigned counter stops after 0.
    // Index 0 is the leaf, which gets no slash after it.
    for (size_t i = names.size(); i-- > 0;)
    {
        path += names[i];
        if (i != 0)
            path += '/';
    }
    return path;
}

EngineString GetSceneHierarchyPathMessage(Object& object)
{
    EngineString path = GetSceneHierarchyPath(object);
    if (path.empty())
        return path;
    EngineString message("Scene hierarchy path \"");
    message += path;
    message += '"';
    return message;
}

double EstimateDownloadSecondsRemaining(uint64_t bytesReceived, uint64_t bytesExpected, double startTime)
{
    // Nothing left is no time left, even before the first byte: the plain
    // formula would give 0 / 0 for an empty download.
    if (bytesReceived >= bytesExpected)
        return 0.0;
    if (bytesReceived == 0)
        return std::numeric_limits<double>::infinity();
    // With 250 of 1000 bytes after 5 s the rate is 50 bytes per second, leaving 750 / 50 = 15 s.
    // The lower bound keeps the divisor above zero when the first bytes arrive at once.
    const double elapsed = std::max(GetTimeSinceStartup() - startTime, kMinimumDownloadSeconds);
    const double rate = (double)bytesReceived / elapsed;
    return (double)(bytesExpected - bytesReceived) / rate;
}
