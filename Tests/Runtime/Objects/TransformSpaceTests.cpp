/*
 * Checks the arithmetic of a transform's pose: composing local position, rotation and scale into
 * world values, inverting them, classifying scales, caching world matrices and turning to face a
 * point. Expected values are either worked out by hand or taken from a second route to the same
 * answer. Setters appear in two forms: the plain ones notify when the value changes, while the
 * deferred ones only mark pending bits, which SendTransformChangedRecursive on an ancestor later
 * turns into messages.
 */
#include <cmath>
#include <thread>

#include "Tests/Runtime/Objects/SceneTestSupport.h"

namespace
{
class TransformSpaceTests : public SceneTest
{
};

// Sine and cosine of 45 degrees. A quaternion stores half the angle, so (0, kHalfSqrt2, 0,
// kHalfSqrt2) is a quarter turn about Y.
const float kHalfSqrt2 = 0.70710678f;

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "component " << i;
}
}

TEST(TransformScaleClassTests, KnownAnswers)
{
    // A uniform scale gives 1 and unequal axes give 2. An odd number of negative axes gives 6,
    // even for (-1, -1, -1), whose axes are equal. A deviation of 0.00005 from one still counts as
    // no scale and gives 0.
    const struct { Vector3f scale; int scaleClass; } cases[] = {
        {Vector3f(2, 2, 2), 1},
        {Vector3f(-1, -1, -1), 6},
        {Vector3f(1, 1, -1), 6},
        {Vector3f(1, 2, 3), 2},
        {Vector3f(1.00005f, 1, 1), 0},
        {Vector3f(1, 1, 1), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.scaleClass, Transform::ClassifyScale(c.scale)) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
}

TEST_F(TransformSpaceTests, AGrandchildsWorldPose)
{
    GameObject& root = Make("root");
    GameObject& child = Make("child", &T(root));
    GameObject& grandchild = Make("grandchild", &T(child));
    // Traced by hand: the child's turn about Z leaves (0, 0, 1) as it is and its offset makes (1,
    // 0, 1). The root scales that to (2, 0, 2), its turn about Y maps (x, y, z) to (z, y, -x),
    // giving (2, 0, -2), and its position brings it to (3, 2, 1).
    T(root).SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, kHalfSqrt2, 0, kHalfSqrt2), Vector3f(2, 2, 2));
    T(child).SetLocalTRS(Vector3f(1, 0, 0), Quaternionf(0, 0, kHalfSqrt2, kHalfSqrt2), Vector3f(1, 1, 1));
    T(grandchild).SetLocalPosition(Vector3f(0, 0, 1));

    ExpectNear(Vector3f(3, 2, 1), T(grandchild).GetPosition());
    Quaternionf q = T(grandchild).GetRotation();
    // The product of the two quarter turns, Y times Z, has 0.7071 * 0.7071 = 0.5 in every
    // component.
    EXPECT_NEAR(0.5f, q.x, 1e-5f);
    EXPECT_NEAR(0.5f, q.y, 1e-5f);
    EXPECT_NEAR(0.5f, q.z, 1e-5f);
    EXPECT_NEAR(0.5f, q.w, 1e-5f);
    ExpectNear(Vector3f(3, 2, 1), T(grandchild).GetLocalToWorldMatrix().GetPosition());
    ExpectNear(Vector3f(0, 0, 1), T(child).InverseTransformPoint(Vector3f(3, 2, 1)));
    ExpectNear(Vector3f(0, 0, 0), T(grandchild).GetWorldToLocalMatrix().MultiplyPoint3(Vector3f(3, 2, 1)));
}

// A root answers its world queries from its own pose; the same pose under
// an identity parent takes the walk over the chain. Both must agree, zero
// scales included.
TEST_F(TransformSpaceTests, ARootsWorldQueriesMatchTheSamePoseUnderAnIdentityParent)
{
    // The rows cover no change, rotation with unit scale, uniform scale, a mirrored axis, and a
    // zero axis that cannot be inverted.
    const struct
    {
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
    } poses[] = {
        {Vector3f(0, 0, 0), Quaternionf::identity(), Vector3f(1, 1, 1)},
        {Vector3f(120, 0, -60), Quaternionf(0, kHalfSqrt2, 0, kHalfSqrt2), Vector3f(1, 1, 1)},
        {Vector3f(-3, 7, 2), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f), Vector3f(2, 2, 2)},
        {Vector3f(1, 2, 3), Quaternionf(0, 0, kHalfSqrt2, kHalfSqrt2), Vector3f(1, -2, 3)},
        {Vector3f(4, -1, 0), Quaternionf::identity(), Vector3f(1, 0, 2)},
    };
    const Vector3f points[] = {Vector3f(0, 0, 0), Vector3f(3, 2, 1), Vector3f(-40, 0.5f, 12)};
    GameObject& parent = Make("parent");
    for (const auto& pose : poses)
    {
        GameObject& root = Make("root");
        GameObject& child = Make("child", &T(parent));
        T(root).SetLocalTRS(pose.position, pose.rotation, pose.scale);
        T(child).SetLocalTRS(pose.position, pose.rotation, pose.scale);
        ExpectNear(pose.position, T(root).GetPosition());
        ExpectNear(T(child).GetPosition(), T(root).GetPosition());
        for (const Vector3f& p : points)
        {
            // The tolerance is wider than the default because positions reach 120 units, where
            // float rounding in the two routes differs more.
            ExpectNear(T(child).TransformPoint(p), T(root).TransformPoint(p), 1e-4f);
            ExpectNear(T(child).InverseTransformPoint(p), T(root).InverseTransformPoint(p), 1e-4f);
        }
    }
}

TEST_F(TransformSpaceTests, EulerAnglesAreBroughtIntoRange)
{
    GameObject& g = Make("g");
    // Half of -90 degrees, as the quaternion needs. The angle must be reported as 270, not as -90.
    float half = -0.25f * 3.14159265f;
    T(g).SetLocalRotation(Quaternionf(0, 0, std::sin(half), std::cos(half)));
    EXPECT_NEAR(270.0f, T(g).GetLocalEulerAngles(kOrderZXY).z, 1e-3f);
}

TEST_F(TransformSpaceTests, ASingularParentScaleKeepsTheLocalScale)
{
    GameObject& parent = Make("parent");
    GameObject& child = Make("child");
    T(parent).SetLocalScale(Vector3f(1, 0, 1));
    T(child).SetLocalScale(Vector3f(2, 2, 2));
    // Keeping the world scale would mean dividing by the parent's zero on Y. The move still
    // succeeds, and the local scale stays at (2, 2, 2), which is class 1.
    ASSERT_TRUE(T(child).SetParent(&T(parent), kWorldPositionStays));
    EXPECT_EQ(Vector3f(2, 2, 2), T(child).GetLocalScale());
    EXPECT_EQ(1, T(child).GetScaleClass());
}

TEST_F(TransformSpaceTests, ZeroScaleGivesZeroInsteadOfInfinity)
{
    GameObject& parent = Make("parent");
    GameObject& child = Make("child", &T(parent));
    T(parent).SetLocalScale(Vector3f(1, 0, 2));
    Vector3f p = T(child).InverseTransformPoint(Vector3f(1, 5, 4));
    // Per axis: 1 / 1 = 1, the zero axis answers 0 where 5 / 0 would be infinite, and 4 / 2 = 2.
    ExpectNear(Vector3f(1, 0, 2), p);
}

TEST_F(TransformSpaceTests, MirroringScalesCancelInTheTransformType)
{
    GameObject& parent = Make("parent");
    GameObject& child = Make("child", &T(parent));
    T(parent).SetLocalScale(Vector3f(1, -1, 1));
    T(child).SetLocalScale(Vector3f(-1, 1, 1));
    Matrix4x4f m;
    // Each scale alone mirrors, but the two together do not, so the mirror bit 4 drops out of 6
    // and only the non-uniform bit 2 remains.
    EXPECT_EQ(2, T(child).CalculateLocalToWorldMatrix(m));
    EXPECT_EQ(6, T(parent).CalculateLocalToWorldMatrix(m));
}

TEST_F(TransformSpaceTests, FortyLevelsMatchTheProductAndTheSecondQueryIsCached)
{
    GameObject& root = Make("root");
    Transform* parent = &T(root);
    std::vector<Transform*> chain = {parent};
    for (int i = 1; i < 40; ++i)
    {
        Transform& t = T(Make("n", parent, Transform::kClassID, false));
        float angle = 0.05f * (float)i;
        // Sine and cosine of the same angle keep the quaternion at unit length. The scales
        // multiply up to about 1.47 at the leaf, so an error in accumulating them would show.
        t.SetLocalTRS(Vector3f(0.1f * (float)i, 1, 0), Quaternionf(0, std::sin(angle), 0, std::cos(angle)),
            Vector3f(1.01f, 1.01f, 1.01f));
        chain.push_back(&t);
        parent = &t;
    }
    // Multiplied from the root down with each local matrix on the right, so that a point meets the
    // leaf's own matrix first and the root's last.
    Matrix4x4f expected = Matrix4x4f::Identity();
    for (Transform* t : chain)
    {
        Matrix4x4f local;
        t->CalculateLocalMatrix(local);
        expected = expected * local;
    }
    Matrix4x4f actual = parent->GetLocalToWorldMatrix();
    // The tolerance is relative for entries above one in size and absolute below that, so entries
    // near zero do not demand an impossible precision.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-3f * std::max(1.0f, std::fabs(expected[i]))) << i;
    EXPECT_TRUE(parent->HasCachedMatrix());
    // 31 entries on the stack, the 32nd ancestor through the chain form; the
    // ones above it stay uncached.
    EXPECT_TRUE(chain[9]->HasCachedMatrix());
    // The queried leaf is chain[39], so the 31 stack entries run down to chain[9] and the 32nd
    // transform is chain[8].
    EXPECT_TRUE(chain[8]->HasCachedMatrix());
    EXPECT_FALSE(chain[7]->HasCachedMatrix());
    // A change invalidates the subtree below the changed transform only.
    chain[20]->SetLocalPosition(Vector3f(5, 5, 5));
    // The leaf lies below chain[20] and loses its matrix; chain[19] lies above it and keeps its
    // own.
    EXPECT_FALSE(parent->HasCachedMatrix());
    EXPECT_TRUE(chain[19]->HasCachedMatrix());
    // The matrix is rebuilt by this call and must agree with the position query after the change.
    ExpectNear(parent->GetPosition(), parent->GetLocalToWorldMatrix().GetPosition(), 1e-3f);
}

TEST_F(TransformSpaceTests, SettersNotifyOnlyOnChange)
{
    GameObject& g = Make("g");
    AddProbe(g);
    ProbeEvents().clear();
    T(g).SetLocalPosition(Vector3f(1, 0, 0));
    T(g).SetLocalPosition(Vector3f(1, 0, 0));
    T(g).SetLocalScale(Vector3f(2, 2, 2));
    T(g).SetLocalScale(Vector3f(2, 2, 2));
    // A zero axis gives no direction to turn about, so the rotation must stay at identity, as the
    // last check confirms.
    T(g).RotateAroundWorldAxis(Vector3f(0, 0, 0), 1.0f);
    T(g).SetLocalTRS(Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    // Six setter calls leave just two messages, because a call that writes the values already held
    // sends nothing.
    EXPECT_EQ((std::vector<std::string>{"g:OnTransformChanged:001", "g:OnTransformChanged:00b"}), ProbeEvents());
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), T(g).GetLocalRotation());
}

TEST_F(TransformSpaceTests, DeferredSettersUseTheirTolerancesAndFlushLater)
{
    GameObject& parent = Make("parent");
    GameObject& child = Make("child", &T(parent));
    AddProbe(child);
    Quaternionf q(0, 0.6f, 0, 0.8f);
    T(child).SetLocalRotation(q);
    ProbeEvents().clear();
    // A quaternion and its negation describe the same rotation, so this write is no change. The
    // position step below it falls within the tolerance, and pending stays 0.
    T(child).SetLocalRotationDeferred(Quaternionf(-q.x, -q.y, -q.z, -q.w));
    T(child).SetLocalPositionDeferred(Vector3f(0.000005f, 0, 0));
    EXPECT_EQ(0, T(child).GetPendingChanges());
    T(child).SetLocalScaleDeferred(Vector3f(3, 3, 3));
    EXPECT_EQ(TransformChange::Scale, T(child).GetPendingChanges());
    // The scale class is updated by the deferred write itself; only the message waits for the
    // flush.
    EXPECT_EQ(1, T(child).GetScaleClass());
    EXPECT_TRUE(ProbeEvents().empty());
    T(parent).SendTransformChangedRecursive();
    // The parent did not change, so the child reports its own scale bit 008 without the 100 that
    // marks a change handed down from above.
    EXPECT_EQ((std::vector<std::string>{"child:OnTransformChanged:008"}), ProbeEvents());
    EXPECT_EQ(0, T(child).GetPendingChanges());
}

TEST_F(TransformSpaceTests, DeferredSettersRunFromJobsOnTheirOwnTransforms)
{
    GameObject& root = Make("root");
    std::vector<Transform*> transforms;
    for (int i = 0; i < 64; ++i)
        transforms.push_back(&T(Make("n", &T(root), Transform::kClassID, false)));
    std::vector<std::thread> threads;
    for (int w = 0; w < 4; ++w)
        threads.emplace_back([&, w]() {
            // Worker w takes the indices w, w + 4, w + 8 and so on, so no transform is written by
            // two threads although all share one parent.
            for (int i = w; i < 64; i += 4)
            {
                transforms[i]->SetLocalPositionDeferred(Vector3f((float)i, 0, 0));
                transforms[i]->SetLocalRotationDeferred(Quaternionf(0, 0.6f, 0, 0.8f));
                transforms[i]->SetLocalScaleDeferred(Vector3f(2, 2, 2));
            }
        });
    // The flush reads and clears the pending bits of all 64 transforms, so the writers must have
    // finished first.
    for (std::thread& t : threads)
        t.join();
    T(root).SendTransformChangedRecursive();
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_EQ(0, transforms[i]->GetPendingChanges());
        EXPECT_EQ((float)i, transforms[i]->GetLocalPosition().x);
    }
}

TEST_F(TransformSpaceTests, LookAtTurnsTheForwardAxisOntoTheTargetUnderAParent)
{
    GameObject& parent = Make("parent");
    GameObject& looker = Make("looker", &T(parent));
    T(parent).SetLocalTRS(Vector3f(0, 0, 0), Quaternionf(0, kHalfSqrt2, 0, kHalfSqrt2), Vector3f(1, 1, 1));
    // Set in world space. The parent's quarter turn means LookAt has to take that turn out of the
    // local rotation it stores, which an unrotated parent would not reveal.
    T(looker).SetPosition(Vector3f(1, 0, 0));
    const struct
    {
        const char* name;
        Vector3f target;
        Vector3f forward;
    } rows[] = {
        {"along x", Vector3f(5, 0, 0), Vector3f(1, 0, 0)},
        {"down z", Vector3f(1, 0, -3), Vector3f(0, 0, -1)},
        // Parallel to the up hint: no look rotation, the shortest turn instead.
        {"straight up", Vector3f(1, 7, 0), Vector3f(0, 1, 0)},
    };
    for (const auto& row : rows)
    {
        T(looker).LookAt(row.target, Vector3f(0, 1, 0));
        // The local forward axis is taken to world space, so the rows can state plain directions:
        // from (1, 0, 0) to (5, 0, 0) is (1, 0, 0).
        ExpectNear(row.forward, T(looker).TransformDirection(Vector3f(0, 0, 1)));
        EXPECT_NEAR(1.0f, Magnitude(T(looker).GetLocalRotation()), 1e-5f) << row.name;
    }
    // A target at the transform's own position changes nothing.
    const Quaternionf before = T(looker).GetRotation();
    T(looker).LookAt(Vector3f(1, 0, 0), Vector3f(0, 1, 0));
    // The absolute value is needed because opposite quaternions are the same rotation and their
    // dot product is -1.
    EXPECT_NEAR(1.0f, std::fabs(Dot(before, T(looker).GetRotation())), 1e-6f);
}
