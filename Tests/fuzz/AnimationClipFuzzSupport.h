#pragma once

// Animation clips read by the animation-clip fuzz target. The first input
// byte picks the reader (0x80 byte-swapped, 0x40 type tree, else the plain
// stream); the rest is the clip's stored form.
#include <cstdint>

#include "Runtime/Animation/AnimationClip.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace clipfuzz
{
using objectfuzz::Read;
using objectfuzz::ReadWithTypeTree;
using objectfuzz::Start;
using objectfuzz::Write;

constexpr uint8_t kSwapped = 0x80;
constexpr uint8_t kTypeTree = 0x40;
}
