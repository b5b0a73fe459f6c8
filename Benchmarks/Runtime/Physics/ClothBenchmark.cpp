// Cloth: one cloth-scene step of a 32 x 32 sheet pinned along its top row,
// with a motion constraint per particle and a collision sphere, through the
// kit (simulate on the job dispatcher, the layer's projections, fetch)
// against stepping the same Bullet soft body (same nodes, links and
// iterations) in a soft-rigid world directly.
#include <benchmark/benchmark.h>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletSoftBody/btSoftBody.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <vector>

#include "Benchmarks/Runtime/Physics/PhysicsBenchmarkSupport.h"
#include "Platform/PhysicsKit/PxPhysics.h"

using namespace physicsbench;

namespace
{
// Gives 1,024 particles, so every index fits the 16 bits used for the triangles.
constexpr int kSide = 32;
constexpr float kClothStep = 1.0f / 60.0f;
// The kit's iterations for a step: its default frequency (300) times the step.
constexpr int kIterations = 5;

// An inverse weight of 0 marks a pinned particle and 1 a free one. Both benchmarks derive their
// own form of pinning from it.
struct Sheet
{
    std::vector<physx::PxClothParticle> particles;
    std::vector<physx::PxU16> triangles;
};

Sheet MakeSheet()
{
    Sheet sheet;
    // Row by row in the xz plane at y = 0, so a particle's index is row * 32 + column. The
    // triangles rely on this order. Spacing is 1/32, so the sheet ends at 31/32 and not at 1.
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column)
            sheet.particles.push_back(
                {physx::PxVec3((float)column / kSide, 0.0f, (float)row / kSide), row == 0 ? 0.0f : 1.0f});
    // Stops one short of each edge, giving 31 x 31 quads and 1,922 triangles. The quad at row 0,
    // column 0 becomes (0, 32, 1) and (1, 32, 33).
    for (int row = 0; row + 1 < kSide; ++row)
        for (int column = 0; column + 1 < kSide; ++column)
        {
            const physx::PxU16 a = (physx::PxU16)(row * kSide + column);
            sheet.triangles.insert(sheet.triangles.end(), {a, (physx::PxU16)(a + kSide), (physx::PxU16)(a + 1),
                (physx::PxU16)(a + 1), (physx::PxU16)(a + kSide), (physx::PxU16)(a + kSide + 1)});
        }
    return sheet;
}

// Positions and inverse weights are read from the same particle array, each with the whole
// particle as its stride. The 16-bit flag has to match the type of the indices. The caller owns
// the returned fabric and must release it.
physx::PxClothFabric* MakeFabric(const Sheet& sheet)
{
    physx::PxClothMeshDesc desc;
    desc.points = {&sheet.particles[0].pos, sizeof(physx::PxClothParticle), (physx::PxU32)sheet.particles.size()};
    desc.invMasses = {&sheet.particles[0].invWeight, sizeof(physx::PxClothParticle), (physx::PxU32)sheet.particles.size()};
    desc.triangles = {sheet.triangles.data(), sizeof(physx::PxU16) * 3, (physx::PxU32)(sheet.triangles.size() / 3)};
    desc.flags = physx::PxMeshFlag::e16_BIT_INDICES;
    return physx::PxClothFabricCreate(*gPhysicsSDK, desc, physx::PxVec3(0, -1, 0), true);
}

void BM_ClothSceneStep32x32(benchmark::State& state)
{
    EnsureStarted();
    const Sheet sheet = MakeSheet();
    physx::PxClothFabric* fabric = MakeFabric(sheet);
    physx::PxCloth* cloth =
        gPhysicsSDK->createCloth(physx::PxTransform(physx::PxVec3(0, 0, 0)), *fabric, sheet.particles.data(), 0);
    // Drops only this function's reference; the cloth holds its own for as long as it lives.
    fabric->release();
    physx::PxScene* scene = GetClothScene(*GetPhysicsManagerPtr());
    scene->addActor(*cloth);
    std::vector<physx::PxClothParticleMotionConstraint> motion;
    // One constraint per particle, in particle order. Radius 0 holds the pinned row at its start
    // position, while the others may move up to 2 units from theirs.
    for (const physx::PxClothParticle& particle : sheet.particles)
        motion.push_back({particle.pos, particle.invWeight > 0.0f ? 2.0f : 0.0f});
    cloth->setMotionConstraints(motion.data());
    // Below the middle of the sheet: the top of the sphere is at y = -1.2.
    const physx::PxClothCollisionSphere sphere = {physx::PxVec3(0.5f, -1.5f, 0.5f), 0.3f};
    cloth->setCollisionSpheres(&sphere, 1);
    for (auto _ : state)
        StepClothScene(*scene, kClothStep);
    // The scene is shared, so a cloth left in it would be stepped again by the next run and
    // distort its time.
    cloth->release();
}
BENCHMARK(BM_ClothSceneStep32x32);

void BM_BulletSoftBodyStep32x32(benchmark::State& state)
{
    EnsureStarted();
    const Sheet sheet = MakeSheet();
    // Serves only as the source of triangles and links, so that both benchmarks solve the same
    // topology.
    physx::PxClothFabric* fabric = MakeFabric(sheet);
    btSoftBodyRigidBodyCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btSoftRigidDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
    // Soft bodies take their gravity from the world info, not from the value set on the world, so
    // both have to be set.
    world.getWorldInfo().m_gravity = btVector3(0.0f, -9.81f, 0.0f);
    std::vector<btVector3> positions;
    std::vector<btScalar> masses;
    for (const physx::PxClothParticle& particle : sheet.particles)
    {
        positions.emplace_back(particle.pos.x, particle.pos.y, particle.pos.z);
        // Bullet expects masses and not inverse weights. A mass of 0 fixes the node, and for the
        // value 1 the two are the same.
        masses.push_back(particle.invWeight > 0.0f ? 1.0f : 0.0f);
    }
    btSoftBody* body = new btSoftBody(&world.getWorldInfo(), (int)positions.size(), positions.data(), masses.data());
    // A separate material lets bend links have a stiffness of their own, apart from the default
    // material used for the stretch links.
    btSoftBody::Material* bend = body->appendMaterial();
    const std::vector<physx::PxU32>& triangles = fabric->getTriangles();
    for (size_t t = 0; t < triangles.size(); t += 3)
        body->appendFace((int)triangles[t], (int)triangles[t + 1], (int)triangles[t + 2]);
    // Links are stored flat as pairs of particle indices, hence the step of 2.
    for (size_t i = 0; i < fabric->getStretchLinks().size(); i += 2)
        body->appendLink((int)fabric->getStretchLinks()[i], (int)fabric->getStretchLinks()[i + 1], body->m_materials[0]);
    for (size_t i = 0; i < fabric->getBendLinks().size(); i += 2)
        body->appendLink((int)fabric->getBendLinks()[i], (int)fabric->getBendLinks()[i + 1], bend);
    // Only after the last link has been copied: `triangles` refers to data inside the fabric and
    // must not be used beyond this point.
    fabric->release();
    // No collision handling at all on this side, so the sphere of the cloth scene has no
    // counterpart here.
    body->m_cfg.collisions = 0;
    body->m_cfg.piterations = kIterations;
    // Has to follow the appended faces and links, since it derives rest lengths and areas from
    // them.
    body->updateConstants();
    world.addSoftBody(body);
    // With 0 as the maximum of substeps, Bullet takes one step of exactly the given length instead
    // of dividing time into its fixed internal steps.
    for (auto _ : state)
        world.stepSimulation(kClothStep, 0);
    // The world keeps a plain pointer to the body, so it must let go of it before the delete.
    world.removeSoftBody(body);
    delete body;
}
BENCHMARK(BM_BulletSoftBodyStep32x32);
}
