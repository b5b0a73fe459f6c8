/*
 * Stores planes under a 64-bit key made from the grid cell of a ray's start and the main axis of
 * its direction. Insert and Lookup both go through ComputeKey, so they meet only when called with
 * the same voxel size and with positions in the same space. The hash table reserves one key value
 * as its empty mark, and both methods turn that key away.
 */
#include "Runtime/Particles/CollisionPlaneCache.h"

#include <climits>
#include <cmath>

#include "Runtime/Core/MurmurHash.h"

namespace
{
constexpr uint64_t kCellSeed = 0xDEADBEEF186726FEull;

// floor(v), saturated to the 32-bit range; NaN gives 0.
int32_t SaturatedCell(float v)
{
    const float f = std::floor(v);
    if (!(f == f))
        return 0;
    // Large values must be caught before the cast, which is undefined for them; as a float,
    // 2147483647.0f is 2^31.
    if (f >= 2147483647.0f)
        return INT32_MAX;
    if (f <= -2147483648.0f)
        return INT32_MIN;
    return (int32_t)f;
}

uint64_t HashCell(int32_t x, int32_t y, int32_t z)
{
    unsigned char bytes[12];
    const int32_t cells[3] = {x, y, z};
    for (int c = 0; c < 3; ++c)
        for (int b = 0; b < 4; ++b)
            bytes[c * 4 + b] = (unsigned char)(((uint32_t)cells[c] >> (8 * b)) & 0xFFu);
    return ComputeMurmurHash64A(bytes, sizeof(bytes), kCellSeed);
}
}

CollisionPlaneCache::CollisionPlaneCache()
{
    m_Table.set_empty_key(EmptyKey());
    m_Table.set_deleted_key(HashCell(0, 0, 0));
}

CollisionPlaneCache& CollisionPlaneCache::operator=(const CollisionPlaneCache& other)
{
    if (this != &other)
        m_Table = other.m_Table;
    return *this;
}

void CollisionPlaneCache::Clear()
{
    // The table's own clear shrinks below the starting bucket count.
    CollisionPlaneCache empty;
    // The old contents leave with the local, which frees them on return.
    m_Table.swap(empty.m_Table);
}

uint64_t CollisionPlaneCache::EmptyKey()
{
    // A position saturated upwards on all three axes with face 0 produces this same value, which
    // is why Insert and Lookup test for it.
    return HashCell(INT32_MAX, INT32_MAX, INT32_MAX);
}

int CollisionPlaneCache::FaceOf(const Vector3f& v)
{
    // Ties go to x, then to y, and a zero vector gives 1; (1, -3, 2) gives 3.
    const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    if (ax >= ay && ax >= az)
        return v.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return v.y > 0.0f ? 2 : 3;
    return v.z > 0.0f ? 4 : 5;
}

uint64_t CollisionPlaneCache::ComputeKey(const Vector3f& position, const Vector3f& direction, float voxelSize)
{
    // With a voxel size of 0.5, (1.2, 3.0, -0.1) falls in cell (2, 1, -1).
    const uint64_t h = HashCell(SaturatedCell(position.x / voxelSize), SaturatedCell(position.y / (4.0f * voxelSize)),
        SaturatedCell(position.z / voxelSize));
    return h ^ (uint64_t)(uint32_t)FaceOf(direction);
}

void CollisionPlaneCache::Insert(const Vector3f& position, const Vector3f& direction, const Plane& plane,
    int colliderInstanceID, int bodyInstanceID, float voxelSize)
{
    const uint64_t key = ComputeKey(position, direction, voxelSize);
    // The table cannot hold its own empty key.
    if (key == EmptyKey())
        return;
    // An entry already under this key is overwritten, so the latest ray wins.
    CachedCollisionPlane& entry = m_Table[key];
    entry.plane[0] = plane.normal.x;
    entry.plane[1] = plane.normal.y;
    entry.plane[2] = plane.normal.z;
    entry.plane[3] = plane.distance;
    entry.colliderInstanceID = colliderInstanceID;
    entry.bodyInstanceID = bodyInstanceID;
}

bool CollisionPlaneCache::Lookup(const Vector3f& position, const Vector3f& direction, float voxelSize, Plane& plane,
    int& colliderInstanceID, int& bodyInstanceID) const
{
    const uint64_t key = ComputeKey(position, direction, voxelSize);
    if (key == EmptyKey())
        return false;
    Table::const_iterator it = m_Table.find(key);
    if (it == m_Table.end())
        return false;
    const CachedCollisionPlane& entry = it->second;
    plane = Plane(entry.plane[0], entry.plane[1], entry.plane[2], entry.plane[3]);
    colliderInstanceID = entry.colliderInstanceID;
    bodyInstanceID = entry.bodyInstanceID;
    return true;
}
