#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Serialize/Transfer/StreamedReader.h"

// The streamed form of float key arrays, which the curve transfers move
// whole instead of key by key.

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

// The streamed read of a float key array: a 32-bit count, then count x 16 raw
// bytes (time, value, inSlope, outSlope). A count that the bytes left in the
// range cannot hold is a range error of the reader and reads as no keys,
// before anything is allocated. An array without storage first takes the
// reader's label; new keys start zero.
template<size_t kAlignment>
void TransferKeyframeArray(dynamic_array<Keyframe, kAlignment>& keys, StreamedReader& reader)
{
    static_assert(sizeof(Keyframe) == 16, "keys are read as their 16 stored bytes");
    int32_t stored = 0;
    reader.TransferBasicData(stored);
    const uint32_t count = reader.GetCachedReader().CheckCount((uint32_t)stored, sizeof(Keyframe)) ? (uint32_t)stored : 0;
    ResizeSTLStyleArray(keys, count, reader.GetMemoryLabel());
    if (count != 0)
        reader.ReadDirect(keys.data(), (size_t)count * sizeof(Keyframe));
}

// The same for the curve's own key container.
template<class A>
void TransferKeyframeArray(std::vector<Keyframe, A>& keys, StreamedReader& reader)
{
    int32_t stored = 0;
    reader.TransferBasicData(stored);
    const uint32_t count = reader.GetCachedReader().CheckCount((uint32_t)stored, sizeof(Keyframe)) ? (uint32_t)stored : 0;
    keys.assign(count, Keyframe());
    if (count != 0)
        reader.ReadDirect(keys.data(), (size_t)count * sizeof(Keyframe));
}
