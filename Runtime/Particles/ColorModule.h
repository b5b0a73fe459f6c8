#pragma once

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/SpeedRange.h"

// Colour over lifetime: tints drawn particles by normalized age. Stored form
// only until the render-time pass exists.
class ColorModule : public ParticleSystemModule
{
public:
    ColorModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "ColorModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_Gradient, "gradient");
    }
    void CheckConsistency() {}

    MinMaxGradient m_Gradient;
};

// Colour by speed: tints drawn particles by speed mapped through the range.
class ColorBySpeedModule : public ParticleSystemModule
{
public:
    ColorBySpeedModule() : ParticleSystemModule(false), m_Range(0.0f, 1.0f) {}
    static const char* GetTypeString() { return "ColorBySpeedModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_Gradient, "gradient");
        transfer.Transfer(m_Range, "range");
    }
    void CheckConsistency() { ClampSpeedRangeMovingMin(m_Range); }

    MinMaxGradient m_Gradient;
    Vector2f m_Range;
};
