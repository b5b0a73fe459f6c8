#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

// The two cube maps a renderer samples and how they blend, as the lighting
// module's reflection probes answer it for each drawn renderer; the render
// loops send it to the shaders when it changes.
struct RendererReflectionProbeData
{
    struct Entry
    {
        Vector3f center;
        Vector3f extent;
        int32_t textureID;
        Vector4f hdr;
        Vector3f position;
        float boxProjection;
    };
    Entry entries[2];
    float blend;
};
