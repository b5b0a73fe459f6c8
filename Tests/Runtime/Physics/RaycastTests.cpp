/*
 * Checks ray and segment queries against geometry simple enough to work out by hand. RaycastTests
 * lays out three unit boxes along z and casts single rays, with masks, distances, trigger modes
 * and bodies varied. SegmentTests reuses those boxes and sends lists of segments, some with a
 * radius, through IntersectSegments. That call returns its hit count and writes into storage the
 * caller has reserved, so those tests reserve first and read the records through data().
 */
#include <gtest/gtest.h>

#include <limits>

#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
const Ray kAlongZ{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};

SegmentRecord Segment(const Vector3f& start, const Vector3f& end)
{
    // The last member is the radius; 0 makes the segment a plain ray.
    return SegmentRecord{0, start, end, 0};
}
}

// Boxes of size 1 at z = 5, 10 and 15 on the z axis, the first on layer 2.
class RaycastTests : public PhysicsSceneTest
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
        {
            // The near faces lie half a unit before the centres, at z = 4.5, 9.5 and 14.5, the
            // distances the tests expect from the origin.
            Kemra::GameObject& box = MakeObject("Box", Vector3f(0.0f, 0.0f, 5.0f * (i + 1)));
            // The layer is set before the collider is added, so the collider is made with it.
            if (i == 0)
                box.SetLayer(2);
            boxes[i] = &AddBox(box, Vector3f(1.0f, 1.0f, 1.0f));
        }
    }
    IRaycast& Raycaster() const { return *GetIRaycast(); }
    bool Cast(const Ray& ray, float maxDistance, int layerMask, int triggerMode, RaycastHit& hit) const
    {
        return Raycaster().Raycast(ray, maxDistance, layerMask, triggerMode, hit);
    }
    BoxCollider* boxes[3] = {nullptr, nullptr, nullptr};
};

TEST_F(RaycastTests, NearestHitOfTheFirstBox)
{
    RaycastHit hit{};
    ASSERT_TRUE(Cast(kAlongZ, kInfinity, -1, 0, hit));
    EXPECT_EQ(4.5f, hit.distance);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 4.5f), hit.point);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, -1.0f), hit.normal);
    // A box has no mesh triangle to name, so the face is -1 and the texture coordinates stay 0.
    EXPECT_EQ(-1, hit.faceID);
    EXPECT_EQ(0.0f, hit.uv.x);
    EXPECT_EQ(0.0f, hit.uv.y);
    EXPECT_EQ(boxes[0], hit.collider);
}

// The mask -5 has each bit set except bit 2, so the first box is passed over and the second is hit
// at 9.5. From z = 5 the ray starts inside the first box, which does not count, and reaches the
// second after 9.5 - 5 = 4.5. A box of -1 marks a miss and is never used as an index.
TEST_F(RaycastTests, MaskDistanceAndStartInsideDecideWhichBoxIsHit)
{
    const struct
    {
        const char* name;
        Ray ray;
        float maxDistance;
        int layerMask;
        bool hits;
        float distance;
        int box;
    } cases[] = {
        {"all but layer 2", kAlongZ, kInfinity, -5, true, 9.5f, 1},
        {"maximum 4", kAlongZ, 4.0f, -1, false, 0.0f, -1},
        {"maximum 4.5 reaches the face", kAlongZ, 4.5f, -1, true, 4.5f, 0},
        {"from inside the first box", Ray{Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.0f, 0.0f, 1.0f)}, kInfinity, -1, true, 4.5f, 1},
        {"beside the boxes", Ray{Vector3f(2.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)}, kInfinity, -1, false, 0.0f, -1},
        {"layer 2 alone", kAlongZ, kInfinity, 1 << 2, true, 4.5f, 0},
    };
    for (const auto& c : cases)
    {
        // Cleared for each case, so that a null collider after a miss shows the query wrote none.
        RaycastHit hit{};
        ASSERT_EQ(c.hits, Cast(c.ray, c.maxDistance, c.layerMask, 0, hit)) << c.name;
        if (!c.hits)
        {
            EXPECT_EQ(nullptr, hit.collider) << c.name;
            continue;
        }
        EXPECT_EQ(c.distance, hit.distance) << c.name;
        EXPECT_EQ(boxes[c.box], hit.collider) << c.name;
    }
}

TEST_F(RaycastTests, SphereIsHitAtItsSurface)
{
    Kemra::GameObject& ball = MakeObject("Ball", Vector3f(3.0f, 0.0f, 10.0f));
    SphereCollider& sphere = AddSphere(ball, 1.0f);
    RaycastHit hit{};
    ASSERT_TRUE(Cast(Ray{Vector3f(3.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)}, kInfinity, -1, 0, hit));
    // The centre is 10 away and the radius is 1, so the surface is met at 9; x = 3 keeps the ray
    // clear of the boxes.
    EXPECT_FLOAT_EQ(9.0f, hit.distance);
    EXPECT_EQ(&sphere, hit.collider);
    EXPECT_NEAR(-1.0f, hit.normal.z, 1e-6f);
}

// Mode 0 follows the manager's setting, mode 1 passes through triggers and mode 2 hits them, both
// whatever the setting. The trigger's near face is at 1.5, so a distance of 4.5 means the ray went
// on to the first box.
TEST_F(RaycastTests, TriggerModesFollowTheManagerSettingOnlyInModeZero)
{
    Kemra::GameObject& zone = MakeObject("Zone", Vector3f(0.0f, 0.0f, 2.0f));
    BoxCollider& trigger = AddBox(zone, Vector3f(1.0f, 1.0f, 1.0f));
    trigger.SetIsTrigger(true);
    const struct
    {
        int mode;
        bool setting;
        bool hitsTrigger;
    } cases[] = {{0, true, true}, {0, false, false}, {1, true, false}, {1, false, false}, {2, true, true}, {2, false, true}};
    for (const auto& c : cases)
    {
        manager->SetQueriesHitTriggers(c.setting);
        RaycastHit hit{};
        ASSERT_TRUE(Cast(kAlongZ, kInfinity, -1, c.mode, hit));
        EXPECT_EQ(c.hitsTrigger ? 1.5f : 4.5f, hit.distance) << "mode " << c.mode << " setting " << c.setting;
    }
    manager->SetQueriesHitTriggers(true);
}

TEST_F(RaycastTests, BodyThatDetectsNoCollisionsIsNeverHit)
{
    Kemra::GameObject& ghost = MakeObject("Ghost", Vector3f(0.0f, 0.0f, 2.0f));
    AddBox(ghost, Vector3f(1.0f, 1.0f, 1.0f));
    Rigidbody& body = Add<Rigidbody>(ghost);
    body.SetIsKinematic(true);
    RaycastHit hit{};
    ASSERT_TRUE(Cast(kAlongZ, kInfinity, -1, 0, hit));
    EXPECT_EQ(1.5f, hit.distance);
    body.SetDetectCollisions(false);
    ASSERT_TRUE(Cast(kAlongZ, kInfinity, -1, 0, hit));
    EXPECT_EQ(4.5f, hit.distance);
    dynamic_array<RaycastHit> all(kMemPhysics);
    Raycaster().RaycastAll(kAlongZ, kInfinity, -1, 0, all);
    // Only the three boxes: the ghost's collider still exists but must be absent from the full
    // list as well, not just from the nearest hit.
    EXPECT_EQ(3u, all.size());
}

TEST_F(RaycastTests, AllHitsOfTwoHundredBoxesComeInTwoBatches)
{
    // Placed at x = 50, away from the fixture's boxes. Each is 0.5 deep, so box i is met at 2 + i
    // - 0.25 = 1.75 + i.
    for (int i = 0; i < 200; ++i)
        AddBox(MakeObject("Row", Vector3f(50.0f, 0.0f, 2.0f + i)), Vector3f(0.5f, 0.5f, 0.5f));
    dynamic_array<RaycastHit> hits(kMemPhysics);
    // An entry already in the list shows that the query appends instead of clearing: 1 + 200 =
    // 201.
    hits.push_back(RaycastHit{});
    const Ray ray{Vector3f(50.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    Raycaster().RaycastAll(ray, kInfinity, -1, 0, hits);
    // Appended after what the caller had.
    ASSERT_EQ(201u, hits.size());
    std::vector<bool> seen(200, false);
    for (size_t i = 1; i < hits.size(); ++i)
    {
        // Recovers the box number from the distance, as hits may come in any order: 8.75 + 0.25 =
        // 9, minus 2 is box 7. Marking each number finds duplicates and gaps that the count alone
        // would miss.
        const int index = (int)(hits[i].distance + 0.25f) - 2;
        ASSERT_GE(index, 0);
        ASSERT_LT(index, 200);
        EXPECT_NEAR(1.75f + index, hits[i].distance, 1e-4f);
        seen[index] = true;
    }
    EXPECT_EQ(200, std::count(seen.begin(), seen.end(), true));
    // This form returns a list of its own, so the extra entry is not in it.
    EXPECT_EQ(200u, manager->GetQuery().RaycastAll(ray, kInfinity, -1, 0).size());
}

TEST_F(RaycastTests, HitOnAChildColliderNamesTheBodysGameObject)
{
    Kemra::GameObject& parent = MakeObject("Parent", Vector3f(0.0f, 0.0f, 2.0f));
    Rigidbody& body = Add<Rigidbody>(parent);
    body.SetIsKinematic(true);
    Kemra::GameObject& child = MakeObject("Child", Vector3f(0.0f, 0.0f, 2.0f), &parent);
    BoxCollider& box = AddBox(child, Vector3f(1.0f, 1.0f, 1.0f));
    RaycastHit hit{};
    ASSERT_TRUE(Cast(kAlongZ, kInfinity, -1, 0, hit));
    ASSERT_EQ(&box, hit.collider);
    // The hit collider is the child's, but it belongs to the parent's body, so the parent is
    // named. A collider without a body gives its own game object, and a hit without a collider
    // gives null.
    EXPECT_EQ(&parent, Raycaster().GetHitGameObject(hit));
    EXPECT_EQ(&boxes[0]->GetGameObject(), Raycaster().GetHitGameObject(RaycastHit{Vector3f(), Vector3f(), -1, 0.0f, Vector2f(), boxes[0]}));
    EXPECT_EQ(nullptr, Raycaster().GetHitGameObject(RaycastHit{}));
}

class SegmentTests : public RaycastTests
{
protected:
    int Intersect(const std::vector<SegmentRecord>& list, dynamic_array<SegmentHit>& hits, int candidateLimit = 16, bool acceptStartHits = false,
        int triggerMode = 0)
    {
        dynamic_array<SegmentRecord> segments(kMemPhysics);
        // Copies the list into the engine's array type. The hits array is passed on as it is, so
        // its reserved capacity is the room for results.
        segments.assign(list.data(), list.data() + list.size());
        return Raycaster().IntersectSegments(segments, hits, -1, true, candidateLimit, triggerMode, acceptStartHits);
    }
};

TEST_F(SegmentTests, HittingSegmentsWriteTheirBestHitsInOrder)
{
    dynamic_array<SegmentHit> hits(kMemPhysics);
    hits.reserve(4);
    // Segment 0 runs through all three boxes and reports the nearest, segment 1 passes beside
    // them, segment 2 has no length, and segment 3 comes down onto the top face of the second box
    // at y = 0.5.
    const int count = Intersect({Segment(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 20.0f)),
                                    Segment(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(3.0f, 0.0f, 20.0f)),
                                    Segment(Vector3f(0.0f, 0.0f, 7.0f), Vector3f(0.0f, 0.0f, 7.0f)),
                                    Segment(Vector3f(0.0f, 3.0f, 10.0f), Vector3f(0.0f, -3.0f, 10.0f))},
        hits);
    ASSERT_EQ(2, count);
    // The records lie in reserved storage while the array's size stays 0. Only the returned count
    // says how many are valid, so they have to be read through data().
    EXPECT_EQ(0u, hits.size());
    EXPECT_EQ(0, hits.data()[0].segmentIndex);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 4.5f), hits.data()[0].point);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, -1.0f), hits.data()[0].normal);
    EXPECT_EQ(boxes[0]->GetInstanceID(), hits.data()[0].colliderInstanceID);
    // Without a rigid body the collider's own ID stands in the body field too.
    EXPECT_EQ(boxes[0]->GetInstanceID(), hits.data()[0].bodyInstanceID);
    EXPECT_EQ(3, hits.data()[1].segmentIndex);
    EXPECT_EQ(Vector3f(0.0f, 0.5f, 10.0f), hits.data()[1].point);
    EXPECT_EQ(boxes[1]->GetInstanceID(), hits.data()[1].colliderInstanceID);
}

TEST_F(SegmentTests, TriggersNeverStopASegmentAndStartHitsNeedTheSwitch)
{
    Kemra::GameObject& zone = MakeObject("Zone", Vector3f(0.0f, 0.0f, 2.0f));
    AddBox(zone, Vector3f(1.0f, 1.0f, 1.0f)).SetIsTrigger(true);
    dynamic_array<SegmentHit> hits(kMemPhysics);
    hits.reserve(1);
    // Trigger mode 2 makes a single ray stop at triggers, yet the segment passes the one at z = 2
    // and reports the box behind it.
    ASSERT_EQ(1, Intersect({Segment(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 8.0f))}, hits, 16, false, 2));
    EXPECT_EQ(boxes[0]->GetInstanceID(), hits.data()[0].colliderInstanceID);

    // Starts in the middle of the first box and ends at 8, short of the second box's face at 9.5,
    // so the box around the start is the only possible hit.
    const SegmentRecord fromInside = Segment(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.0f, 0.0f, 8.0f));
    EXPECT_EQ(0, Intersect({fromInside}, hits, 16, false));
    ASSERT_EQ(1, Intersect({fromInside}, hits, 16, true));
    EXPECT_EQ(boxes[0]->GetInstanceID(), hits.data()[0].colliderInstanceID);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 5.0f), hits.data()[0].point);
}

// A segment with a NaN or infinite end gets no hit, and the others hit as
// they would alone.
TEST_F(SegmentTests, NonFiniteSegmentsAreSkippedAndTheOthersHitAsAlone)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Vector3f& bad : {Vector3f(nan, 0.0f, 0.0f), Vector3f(0.0f, inf, 0.0f), Vector3f(0.0f, 0.0f, -inf)})
    {
        dynamic_array<SegmentHit> hits(kMemPhysics);
        hits.reserve(3);
        const int count = Intersect({Segment(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 20.0f)),
                                        Segment(Vector3f(0.0f, 0.0f, 1.0f), bad),
                                        Segment(Vector3f(0.0f, 3.0f, 10.0f), Vector3f(0.0f, -3.0f, 10.0f))},
            hits);
        ASSERT_EQ(2, count);
        EXPECT_EQ(0, hits.data()[0].segmentIndex);
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 4.5f), hits.data()[0].point);
        // The index is the place in the input list; the skipped segment still counts, so this is 2
        // and not 1.
        EXPECT_EQ(2, hits.data()[1].segmentIndex);
        EXPECT_EQ(Vector3f(0.0f, 0.5f, 10.0f), hits.data()[1].point);
        // A bad start is treated like a bad end.
        EXPECT_EQ(0, Intersect({Segment(bad, Vector3f(0.0f, 0.0f, 20.0f))}, hits));
    }
}

// A segment with a radius sweeps a sphere: it touches what its centre's ray
// passes by, at the touched point of the collider, ordered by how far the
// centre travelled. The box at z = 5 spans [-0.5, 0.5] on x and y.
TEST_F(SegmentTests, SweptSpheresTouchFacesEdgesCornersAndSpheres)
{
    Kemra::GameObject& ball = MakeObject("Ball", Vector3f(10.0f, 0.0f, 0.0f));
    AddSphere(ball, 1.0f);
    // In the edge case the centre passes 0.3 beside the edge, so with a radius of 0.5 it touches
    // 0.4 before it, and the normal is (0.3, 0, -0.4) / 0.5 = (0.6, 0, -0.8). At the corner both
    // offsets are 0.3, the depth is sqrt(0.25 - 0.18) = 0.26458, and dividing by 0.5 gives
    // 0.52915.
    const struct
    {
        const char* name;
        SegmentRecord segment;
        Vector3f point, normal;
    } cases[] = {
        {"face", SegmentRecord{0, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 20.0f), 0.5f}, Vector3f(0.0f, 0.0f, 4.5f),
            Vector3f(0.0f, 0.0f, -1.0f)},
        {"edge its ray misses", SegmentRecord{0, Vector3f(0.8f, 0.0f, 0.0f), Vector3f(0.8f, 0.0f, 20.0f), 0.5f}, Vector3f(0.5f, 0.0f, 4.5f),
            Vector3f(0.6f, 0.0f, -0.8f)},
        {"corner", SegmentRecord{0, Vector3f(0.8f, 0.8f, 0.0f), Vector3f(0.8f, 0.8f, 20.0f), 0.5f}, Vector3f(0.5f, 0.5f, 4.5f),
            Vector3f(0.6f, 0.6f, -0.52915f)},
        {"sphere", SegmentRecord{0, Vector3f(10.0f, 3.0f, 0.0f), Vector3f(10.0f, -3.0f, 0.0f), 0.5f}, Vector3f(10.0f, 1.0f, 0.0f),
            Vector3f(0.0f, 1.0f, 0.0f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<SegmentHit> hits(kMemPhysics);
        hits.reserve(1);
        ASSERT_EQ(1, Intersect({c.segment}, hits));
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(c.point[axis], hits.data()[0].point[axis], 1e-4f);
            EXPECT_NEAR(c.normal[axis], hits.data()[0].normal[axis], 1e-4f);
        }
    }
    // Too far off to touch; the same segment as a plain ray misses the edge.
    dynamic_array<SegmentHit> hits(kMemPhysics);
    hits.reserve(1);
    // At x = 1.1 the sphere reaches in to 0.6, still outside the box's side at 0.5.
    EXPECT_EQ(0, Intersect({SegmentRecord{0, Vector3f(1.1f, 0.0f, 0.0f), Vector3f(1.1f, 0.0f, 20.0f), 0.5f}}, hits));
    EXPECT_EQ(0, Intersect({Segment(Vector3f(0.8f, 0.0f, 0.0f), Vector3f(0.8f, 0.0f, 20.0f))}, hits));
}

// A sphere that starts touching the box hits only with start hits, at its
// start, against its direction.
TEST_F(SegmentTests, SweptSpheresStartingInTouchNeedTheSwitch)
{
    // At the start the sphere reaches to 4.2 + 0.5 = 4.7, already past the face at 4.5.
    const SegmentRecord touching{0, Vector3f(0.0f, 0.0f, 4.2f), Vector3f(0.0f, 0.0f, 4.4f), 0.5f};
    dynamic_array<SegmentHit> hits(kMemPhysics);
    hits.reserve(1);
    EXPECT_EQ(0, Intersect({touching}, hits, 16, false));
    ASSERT_EQ(1, Intersect({touching}, hits, 16, true));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 4.2f), hits.data()[0].point);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, -1.0f), hits.data()[0].normal);
}

TEST_F(SegmentTests, CandidateLimitBelowOneFindsNothing)
{
    dynamic_array<SegmentHit> hits(kMemPhysics);
    hits.reserve(1);
    // Zero candidates may be looked at, so even a segment straight through the boxes reports
    // nothing; a limit of 1 is enough for its hit.
    EXPECT_EQ(0, Intersect({Segment(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 20.0f))}, hits, 0));
    EXPECT_EQ(1, Intersect({Segment(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 20.0f))}, hits, 1));
}

// More hitting segments than room: the records stop at the storage's end.
TEST_F(SegmentTests, HitsBeyondTheStoragesCapacityAreDroppedWithOneError)
{
    dynamic_array<SegmentHit> hits(kMemPhysics);
    hits.reserve(2);
    // The room is the capacity, not the size, so the test only means something if the reserve gave
    // exactly two places.
    ASSERT_EQ(2u, hits.capacity());
    LogCapture log;
    std::vector<SegmentRecord> segments;
    // The offsets run from 0 to 0.3, inside the box's half width of 0.5, so all four segments hit
    // and two find no room.
    for (int i = 0; i < 4; ++i)
        segments.push_back(Segment(Vector3f(0.1f * i, 0.0f, 0.0f), Vector3f(0.1f * i, 0.0f, 20.0f)));
    EXPECT_EQ(2, Intersect(segments, hits));
    EXPECT_EQ(0, hits.data()[0].segmentIndex);
    EXPECT_EQ(1, hits.data()[1].segmentIndex);
    // Two hits are dropped but the message appears once for the whole call.
    EXPECT_EQ(1u, log.CountContaining("did not fit"));
}
