/*
 * Turns script calls on components, behaviours and game objects into calls on the native objects
 * behind them. Apart from creating a game object and finding one by path, a native first resolves
 * its script receiver, then acts on the native object or describes a search in a GetComponentsArgs
 * and hands it to GetComponentsImplementation. Component natives for queries and messages step
 * over to the owning game object, so they end in the same helpers as the GameObject ones. Nothing
 * is kept here between calls; results go back as script wrappers, plain values or, on the fast
 * path, through a caller-supplied address.
 */
#include "artifacts/generated/common/runtime/KemraEngineComponentBindings.h"

#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingComponentQueries.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"

ScriptingObjectPtr Component_Get_Custom_PropGameObject(ScriptingObjectPtr self)
{
    // No attachment check here, unlike the transform getter: an unattached component passes a null
    // pointer on, and the script side gets null rather than an exception.
    return ScriptingObjectFromNative(ScriptingObjectToNative<Kemra::Component>(self)->GetGameObjectPtr());
}

ScriptingObjectPtr Component_Get_Custom_PropTransform(ScriptingObjectPtr self)
{
    Kemra::GameObject* gameObject = ScriptingObjectToNative<Kemra::Component>(self)->GetGameObjectPtr();
    // QueryTransform is called through this pointer below, so an unattached component has to be
    // stopped first.
    if (gameObject == nullptr)
        RaiseKemraException("The component is not attached to any game object!");
    return ScriptingObjectFromNative(gameObject->QueryTransform());
}

bool Component_CUSTOM_CompareTag(ScriptingObjectPtr self, ScriptingStringPtr tag)
{
    Kemra::GameObject* gameObject = ScriptingObjectToNative<Kemra::Component>(self)->GetGameObjectPtr();
    // Tested before the tag text is looked up, so for an unattached component with a bad tag name
    // the receiver's error is the one raised.
    if (gameObject == nullptr)
        RaiseNullException(self);
    // Tags are compared as numbers. The name is translated first, so an undefined name raises
    // instead of comparing as false.
    return gameObject->GetTag() == StringToTagFromScript(tag);
}

namespace
{
// The receiver's game object; a null or destroyed component raises.
Kemra::GameObject& GameObjectOfComponent(ScriptingObjectPtr self)
{
    // ScriptingObjectToNative deals with a null or destroyed receiver; the check below covers the
    // remaining case, a live component that no game object owns. Callers can therefore use the
    // returned reference without a test.
    Kemra::GameObject* gameObject = ScriptingObjectToNative<Kemra::Component>(self)->GetGameObjectPtr();
    if (gameObject == nullptr)
        RaiseNullException(self);
    return *gameObject;
}

void StoreFastPathResult(void* endAddress, ScriptingObjectPtr result)
{
    // The caller passes the address just past its result slot, so index -1 is the slot itself.
    // With 8-byte pointers, an end address of 0x1008 stores at 0x1000.
    static_cast<ScriptingObjectPtr*>(endAddress)[-1] = result;
}

// Shared by the Component and GameObject fast paths, so the receiver may be either kind. Whatever
// is not a game object is cast to a component without a further check; callers must pass no other
// class.
void FastPath(::Object* receiver, ScriptingObjectPtr self, ScriptingObjectPtr type, void* endAddress)
{
    Kemra::GameObject* gameObject = nullptr;
    if (receiver != nullptr && receiver->IsDerivedFromClassID(Kemra::GameObject::kClassID))
        gameObject = static_cast<Kemra::GameObject*>(receiver);
    else if (receiver != nullptr)
        gameObject = static_cast<Kemra::Component*>(receiver)->GetGameObjectPtr();
    if (gameObject == nullptr)
    {
        // The slot is written before the raise, which does not come back here; otherwise the
        // caller's slot would keep its earlier content.
        StoreFastPathResult(endAddress, nullptr);
        RaiseNullException(self);
    }
    StoreFastPathResult(endAddress, GetComponentByType(*gameObject, type));
}

// Used for component names, while the message natives pass their script string on unconverted. The
// text is returned by value, and a caller's c_str() on it stays valid only until the end of the
// full expression, which covers the call it is an argument of.
EngineString MessageName(ScriptingStringPtr name)
{
    EngineString text;
    ScriptingStringToUTF8(text, name);
    return text;
}
}

void Component_CUSTOM_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* endAddress)
{
    // Takes the cached pointer rather than ScriptingObjectToNative, which would raise at once:
    // FastPath has to see the null itself to clear the slot first.
    FastPath(static_cast<::Object*>(ScriptingObjectGetCachedPtr(self)), self, type, endAddress);
}

ScriptingObjectPtr Component_CUSTOM_GetComponent(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Kemra::GameObject& gameObject = GameObjectOfComponent(self);
    return GetComponentByName(gameObject, MessageName(name).c_str());
}

void Component_CUSTOM_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
    ScriptingObjectPtr list)
{
    GetComponentsArgs args;
    args.gameObject = &GameObjectOfComponent(self);
    args.type = type;
    // With a list given, the matches go into it, so the return value of the query is not needed.
    args.resultList = list;
    args.includeInactive = true;
    GetComponentsImplementation(args);
}

void Component_CUSTOM_SendMessageUpwards(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value,
    int32_t)
{
    SendMessageUpwardsFromScript(GameObjectOfComponent(self), name, value);
}

void Component_CUSTOM_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value, int32_t)
{
    SendMessageFromScript(GameObjectOfComponent(self), name, value);
}

void Component_CUSTOM_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value,
    int32_t)
{
    BroadcastMessageFromScript(GameObjectOfComponent(self), name, value);
}

bool Behaviour_Get_Custom_PropEnabled(ScriptingObjectPtr self)
{
    return ScriptingObjectToNative<Behaviour>(self)->GetEnabled();
}

void Behaviour_Set_Custom_PropEnabled(ScriptingObjectPtr self, bool value)
{
    ScriptingObjectToNative<Behaviour>(self)->SetEnabled(value);
}

void GameObject_CUSTOM_Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Only a null name keeps this default; an empty but non-null string goes through the
    // conversion like any other name.
    EngineString text = "New Game Object";
    if (!IsNullScriptingString(name))
        ScriptingStringToUTF8(text, name);
    // The script object already exists, so the new native object is tied to it instead of getting
    // a wrapper of its own.
    BindScriptObjectToNative(self, CreateGameObjectWithTransform(text.c_str()));
}

ScriptingObjectPtr GameObject_Get_Custom_PropTransform(ScriptingObjectPtr self)
{
    return ScriptingObjectFromNative(ScriptingObjectToNative<Kemra::GameObject>(self)->QueryTransform());
}

int32_t GameObject_Get_Custom_PropLayer(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(ScriptingObjectToNative<Kemra::GameObject>(self)->GetLayer());
}

void GameObject_Set_Custom_PropLayer(ScriptingObjectPtr self, int32_t layer)
{
    // Negative layers read as large ones, which the engine refuses.
    ScriptingObjectToNative<Kemra::GameObject>(self)->SetLayer(static_cast<uint32_t>(layer));
}

bool GameObject_Get_Custom_PropActive(ScriptingObjectPtr self)
{
    // Not the mirror of the setter, which changes the object's own flag: after setting true below
    // an inactive parent, this still returns false.
    return ScriptingObjectToNative<Kemra::GameObject>(self)->IsActiveInHierarchy();
}

void GameObject_Set_Custom_PropActive(ScriptingObjectPtr self, bool value)
{
    ScriptingObjectToNative<Kemra::GameObject>(self)->SetActive(value);
}

void GameObject_CUSTOM_SetActiveRecursively(ScriptingObjectPtr self, bool state)
{
    ScriptingObjectToNative<Kemra::GameObject>(self)->SetActiveRecursively(state);
}

ScriptingStringPtr GameObject_Get_Custom_PropTag(ScriptingObjectPtr self)
{
    const EngineString& name = GetTagManager().TagToString(ScriptingObjectToNative<Kemra::GameObject>(self)->GetTag());
    // An empty name is how a tag number without an entry shows itself, so it becomes an exception
    // rather than an empty string for the script.
    if (name.empty())
        RaiseKemraException("GameObject has undefined tag!");
    return ScriptingStringNew(name.c_str());
}

void GameObject_Set_Custom_PropTag(ScriptingObjectPtr self, ScriptingStringPtr tag)
{
    // The receiver is resolved before the tag name, so its error comes first. A null or undefined
    // name raises during the lookup, and the old tag then stays.
    Kemra::GameObject* gameObject = ScriptingObjectToNative<Kemra::GameObject>(self);
    gameObject->SetTag(static_cast<uint16_t>(StringToTagFromScript(tag)));
}

ScriptingObjectPtr GameObject_CUSTOM_Find(ScriptingStringPtr path)
{
    EngineString text;
    ScriptingStringToUTF8(text, path);
    Transform* found = FindGameObjectByPath(text.c_str());
    // The search yields a transform, but scripts expect the game object that owns it. A path
    // without a match gives null, not an exception.
    return found != nullptr ? ScriptingObjectFromNative(found->GetGameObjectPtr()) : nullptr;
}

ScriptingObjectPtr GameObject_CUSTOM_GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    GetComponentsArgs args;
    args.gameObject = ScriptingObjectToNative<Kemra::GameObject>(self);
    args.type = type;
    // Asks for the first match alone, so the result is one component's wrapper and not an array.
    args.single = true;
    args.includeInactive = true;
    args.useSearchType = true;
    return GetComponentsImplementation(args);
}

void GameObject_CUSTOM_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* endAddress)
{
    FastPath(static_cast<::Object*>(ScriptingObjectGetCachedPtr(self)), self, type, endAddress);
}

ScriptingObjectPtr GameObject_CUSTOM_GetComponentByName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Kemra::GameObject& gameObject = *ScriptingObjectToNative<Kemra::GameObject>(self);
    return GetComponentByName(gameObject, MessageName(name).c_str());
}

ScriptingObjectPtr GameObject_CUSTOM_GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type,
    bool includeInactive)
{
    GetComponentsArgs args;
    args.gameObject = ScriptingObjectToNative<Kemra::GameObject>(self);
    args.type = type;
    args.recursive = true;
    args.single = true;
    // The caller's choice decides whether inactive descendants count, whereas the single-object
    // query above admits inactive objects unconditionally.
    args.includeInactive = includeInactive;
    args.useSearchType = true;
    return GetComponentsImplementation(args);
}

ScriptingObjectPtr GameObject_CUSTOM_GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    GetComponentsArgs args;
    args.gameObject = ScriptingObjectToNative<Kemra::GameObject>(self);
    args.type = type;
    args.recursive = true;
    args.single = true;
    // Turns the recursive walk towards the ancestors. The inactive flag is not set here, because
    // this search matches active objects only.
    args.upward = true;
    args.useSearchType = true;
    return GetComponentsImplementation(args);
}

ScriptingObjectPtr GameObject_CUSTOM_GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
    bool useSearchTypeAsArrayReturnType, bool recursive, bool includeInactive, bool reverse, ScriptingObjectPtr list)
{
    GetComponentsArgs args;
    args.gameObject = ScriptingObjectToNative<Kemra::GameObject>(self);
    args.type = type;
    // Chooses the form of the result: with a list, the matches are put there and null comes back;
    // with null, a new array is returned.
    args.resultList = list;
    args.recursive = recursive;
    args.includeInactive = includeInactive;
    // The script's reverse flag is the upward direction, so recursive and reverse together search
    // the ancestors, and recursive alone the children.
    args.upward = reverse;
    args.useSearchType = useSearchTypeAsArrayReturnType;
    return GetComponentsImplementation(args);
}

void GameObject_CUSTOM_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value, int32_t)
{
    SendMessageFromScript(*ScriptingObjectToNative<Kemra::GameObject>(self), name, value);
}

void GameObject_CUSTOM_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value,
    int32_t)
{
    BroadcastMessageFromScript(*ScriptingObjectToNative<Kemra::GameObject>(self), name, value);
}

ScriptingObjectPtr GameObject_CUSTOM_Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    // A refused component is reported by a null result and a log line, so callers must test the
    // result.
    return AddComponentFromScript(*ScriptingObjectToNative<Kemra::GameObject>(self), type);
}
