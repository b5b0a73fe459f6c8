/*
 * Checks the container that keeps particles as parallel arrays, one per attribute, where an index
 * means the same particle in each. Most tests fill it with values that carry the index, move or
 * resize particles, and then read the index back to see which particle ended up where. Optional
 * arrays follow the container's size only once they are enabled, and extra float arrays only while
 * they are within the count. Collision events live in two buffers that trade places.
 */
#include "Runtime/Particles/ParticleArrays.h"

#include <gtest/gtest.h>

namespace
{
// n particles whose every attribute carries its index.
void Fill(ParticleArrays& ps, size_t n)
{
    // Resize also sizes the optional arrays already enabled, but the loop writes only the basic
    // ones, so tests set optional values themselves afterwards.
    ps.Resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        float f = (float)i;
        ps.position[i] = Vector3f(f, 0.0f, 0.0f);
        ps.velocity[i] = Vector3f(0.0f, f, 0.0f);
        ps.animatedVelocity[i] = Vector3f(0.0f, 0.0f, f);
        ps.rotation[i] = f;
        ps.size[i] = f;
        // The index has to fit a byte here, so particle 256 would carry the colour of particle 0.
        ps.color[i] = ColorRGBA32((uint8_t)i, 0, 0, 255);
        ps.randomSeed[i] = (uint32_t)i;
        ps.agePercent[i] = f;
        ps.invStartLifetime[i] = f;
    }
}
}

TEST(ParticleArraysTests, ConstructedEmptyWithOneReference)
{
    ParticleArrays ps;
    EXPECT_EQ(ps.array_size(), 0u);
    EXPECT_FALSE(ps.usesAxisOfRotation || ps.usesRotationalSpeed || ps.uses3DRotation || ps.usesEmitterVelocity);
    EXPECT_EQ(ps.refCount.load(), 1);
    // The count goes from 1 to 2. Release returns true only when the last reference goes, and the
    // object here lives on the stack, so destroying it is left to the caller.
    ps.Retain();
    EXPECT_FALSE(ps.Release());
    EXPECT_TRUE(ps.Release());
}

TEST(ParticleArraysTests, RemovingParticleZeroMovesTheLastIn)
{
    ParticleArrays ps;
    // Enabled before the fill, so that the array already has three elements when the next lines
    // write to it.
    ps.EnableRotationalSpeed();
    Fill(ps, 3);
    ps.rotationalSpeed[2] = 22.0f;
    // Removal copies the last particle over the removed one and then shrinks. The other order
    // would drop particle 2 before it was copied. The order of particles is not kept: 0, 1, 2
    // becomes 2, 1.
    ps.CopyElement(0, 2);
    ps.Resize(2);
    EXPECT_EQ(ps.array_size(), 2u);
    EXPECT_EQ(ps.position[0].x, 2.0f);
    EXPECT_EQ(ps.randomSeed[0], 2u);
    EXPECT_EQ(ps.rotationalSpeed[0], 22.0f);
    EXPECT_EQ(ps.rotationalSpeed.size(), 2u);
    EXPECT_EQ(ps.position[1].x, 1.0f);
}

TEST(ParticleArraysTests, RemovingTheLastOnlyShrinks)
{
    ParticleArrays ps;
    Fill(ps, 3);
    // Removing the last particle copies it onto itself, so the removing code needs no special case
    // for it.
    ps.CopyElement(2, 2);
    ps.Resize(2);
    EXPECT_EQ(ps.position[0].x, 0.0f);
    EXPECT_EQ(ps.position[1].x, 1.0f);
    EXPECT_EQ(ps.invStartLifetime.size(), 2u);
}

TEST(ParticleArraysTests, SwapWithItselfChangesNothing)
{
    ParticleArrays ps;
    Fill(ps, 3);
    ps.Swap(1, 1);
    EXPECT_EQ(ps.size[1], 1.0f);
    // A real swap has to go both ways: particle 0 now carries 2, and particle 2 carries the zeros
    // of particle 0.
    ps.Swap(0, 2);
    EXPECT_EQ(ps.size[0], 2.0f);
    EXPECT_EQ(ps.color[2].r, 0);
    EXPECT_EQ(ps.velocity[2].y, 0.0f);
}

TEST(ParticleArraysTests, OptionalArraysAreFilledWhenEnabled)
{
    ParticleArrays ps;
    Fill(ps, 4);
    // Enabling on a filled container gives the four present particles a value at once: the y axis
    // for the rotation axis and zero for the emitter velocity.
    ps.EnableAxisOfRotation();
    ps.EnableEmitterVelocity();
    ASSERT_EQ(ps.axisOfRotation.size(), 4u);
    ASSERT_EQ(ps.emitterVelocity.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ps.axisOfRotation[i].y, 1.0f);
        EXPECT_EQ(ps.emitterVelocity[i].x, 0.0f);
    }
    // Once enabled, the array follows each later resize.
    ps.Resize(6);
    EXPECT_EQ(ps.axisOfRotation.size(), 6u);
}

TEST(ParticleArraysTests, ThreeDRotationAfterSpeedGivesThreeZeroedSpeeds)
{
    ParticleArrays ps;
    Fill(ps, 2);
    ps.EnableRotationalSpeed();
    // This value is there to be lost: turning on 3D rotation zeroes the speed about z as well as
    // the new ones, so speeds have to be set after it.
    ps.rotationalSpeed[1] = 5.0f;
    ps.Enable3DRotation();
    ASSERT_EQ(ps.rotationalSpeedX.size(), 2u);
    ASSERT_EQ(ps.rotationalSpeedY.size(), 2u);
    ASSERT_EQ(ps.rotationX.size(), 2u);
    EXPECT_EQ(ps.rotationalSpeed[1], 0.0f);
    EXPECT_EQ(ps.rotationalSpeedX[1], 0.0f);
    EXPECT_EQ(ps.rotationY[0], 0.0f);
}

TEST(ParticleArraysTests, ExtraArraysCountUpZeroFilledAndDownKept)
{
    ParticleArrays ps;
    Fill(ps, 3);
    ps.SetExtraFloatArrayCount(1);
    ps.extraFloats[0][2] = 4.0f;
    // Raising the count keeps the arrays already in use and brings the new one to the particle
    // count, filled with zeros.
    ps.SetExtraFloatArrayCount(2);
    EXPECT_EQ(ps.extraFloats[0][2], 4.0f);
    ASSERT_EQ(ps.extraFloats[1].size(), 3u);
    EXPECT_EQ(ps.extraFloats[1][2], 0.0f);
    ps.SetExtraFloatArrayCount(1);
    EXPECT_EQ(ps.GetExtraFloatArrayCount(), 1);
    // Lowering the count only takes the array out of use; its elements stay.
    EXPECT_EQ(ps.extraFloats[1].size(), 3u);
    // The array out of use no longer follows the count.
    ps.Resize(5);
    EXPECT_EQ(ps.extraFloats[0].size(), 5u);
    EXPECT_EQ(ps.extraFloats[1].size(), 3u);
}

TEST(ParticleArraysTests, ResizeToZeroKeepsCapacity)
{
    ParticleArrays ps;
    ps.Reserve(128);
    Fill(ps, 10);
    ps.Resize(0);
    EXPECT_EQ(ps.array_size(), 0u);
    // Shrinking to nothing keeps the memory, so a system that empties and fills again need not
    // allocate.
    EXPECT_GE(ps.position.capacity(), 128u);
    EXPECT_GE(ps.invStartLifetime.capacity(), 128u);
}

TEST(ParticleArraysTests, CopyFromFollowsOwnFlags)
{
    ParticleArrays pending;
    pending.EnableAxisOfRotation();
    pending.SetExtraFloatArrayCount(1);
    Fill(pending, 2);
    pending.axisOfRotation[1] = Vector3f(1.0f, 0.0f, 0.0f);
    pending.extraFloats[0][1] = 3.0f;

    ParticleArrays main;
    main.EnableAxisOfRotation();
    main.SetExtraFloatArrayCount(1);
    Fill(main, 3);
    // CopyFrom does not grow the target, so room is made first: two particles copied to index 3
    // need a size of 5.
    main.Resize(5);
    main.CopyFrom(pending, 3, true, true);
    // Element 4 is pending particle 1, and particle 2 below the offset keeps its own value.
    EXPECT_EQ(main.position[4].x, 1.0f);
    EXPECT_EQ(main.axisOfRotation[4].x, 1.0f);
    EXPECT_EQ(main.extraFloats[0][4], 3.0f);
    EXPECT_EQ(main.position[2].x, 2.0f);

    // A marker the source does not hold, since its axis has a z of 0. With both flags false the
    // optional arrays are not copied and the 9 survives.
    main.axisOfRotation[4] = Vector3f(0.0f, 0.0f, 9.0f);
    main.CopyFrom(pending, 3, false, false);
    EXPECT_EQ(main.axisOfRotation[4].z, 9.0f);

    ParticleArrays empty;
    // An empty source copies nothing, even though it lacks the optional arrays that the target and
    // the flags ask for.
    main.CopyFrom(empty, 0, true, true);
    EXPECT_EQ(main.position[0].x, 0.0f);
}

TEST(ParticleArraysTests, CollisionBuffersSwapAndClear)
{
    ParticleArrays ps;
    ps.SetUsesCollisionEvents(true);
    Vector3f zero(0.0f, 0.0f, 0.0f);
    // The last argument is the body's instance ID. The events go in as 30, 10, 20 so that sorting
    // by it has something to do.
    ps.AddCollisionEvent(ParticleCollisionEvent(zero, zero, zero, 1, 30));
    ps.AddCollisionEvent(ParticleCollisionEvent(zero, zero, zero, 2, 10));
    ps.AddCollisionEvent(ParticleCollisionEvent(zero, zero, zero, 3, 20));
    ps.SortCollisionEvents();
    ASSERT_EQ(ps.GetCurrentCollisionEvents().size(), 3u);
    EXPECT_EQ(ps.GetCurrentCollisionEvents()[0].bodyInstanceID, 10);
    EXPECT_EQ(ps.GetCurrentCollisionEvents()[2].bodyInstanceID, 30);

    // The filled buffer becomes the previous one, and the other is emptied to take new events.
    ps.SwapCollisionEventBuffers();
    EXPECT_EQ(ps.GetCurrentCollisionEvents().size(), 0u);
    EXPECT_EQ(ps.GetPreviousCollisionEvents().size(), 3u);
    ps.AddCollisionEvent(ParticleCollisionEvent(zero, zero, zero, 4, 40));
    EXPECT_EQ(ps.GetCurrentCollisionEvents().size(), 1u);

    // Turning events off empties both buffers, so turning them on again cannot bring back old
    // events.
    ps.SetUsesCollisionEvents(false);
    EXPECT_EQ(ps.collisionEvents[0].size(), 0u);
    EXPECT_EQ(ps.collisionEvents[1].size(), 0u);
    ps.SetUsesCollisionEvents(true);
    EXPECT_EQ(ps.GetCurrentCollisionEvents().size(), 0u);
}
