#pragma once

#include "Platform/PhysicsKit/PxQueryReport.h"
#include "Platform/PhysicsKit/PxTypes.h"

// Character controllers: upright capsules on kinematic bodies that move by
// sweeping (Bullet's convex sweep) and slide along what they meet at most
// three times per move, telling the hit report what they touched.
namespace physx
{
class PxController;
class PxControllerManager;
class PxMaterial;
class PxRigidActor;
class PxRigidDynamic;
class PxShape;

struct PxExtendedVec3
{
    PxExtendedVec3() = default;
    PxExtendedVec3(double vx, double vy, double vz) : x(vx), y(vy), z(vz) {}
    double x = 0.0, y = 0.0, z = 0.0;
};

struct PxControllerHit
{
    PxController* controller = nullptr;
    PxExtendedVec3 worldPos;
    PxVec3 worldNormal = PxVec3(0.0f, 0.0f, 0.0f);
    PxVec3 dir = PxVec3(0.0f, 0.0f, 0.0f);
    PxReal length = 0.0f;
};

struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 triangleIndex = 0xFFFFFFFFu;
};

struct PxControllersHit : PxControllerHit
{
    PxController* other = nullptr;
};

struct PxControllerObstacleHit : PxControllerHit
{
    const void* userData = nullptr;
};

class PxUserControllerHitReport
{
public:
    virtual ~PxUserControllerHitReport() {}
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
    virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;
};

class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() {}
    // Whether controllers a and b collide.
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

struct PxControllerFilters
{
    explicit PxControllerFilters(const PxFilterData* filterData = nullptr, PxQueryFilterCallback* callback = nullptr,
        PxControllerFilterCallback* cctFilterCallback = nullptr)
        : mFilterData(filterData), mFilterCallback(callback), mCCTFilterCallback(cctFilterCallback)
    {
    }
    const PxFilterData* mFilterData;
    PxQueryFilterCallback* mFilterCallback;
    PxControllerFilterCallback* mCCTFilterCallback;
};

namespace PxControllerCollisionFlag
{
enum Enum : PxU8
{
    eCOLLISION_SIDES = 1,
    eCOLLISION_UP = 2,
    eCOLLISION_DOWN = 4,
};
}
typedef PxU8 PxControllerCollisionFlags;

struct PxCapsuleControllerDesc
{
    PxExtendedVec3 position;
    PxReal radius = 0.5f;
    // The cylinder between the two half spheres.
    PxReal height = 1.0f;
    PxReal contactOffset = 0.01f;
    PxMaterial* material = nullptr;
    PxUserControllerHitReport* reportCallback = nullptr;
    void* userData = nullptr;
    bool isValid() const;
};

class PxController
{
public:
    // Sweeps the capsule along `disp`, sliding along what it meets at most
    // three times; other controllers block only when the filter callback
    // (if any) says the two collide.
    PxControllerCollisionFlags move(const PxVec3& disp, PxReal minDist, PxReal elapsedTime, const PxControllerFilters& filters);
    const PxExtendedVec3& getPosition() const { return mPosition; }
    bool setPosition(const PxExtendedVec3& position);
    PxRigidDynamic* getActor() const { return mActor; }
    PxReal getRadius() const { return mRadius; }
    PxReal getHeight() const { return mHeight; }
    void* getUserData() const { return mUserData; }
    void setUserData(void* data) { mUserData = data; }
    PxControllerManager& getManager() const { return mManager; }
    void release();

private:
    friend class PxControllerManager;
    template<class T, class... Args>
    friend T* PxNew(Args&&... args);
    template<class T>
    friend void PxDelete(T* object);
    PxController(PxControllerManager& manager, const PxCapsuleControllerDesc& desc, PxRigidDynamic& actor);
    ~PxController();
    bool sweepStep(PxVec3& remaining, const PxControllerFilters& filters, PxControllerCollisionFlags& flags);

    PxControllerManager& mManager;
    PxRigidDynamic* mActor;
    PxExtendedVec3 mPosition;
    PxReal mRadius;
    PxReal mHeight;
    PxReal mContactOffset;
    PxUserControllerHitReport* mReport;
    void* mUserData;
};
}
