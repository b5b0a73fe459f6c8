#pragma once

// The Animator component and the avatar asset read by the animator-assets
// fuzz target. The first input byte picks the class (low bit) and the reader
// (0x80 byte-swapped, 0x40 type tree, with 0x20 the tree of the Animator's
// version-2 form, which stored "m_AnimatePhysics"); the rest is the object's
// stored form.
#include <cstdint>

#include "Runtime/Animator/Animator.h"
#include "Runtime/Animator/AvatarAsset.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace animatorfuzz
{
using namespace objectfuzz;

constexpr uint8_t kOldVersion = 0x20;

enum Kind : uint8_t
{
    kAnimatorKind = 0,
    kAvatarKind = 1,
    kKindCount = 2,
};

// Made directly, outside the class registry.
inline Object* Make(Kind kind)
{
    if (kind == kAvatarKind)
        return new Avatar(kMemBaseObject);
    return new Animator(kMemBaseObject);
}

inline void ReadAnimatorAsset(Object& object, uint8_t selector, const uint8_t* data, size_t size)
{
    if ((selector & kTypeTree) != 0 && (selector & kOldVersion) != 0)
        ReadWithVersion(object, 2, data, size);
    else
        ReadSelected(object, selector, data, size);
}
}
