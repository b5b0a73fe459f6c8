/*
 * Declares the script GameObject and holds the typed templates C++ script code uses on it. The
 * templates turn T into a type object, call the untyped members, and give the result back as T or
 * as an array. The templates of Component are defined here too, because its array queries run
 * through the owning GameObject and need that type complete.
 */
#pragma once

#include "ScriptAPI/core/Behaviours.h"

// KemraEngine.GameObject: creation, the component queries (with the
// allocation-free typed fast path), adding components, tags, layers,
// activation and messages by method name. A null or destroyed game object
// raises NullReferenceException from every engine-backed member.
namespace KemraEngine
{
// Adds no data member of its own to Object. The instance size declared to the script runtime is
// the sizeof of this struct, so a new field changes that as well.
struct GameObject : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GameObject";

    // Constructors: the engine object with a transform, named (null:
    // "New Game Object"), bound to this script object.
    void Construct(covane::String* name) { Internal_CreateGameObject(this, name); }
    // Passes null on instead of a default text, which leaves the choice of name to the engine.
    void ConstructUnnamed() { Internal_CreateGameObject(this, nullptr); }
    static void Internal_CreateGameObject(GameObject* mono, covane::String* name);
    // What `new GameObject(name)` does in C++ script code.
    static GameObject* New(covane::String* name);

    Component* GetComponent(covane::TypeObject* type);
    void GetComponentFastPath(covane::TypeObject* type, void* oneFurtherThanResultValue);
    Component* GetComponentByName(covane::String* type);
    // Has its own C++ name but is registered as a script overload of GetComponent, as are the
    // other forwarding members for their own script names.
    Component* GetComponentNamed(covane::String* type) { return GetComponentByName(type); }
    Component* GetComponentInChildren(covane::TypeObject* type, bool includeInactive);
    // The script form without a flag: inactive objects are left out.
    Component* GetComponentInChildrenActive(covane::TypeObject* type) { return GetComponentInChildren(type, false); }
    Component* GetComponentInParent(covane::TypeObject* type);
    covane::Array* GetComponentsInternal(covane::TypeObject* type, bool useSearchTypeAsArrayReturnType,
        bool recursive, bool includeInactive, bool reverse, covane::Object* resultList);
    // Cast to arrays of Component.
    covane::Array* GetComponents(covane::TypeObject* type);
    covane::Array* GetComponentsInChildren(covane::TypeObject* type, bool includeInactive);
    covane::Array* GetComponentsInParent(covane::TypeObject* type, bool includeInactive);

    Component* get_transform();
    int32_t get_layer();
    void set_layer(int32_t value);
    bool get_active();
    void set_active(bool value);
    void SetActiveRecursively(bool state);
    covane::String* get_tag();
    void set_tag(covane::String* value);
    GameObject* get_gameObject() { return this; }

    void SendMessage(covane::String* methodName, covane::Object* value, SendMessageOptions options);
    void SendMessageWithOptions(covane::String* methodName, SendMessageOptions options)
    {
        SendMessage(methodName, nullptr, options);
    }
    void BroadcastMessage(covane::String* methodName, covane::Object* parameter, SendMessageOptions options);
    // The shortest script form: no parameter, and RequireReceiver as the default option.
    void BroadcastMessageNamed(covane::String* methodName)
    {
        BroadcastMessage(methodName, nullptr, SendMessageOptions::RequireReceiver);
    }
    void BroadcastMessageWithOptions(covane::String* methodName, SendMessageOptions options)
    {
        BroadcastMessage(methodName, nullptr, options);
    }

    Component* Internal_AddComponentWithType(covane::TypeObject* componentType);
    Component* AddComponent(covane::TypeObject* componentType) { return Internal_AddComponentWithType(componentType); }

    static GameObject* Find(covane::String* name);

    // Generic forms.
    template<class T>
    T* GetComponent()
    {
        // The engine gets the address of slot.end and fills in the result that lies before it, so
        // the layout of the slot is part of the contract. The query was made for T, so the pointer
        // is cast without a class check.
        ComponentResultSlot slot;
        GetComponentFastPath(TypeOf<T>(), &slot.end);
        return static_cast<T*>(slot.result);
    }
    template<class T>
    T* GetComponentInChildren(bool includeInactive = false)
    {
        return ScriptCast<T>(GetComponentInChildren(TypeOf<T>(), includeInactive));
    }
    template<class T>
    covane::Array* GetComponents()
    {
        // The leading true makes the engine build the array with T as its element type, so no cast
        // to Component[] follows. The remaining flags match the untyped GetComponents: not
        // recursive, inactive included, not reversed.
        return GetComponentsInternal(TypeOf<T>(), true, false, true, false, nullptr);
    }
    template<class T>
    covane::Array* GetComponentsInChildren(bool includeInactive = false)
    {
        return GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, false, nullptr);
    }
    template<class T>
    covane::Array* GetComponentsInParent(bool includeInactive = false)
    {
        return GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, true, nullptr);
    }
    // The list form: the components go into the caller's list and the returned array is ignored.
    template<class T>
    void GetComponentsInChildren(bool includeInactive, covane::ListObject* results)
    {
        GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, false, results);
    }
    template<class T>
    void GetComponentsInParent(bool includeInactive, covane::ListObject* results)
    {
        GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, true, results);
    }
    // Null when the engine added the component as another class.
    template<class T>
    T* AddComponent()
    {
        // One static per T, so each component type is looked up by name once. T must provide
        // kScriptTypeName.
        static covane::Class* klass = covane::ClassFromFullName(T::kScriptTypeName);
        Component* added = AddComponent(TypeOf<T>());
        // A null result does not mean that nothing was added: a component of another class stays
        // on the object, as nothing here removes it.
        return covane::ObjectIsInstanceOf(added, klass) ? static_cast<T*>(added) : nullptr;
    }
};

// Same slot protocol as GameObject::GetComponent<T>, but through the fast path of Component
// itself.
template<class T>
T* Component::GetComponent()
{
    ComponentResultSlot slot;
    GetComponentFastPath(TypeOf<T>(), &slot.end);
    return static_cast<T*>(slot.result);
}

// Goes through ScriptCast, where the fast path above uses a plain static_cast.
template<class T>
T* Component::GetComponentInChildren(bool includeInactive)
{
    return ScriptCast<T>(GetComponentInChildren(TypeOf<T>(), includeInactive));
}

template<class T>
T* Component::GetComponentInParent()
{
    return ScriptCast<T>(GetComponentInParent(TypeOf<T>()));
}

// Uses the component's own list call, whereas the array forms below go through the game object.
template<class T>
void Component::GetComponents(covane::ListObject* results)
{
    GetComponentsForListInternal(TypeOf<T>(), results);
}

// OwnerOrRaise yields a reference, so there is no null to test for here; a missing owner has to
// surface inside that call.
template<class T>
covane::Array* Component::GetComponents()
{
    return OwnerOrRaise().GetComponents<T>();
}

template<class T>
covane::Array* Component::GetComponentsInChildren(bool includeInactive)
{
    return OwnerOrRaise().GetComponentsInChildren<T>(includeInactive);
}

template<class T>
covane::Array* Component::GetComponentsInParent(bool includeInactive)
{
    return OwnerOrRaise().GetComponentsInParent<T>(includeInactive);
}
}
