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
}
