#pragma once

#include "Platform/PhysicsKit/PxTypes.h"

// The records a scene hands its event callback at fetchResults: per shape
// pair whose touch was found, persists or was lost (as the pair asked), and
// per trigger pair found or lost. A removed shape or actor is named by its
// address, which stays reserved until the reports are over.
namespace physx
{
class PxConstraint;
class PxRigidActor;
class PxShape;

struct PxContactPairPoint
{
    PxVec3 position;
    PxReal separation = 0.0f;
    // From shape 1 towards shape 0.
    PxVec3 normal;
    PxU32 internalFaceIndex0 = 0;
    PxVec3 impulse;
    PxU32 internalFaceIndex1 = 0;
};

struct PxContactPairHeader
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    PxContactPairHeaderFlags flags = 0;
};

struct PxContactPair
{
    PxShape* shapes[2] = {nullptr, nullptr};
    // The pair's points, as the kit keeps them; read them with extractContacts.
    const PxContactPairPoint* contactPoints = nullptr;
    PxU32 contactCount = 0;
    PxContactPairFlags flags = 0;
    PxPairFlags events = 0;

    // Copies at most `bufferSize` points; answers how many.
    PxU32 extractContacts(PxContactPairPoint* buffer, PxU32 bufferSize) const
    {
        const PxU32 count = contactCount < bufferSize ? contactCount : bufferSize;
        for (PxU32 i = 0; i < count; ++i)
            buffer[i] = contactPoints[i];
        return count;
    }
};

struct PxTriggerPair
{
    PxShape* triggerShape = nullptr;
    PxRigidActor* triggerActor = nullptr;
    PxShape* otherShape = nullptr;
    PxRigidActor* otherActor = nullptr;
    // eNOTIFY_TOUCH_FOUND or eNOTIFY_TOUCH_LOST.
    PxPairFlag::Enum status = PxPairFlag::eNOTIFY_TOUCH_FOUND;
    PxTriggerPairFlags flags = 0;
};

struct PxConstraintInfo
{
    PxConstraint* constraint = nullptr;
    void* externalReference = nullptr;
    PxU32 type = 0;
};
}
