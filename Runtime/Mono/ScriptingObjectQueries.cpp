#include "Runtime/Mono/ScriptingObjectQueries.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform.h"

using Kemra::Component;
using Kemra::GameObject;

namespace
{
constexpr int kHideFlagHidden = 4;
constexpr int kScriptTypeScriptableObject = 1;

bool IsKeptInScene(::Object& object)
{
    if (object.IsPersistent())
        return false;
    if (object.IsDerivedFromClassID(GameObject::kClassID))
        return static_cast<GameObject&>(object).IsActiveInHierarchy();
    if (!object.IsDerivedFromClassID(Component::kClassID))
        return true;
    if (object.IsDerivedFromClassID(MonoBehaviour::kClassID) &&
        static_cast<MonoBehaviour&>(object).GetScriptType() == kScriptTypeScriptableObject)
        return true;
    GameObject* gameObject = static_cast<Component&>(object).GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

bool IsKept(::Object& object, FindObjectsMode mode)
{
    if (mode != kFindAllObjects && (object.GetHideFlags() & kHideFlagHidden) != 0)
        return false;
    return mode != kFindSceneObjects || IsKeptInScene(object);
}

void DisableBehaviour(::Object* object)
{
    if (object != nullptr && object->IsDerivedFromClassID(Behaviour::kClassID))
        static_cast<Behaviour*>(object)->SetEnabled(false);
}

void DisableBehavioursOfGameObject(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        DisableBehaviour(gameObject.GetComponentPtrAtIndex(i));
}
}

ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr type, FindObjectsMode mode)
{
    ScriptingClassPtr klass = ScriptingClassFromReflectionType(type);
    if (klass == nullptr)
    {
        LogError("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const int classID = ScriptClassToClassID(klass);
    if (classID == -1 || ::Object::ClassIDToName(classID)[0] == '\0')
    {
        LogError(FormatString("FindAllObjectsOfType: The type has to be derived from KemraEngine.Object. Type is %s.",
            ScriptingClassGetName(klass)));
        return nullptr;
    }
    ObjectArray objects;
    ::Object::FindObjectsOfClass(classID, objects, true);
    // Script objects of the candidates, gathered before the array is made at
    // its final length. The buffer is memory the collector scans (the stack
    // of this attached thread holds the array only), so the references are
    // written straight into a first, long enough array and copied.
    ScriptingArrayPtr gathered = ScriptingNewArray(klass, static_cast<int>(objects.size()));
    int count = 0;
    for (::Object* object : objects)
    {
        if (!IsKept(*object, mode))
            continue;
        ScriptingObjectPtr wrapper = ScriptingObjectFromNative(object);
        if (wrapper != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
            ScriptingArraySetObject(gathered, count++, wrapper);
    }
    if (count == static_cast<int>(objects.size()))
        return gathered;
    ScriptingArrayPtr result = ScriptingNewArray(klass, count);
    for (int i = 0; i < count; ++i)
        ScriptingArraySetObject(result, i, ScriptingArrayGetPointer(gathered, i));
    return result;
}

void DestroyObjectFromScript(int32_t instanceID, float delaySeconds)
{
    if (!IsWorldPlaying())
    {
        LogError("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you "
                 "really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    ::Object* object = DereferenceInstanceID(instanceID);
    if (object == nullptr)
        return;
    if (delaySeconds <= 0.0f)
    {
        DisableBehaviour(object);
        if (object->IsDerivedFromClassID(GameObject::kClassID))
        {
            GameObject& gameObject = static_cast<GameObject&>(*object);
            DisableBehavioursOfGameObject(gameObject);
            // Only the direct children: deeper ones go with the hierarchy's destruction.
            Transform* transform = gameObject.QueryTransform();
            for (int i = 0; transform != nullptr && i < transform->GetChildrenCount(); ++i)
                DisableBehavioursOfGameObject(transform->GetChild(i).GetGameObject());
        }
    }
    DestroyObjectDelayed(object, delaySeconds);
}
