#pragma once

#include "Platform/PhysicsKit/PxVehicle.h"

namespace physx
{
class PxScene;
class PxShape;
}

// The vehicle machinery's per-step work over GetVehicleSupport(): vehicle
// shapes stamped with their number, the suspension rays cast as one batch
// and the vehicles updated. With no vehicles every step is a no-op.
// Thread safety: main thread.

// Rays the batch holds at first; it is regrown to the wheels plus this many.
constexpr uint32_t kVehicleBatchStartCapacity = 128;
constexpr uint32_t kVehicleBatchSpare = 32;

// Queues vehicle `number` for stamping once, whatever its number.
void MarkVehicleChanged(int number);
// Wheel results that name `shape` forget it (the shape goes away).
void ForgetWheelHits(const physx::PxShape* shape);
void UpdateVehicles(float timeStep);
// The batch's pre-filter: none for the wheel's own vehicle, unfiltered
// queries, triggers and ignored pairs; blocking otherwise.
physx::PxQueryHitType::Enum VehiclePreFilter(physx::PxFilterData queryData, physx::PxFilterData objectData,
    const void* constantBlock, physx::PxU32 constantBlockSize, physx::PxHitFlags& hitFlags);

// The batch buffer, query and tyre table, made with the scene and released with it.
void CreateVehicleBatch(physx::PxScene& scene, uint32_t capacity);
void ReleaseVehicleBatch();
uint32_t GetVehicleBatchCapacity();
