// The collision plane cache: one entry per cell and direction face, later
// inserts overwriting, nothing erased, the table's own empty key refused.
#include <gtest/gtest.h>

#include <cfloat>

#include "Runtime/Particles/CollisionPlaneCache.h"

namespace
{
struct Found
{
    bool found = false;
    Plane plane;
    int collider = -7;
    int body = -7;
};

Found Look(const CollisionPlaneCache& cache, const Vector3f& p, const Vector3f& v, float voxel = 0.5f)
{
    Found f;
    f.found = cache.Lookup(p, v, voxel, f.plane, f.collider, f.body);
    return f;
}
}

TEST(PlaneCacheTests, OneCellAndFaceShareAnEntryTheLaterWins)
{
    CollisionPlaneCache cache;
    EXPECT_EQ(32u, cache.bucket_count());
    cache.Insert(Vector3f(0.1f, 0.1f, 0.1f), Vector3f(0.0f, 1.0f, 0.0f), Plane(0.0f, 1.0f, 0.0f, 2.0f), 11, 12, 0.5f);
    // Same cell (y cells are four times as tall), same +y face.
    cache.Insert(Vector3f(0.4f, 1.9f, 0.3f), Vector3f(0.2f, 3.0f, -1.0f), Plane(1.0f, 0.0f, 0.0f, 5.0f), 21, 22, 0.5f);
    EXPECT_EQ(1u, cache.size());
    const Found f = Look(cache, Vector3f(0.2f, 0.0f, 0.2f), Vector3f(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(f.found);
    EXPECT_EQ(21, f.collider);
    EXPECT_EQ(22, f.body);
    EXPECT_EQ(5.0f, f.plane.distance);
    EXPECT_EQ(1.0f, f.plane.normal.x);
    // -y in the same cell, and the next cell over in x, hold nothing.
    EXPECT_FALSE(Look(cache, Vector3f(0.2f, 0.0f, 0.2f), Vector3f(0.0f, -1.0f, 0.0f)).found);
    EXPECT_FALSE(Look(cache, Vector3f(0.6f, 0.0f, 0.2f), Vector3f(0.0f, 1.0f, 0.0f)).found);
    const Found missing = Look(cache, Vector3f(0.6f, 0.0f, 0.2f), Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(-7, missing.collider);
}

TEST(PlaneCacheTests, FacesFollowTheDominantAxisTiesGoingToX)
{
    const struct { Vector3f v; int face; } cases[] = {
        {Vector3f(1.0f, 1.0f, 1.0f), 0}, {Vector3f(-1.0f, 1.0f, 1.0f), 1}, {Vector3f(0.0f, 0.0f, 0.0f), 1},
        {Vector3f(0.0f, 2.0f, 1.0f), 2}, {Vector3f(0.0f, -2.0f, 2.0f), 3}, {Vector3f(0.1f, 0.2f, 0.3f), 4},
        {Vector3f(0.1f, 0.2f, -0.3f), 5}};
    for (const auto& c : cases)
        EXPECT_EQ(c.face, CollisionPlaneCache::FaceOf(c.v)) << c.v.x << " " << c.v.y << " " << c.v.z;
}

TEST(PlaneCacheTests, OtherVoxelSizesKeepOldEntriesUnderTheirOwnKeys)
{
    CollisionPlaneCache cache;
    const Vector3f p(3.3f, 0.0f, 0.0f), v(1.0f, 0.0f, 0.0f);
    cache.Insert(p, v, Plane(0.0f, 1.0f, 0.0f, 0.0f), 1, 1, 0.5f);
    EXPECT_FALSE(Look(cache, p, v, 2.0f).found);
    EXPECT_TRUE(Look(cache, p, v, 0.5f).found);
    CollisionPlaneCache copy;
    copy = cache;
    EXPECT_TRUE(Look(copy, p, v, 0.5f).found);
    cache.Clear();
    EXPECT_FALSE(Look(cache, p, v, 0.5f).found);
    EXPECT_EQ(32u, cache.bucket_count());
    EXPECT_TRUE(Look(copy, p, v, 0.5f).found);
}

TEST(PlaneCacheTests, TheEmptyKeyIsStoredNowhereAndFoundNowhere)
{
    CollisionPlaneCache cache;
    // Saturated cells with a +x direction give exactly the empty key.
    const Vector3f far(FLT_MAX, FLT_MAX, FLT_MAX), plusX(1.0f, 0.0f, 0.0f);
    ASSERT_EQ(CollisionPlaneCache::EmptyKey(), CollisionPlaneCache::ComputeKey(far, plusX, 0.5f));
    cache.Insert(far, plusX, Plane(0.0f, 1.0f, 0.0f, 0.0f), 3, 3, 0.5f);
    EXPECT_EQ(0u, cache.size());
    EXPECT_FALSE(Look(cache, far, plusX).found);
    // The origin cell with +x is the deleted key's neighbour by face only:
    // stored and found like any other.
    cache.Insert(Vector3f(0.1f, 0.1f, 0.1f), plusX, Plane(0.0f, 1.0f, 0.0f, 0.0f), 4, 4, 0.5f);
    EXPECT_TRUE(Look(cache, Vector3f(0.1f, 0.1f, 0.1f), plusX).found);
}

TEST(PlaneCacheTests, GrowsPastHalfFullAndKeepsEverything)
{
    CollisionPlaneCache cache;
    for (int i = 0; i < 100; ++i)
        cache.Insert(Vector3f(float(i), 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Plane(0.0f, 1.0f, 0.0f, float(i)), i,
            i, 1.0f);
    EXPECT_EQ(100u, cache.size());
    EXPECT_GE(cache.bucket_count(), 256u);
    for (int i = 0; i < 100; ++i)
    {
        const Found f = Look(cache, Vector3f(float(i) + 0.5f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), 1.0f);
        ASSERT_TRUE(f.found) << i;
        EXPECT_EQ(i, f.collider);
    }
}
