/*
 * Drives the physics kit through start-up, scene unload, stepping and shutdown, and checks which
 * globals, hooks and engine objects are valid at each stage. Most tests call Start, open an inner
 * block that holds a ScopedPhysicsManager, and call StopObjectModel after the block. The block
 * matters: the manager has to be deleted while the object model still runs. Bodies made straight
 * through the kit belong to no engine object, so the stepping tests release them by hand before
 * the stop.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Platform/PhysicsKit/PxExtensions.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Runtime/Physics/PhysXRaycast.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"
#include "Tests/Support/LogCapture.h"

// Each test starts and stops the object model itself: the kit starts in the
// physics manager's class initialisation.
namespace
{
void Start()
{
    // Passing the registration function here makes the test components known to the object model
    // before a test creates objects.
    StartObjectModel(&RegisterPhysicsTestClasses);
}

// A dynamic kit actor in the main scene, standing in for a rigid body.
physx::PxRigidDynamic* AddFallingBody(float height)
{
    // Made directly with the kit, so no game object tracks or destroys this body. The caller
    // releases it, or leaves it to the kit's shutdown as the populated-scene test does on purpose.
    physx::PxRigidDynamic* body = gPhysicsSDK->createRigidDynamic(physx::PxTransform(physx::PxVec3(0.0f, height, 0.0f)));
    body->createShape(physx::PxSphereGeometry(0.5f), *gKitMaterialA);
    gPhysicsScene->addActor(*body);
    return body;
}
}

TEST(PhysicsStartupTests, AFailingPhysicsObjectLeavesTheKitDown)
{
    // The first pass refuses the foundation, the second lets it through and refuses the physics
    // object made after it. Both have to end in the same state.
    for (bool foundation : {true, false})
    {
        physx::PxKitFaults faults;
        faults.refuseFoundation = foundation;
        faults.refusePhysics = !foundation;
        physx::PxSetKitFaults(&faults);
        LogCapture log;
        Start();
        // The faults only need to be in place during Start, and they point at a local of this
        // pass, so they are taken out before anything can end it early.
        physx::PxSetKitFaults(nullptr);
        ASSERT_EQ(1u, log.CountContaining("Couldn't load physics")) << foundation;
        for (const LogCapture::Entry& entry : log.Entries())
        {
            if (entry.message == "Couldn't load physics")
            {
                EXPECT_EQ(0x8011, entry.mode);
            }
        }
        EXPECT_EQ(nullptr, GetPxPhysics());
        EXPECT_EQ(nullptr, GetPxScene());
        {
            // With the kit down, engine objects must still be creatable, awakened, stepped and
            // destroyed; they simply hold no kit object. The step leaves the simulated time at 0.
            ScopedPhysicsManager manager;
            Kemra::GameObject* box = CreateGameObject("Box", "Transform", "BoxCollider", "SphereCollider");
            EXPECT_EQ(nullptr, box->QueryComponent<BoxCollider>()->GetShape());
            PhysicMaterial* material = NewObject<PhysicMaterial>();
            material->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_EQ(nullptr, material->GetKitMaterial());
            SimulateStep();
            EXPECT_EQ(0.0, manager->GetSimulatedTime());
            // The ray-cast interface exists, and answers nothing.
            ASSERT_NE(nullptr, GetIRaycast());
            RaycastHit hit{};
            EXPECT_FALSE(GetIRaycast()->Raycast(Ray{Vector3f(0.0f, 0.0f, -5.0f), Vector3f(0.0f, 0.0f, 1.0f)},
                std::numeric_limits<float>::infinity(), -1, 0, hit));
            EXPECT_EQ(nullptr, hit.collider);
            // Without a kit the setter leaves the old value: 0.5 is passed in and 0.01 is read
            // back.
            manager->SetDefaultContactOffset(0.5f);
            EXPECT_EQ(0.01f, manager->GetDefaultContactOffset());
            // The unload callback also has to get through with no scene to look at or replace.
            GlobalCallbacks::Get().didUnloadScene.Invoke();
            DestroyObjectImmediate(box, false);
            DeleteObject(material);
        }
        // Still one entry, so nothing done in the block above tried the load again and reported it
        // a second time.
        EXPECT_EQ(1u, log.CountContaining("Couldn't load physics"));
        StopObjectModel();
    }
}

TEST(PhysicsStartupTests, StartUpFillsTheHooksAndTheKitObjects)
{
    Start();
    ASSERT_NE(nullptr, GetPxPhysics());
    ASSERT_NE(nullptr, GetPxScene());
    EXPECT_NE(nullptr, GetPxCooking());
    EXPECT_EQ(physx::PxPlatform::eARM, GetPxCooking()->getParams().targetPlatform);
    EXPECT_NE(nullptr, gControllerManager);
    EXPECT_EQ(-131, gPhysicsFoundation->getErrorLevel());
    EXPECT_EQ(4u, gPhysicsScene->getFlags());
    EXPECT_EQ(gKitMaterialA, GetKitFirstMaterial());
    EXPECT_EQ(1.0f, gKitMaterialA->getDynamicFriction());
    EXPECT_EQ(0.01f, gKitMaterialA->getRestitution());
    EXPECT_EQ(1.0f, gKitMaterialB->getRestitution());
    EXPECT_EQ(physx::PxMaterialFlag::eDISABLE_FRICTION, gKitMaterialB->getFlags());
    EXPECT_EQ(8u, GetVehicleSupport().changedVehicleBits.size());
    EXPECT_GE(GetVehicleSupport().vehicles.capacity(), 256u);
    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    EXPECT_EQ(&SimulateStep, hooks.entries[PlayerLoopHooks::kPhysicsFixedStep]);
    EXPECT_EQ(&InterpolateRigidbodies, hooks.entries[PlayerLoopHooks::kPhysicsAfterFixedStepLoop]);
    EXPECT_NE(nullptr, hooks.entries[PlayerLoopHooks::kPhysicsZeroTimeScale]);
    EXPECT_EQ(&ClothStep, hooks.entries[PlayerLoopHooks::kPhysicsBeforeRender]);
    EXPECT_EQ(&RestoreRigidbodyPoses, hooks.entries[PlayerLoopHooks::kPhysicsFirstFixedStep]);
    // The cast checks the concrete class behind the interface, which a plain null check would not
    // tell.
    EXPECT_NE(nullptr, dynamic_cast<PhysXRaycast*>(GetIRaycast()));
    StopObjectModel();
    // The globals must read null after the stop, because code elsewhere tests them to decide
    // whether the kit is up.
    EXPECT_EQ(nullptr, GetPxPhysics());
    EXPECT_EQ(nullptr, gPhysicsFoundation);
    EXPECT_EQ(nullptr, GetIRaycast());
}

// A debug info report gives two entries: first a plain log line without a file, then the error
// line with file and line number. The error line comes last in the one-line cases too, which is
// why the checks below read the back of the list.
TEST(PhysicsStartupTests, ErrorStreamDropsWarningsAndDoublesDebugInfo)
{
    ErrorStream errors;
    const struct { physx::PxErrorCode::Enum code; size_t lines; } cases[] = {
        {physx::PxErrorCode::ePERF_WARNING, 0},
        {physx::PxErrorCode::eDEBUG_WARNING, 0},
        {physx::PxErrorCode::eDEBUG_INFO, 2},
        {physx::PxErrorCode::eINVALID_PARAMETER, 1},
        {physx::PxErrorCode::eINVALID_OPERATION, 1},
    };
    for (const auto& c : cases)
    {
        // A capture for each case, so that the count starts from zero and belongs to that report
        // alone.
        LogCapture log;
        errors.reportError(c.code, "kit says", "PxScene.cpp", 77);
        ASSERT_EQ(c.lines, log.Count()) << c.code;
        if (c.lines == 0)
            continue;
        const std::vector<LogCapture::Entry> entries = log.Entries();
        EXPECT_EQ("kit says", entries.back().message);
        EXPECT_EQ("PxScene.cpp", entries.back().file);
        EXPECT_EQ(77, entries.back().line);
        EXPECT_EQ(kLogModeError, entries.back().mode);
        if (c.lines == 2)
        {
            EXPECT_EQ("", entries[0].file);
            EXPECT_EQ(kLogModeLog, entries[0].mode);
        }
    }
}

TEST(PhysicsStartupTests, AnUnloadLeavingAColliderKeepsTheScene)
{
    Start();
    {
        ScopedPhysicsManager manager;
        Kemra::GameObject* box = CreateGameObject("Box", "Transform", "BoxCollider");
        // Kept from before the unload: the box's collider still has an actor in the scene, so the
        // same scene pointer must come back.
        physx::PxScene* scene = gPhysicsScene;
        GlobalCallbacks::Get().didUnloadScene.Invoke();
        EXPECT_EQ(scene, gPhysicsScene);
        DestroyObjectImmediate(box, false);
    }
    StopObjectModel();
}

TEST(PhysicsStartupTests, AnUnloadLeavingNoActorMakesTheSceneAgain)
{
    Start();
    {
        ScopedPhysicsManager manager;
        std::vector<uint8_t> bytes = WriteObjectBytes(*manager);
        // The index counts bytes in the manager's written form, so a field added, removed or
        // resized ahead of this one moves it and the test must follow.
        bytes[41] = 1;  // m_EnableAdaptiveForce
        ReadObjectBytes<StreamedReader>(*manager, bytes);
        // Made before the unload, with a bounciness unlike the default, to show that an existing
        // material has a kit material with its own values afterwards.
        PhysicMaterial* material = NewObject<PhysicMaterial>();
        material->SetBounciness(0.5f);
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        physx::PxMaterial* kitA = gKitMaterialA;
        physx::PxMaterial* kitB = gKitMaterialB;
        // Moved away from the default so that the reset to 0.6 below can be seen.
        gKitMaterialA->setDynamicFriction(0.9f);
        GlobalCallbacks::Get().didUnloadScene.Invoke();
        // A plain start gives flags of 4, as the start-up test checks; 20 is that 4 plus 16, the
        // bit that comes from the setting read into the manager above.
        EXPECT_EQ(20u, gPhysicsScene->getFlags());
        EXPECT_EQ(manager.operator->(), gPhysicsScene->getSimulationEventCallback());
        // The kit materials survive; A is the manager's default again.
        EXPECT_EQ(kitA, gKitMaterialA);
        EXPECT_EQ(kitB, gKitMaterialB);
        // Start-up gives this material a friction of 1.0 and a restitution of 0.01, so 0.6, 0.6
        // and 0 can only be the manager's default values, not the start-up ones.
        EXPECT_EQ(0.6f, gKitMaterialA->getDynamicFriction());
        EXPECT_EQ(0.6f, gKitMaterialA->getStaticFriction());
        EXPECT_EQ(0.0f, gKitMaterialA->getRestitution());
        ASSERT_NE(nullptr, material->GetKitMaterial());
        EXPECT_EQ(0.5f, material->GetKitMaterial()->getRestitution());
        // Colliders made afterwards live in the new scene.
        Kemra::GameObject* box = CreateGameObject("Box", "Transform", "BoxCollider");
        EXPECT_EQ(gPhysicsScene, ShapeOf(*box->QueryComponent<Collider>()).getActor()->getScene());
        DestroyObjectImmediate(box, false);
        DeleteObject(material);
    }
    StopObjectModel();
}

TEST(PhysicsStartupTests, ShutdownWithAPopulatedScene)
{
    Start();
    {
        ScopedPhysicsManager manager;
        Kemra::GameObject* box = CreateGameObject("Box", "Transform", "BoxCollider");
        Kemra::GameObject* sphere = CreateGameObject("Sphere", "Transform", "SphereCollider");
        AddFallingBody(3.0f);
        PhysicMaterial* material = NewObject<PhysicMaterial>();
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
        SimulateStep();
        // Three actors: one static actor each for the box and the sphere, which have no rigid
        // body, and the dynamic body added above.
        EXPECT_EQ(3u, gPhysicsScene->getNbActors(
            physx::PxActorTypeSelectionFlag::eRIGID_STATIC | physx::PxActorTypeSelectionFlag::eRIGID_DYNAMIC));
        // The kit goes down while colliders, a material and a body of its own still live.
        CleanupPhysics();
        // Engine objects outlive the kit here, so their pointers to kit objects must have been
        // cleared. Otherwise the destruction below would reach into freed memory.
        EXPECT_EQ(nullptr, GetPxPhysics());
        EXPECT_EQ(nullptr, material->GetKitMaterial());
        EXPECT_EQ(nullptr, box->QueryComponent<Collider>()->GetShape());
        EXPECT_EQ(nullptr, sphere->QueryComponent<Collider>()->GetShape());
        DestroyObjectImmediate(box, false);
        DestroyObjectImmediate(sphere, false);
        DeleteObject(material);
    }
    // Stopping the object model takes the kit down as well, so this also covers a shutdown that
    // finds the kit already gone.
    StopObjectModel();
}

TEST(PhysicsStartupTests, AStepWithoutAJobSystemEnds)
{
    // A precondition: with a job queue left over from another test, the step would not have to
    // finish without one.
    ASSERT_EQ(nullptr, GetJobQueue());
    Start();
    {
        ScopedPhysicsManager manager;
        physx::PxRigidDynamic* body = AddFallingBody(10.0f);
        SimulateStep();
        // One step of 0.02 s updates the velocity first, then the position: 9.81 * 0.02 = 0.1962
        // m/s, times 0.02 s = 0.003924 m, so 10 becomes 9.996076.
        EXPECT_NEAR(9.996076f, body->getGlobalPose().p.y, 1e-4f);
        // The step length is a float widened to double. The literal 0.02 is a different double and
        // would fail this comparison.
        EXPECT_DOUBLE_EQ((double)0.02f, manager->GetSimulatedTime());
        body->release();
    }
    StopObjectModel();
}

TEST(PhysicsStartupTests, AThousandStepsOnTheJobSystem)
{
    // The workers are there before the kit starts and go after it has stopped, so each step has
    // them available.
    CreateJobSystem(2);
    Start();
    {
        ScopedPhysicsManager manager;
        physx::PxRigidDynamic* body = AddFallingBody(0.0f);
        for (int i = 0; i < 1000; ++i)
            SimulateStep();
        // The tolerance covers only the rounding of a thousand additions; the expected value
        // carries the float step's own error, which would otherwise add up to far more than 1e-9.
        EXPECT_NEAR(1000.0 * (double)0.02f, manager->GetSimulatedTime(), 1e-9);
        // Twenty seconds of free fall cover about 9.81 * 20 * 20 / 2 = 1962 m, so the bound of
        // 1000 is a loose one that only shows that the steps really moved the body.
        EXPECT_LT(body->getGlobalPose().p.y, -1000.0f);
        body->release();
    }
    StopObjectModel();
    DestroyJobSystem();
}
