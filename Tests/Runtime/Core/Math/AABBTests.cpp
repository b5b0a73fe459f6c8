/*
 * Checks box corner order, box transforms and the empty min/max box. The transform test holds no
 * fixed answers: one box goes through three routines that must bound the same rotated shape, and
 * one result is then carried back to the start. The last test reuses a single output box, so each
 * call has to overwrite what was there.
 */
#include "Runtime/Core/Math/AABB.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

TEST(AABBTests, CornerOrders)
{
    Vector3f corners[8];
    AABB(Vector3f(0, 0, 0), Vector3f(1, 2, 3)).GetCorners(corners);
    EXPECT_EQ(corners[0], Vector3f(-1, -2, -3));
    EXPECT_EQ(corners[1], Vector3f(1, -2, -3));
    EXPECT_EQ(corners[2], Vector3f(-1, 2, -3));
    EXPECT_EQ(corners[6], Vector3f(-1, 2, 3));
    // The two box types number corners differently. This one runs round each z face, so index 2 is
    // at +x here but at -x for the centre and extent box above.
    MinMaxAABB(Vector3f(-1, -2, -3), Vector3f(1, 2, 3)).GetCorners(corners);
    EXPECT_EQ(corners[2], Vector3f(1, 2, -3));
    EXPECT_EQ(corners[3], Vector3f(-1, 2, -3));
    EXPECT_EQ(corners[7], Vector3f(-1, 2, 3));
}

TEST(AABBTests, TransformsAgreeWithCornerBounds)
{
    AABB box(Vector3f(1, -2, 0.5f), Vector3f(0.5f, 1, 2));
    Quaternionf q = Normalize(Quaternionf(0.2f, -0.3f, 0.4f, 0.8f));
    Vector3f pos(3, 4, 5);
    Matrix4x4f m;
    m.SetTR(pos, q);
    AABB fast, slow, byTR;
    TransformAABB(box, m, fast);
    TransformAABBSlow(box, m, slow);
    TransformAABBByTR(box, pos, q, byTR);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(fast.m_Center[i], slow.m_Center[i], 1e-5);
        EXPECT_NEAR(fast.m_Extent[i], slow.m_Extent[i], 1e-5);
        EXPECT_NEAR(byTR.m_Center[i], fast.m_Center[i], 1e-5);
        EXPECT_NEAR(byTR.m_Extent[i], fast.m_Extent[i], 1e-5);
    }
    AABB back;
    // The extent is zeroed because bounding a box again after a second rotation would enlarge it;
    // only the centre can be compared with the start.
    InverseTransformAABB(AABB(byTR.m_Center, Vector3f(0, 0, 0)), pos, q, back);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back.m_Center[i], box.m_Center[i], 1e-5);
}

TEST(AABBTests, EmptyMinMaxBoxStaysEmptyUnderTransform)
{
    MinMaxAABB empty;
    Matrix4x4f identity = Matrix4x4f::Identity();
    MinMaxAABB out(Vector3f(1, 1, 1), Vector3f(2, 2, 2));
    TransformMinMaxAABBSlow(empty, identity, out);
    EXPECT_FALSE(out.IsValid());
    EXPECT_TRUE(std::isinf(out.m_Min.x) && out.m_Min.x > 0);
    EXPECT_TRUE(std::isinf(out.m_Max.z) && out.m_Max.z < 0);

    MinMaxAABB unit(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    Matrix4x4f scale;
    scale.SetScale(Vector3f(2, 3, 4));
    TransformMinMaxAABBSlow(unit, scale, out);
    EXPECT_EQ(out.m_Min, Vector3f(-2, -3, -4));
    EXPECT_EQ(out.m_Max, Vector3f(2, 3, 4));
}
