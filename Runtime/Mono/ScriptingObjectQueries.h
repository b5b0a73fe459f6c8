#pragma once

#include <cstdint>

#include "Runtime/Objects/ScriptingTypes.h"

// The native side of the script members that find all objects of a type and
// destroy objects. Main thread only.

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
