#pragma once

#include <cstdint>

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

// The vehicle support lists, reserved with the scene; vehicles fill them later.
struct VehicleSupport
{
    dynamic_array<void*> vehicles{kMemPhysics};
    dynamic_array<void*> wheelQueryResults{kMemPhysics};
    dynamic_array<void*> changedVehicles{kMemPhysics};
    // 256 bits, label Default.
    dynamic_array<uint32_t> changedVehicleBits{kMemDefault};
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
