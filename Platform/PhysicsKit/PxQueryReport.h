#pragma once

#include "Platform/PhysicsKit/PxTypes.h"

// The records and callbacks of scene queries: hits, the hit buffers a query
// fills, and the filter callback that decides per shape and per hit.
namespace physx
{
class PxRigidActor;
class PxShape;

namespace PxHitFlag
{
enum Enum : PxU16
{
    ePOSITION = 1,
    eNORMAL = 2,
    eDISTANCE = 4,
    eUV = 8,
};
}
typedef PxU16 PxHitFlags;

namespace PxQueryFlag
{
enum Enum : PxU16
{
    eSTATIC = 1,
    eDYNAMIC = 2,
    ePREFILTER = 4,
    ePOSTFILTER = 8,
};
}
typedef PxU16 PxQueryFlags;

namespace PxQueryHitType
{
enum Enum : PxU32
{
    eNONE = 0,
    eTOUCH = 1,
    eBLOCK = 2,
};
}

struct PxQueryHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    // Triangle meshes only; 0xFFFFFFFF for boxes and spheres.
    PxU32 faceIndex = 0xFFFFFFFFu;
};

struct PxLocationHit : PxQueryHit
{
    PxHitFlags flags = 0;
    PxVec3 position;
    PxVec3 normal;
    PxReal distance = 0.0f;
};

struct PxRaycastHit : PxLocationHit
{
    PxReal u = 0.0f;
    PxReal v = 0.0f;
};

struct PxSweepHit : PxLocationHit
{
};

struct PxOverlapHit : PxQueryHit
{
};

// The query's own filter record and which actors it visits.
struct PxQueryFilterData
{
    PxQueryFilterData() = default;
    PxQueryFilterData(const PxFilterData& filterData, PxQueryFlags queryFlags) : data(filterData), flags(queryFlags) {}
    PxFilterData data;
    PxQueryFlags flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC;
};

// Asked, with ePREFILTER, once per candidate shape before its exact test and,
// with ePOSTFILTER, once per exact hit. eNONE drops the shape or hit.
// Thread safety: called on the querying thread.
class PxQueryFilterCallback
{
public:
    virtual ~PxQueryFilterCallback() {}
    virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor,
        PxHitFlags& queryFlags) = 0;
    virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;
};

// Where a query leaves its answer: the nearest blocking hit, and touching
// hits in `touches`. Whenever the touch buffer is full, and once more at the
// end for a partly filled one, processTouches gets the batch; after it the
// buffer counts as empty. Returning false ends the query.
template<class HitType>
struct PxHitCallback
{
    PxHitCallback(HitType* touchBuffer, PxU32 touchCapacity) : touches(touchBuffer), maxNbTouches(touchCapacity) {}
    virtual ~PxHitCallback() {}
    virtual bool processTouches(const HitType* buffer, PxU32 count) = 0;
    virtual void finalizeQuery() {}
    bool hasAnyHits() const { return hasBlock || nbTouches > 0; }

    HitType block;
    bool hasBlock = false;
    HitType* touches;
    PxU32 maxNbTouches;
    PxU32 nbTouches = 0;
};

// A callback that keeps the blocking hit and lets touches go.
template<class HitType>
struct PxHitBuffer : PxHitCallback<HitType>
{
    PxHitBuffer(HitType* touchBuffer = nullptr, PxU32 touchCapacity = 0) : PxHitCallback<HitType>(touchBuffer, touchCapacity) {}
    bool processTouches(const HitType*, PxU32) override { return true; }
};

typedef PxHitCallback<PxRaycastHit> PxRaycastCallback;
typedef PxHitCallback<PxOverlapHit> PxOverlapCallback;
typedef PxHitBuffer<PxRaycastHit> PxRaycastBuffer;
typedef PxHitBuffer<PxOverlapHit> PxOverlapBuffer;

struct PxQueryCache
{
};
}
