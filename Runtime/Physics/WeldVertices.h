#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/dynamic_array.h"

// A per-vertex record welded along with its position: four floats compared
// within 1e-6, then four words compared exactly.
struct WeldAttributes
{
    float values[4];
    uint32_t words[4];
};
static_assert(sizeof(WeldAttributes) == 32, "weld attribute records are 32 bytes");

// The hash bucket of a position among `tableSize` buckets (a power of two).
uint32_t WeldBucket(const Vector3f& position, uint32_t tableSize);

// Merges vertices with equal positions (and, when `attributes` is not empty,
// matching attributes) in place: the first occurrence is kept, `remap` gets
// the new index of every incoming vertex and `indices` are renumbered. False
// when nothing merged: vertices, attributes and indices are left as they were
// (the remap is still filled). The caller keeps the vertex count within
// 65,536 and every index below it.
bool WeldVertices(dynamic_array<Vector3f>& vertices, dynamic_array<WeldAttributes>& attributes,
    dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
