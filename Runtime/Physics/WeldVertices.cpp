/*
 * Merges equal vertices in place and renumbers the indices to match. Each vertex is hashed by
 * position into a bucket, whose chain of kept vertices is searched for an equal one; a match only
 * fills remap, anything else is kept and joins the chain. Attributes are compared only when their
 * array is not empty, and it then needs an entry for each vertex.
 */
#include "Runtime/Physics/WeldVertices.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/PowerOfTwo.h"

namespace
{
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

bool SamePosition(const Vector3f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool SameAttributes(const WeldAttributes& a, const WeldAttributes& b)
{
    for (int i = 0; i < 4; ++i)
    {
        // The negated <= makes a NaN difference count as unequal; a plain > test would let it
        // pass.
        if (!(std::fabs(a.values[i] - b.values[i]) <= 1e-6f))
            return false;
    }
    return std::memcmp(a.words, b.words, sizeof(a.words)) == 0;
}
}

uint32_t WeldBucket(const Vector3f& position, uint32_t tableSize)
{
    // Unsigned arithmetic: the wrap-around is the point, and signed overflow
    // would be undefined.
    uint32_t h = (FloatBits(position.x) + 11u * FloatBits(position.y) - 17u * FloatBits(position.z)) & 0x7FFFFFFFu;
    // The mask yields a valid bucket only because tableSize is a power of two.
    h = (h ^ (h >> 12) ^ (h >> 22)) & (tableSize - 1);
    return h;
}

bool WeldVertices(dynamic_array<Vector3f>& vertices, dynamic_array<WeldAttributes>& attributes,
    dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap)
{
    const uint32_t count = (uint32_t)vertices.size();
    const bool withAttributes = !attributes.empty();
    remap.resize_uninitialized(count);
    const uint32_t tableSize = NextPowerOfTwo(count);

    // Bucket heads first, then one next-link per kept vertex.
    dynamic_array<int32_t> links(kMemTempAlloc);
    links.resize_initialized(tableSize + count, -1);
    int32_t* buckets = links.data();
    int32_t* next = links.data() + tableSize;

    uint32_t kept = 0;
    for (uint32_t j = 0; j < count; ++j)
    {
        const Vector3f position = vertices[j];
        const uint32_t bucket = WeldBucket(position, tableSize);
        int32_t match = buckets[bucket];
        while (match >= 0 && !(SamePosition(vertices[match], position) &&
                                 (!withAttributes || SameAttributes(attributes[match], attributes[j]))))
            match = next[match];
        if (match >= 0)
        {
            remap[j] = (uint16_t)match;
            continue;
        }
        remap[j] = (uint16_t)kept;
        // kept never exceeds j, so compacting in place overwrites no vertex still to be read.
        vertices[kept] = position;
        if (withAttributes)
            attributes[kept] = attributes[j];
        next[kept] = buckets[bucket];
        buckets[bucket] = (int32_t)kept;
        ++kept;
    }

    // Nothing was merged, or the input was empty: remap is the identity and the indices already
    // fit.
    if (kept >= count)
        return false;
    vertices.resize_uninitialized(kept);
    if (withAttributes)
        attributes.resize_uninitialized(kept);
    // Vertices A, B, A give remap {0, 1, 0}, so indices 0, 1, 2 become 0, 1, 0.
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = remap[indices[i]];
    return true;
}
