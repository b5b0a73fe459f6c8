#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/ScriptObject.h"

// Walks what is reachable from given roots or from every registered static
// field, through the runtime's own metadata (reference fields, value-struct
// fields holding references, elements of arrays), and reports each reached
// object whose class is the filter class or derives from it, once.
//
// Collections are held off from Begin to End, so the objects in the walk's
// own (unscanned) lists cannot go away meanwhile. Attached threads only.
namespace covane
{
struct LiveObjectWalk;

// Called with at most maxObjects objects at a time.
typedef void (*LiveObjectReport)(Object** objects, int32_t count, void* userData);
typedef void (*LiveObjectWorldCallback)();

// Null filter: every object counts. maxObjects below 1 counts as 1.
// onWorldStopped runs at Begin, onWorldStarted at End (either may be null).
LiveObjectWalk* LiveObjectsBegin(Class* filterClass, int32_t maxObjects, LiveObjectReport report, void* userData,
    LiveObjectWorldCallback onWorldStarted, LiveObjectWorldCallback onWorldStopped);
void LiveObjectsAdd(Object* root, LiveObjectWalk* walk);
void LiveObjectsFromStatics(LiveObjectWalk* walk);
// Reports what is left, clears the visited set and frees the walk.
void LiveObjectsEnd(LiveObjectWalk* walk);
}
