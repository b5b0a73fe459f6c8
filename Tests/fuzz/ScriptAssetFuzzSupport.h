#pragma once

// The script manager asset, script asset and text asset read by the
// script-asset fuzz target: the first input byte picks the class (and the
// reader), the rest is the object's stored form.
#include <cstdint>

#include "Runtime/Mono/MonoClasses.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace scriptassetfuzz
{
// The shared readers, checks and seed writing.
using namespace objectfuzz;

enum Kind : uint8_t
{
    kMonoManagerKind = 0,
    kMonoScriptKind = 1,
    kTextAssetKind = 2,
    kKindCount = 3,
};

// Made directly, outside the class registry: nothing here awakes them.
inline Object* Make(Kind kind)
{
    switch (kind)
    {
        case kMonoManagerKind: return new MonoManager(kMemBaseObject);
        case kMonoScriptKind: return new MonoScript(kMemBaseObject);
        default: return new TextAsset(kMemBaseObject);
    }
}
}
