#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"

class Behaviour;
class Object;
namespace Kemra
{
class GameObject;
}

// The native side of the script members that create scriptable objects, find
// all objects of a type and destroy objects. A scriptable object is a script
// component (class ID 114) on no game object whose script derives from
// KemraEngine.ScriptableObject. Failures are logged without a context object
// and answer null or do nothing; nothing here raises. Main thread only.

// Gives a script object made by the script operator new its native object:
// nothing for one already bound; else logs the warning "<ns>.<Class> must be
// instantiated using the ScriptableObject.CreateInstance method instead of
// new <Class>." and binds a new awoken native scriptable object to it.
void CreateScriptableObjectForNew(ScriptingObjectPtr object);
// A new awoken scriptable object of the script of that class name, as its
// script object. No such script, a script whose class is missing and one that
// is no scriptable object are logged and answer null.
ScriptingObjectPtr CreateScriptableObjectByName(const char* className);
// A new scriptable object of the class behind a System.Type, awoken when
// asked (the binding asks). Null for a null type; a class that does not
// derive from KemraEngine.ScriptableObject or is abstract is logged as by
// name and answers null, so no engine fields are written into foreign objects.
ScriptingObjectPtr CreateScriptableObjectFromType(ScriptingObjectPtr type, bool awake);

enum FindObjectsMode
{
    // Everything loaded except hidden objects (hide flag 4).
    kFindObjectsIncludingAssets = 0,
    // Scene objects: no assets, game objects active in the hierarchy and
    // components on them, scriptable objects, other objects that are no components.
    kFindSceneObjects = 1,
    // Everything loaded, hidden objects and assets included.
    kFindAllObjects = 2,
};

// A new array of the type's class holding the script objects of every live
// object of the type the mode keeps, by instance ID. A null type logs
// "FindAllObjectsOfType: Invalid Type", one that stands for no engine class
// "FindAllObjectsOfType: The type has to be derived from KemraEngine.Object.
// Type is <name>."; both answer null.
ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr type, FindObjectsMode mode);

// Destroys the object of `instanceID` after `delaySeconds`. Refused, logged,
// while the world is not playing; an ID that resolves to nothing is ignored.
// Without delay behaviours go disabled at once: the object itself, or every
// behaviour of a game object and of its direct children's game objects.
void DestroyObjectFromScript(int32_t instanceID, float delaySeconds);
// Disables each behaviour (class 8 or derived) of the game object through its
// virtual setter.
void DisableBehavioursOfGameObject(Kemra::GameObject& gameObject);
// The object of the instance ID when it is a behaviour; else null.
Behaviour* DynamicCastToBehaviour(int32_t instanceID);
// DestroyImmediate of the script API: DestroyObjectImmediate with the
// dependency check (the script's second argument is not used). Null does nothing.
void DestroyObjectImmediateFromScript(::Object* object);
