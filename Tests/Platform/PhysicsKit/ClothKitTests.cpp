/*
 * Builds small cloths from one quad and checks the links of the fabric, the stepping of a cloth in
 * a scene, its refusal of changes during a step, and its sleep. Most tests follow one path:
 * fabric, cloth, a scene with cloth enabled, steps by simulate and fetchResults, then a look at
 * the particles or the bounds. The fabric is released as soon as the cloth exists, because the
 * cloth keeps its own reference. Particle data is read under a lock and unlocked before the scene
 * is released, which frees the cloth too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Tests/Platform/PhysicsKit/KitFixture.h"

namespace
{
// A unit quad in the x-z plane as two triangles sharing the edge 1-2.
class ClothKitTest : public KitTest
{
protected:
    // Builds a fabric from the current `particles`, so a test that wants other weights changes
    // them first. A refused description gives null.
    physx::PxClothFabric* MakeFabric(const std::vector<physx::PxU16>& triangles)
    {
        physx::PxClothMeshDesc desc;
        // Positions and inverse weights lie interleaved in one array; both streams start at the
        // first particle and step by the size of a whole particle.
        desc.points.data = &particles[0].pos;
        desc.points.stride = sizeof(physx::PxClothParticle);
        desc.points.count = (physx::PxU32)particles.size();
        desc.invMasses.data = &particles[0].invWeight;
        desc.invMasses.stride = sizeof(physx::PxClothParticle);
        desc.invMasses.count = (physx::PxU32)particles.size();
        desc.triangles.data = triangles.data();
        desc.triangles.stride = sizeof(physx::PxU16) * 3;
        // Three indices make a triangle: the quad's six give 2.
        desc.triangles.count = (physx::PxU32)(triangles.size() / 3);
        desc.flags = physx::PxMeshFlag::e16_BIT_INDICES;
        // The final argument asks for tethers measured along the edges of the mesh instead of in a
        // straight line.
        return physx::PxClothFabricCreate(*physics, desc, physx::PxVec3(0.0f, -1.0f, 0.0f), true);
    }
    // The same description as the fixture makes, but with the cloth flag set; the fixture's own
    // scene refuses cloth.
    physx::PxScene* MakeClothScene()
    {
        physx::PxSceneDesc desc = MakeDesc(&physx::PxDefaultSimulationFilterShader);
        desc.flags = physx::PxSceneFlag::eENABLE_CLOTH;
        return physics->createScene(desc);
    }
    // Particle 0 has inverse weight 0, which fixes it in place; the other three are free.
    std::vector<physx::PxClothParticle> particles = {{physx::PxVec3(0, 0, 0), 0.0f}, {physx::PxVec3(1, 0, 0), 1.0f},
        {physx::PxVec3(0, 0, 1), 1.0f}, {physx::PxVec3(1, 0, 1), 1.0f}};
    const std::vector<physx::PxU16> quad = {0, 1, 2, 2, 1, 3};
};
}

TEST_F(ClothKitTest, AFabricLinksEdgesAcrossSharedEdgesAndTethersToFixedParticles)
{
    physx::PxClothFabric* fabric = MakeFabric(quad);
    ASSERT_NE(nullptr, fabric);
    EXPECT_EQ(4u, fabric->getNbParticles());
    // The four sides and the shared diagonal 1-2.
    EXPECT_EQ(5u, fabric->getNbStretchLinks());
    // Across the shared edge, between the opposite corners 0 and 3.
    EXPECT_EQ(1u, fabric->getNbBendLinks());
    // One tether for each particle, all of which can lead only to particle 0, the one fixed
    // particle.
    ASSERT_EQ(4u, fabric->getNbTethers());
    // The far corner's shortest path along the edges: 0-1-3 or 0-2-3, 2 m.
    EXPECT_EQ(0u, fabric->getTetherAnchors()[3]);
    // The straight diagonal would be about 1.41 m, so 2 shows that the length follows the edges.
    EXPECT_FLOAT_EQ(2.0f, fabric->getTetherLengths()[3]);
    fabric->release();

    // With every particle free there is nothing to anchor a tether to.
    for (physx::PxClothParticle& particle : particles)
        particle.invWeight = 1.0f;
    fabric = MakeFabric(quad);
    ASSERT_NE(nullptr, fabric);
    EXPECT_EQ(0u, fabric->getNbTethers());
    fabric->release();
}

TEST_F(ClothKitTest, AFabricRefusesAnIndexBeyondItsParticles)
{
    // Four particles allow indices 0 to 3, so 4 is the first one out of range.
    EXPECT_EQ(nullptr, MakeFabric({0, 1, 4}));
    EXPECT_EQ(1, errors.Count(physx::PxErrorCode::eINVALID_PARAMETER));
}

TEST_F(ClothKitTest, OnlyAClothSceneStepsCloth)
{
    physx::PxClothFabric* fabric = MakeFabric(quad);
    ASSERT_NE(nullptr, fabric);
    physx::PxCloth* cloth = physics->createCloth(physx::PxTransform(physx::PxVec3(0, 0, 0)), *fabric, particles.data(), 0);
    fabric->release();
    ASSERT_NE(nullptr, cloth);
    scene->addActor(*cloth);
    // The refused add leaves the cloth without a scene, so it can still join the cloth scene
    // below.
    EXPECT_EQ(nullptr, cloth->getScene());
    EXPECT_EQ(1, errors.Count(physx::PxErrorCode::eINVALID_PARAMETER));

    physx::PxScene* clothScene = MakeClothScene();
    ASSERT_NE(nullptr, clothScene);
    clothScene->addActor(*cloth);
    EXPECT_EQ(1u, clothScene->getNbActors(physx::PxActorTypeSelectionFlag::eCLOTH));
    EXPECT_EQ(0u, clothScene->getNbActors(physx::PxActorTypeSelectionFlag::eRIGID_DYNAMIC));
    // At 600 solver iterations a second, a step of 1/60 s gets 10.
    cloth->setSolverFrequency(600.0f);
    // Thirty steps make half a second, enough for the free corner to drop well below the 0.5 m
    // checked later.
    for (int i = 0; i < 30; ++i)
    {
        clothScene->simulate(1.0f / 60.0f);
        ASSERT_TRUE(clothScene->fetchResults(true));
    }
    physx::PxClothParticleData* data = cloth->lockParticleData();
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0.0f, data->particles[0].pos.magnitude());
    // Hung from particle 0, the quad fell and its links held it together.
    EXPECT_LT(data->particles[3].pos.y, -0.5f);
    // The edge 0-1 is 1 m at rest; the limit leaves room for 20% of stretch.
    EXPECT_LT((data->particles[1].pos - data->particles[0].pos).magnitude(), 1.2f);
    data->unlock();
    // The scene frees the cloth it still holds.
    clothScene->release();
}

TEST_F(ClothKitTest, AMovedTargetPoseCarriesTheFixedParticles)
{
    physx::PxClothFabric* fabric = MakeFabric(quad);
    ASSERT_NE(nullptr, fabric);
    physx::PxCloth* cloth = physics->createCloth(physx::PxTransform(physx::PxVec3(0, 0, 0)), *fabric, particles.data(), 0);
    fabric->release();
    physx::PxScene* clothScene = MakeClothScene();
    clothScene->addActor(*cloth);
    // Without gravity, whatever the free particles lag behind comes from the moved pose and not
    // from a fall.
    cloth->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, true);
    cloth->setTargetPose(physx::PxTransform(physx::PxVec3(0, 5, 0)));
    clothScene->simulate(1.0f / 60.0f);
    ASSERT_TRUE(clothScene->fetchResults(true));
    // A scale of 1 adds no margin to the bounds, so the top is the fixed particle, which reached
    // the target height within a single step.
    EXPECT_FLOAT_EQ(5.0f, cloth->getWorldBounds(1.0f).maximum.y);
    physx::PxClothParticleData* data = cloth->lockParticleData();
    // In the cloth's frame the fixed particle stayed; the free ones, not
    // carried by the frame, trail below it (without gravity).
    EXPECT_EQ(0.0f, data->particles[0].pos.magnitude());
    EXPECT_LT(data->particles[3].pos.y, -0.5f);
    data->unlock();
    clothScene->release();
}

TEST_F(ClothKitTest, ASteppingClothRefusesChangesAndLocks)
{
    physx::PxClothFabric* fabric = MakeFabric(quad);
    ASSERT_NE(nullptr, fabric);
    physx::PxCloth* cloth = physics->createCloth(physx::PxTransform(physx::PxVec3(0, 0, 0)), *fabric, particles.data(), 0);
    fabric->release();
    physx::PxScene* clothScene = MakeClothScene();
    clothScene->addActor(*cloth);
    // The step's tasks are queued instead of run, which keeps the step unfinished while the calls
    // below are tried.
    dispatcher.deferred = true;
    clothScene->simulate(1.0f / 60.0f);
    physx::PxClothStretchConfig soft;
    soft.stiffness = 0.5f;
    cloth->setStretchConfig(physx::PxClothFabricPhaseType::eSTRETCHING, soft);
    cloth->setMotionConstraints(nullptr);
    cloth->setCollisionSpheres(nullptr, 0);
    EXPECT_EQ(nullptr, cloth->lockParticleData());
    // One report for each of the four refused calls: stretch configuration, motion constraints,
    // collision spheres and lock.
    EXPECT_EQ(4, errors.Count(physx::PxErrorCode::eINVALID_OPERATION));
    EXPECT_EQ(1.0f, cloth->getStretchConfig(physx::PxClothFabricPhaseType::eSTRETCHING).stiffness);
    // Must come before fetchResults(true), which waits for the step and needs the queued tasks to
    // have run.
    dispatcher.RunQueued();
    ASSERT_TRUE(clothScene->fetchResults(true));
    // The same call as the refused one now succeeds, since the step has been fetched.
    cloth->setStretchConfig(physx::PxClothFabricPhaseType::eSTRETCHING, soft);
    EXPECT_EQ(0.5f, cloth->getStretchConfig(physx::PxClothFabricPhaseType::eSTRETCHING).stiffness);
    clothScene->release();
}

TEST_F(ClothKitTest, AStillClothSleepsUntilItsTargetPoseMoves)
{
    physx::PxClothFabric* fabric = MakeFabric(quad);
    ASSERT_NE(nullptr, fabric);
    physx::PxCloth* cloth = physics->createCloth(physx::PxTransform(physx::PxVec3(0, 0, 0)), *fabric, particles.data(), 0);
    fabric->release();
    physx::PxScene* clothScene = MakeClothScene();
    clothScene->addActor(*cloth);
    // Particles slower than this count as still.
    cloth->setSleepLinearVelocity(0.1f);
    // Every particle held where it is: nothing moves, and after the steps it waits the cloth sleeps.
    std::vector<physx::PxClothParticleMotionConstraint> held;
    // A motion constraint of radius 0 pins a particle to its position, so gravity cannot move it.
    for (const physx::PxClothParticle& particle : particles)
        held.push_back({particle.pos, 0.0f});
    cloth->setMotionConstraints(held.data());
    // Checks before each step that the cloth is awake, so falling asleep even one step early would
    // fail here.
    for (int i = 0; i < physx::PxCloth::kStepsBeforeSleep; ++i)
    {
        EXPECT_FALSE(cloth->isSleeping()) << "step " << i;
        clothScene->simulate(1.0f / 60.0f);
        ASSERT_TRUE(clothScene->fetchResults(true));
    }
    EXPECT_TRUE(cloth->isSleeping());
    // The same constraints and the same pose again keep it asleep; a moved target wakes it.
    cloth->setMotionConstraints(held.data());
    EXPECT_TRUE(cloth->isSleeping());
    cloth->setTargetPose(physx::PxTransform(physx::PxVec3(0, 0, 0)));
    EXPECT_TRUE(cloth->isSleeping());
    cloth->setTargetPose(physx::PxTransform(physx::PxVec3(0, 1, 0)));
    // The new target wakes the cloth at once, before any step.
    EXPECT_FALSE(cloth->isSleeping());
    // Without the constraints the free particles can move again, so the steps below show that the
    // woken cloth is really simulated.
    cloth->setMotionConstraints(nullptr);
    for (int i = 0; i < 5; ++i)
    {
        clothScene->simulate(1.0f / 60.0f);
        ASSERT_TRUE(clothScene->fetchResults(true));
    }
    physx::PxClothParticleData* data = cloth->lockParticleData();
    EXPECT_LT(data->particles[3].pos.y, -0.01f);
    data->unlock();
    clothScene->release();
}

TEST_F(ClothKitTest, ASleepingClothKeepsItsParticlesThroughSteps)
{
    physx::PxClothFabric* fabric = MakeFabric(quad);
    physx::PxCloth* cloth = physics->createCloth(physx::PxTransform(physx::PxVec3(0, 0, 0)), *fabric, particles.data(), 0);
    fabric->release();
    physx::PxScene* clothScene = MakeClothScene();
    clothScene->addActor(*cloth);
    // A threshold this high makes even a falling cloth count as still, so it falls asleep in
    // mid-fall.
    cloth->setSleepLinearVelocity(1e6f);
    for (int i = 0; i < physx::PxCloth::kStepsBeforeSleep + 5; ++i)
    {
        clothScene->simulate(1.0f / 60.0f);
        ASSERT_TRUE(clothScene->fetchResults(true));
    }
    // An ASSERT, because the comparison below means nothing for a cloth that is awake.
    ASSERT_TRUE(cloth->isSleeping());
    const physx::PxVec3 before = cloth->getWorldBounds(1.0f).minimum;
    for (int i = 0; i < 10; ++i)
    {
        clothScene->simulate(1.0f / 60.0f);
        ASSERT_TRUE(clothScene->fetchResults(true));
    }
    const physx::PxVec3 after = cloth->getWorldBounds(1.0f).minimum;
    // Compared exactly: a sleeping cloth is not advanced at all, while an awake one would have
    // gone on falling during these ten steps.
    EXPECT_EQ(before.y, after.y);
    clothScene->release();
}
