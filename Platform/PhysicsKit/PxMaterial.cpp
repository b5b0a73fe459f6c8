/*
 * Holds surface values for friction and restitution and blends those of two touching materials
 * into one value per contact. Every accepted change, and every release, raises a global revision
 * number, so a scene can compare it with the number it last saw instead of checking each material.
 * Setters check first and change nothing, the revision included, when a value is refused.
 */
#include "Platform/PhysicsKit/PxMaterial.h"

#include <algorithm>
#include <atomic>

#include "Platform/PhysicsKit/PxFoundation.h"
#include "Platform/PhysicsKit/PxPhysics.h"

namespace physx
{
namespace
{
// Read by a scene as it starts a step, on the main thread as every change is.
std::atomic<PxU32> s_MaterialRevision{0};

// There is no upper bound, so friction above 1 is accepted.
bool IsValidFriction(PxReal value)
{
    return PxIsFinite(value) && value >= 0.0f;
}

bool IsValidRestitution(PxReal value)
{
    return PxIsFinite(value) && value >= 0.0f && value <= 1.0f;
}

// For 0.2 and 0.6: minimum 0.2, product 0.12, maximum 0.6, and average 0.4, which is also the
// fallback for other modes.
PxReal Combine(PxReal a, PxReal b, PxCombineMode::Enum mode)
{
    switch (mode)
    {
        case PxCombineMode::eMIN:
            return std::min(a, b);
        case PxCombineMode::eMULTIPLY:
            return a * b;
        case PxCombineMode::eMAX:
            return std::max(a, b);
        default:
            return (a + b) * 0.5f;
    }
}
}

PxU32 PxMaterialRevision()
{
    return s_MaterialRevision.load(std::memory_order_relaxed);
}

void PxNoteMaterialChange()
{
    // The unsigned count wraps to 0 after its largest value, so compare revisions for being
    // different, not for being larger.
    s_MaterialRevision.fetch_add(1, std::memory_order_relaxed);
}

bool PxIsValidMaterialValues(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
{
    // The two frictions are not compared with each other; dynamic may exceed static.
    return IsValidFriction(staticFriction) && IsValidFriction(dynamicFriction) && IsValidRestitution(restitution);
}

// Stores the values unchecked, so they should have passed PxIsValidMaterialValues beforehand.
PxMaterial::PxMaterial(PxPhysics& physics, PxU32 index, PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
    : m_Physics(physics), m_Index(index), m_DynamicFriction(dynamicFriction), m_StaticFriction(staticFriction),
      m_Restitution(restitution), m_FrictionCombine(PxCombineMode::eAVERAGE), m_RestitutionCombine(PxCombineMode::eAVERAGE),
      m_Flags(0)
{
}

void PxMaterial::setDynamicFriction(PxReal coefficient)
{
    if (!IsValidFriction(coefficient))
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setDynamicFriction: invalid float");
    m_DynamicFriction = coefficient;
    PxNoteMaterialChange();
}

void PxMaterial::setStaticFriction(PxReal coefficient)
{
    if (!IsValidFriction(coefficient))
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setStaticFriction: invalid float");
    m_StaticFriction = coefficient;
    PxNoteMaterialChange();
}

void PxMaterial::setRestitution(PxReal restitution)
{
    if (!IsValidRestitution(restitution))
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setRestitution: Invalid value");
    m_Restitution = restitution;
    PxNoteMaterialChange();
}

void PxMaterial::setFrictionCombineMode(PxCombineMode::Enum mode)
{
    // The unsigned cast turns a negative mode into a huge number, so one comparison covers both
    // ends of the range.
    if ((PxU32)mode > PxCombineMode::eMAX)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setFrictionCombineMode: invalid combine mode");
    m_FrictionCombine = mode;
    PxNoteMaterialChange();
}

void PxMaterial::setRestitutionCombineMode(PxCombineMode::Enum mode)
{
    if ((PxU32)mode > PxCombineMode::eMAX)
        return PX_REPORT(PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setRestitutionCombineMode: invalid combine mode");
    m_RestitutionCombine = mode;
    PxNoteMaterialChange();
}

void PxMaterial::setFlag(PxMaterialFlag::Enum flag, bool value)
{
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~(PxMaterialFlags)flag);
    PxNoteMaterialChange();
}

void PxMaterial::setFlags(PxMaterialFlags flags)
{
    m_Flags = flags;
    PxNoteMaterialChange();
}

void PxMaterial::release()
{
    // Counted first, because the material may no longer be used once it is handed to
    // releaseMaterial.
    PxNoteMaterialChange();
    m_Physics.releaseMaterial(*this);
}

PxReal PxMaterial::combineFriction(const PxMaterial& a, const PxMaterial& b)
{
    // One material with the flag is enough to make the whole contact frictionless.
    if (((a.m_Flags | b.m_Flags) & PxMaterialFlag::eDISABLE_FRICTION) != 0)
        return 0.0f;
    // The numerically larger mode wins when the two differ, so the order of the arguments does not
    // matter and eMAX beats every other accepted mode. Static friction plays no part in the
    // result.
    return Combine(a.m_DynamicFriction, b.m_DynamicFriction, std::max(a.m_FrictionCombine, b.m_FrictionCombine));
}

PxReal PxMaterial::combineRestitution(const PxMaterial& a, const PxMaterial& b)
{
    // The mode is chosen as for friction, but from the separate restitution modes. Inputs within 0
    // to 1 give a result within 0 to 1 in every mode.
    return Combine(a.m_Restitution, b.m_Restitution, std::max(a.m_RestitutionCombine, b.m_RestitutionCombine));
}
}
