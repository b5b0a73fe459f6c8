/*
 * Connects script objects to coroutines, resources, text assets and asynchronous operations.
 * Coroutine and operation handles keep a native address in the field after the object header;
 * releasing a handle clears that field. An operation gets its handle from NewScriptAsyncOperation,
 * is reached through GetRef by the accessors, and is let go by the destroy native, after which the
 * accessors raise. Resource loading works on paths instead: it walks the entries stored under a
 * path until one fits the requested type.
 */
#include "artifacts/generated/common/runtime/KemraEngineAssetBindings.h"

#include <cstring>
#include <vector>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingComponentQueries.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectQueries.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TextAsset.h"
#include "Runtime/Player/Managers/AssetBundleLoadFromAsyncOperation.h"
#include "Runtime/Player/Managers/AssetBundleRequest.h"
#include "Runtime/Player/Managers/ResourceManager.h"
#include "Runtime/Serialize/LoadOperationHooks.h"
#include "Runtime/Serialize/UnloadUnusedAssetsOperation.h"

// Does nothing for a null handle or one already released, so a second release of the same handle
// doesn't clean up the record twice.
void Coroutine_CUSTOM_ReleaseCoroutine(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // The handle's one field, right after the header: the record's address.
    Coroutine** field = reinterpret_cast<Coroutine**>(reinterpret_cast<char*>(self) + covane::kObjectHeaderSize);
    // The address is copied out first because the field is cleared before the cleanup, which still
    // needs the record.
    Coroutine* record = *field;
    if (record == nullptr)
        return;
    // A released handle no longer names its record, which a running
    // coroutine keeps only until it ends: members given it see null.
    *field = nullptr;
    Coroutine::CleanupCoroutine(record);
}

float AnimationClip_get_length(ScriptingObjectPtr self)
{
    return ScriptingObjectToNative<AnimationClip>(self)->GetLength();
}

namespace
{
// The handle field of a script AsyncOperation, right after the header.
::AsyncOperation** HandleField(ScriptingObjectPtr self)
{
    // Only computes an address and doesn't test self, so callers must already know it is not null:
    // they test it themselves or go through GetRef first.
    return reinterpret_cast<::AsyncOperation**>(reinterpret_cast<char*>(self) + covane::kObjectHeaderSize);
}

::AsyncOperation& GetRef(ScriptingObjectPtr self)
{
    ::AsyncOperation* operation = GetScriptAsyncOperationHandle(self);
    // A null script object and a handle whose operation was released raise the same exception. The
    // raise must not return, since the reference is formed right after it.
    if (operation == nullptr)
        RaiseNullExceptionFormat("GetRef");
    return *operation;
}

// Narrows the operation to the kind an accessor needs. The cast is checked, so a handle that holds
// another kind, such as an unload operation given to an asset bundle accessor, raises just like an
// empty handle.
template<class T>
T& GetRefAs(ScriptingObjectPtr self)
{
    T* operation = dynamic_cast<T*>(&GetRef(self));
    if (operation == nullptr)
        RaiseNullExceptionFormat("GetRef");
    return *operation;
}

// The script object of an engine object; script components and scriptable
// objects have theirs with their instance.
ScriptingObjectPtr ScriptObjectOf(::Object& object)
{
    // The cached object must win: for a script component it is the live instance, with the fields
    // the script has set.
    if (ScriptingObjectPtr cached = object.GetCachedScriptingObject())
        return cached;
    return ScriptingObjectFromNative(&object);
}

// Procedural materials loaded with a resource are generated before it is
// handed out, when the player has that system.
void WaitForProceduralMaterials()
{
    // Blocks the calling thread until the system is idle, so it ends only if the updates finish
    // the pending work.
    while (IsSubstanceSystemBusy())
        UpdateSubstanceSystem(false);
}

// Returns the first entry under the path that fits, in container order. An entry fits if its own
// script class does or, for a game object, if it carries a component of the type. A prefab asked
// for by a component type thus yields that component, while one asked for as a game object yields
// itself.
ScriptingObjectPtr FindResource(const EngineString& path, ScriptingObjectPtr type, ScriptingClassPtr klass)
{
    ResourceManager* resources = GetResourceManager();
    if (resources == nullptr)
        return nullptr;
    const ResourceManager::Range range = resources->FindResourcesByPath(path.c_str());
    for (ResourceManager::Container::const_iterator entry = range.first; entry != range.second; ++entry)
    {
        ::Object* object = entry->second.Dereference();
        // An entry whose object can't be obtained is passed over, so a later one under the same
        // path can still match.
        if (object == nullptr)
            continue;
        // Runs before the type test, so the dependencies of entries that turn out not to fit are
        // preloaded as well.
        resources->PreloadDependencies(object->GetInstanceID());
        ScriptingObjectPtr script = ScriptObjectOf(*object);
        if (script != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(script), klass))
            return script;
        if (Kemra::GameObject* gameObject = dynamic_cast<Kemra::GameObject*>(object))
        {
            GetComponentsArgs args;
            args.gameObject = gameObject;
            args.type = type;
            // The result is used as one component and not as an array, so the query must be a
            // single one.
            args.single = true;
            // Components on inactive game objects count too; otherwise a prefab saved inactive
            // would not be found by its component type.
            args.includeInactive = true;
            args.useSearchType = true;
            if (ScriptingObjectPtr component = GetComponentsImplementation(args))
                return component;
        }
    }
    return nullptr;
}

// Keeps positions: a null entry stays as a null element, so the array is as long as the list and
// the indices agree.
ScriptingArrayPtr ObjectsToScriptingArray(const std::vector<::Object*>& objects)
{
    // Class ID 0: the script class of every engine object.
    ScriptingArrayPtr array =
        ScriptingNewArray(GetScriptingClassForClassID(0), static_cast<int>(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i)
        covane::ArraySetObject(array, i, objects[i] != nullptr ? ScriptObjectOf(*objects[i]) : nullptr);
    return array;
}
}

// Prefers the class the scripting manager already holds. The lookup by name serves when there is
// no manager or it has no byte class.
ScriptingClassPtr ByteClass()
{
    ScriptingManager* manager = GetScriptingManager();
    if (manager != nullptr && manager->GetCoreClasses().byte != nullptr)
        return manager->GetCoreClasses().byte;
    return ScriptingClassFromName(ScriptingGetCorlib(), "System", "Byte");
}

::AsyncOperation* GetScriptAsyncOperationHandle(ScriptingObjectPtr self)
{
    return self != nullptr ? *HandleField(self) : nullptr;
}

// Takes over the caller's reference to the operation. On success the script object holds it until
// AsyncOperation_CUSTOM_InternalDestroy; if the script object can't be made, it is released here
// and null is returned. Callers must not release it in either case.
ScriptingObjectPtr NewScriptAsyncOperation(ScriptingClassPtr klass, ::AsyncOperation* operation)
{
    ScriptingObjectPtr script = ScriptingNewObject(klass);
    if (script == nullptr)
    {
        operation->Release();
        return nullptr;
    }
    *HandleField(script) = operation;
    return script;
}

ScriptingObjectPtr Resources_CUSTOM_Load(ScriptingStringPtr path, ScriptingObjectPtr systemTypeInstance)
{
    // Tested before the type is resolved to a class, so a missing type raises whatever the path
    // is.
    if (systemTypeInstance == nullptr)
        RaiseNullExceptionFormat("(null)");
    ScriptingClassPtr klass = ScriptingClassFromReflectionType(systemTypeInstance);
    EngineString resourcePath;
    ScriptingStringToUTF8(resourcePath, path);
    // Both separators lead to the same resource: "UI\Panel" is looked up as "UI/Panel". Replacing
    // single bytes can't damage other characters, since UTF-8 never uses the backslash byte inside
    // a longer sequence.
    for (char& c : resourcePath)
    {
        if (c == '\\')
            c = '/';
    }
    ScriptingObjectPtr found = FindResource(resourcePath, systemTypeInstance, klass);
    // Has to come after the lookup, which may load procedural materials, and before the result is
    // handed to the script. It also runs when nothing was found.
    WaitForProceduralMaterials();
    return found;
}

ScriptingArrayPtr Resources_CUSTOM_FindObjectsOfTypeAll(ScriptingObjectPtr type)
{
    return FindAllObjectsOfType(type, kFindAllObjects);
}

ScriptingObjectPtr Resources_CUSTOM_UnloadUnusedAssets()
{
    // Script references always take part: what scripts hold stays loaded.
    return NewScriptAsyncOperation(GetCommonScriptingClasses().asyncOperation, UnloadUnusedAssetsOperation::Create(true));
}

ScriptingStringPtr TextAsset_Get_Custom_PropText(ScriptingObjectPtr self)
{
    return ScriptingStringNew(ScriptingObjectToNative<TextAsset>(self)->GetScript().c_str());
}

ScriptingArrayPtr TextAsset_Get_Custom_PropBytes(ScriptingObjectPtr self)
{
    const EngineString& script = ScriptingObjectToNative<TextAsset>(self)->GetScript();
    // The length is the stored size and not the distance to a terminator, so zero bytes inside the
    // asset are kept: "ab", NUL, "cd" gives five elements.
    ScriptingArrayPtr bytes = ScriptingNewArray(ByteClass(), static_cast<int>(script.size()));
    // An empty asset yields an array of length zero, and its element storage isn't touched.
    if (!script.empty())
        std::memcpy(covane::ArrayElements(bytes), script.data(), script.size());
    return bytes;
}

ScriptingObjectPtr AssetBundleCreateRequest_Get_Custom_PropAssetBundle(ScriptingObjectPtr self)
{
    AssetBundle* bundle = GetRefAs<AssetBundleLoadFromAsyncOperation>(self).GetAssetBundle();
    // A request that has no bundle to give answers null and doesn't raise; only a bad handle
    // raises.
    return bundle != nullptr ? ScriptObjectOf(*bundle) : nullptr;
}

void AssetBundleCreateRequest_CUSTOM_DisableCompatibilityChecks(ScriptingObjectPtr self)
{
    GetRefAs<AssetBundleLoadFromAsyncOperation>(self).SetPerformCompatibilityChecks(false);
}

ScriptingObjectPtr AssetBundleRequest_Get_Custom_PropAsset(ScriptingObjectPtr self)
{
    ::Object* asset = AssetBundleRequest::GetAsset(GetRefAs<AssetBundleRequest>(self));
    return asset != nullptr ? ScriptObjectOf(*asset) : nullptr;
}

ScriptingArrayPtr AssetBundleRequest_Get_Custom_PropAllAssets(ScriptingObjectPtr self)
{
    std::vector<::Object*> assets;
    // The handle is resolved before the list is filled, so a wrong or released request raises and
    // no array is made.
    AssetBundleRequest::GetAllAssets(GetRefAs<AssetBundleRequest>(self), assets);
    return ObjectsToScriptingArray(assets);
}

// The field is cleared before the release, so the handle never names an operation that may already
// be gone. A second destroy finds the empty field and raises through GetRef, unlike a repeated
// coroutine release, which returns quietly.
void AsyncOperation_CUSTOM_InternalDestroy(ScriptingObjectPtr self)
{
    ::AsyncOperation& operation = GetRef(self);
    *HandleField(self) = nullptr;
    operation.Release();
}

bool AsyncOperation_Get_Custom_PropIsDone(ScriptingObjectPtr self)
{
    return GetRef(self).IsDone();
}

float AsyncOperation_Get_Custom_PropProgress(ScriptingObjectPtr self)
{
    return GetRef(self).GetProgress();
}

int AsyncOperation_Get_Custom_PropPriority(ScriptingObjectPtr self)
{
    return GetRef(self).GetPriority();
}

void AsyncOperation_Set_Custom_PropPriority(ScriptingObjectPtr self, int priority)
{
    // A negative priority is reported and then taken as 0, so -3 still sets a priority. This
    // happens before the handle is checked: with a released handle the message is logged first and
    // the exception follows.
    if (priority < 0)
    {
        LogError("Priority can't be set to negative value");
        priority = 0;
    }
    GetRef(self).SetPriority(priority);
}

bool AsyncOperation_Get_Custom_PropAllowSceneActivation(ScriptingObjectPtr self)
{
    return GetRef(self).GetAllowSceneActivation();
}

void AsyncOperation_Set_Custom_PropAllowSceneActivation(ScriptingObjectPtr self, bool allow)
{
    GetRef(self).SetAllowSceneActivation(allow);
}
