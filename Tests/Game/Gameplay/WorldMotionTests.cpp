/*
 * Checks plane and space geometry, then the entities that move by it: thrown projectiles, hopping
 * chasers, tipping effect entities, movers between sections and score popups. Each entity has its
 * own fixture that builds a small scene or registers a prefab. In most of them the component is
 * disabled, so that it advances only when a test calls Update, one frame's delta at a time. The
 * expected numbers follow from speeds, distances and that delta. Tests that freeze or slow time
 * reset the shared FrameTime values at their end.
 */
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "Game/Gameplay/FrameTime.h"
#include "Game/Gameplay/GeometryMath.h"
#include "Game/Gameplay/OrbitingProjectile.h"
#include "Game/Gameplay/PartsEntity.h"
#include "Tests/Game/Gameplay/RunWorldFixture.h"

namespace gameplay
{
namespace
{
using KemraEngine::Vector2;
using KemraEngine::Vector3;

bool Finite(Vector3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}

TEST(GeometryMathTest, ParallelLinesMeetNowhereAndLeaveEverythingZero)
{
    // The outputs start with other values, so the zeros prove that a failed call overwrites them.
    Vector2 point(5.0f, 5.0f);
    float t = 3.0f;
    float u = 3.0f;
    EXPECT_FALSE(GeometryMath::LineIntersection(Vector2(0, 0), Vector2(1, 1), Vector2(0, 1), Vector2(2, 2), point, t, u));
    EXPECT_EQ(0.0f, point.x);
    EXPECT_EQ(0.0f, point.y);
    EXPECT_EQ(0.0f, t);
    EXPECT_EQ(0.0f, u);
}

TEST(GeometryMathTest, CrossingLinesMeetAtTheirParameters)
{
    Vector2 point;
    float t = 0.0f;
    float u = 0.0f;
    // A line is given as a point and a direction. (0, 0) + 1 * (1, 0) and (1, -1) + 1 * (0, 1)
    // both give (1, 0), so t and u are 1.
    ASSERT_TRUE(GeometryMath::LineIntersection(Vector2(0, 0), Vector2(1, 0), Vector2(1, -1), Vector2(0, 1), point, t, u));
    EXPECT_FLOAT_EQ(1.0f, point.x);
    EXPECT_FLOAT_EQ(0.0f, point.y);
    EXPECT_FLOAT_EQ(1.0f, t);
    EXPECT_FLOAT_EQ(1.0f, u);
    EXPECT_TRUE(GeometryMath::RayIntersection(Vector2(0, 0), Vector2(1, 0), Vector2(1, -1), Vector2(0, 1), point));
    // Facing the other way, the first ray would need t = -1 to reach the crossing, and a ray has
    // no points behind its start.
    EXPECT_FALSE(GeometryMath::RayIntersection(Vector2(0, 0), Vector2(-1, 0), Vector2(1, -1), Vector2(0, 1), point));
    EXPECT_TRUE(GeometryMath::SegmentIntersection(Vector2(0, 0), Vector2(2, 0), Vector2(1, -1), Vector2(1, 1), point));
    // The first segment ends at x = 0.5, short of the other one, although the lines through them
    // do cross.
    EXPECT_FALSE(GeometryMath::SegmentIntersection(Vector2(0, 0), Vector2(0.5f, 0), Vector2(1, -1), Vector2(1, 1), point));
}

TEST(GeometryMathTest, ClosestPointsClampToTheSegmentsEnds)
{
    struct Row
    {
        Vector2 p;
        Vector2 expected;
    };
    // The points lie before the start, past the end and beside the middle. The first two are held
    // to the nearest end, the third drops straight down to (1, 0).
    for (const Row& row : std::vector<Row>{{{-3, 1}, {0, 0}}, {{5, 2}, {2, 0}}, {{1, 7}, {1, 0}}})
    {
        const Vector2 closest = GeometryMath::ClosestPointOnSegment(Vector2(0, 0), Vector2(2, 0), row.p);
        EXPECT_FLOAT_EQ(row.expected.x, closest.x);
        EXPECT_FLOAT_EQ(row.expected.y, closest.y);
    }
    const Vector3 beyond = GeometryMath::ClosestPointOnSegment3D(Vector3(0, 0, 0), Vector3(0, 0, 4), Vector3(1, 1, 9));
    EXPECT_FLOAT_EQ(4.0f, beyond.z);
    EXPECT_FLOAT_EQ(0.0f, beyond.x);
    const Vector3 before = GeometryMath::ClosestPointOnSegment3D(Vector3(0, 0, 0), Vector3(0, 0, 4), Vector3(1, 1, -9));
    EXPECT_FLOAT_EQ(0.0f, before.z);
    Vector2 closest;
    // The circle's centre is exactly one radius from the segment, and that still counts as
    // touching. At 1.5 away it does not.
    EXPECT_TRUE(GeometryMath::CircleTouchesSegment(Vector2(1, 1), 1.0f, Vector2(0, 0), Vector2(2, 0), closest));
    EXPECT_FALSE(GeometryMath::CircleTouchesSegment(Vector2(1, 1.5f), 1.0f, Vector2(0, 0), Vector2(2, 0), closest));
}

TEST(GeometryMathTest, APlaneBehindTheRayIsNotHit)
{
    Vector3 hit(1, 1, 1);
    // The plane is the ground, given by a point and its normal. The ray starts 5 above it and
    // points up, so the plane is behind it and hit is zeroed. The second ray runs parallel to the
    // plane, and the third points down and meets it.
    EXPECT_FALSE(GeometryMath::RayPlaneIntersection(Vector3(0, 5, 0), Vector3(0, 1, 0), Vector3(0, 0, 0), Vector3(0, 1, 0), hit));
    EXPECT_EQ(0.0f, hit.y);
    EXPECT_FALSE(GeometryMath::RayPlaneIntersection(Vector3(0, 5, 0), Vector3(1, 0, 0), Vector3(0, 0, 0), Vector3(0, 1, 0), hit));
    ASSERT_TRUE(GeometryMath::RayPlaneIntersection(Vector3(0, 5, 0), Vector3(0, -1, 0), Vector3(0, 0, 0), Vector3(0, 1, 0), hit));
    EXPECT_FLOAT_EQ(0.0f, hit.y);
}

TEST(GeometryMathTest, SmallOperationsFollowTheirFormulas)
{
    // Positive angles turn counterclockwise, taking +x to +y.
    const Vector2 turned = GeometryMath::Rotate(Vector2(1, 0), 90.0f);
    EXPECT_NEAR(0.0f, turned.x, 1e-6f);
    EXPECT_NEAR(1.0f, turned.y, 1e-6f);
    // Height is ignored: 3 across and 4 along give 5.
    EXPECT_FLOAT_EQ(5.0f, GeometryMath::HorizontalDistance(Vector3(0, 9, 0), Vector3(3, -2, 4)));
    EXPECT_FLOAT_EQ(-2.0f, GeometryMath::Cross(Vector2(1, 0), Vector2(0, -2)));
    // The dot product 6 over the squared length 4 gives 1.5, and 1.5 * (2, 0) = (3, 0).
    const Vector2 projected = GeometryMath::Project(Vector2(3, 4), Vector2(2, 0));
    EXPECT_FLOAT_EQ(3.0f, projected.x);
    EXPECT_FLOAT_EQ(0.0f, projected.y);
    // The components are dot products with the two axes: z gives 3 and x gives 1.
    const Vector2 basis = GeometryMath::ToBasis(Vector3(1, 2, 3), Vector3(0, 0, 1), Vector3(1, 0, 0));
    EXPECT_FLOAT_EQ(3.0f, basis.x);
    EXPECT_FLOAT_EQ(1.0f, basis.y);
    // Depth is kept in the flat vector's y and comes back as z.
    EXPECT_FLOAT_EQ(7.0f, GeometryMath::FromGroundPlane(GeometryMath::ToGroundPlane(Vector3(1, 2, 7))).z);
}

// A projectile made from a prefab, thrown by an entity at the origin; each
// step is one Update at the fixture's frame time.
class ProjectileTest : public RunWorldTest
{
public:
    void SetUp() override
    {
        RunWorldTest::SetUp();
        m_Prefab = MakeObject("ProjectilePrefab");
        // The trail has to be set on the prefab before the spawn, so that the spawned projectile
        // has one to make its trail from.
        Add<OrbitingProjectile>(m_Prefab)->trailPrefab = MakeObject("TrailPrefab");
        m_Thrower = MakeWith<GameEntity>("Thrower");
        m_Thrower->set_enabled(false);
        m_Projectile = OrbitingProjectile::Spawn(m_Prefab);
        // Disabled so that no engine frame moves it in addition to Step.
        m_Projectile->set_enabled(false);
    }
    PartsEntity* Target(Vector3 at)
    {
        PartsEntity* target = MakeWith<PartsEntity>("Target");
        target->set_enabled(false);
        TransformOf(target)->set_position(at);
        return target;
    }
    void Step(int frames)
    {
        // Stops as soon as the flight is over, because the projectile has then been handed back
        // and must not be updated further.
        for (int i = 0; i < frames && m_Projectile->IsFlying(); ++i)
            m_Projectile->Update();
    }

    KemraEngine::GameObject* m_Prefab = nullptr;
    GameEntity* m_Thrower = nullptr;
    OrbitingProjectile* m_Projectile = nullptr;
};

TEST_F(ProjectileTest, AMovingTargetIsMetAheadOfWhereItIs)
{
    // The throw starts at height 4 above the thrower, at 500 units a second. Meeting a target 100
    // away that moves 10 a second sideways means 100² + (10t)² = (500t)², so t = 0.20004 and the
    // aim lies 2.0004 to the side.
    m_Projectile->LaunchAtPoint(m_Thrower, Vector3(0, 4, 100), Vector3(10, 0, 0), false);
    EXPECT_NEAR(2.0004f, m_Projectile->aimPoint.x, 1e-3f);
    EXPECT_NEAR(4.0f, m_Projectile->aimPoint.y, 1e-4f);
    EXPECT_NEAR(100.0f, m_Projectile->aimPoint.z, 1e-4f);
    EXPECT_NEAR(0.20004f, m_Projectile->flightTime, 1e-5f);
    EXPECT_NEAR(500.0f, m_Projectile->velocity.get_magnitude(), 1e-2f);
    const Vector3 at = TransformOf(m_Projectile)->get_position();
    EXPECT_NEAR(20.0f, (at - Vector3(0, 4, 0)).get_magnitude(), 1e-3f) << "placed 20 units along";
    EXPECT_FLOAT_EQ(1.0f, m_Projectile->lifeTime);
    EXPECT_TRUE(m_Projectile->trail) << "the trail rides along";
}

TEST_F(ProjectileTest, ATargetMovingWithTheThrowerIsAimedAtStraight)
{
    m_Thrower->velocity = Vector3(0, 0, 30);
    // Thrower and target move alike, so their relative velocity is 0 and no lead is needed. The
    // thrower's 30 is added to the projectile's own 500.
    m_Projectile->LaunchAtPoint(m_Thrower, Vector3(0, 4, 100), Vector3(0, 0, 30), true);
    EXPECT_FLOAT_EQ(100.0f, m_Projectile->aimPoint.z);
    EXPECT_NEAR(100.0f / 500.0f, m_Projectile->flightTime, 1e-6f);
    EXPECT_NEAR(530.0f, m_Projectile->velocity.z, 1e-3f) << "the thrower's velocity added";
    EXPECT_FLOAT_EQ(-360.0f, m_Projectile->spinRate) << "mirrored";
}

TEST_F(ProjectileTest, AProjectileStrikesItsTargetAtTheEndOfItsFlight)
{
    PartsEntity* target = Target(Vector3(0, 0, 50));
    // partVector lifts the aim point to height 4, level with the launch, so the flight covers
    // exactly 50 units: 50 / 500 = 0.1 s.
    target->partVector = Vector3(0, 4, 0);
    m_Projectile->LaunchAtEntity(m_Thrower, target, false);
    EXPECT_TRUE(target->targeted);
    EXPECT_NEAR(0.1f, m_Projectile->flightTime, 1e-6f);
    // Rounded up to whole frames: with frames of 1/64 s, 0.1 s is 6.4 frames, so the seventh one
    // strikes. Six are stepped first to show that it does not strike early. Two more leave one to
    // spare for rounding.
    const int frames = static_cast<int>(std::ceil(m_Projectile->flightTime / FrameTime::Delta(true)));
    Step(frames - 1);
    EXPECT_FALSE(target->hit) << "still flying";
    Step(2);
    EXPECT_TRUE(target->hit);
    EXPECT_FALSE(m_Projectile->IsFlying()) << "handed back";
}

TEST_F(ProjectileTest, AFlightLongerThanTheLifeTimeExpiresAndClearsTheTargetedFlag)
{
    // 600 units take 1.2 s, longer than the life time of 1 s, so the projectile expires on the
    // way. The target must then lose its targeted mark although it was never hit.
    PartsEntity* target = Target(Vector3(0, 4, 600));
    m_Projectile->LaunchAtEntity(m_Thrower, target, false);
    ASSERT_GT(m_Projectile->flightTime, 1.0f);
    Step(200);
    EXPECT_FALSE(target->hit);
    EXPECT_FALSE(target->targeted);
    EXPECT_FALSE(m_Projectile->IsFlying());
}

// A target receding exactly at the projectile's speed makes the quadratic's
// leading term vanish; the projectile still gets a finite aim and hits.
TEST_F(ProjectileTest, ATargetAtTheProjectilesOwnSpeedGetsAFiniteAimAndAHit)
{
    // The target moves sideways, so the linear term vanishes along with the leading one and the
    // equation has no solution at all. What counts is that nothing turns infinite or NaN.
    m_Projectile->LaunchAtPoint(m_Thrower, Vector3(0, 4, 100), Vector3(500, 0, 0), false);
    EXPECT_TRUE(Finite(m_Projectile->velocity));
    EXPECT_TRUE(std::isfinite(m_Projectile->flightTime));
    PartsEntity* target = Target(Vector3(-100, 4, 0));
    OrbitingProjectile* second = OrbitingProjectile::Spawn(m_Prefab);
    second->set_enabled(false);
    // This target comes towards the thrower at the projectile's own speed. What remains is b * t +
    // c = 0 with b = -100000 and c = 10000, so they meet after 0.1 s, halfway.
    second->LaunchAtPoint(m_Thrower, Vector3(-100, 4, 0), Vector3(500, 0, 0), false);
    EXPECT_TRUE(Finite(second->velocity));
    EXPECT_NEAR(0.1f, second->flightTime, 1e-4f) << "met at t = -c / b";
    // Step drives m_Projectile, so the second projectile takes that place. LaunchAtPoint was given
    // no entity, so the target to strike is set by hand.
    m_Projectile = second;
    m_Projectile->target = target;
    Step(64);
    EXPECT_TRUE(target->hit);
}
}

#include "Game/Gameplay/AreaPolygon.h"
#include "Game/Gameplay/ChaserEntity.h"

namespace gameplay
{
// A chaser with a footprint polygon of two points 50 units ahead of a still
// player, facing sideways (the player at the origin, the chaser at z = 50
// looking along +x); each step is one Update.
class ChaserTest : public RunWorldTest
{
public:
    void SetUp() override
    {
        RunWorldTest::SetUp();
        m_Player = NewPlayer();
        m_Player->set_enabled(false);
        TransformOf(m_Player)->set_position(Vector3(0, 0, 0));
        KemraEngine::GameObject* object = MakeObject("Chaser");
        // The object stays inactive until the polygon and its points are in place, so the chaser
        // never becomes active without its footprint.
        object->set_active(false);
        AreaPolygon* polygon = Add<AreaPolygon>(object);
        polygon->points = covane::ArrayNew(covane::ClassFromFullName("KemraEngine.Vector2"), 2);
        m_Chaser = Add<ChaserEntity>(object);
        object->set_active(true);
        m_Chaser->set_enabled(false);
        // These two are the footprint's width and length. The polygon reaches half of each from
        // the centre, 2 and 3.
        m_Chaser->partValueB = 4.0f;
        m_Chaser->partValueC = 6.0f;
        TransformOf(m_Chaser)->set_position(Vector3(0, 0, 50));
        TransformOf(m_Chaser)->set_eulerAngles(Vector3(0, 90, 0));
        m_Polygon = polygon;
        // Comes after the placing and the part values, so that the chaser starts its waiting state
        // from the finished scene.
        m_Chaser->ResetChaser();
    }
    float Yaw() { return TransformOf(m_Chaser)->get_eulerAngles().y; }
    // Steps until the hop has begun, at most `frames` frames; answers the frames taken.
    int StepUntil(std::function<bool()> done, int frames)
    {
        // The condition is tested before each update and once more after the last one, so it may
        // also record values along the way. Reaching the frame limit ends the loop without an
        // error, so callers have to check the state themselves.
        int taken = 0;
        while (taken < frames && !done())
        {
            m_Chaser->Update();
            ++taken;
        }
        return taken;
    }

    PlayerCharacter* m_Player = nullptr;
    ChaserEntity* m_Chaser = nullptr;
    AreaPolygon* m_Polygon = nullptr;
};

TEST_F(ChaserTest, TheResetPadsTheFootprintToFourPointsAndEachFrameRewritesItsCorners)
{
    // SetUp gave the polygon two points. The reset replaced them with an array of four, which the
    // corner rewrite in Update needs.
    ASSERT_EQ(4u, covane::ArrayLength(m_Polygon->points));
    EXPECT_EQ(100.0f, m_Chaser->hopSpeed);
    EXPECT_TRUE(m_Chaser->timerRunning);
    EXPECT_EQ(5.0f, m_Chaser->partTimer);
    EXPECT_TRUE(m_Chaser->hopLocked);
    EXPECT_FLOAT_EQ(0.3f, m_Chaser->flyTime);
    m_Chaser->Update();
    // Half of 4 and half of 6 to either side of the centre, in order around the rectangle.
    const Vector2 expected[] = {{-2, -3}, {-2, 3}, {2, 3}, {2, -3}};
    for (size_t i = 0; i < 4; ++i)
    {
        const auto* corner = reinterpret_cast<const Vector2*>(covane::ArrayElementAddress(m_Polygon->points, i, sizeof(Vector2)));
        EXPECT_EQ(expected[i].x, corner->x) << i;
        EXPECT_EQ(expected[i].y, corner->y) << i;
    }
}

TEST_F(ChaserTest, InRangeItTurnsToThePlayerThenHopsOntoItInHalfASecondArc)
{
    const int turned = StepUntil([&] { return m_Chaser->chaseState == ChaserEntity::kHopping; }, 200);
    ASSERT_EQ(ChaserEntity::kHopping, m_Chaser->chaseState);
    EXPECT_GT(turned, 1) << "half a turn at about 360 degrees a second";
    // Taken before the hop runs, as the chaser works on its own copy from here on. The last check
    // shows that turning alone did not move it from z = 50.
    const Vector3 start = m_Chaser->hopStart;
    const float dt = FrameTime::Delta(true);
    float highest = 0.0f;
    // The condition also notes the height of each frame, so highest ends up as the top of the arc.
    // At 64 frames a second the hop takes 32 frames, and the middle one falls on half the
    // progress.
    const int hop = StepUntil([&] {
        highest = std::fmax(highest, TransformOf(m_Chaser)->get_position().y);
        return m_Chaser->chaseState == ChaserEntity::kDone;
    }, 200);
    EXPECT_NEAR(0.5f, hop * dt, dt) << "a hop lasts half a second of game time";
    EXPECT_NEAR(10.0f, highest, 0.1f) << "10 units at its middle";
    EXPECT_TRUE(m_Chaser->hopLocked);
    EXPECT_EQ(0.0f, m_Chaser->hopProgress);
    EXPECT_NEAR(start.z, 50.0f, 1e-3f);
}

TEST_F(ChaserTest, TheHopRisesTenUnitsAboveTheLineAtItsMiddle)
{
    m_Chaser->chaseState = ChaserEntity::kHopping;
    m_Chaser->hopStart = Vector3(0, 0, 50);
    // Update places the chaser from the current progress before advancing it, so it stands exactly
    // at the middle: halfway from z = 50 to the player at 0, and 10 units up.
    m_Chaser->hopProgress = 0.5f;
    m_Chaser->Update();
    const Vector3 at = TransformOf(m_Chaser)->get_position();
    EXPECT_NEAR(10.0f, at.y, 1e-4f);
    EXPECT_NEAR(25.0f, at.z, 1e-4f);
}

TEST_F(ChaserTest, OutOfReachOfTheHopAngleItKeepsTurningButNeverHops)
{
    // At a thousandth of normal speed the chaser turns by well under a degree in 50 frames. That
    // is enough to see a change, but far too little to face the player.
    FrameTime::timeScale = 0.001f;
    const float before = Yaw();
    for (int i = 0; i < 50; ++i)
        m_Chaser->Update();
    EXPECT_NE(before, Yaw()) << "it turns every frame in range";
    EXPECT_EQ(ChaserEntity::kWaiting, m_Chaser->chaseState);
    FrameTime::timeScale = 1.0f;
}

TEST_F(ChaserTest, WhileTheGameIsFrozenItNeitherTurnsNorHops)
{
    FrameTime::frozen = true;
    const float before = Yaw();
    // The scaled delta is 0 here, so the yaw must stay exactly the same, not just nearly.
    for (int i = 0; i < 10; ++i)
        m_Chaser->Update();
    EXPECT_EQ(before, Yaw());
    EXPECT_EQ(ChaserEntity::kWaiting, m_Chaser->chaseState);
    FrameTime::frozen = false;
}

// Facing the player exactly with time frozen used to divide by a zero angle
// and multiply by a zero frame: a NaN rotation kept for good.
TEST_F(ChaserTest, FacingThePlayerExactlyWhileFrozenKeepsAFiniteRotation)
{
    // Leaves nothing to turn, so TurnTowards has an angle of 0 and a step of 0 to work with at
    // once.
    TransformOf(m_Chaser)->LookAt(Vector3(0, 0, 0));
    const Vector3 before = TransformOf(m_Chaser)->get_forward();
    FrameTime::frozen = true;
    m_Chaser->hopLocked = true;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(0.0f, m_Chaser->TurnTowards(Vector3(0, 0, 0)));
    FrameTime::frozen = false;
    const KemraEngine::Quaternion after = TransformOf(m_Chaser)->get_rotation();
    // A NaN would not go away by itself, because each later turn starts from the stored rotation.
    // The components are therefore checked one by one.
    for (float component : {after.x, after.y, after.z, after.w})
        EXPECT_TRUE(std::isfinite(component));
    EXPECT_NEAR(0.0f, Vector3::Angle(before, TransformOf(m_Chaser)->get_forward()), 1e-2f);
}

TEST_F(ChaserTest, EachVariantSpawnsFromItsOwnPrefab)
{
    KemraEngine::GameObject* prefab = MakeObject("ChaserBPrefab");
    Add<AreaPolygon>(prefab);
    Add<ChaserEntityB>(prefab);
    // Registered under B's own path alone. C looks under a different path, finds nothing and
    // answers null.
    AddResource(ChaserEntityB::kPrefabPath, prefab);
    ChaserEntity* spawned = ChaserEntityB::Spawn();
    ASSERT_NE(nullptr, spawned);
    EXPECT_NE(prefab, spawned->get_gameObject());
    // Spawn answers the base type, so the object's script class is compared to prove that it
    // really is the B variant.
    EXPECT_EQ(covane::ClassFromFullName("ChaserEntityB"), spawned->m_Class);
    EXPECT_EQ(nullptr, ChaserEntityC::Spawn()) << "no prefab for C";
}

TEST_F(ChaserTest, AHitChaserFliesUpForItsFlyTimeThenIsFinished)
{
    // Ten times as far away as in SetUp, to keep the chase from mixing with the flight measured
    // here.
    TransformOf(m_Chaser)->set_position(Vector3(0, 0, 500));
    m_Chaser->CallOnHit();
    const float dt = FrameTime::Delta(true);
    m_Chaser->Update();
    EXPECT_NEAR(100.0f * dt, TransformOf(m_Chaser)->get_position().y, 1e-4f);
    const int frames = StepUntil([&] { return m_Chaser->firstFlag; }, 100);
    // The extra 1 is the update made just before the loop. The flight may end up to one frame off
    // the fly time of 0.3 s.
    EXPECT_NEAR(0.3f, (frames + 1) * dt, dt);
    EXPECT_FALSE(m_Chaser->hit);
    const float height = TransformOf(m_Chaser)->get_position().y;
    // One more update after the end must leave the height untouched.
    m_Chaser->Update();
    EXPECT_EQ(height, TransformOf(m_Chaser)->get_position().y) << "finished: its own logic stops";
}
}

#include "Game/Gameplay/PrefabLoader.h"
#include "Game/Gameplay/SectionData.h"

namespace gameplay
{
// An effect entity prefab registered under its resource path, with an anchor
// child and an effect prefab that is a section-data object; each step is one
// Update.
class EffectEntityTest : public RunWorldTest
{
public:
    void SetUp() override
    {
        RunWorldTest::SetUp();
        KemraEngine::GameObject* prefab = MakeObject("EffectPrefab");
        KemraEngine::GameObject* anchor = MakeObject("Anchor", prefab);
        TransformOf(anchor)->set_localPosition(Vector3(0, 3, 0));
        EffectEntity* entity = Add<EffectEntity>(prefab);
        // Set on the prefab. The spawned entity must end up with an anchor that its effect hangs
        // under.
        entity->anchor = TransformOf(anchor);
        KemraEngine::GameObject* effect = MakeObject("Sparks");
        // The entity refers to its effect as a SectionData and starts it through that, so the
        // effect prefab needs this component.
        Add<SectionData>(effect);
        entity->effectPrefab = effect;
        AddResource(EffectEntity::kPrefabPath, prefab);
        m_Entity = EffectEntity::Spawn();
        ASSERT_NE(nullptr, m_Entity);
        m_Entity->set_enabled(false);
        // Called by hand after the spawn, so that the tests begin from a freshly reset entity.
        m_Entity->CallReset();
    }
    EffectEntity* m_Entity = nullptr;
};

TEST_F(EffectEntityTest, TheSpawnAttachesAStoppedEffectAtTheAnchor)
{
    ASSERT_TRUE(m_Entity->effect);
    SectionData* effect = m_Entity->effect.Get();
    EXPECT_NE(m_Entity->effectPrefab.Get(), effect->get_gameObject()) << "an instance, not the prefab";
    EXPECT_EQ(m_Entity->anchor.Get(), TransformOf(effect)->get_parent());
    EXPECT_EQ(0.0f, TransformOf(effect)->get_localPosition().get_magnitude());
    // The effect is attached but has not played yet; the first hit starts it.
    EXPECT_EQ(0, effect->plays);
    EXPECT_TRUE(m_Entity->CallIsZoneTarget());
    EXPECT_TRUE(m_Entity->hopLocked);
    EXPECT_FALSE(m_Entity->timerRunning);
    EXPECT_EQ(0.5f, m_Entity->spare);
}

TEST_F(EffectEntityTest, TwoHitsTipOnceAndTheTiltStopsAtSeventyDegrees)
{
    TransformOf(m_Entity)->set_localRotation(KemraEngine::Quaternion::AngleAxis(30.0f, Vector3(0, 1, 0)));
    m_Entity->CallOnHit();
    // A second hit must neither restart the effect nor begin the tilt again.
    m_Entity->CallOnHit();
    EXPECT_EQ(1, m_Entity->effect->plays) << "the effect starts once";
    const float dt = FrameTime::Delta(true);
    m_Entity->Update();
    // The entity tips at 270 degrees a second, about 4.2 degrees in a frame of 1/64 s. It reaches
    // 70 after some 17 frames, so the 100 below are plenty, and the angle is held at exactly 70.
    EXPECT_NEAR(270.0f * dt, m_Entity->tipAngle, 1e-3f);
    for (int i = 0; i < 100; ++i)
        m_Entity->Update();
    EXPECT_EQ(70.0f, m_Entity->tipAngle);
    const Vector3 up = TransformOf(m_Entity)->get_up();
    EXPECT_NEAR(70.0f, Vector3::Angle(Vector3(0, 1, 0), up), 1e-2f) << "tipped about its own x axis";
}

TEST_F(EffectEntityTest, WhileTheGameIsFrozenAHitEntityDoesNotTip)
{
    m_Entity->CallOnHit();
    FrameTime::frozen = true;
    for (int i = 0; i < 10; ++i)
        m_Entity->Update();
    FrameTime::frozen = false;
    EXPECT_EQ(0.0f, m_Entity->tipAngle);
}

TEST_F(EffectEntityTest, TheReleaseHandsTheEffectBackFirst)
{
    // Both objects are noted first, because the entity drops its reference to the effect when it
    // is released.
    KemraEngine::GameObject* effect = m_Entity->effect->get_gameObject();
    KemraEngine::GameObject* own = m_Entity->get_gameObject();
    m_Entity->ReleasePart();
    EXPECT_FALSE(m_Entity->effect) << "the effect is handed back";
    RunFrames(1);
    // Both wait in the pool that handed them out.
    PrefabLoader* pool = PrefabLoader::ForPool(covane::StringNew(PrefabLoader::kPooledEntityPool));
    for (KemraEngine::GameObject* object : {effect, own})
    {
        // Pooled objects are switched off, not destroyed, so they must still be live. HasFree then
        // shows that each one is back among those the pool can hand out.
        ASSERT_TRUE(Game::IsLive(object));
        EXPECT_TRUE(pool->HasFree(object)) << covane::StringToUTF8(object->get_name());
        EXPECT_FALSE(object->get_active());
    }
}
}

#include "Game/Gameplay/MovingEntity.h"
#include "Game/Gameplay/SectionGenerator.h"

namespace gameplay
{
// A mover facing +z (heading 1) on a section at the origin; neighbours are
// sections 100 units away on the sides a test links.
class MovingEntityTest : public RunWorldTest
{
public:
    void SetUp() override
    {
        RunWorldTest::SetUp();
        m_Here = Section(Vector3(0, 0, 0));
        m_Mover = MakeWith<MovingEntity>("Mover");
        m_Mover->set_enabled(false);
        // PickNextPiece starts from the piece the mover stands on, so this has to be set before
        // any pick.
        m_Mover->currentPiece = m_Here;
    }
    SectionGenerator* Section(Vector3 at)
    {
        SectionGenerator* section = SectionGenerator::CreateSectionComponent(1, 1);
        TransformOf(section)->set_position(at);
        return section;
    }
    // Makes a section on one side and links it one way, from m_Here outwards. Sides run from 1 to
    // 4 as +z, +x, -z and -x, and both arrays follow that order. The check proves that
    // GetNeighbour numbers the sides the same way.
    SectionGenerator* Link(int32_t side)
    {
        const Vector3 offsets[] = {{0, 0, 100}, {100, 0, 0}, {0, 0, -100}, {-100, 0, 0}};
        SectionGenerator* next = Section(offsets[side - 1]);
        KemraEngine::Ref<SectionGenerator>* links[] = {&m_Here->neighbourPosZ, &m_Here->neighbourPosX,
            &m_Here->neighbourNegZ, &m_Here->neighbourNegX};
        *links[side - 1] = next;
        EXPECT_EQ(next, m_Here->GetNeighbour(side));
        return next;
    }
    SectionGenerator* m_Here = nullptr;
    MovingEntity* m_Mover = nullptr;
};

TEST_F(MovingEntityTest, TheHeadingFollowsTheDirection)
{
    const struct
    {
        int32_t direction;
        float heading;
    } rows[] = {{1, 0.0f}, {2, 90.0f}, {3, 180.0f}, {4, 270.0f}, {5, 270.0f}, {0, 270.0f}};
    for (const auto& row : rows)
    {
        m_Mover->direction = row.direction;
        m_Mover->SetHeadingFromDirection();
        EXPECT_EQ(row.heading, m_Mover->heading) << row.direction;
    }
}

TEST_F(MovingEntityTest, TheExitBehindIsNeverTaken)
{
    Link(3);
    SectionGenerator* side = Link(2);
    for (int i = 0; i < 50; ++i)
    {
        // Only the next piece is reset between rounds. The direction stays at 2 from the first
        // pick, and the exit on side 3 must be refused all the same.
        m_Mover->nextPiece = nullptr;
        m_Mover->PickNextPiece();
        EXPECT_EQ(side, m_Mover->nextPiece.Get());
        EXPECT_EQ(2, m_Mover->direction);
    }
}

TEST_F(MovingEntityTest, WithOnlyTheExitBehindTheMoverStays)
{
    Link(3);
    m_Mover->PickNextPiece();
    EXPECT_FALSE(m_Mover->nextPiece);
    const Vector3 before = TransformOf(m_Mover)->get_position();
    // Without a next piece there is nowhere to go, so an update leaves the mover where it is.
    m_Mover->Update();
    EXPECT_EQ(0.0f, (TransformOf(m_Mover)->get_position() - before).get_magnitude());
}

TEST_F(MovingEntityTest, ArrivingCarriesTheRemainderAndTurnsToTheNewHeading)
{
    SectionGenerator* ahead = Link(2);
    m_Mover->PickNextPiece();
    ASSERT_EQ(ahead, m_Mover->nextPiece.Get());
    const float dt = FrameTime::Delta(true);
    m_Mover->Update();
    // A segment of 100 units takes half a second, so the mover does 200 units a second, or 3.125
    // in a frame of 1/64 s.
    EXPECT_NEAR(100.0f * dt / 0.5f, TransformOf(m_Mover)->get_position().x, 1e-3f) << "along the segment";
    EXPECT_NEAR(100.0f / 0.5f, m_Mover->speed, 1e-2f);
    EXPECT_NEAR(200.0f, m_Mover->velocity.x, 1e-2f);
    // A quarter of a frame before the arrival. The update uses that quarter to finish the segment,
    // and the other three quarters become the elapsed time of the next one.
    m_Mover->elapsed = 0.5f - dt / 4.0f;
    m_Mover->Update();
    EXPECT_EQ(ahead, m_Mover->currentPiece.Get());
    // The section ahead has no exits of its own, so the mover stops exactly on it, turned towards
    // +x.
    EXPECT_NEAR(100.0f, TransformOf(m_Mover)->get_position().x, 1e-4f);
    EXPECT_NEAR(dt * 0.75f, m_Mover->elapsed, 1e-5f) << "the remainder carries on";
    EXPECT_NEAR(90.0f, TransformOf(m_Mover)->get_localEulerAngles().y, 1e-3f);
}

TEST_F(MovingEntityTest, WhileTheGameIsFrozenTheMoverStandsWithZeroVelocity)
{
    Link(1);
    m_Mover->PickNextPiece();
    FrameTime::frozen = true;
    m_Mover->Update();
    FrameTime::frozen = false;
    // Speed and velocity are covered distance over time, and frozen time has a length of 0. They
    // must come out as 0, not as NaN or the last moving value.
    EXPECT_EQ(0.0f, m_Mover->speed);
    EXPECT_EQ(0.0f, m_Mover->velocity.get_magnitude());
}
}

#include "Game/UIKit/EffectSpawner.h"
#include "Game/UIKit/UITexture.h"

namespace gameplay
{
// The popup's prefab, a widget under a popup root, registered under its
// resource path.
class PopupTest : public RunWorldTest
{
public:
    void SetUp() override
    {
        RunWorldTest::SetUp();
        // The prefab is held in a static and would carry over from an earlier test whose objects
        // are gone. Clearing it makes the first Spawn load the one registered below.
        EffectSpawner::prefab = nullptr;
        KemraEngine::GameObject* prefab = MakeObject("ScorePopup");
        Add<EffectSpawner>(prefab);
        Add<UITexture>(MakeObject("Label", prefab));
        // Switched off so that the prefab itself does not run as a popup; Spawn hands out active
        // ones.
        prefab->set_active(false);
        AddResource(EffectSpawner::kPrefabPath, prefab);
    }
};

TEST_F(PopupTest, APopupGrowsRisesAndFadesForASecondThenGoesBackToItsPool)
{
    EffectSpawner* popup = EffectSpawner::Spawn();
    ASSERT_NE(nullptr, popup);
    KemraEngine::GameObject* object = popup->get_gameObject();
    ASSERT_TRUE(object->get_active());
    popup->Show(100.0f, 50.0f);
    const Vector3 start = TransformOf(popup)->get_localPosition();
    EXPECT_FLOAT_EQ(100.0f, start.x);
    UIWidget* widget = object->GetComponentInChildren<UIWidget>();
    ASSERT_NE(nullptr, widget);
    EXPECT_FLOAT_EQ(0.75f, widget->GetColor().a);
    // 60 frames are about 0.94 s, still within the popup's second. The 8 after that bring it to 68
    // frames, just past the end at 64.
    RunFrames(60);
    const Vector3 scale = TransformOf(popup)->get_localScale();
    EXPECT_GT(scale.x, 1.2f) << "growing";
    RunFrames(8);
    EXPECT_FALSE(object->get_active()) << "back in its pool";
    // The object is switched off but not destroyed, so its final values can still be read: grown
    // to 1.5 in x and y, 80 units higher and faded out entirely.
    EXPECT_NEAR(1.5f, TransformOf(popup)->get_localScale().x, 1e-3f);
    EXPECT_NEAR(1.5f, TransformOf(popup)->get_localScale().y, 1e-3f);
    EXPECT_NEAR(1.0f, TransformOf(popup)->get_localScale().z, 1e-3f);
    EXPECT_NEAR(start.y + 80.0f, TransformOf(popup)->get_localPosition().y, 1e-2f);
    const KemraEngine::Color colour = widget->GetColor();
    EXPECT_NEAR(0.0f, colour.r + colour.g + colour.b + colour.a, 1e-3f);
    // The one popup made so far is free again, so the pool has no need to make another.
    EXPECT_EQ(popup, EffectSpawner::Spawn()) << "the pool gives the same popup again";
}
}
