/*
 * Decides for each pair of shapes whether the kit drops it or simulates it, and which events it
 * reports. The collider side packs layer, report flags, body kind and its own address into the
 * filter words; the shader unpacks them on a worker. Rejections come first, then the pair flags
 * are built up.
 */
#include "Runtime/Physics/PhysicsFilterShader.h"

#include "Runtime/Physics/PhysicsManager.h"

uint32_t CollisionReportBits(uint32_t supportedMessages)
{
    // Stay is tested first because its bits contain the enter and exit bits: 0x21C00 is 0x21400
    // plus 0x800.
    if ((supportedMessages & kSupportsCollisionStay) != 0)
        return kFilterReportStay;
    if ((supportedMessages & kSupportsCollisionEnterExit) != 0)
        return kFilterReportEnterExit;
    return 0;
}

void SetFilterCollider(physx::PxFilterData& data, const Collider* collider)
{
    const uint64_t address = (uint64_t)(uintptr_t)collider;
    data.word1 = (uint32_t)address;
    data.word3 = (uint32_t)(address >> 32);
}

Collider* GetFilterCollider(const physx::PxFilterData& data)
{
    return (Collider*)(uintptr_t)(((uint64_t)data.word3 << 32) | data.word1);
}

physx::PxFilterFlags PhysicsFilterShader(physx::PxFilterObjectAttributes attributes0, physx::PxFilterData filterData0,
    physx::PxFilterObjectAttributes attributes1, physx::PxFilterData filterData1, physx::PxPairFlags& pairFlags,
    const void* constantBlock, physx::PxU32 constantBlockSize)
{
    (void)constantBlock;
    (void)constantBlockSize;
    // Shifting right by 2 lines up kFilterContinuous (4) with kFilterStatic (1), and
    // kFilterContinuousDynamic (8) with kFilterDynamic (2). With w0 = 4 and w1 = 1, (4 >> 2) & 1
    // is 1, so the pair gets continuous detection.
    const uint32_t w0 = filterData0.word2;
    const uint32_t w1 = filterData1.word2;
    if (((w0 | w1) & kFilterCollisionsOff) != 0)
        return physx::PxFilterFlag::eSUPPRESS;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && manager->AreLayersIgnored(filterData0.word0 & 0xFF, filterData1.word0 & 0xFF))
        return physx::PxFilterFlag::eSUPPRESS;
    if (PhysicsManager::IsPairIgnored(GetFilterCollider(filterData0), GetFilterCollider(filterData1)))
        return physx::PxFilterFlag::eSUPPRESS;

    // The shift drops the layer byte: 0x21C00 becomes pair flags 0x21C. One collider asking for
    // reports is enough.
    pairFlags = (physx::PxPairFlags)((filterData0.word0 | filterData1.word0) >> 8);
    if (((attributes0 | attributes1) & physx::PxFilterObjectFlag::eTRIGGER) != 0)
        pairFlags |= physx::PxPairFlag::eTRIGGER_DEFAULT;
    else
        pairFlags |= physx::PxPairFlag::eCONTACT_DEFAULT;
    // Continuous against static, continuous-dynamic against dynamic.
    if ((((w0 >> 2) & w1) | ((w1 >> 2) & w0)) & 0x3FF3)
        pairFlags |= physx::PxPairFlag::eDETECT_CCD_CONTACT | physx::PxPairFlag::eSOLVE_CONTACT;
    return physx::PxFilterFlag::eDEFAULT;
}
