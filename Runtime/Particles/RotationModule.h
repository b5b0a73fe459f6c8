#pragma once

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/SpeedRange.h"

// Rotation over lifetime: angular velocity about z, or about all three axes
// with separateAxes. Stored form only until the lifetime pass exists.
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

    MinMaxCurve m_X, m_Y;
    MinMaxCurve m_Curve;
    bool m_SeparateAxes;
    Vector2f m_Range;
};
