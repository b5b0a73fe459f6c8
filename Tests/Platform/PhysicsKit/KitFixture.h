/*
 * Supplies the common ground of the kit's tests: a foundation, physics and scene wired to
 * callbacks that count allocations, record error codes and control when tasks run. SetUp builds
 * the three in order of dependency and TearDown releases them in reverse, then demands that every
 * allocation has been returned. Tests normally add actors and call Step; those that need to act in
 * the middle of a step set dispatcher.deferred and call simulate, RunQueued and fetchResults
 * themselves.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <vector>

#include "Platform/PhysicsKit/PxExtensions.h"
#include "Platform/PhysicsKit/PxPhysics.h"

// A kit with counting callbacks: every allocation, every report, and a
// dispatcher that runs tasks at once or keeps them until asked.
class CountingAllocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        ++live;
        ++total;
        // aligned_alloc wants a size that is a multiple of the alignment, so 20 bytes become 32.
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override
    {
        // Must pair with exactly one allocate, because TearDown compares live with zero.
        --live;
        std::free(ptr);
    }
    std::atomic<int> live{0};
    std::atomic<int> total{0};
};

class RecordingErrors : public physx::PxErrorCallback
{
public:
    // Recording an error does not fail a test; a test that cares has to ask Count.
    void reportError(physx::PxErrorCode::Enum code, const char*, const char*, int) override { codes.push_back(code); }
    int Count(physx::PxErrorCode::Enum code) const
    {
        int n = 0;
        for (physx::PxErrorCode::Enum c : codes)
            n += c == code;
        return n;
    }
    std::vector<physx::PxErrorCode::Enum> codes;
};

class TestDispatcher : public physx::PxCpuDispatcher
{
public:
    // Run and release always go together, since release is what lets a task's continuation
    // proceed. When deferred, only the address is kept, so the task must stay alive until
    // RunQueued.
    void submitTask(physx::PxBaseTask& task) override
    {
        ++submitted;
        if (deferred)
            queue.push_back(&task);
        else
        {
            task.run();
            task.release();
        }
    }
    physx::PxU32 getWorkerCount() const override { return 0; }
    void RunQueued()
    {
        while (!queue.empty())
        {
            physx::PxBaseTask* task = queue.front();
            // Popped before it runs, because run or release may submit further tasks. Those join
            // the end of the queue and are run by this same loop.
            queue.pop_front();
            task->run();
            task->release();
        }
    }
    bool deferred = false;
    int submitted = 0;
    std::deque<physx::PxBaseTask*> queue;
};

class KitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        foundation = physx::PxCreateFoundation(physx::PX_PHYSICS_VERSION, allocator, errors);
        ASSERT_NE(nullptr, foundation);
        physics = physx::PxCreatePhysics(physx::PX_PHYSICS_VERSION, *foundation, physx::PxTolerancesScale());
        ASSERT_NE(nullptr, physics);
        scene = physics->createScene(MakeDesc(&physx::PxDefaultSimulationFilterShader));
        ASSERT_NE(nullptr, scene);
    }
    void TearDown() override
    {
        // The null checks cover a SetUp that stopped at a failed assertion.
        if (scene != nullptr)
            scene->release();
        if (physics != nullptr)
            physics->release();
        if (foundation != nullptr)
            foundation->release();
        // Tests leave materials and actors behind, so this also requires the releases above to
        // free whatever was still alive.
        EXPECT_EQ(0, allocator.live.load());
    }
    // The shader is fixed when a scene is created, so fixtures that need another one release the
    // scene and create a new one from this description.
    physx::PxSceneDesc MakeDesc(physx::PxSimulationFilterShader shader)
    {
        physx::PxSceneDesc desc(physx::PxTolerancesScale{});
        desc.gravity = physx::PxVec3(0.0f, -9.81f, 0.0f);
        desc.cpuDispatcher = &dispatcher;
        desc.filterShader = shader;
        desc.flags = physx::PxSceneFlag::eENABLE_CCD;
        return desc;
    }
    // Needs deferred to be off, as nothing here runs a queued step. A failed assertion leaves only
    // this helper, not the calling test.
    void Step(float dt, int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            scene->simulate(dt);
            ASSERT_TRUE(scene->fetchResults(true));
        }
    }
    physx::PxRigidStatic* AddStaticBox(const physx::PxVec3& position, const physx::PxVec3& halfExtents,
        physx::PxMaterial& material)
    {
        physx::PxRigidStatic* actor = physics->createRigidStatic(physx::PxTransform(position));
        actor->createShape(physx::PxBoxGeometry(halfExtents), material);
        scene->addActor(*actor);
        return actor;
    }
    // Sets no mass; tests that depend on a mass computed from the shapes ask for it themselves.
    physx::PxRigidDynamic* AddDynamic(const physx::PxVec3& position, const physx::PxGeometry& geometry,
        physx::PxMaterial& material)
    {
        physx::PxRigidDynamic* actor = physics->createRigidDynamic(physx::PxTransform(position));
        actor->createShape(geometry, material);
        scene->addActor(*actor);
        return actor;
    }

    CountingAllocator allocator;
    RecordingErrors errors;
    TestDispatcher dispatcher;
    physx::PxFoundation* foundation = nullptr;
    physx::PxPhysics* physics = nullptr;
    physx::PxScene* scene = nullptr;
};
