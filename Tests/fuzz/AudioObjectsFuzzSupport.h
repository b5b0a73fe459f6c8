#pragma once

// The audio clip and the audio source read by the audio-objects fuzz target.
// The first input byte picks the class (bit 0) and the reader (0x80
// byte-swapped, 0x40 type tree; with the type tree, bits 1-2 give the stored
// version of a source: 0 the current one, else 1 to 3, so the older layouts'
// upgrades run too); the rest is the object's stored form. The kit stays
// down: what the readers leave must hold without it.
#include <cstdint>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace audiofuzz
{
using namespace objectfuzz;

enum Kind : uint8_t
{
    kClipKind = 0,
    kSourceKind = 1,
    kKindCount = 2,
};

constexpr uint8_t kVersionShift = 1;
constexpr uint8_t kVersionMask = 0x3;

// Made directly, outside the class registry: nothing here awakes them.
inline Object* Make(Kind kind)
{
    if (kind == kClipKind)
        return new AudioClip(kMemBaseObject);
    return new AudioSource(kMemBaseObject);
}
}
