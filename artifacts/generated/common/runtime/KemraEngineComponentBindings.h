#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"

// Natives of KemraEngine.Component, Behaviour and GameObject: the owning game
// object, transforms, the enabled flag, layers, activation, tags, the
// component queries, adding components and messages. The instance
// members raise NullReferenceException (no message) for a null or destroyed
// receiver. Main thread only, as all object-model changes.

// The game object's wrapper (created on demand), or null when not attached.
ScriptingObjectPtr Component_Get_Custom_PropGameObject(ScriptingObjectPtr self);
// Raises KemraException "The component is not attached to any game object!"
// for a component without a game object.
ScriptingObjectPtr Component_Get_Custom_PropTransform(ScriptingObjectPtr self);

// Whether the game object's tag is the named one. A null name raises
// NullReferenceException "Tag: tag name is null.", an undefined one
// KemraException "Tag: %s is not defined.".
bool Component_CUSTOM_CompareTag(ScriptingObjectPtr self, ScriptingStringPtr tag);

// The typed fast path: the wrapper of the first component of the type on the
// game object goes into the pointer-sized slot just before `endAddress`
// (null when none). A null or destroyed receiver stores null, then raises.
// Nothing is allocated.
void Component_CUSTOM_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* endAddress);
// By engine class name or script class name; null when none.
ScriptingObjectPtr Component_CUSTOM_GetComponent(ScriptingObjectPtr self, ScriptingStringPtr name);
// Refills the List`1 with the game object's components of the type.
void Component_CUSTOM_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
    ScriptingObjectPtr list);
// Messages by method name; the options are taken and not acted on: a message
// without a receiver is dropped silently.
void Component_CUSTOM_SendMessageUpwards(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value,
    int32_t options);
void Component_CUSTOM_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value,
    int32_t options);
void Component_CUSTOM_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value,
    int32_t options);

bool Behaviour_Get_Custom_PropEnabled(ScriptingObjectPtr self);
// Through the engine's enable operation, which sends the notifications.
void Behaviour_Set_Custom_PropEnabled(ScriptingObjectPtr self, bool value);

// Creates a game object with a transform, named by the text ("New Game
// Object" for null), and binds it to the script object the script side made.
void GameObject_CUSTOM_Internal_CreateGameObject(ScriptingObjectPtr self, ScriptingStringPtr name);
ScriptingObjectPtr GameObject_Get_Custom_PropTransform(ScriptingObjectPtr self);
int32_t GameObject_Get_Custom_PropLayer(ScriptingObjectPtr self);
// The engine refuses (and logs) layers outside 0 to 31.
void GameObject_Set_Custom_PropLayer(ScriptingObjectPtr self, int32_t layer);
// Active in the hierarchy: its own flag and every ancestor's.
bool GameObject_Get_Custom_PropActive(ScriptingObjectPtr self);
// Sets the game object's own flag and runs activation or deactivation.
void GameObject_Set_Custom_PropActive(ScriptingObjectPtr self, bool value);
void GameObject_CUSTOM_SetActiveRecursively(ScriptingObjectPtr self, bool state);
// The tag's name; a tag number without a name raises KemraException
// "GameObject has undefined tag!".
ScriptingStringPtr GameObject_Get_Custom_PropTag(ScriptingObjectPtr self);
// Errors as Component_CUSTOM_CompareTag's.
void GameObject_Set_Custom_PropTag(ScriptingObjectPtr self, ScriptingStringPtr tag);
// The active game object named by a "/"-separated path, or null.
ScriptingObjectPtr GameObject_CUSTOM_Find(ScriptingStringPtr path);

// Component queries on the game object: the first of the type (inactive
// game objects too), the fast path, by name, in children (the flag admits
// inactive descendants), in parents (active ones only) and the general search.
ScriptingObjectPtr GameObject_CUSTOM_GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type);
void GameObject_CUSTOM_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, void* endAddress);
ScriptingObjectPtr GameObject_CUSTOM_GetComponentByName(ScriptingObjectPtr self, ScriptingStringPtr name);
ScriptingObjectPtr GameObject_CUSTOM_GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type,
    bool includeInactive);
ScriptingObjectPtr GameObject_CUSTOM_GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type);
// A new array (typed: of the searched class, else of Component), or null
// after filling `list`.
ScriptingObjectPtr GameObject_CUSTOM_GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type,
    bool useSearchTypeAsArrayReturnType, bool recursive, bool includeInactive, bool reverse, ScriptingObjectPtr list);
void GameObject_CUSTOM_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value,
    int32_t options);
void GameObject_CUSTOM_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr value,
    int32_t options);
// The new component's wrapper, or null with the reason logged.
ScriptingObjectPtr GameObject_CUSTOM_Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingObjectPtr type);
