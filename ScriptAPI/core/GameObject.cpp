#include "ScriptAPI/core/GameObject.h"

#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
using namespace covane;

void GameObject::Internal_CreateGameObject(GameObject* mono, String* name)
{
    static InternalCallSlot<void(covane::Object*, String*)> s_Native;
    s_Native.Get("KemraEngine.GameObject::Internal_CreateGameObject(KemraEngine.GameObject,System.String)")(mono, name);
}

GameObject* GameObject::New(String* name)
{
    static Class* klass = ClassFromFullName(kScriptTypeName);
    GameObject* created = static_cast<GameObject*>(NewObject(klass));
    created->Construct(name);
    return created;
}

Component* GameObject::GetComponent(TypeObject* type)
{
    static InternalCallSlot<covane::Object*(covane::Object*, covane::Object*)> s_Native;
    return static_cast<Component*>(s_Native.Get("KemraEngine.GameObject::GetComponent(System.Type)")(this, type));
}

void GameObject::GetComponentFastPath(TypeObject* type, void* oneFurtherThanResultValue)
{
    static InternalCallSlot<void(covane::Object*, covane::Object*, void*)> s_Native;
    s_Native.Get("KemraEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)")(
        this, type, oneFurtherThanResultValue);
}

Component* GameObject::GetComponentByName(String* type)
{
    static InternalCallSlot<covane::Object*(covane::Object*, String*)> s_Native;
    return static_cast<Component*>(s_Native.Get("KemraEngine.GameObject::GetComponentByName(System.String)")(this, type));
}

Component* GameObject::GetComponentInChildren(TypeObject* type, bool includeInactive)
{
    static InternalCallSlot<covane::Object*(covane::Object*, covane::Object*, bool)> s_Native;
    return static_cast<Component*>(s_Native.Get(
        "KemraEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)")(this, type, includeInactive));
}

Component* GameObject::GetComponentInParent(TypeObject* type)
{
    static InternalCallSlot<covane::Object*(covane::Object*, covane::Object*)> s_Native;
    return static_cast<Component*>(
        s_Native.Get("KemraEngine.GameObject::GetComponentInParent(System.Type)")(this, type));
}

Array* GameObject::GetComponentsInternal(TypeObject* type, bool useSearchTypeAsArrayReturnType, bool recursive,
    bool includeInactive, bool reverse, covane::Object* resultList)
{
    static InternalCallSlot<covane::Object*(covane::Object*, covane::Object*, bool, bool, bool, bool, covane::Object*)>
        s_Native;
    return static_cast<Array*>(s_Native.Get("KemraEngine.GameObject::GetComponentsInternal(System.Type,"
                                            "System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object)")(
        this, type, useSearchTypeAsArrayReturnType, recursive, includeInactive, reverse, resultList));
}

Array* GameObject::GetComponents(TypeObject* type)
{
    return static_cast<Array*>(
        CastToClass(GetComponentsInternal(type, false, false, true, false, nullptr), "KemraEngine.Component[]"));
}

Array* GameObject::GetComponentsInChildren(TypeObject* type, bool includeInactive)
{
    return static_cast<Array*>(CastToClass(
        GetComponentsInternal(type, false, true, includeInactive, false, nullptr), "KemraEngine.Component[]"));
}

Array* GameObject::GetComponentsInParent(TypeObject* type, bool includeInactive)
{
    return static_cast<Array*>(CastToClass(
        GetComponentsInternal(type, false, true, includeInactive, true, nullptr), "KemraEngine.Component[]"));
}

Component* GameObject::get_transform()
{
    static InternalCallSlot<covane::Object*(covane::Object*)> s_Native;
    return static_cast<Component*>(s_Native.Get("KemraEngine.GameObject::get_transform()")(this));
}

int32_t GameObject::get_layer()
{
    static InternalCallSlot<int32_t(covane::Object*)> s_Native;
    return s_Native.Get("KemraEngine.GameObject::get_layer()")(this);
}

void GameObject::set_layer(int32_t value)
{
    static InternalCallSlot<void(covane::Object*, int32_t)> s_Native;
    s_Native.Get("KemraEngine.GameObject::set_layer(System.Int32)")(this, value);
}

bool GameObject::get_active()
{
    static InternalCallSlot<bool(covane::Object*)> s_Native;
    return s_Native.Get("KemraEngine.GameObject::get_active()")(this);
}

void GameObject::set_active(bool value)
{
    static InternalCallSlot<void(covane::Object*, bool)> s_Native;
    s_Native.Get("KemraEngine.GameObject::set_active(System.Boolean)")(this, value);
}

void GameObject::SetActiveRecursively(bool state)
{
    static InternalCallSlot<void(covane::Object*, bool)> s_Native;
    s_Native.Get("KemraEngine.GameObject::SetActiveRecursively(System.Boolean)")(this, state);
}

String* GameObject::get_tag()
{
    static InternalCallSlot<String*(covane::Object*)> s_Native;
    return s_Native.Get("KemraEngine.GameObject::get_tag()")(this);
}

void GameObject::set_tag(String* value)
{
    static InternalCallSlot<void(covane::Object*, String*)> s_Native;
    s_Native.Get("KemraEngine.GameObject::set_tag(System.String)")(this, value);
}

void GameObject::SendMessage(String* methodName, covane::Object* value, SendMessageOptions options)
{
    static InternalCallSlot<void(covane::Object*, String*, covane::Object*, int32_t)> s_Native;
    s_Native.Get("KemraEngine.GameObject::SendMessage(System.String,System.Object,KemraEngine.SendMessageOptions)")(
        this, methodName, value, static_cast<int32_t>(options));
}

void GameObject::BroadcastMessage(String* methodName, covane::Object* parameter, SendMessageOptions options)
{
    static InternalCallSlot<void(covane::Object*, String*, covane::Object*, int32_t)> s_Native;
    s_Native.Get("KemraEngine.GameObject::BroadcastMessage(System.String,System.Object,KemraEngine.SendMessageOptions)")(
        this, methodName, parameter, static_cast<int32_t>(options));
}

Component* GameObject::Internal_AddComponentWithType(TypeObject* componentType)
{
    static InternalCallSlot<covane::Object*(covane::Object*, covane::Object*)> s_Native;
    return static_cast<Component*>(
        s_Native.Get("KemraEngine.GameObject::Internal_AddComponentWithType(System.Type)")(this, componentType));
}

GameObject* GameObject::Find(String* name)
{
    static InternalCallSlot<covane::Object*(String*)> s_Native;
    return static_cast<GameObject*>(s_Native.Get("KemraEngine.GameObject::Find(System.String)")(name));
}

namespace
{
constexpr uint32_t kPublic = kMethodPublic;
constexpr MethodDef kGameObjectMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &GameObject::Construct, kPublic),
    COVANE_METHOD_NAMED(".ctor", &GameObject::ConstructUnnamed, kPublic),
    COVANE_METHOD(GameObject, Internal_CreateGameObject, kMethodPrivate),
    COVANE_METHOD_NAMED("GetComponent",
        static_cast<Component* (GameObject::*)(TypeObject*)>(&GameObject::GetComponent), kPublic),
    COVANE_METHOD_NAMED("GetComponent", &GameObject::GetComponentNamed, kPublic),
    COVANE_METHOD(GameObject, GetComponentFastPath, kMethodPrivate),
    COVANE_METHOD(GameObject, GetComponentByName, kMethodPrivate),
    COVANE_METHOD_NAMED("GetComponentInChildren",
        static_cast<Component* (GameObject::*)(TypeObject*, bool)>(&GameObject::GetComponentInChildren), kPublic),
    COVANE_METHOD_NAMED("GetComponentInChildren", &GameObject::GetComponentInChildrenActive, kPublic),
    COVANE_METHOD_NAMED("GetComponentInParent",
        static_cast<Component* (GameObject::*)(TypeObject*)>(&GameObject::GetComponentInParent), kPublic),
    COVANE_METHOD(GameObject, GetComponentsInternal, kMethodPrivate),
    COVANE_METHOD_NAMED("GetComponents", static_cast<Array* (GameObject::*)(TypeObject*)>(&GameObject::GetComponents),
        kPublic),
    COVANE_METHOD_NAMED("GetComponentsInChildren",
        static_cast<Array* (GameObject::*)(TypeObject*, bool)>(&GameObject::GetComponentsInChildren), kPublic),
    COVANE_METHOD_NAMED("GetComponentsInParent",
        static_cast<Array* (GameObject::*)(TypeObject*, bool)>(&GameObject::GetComponentsInParent), kPublic),
    COVANE_METHOD(GameObject, get_transform, kPublic),
    COVANE_METHOD(GameObject, get_layer, kPublic),
    COVANE_METHOD(GameObject, set_layer, kPublic),
    COVANE_METHOD(GameObject, get_active, kPublic),
    COVANE_METHOD(GameObject, set_active, kPublic),
    COVANE_METHOD(GameObject, SetActiveRecursively, kPublic),
    COVANE_METHOD(GameObject, get_tag, kPublic),
    COVANE_METHOD(GameObject, set_tag, kPublic),
    COVANE_METHOD(GameObject, get_gameObject, kPublic),
    COVANE_METHOD(GameObject, SendMessage, kPublic),
    COVANE_METHOD_NAMED("SendMessage", &GameObject::SendMessageWithOptions, kPublic),
    COVANE_METHOD(GameObject, BroadcastMessage, kPublic),
    COVANE_METHOD_NAMED("BroadcastMessage", &GameObject::BroadcastMessageNamed, kPublic),
    COVANE_METHOD_NAMED("BroadcastMessage", &GameObject::BroadcastMessageWithOptions, kPublic),
    COVANE_METHOD(GameObject, Internal_AddComponentWithType, kMethodPrivate),
    COVANE_METHOD_NAMED("AddComponent",
        static_cast<Component* (GameObject::*)(TypeObject*)>(&GameObject::AddComponent), kPublic),
    COVANE_METHOD(GameObject, Find, kPublic),
};
KEMRA_ENGINE_CLASS(GameObject, WithMethods(DeclareEngineClass("KemraEngine", "GameObject", "KemraEngine.Object",
    kTypePublic | kTypeSealed, sizeof(GameObject)), kGameObjectMethods))
}
}
