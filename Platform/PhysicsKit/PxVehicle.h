#pragma once

#include <vector>

#include "Platform/PhysicsKit/PxQueryReport.h"
#include "Platform/PhysicsKit/PxTypes.h"

// The vehicle part: wheeled vehicles over rigid dynamics, their suspension
// rays cast as one batch, and a spring-damper suspension force per wheel
// whose ray found ground.
namespace physx
{
class PxRigidDynamic;
class PxScene;
class PxShape;

// Suspension constants every wheel of this layer uses.
constexpr PxReal kVehicleSuspensionSpring = 35000.0f;
constexpr PxReal kVehicleSuspensionDamper = 4500.0f;

// What a wheel's last suspension ray found. `isInAir` 1 and no shape when
// it found nothing.
struct PxWheelQueryResult
{
    PxVec3 suspensionContact = PxVec3(0.0f, 0.0f, 0.0f);
    PxReal previousCompression = 0.0f;
    PxU32 isInAir = 1;
    PxReal suspensionCompression = 0.0f;
    PxShape* tireContactShape = nullptr;
};

struct PxVehicleWheelQueryResult
{
    PxWheelQueryResult* wheelQueryResults = nullptr;
    PxU32 nbWheelQueryResults = 0;
};
static_assert(sizeof(PxVehicleWheelQueryResult) == 16, "a vehicle's wheel query record is 16 bytes");

struct PxVehicleWheel
{
    // In the actor's frame.
    PxVec3 suspensionStart = PxVec3(0.0f, 0.0f, 0.0f);
    PxVec3 suspensionDirection = PxVec3(0.0f, -1.0f, 0.0f);
    PxReal suspensionTravel = 0.3f;
    PxReal radius = 0.5f;
    PxFilterData sceneQueryFilterData;
};

class PxVehicleWheels
{
public:
    PxVehicleWheels(PxRigidDynamic& actor, PxU32 wheelCount) : mActor(&actor), mWheels(wheelCount) {}
    PxRigidDynamic* getRigidDynamicActor() const { return mActor; }
    PxU32 getNbWheels() const { return (PxU32)mWheels.size(); }
    PxVehicleWheel& getWheel(PxU32 index) { return mWheels[index]; }
    const PxVehicleWheel& getWheel(PxU32 index) const { return mWheels[index]; }
    PxFilterData getSceneQueryFilterData(PxU32 index) const { return mWheels[index].sceneQueryFilterData; }
    void setSceneQueryFilterData(PxU32 index, const PxFilterData& data) { mWheels[index].sceneQueryFilterData = data; }

    // The hits of the last suspension ray casts, one per wheel.
    std::vector<PxRaycastHit> mSuspensionHits;
    std::vector<bool> mSuspensionHit;

private:
    PxRigidDynamic* mActor;
    std::vector<PxVehicleWheel> mWheels;
};

typedef PxQueryHitType::Enum (*PxBatchQueryPreFilterShader)(PxFilterData queryFilterData, PxFilterData objectFilterData,
    const void* constantBlock, PxU32 constantBlockSize, PxHitFlags& hitFlags);

struct PxRaycastQueryResult
{
    PxRaycastHit block;
    PxRaycastHit* touches = nullptr;
    PxU32 nbTouches = 0;
    void* userData = nullptr;
    PxU8 queryStatus = 0;
    bool hasBlock = false;
};

// The caller's storage for a batch: the header of a batch buffer.
struct PxBatchQueryMemory
{
    PxRaycastQueryResult* userRaycastResultBuffer = nullptr;
    PxRaycastHit* userRaycastTouchBuffer = nullptr;
    PxBatchQueryPreFilterShader preFilterShader = nullptr;
    void* reserved0 = nullptr;
    void* reserved1 = nullptr;
    PxU32 raycastCapacity = 0;
};
static_assert(sizeof(PxBatchQueryMemory) == 48, "the batch header is 48 bytes");

// Ray casts queued and run together against one scene; each shape the ray
// meets is offered to the pre-filter shader with its query filter data.
class PxBatchQuery
{
public:
    PxBatchQuery(PxScene& scene, const PxBatchQueryMemory& memory) : mScene(scene), mMemory(memory) {}
    // False once the capacity is used up.
    bool raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, const PxFilterData& filterData);
    // Runs the queued rays into the result buffer; answers how many ran.
    PxU32 execute();
    const PxBatchQueryMemory& getMemory() const { return mMemory; }
    void release();

private:
    struct Ray
    {
        PxVec3 origin;
        PxVec3 direction;
        PxReal distance;
        PxFilterData filterData;
    };
    PxScene& mScene;
    PxBatchQueryMemory mMemory;
    std::vector<Ray> mRays;
};

PxBatchQuery* PxCreateBatchQuery(PxScene& scene, const PxBatchQueryMemory& memory);

// The tyre table: kept for the friction the tyres will read.
class PxVehicleDrivableSurfaceToTireFrictionPairs
{
public:
    PxVehicleDrivableSurfaceToTireFrictionPairs(PxU32 tireTypes, PxU32 surfaceTypes)
        : mTireTypes(tireTypes), mSurfaceTypes(surfaceTypes), mFriction((size_t)tireTypes * surfaceTypes, 1.0f)
    {
    }
    PxReal getTypePairFriction(PxU32 surface, PxU32 tire) const { return mFriction[(size_t)surface * mTireTypes + tire]; }
    PxU32 getNbTireTypes() const { return mTireTypes; }
    PxU32 getNbSurfaceTypes() const { return mSurfaceTypes; }

private:
    PxU32 mTireTypes;
    PxU32 mSurfaceTypes;
    std::vector<PxReal> mFriction;
};

// One ray per wheel from its suspension start (at full droop reach:
// travel + radius), through `batch`; the hits stay on the vehicles.
void PxVehicleSuspensionRaycasts(PxBatchQuery* batch, PxU32 nbVehicles, PxVehicleWheels** vehicles, PxU32 nbQueryResults,
    PxRaycastQueryResult* queryResults, const bool* vehiclesToRaycast = nullptr);
// A spring-damper force against the ray for every wheel whose ray found
// ground; the wheel results record contact, compression and the shape.
void PxVehicleUpdates(PxReal timestep, const PxVec3& gravity, const PxVehicleDrivableSurfaceToTireFrictionPairs& frictionPairs,
    PxU32 nbVehicles, PxVehicleWheels** vehicles, PxVehicleWheelQueryResult* wheelQueryResults, void* concurrentUpdates = nullptr);
}
