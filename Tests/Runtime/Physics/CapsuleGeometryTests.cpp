/*
 * Checks how a collider's radius, height, axis and scale become a kit capsule, which lies along x
 * until a local rotation turns it. The first two tests check size and rotation on their own. The
 * third puts both on a real shape, changes its height and casts rays at the result.
 */
#include <gtest/gtest.h>

#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Physics/CapsuleGeometry.h"
#include "Runtime/Physics/PhysicsStartup.h"

namespace
{
physx::PxQuat ToKit(const Quaternionf& q)
{
    return physx::PxQuat(q.x, q.y, q.z, q.w);
}

void ExpectNear(const physx::PxVec3& actual, const physx::PxVec3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}
}

TEST(CapsuleGeometry, ScalesRadiusAcrossAndHeightAlong)
{
    struct Case
    {
        float radius, height;
        int direction;
        Vector3f scale;
        float expectedRadius, expectedHalfHeight;
    };
    // Row one: the height scales to 4, and half of that less the radius is 1.5. Row two: the
    // radius grows to 1.5, past the half height of 0.5, so the result is held at 1e-05 instead of
    // going negative. Row three uses magnitudes and the larger scale across: 0.5 * 2 = 1, then 4 /
    // 2 - 1 = 1. Row four: the half height stays 1, so the raised radius is not subtracted.
    const Case cases[] = {
        {0.5f, 2.0f, 1, Vector3f(1, 2, 1), 0.5f, 1.5f},
        {0.5f, 1.0f, 1, Vector3f(3, 1, 1), 1.5f, 1e-05f},
        {0.5f, 4.0f, 0, Vector3f(-1, 0.5f, -2), 1.0f, 1.0f},
        {0.0f, 2.0f, 2, Vector3f(1, 1, 1), 1e-05f, 1.0f},
    };
    for (const Case& row : cases)
    {
        const physx::PxCapsuleGeometry geometry = GetCapsuleGeometry(row.radius, row.height, row.direction, row.scale);
        EXPECT_FLOAT_EQ(geometry.radius, row.expectedRadius) << row.direction;
        EXPECT_FLOAT_EQ(geometry.halfHeight, row.expectedHalfHeight) << row.direction;
    }
}

TEST(CapsuleGeometry, LocalRotationsTurnTheXAxisCapsuleOntoItsDirection)
{
    const Quaternionf onY = GetCapsuleLocalRotation(1);
    const Quaternionf onZ = GetCapsuleLocalRotation(2);
    // A quarter turn about z takes x to y. For z the turn about y is negative, since a positive
    // one would take x to -z.
    EXPECT_EQ(onY, Quaternionf(0.0f, 0.0f, 0.70710677f, 0.70710677f));
    EXPECT_EQ(onZ, Quaternionf(0.0f, -0.70710677f, 0.0f, 0.70710677f));
    ExpectNear(ToKit(onY).rotate(physx::PxVec3(1, 0, 0)), physx::PxVec3(0, 1, 0));
    ExpectNear(ToKit(onZ).rotate(physx::PxVec3(1, 0, 0)), physx::PxVec3(0, 0, 1));
    ExpectNear(ToKit(GetCapsuleLocalRotation(0)).rotate(physx::PxVec3(1, 0, 0)), physx::PxVec3(1, 0, 0));
}

TEST(CapsuleGeometry, SettingTheHeightReplacesTheShapesHalfHeight)
{
    physx::PxRigidStatic* actor = GetPxPhysics()->createRigidStatic(physx::PxTransform(physx::PxVec3(0, 0, 0)));
    physx::PxShape* shape = actor->createShape(GetCapsuleGeometry(0.5f, 2.0f, 1, Vector3f(1, 1, 1)), *GetKitFirstMaterial());
    ASSERT_NE(shape, nullptr);
    shape->setLocalPose(physx::PxTransform(physx::PxVec3(0, 0, 0), ToKit(GetCapsuleLocalRotation(1))));
    EXPECT_EQ(GetCapsuleDirection(*shape), 1);

    // 3 * 2 / 2 - 0.5 = 2.5: the radius already on the shape is subtracted and kept.
    ASSERT_TRUE(SetCapsuleShapeHeight(*shape, 3.0f, Vector3f(1, 2, 1)));
    physx::PxCapsuleGeometry capsule;
    ASSERT_TRUE(shape->getCapsuleGeometry(capsule));
    EXPECT_FLOAT_EQ(capsule.halfHeight, 2.5f);
    EXPECT_FLOAT_EQ(capsule.radius, 0.5f);

    // A ray down the y-axis meets the upright capsule's top at 2.5 + 0.5.
    physx::PxRaycastHit hit;
    ASSERT_EQ(physx::PxGeometryQuery::raycast(physx::PxVec3(0, 10, 0), physx::PxVec3(0, -1, 0), capsule,
                  shape->getLocalPose(), 20.0f, physx::PxHitFlag::eDISTANCE, 1, &hit),
        1u);
    EXPECT_NEAR(hit.distance, 7.0f, 1e-4f);
    // And from the side, the round of its middle.
    ASSERT_EQ(physx::PxGeometryQuery::raycast(physx::PxVec3(5, 1, 0), physx::PxVec3(-1, 0, 0), capsule, shape->getLocalPose(),
                  20.0f, physx::PxHitFlag::eDISTANCE, 1, &hit),
        1u);
    // At y = 1 the ray meets the straight part, which spans -2.5 to 2.5, so it travels 5 - 0.5.
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    actor->release();
}
