/*
 * Checks where a ShapeModule places particles and which way it sends them, then its stored values
 * and bounds. StartAtEmitter puts particles at the origin moving along +z; Start then moves them
 * onto the shape and turns their velocity to the shape's direction while keeping its speed. The
 * module draws from its own generator, so MakeShape seeds it before Start to make results
 * repeatable. The closing tests need no particles: they cover clamping, defaults and GetBounds,
 * which can also change the speeds it is handed.
 */
#include "Runtime/Particles/ShapeModule.h"

#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/Particles/ParticleArrays.h"

namespace
{
const Vector3f kOne(1.0f, 1.0f, 1.0f);

// n particles at the emitter moving at `speed` along +z, as the initial
// module leaves them.
void StartAtEmitter(ParticleArrays& ps, size_t n, float speed = 1.0f)
{
    ps.Resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        ps.position[i] = Vector3f(0.0f, 0.0f, 0.0f);
        ps.velocity[i] = Vector3f(0.0f, 0.0f, speed);
    }
}

// Two shapes with the same type and seed draw the same sequence, which the scale test depends on.
ShapeModule MakeShape(int type, uint32_t seed)
{
    ShapeModule shape;
    shape.SetType(type);
    shape.ResetSeed(seed);
    return shape;
}
}

TEST(ShapeModuleTests, BoxKnownPositions)
{
    ShapeModule shape = MakeShape(kShapeBox, 1234);
    shape.SetBoxSize(Vector3f(8.0f, 4.0f, 0.0f));
    ParticleArrays ps;
    StartAtEmitter(ps, 3);
    shape.Start(ps, Matrix4x4f::Identity(), kOne, 0);
    // Sizes are full extents, so 8 × 4 allows ±4 and ±2, and a depth of 0 gives z exactly 0. The
    // numbers pin the generator and the order of its draws.
    const Vector3f expected[3] = {
        {-2.956428f, -1.119874f, 0.0f}, {0.5618176f, 1.985631f, 0.0f}, {3.522444f, -0.5877931f, 0.0f}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(ps.position[i].x, expected[i].x, 1e-6f) << i;
        EXPECT_NEAR(ps.position[i].y, expected[i].y, 1e-6f) << i;
        EXPECT_EQ(ps.position[i].z, 0.0f);
        // The box sends everything along +z.
        EXPECT_EQ(ps.velocity[i].x, 0.0f);
        EXPECT_EQ(ps.velocity[i].z, 1.0f);
    }
}

// With a first index of 2, earlier particles keep what they had, while particle 3 lies on a sphere
// of the default radius 1.
TEST(ShapeModuleTests, StartPlacesFromTheFirstIndexOnly)
{
    ShapeModule shape = MakeShape(kShapeSphereSurface, 7);
    ParticleArrays ps;
    StartAtEmitter(ps, 4);
    shape.Start(ps, Matrix4x4f::Identity(), kOne, 2);
    EXPECT_EQ(ps.position[1].x, 0.0f);
    EXPECT_EQ(ps.velocity[1].z, 1.0f);
    EXPECT_NEAR(Magnitude(ps.position[3]), 1.0f, 1e-5f);
}

// The speed of 3 carries over into the new direction. A cone of angle 0 sends everything along +z
// even with random direction on, and a line emits along +y.
TEST(ShapeModuleTests, DirectionsByShape)
{
    const struct { int type; float angle; bool randomDirection; Vector3f direction; } cases[] = {
        {kShapeConeBase, 0.0f, false, {0.0f, 0.0f, 1.0f}},
        {kShapeConeBase, 0.0f, true, {0.0f, 0.0f, 1.0f}},
        {kShapeLine, 25.0f, false, {0.0f, 1.0f, 0.0f}},
        {kShapeBox, 25.0f, false, {0.0f, 0.0f, 1.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        ShapeModule shape = MakeShape(c.type, 99);
        shape.SetAngle(c.angle);
        shape.SetRandomDirection(c.randomDirection);
        ParticleArrays ps;
        StartAtEmitter(ps, 20, 3.0f);
        shape.Start(ps, Matrix4x4f::Identity(), kOne, 0);
        for (size_t i = 0; i < 20; ++i)
        {
            EXPECT_NEAR(ps.velocity[i].x, c.direction.x * 3.0f, 1e-5f);
            EXPECT_NEAR(ps.velocity[i].y, c.direction.y * 3.0f, 1e-5f);
            EXPECT_NEAR(ps.velocity[i].z, c.direction.z * 3.0f, 1e-5f);
        }
    }
}

TEST(ShapeModuleTests, ConeAtNinetyDegreesMovesInThePlane)
{
    ShapeModule shape = MakeShape(kShapeConeBaseRim, 5);
    shape.SetAngle(90.0f);
    ParticleArrays ps;
    StartAtEmitter(ps, 10);
    shape.Start(ps, Matrix4x4f::Identity(), kOne, 0);
    for (size_t i = 0; i < 10; ++i)
    {
        // The cosine of 90 degrees isn't exactly zero in floats, hence the tolerance.
        EXPECT_NEAR(ps.velocity[i].z, 0.0f, 1e-6f);
        EXPECT_NEAR(Magnitude(ps.velocity[i]), 1.0f, 1e-5f);
    }
}

TEST(ShapeModuleTests, DiscArcsAndHemisphere)
{
    ShapeModule disc = MakeShape(kShapeDisc, 11);
    disc.SetArc(90.0f);
    disc.SetRadius(2.0f);
    ParticleArrays ps;
    StartAtEmitter(ps, 50);
    disc.Start(ps, Matrix4x4f::Identity(), kOne, 0);
    for (size_t i = 0; i < 50; ++i)
    {
        // An arc of 90 degrees is the quarter where x and y are both positive.
        EXPECT_GE(ps.position[i].x, -1e-6f);
        EXPECT_GE(ps.position[i].y, -1e-6f);
        EXPECT_LE(Magnitude(ps.position[i]), 2.0f + 1e-5f);
    }

    ShapeModule rim = MakeShape(kShapeDiscRim, 11);
    // With an arc of 0 each particle sits at angle 0, the point (3, 0) on the rim.
    rim.SetArc(0.0f);
    rim.SetRadius(3.0f);
    StartAtEmitter(ps, 5);
    rim.Start(ps, Matrix4x4f::Identity(), kOne, 0);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(ps.position[i].x, 3.0f);
        EXPECT_EQ(ps.position[i].y, 0.0f);
    }

    ShapeModule hemi = MakeShape(kShapeHemisphereVolume, 3);
    StartAtEmitter(ps, 100);
    hemi.Start(ps, Matrix4x4f::Identity(), kOne, 0);
    for (size_t i = 0; i < 100; ++i)
    {
        EXPECT_GE(ps.position[i].z, 0.0f);
        EXPECT_LE(Magnitude(ps.position[i]), 1.0f + 1e-5f);
    }
}

// Equal seeds give equal draws, so the two runs differ in the scale alone.
TEST(ShapeModuleTests, ShapeScaleStretchesPositionsNotDirections)
{
    ShapeModule a = MakeShape(kShapeSphereSurface, 42);
    ShapeModule b = MakeShape(kShapeSphereSurface, 42);
    ParticleArrays plain, stretched;
    StartAtEmitter(plain, 5);
    StartAtEmitter(stretched, 5);
    a.Start(plain, Matrix4x4f::Identity(), kOne, 0);
    b.Start(stretched, Matrix4x4f::Identity(), Vector3f(2.0f, 1.0f, 1.0f), 0);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ(stretched.position[i].x, plain.position[i].x * 2.0f);
        EXPECT_FLOAT_EQ(stretched.position[i].y, plain.position[i].y);
        EXPECT_FLOAT_EQ(stretched.velocity[i].x, plain.velocity[i].x);
    }
}

TEST(ShapeModuleTests, EmitMatrixTurnsOffsetAndDirection)
{
    Matrix4x4f m = Matrix4x4f::Identity();
    // A quarter turn about y (z → x) and a translation that the offset must not pick up.
    m.m_Data[0] = 0.0f; m.m_Data[2] = -1.0f; m.m_Data[8] = 1.0f; m.m_Data[10] = 0.0f;
    m.m_Data[12] = 10.0f;
    ShapeModule shape = MakeShape(kShapeLine, 8);
    shape.SetRadius(2.0f);
    ParticleArrays ps;
    StartAtEmitter(ps, 1, 2.0f);
    // The axis array has to be enabled before Start, which fills it.
    ps.EnableAxisOfRotation();
    shape.Start(ps, m, kOne, 0);
    // The line's offset runs along x, which the matrix turns to -z. So x is 0, and would be 10 if
    // the translation were added.
    EXPECT_EQ(ps.position[0].x, 0.0f);
    EXPECT_NE(ps.position[0].z, 0.0f);
    EXPECT_FLOAT_EQ(ps.velocity[0].y, 2.0f);
    // cross(+z, +y) = -x.
    EXPECT_FLOAT_EQ(ps.axisOfRotation[0].x, -1.0f);
}

// Values out of range go to the nearest allowed one: angle 120 to 90, type 20 to 14. Radius has a
// floor of 0.01, while length and box sizes may be 0.
TEST(ShapeModuleTests, CheckConsistencyClampsStoredValues)
{
    ShapeModule shape;
    shape.SetRadius(0.0f);
    shape.SetAngle(120.0f);
    shape.SetArc(-10.0f);
    shape.SetType(20);
    shape.SetLength(-3.0f);
    shape.SetBoxSize(Vector3f(-1.0f, 2.0f, 0.0f));
    shape.CheckConsistency();
    EXPECT_FLOAT_EQ(shape.GetRadius(), 0.01f);
    EXPECT_EQ(shape.GetAngle(), 90.0f);
    EXPECT_EQ(shape.GetArc(), 0.0f);
    EXPECT_EQ(shape.GetType(), 14);
    EXPECT_EQ(shape.GetLength(), 0.0f);
    EXPECT_EQ(shape.GetBoxSize().x, 0.0f);
    EXPECT_EQ(shape.GetBoxSize().y, 2.0f);
}

// Other tests lean on these values, such as radius 1 for the sphere and the hemisphere.
TEST(ShapeModuleTests, DefaultsAreTheCone)
{
    ShapeModule shape;
    EXPECT_TRUE(shape.GetEnabled());
    EXPECT_EQ(shape.GetType(), kShapeConeBase);
    EXPECT_EQ(shape.GetRadius(), 1.0f);
    EXPECT_EQ(shape.GetAngle(), 25.0f);
    EXPECT_EQ(shape.GetLength(), 5.0f);
    EXPECT_EQ(shape.GetArc(), 360.0f);
    EXPECT_FALSE(shape.GetRandomDirection());
    EXPECT_TRUE(shape.m_UseMeshColors);
}

TEST(ShapeModuleTests, BoundsOfBoxAndRandomDirection)
{
    ShapeModule shape;
    shape.SetType(kShapeBox);
    shape.SetBoxSize(Vector3f(2.0f, 4.0f, 6.0f));
    Vector3f lo, hi;
    float speeds[2] = {1.0f, 3.0f};
    // Half the box depth times the scale, 3 × 2, gives z from -6 to 6. The box emits along +z, so
    // the speed extends just the upper end.
    shape.GetBounds(lo, hi, Vector3f(1.0f, 1.0f, 2.0f), speeds);
    EXPECT_EQ(lo.x, -1.0f);
    EXPECT_EQ(hi.y, 2.0f);
    EXPECT_EQ(lo.z, -6.0f);
    EXPECT_EQ(hi.z, 9.0f);   // 6 plus the maximum speed along +z

    shape.SetRandomDirection(true);
    float negative[2] = {-2.0f, -5.0f};
    // A random direction can point anywhere, so the speeds lose their sign, in the caller's own
    // array, and the larger one widens both ends: 1 + 5 = 6.
    shape.GetBounds(lo, hi, kOne, negative);
    EXPECT_EQ(negative[0], 2.0f);
    EXPECT_EQ(negative[1], 5.0f);
    EXPECT_EQ(lo.x, -6.0f);
    EXPECT_EQ(hi.x, 6.0f);

    // The cone keeps its own direction range and the speeds as given.
    shape.SetType(kShapeConeBase);
    shape.SetAngle(0.0f);
    float coneSpeeds[2] = {-1.0f, 2.0f};
    // At angle 0 the directions are +z alone, so speeds of -1 to 2 give z from -1 to 2.
    shape.GetBounds(lo, hi, kOne, coneSpeeds);
    EXPECT_EQ(coneSpeeds[0], -1.0f);
    EXPECT_EQ(hi.z, 2.0f);
    EXPECT_EQ(lo.z, -1.0f);
}
