#pragma once

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/SpeedRange.h"

// Size over lifetime: a size factor by normalized age. Stored form only
// until the render-time pass exists.
class SizeModule : public ParticleSystemModule
{
public:
    SizeModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "SizeModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_Curve, "curve");
    }
    void CheckConsistency() {}

    MinMaxCurve m_Curve;
};

// Size by speed: a size factor by speed mapped through the range.
class SizeBySpeedModule : public ParticleSystemModule
{
public:
    SizeBySpeedModule() : ParticleSystemModule(false), m_Range(0.0f, 1.0f) {}
    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_Curve, "curve");
        transfer.Transfer(m_Range, "range");
    }
    void CheckConsistency() { ClampSpeedRangeMovingMin(m_Range); }

    MinMaxCurve m_Curve;
    Vector2f m_Range;
};
