#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

// A skinned-mesh cloth's particle settings, validated as they are set. Each
// setter stores the clamped value; a value outside the setting's range logs
// why it was clamped, and a non-finite value logs and keeps the old one (it
// would turn every particle it reaches into NaN).
// Thread safety: main thread.
class ClothSettings
{
public:
    // [0, 1]
    void SetStretchingStiffness(float value);
    // (0, 1]; 0 and below store 0 with a message.
    void SetBendingStiffness(float value);
    // [0, 1]
    void SetDamping(float value);
    // [0, 1]
    void SetFriction(float value);
    // >= 0
    void SetCollisionMassScale(float value);
    // >= 1; 0 becomes 1.
    void SetSolverFrequency(uint32_t value);
    // >= 0
    void SetSleepThreshold(float value);
    // Any finite vector.
    void SetExternalAcceleration(const Vector3f& value);
    void SetUseTethers(bool use) { m_UseTethers = use; }
    void SetUseGravity(bool use) { m_UseGravity = use; }
    void SetUseVirtualParticles(bool use) { m_UseVirtualParticles = use; }

    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    float GetBendingStiffness() const { return m_BendingStiffness; }
    float GetDamping() const { return m_Damping; }
    float GetFriction() const { return m_Friction; }
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    uint32_t GetSolverFrequency() const { return m_SolverFrequency; }
    float GetSleepThreshold() const { return m_SleepThreshold; }
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    bool GetUseTethers() const { return m_UseTethers; }
    bool GetUseGravity() const { return m_UseGravity; }
    bool GetUseVirtualParticles() const { return m_UseVirtualParticles; }

private:
    float m_StretchingStiffness = 1.0f;
    float m_BendingStiffness = 1.0f;
    bool m_UseTethers = false;
    bool m_UseGravity = true;
    float m_Damping = 0.0f;
    Vector3f m_ExternalAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    float m_Friction = 0.5f;
    float m_CollisionMassScale = 0.0f;
    bool m_UseVirtualParticles = false;
    uint32_t m_SolverFrequency = 300;
    float m_SleepThreshold = 0.1f;
};
