#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/dynamic_array.h"

// The 40-byte keys of Vector3f curves. dynamic_array's reserve serves them as
// the curves need: nothing when the capacity suffices; borrowed storage is
// copied into an owned block of count keys (alignment 4, the array's label);
// owned storage is reallocated; the capacity becomes count.
typedef KeyframeTpl<Vector3f> Vector3fKeyframe;
typedef dynamic_array<Vector3fKeyframe, 4> Vector3fKeyframeArray;

// Writes a float key array as its 32-bit count, then time, value, inSlope and
// outSlope of each key. TWriter offers Write(const void* data, size_t size).
template<class TWriter>
void WriteKeyframeArray(const Keyframe* keys, size_t count, TWriter& writer)
{
    int32_t stored = (int32_t)count;
    writer.Write(&stored, sizeof(stored));
    for (size_t i = 0; i < count; ++i)
    {
        const float fields[4] = {keys[i].time, keys[i].value, keys[i].inSlope, keys[i].outSlope};
        writer.Write(fields, sizeof(fields));
    }
}

// The count of keys a key array of `size` bytes read back holds, -1 when the
// bytes are short of what the count promises.
int32_t StoredKeyframeCount(const void* data, size_t size);
