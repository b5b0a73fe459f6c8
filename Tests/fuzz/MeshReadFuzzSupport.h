#pragma once

// The mesh read by the mesh fuzz target. The first input byte picks the
// reader (0x80 byte-swapped, 0x40 type tree, else the plain stream); the
// rest is the mesh's stored form. The mesh is made directly, outside the
// class registry, and no device draws: the recording device takes the uploads.
#include <cstdint>

#include "Runtime/Mesh/Mesh.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace meshfuzz
{
using namespace objectfuzz;

inline Mesh* Make()
{
    return new Mesh(kMemBaseObject);
}

// Reads every byte of every channel of every vertex into `sink`.
inline void WalkChannels(const VertexData& data, volatile uint8_t& sink)
{
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        StrideIterator<uint8_t> it = data.MakeStrideIterator<uint8_t>(c);
        if (it.IsNull())
            continue;
        const ChannelInfo& info = data.GetChannel(c);
        const uint32_t bytes = GetChannelFormatSize(info.format) * info.dimension;
        for (uint32_t v = 0; v < data.GetVertexCount(); ++v, ++it)
            for (uint32_t b = 0; b < bytes; ++b)
                sink = (&*it)[b];
    }
}
}
