/*
 * Makes the kit's objects and keeps the one physics object of the process. Each create call
 * written here checks its arguments first, so refused input reports an error and gives null before
 * anything is allocated. Materials also get a slot in a table: a released slot becomes null and is
 * taken again later, so the other materials' indices never shift. The constructor and destructor
 * switch Bullet's callbacks on and off, which ties them to the life of this object.
 */
#include "Platform/PhysicsKit/PxPhysics.h"

#include <algorithm>

namespace physx
{
// Defined with the scene, beside the callbacks it installs.
void PxInstallBulletCallbacks(bool install);

namespace
{
PxPhysics* s_Physics = nullptr;
}

PxPhysics::PxPhysics(PxFoundation& foundation, const PxTolerancesScale& scale) : m_Foundation(foundation), m_Scale(scale)
{
    PxInstallBulletCallbacks(true);
}

PxPhysics::~PxPhysics()
{
    PxInstallBulletCallbacks(false);
}

PxScene* PxPhysics::createScene(const PxSceneDesc& desc)
{
    if (!desc.isValid() || !PxIsFinite(desc.bounceThresholdVelocity) || desc.bounceThresholdVelocity < 0.0f)
    {
        PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "Physics::createScene: desc.isValid() is false!");
        return nullptr;
    }
    return PxNew<PxScene>(desc);
}

PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose)
{
    if (!pose.isFinite())
    {
        PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createRigidStatic: invalid transform");
        return nullptr;
    }
    return PxNew<PxRigidStatic>(*this, pose);
}

PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose)
{
    if (!pose.isFinite())
    {
        PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createRigidDynamic: invalid transform");
        return nullptr;
    }
    return PxNew<PxRigidDynamic>(*this, pose);
}

PxCloth* PxPhysics::createCloth(const PxTransform& globalPose, PxClothFabric& fabric, const PxClothParticle* particles,
    PxClothFlags flags)
{
    // `finite` also guards the loop: a null particle array makes it false before any element is
    // read, and the first bad particle ends the walk.
    bool finite = globalPose.isFinite() && particles != nullptr;
    for (PxU32 i = 0; finite && i < fabric.getNbParticles(); ++i)
        finite = particles[i].pos.isFinite() && PxIsFinite(particles[i].invWeight);
    if (!finite)
    {
        PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createCloth: invalid pose or particles");
        return nullptr;
    }
    PxCloth* cloth = PxNew<PxCloth>(globalPose, fabric, particles);
    cloth->m_ClothFlags = flags;
    return cloth;
}

PxMaterial* PxPhysics::createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
{
    if (!PxIsValidMaterialValues(staticFriction, dynamicFriction, restitution))
    {
        PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createMaterial: invalid material values");
        return nullptr;
    }
    // Takes the lowest free slot. With slots 0 to 3 live, releasing 1 moves the start back to 1;
    // the next material takes slot 1, and the one after that passes 2 and 3 and is appended as 4.
    PxU32 index = m_FirstFreeMaterial;
    while (index < m_Materials.size() && m_Materials[index] != nullptr)
        ++index;
    if (index >= kMaxMaterials)
        return nullptr;
    PxMaterial* material = PxNew<PxMaterial>(*this, index, staticFriction, dynamicFriction, restitution);
    if (material == nullptr)
        return nullptr;
    if (index == m_Materials.size())
        m_Materials.push_back(material);
    else
        m_Materials[index] = material;
    // The scan passed only live slots and this one is now filled, so no free slot lies below index
    // + 1.
    m_FirstFreeMaterial = index + 1;
    return material;
}

void PxPhysics::releaseMaterial(PxMaterial& material)
{
    // The slot is cleared only if it holds this very material, so another material's entry cannot
    // be lost.
    if (material.getIndex() < m_Materials.size() && m_Materials[material.getIndex()] == &material)
    {
        m_Materials[material.getIndex()] = nullptr;
        m_FirstFreeMaterial = std::min(m_FirstFreeMaterial, material.getIndex());
    }
    PxDelete(&material);
}

PxU32 PxPhysics::getNbMaterials() const
{
    PxU32 count = 0;
    for (PxMaterial* material : m_Materials)
        count += material != nullptr;
    return count;
}

PxU32 PxPhysics::getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 live = 0;
    PxU32 written = 0;
    for (PxMaterial* material : m_Materials)
    {
        if (material == nullptr)
            continue;
        // `startIndex` counts live materials, not slots: with slots A, null, B, C, a start of 1
        // and room for one, B is written.
        if (live++ >= startIndex && written < bufferSize)
            buffer[written++] = material;
    }
    return written;
}

void PxPhysics::release()
{
    for (PxMaterial* material : m_Materials)
        PxDelete(material);
    m_Materials.clear();
    // Cleared so that PxCreatePhysics can make a new object afterwards.
    s_Physics = nullptr;
    PxDelete(this);
}

PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
    bool trackOutstandingAllocations, PxProfileZoneManager* profileZoneManager)
{
    (void)trackOutstandingAllocations;
    (void)profileZoneManager;
    if (version != PX_PHYSICS_VERSION)
    {
        PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "Wrong version: physics version does not match");
        return nullptr;
    }
    if (s_Physics != nullptr || PxGetKitFaults().refusePhysics)
        return nullptr;
    // NaN fails every comparison, so the negated form refuses it as well as zero and negative
    // scales.
    if (!(scale.length > 0.0f) || !(scale.mass > 0.0f) || !(scale.speed > 0.0f))
    {
        PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxCreatePhysics: scale is invalid");
        return nullptr;
    }
    s_Physics = PxNew<PxPhysics>(foundation, scale);
    return s_Physics;
}

PxPhysics* PxGetPhysicsPtr()
{
    return s_Physics;
}
}
