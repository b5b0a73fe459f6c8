#pragma once

#include <cstdint>

#include "Runtime/Animator/kinetra/OffsetPtr.h"
#include "Runtime/Serialize/Transfer/BlobBuilder.h"

namespace kinetra
{
// A count and its offset pointer into the block being written, the elements
// in a block of their own at `alignment`; vectors of four floats lane by
// lane.
template<class T>
void BlobWriteArray(BlobBuilder& builder, uint32_t count, const OffsetPtr<T>& values, size_t alignment)
{
    builder.WriteValue(count);
    builder.WriteOffsetPtr(count > 0, nullptr, alignment);
    if (count == 0)
        return;
    const T* source = values.Get();
    builder.Append(count * sizeof(T), source, alignment);
    const float* lanes = reinterpret_cast<const float*>(source);
    if constexpr (sizeof(T) == 16)
        for (uint32_t i = 0; i < count * 4; ++i)
            builder.WriteValue(lanes[i]);
    else
        for (uint32_t i = 0; i < count; ++i)
            builder.WriteValue(source[i]);
    builder.PopBlock();
}
}
