/*
 * Keeps a serialized friction and bounce asset in step with a kit material. AwakeFromLoad creates
 * the kit material on first use and pushes the values on every call; setters and Reset change
 * fields alone, so a further push is needed before the kit sees them. The default material also
 * overwrites the kit's first material. MainThreadCleanup gives the kit material back.
 */
#include "Runtime/Physics/PhysicMaterial.h"

#include <algorithm>

#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Serialize/Transfer/TypeTreeReader.h"

IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial)

PhysicMaterial::PhysicMaterial(MemoryLabel label)
    : NamedObject(label), m_FrictionCombine(0), m_BounceCombine(0), m_DynamicFriction(0.6f), m_StaticFriction(0.6f),
      m_Bounciness(0.0f), m_KitMaterial(nullptr), m_Reserved(0)
{
}

PhysicMaterial::~PhysicMaterial() {}

void PhysicMaterial::InitializeClass()
{
    RegisterFieldRename("PhysicMaterial", "bouncyness", "bounciness");
}

void PhysicMaterial::MainThreadCleanup()
{
    ReleaseKitMaterial();
    Super::MainThreadCleanup();
}

void PhysicMaterial::Reset()
{
    Super::Reset();
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
    m_DynamicFriction = 0.6f;
    m_StaticFriction = 0.6f;
    m_Bounciness = 0.0f;
}

// Clamps for the kit without touching the stored value: 1.5 gives 1, -0.2 gives 0 and 0.3 stays
// 0.3.
float PhysicMaterial::GetRestitution() const
{
    // A NaN goes to 0 as well: the kit would refuse it.
    return m_Bounciness > 1.0f ? 1.0f : (m_Bounciness >= 0.0f ? m_Bounciness : 0.0f);
}

void PhysicMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (gPhysicsSDK == nullptr)
        return;
    if (m_KitMaterial == nullptr)
    {
        // The kit takes static friction before dynamic. Combine modes are not part of creation, so
        // the push below is needed even for a new material.
        m_KitMaterial = gPhysicsSDK->createMaterial(m_StaticFriction, m_DynamicFriction, GetRestitution());
        if (m_KitMaterial == nullptr)
            LogString("Could not create Material. Maybe you have too many materials in your scene. Only 65535 are allowed.", 0,
                __FILE__, __LINE__, kLogModeError, GetInstanceID());
    }
    // If creation failed, the pointer is still null and this call returns without effect.
    ApplyToKitMaterial();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // Colliders without their own material may rely on the default, so a reload of it must refresh
    // the kit's first material too.
    if (manager != nullptr && manager->GetResolvedDefaultMaterial() == this)
        CopyToDefaultKitMaterial();
}

void PhysicMaterial::ApplyToKitMaterial(physx::PxMaterial* material) const
{
    if (material == nullptr)
        material = m_KitMaterial;
    if (material == nullptr)
        return;
    material->setDynamicFriction(m_DynamicFriction);
    material->setStaticFriction(m_StaticFriction);
    material->setRestitution(GetRestitution());
    material->setFrictionCombineMode((physx::PxCombineMode::Enum)m_FrictionCombine);
    material->setRestitutionCombineMode((physx::PxCombineMode::Enum)m_BounceCombine);
}

void PhysicMaterial::CopyToDefaultKitMaterial() const
{
    if (physx::PxMaterial* first = GetKitFirstMaterial())
        ApplyToKitMaterial(first);
}

void PhysicMaterial::ReleaseKitMaterial()
{
    // Once the SDK is gone the pointer is just dropped. Nulling it makes a second call harmless
    // and lets a later AwakeFromLoad create a new material.
    if (m_KitMaterial != nullptr && gPhysicsSDK != nullptr)
        m_KitMaterial->release();
    m_KitMaterial = nullptr;
}
