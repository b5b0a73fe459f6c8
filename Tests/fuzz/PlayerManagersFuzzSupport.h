#pragma once

// The input manager, resource manager and runtime-initialise-on-load manager
// read by the player-manager fuzz target: the first input byte picks the
// class (and, with its top bit, the byte-swapped reader), the rest is the
// object's stored form.
#include <cstdint>

#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/Managers/InputManager.h"
#include "Runtime/Player/Managers/ResourceManager.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace playermanagersfuzz
{
// The shared readers, checks and seed writing.
using namespace objectfuzz;

enum Kind : uint8_t
{
    kInputManagerKind = 0,
    kResourceManagerKind = 1,
    kInitializeOnLoadKind = 2,
    kKindCount = 3,
};

// Made directly, outside the class registry: nothing here awakes them.
inline Object* Make(Kind kind)
{
    switch (kind)
    {
        case kInputManagerKind: return new InputManager(kMemBaseObject);
        case kResourceManagerKind: return new ResourceManager(kMemBaseObject);
        default: return new RuntimeInitializeOnLoadManager(kMemBaseObject);
    }
}
}
