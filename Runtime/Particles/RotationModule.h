#pragma once

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/SpeedRange.h"

struct ParticleArrays;

// Rotation over lifetime: angular velocity about z, or about all three axes
// with separateAxes. Both rotation modules add to the particles' rotational
// speeds (which the initial module clears each pass while either is on),
// with a per-particle sign that turns a share of the particles backwards.
class RotationModule : public ParticleSystemModule
{
public:
    RotationModule() : ParticleSystemModule(false), m_SeparateAxes(false) {}
    static const char* GetTypeString() { return "RotationModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_X, "x");
        transfer.Transfer(m_Y, "y");
        transfer.Transfer(m_Curve, "curve");
        transfer.Transfer(m_SeparateAxes, "separateAxes");
        transfer.Align();
    }
    void CheckConsistency() {}
    static constexpr uint32_t kRandomSalt = 1793934638u;

    // Adds the curves at each particle's age to its rotational speeds.
    void Update(ParticleArrays& particles, float randomizeRotationDirection, size_t fromIndex, size_t toIndex) const;
    // Particles just rebuilt at their current ages: each axis turns by the
    // curve's integral over the age it has (a curve the polynomial form cannot
    // hold adds nothing).
    void UpdateProcedural(ParticleArrays& particles, float randomizeRotationDirection) const;

    MinMaxCurve m_X, m_Y;
    MinMaxCurve m_Curve;
    bool m_SeparateAxes;
};

// Rotation by speed: the same by speed mapped through the range.
class RotationBySpeedModule : public ParticleSystemModule
{
public:
    RotationBySpeedModule() : ParticleSystemModule(false), m_SeparateAxes(false), m_Range(0.0f, 1.0f) {}
    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_X, "x");
        transfer.Transfer(m_Y, "y");
        transfer.Transfer(m_Curve, "curve");
        transfer.Transfer(m_SeparateAxes, "separateAxes");
        transfer.Align();
        transfer.Transfer(m_Range, "range");
    }
    // This one moves the top of the range up; the others move the bottom down.
    void CheckConsistency() { ClampSpeedRangeMovingMax(m_Range); }
    static constexpr uint32_t kRandomSalt = 3737431713u;

    // Adds the curves at each particle's clamped speed to its rotational speeds.
    void Update(ParticleArrays& particles, float randomizeRotationDirection, size_t fromIndex, size_t toIndex) const;

    MinMaxCurve m_X, m_Y;
    MinMaxCurve m_Curve;
    bool m_SeparateAxes;
    Vector2f m_Range;
};
