/*
 * Implements the natives of the script base object: name, hide flags, existence, cloning,
 * destruction and searches by type. Functions that need a live object resolve it with
 * ScriptingObjectToNative, which raises otherwise. Text, DontDestroyOnLoad and immediate
 * destruction read the cached pointer instead and can carry on with null. Delayed destruction
 * passes on an instance ID rather than a pointer.
 */
#include "artifacts/generated/common/runtime/KemraEngineObjectBindings.h"

#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObjectQueries.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Serialize/PersistentManager.h"

ScriptingStringPtr Object_Get_Custom_PropName(ScriptingObjectPtr self)
{
    return ScriptingStringNew(ScriptingObjectToNative<Object>(self)->GetName());
}

void Object_Set_Custom_PropName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Resolved before the name is converted, so a null or destroyed object raises before any text
    // work.
    Object* object = ScriptingObjectToNative<Object>(self);
    EngineString text;
    ScriptingStringToUTF8(text, name);
    object->SetName(text.c_str());
}

int32_t Object_Get_Custom_PropHideFlags(ScriptingObjectPtr self)
{
    return ScriptingObjectToNative<Object>(self)->GetHideFlags();
}

void Object_Set_Custom_PropHideFlags(ScriptingObjectPtr self, int32_t flags)
{
    ScriptingObjectToNative<Object>(self)->SetHideFlags(flags);
}

bool Object_CUSTOM_DoesObjectWithInstanceIDExist(int32_t instanceID)
{
    // 0 is the ID of no numbered object, so neither the registry nor the persistent manager is
    // asked.
    if (instanceID == 0)
        return false;
    // Under the registry lock, released before the persistent manager takes
    // its own: loading takes them in that order.
    Object::LockRegistry();
    // Only the yes-or-no answer leaves the lock; the pointer itself could go stale once the
    // registry is unlocked.
    const bool live = Object::IDToPointer(instanceID) != nullptr;
    Object::UnlockRegistry();
    if (live)
        return true;
    // An object that is not in memory still counts as existing when the persistent manager reports
    // it available.
    PersistentManager* persistent = GetPersistentManagerPtr();
    return persistent != nullptr && persistent->IsObjectAvailable(instanceID);
}

ScriptingStringPtr Object_CUSTOM_ToString(ScriptingObjectPtr self)
{
    // A destroyed object must still yield text, so null goes on to GetObjectDisplayText instead of
    // raising.
    Object* object = static_cast<Object*>(ScriptingObjectGetCachedPtr(self));
    return ScriptingStringNew(GetObjectDisplayText(object).c_str());
}

void Object_CUSTOM_DontDestroyOnLoad(ScriptingObjectPtr target)
{
    Object* object = static_cast<Object*>(ScriptingObjectGetCachedPtr(target));
    // A target without a native object is ignored silently.
    if (object != nullptr)
        GetRuntimeSceneManager().DontDestroyOnLoad(*object);
}

ScriptingObjectPtr Object_CUSTOM_Internal_CloneSingle(ScriptingObjectPtr data)
{
    return ScriptingObjectFromNative(CloneObject(*ScriptingObjectToNative<Object>(data)));
}

ScriptingObjectPtr Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObjectPtr data, Vector3f* position,
    Quaternionf* rotation)
{
    Object& source = *ScriptingObjectToNative<Object>(data);
    // Position and rotation are dereferenced unchecked, so both pointers must be valid.
    return ScriptingObjectFromNative(InstantiateObject(source, *position, *rotation));
}

void Object_CUSTOM_DestroyImmediate(ScriptingObjectPtr target, bool)
{
    DestroyObjectImmediateFromScript(static_cast<Object*>(ScriptingObjectGetCachedPtr(target)));
}

void Object_CUSTOM_Destroy(ScriptingObjectPtr target, float delaySeconds)
{
    DestroyObjectFromScript(ScriptingObjectGetInstanceID(target), delaySeconds);
}

void Object_CUSTOM_DestroyObject(ScriptingObjectPtr target, float delaySeconds)
{
    // Behaves exactly as Destroy does, including the delay in seconds.
    DestroyObjectFromScript(ScriptingObjectGetInstanceID(target), delaySeconds);
}

ScriptingArrayPtr Object_CUSTOM_FindObjectsOfType(ScriptingObjectPtr type)
{
    return FindAllObjectsOfType(type, kFindSceneObjects);
}

ScriptingArrayPtr Object_CUSTOM_FindSceneObjectsOfType(ScriptingObjectPtr type)
{
    // The same search as FindObjectsOfType; only the variant including assets passes a different
    // flag.
    return FindAllObjectsOfType(type, kFindSceneObjects);
}

ScriptingArrayPtr Object_CUSTOM_FindObjectsOfTypeIncludingAssets(ScriptingObjectPtr type)
{
    return FindAllObjectsOfType(type, kFindObjectsIncludingAssets);
}
