#pragma once

#include "Platform/PhysicsKit/PxTypes.h"

// A kit material: friction, restitution, combine modes and flags. Bullet
// keeps one friction coefficient per contact: the combined dynamic friction;
// static friction is stored and answered.
// Thread safety: changed on the main thread while no step runs; read by the
// step's contact callback.
namespace physx
{
class PxPhysics;

class PxMaterial
{
public:
    // Refused values (non-finite, negative friction, restitution outside
    // [0, 1], a combine mode above 3) report code 4 and change nothing.
    void setDynamicFriction(PxReal coefficient);
    void setStaticFriction(PxReal coefficient);
    void setRestitution(PxReal restitution);
    void setFrictionCombineMode(PxCombineMode::Enum mode);
    void setRestitutionCombineMode(PxCombineMode::Enum mode);
    void setFlag(PxMaterialFlag::Enum flag, bool value);
    void setFlags(PxMaterialFlags flags);

    PxReal getDynamicFriction() const { return m_DynamicFriction; }
    PxReal getStaticFriction() const { return m_StaticFriction; }
    PxReal getRestitution() const { return m_Restitution; }
    PxCombineMode::Enum getFrictionCombineMode() const { return m_FrictionCombine; }
    PxCombineMode::Enum getRestitutionCombineMode() const { return m_RestitutionCombine; }
    PxMaterialFlags getFlags() const { return m_Flags; }
    // Its slot in the physics object's material table.
    PxU32 getIndex() const { return m_Index; }
    void release();

    void* userData = nullptr;

    // What two materials make of one contact: each property combined by the
    // larger of the two modes; disabled friction on either side gives 0.
    static PxReal combineFriction(const PxMaterial& a, const PxMaterial& b);
    static PxReal combineRestitution(const PxMaterial& a, const PxMaterial& b);

private:
    friend class PxPhysics;
    PxMaterial(PxPhysics& physics, PxU32 index, PxReal staticFriction, PxReal dynamicFriction, PxReal restitution);
    ~PxMaterial() = default;
    template<class T, class... Args>
    friend T* PxNew(Args&&... args);
    template<class T>
    friend void PxDelete(T* object);

    PxPhysics& m_Physics;
    PxU32 m_Index;
    PxReal m_DynamicFriction;
    PxReal m_StaticFriction;
    PxReal m_Restitution;
    PxCombineMode::Enum m_FrictionCombine;
    PxCombineMode::Enum m_RestitutionCombine;
    PxMaterialFlags m_Flags;
};

// Counts the changes to any material (its setters, its release): scenes
// compare two readings to tell whether contacts found in between still
// combine their materials as they stand.
PxU32 PxMaterialRevision();
void PxNoteMaterialChange();

// Whether create and set calls accept these values (reports nothing).
bool PxIsValidMaterialValues(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution);
}
