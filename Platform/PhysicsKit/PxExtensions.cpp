#include "Platform/PhysicsKit/PxExtensions.h"

namespace physx
{
bool PxInitExtensions(PxPhysics& physics)
{
    (void)physics;
    return true;
}

void PxCloseExtensions() {}

PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
    PxFilterObjectAttributes attributes1, PxFilterData filterData1, PxPairFlags& pairFlags, const void* constantBlock,
    PxU32 constantBlockSize)
{
    (void)filterData0;
    (void)filterData1;
    (void)constantBlock;
    (void)constantBlockSize;
    const bool trigger = ((attributes0 | attributes1) & PxFilterObjectFlag::eTRIGGER) != 0;
    pairFlags = trigger ? PxPairFlag::eTRIGGER_DEFAULT : PxPairFlag::eCONTACT_DEFAULT;
    return PxFilterFlag::eDEFAULT;
}

void PxCooking::release()
{
    PxDelete(this);
}

PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params)
{
    (void)foundation;
    if (version != PX_PHYSICS_VERSION)
        return nullptr;
    return PxNew<PxCooking>(params);
}

bool PxInitVehicleSDK(PxPhysics& physics, PxSerializationRegistry* registry)
{
    (void)physics;
    (void)registry;
    return true;
}

void PxCloseVehicleSDK(PxSerializationRegistry* registry)
{
    (void)registry;
}

void PxControllerManager::release()
{
    PxDelete(this);
}

PxControllerManager* PxCreateControllerManager(PxScene& scene)
{
    return PxNew<PxControllerManager>(scene);
}
}
