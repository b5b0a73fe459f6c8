/*
 * Holds the kit's conversions from Bullet types to Bullet's own results, bit for bit where
 * rotations are concerned. ExpectSameAsBullet runs one basis through both conversions; it is fed
 * first with turns picked to reach each branch, then with random ones. A last test covers a whole
 * transform.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "Platform/PhysicsKit/BulletConversions.h"

using namespace physx;

namespace
{
bool SameBits(float a, float b)
{
    // Stricter than ==, which would let 0 and -0 pass as equal.
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

void ExpectSameAsBullet(const btMatrix3x3& basis)
{
    btQuaternion expected;
    basis.getRotation(expected);
    const PxQuat q = RotationFromBullet(basis);
    EXPECT_TRUE(SameBits(q.x, expected.x()) && SameBits(q.y, expected.y()) && SameBits(q.z, expected.z()) &&
                SameBits(q.w, expected.w()))
        << q.x << " " << q.y << " " << q.z << " " << q.w << " vs " << expected.x() << " " << expected.y() << " "
        << expected.z() << " " << expected.w();
}
}

// The write-back reads every awake body's rotation each step: it must be the
// very quaternion Bullet's own conversion gives, in each of its four cases.
TEST(PoseConversion, RotationOfABasisIsBulletsToTheBit)
{
    struct Case
    {
        const char* name;
        btVector3 axis;
        float angle;
    };
    // The conversion branches on the trace, 1 + 2 cos(angle), and then on the largest diagonal
    // element. An angle of 0.3 gives about 2.91 and takes the first branch; 3.1 gives about -1, so
    // the dominant axis decides among the other three.
    const Case cases[] = {
        {"identity", btVector3(0, 1, 0), 0.0f},
        {"small turn (positive trace)", btVector3(1, 2, 3), 0.3f},
        {"half turn about x (x largest)", btVector3(1, 0.01f, 0.02f), 3.1f},
        {"half turn about y (y largest)", btVector3(0.02f, 1, 0.01f), 3.1f},
        {"half turn about z (z largest)", btVector3(0.01f, 0.02f, 1), 3.1f},
        {"exact half turn about y", btVector3(0, 1, 0), 3.14159265f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectSameAsBullet(btMatrix3x3(btQuaternion(c.axis.normalized(), c.angle)));
    }
    // A fixed seed repeats the same rotations on each run, so a failure can be reproduced.
    std::mt19937 random(139);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 2000; ++i)
    {
        btQuaternion q(unit(random), unit(random), unit(random), unit(random));
        // Too short to normalize without blowing up rounding errors, or dividing by zero.
        if (q.length2() < 1e-4f)
            continue;
        q.normalize();
        ExpectSameAsBullet(btMatrix3x3(q));
    }
}

TEST(PoseConversion, TransformKeepsOriginAndRotation)
{
    const btTransform t(btQuaternion(btVector3(0, 0, 1), 2.0f), btVector3(1.5f, -2.0f, 3.25f));
    const PxTransform pose = FromBullet(t);
    // The three coordinates are exact in binary, so plain equality is fair here.
    EXPECT_EQ(pose.p.x, 1.5f);
    EXPECT_EQ(pose.p.y, -2.0f);
    EXPECT_EQ(pose.p.z, 3.25f);
    btQuaternion expected;
    t.getBasis().getRotation(expected);
    EXPECT_TRUE(SameBits(pose.q.z, expected.z()) && SameBits(pose.q.w, expected.w()));
    EXPECT_EQ(pose.q.x, 0.0f);
    EXPECT_EQ(pose.q.y, 0.0f);
}
