#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/KeyframeArrayTransfer.h"

// The 40-byte keys of Vector3f curves. dynamic_array's reserve serves them as
// the curves need: nothing when the capacity suffices; borrowed storage is
// copied into an owned block of count keys (alignment 4, the array's label);
// owned storage is reallocated; the capacity becomes count.
typedef KeyframeTpl<Vector3f> Vector3fKeyframe;
typedef dynamic_array<Vector3fKeyframe, 4> Vector3fKeyframeArray;

// The count of keys a key array of `size` bytes read back holds, -1 when the
// bytes are short of what the count promises (as WriteKeyframeArray writes them).
int32_t StoredKeyframeCount(const void* data, size_t size);
