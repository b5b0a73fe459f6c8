/*
 * Drops a sphere onto a static plane in a Bullet world and checks its final height, its lowest
 * point and that it has stopped.
 */
#include <algorithm>

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

TEST(BulletTests, SphereDroppedOnPlaneComesToRest)
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.81f, 0));

    btStaticPlaneShape planeShape(btVector3(0, 1, 0), 0);
    btDefaultMotionState planeMotion;
    btRigidBody plane(btRigidBody::btRigidBodyConstructionInfo(0, &planeMotion, &planeShape));
    world.addRigidBody(&plane);

    const btScalar radius = 0.5f, mass = 1;
    btSphereShape sphereShape(radius);
    btVector3 inertia;
    sphereShape.calculateLocalInertia(mass, inertia);
    btDefaultMotionState sphereMotion(btTransform(btQuaternion::getIdentity(), btVector3(0, 5, 0)));
    btRigidBody sphere(btRigidBody::btRigidBodyConstructionInfo(mass, &sphereMotion, &sphereShape, inertia));
    world.addRigidBody(&sphere);

    // A free fall from 4.5 m takes about 0.96 s; after it the sphere must have
    // fallen, hit the plane and stopped on it rather than passed through.
    btScalar lowest = 5;
    for (int step = 0; step < 240; ++step)
    {
        // Each call makes one fixed step, so lowest sees every simulated position; 240 steps of
        // 1/60 s make 4 s.
        world.stepSimulation(1.0f / 60, 1, 1.0f / 60);
        lowest = std::min(lowest, sphere.getCenterOfMassPosition().y());
    }
    EXPECT_NEAR(sphere.getCenterOfMassPosition().y(), radius, 0.02f);
    // The centre rests at height 0.5, so a dip to 0.45 at any step means the sphere sank too far
    // into the plane.
    EXPECT_GT(lowest, radius - 0.05f);
    EXPECT_LT(sphere.getLinearVelocity().length(), 0.05f);

    // The bodies are declared after the world and so destroyed before it, which is why they must
    // leave it first.
    world.removeRigidBody(&sphere);
    world.removeRigidBody(&plane);
}
