#pragma once

// Animation clips read by the animation-clip fuzz target. The first input
// byte picks the reader (0x80 byte-swapped, 0x40 type tree, else the plain
// stream); the rest is the clip's stored form.
#include <cstdint>

#include "Runtime/Animation/AnimationClip.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace clipfuzz
{
// The shared readers, checks and seed writing.
using namespace objectfuzz;
}
