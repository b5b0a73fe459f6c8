#pragma once

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

namespace physx
{
class PxMaterial;
}

// The friction and bounce asset colliders refer to. Each loaded material owns
// one kit material that carries its values; when it is the physics manager's
// default material its values also go onto the kit's first material.
// Thread safety: main thread.
class PhysicMaterial : public NamedObject
{
public:
    static constexpr int kClassID = 134;
    static constexpr bool kIsAbstract = false;
    typedef NamedObject Super;
    static const char* GetClassStringStatic() { return "PhysicMaterial"; }

    explicit PhysicMaterial(MemoryLabel label);
    ~PhysicMaterial() override;
    int GetClassID() const override { return kClassID; }

    // Registers the former field name "bouncyness".
    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    void MainThreadCleanup() override;
    // Makes the kit material when missing ("Could not create Material. Maybe
    // you have too many materials in your scene. Only 65535 are allowed." when
    // the kit refuses) and pushes the values.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    // Stored form: "dynamicFriction", "staticFriction", "bounciness",
    // "frictionCombine", "bounceCombine".
    DECLARE_OBJECT_SERIALIZE()

    // Pushes the five values onto `material`, or onto its own when null.
    void ApplyToKitMaterial(physx::PxMaterial* material = nullptr) const;
    void CopyToDefaultKitMaterial() const;
    void ReleaseKitMaterial();
    physx::PxMaterial* GetKitMaterial() const { return m_KitMaterial; }

    // Bounciness as the kit takes it: clamped to [0, 1].
    float GetRestitution() const;

    float GetDynamicFriction() const { return m_DynamicFriction; }
    void SetDynamicFriction(float value) { m_DynamicFriction = value; }
    float GetStaticFriction() const { return m_StaticFriction; }
    void SetStaticFriction(float value) { m_StaticFriction = value; }
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float value) { m_Bounciness = value; }
    int GetFrictionCombine() const { return m_FrictionCombine; }
    void SetFrictionCombine(int mode) { m_FrictionCombine = mode; }
    int GetBounceCombine() const { return m_BounceCombine; }
    void SetBounceCombine(int mode) { m_BounceCombine = mode; }

private:
    int m_FrictionCombine;
    int m_BounceCombine;
    float m_DynamicFriction;
    float m_StaticFriction;
    float m_Bounciness;
    physx::PxMaterial* m_KitMaterial;
    int m_Reserved;
};

template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DynamicFriction, "dynamicFriction", 2048);
    transfer.Transfer(m_StaticFriction, "staticFriction", 2048);
    transfer.Transfer(m_Bounciness, "bounciness", 2048);
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
}
