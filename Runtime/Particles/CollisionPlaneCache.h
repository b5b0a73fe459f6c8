#pragma once

#include <cstdint>
#include <functional>
#include <sparsehash/dense_hash_map>

#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/STLAllocator.h"

// A plane that a world-collision ray found, in the system's simulation space.
struct CachedCollisionPlane
{
    float plane[4];
    int32_t colliderInstanceID;
    int32_t bodyInstanceID;
};
static_assert(sizeof(CachedCollisionPlane) == 24, "a cached plane is its four floats and two IDs");

// The planes earlier rays found, by the cell of the ray's start (cells four
// times as tall as wide) and the dominant axis of its direction, so that
// particles without a ray this frame collide with what a neighbour's ray
// found. Entries are never erased; the table only grows.
// Thread safety: only the owning system's update touches it.
class CollisionPlaneCache
{
public:
    CollisionPlaneCache();
    CollisionPlaneCache(const CollisionPlaneCache& other) : CollisionPlaneCache() { *this = other; }
    CollisionPlaneCache& operator=(const CollisionPlaneCache& other);

    void Insert(const Vector3f& position, const Vector3f& direction, const Plane& plane, int colliderInstanceID,
        int bodyInstanceID, float voxelSize);
    // False, with the outputs untouched, when no entry has the key.
    bool Lookup(const Vector3f& position, const Vector3f& direction, float voxelSize, Plane& plane,
        int& colliderInstanceID, int& bodyInstanceID) const;
    // Back to an empty table of 32 buckets.
    void Clear();
    size_t size() const { return m_Table.size(); }
    size_t bucket_count() const { return m_Table.bucket_count(); }

    static uint64_t ComputeKey(const Vector3f& position, const Vector3f& direction, float voxelSize);
    static int FaceOf(const Vector3f& direction);
    static uint64_t EmptyKey();

private:
    // Buckets chosen by the high word: all six faces of a cell probe from
    // the same bucket.
    struct HighWordHash
    {
        size_t operator()(uint64_t key) const { return (size_t)(key >> 32); }
    };
    typedef google::dense_hash_map<uint64_t, CachedCollisionPlane, HighWordHash, std::equal_to<uint64_t>,
        HashMapAllocator<std::pair<const uint64_t, CachedCollisionPlane>, kMemSTL>>
        Table;
    Table m_Table;
};
