/*
 * Holds vehicles up on springs measured by rays. PxVehicleSuspensionRaycasts queues one ray per
 * wheel in a batch, runs the batch and copies each hit into its vehicle. PxVehicleUpdates then
 * turns those stored hits into spring and damper forces on the vehicle's actor, so the raycasts
 * must come first in each step. The batch itself is a bounded queue whose result slots follow the
 * order in which rays were added.
 */
#include "Platform/PhysicsKit/PxVehicle.h"

#include <cmath>

#include "Platform/PhysicsKit/PxFoundation.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"

namespace physx
{
namespace
{
// Hands each shape a ray meets to the batch's pre-filter shader.
class BatchFilter : public PxQueryFilterCallback
{
public:
    BatchFilter(PxBatchQueryPreFilterShader shader, const PxFilterData& queryData) : m_Shader(shader), m_QueryData(queryData) {}
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor*, PxHitFlags& flags) override
    {
        // The shader gets no constant block, only null and size 0, so it must work from the two
        // filter records.
        return m_Shader(m_QueryData, shape->getQueryFilterData(), nullptr, 0, flags);
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eBLOCK; }

private:
    PxBatchQueryPreFilterShader m_Shader;
    PxFilterData m_QueryData;
};

PxVec3 PoseToWorld(const PxTransform& pose, const PxVec3& local)
{
    return pose.p + pose.q.rotate(local);
}
}

bool PxBatchQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, const PxFilterData& filterData)
{
    // A full queue refuses the ray, which keeps execute() inside the caller's result buffer.
    if (mRays.size() >= mMemory.raycastCapacity)
        return false;
    mRays.push_back(Ray {origin, unitDir, distance, filterData});
    return true;
}

PxU32 PxBatchQuery::execute()
{
    const PxU32 count = (PxU32)mRays.size();
    for (PxU32 i = 0; i < count; ++i)
    {
        const Ray& ray = mRays[i];
        PxRaycastQueryResult& result = mMemory.userRaycastResultBuffer[i];
        // Cleared first so that a miss does not leave the slot's earlier hit behind.
        result = PxRaycastQueryResult();
        PxRaycastBuffer hit;
        if (mMemory.preFilterShader != nullptr)
        {
            BatchFilter filter(mMemory.preFilterShader, ray.filterData);
            const PxQueryFilterData data(ray.filterData, PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER);
            mScene.raycast(ray.origin, ray.direction, ray.distance, hit, PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE,
                data, &filter);
        }
        else
            mScene.raycast(ray.origin, ray.direction, ray.distance, hit);
        result.hasBlock = hit.hasBlock;
        if (hit.hasBlock)
            result.block = hit.block;
    }
    // Empties the queue, so the next batch writes from slot 0 again and overwrites these results.
    mRays.clear();
    return count;
}

void PxBatchQuery::release()
{
    PxDelete(this);
}

PxBatchQuery* PxCreateBatchQuery(PxScene& scene, const PxBatchQueryMemory& memory)
{
    // A null buffer is fine with capacity 0: raycast() then refuses every ray and execute() writes
    // nothing. Otherwise the buffer must hold raycastCapacity results and outlive the last
    // execute().
    if (memory.userRaycastResultBuffer == nullptr && memory.raycastCapacity != 0)
        return nullptr;
    return PxNew<PxBatchQuery>(scene, memory);
}

void PxVehicleSuspensionRaycasts(PxBatchQuery* batch, PxU32 nbVehicles, PxVehicleWheels** vehicles, PxU32 nbQueryResults,
    PxRaycastQueryResult* queryResults, const bool* vehiclesToRaycast)
{
    if (batch == nullptr || queryResults == nullptr)
        return;
    // The batch must come in empty, have room for all these rays and write into queryResults,
    // because the second pass takes result number n to be the nth ray queued here.
    PxU32 queued = 0;
    for (PxU32 v = 0; v < nbVehicles; ++v)
    {
        PxVehicleWheels& vehicle = *vehicles[v];
        const bool cast = vehiclesToRaycast == nullptr || vehiclesToRaycast[v];
        const PxTransform pose = vehicle.getRigidDynamicActor()->getGlobalPose();
        for (PxU32 w = 0; cast && w < vehicle.getNbWheels() && queued < nbQueryResults; ++w, ++queued)
        {
            const PxVehicleWheel& wheel = vehicle.getWheel(w);
            // Long enough to reach the bottom of the wheel at full travel: travel 0.3 and radius
            // 0.4 give a ray of 0.7.
            batch->raycast(PoseToWorld(pose, wheel.suspensionStart), pose.q.rotate(wheel.suspensionDirection),
                wheel.suspensionTravel + wheel.radius, wheel.sceneQueryFilterData);
        }
    }
    batch->execute();

    PxU32 read = 0;
    for (PxU32 v = 0; v < nbVehicles; ++v)
    {
        PxVehicleWheels& vehicle = *vehicles[v];
        // Done for skipped vehicles too, so a wheel without a ray this time counts as in the air,
        // not as resting on an old hit.
        vehicle.mSuspensionHits.assign(vehicle.getNbWheels(), PxRaycastHit());
        vehicle.mSuspensionHit.assign(vehicle.getNbWheels(), false);
        const bool cast = vehiclesToRaycast == nullptr || vehiclesToRaycast[v];
        // Must walk exactly as the queuing loop does. With three four-wheeled vehicles and the
        // second skipped, the first reads results 0 to 3 and the third 4 to 7.
        for (PxU32 w = 0; cast && w < vehicle.getNbWheels() && read < queued; ++w, ++read)
        {
            vehicle.mSuspensionHit[w] = queryResults[read].hasBlock;
            vehicle.mSuspensionHits[w] = queryResults[read].block;
        }
    }
}

void PxVehicleUpdates(PxReal timestep, const PxVec3& gravity, const PxVehicleDrivableSurfaceToTireFrictionPairs& frictionPairs,
    PxU32 nbVehicles, PxVehicleWheels** vehicles, PxVehicleWheelQueryResult* wheelQueryResults, void* concurrentUpdates)
{
    (void)gravity;
    (void)frictionPairs;
    (void)concurrentUpdates;
    // Written this way round to turn away NaN as well as zero and negative steps; the damper speed
    // divides by the step.
    if (!(timestep > 0.0f))
        return;
    for (PxU32 v = 0; v < nbVehicles; ++v)
    {
        PxVehicleWheels& vehicle = *vehicles[v];
        PxRigidDynamic& actor = *vehicle.getRigidDynamicActor();
        const PxTransform pose = actor.getGlobalPose();
        PxWheelQueryResult* results = wheelQueryResults != nullptr ? wheelQueryResults[v].wheelQueryResults : nullptr;
        const PxU32 resultCount = wheelQueryResults != nullptr ? wheelQueryResults[v].nbWheelQueryResults : 0;
        // The second bound leaves out a vehicle that has had no raycast pass yet, as its hit list
        // is still empty.
        for (PxU32 w = 0; w < vehicle.getNbWheels() && w < vehicle.mSuspensionHit.size(); ++w)
        {
            const PxVehicleWheel& wheel = vehicle.getWheel(w);
            const bool grounded = vehicle.mSuspensionHit[w];
            const PxRaycastHit& hit = vehicle.mSuspensionHits[w];
            // How far the ray was cut short: with travel 0.3 and radius 0.4, a hit at 0.5 gives
            // 0.2, and one at the ray's end gives 0.
            const PxReal compression = grounded ? wheel.suspensionTravel + wheel.radius - hit.distance : 0.0f;
            PxWheelQueryResult scratch;
            PxWheelQueryResult& result = (results != nullptr && w < resultCount) ? results[w] : scratch;
            // The result record is also the damper's memory, so callers should pass the same
            // records at each step. Going from 0.1 to 0.12 in a step of 0.02 gives a speed of 1; a
            // wheel that extends gives a negative one.
            const PxReal speed = (compression - result.previousCompression) / timestep;
            result.previousCompression = compression;
            result.isInAir = grounded ? 0u : 1u;
            result.suspensionCompression = compression;
            result.tireContactShape = grounded ? hit.shape : nullptr;
            result.suspensionContact = grounded ? hit.position : PxVec3(0.0f, 0.0f, 0.0f);
            // Leaves only after the record is written: a wheel in the air stores compression 0,
            // and its landing speed is measured from there.
            if (!grounded)
                continue;
            // A fast extension can make the damper term outweigh the spring; the floor of 0 keeps
            // the suspension from pulling the body towards the ground.
            const PxReal magnitude = std::max(0.0f, kVehicleSuspensionSpring * compression + kVehicleSuspensionDamper * speed);
            // Pushes against the ray's direction, turned into world space by the pose.
            actor.addForce(-pose.q.rotate(wheel.suspensionDirection) * magnitude);
        }
    }
}
}
