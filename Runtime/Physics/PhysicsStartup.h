#pragma once

#include <cstdint>

#include "Platform/PhysicsKit/PxVehicle.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Physics/PhysicsKitCallbacks.h"

namespace physx
{
class PxControllerManager;
class PxCooking;
class PxFoundation;
class PxMaterial;
class PxPhysics;
class PxScene;
}
class PhysicsManager;

// The kit's start-up, scene (re-)creation and shutdown, and the few global
// kit objects. With the kit down gPhysicsSDK is null and every physics
// operation that needs it does nothing.
// Thread safety: main thread, while no step runs.

extern physx::PxFoundation* gPhysicsFoundation;
extern physx::PxPhysics* gPhysicsSDK;
extern physx::PxCooking* gPhysicsCooking;
extern physx::PxScene* gPhysicsScene;
extern physx::PxScene* gClothScene;
extern physx::PxControllerManager* gControllerManager;
// Made with the first scene and kept for the process's life; A is the kit's
// first material, which colliders without a material use.
extern physx::PxMaterial* gKitMaterialA;
extern physx::PxMaterial* gKitMaterialB;
extern CompletionTask gSceneCompletionTask;
extern CompletionTask gClothCompletionTask;
extern PhysxJobDispatcher gPhysxJobDispatcher;

// The vehicle machinery, made with the scene; a vehicle component fills the
// lists and keeps the total wheel count.
struct VehicleSupport
{
    dynamic_array<physx::PxVehicleWheels*> vehicles{kMemPhysics};
    dynamic_array<physx::PxVehicleWheelQueryResult> wheelQueryResults{kMemPhysics};
    // A number is listed exactly when its bit is set.
    dynamic_array<int> changedVehicles{kMemPhysics};
    // At least 256 bits, label Default; grown to cover any vehicle number.
    dynamic_array<uint32_t> changedVehicleBits{kMemDefault};
    uint32_t totalWheelCount = 0;
    // The batch header, then its ray results and hits (label Physics).
    void* batchBuffer = nullptr;
    physx::PxBatchQuery* batchQuery = nullptr;
    physx::PxVehicleDrivableSurfaceToTireFrictionPairs* frictionPairs = nullptr;
};
VehicleSupport& GetVehicleSupport();

// The PhysicsManager class's initialise callback; logs "Couldn't load
// physics" and leaves the kit down when the foundation or the physics object
// cannot be made.
void InitializePhysics();
// The class's cleanup callback, after the scene's objects are gone.
void CleanupPhysics();
// The main scene (gravity, dispatcher, the engine's filter shader, CCD and,
// with `adaptiveForce`, adaptive force), the two kit materials and the
// vehicle lists.
void CreateScene(bool adaptiveForce);
void ReleaseSceneObjects();
// After a scene unload: the scene is made again when no actor is left in it.
void RecreateSceneAfterUnload();
// Made on first use.
physx::PxScene* GetClothScene(PhysicsManager& manager);

physx::PxPhysics* GetPxPhysics();
physx::PxScene* GetPxScene();
physx::PxCooking* GetPxCooking();
// The kit's first material (gKitMaterialA while the kit is up), or null.
physx::PxMaterial* GetKitFirstMaterial();

void CreateControllerManager();
void ReleaseControllerManager();
void RecreateControllerManager();
