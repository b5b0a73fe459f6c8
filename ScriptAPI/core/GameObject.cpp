/*
 * Carries the members of the script class GameObject over to the engine. Most bodies hand their
 * arguments to an engine function picked by its full script signature, with the C++ function type
 * written next to that text. The three public array queries share one engine call,
 * GetComponentsInternal, and differ in the flags they pass. The method table and class declaration
 * at the end make the same members known to the script runtime under their script names.
 */
#include "ScriptAPI/core/GameObject.h"

#include "Runtime/Mono/ScriptingBindings.h"

namespace KemraEngine
{
using namespace covane;

// Static, so the script object to bind travels as an explicit first argument. Both constructors
// end up here; the unnamed one passes a null name.
void GameObject::Internal_CreateGameObject(GameObject* mono, String* name)
{
    // The signature text and the C++ function type describe one function twice, so a parameter
    // changed in one must change in the other. The compiler checks the arguments against the
    // function type, but cannot compare that type with the text.
    KEMRA_INTERNAL_CALL("KemraEngine.GameObject::Internal_CreateGameObject(KemraEngine.GameObject,System.String)",
        void(covane::Object*, String*))(mono, name);
}

// Does allocation and construction as two steps. Construct has to run before the object is handed
// out, because it is the step that asks the engine for the object behind it.
GameObject* GameObject::New(String* name)
{
    // A function-local static, so the lookup by name happens on the first call and later calls
    // reuse the class.
    static Class* klass = ClassFromFullName(kScriptTypeName);
    GameObject* created = static_cast<GameObject*>(NewObject(klass));
    created->Construct(name);
    return created;
}

Component* GameObject::GetComponent(TypeObject* type)
{
    // The engine function is typed as returning a plain script object. The static_cast does no
    // run-time check and relies on the engine answering with a component or null.
    return static_cast<Component*>(KEMRA_INTERNAL_CALL("KemraEngine.GameObject::GetComponent(System.Type)",
        covane::Object*(covane::Object*, covane::Object*))(this, type));
}

// Returns nothing: the result arrives through memory. The caller passes the address just past the
// place for the result, as GetComponent<T> does with &slot.end before it reads slot.result.
void GameObject::GetComponentFastPath(TypeObject* type, void* oneFurtherThanResultValue)
{
    KEMRA_INTERNAL_CALL("KemraEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)",
        void(covane::Object*, covane::Object*, void*))(
        this, type, oneFurtherThanResultValue);
}

Component* GameObject::GetComponentByName(String* type)
{
    return static_cast<Component*>(KEMRA_INTERNAL_CALL("KemraEngine.GameObject::GetComponentByName(System.String)",
        covane::Object*(covane::Object*, String*))(this, type));
}

Component* GameObject::GetComponentInChildren(TypeObject* type, bool includeInactive)
{
    return static_cast<Component*>(KEMRA_INTERNAL_CALL(
        "KemraEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)",
        covane::Object*(covane::Object*, covane::Object*, bool))(this, type, includeInactive));
}

Component* GameObject::GetComponentInParent(TypeObject* type)
{
    return static_cast<Component*>(
        KEMRA_INTERNAL_CALL("KemraEngine.GameObject::GetComponentInParent(System.Type)",
            covane::Object*(covane::Object*, covane::Object*))(this, type));
}

// One engine query behind the array and list forms. A parent search is a recursive one with
// reverse set: GetComponentsInParent(type, true) arrives as (type, false, true, true, true,
// nullptr). Callers wanting an array pass a null resultList; those passing a list ignore the
// returned array.
Array* GameObject::GetComponentsInternal(TypeObject* type, bool useSearchTypeAsArrayReturnType, bool recursive,
    bool includeInactive, bool reverse, covane::Object* resultList)
{
    // Four bools stand side by side here, so swapping two of them still compiles and quietly
    // changes the query. Keep the order of the parameter list.
    return static_cast<Array*>(KEMRA_INTERNAL_CALL("KemraEngine.GameObject::GetComponentsInternal(System.Type,"
                                            "System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object)",
        covane::Object*(covane::Object*, covane::Object*, bool, bool, bool, bool, covane::Object*))(
        this, type, useSearchTypeAsArrayReturnType, recursive, includeInactive, reverse, resultList));
}

// Not recursive, so it stays on this object, and includeInactive is fixed to true.
Array* GameObject::GetComponents(TypeObject* type)
{
    // The first false asks for an array that is not typed by the search type, which is why the
    // result is cast to Component[]. The generic forms pass true there and skip this cast.
    return static_cast<Array*>(
        CastToClass(GetComponentsInternal(type, false, false, true, false, nullptr), "KemraEngine.Component[]"));
}

// Recursive with reverse false, which makes the search run down through the children.
Array* GameObject::GetComponentsInChildren(TypeObject* type, bool includeInactive)
{
    return static_cast<Array*>(CastToClass(
        GetComponentsInternal(type, false, true, includeInactive, false, nullptr), "KemraEngine.Component[]"));
}

// Differs from GetComponentsInChildren in one argument: reverse is true, which turns the recursive
// search towards the parents.
Array* GameObject::GetComponentsInParent(TypeObject* type, bool includeInactive)
{
    return static_cast<Array*>(CastToClass(
        GetComponentsInternal(type, false, true, includeInactive, true, nullptr), "KemraEngine.Component[]"));
}

// Typed as Component, so a caller that needs the members of a more specific class has to cast the
// result.
Component* GameObject::get_transform()
{
    return static_cast<Component*>(KEMRA_INTERNAL_CALL("KemraEngine.GameObject::get_transform()",
        covane::Object*(covane::Object*))(this));
}

int32_t GameObject::get_layer()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.GameObject::get_layer()", int32_t(covane::Object*))(this);
}

void GameObject::set_layer(int32_t value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.GameObject::set_layer(System.Int32)",
        void(covane::Object*, int32_t))(this, value);
}

bool GameObject::get_active()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.GameObject::get_active()", bool(covane::Object*))(this);
}

void GameObject::set_active(bool value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.GameObject::set_active(System.Boolean)",
        void(covane::Object*, bool))(this, value);
}

void GameObject::SetActiveRecursively(bool state)
{
    KEMRA_INTERNAL_CALL("KemraEngine.GameObject::SetActiveRecursively(System.Boolean)",
        void(covane::Object*, bool))(this, state);
}

String* GameObject::get_tag()
{
    // The function type already names String* as the result, so no cast is needed, unlike in the
    // component getters.
    return KEMRA_INTERNAL_CALL("KemraEngine.GameObject::get_tag()", String*(covane::Object*))(this);
}

void GameObject::set_tag(String* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.GameObject::set_tag(System.String)",
        void(covane::Object*, String*))(this, value);
}

// The two-argument script form comes through here as well, with a null value.
void GameObject::SendMessage(String* methodName, covane::Object* value, SendMessageOptions options)
{
    // The engine side takes the options as a 32-bit integer, hence the explicit conversion of the
    // enum; the signature text still names the enum type.
    KEMRA_INTERNAL_CALL("KemraEngine.GameObject::SendMessage(System.String,System.Object,KemraEngine.SendMessageOptions)",
        void(covane::Object*, String*, covane::Object*, int32_t))(
        this, methodName, value, static_cast<int32_t>(options));
}

void GameObject::BroadcastMessage(String* methodName, covane::Object* parameter, SendMessageOptions options)
{
    KEMRA_INTERNAL_CALL("KemraEngine.GameObject::BroadcastMessage(System.String,System.Object,KemraEngine.SendMessageOptions)",
        void(covane::Object*, String*, covane::Object*, int32_t))(
        this, methodName, parameter, static_cast<int32_t>(options));
}

// The component class is known here just as a run-time type object. AddComponent<T> adds the check
// that the result really is a T.
Component* GameObject::Internal_AddComponentWithType(TypeObject* componentType)
{
    return static_cast<Component*>(
        KEMRA_INTERNAL_CALL("KemraEngine.GameObject::Internal_AddComponentWithType(System.Type)",
            covane::Object*(covane::Object*, covane::Object*))(this, componentType));
}

// Static in script too, so no object is passed and the function type holds the name alone.
GameObject* GameObject::Find(String* name)
{
    return static_cast<GameObject*>(KEMRA_INTERNAL_CALL("KemraEngine.GameObject::Find(System.String)",
        covane::Object*(String*))(name));
}

namespace
{
constexpr uint32_t kPublic = kMethodPublic;
// Maps script names to C++ members. Script overloads that have distinct C++ names meet again here:
// GetComponent and GetComponentNamed are both registered as "GetComponent", told apart by their
// parameter types. The static_casts spell out the exact member signature; for names such as
// GetComponents, which also have template forms, a bare member pointer would not say which one is
// meant.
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
// Namespace and name together must give kScriptTypeName, since New finds the class by that text.
// Taking the size from the C++ struct keeps the declared instance size in step with its layout.
KEMRA_ENGINE_CLASS(GameObject, WithMethods(DeclareEngineClass("KemraEngine", "GameObject", "KemraEngine.Object",
    kTypePublic | kTypeSealed, sizeof(GameObject)), kGameObjectMethods))
}
}
