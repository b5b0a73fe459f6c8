/*
 * Creates scriptable objects for scripts, gathers the script objects of a type into an array, and
 * disables or destroys native objects at a script's request. The three creation paths all start
 * from NewNativeScriptableObject, then tie a script object to the native one through
 * RebuildInstance or SetScript, and awake it last. A search maps the script type to a native class
 * ID, collects the native objects, drops those the mode refuses and then tests each wrapper's
 * script class. Delayed destruction starts from an instance ID, so an object that is already gone
 * resolves to null and is passed over.
 */
#include "Runtime/Mono/ScriptingObjectQueries.h"

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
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
// Tested as a bit: flags 5 (4 | 1) count as hidden, flags 3 do not.
constexpr int kHideFlagHidden = 4;
constexpr int kScriptTypeScriptableObject = MonoScriptCache::kScriptTypeScriptableObject;
// Candidate buffers below this size live on the stack.
constexpr size_t kMaxStackCandidateBytes = 2000;

// Gives the %s conversions and the nameSpace[0] test a string to read when the runtime has no name
// to offer.
const char* TextOrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

void LogNotAScriptableObject(const char* className)
{
    LogError(FormatString("Instance of %s couldn't be created. The the script class needs to derive from "
                          "ScriptableObject.",
        TextOrEmpty(className)));
}

// A constructed native scriptable object with a run-time instance ID, no
// script yet; null when the IDs are used up (logged by the registry).
MonoBehaviour* NewNativeScriptableObject()
{
    // The cast keeps null as null, so callers test the result and stop before they touch it.
    return static_cast<MonoBehaviour*>(
        CreateObjectFromClassID(MonoBehaviour::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}

bool IsCreatableScriptableObjectClass(ScriptingClassPtr klass)
{
    // While the ScriptableObject class itself is not known, every class is refused, so nothing is
    // bound to a class that could not be checked.
    ScriptingClassPtr scriptableObject = GetCommonScriptingClasses().scriptableObject;
    return scriptableObject != nullptr && ScriptingClassIsSubclassOf(klass, scriptableObject) &&
        !ScriptingClassIsAbstract(klass) && !ScriptingClassIsInterface(klass);
}

// What the scene test asks of an object's class. A search finds objects of
// few classes (mostly one), so the answers are kept for the class last seen.
class ClassKinds
{
public:
    enum Kind
    {
        kGameObject,
        kScriptBehaviour,
        kComponent,
        kOther,
    };
    Kind Of(const ::Object& object)
    {
        const int classID = object.GetClassIDFromFlags();
        if (classID != m_ClassID)
        {
            m_ClassID = classID;
            // The order carries the meaning: once game objects and non-components are settled, the
            // last test only has to tell script components from other components.
            m_Kind = IsDerivedFrom(classID, GameObject::kClassID)      ? kGameObject
                     : !IsDerivedFrom(classID, Component::kClassID)   ? kOther
                     : IsDerivedFrom(classID, MonoBehaviour::kClassID) ? kScriptBehaviour
                                                                                 : kComponent;
        }
        return m_Kind;
    }

private:
    // FindAllObjectsOfType treats -1 as no class, so the first call to Of finds a mismatch and
    // works out a real answer.
    int m_ClassID = -1;
    Kind m_Kind = kOther;
};

bool IsKeptInScene(::Object& object, ClassKinds& kinds)
{
    // Assets are refused before their kind is asked, so a persistent scriptable object is dropped
    // although the switch would keep it.
    if (object.IsPersistent())
        return false;
    switch (kinds.Of(object))
    {
    case ClassKinds::kGameObject:
        return static_cast<GameObject&>(object).IsActiveInHierarchy();
    case ClassKinds::kOther:
        return true;
    case ClassKinds::kScriptBehaviour:
        // A scriptable object shares its class ID with script components but sits on no game
        // object; without this case the game object test below would drop it.
        if (static_cast<MonoBehaviour&>(object).GetScriptType() == kScriptTypeScriptableObject)
            return true;
        break;
    case ClassKinds::kComponent:
        break;
    }
    // A component follows its game object: one without a game object is dropped, and its own
    // enabled state is not asked.
    GameObject* gameObject = static_cast<Component&>(object).GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

bool IsKept(::Object& object, FindObjectsMode mode, ClassKinds& kinds)
{
    // With flags 4 an object fails here in modes 0 and 1, while kFindAllObjects passes both this
    // test and the next.
    if (mode != kFindAllObjects && (object.GetHideFlags() & kHideFlagHidden) != 0)
        return false;
    return mode != kFindSceneObjects || IsKeptInScene(object, kinds);
}

// Takes null and objects that are no behaviours, so callers can pass whatever a component slot or
// an instance ID gave them.
void DisableBehaviour(::Object* object)
{
    if (object != nullptr && object->IsDerivedFromClassID(Behaviour::kClassID))
        static_cast<Behaviour*>(object)->SetEnabled(false);
}

}

void CreateScriptableObjectForNew(ScriptingObjectPtr object)
{
    // A nonzero instance ID means the object already has its native object; going on would make a
    // second one for it.
    if (object == nullptr || ScriptingObjectGetInstanceID(object) != 0)
        return;
    ScriptingClassPtr klass = ScriptingObjectGetClass(object);
    const char* nameSpace = TextOrEmpty(ScriptingClassGetNamespace(klass));
    const char* name = TextOrEmpty(ScriptingClassGetName(klass));
    // Class Item in namespace Game is reported as "Game.Item"; with an empty namespace the dot is
    // left out as well.
    LogString(FormatString("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of "
                           "new %s.",
                  nameSpace, nameSpace[0] != '\0' ? "." : "", name, name)
                  .c_str(),
        0, __FILE__, __LINE__, kLogModeWarning, 0);
    MonoBehaviour* behaviour = NewNativeScriptableObject();
    if (behaviour == nullptr)
        return;
    // The existing script object is handed over so that the native one takes it on. This has to
    // come before the awake call, which needs the pair.
    behaviour->RebuildInstance(klass, object);
    AwakeAndActivate(*behaviour, true);
}

ScriptingObjectPtr CreateScriptableObjectByName(const char* className)
{
    ScriptingManager* manager = GetScriptingManager();
    // A missing manager or a null name ends in the same log and null answer as an unknown script.
    MonoScript* script = manager != nullptr && className != nullptr ? manager->GetScriptByName(className) : nullptr;
    if (script == nullptr)
    {
        LogError(FormatString("Instance of %s couldn't be created because there is no script with that name.",
            TextOrEmpty(className)));
        return nullptr;
    }
    // A script whose class did not compile has no script type of its own:
    // its missing class is what the user has to mend.
    if (script->GetClass() == nullptr)
    {
        LogError(FormatString("Instance of %s couldn't be created. All script needs to successfully compile first!",
            className));
        return nullptr;
    }
    if (script->GetScriptType() != kScriptTypeScriptableObject)
    {
        LogNotAScriptableObject(className);
        return nullptr;
    }
    MonoBehaviour* behaviour = NewNativeScriptableObject();
    if (behaviour == nullptr)
        return nullptr;
    // This path hands over the MonoScript where the others hand over a class; the instance
    // answered below exists only after this.
    behaviour->SetScript(PPtr<MonoScript>(script));
    AwakeAndActivate(*behaviour, true);
    return behaviour->GetInstance();
}

ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr type, bool awake)
{
    // A type without a class answers null silently, unlike the refusal below.
    ScriptingClassPtr klass = ScriptingClassFromReflectionType(type);
    if (klass == nullptr)
        return nullptr;
    // Binding writes the instance ID and native pointer into the new script
    // object: only a scriptable object's class has those fields for them.
    if (!IsCreatableScriptableObjectClass(klass))
    {
        LogNotAScriptableObject(ScriptingClassGetName(klass));
        return nullptr;
    }
    MonoBehaviour* behaviour = NewNativeScriptableObject();
    if (behaviour == nullptr)
        return nullptr;
    behaviour->RebuildInstance(klass, nullptr);
    // With `awake` false the object comes back bound but not awoken, and that step is left to the
    // caller.
    if (awake)
        AwakeAndActivate(*behaviour, true);
    return behaviour->GetInstance();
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
    // Both answers mean that no native class stands behind the type: no class ID at all, or an ID
    // with an empty name.
    if (classID == -1 || ::Object::ClassIDToName(classID)[0] == '\0')
    {
        LogError(FormatString("FindAllObjectsOfType: The type has to be derived from KemraEngine.Object. Type is %s.",
            ScriptingClassGetName(klass)));
        return nullptr;
    }
    ObjectArray objects;
    ::Object::FindObjectsOfClass(classID, objects, true);
    // The kept script objects, gathered before the one result array is made
    // at its final length. A plain native buffer is safe: each wrapper is
    // held by its native object's strong handle while the search runs.
    const size_t bufferBytes = sizeof(ScriptingObjectPtr) * objects.size() + 15;
    alignas(16) unsigned char stackBuffer[kMaxStackCandidateBytes];
    // The size covers the case that every object is kept. With 8-byte pointers 248 objects need
    // 1999 bytes and stay on the stack; 249 need 2007 and go to the heap.
    void* buffer = bufferBytes < kMaxStackCandidateBytes ? stackBuffer : KEMRA_MALLOC(kMemTempAlloc, bufferBytes);
    ScriptingObjectPtr* kept = static_cast<ScriptingObjectPtr*>(buffer);
    int count = 0;
    ClassKinds kinds;
    // The wrappers of one native class share their script class: the last
    // one found to derive from the asked class answers for the next.
    ScriptingClassPtr lastDerived = nullptr;
    for (::Object* object : objects)
    {
        // Filtering comes before the wrapper is asked for, because ScriptingObjectFromNative makes
        // one where none exists.
        if (!IsKept(*object, mode, kinds))
            continue;
        ScriptingObjectPtr wrapper = ScriptingObjectFromNative(object);
        if (wrapper == nullptr)
            continue;
        ScriptingClassPtr wrapperClass = ScriptingObjectGetClass(wrapper);
        // The null test matters while lastDerived is still null: a null class would otherwise
        // equal it and skip the check.
        if (wrapperClass == nullptr || wrapperClass != lastDerived)
        {
            // The native class can be wider than the asked script class, so its objects may still
            // be of other script types.
            if (!ScriptingClassIsSubclassOf(wrapperClass, klass))
                continue;
            lastDerived = wrapperClass;
        }
        kept[count++] = wrapper;
    }
    // When nothing was kept this is an array of length 0; null is left for the refused types
    // above.
    ScriptingArrayPtr result = ScriptingNewArray(klass, count);
    for (int i = 0; i < count; ++i)
        ScriptingArraySetObject(result, i, kept[i]);
    if (buffer != stackBuffer)
        KEMRA_FREE(kMemTempAlloc, buffer);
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
    // A negative delay counts as none. With a positive one the behaviours stay enabled while the
    // object waits.
    if (delaySeconds <= 0.0f)
    {
        DisableBehaviour(object);
        if (object->IsDerivedFromClassID(GameObject::kClassID))
        {
            GameObject& gameObject = static_cast<GameObject&>(*object);
            DisableBehavioursOfGameObject(gameObject);
            // Only the direct children: deeper ones go with the hierarchy's destruction.
            Transform* transform = gameObject.QueryTransform();
            // The transform is tested in the loop condition, so a game object without one simply
            // has no children to visit.
            for (int i = 0; transform != nullptr && i < transform->GetChildrenCount(); ++i)
                DisableBehavioursOfGameObject(transform->GetChild(i).GetGameObject());
        }
    }
    DestroyObjectDelayed(object, delaySeconds);
}

void DisableBehavioursOfGameObject(GameObject& gameObject)
{
    // The count is read again on each pass, so the index stays in range if a setter changes the
    // component list.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        DisableBehaviour(gameObject.GetComponentPtrAtIndex(i));
}

Behaviour* DynamicCastToBehaviour(int32_t instanceID)
{
    ::Object* object = DereferenceInstanceID(instanceID);
    // static_cast checks nothing at run time, so the class test has to come first.
    return object != nullptr && object->IsDerivedFromClassID(Behaviour::kClassID) ? static_cast<Behaviour*>(object)
                                                                                  : nullptr;
}

void DestroyObjectImmediateFromScript(::Object* object)
{
    // Unlike DestroyObjectFromScript this neither asks whether the world is playing nor disables
    // behaviours first.
    if (object != nullptr)
        DestroyObjectImmediate(object, false);
}
