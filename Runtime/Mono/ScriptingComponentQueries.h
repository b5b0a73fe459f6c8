#pragma once

#include <cstddef>

#include "Runtime/Objects/ScriptingTypes.h"

namespace Kemra
{
class GameObject;
}

// What the script members that find components, add them and send messages
// by method name do on the native side.
//
// A type asked for is an engine class (matched by class ID, derived classes
// included), a script class (matched against script components' classes) or
// an interface (matched against every component's script class). Searches
// collect native components first and make script objects only for the
// answer. Thread safety: main thread only.

struct GetComponentsArgs
{
    Kemra::GameObject* gameObject = nullptr;
    ScriptingObjectPtr type = nullptr;      // System.Type
    ScriptingObjectPtr resultList = nullptr;  // List`1 to fill, or null
    bool recursive = false;
    bool single = false;
    bool includeInactive = false;
    bool upward = false;
    // The answered array's element class is the asked class, not Component.
    bool useSearchType = false;
};

// How a System.Type is matched against components.
enum ComponentSearchKindValue
{
    // An engine class: the component's class ID derives from classID.
    kComponentSearchClassID = 0,
    // A script class: script components of it or of a class derived from it.
    kComponentSearchScriptClass = 2,
    // An interface: any component whose script class implements it.
    kComponentSearchInterface = 3,
};

struct ComponentSearchKind
{
    ComponentSearchKindValue kind = kComponentSearchScriptClass;
    int classID = -1;  // kind 0 only
    ScriptingClassPtr klass = nullptr;
};

// The kind of the class (not null) behind an asked type.
ComponentSearchKind GetComponentSearchKind(ScriptingClassPtr klass);

// The first match's script object (single), a new array (no list), or null
// after filling the list. A null type raises ArgumentException
// "Type cannot be null.".
ScriptingObjectPtr GetComponentsImplementation(const GetComponentsArgs& args);
// The first component of the type on the game object itself, or null.
ScriptingObjectPtr GetComponentByType(Kemra::GameObject& gameObject, ScriptingObjectPtr type);
// The first component of an engine class of that name (derived classes
// included), else of the script class of that name or one derived from it.
ScriptingObjectPtr GetComponentByName(Kemra::GameObject& gameObject, const char* name);

// The method `name` of each script component of a game object active in the
// hierarchy, with `value` as its argument (none for a method without
// parameters); an enumerator result starts a coroutine. Delivery stops when
// a call destroys the game object. True when any method was called.
// The name's length is taken here, where a literal name's is known to the
// compiler; `length` is strlen(name).
bool SendMessageToGameObjectOfLength(
    Kemra::GameObject& gameObject, const char* name, size_t length, ScriptingObjectPtr value);
inline bool SendMessageToGameObject(Kemra::GameObject& gameObject, const char* name, ScriptingObjectPtr value)
{
    return SendMessageToGameObjectOfLength(gameObject, name, __builtin_strlen(name), value);
}
// The game object, then its descendants in pre-order. The walk keeps its own
// stack, so a hierarchy of any depth is safe; children are recorded by
// instance ID before a game object's calls and looked up again afterwards,
// so a destroyed subtree is skipped.
bool BroadcastMessageToHierarchy(Kemra::GameObject& gameObject, const char* name, ScriptingObjectPtr value);
// The game object, then each ancestor's up to the root.
bool SendMessageUpwardsToParents(Kemra::GameObject& gameObject, const char* name, ScriptingObjectPtr value);

// The bindings' entry points of SendMessage, BroadcastMessage and
// SendMessageUpwards (of Component and GameObject): the name's characters
// passed on (a null name is ""); the script's send options are not passed.
bool SendMessageFromScript(Kemra::GameObject& gameObject, ScriptingStringPtr name, ScriptingObjectPtr value);
bool BroadcastMessageFromScript(Kemra::GameObject& gameObject, ScriptingStringPtr name, ScriptingObjectPtr value);
bool SendMessageUpwardsFromScript(Kemra::GameObject& gameObject, ScriptingStringPtr name, ScriptingObjectPtr value);

// Adds a component of a System.Type: a class derived from MonoBehaviour as a
// script component, any other by the engine class of its name. A null type,
// an unknown name and a refusal are logged (the refusal with the game object
// as context) and answer null; otherwise the new component's script object.
ScriptingObjectPtr AddComponentFromScript(Kemra::GameObject& gameObject, ScriptingObjectPtr type);
