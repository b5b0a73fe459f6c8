/*
 * Casts the suspension rays of the wheeled vehicles as one batch each step and lets the kit's
 * vehicle update work from the hits. Numbers queued by MarkVehicleChanged wait until
 * UpdateVehicles stamps them into the filter data of the vehicle's shapes and wheels;
 * VehiclePreFilter compares those stamps to keep a ray off its own vehicle. The functions share
 * the state in GetVehicleSupport(), including the batch buffer, the query and the friction table.
 * Stamping and any regrowth of the batch must come before the rays are cast.
 */
#include "Runtime/Physics/PhysicsVehicles.h"

#include <cstring>

#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsFilterShader.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsStartup.h"

namespace
{
constexpr uint32_t kShapeBatch = 8;
constexpr uint32_t kMinimumVehicleBits = 256;

// Bits 16-31 of word2 hold the vehicle number + 1; bits 0-15 stay.
physx::PxFilterData StampVehicle(physx::PxFilterData data, int number)
{
    // The + 1 keeps zero free for data that carries no vehicle: number 0 gives 0x10000 and number
    // 4 gives 0x50000.
    data.word2 = (data.word2 & 0xFFFFu) | ((uint32_t)(number + 1) << 16);
    return data;
}

// Shapes are read eight at a time from a moving start index, so 20 shapes take rounds of 8, 8 and
// 4. The wheels' own query data is stamped too, because it is the side the pre-filter compares
// with the shapes.
void StampVehicleShapes(physx::PxVehicleWheels& vehicle, int number)
{
    physx::PxRigidDynamic& actor = *vehicle.getRigidDynamicActor();
    physx::PxShape* shapes[kShapeBatch];
    for (physx::PxU32 start = 0; start < actor.getNbShapes(); start += kShapeBatch)
    {
        const physx::PxU32 count = actor.getShapes(shapes, kShapeBatch, start);
        for (physx::PxU32 i = 0; i < count; ++i)
            shapes[i]->setQueryFilterData(StampVehicle(shapes[i]->getQueryFilterData(), number));
    }
    for (physx::PxU32 w = 0; w < vehicle.getNbWheels(); ++w)
        vehicle.setSceneQueryFilterData(w, StampVehicle(vehicle.getSceneQueryFilterData(w), number));
}

size_t BatchBufferSize(uint32_t capacity)
{
    return sizeof(physx::PxBatchQueryMemory) + (sizeof(physx::PxRaycastQueryResult) + sizeof(physx::PxRaycastHit)) * capacity;
}
}

// The bit guards the list against duplicates: a number is pushed only when its bit was clear.
// Number 40 is bit 8 of word 1 and makes an empty set eight words long; number 300 needs word 9
// and makes it ten.
void MarkVehicleChanged(int number)
{
    if (number < 0)
        return;
    dynamic_array<uint32_t>& bits = GetVehicleSupport().changedVehicleBits;
    // The set covers every number it is asked about, not only the first 256.
    const size_t word = (size_t)number / 32;
    if (word >= bits.size())
        bits.resize_initialized(std::max<size_t>(word + 1, kMinimumVehicleBits / 32), 0u);
    const uint32_t bit = 1u << (number % 32);
    if ((bits[word] & bit) != 0)
        return;
    bits[word] |= bit;
    GetVehicleSupport().changedVehicles.push_back(number);
}

// Looks at every wheel of every vehicle, since several wheels can stand on one shape. A match
// becomes an airborne wheel with no compression, so no result keeps a pointer to the lost shape.
void ForgetWheelHits(const physx::PxShape* shape)
{
    if (shape == nullptr)
        return;
    for (physx::PxVehicleWheelQueryResult& vehicle : GetVehicleSupport().wheelQueryResults)
    {
        for (physx::PxU32 w = 0; vehicle.wheelQueryResults != nullptr && w < vehicle.nbWheelQueryResults; ++w)
        {
            physx::PxWheelQueryResult& result = vehicle.wheelQueryResults[w];
            if (result.tireContactShape != shape)
                continue;
            result.tireContactShape = nullptr;
            result.suspensionCompression = 0.0f;
            result.isInAir = 1;
        }
    }
}

// One allocation holds the header, then `capacity` query results, then `capacity` hits. A previous
// batch must be released first, because its pointers are overwritten here; an existing friction
// table is kept.
void CreateVehicleBatch(physx::PxScene& scene, uint32_t capacity)
{
    VehicleSupport& support = GetVehicleSupport();
    void* buffer = KEMRA_MALLOC_ALIGNED(kMemPhysics, BatchBufferSize(capacity), 16);
    physx::PxBatchQueryMemory header;
    uint8_t* areas = static_cast<uint8_t*>(buffer) + sizeof(physx::PxBatchQueryMemory);
    header.userRaycastResultBuffer = new (areas) physx::PxRaycastQueryResult[capacity];
    header.userRaycastTouchBuffer = new (areas + sizeof(physx::PxRaycastQueryResult) * capacity) physx::PxRaycastHit[capacity];
    header.preFilterShader = &VehiclePreFilter;
    header.raycastCapacity = capacity;
    std::memcpy(buffer, &header, sizeof(header));
    support.batchBuffer = buffer;
    support.batchQuery = physx::PxCreateBatchQuery(scene, header);
    if (support.frictionPairs == nullptr)
        support.frictionPairs = KEMRA_NEW(physx::PxVehicleDrivableSurfaceToTireFrictionPairs, kMemPhysics)(1, 1);
}

// The query is released before the buffer it works in. The pointers are cleared, so a second call
// does nothing.
void ReleaseVehicleBatch()
{
    VehicleSupport& support = GetVehicleSupport();
    if (support.batchQuery != nullptr)
        support.batchQuery->release();
    support.batchQuery = nullptr;
    if (support.batchBuffer != nullptr)
        KEMRA_FREE(kMemPhysics, support.batchBuffer);
    support.batchBuffer = nullptr;
    if (support.frictionPairs != nullptr)
        KEMRA_DELETE(support.frictionPairs, kMemPhysics);
    support.frictionPairs = nullptr;
}

uint32_t GetVehicleBatchCapacity()
{
    const VehicleSupport& support = GetVehicleSupport();
    return support.batchBuffer != nullptr ? static_cast<const physx::PxBatchQueryMemory*>(support.batchBuffer)->raycastCapacity : 0;
}

void UpdateVehicles(float timeStep)
{
    VehicleSupport& support = GetVehicleSupport();
    for (int number : support.changedVehicles)
    {
        uint32_t& word = support.changedVehicleBits[(size_t)number / 32];
        const uint32_t bit = 1u << (number % 32);
        if ((word & bit) == 0)
            continue;
        word &= ~bit;
        // The vehicle may have left the table since its number was queued, so both the range and
        // the slot are checked.
        if ((size_t)number < support.vehicles.size() && support.vehicles[number] != nullptr)
            StampVehicleShapes(*support.vehicles[number], number);
    }
    support.changedVehicles.clear();
    std::fill(support.changedVehicleBits.begin(), support.changedVehicleBits.end(), 0u);

    physx::PxScene* scene = GetPxScene();
    // The batch only grows here: 130 wheels against a capacity of 128 rebuild it for 162 rays,
    // which leaves room for later wheels. Without a buffer the capacity reads as 0, so the first
    // wheel creates one.
    if (scene != nullptr && GetVehicleBatchCapacity() < support.totalWheelCount)
    {
        ReleaseVehicleBatch();
        CreateVehicleBatch(*scene, support.totalWheelCount + kVehicleBatchSpare);
    }
    if (support.vehicles.empty() || support.batchQuery == nullptr || scene == nullptr)
        return;
    const physx::PxBatchQueryMemory& memory = support.batchQuery->getMemory();
    // The rays come first, since the vehicle update takes its ground contacts from their results.
    physx::PxVehicleSuspensionRaycasts(support.batchQuery, (physx::PxU32)support.vehicles.size(), support.vehicles.data(),
        memory.raycastCapacity, memory.userRaycastResultBuffer);
    physx::PxVehicleUpdates(timeStep, scene->getGravity(), *support.frictionPairs, (physx::PxU32)support.vehicles.size(),
        support.vehicles.data(), support.wheelQueryResults.data());
}

physx::PxQueryHitType::Enum VehiclePreFilter(physx::PxFilterData queryData, physx::PxFilterData objectData, const void*,
    physx::PxU32, physx::PxHitFlags&)
{
    // Without the 0x10000 test, two sides that both carry no stamp would count as the same vehicle
    // and the hit would be lost.
    const bool ownVehicle = (queryData.word2 >> 16) == (objectData.word2 >> 16) && queryData.word2 >= 0x10000u;
    if (ownVehicle || (queryData.word1 == 0 && queryData.word3 == 0))
        return physx::PxQueryHitType::eNONE;
    const Collider* collider = GetFilterCollider(objectData);
    if (collider != nullptr && collider->SupportsTrigger() && collider->GetIsTrigger())
        return physx::PxQueryHitType::eNONE;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const bool layersIgnored = manager != nullptr && manager->AreLayersIgnored(queryData.word0 & 0xFF, objectData.word0 & 0xFF);
    // The low byte of word0 is the layer on both sides. A collisions-off flag on either side is
    // enough to drop the hit.
    if (layersIgnored || PhysicsManager::IsPairIgnored(GetFilterCollider(queryData), collider) ||
        ((queryData.word2 | objectData.word2) & kFilterCollisionsOff) != 0)
        return physx::PxQueryHitType::eNONE;
    return physx::PxQueryHitType::eBLOCK;
}
