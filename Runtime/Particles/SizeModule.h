#pragma once

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/SpeedRange.h"

struct ParticleArrays;

// Size over lifetime: a size factor by normalized age. Both size modules
// multiply the draw-time sizes by their curve's value where it is above 0,
// so a negative or NaN value draws the particle at size 0.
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
    static constexpr uint32_t kRandomSalt = 2368504881u;

    // sizes[i - fromIndex] for i in [fromIndex, toIndex) times the curve at the particle's age (not clamped).
    void Update(const ParticleArrays& particles, float* sizes, size_t fromIndex, size_t toIndex) const;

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
    static constexpr uint32_t kRandomSalt = 4085612399u;

    // sizes[i - fromIndex] for i in [fromIndex, toIndex) times the curve at the particle's clamped speed.
    void Update(const ParticleArrays& particles, float* sizes, size_t fromIndex, size_t toIndex) const;

    MinMaxCurve m_Curve;
    Vector2f m_Range;
};
