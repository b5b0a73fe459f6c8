/*
 * Brings the physics kit up and down and owns its global objects. InitializePhysics makes the
 * foundation, the physics object, cooking and the first scene in that order, since each builds on
 * earlier ones, and then installs the callbacks that drive stepping. After a scene unload
 * RecreateSceneAfterUnload may swap in a fresh scene, using ReleaseSceneObjects and CreateScene as
 * a pair. CleanupPhysics undoes the start-up and copes with one that stopped halfway by testing
 * the global pointers, which are null while their object does not exist.
 */
#include "Runtime/Physics/PhysicsStartup.h"

#include "Platform/PhysicsKit/PxExtensions.h"
#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicsVehicles.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsFilterShader.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsStep.h"
#include "Runtime/Physics/PhysXRaycast.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"

physx::PxFoundation* gPhysicsFoundation = nullptr;
physx::PxPhysics* gPhysicsSDK = nullptr;
physx::PxCooking* gPhysicsCooking = nullptr;
physx::PxScene* gPhysicsScene = nullptr;
physx::PxScene* gClothScene = nullptr;
physx::PxControllerManager* gControllerManager = nullptr;
physx::PxMaterial* gKitMaterialA = nullptr;
physx::PxMaterial* gKitMaterialB = nullptr;
CompletionTask gSceneCompletionTask;
CompletionTask gClothCompletionTask;
PhysxJobDispatcher gPhysxJobDispatcher;

namespace
{
// The foundation takes this allocator and the error stream below by reference, so both must
// outlive it.
NovodexAllocator s_Allocator;
ErrorStream s_ErrorStream;
VehicleSupport s_Vehicles;
PhysXRaycast* s_Raycast = nullptr;

// Every kit error but debug and performance warnings.
constexpr physx::PxI32 kKitErrorLevel = -131;
constexpr int32_t kLoadFailureMode = 0x8011;
constexpr int kVehicleCapacity = 256;
// 256 / 32 gives 8 words, one bit for each vehicle number.
constexpr int kVehicleBitWords = kVehicleCapacity / 32;

void LogLoadFailure()
{
    LogString("Couldn't load physics", 0, __FILE__, __LINE__, kLoadFailureMode);
}

// Made when absent, refilled when present: the kit's materials outlive scenes.
void PrepareKitMaterial(physx::PxMaterial*& material, float staticFriction, float dynamicFriction, float restitution)
{
    if (material == nullptr)
    {
        material = gPhysicsSDK->createMaterial(staticFriction, dynamicFriction, restitution);
        return;
    }
    material->setStaticFriction(staticFriction);
    material->setDynamicFriction(dynamicFriction);
    material->setRestitution(restitution);
}

void ReserveVehicleSupport()
{
    s_Vehicles.vehicles.reserve(kVehicleCapacity);
    s_Vehicles.wheelQueryResults.reserve(kVehicleCapacity);
    s_Vehicles.changedVehicles.reserve(kVehicleCapacity);
    // ReleaseSceneObjects has emptied this array and the changed list together, so the words come
    // back as zero and match a list with no entries.
    s_Vehicles.changedVehicleBits.resize_initialized(kVehicleBitWords, 0u);
    s_Vehicles.totalWheelCount = 0;
    if (gPhysicsScene != nullptr)
        CreateVehicleBatch(*gPhysicsScene, kVehicleBatchStartCapacity);
}

void LookUpPhysicsManager()
{
    GetPhysicsManagerPtr();
}

void FillPlayerLoopHooks()
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.entries[PlayerLoopHooks::kPhysicsFixedStep] = &SimulateStep;
    hooks.entries[PlayerLoopHooks::kPhysicsAfterFixedStepLoop] = &InterpolateRigidbodies;
    hooks.entries[PlayerLoopHooks::kPhysicsZeroTimeScale] = &LookUpPhysicsManager;
    hooks.entries[PlayerLoopHooks::kPhysicsBeforeRender] = &ClothStep;
    hooks.entries[PlayerLoopHooks::kPhysicsFirstFixedStep] = &RestoreRigidbodyPoses;
}

// Answers the materials, whose kit materials a new scene makes again.
ObjectArray ReleaseAllKitMaterialsOfAssets()
{
    ObjectArray materials;
    Object::FindObjectsOfClass(PhysicMaterial::kClassID, materials, false);
    for (Object* material : materials)
        static_cast<PhysicMaterial*>(material)->ReleaseKitMaterial();
    return materials;
}
}

VehicleSupport& GetVehicleSupport()
{
    return s_Vehicles;
}

void InitializePhysics()
{
    // Done before the early returns, so the rename is registered even when the kit fails to start.
    RegisterFieldRename("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    // Core code's ray casts go through the module's interface object; with
    // the kit down its queries answer nothing.
    if (s_Raycast == nullptr)
        s_Raycast = new PhysXRaycast();
    SetIRaycast(s_Raycast);
    gPhysicsFoundation = physx::PxCreateFoundation(physx::PX_PHYSICS_VERSION, s_Allocator, s_ErrorStream);
    if (gPhysicsFoundation == nullptr)
        return LogLoadFailure();
    // -131 is ~130, so each bit is set except those worth 2 and 128.
    gPhysicsFoundation->setErrorLevel(kKitErrorLevel);
    physx::PxTolerancesScale scale;
    // The physics object and the cooking parameters both get this scale, and scene descriptions
    // read it back from the physics object, so the three agree.
    scale.length = 1.0f;
    scale.mass = 1000.0f;
    scale.speed = 10.0f;
    gPhysicsSDK = physx::PxCreatePhysics(physx::PX_PHYSICS_VERSION, *gPhysicsFoundation, scale, false, nullptr);
    if (gPhysicsSDK == nullptr)
        return LogLoadFailure();
    // A failure here is only logged, and the start-up carries on.
    if (!physx::PxInitExtensions(*gPhysicsSDK))
        LogString("PxInitExtensions failed!", 0, __FILE__, __LINE__, kLogModeError);
    physx::PxCookingParams cookingParams(scale);
    cookingParams.targetPlatform = physx::PxPlatform::eARM;
    gPhysicsCooking = physx::PxCreateCooking(physx::PX_PHYSICS_VERSION, *gPhysicsFoundation, cookingParams);
    physx::PxInitVehicleSDK(*gPhysicsSDK, nullptr);
    // The first scene is made without adaptive force; the manager's setting is read when a scene
    // is made again. CreateScene finds no controller manager to replace at this point, so the next
    // call makes the first one.
    CreateScene(false);
    CreateControllerManager();
    FillPlayerLoopHooks();
    InstallClothSkinningHook(true);
    InstallMeshPhysicsHooks(true);
    GlobalCallbacks::Get().didUnloadScene.Register(&RecreateSceneAfterUnload);
}

void CreateScene(bool adaptiveForce)
{
    physx::PxSceneDesc desc(gPhysicsSDK->getTolerancesScale());
    desc.gravity = physx::PxVec3(0.0f, -9.81f, 0.0f);
    desc.cpuDispatcher = &gPhysxJobDispatcher;
    desc.filterShader = &PhysicsFilterShader;
    desc.flags = physx::PxSceneFlag::eENABLE_CCD | (adaptiveForce ? physx::PxSceneFlag::eADAPTIVE_FORCE : 0u);
    gPhysicsScene = gPhysicsSDK->createScene(desc);
    RecreateControllerManager();
    gPhysicsScene->setGravity(physx::PxVec3(0.0f, -9.81f, 0.0f));
    // This only drops the pointer. An existing cloth scene has to be released beforehand, as
    // RecreateSceneAfterUnload does through ReleaseSceneObjects.
    gClothScene = nullptr;
    // A is made before B because GetKitFirstMaterial asks the kit for the material at index 0.
    // Later scenes find both present and only have their values reset.
    PrepareKitMaterial(gKitMaterialA, 1.0f, 1.0f, 0.01f);
    PrepareKitMaterial(gKitMaterialB, 0.0f, 0.0f, 1.0f);
    if (gKitMaterialB != nullptr)
        gKitMaterialB->setFlag(physx::PxMaterialFlag::eDISABLE_FRICTION, true);
    ReserveVehicleSupport();
}

void ReleaseSceneObjects()
{
    s_Vehicles.vehicles.clear();
    s_Vehicles.wheelQueryResults.clear();
    s_Vehicles.changedVehicles.clear();
    s_Vehicles.changedVehicleBits.clear();
    // The batch was made from the main scene, so it goes before that scene is released below.
    ReleaseVehicleBatch();
    if (gClothScene != nullptr)
    {
        // Waits for a cloth step still under way, so that cloths and scene are not released in the
        // middle of it.
        gClothScene->fetchResults(true);
        ReleaseClothsOfScene(*gClothScene);
        gClothScene->release();
        gClothScene = nullptr;
    }
    if (gPhysicsScene != nullptr)
    {
        gPhysicsScene->release();
        gPhysicsScene = nullptr;
    }
}

void RecreateSceneAfterUnload()
{
    if (gPhysicsSDK == nullptr || gPhysicsScene == nullptr)
        return;
    // Blocks until a running step has finished, as the scene may be released below.
    gPhysicsScene->fetchResults(true);
    const physx::PxActorTypeSelectionFlags rigid =
        physx::PxActorTypeSelectionFlag::eRIGID_STATIC | physx::PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
    // A rigid actor still present, for instance one whose object outlived the unload, would lose
    // its scene, so the old scene is kept. Cloths and other actor types are not counted.
    if (gPhysicsScene->getNbActors(rigid) != 0)
        return;
    // The list is kept because the same materials are woken again once the new scene exists.
    const ObjectArray materials = ReleaseAllKitMaterialsOfAssets();
    // Detached first, so that tearing the scene down cannot call back into the manager.
    gPhysicsScene->setSimulationEventCallback(nullptr);
    ReleaseSceneObjects();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // Without a manager the new scene gets no adaptive force and no event callback.
    CreateScene(manager != nullptr && manager->GetEnableAdaptiveForce());
    if (manager != nullptr)
        gPhysicsScene->setSimulationEventCallback(manager);
    for (Object* material : materials)
        material->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (manager != nullptr)
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
}

void CleanupPhysics()
{
    // Core code must let go of the interface object before it is deleted below.
    SetIRaycast(nullptr);
    InstallClothSkinningHook(false);
    InstallMeshPhysicsHooks(false);
    delete s_Raycast;
    s_Raycast = nullptr;
    GlobalCallbacks::Get().didUnloadScene.Unregister(&RecreateSceneAfterUnload);
    if (gPhysicsSDK != nullptr)
    {
        // Controllers live in the main scene, so their manager is released while that scene still
        // exists.
        ReleaseControllerManager();
        ReleaseAllKitMaterialsOfAssets();
        // Colliders still alive give their shapes back before the scene goes.
        ObjectArray colliders;
        Object::FindObjectsOfClass(Collider::kClassID, colliders, false);
        for (Object* collider : colliders)
            static_cast<Collider*>(collider)->Cleanup();
        if (gPhysicsScene != nullptr)
            gPhysicsScene->setSimulationEventCallback(nullptr);
        ReleaseSceneObjects();
        // Assigning a fresh value also resets the wheel count, which ReleaseSceneObjects leaves as
        // it was.
        s_Vehicles = VehicleSupport();
        if (gPhysicsCooking != nullptr)
            gPhysicsCooking->release();
        gPhysicsCooking = nullptr;
        // The extensions and the vehicle code were initialised with the physics object, so they
        // are closed while it is still alive.
        physx::PxCloseExtensions();
        physx::PxCloseVehicleSDK(nullptr);
        // The kit's materials go with the physics object.
        gKitMaterialA = nullptr;
        gKitMaterialB = nullptr;
        // The physics object was built on the foundation and has to be released before it.
        gPhysicsSDK->release();
        gPhysicsSDK = nullptr;
    }
    // A foundation left by a failed start-up goes too, so that a later start-up can make one.
    if (gPhysicsFoundation != nullptr)
        gPhysicsFoundation->release();
    gPhysicsFoundation = nullptr;
}

physx::PxScene* GetClothScene(PhysicsManager& manager)
{
    // Returns null while the kit is down. Gravity is copied from the manager only when the scene
    // is made, so a later call returns the existing scene without updating it.
    if (gClothScene == nullptr && gPhysicsSDK != nullptr)
    {
        physx::PxSceneDesc desc(gPhysicsSDK->getTolerancesScale());
        desc.cpuDispatcher = &gPhysxJobDispatcher;
        desc.filterShader = &physx::PxDefaultSimulationFilterShader;
        desc.flags = physx::PxSceneFlag::eENABLE_CLOTH;
        gClothScene = gPhysicsSDK->createScene(desc);
        const Vector3f& gravity = manager.GetGravity();
        gClothScene->setGravity(physx::PxVec3(gravity.x, gravity.y, gravity.z));
    }
    return gClothScene;
}

physx::PxPhysics* GetPxPhysics()
{
    return gPhysicsSDK;
}

physx::PxScene* GetPxScene()
{
    return gPhysicsScene;
}

physx::PxCooking* GetPxCooking()
{
    return gPhysicsCooking;
}

physx::PxMaterial* GetKitFirstMaterial()
{
    physx::PxMaterial* first = nullptr;
    // getMaterials returns how many pointers it wrote, so anything but 1 means there is no
    // material to hand out.
    if (gPhysicsSDK == nullptr || gPhysicsSDK->getMaterials(&first, 1, 0) != 1)
        return nullptr;
    return first;
}

void CreateControllerManager()
{
    if (gPhysicsScene != nullptr)
        gControllerManager = physx::PxCreateControllerManager(*gPhysicsScene);
}

void ReleaseControllerManager()
{
    if (gControllerManager != nullptr)
        gControllerManager->release();
    gControllerManager = nullptr;
}

void RecreateControllerManager()
{
    // Replaces a manager but does not make a first one: during start-up, CreateScene passes
    // through here without effect and InitializePhysics makes the manager afterwards.
    if (gControllerManager == nullptr)
        return;
    ReleaseControllerManager();
    CreateControllerManager();
}
