#pragma once

#include "Runtime/Objects/ScriptingTypes.h"

// What core code asks of the physics module. Published with SetIPhysics when
// the module is created.
class IPhysics
{
public:
    virtual ~IPhysics() {}

    // The managed Collision object for a collision record that came with
    // message kind 100004; null when there is none.
    virtual ScriptingObjectPtr ConvertContactToMono(const void* collision) = 0;
};
