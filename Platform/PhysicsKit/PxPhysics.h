#pragma once

#include <vector>

#include "Platform/PhysicsKit/PxCloth.h"
#include "Platform/PhysicsKit/PxCollisionMesh.h"
#include "Platform/PhysicsKit/PxFoundation.h"
#include "Platform/PhysicsKit/PxMaterial.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Platform/PhysicsKit/PxTypes.h"

// The physics object: the factory of scenes, actors and materials. One per
// process; it installs Bullet's per-contact material and child-pair callbacks
// for its lifetime.
// Thread safety: main thread, while no scene steps.
namespace physx
{
class PxProfileZoneManager;

class PxPhysics
{
public:
    // Null (code 4) for an invalid description.
    PxScene* createScene(const PxSceneDesc& desc);
    // Null (code 4) for a non-finite pose.
    PxRigidStatic* createRigidStatic(const PxTransform& pose);
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose);
    // One particle per fabric particle; null (code 4) for a non-finite pose
    // or particle. Flags: PxClothFlag.
    PxCloth* createCloth(const PxTransform& globalPose, PxClothFabric& fabric, const PxClothParticle* particles,
        PxClothFlags flags);
    // Null for refused values (code 4) or when 65535 materials exist.
    PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution);
    PxU32 getNbMaterials() const;
    // Kit meshes from cooked bytes; null (code 4) for bytes that are not one.
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream) { return PxTriangleMesh::read(stream); }
    PxConvexMesh* createConvexMesh(PxInputStream& stream) { return PxConvexMesh::read(stream); }
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc) { return PxHeightField::create(desc); }
    // Live materials in table order, from the `startIndex`-th on.
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;
    const PxTolerancesScale& getTolerancesScale() const { return m_Scale; }
    PxFoundation& getFoundation() { return m_Foundation; }
    void release();

    // For the kit's own use.
    void releaseMaterial(PxMaterial& material);
    static constexpr PxU32 kMaxMaterials = 65535;

private:
    friend PxPhysics* PxCreatePhysics(PxU32, PxFoundation&, const PxTolerancesScale&, bool, PxProfileZoneManager*);
    template<class T, class... Args>
    friend T* PxNew(Args&&... args);
    template<class T>
    friend void PxDelete(T* object);
    PxPhysics(PxFoundation& foundation, const PxTolerancesScale& scale);
    ~PxPhysics();

    PxFoundation& m_Foundation;
    PxTolerancesScale m_Scale;
    std::vector<PxMaterial*, PxStlAllocator<PxMaterial*>> m_Materials;
    // No free slot below it.
    PxU32 m_FirstFreeMaterial = 0;
};

// Null when the version differs, a physics object exists, the scale is not
// positive or the creation is refused (PxKitFaults).
PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
    bool trackOutstandingAllocations = false, PxProfileZoneManager* profileZoneManager = nullptr);
PxPhysics* PxGetPhysicsPtr();
}
