#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/Rand.h"

struct ParticleSystemReadOnlySettings;

// How many particles a system emits in one step: a rate per second of system
// time or per unit of distance the emitter travels, plus up to four bursts at
// moments of the cycle. It only counts; the start values come from the
// initial and shape modules.
// Thread safety: the counting runs in the owning system's update job and
// advances the random stream it is given.
class EmissionModule : public ParticleSystemModule
{
public:
    DECLARE_SERIALIZE(EmissionModule)

    enum { kMaxNumBursts = 4 };
    enum Type
    {
        kEmissionTypeTime = 0,
        kEmissionTypeDistance = 1
    };

    EmissionModule();

    // After every transfer: the rate not below 0, burst times not below 0,
    // maximum counts not below the minimum, and at most four bursts (a larger
    // stored count would read past the burst arrays).
    void CheckConsistency();
    void ResetSeed(const ParticleSystemReadOnlySettings& settings);
    Rand& GetRandom() { return m_Random; }

    // The particles of one step [t0, t1) of length dt, rate and bursts
    // together; `rateCount` gets the rate part alone. The counts saturate:
    // an unbounded rate gives the largest int, never a wrapped one.
    int ComputeEmissionCount(float& emissionInterval, float& emissionFraction, int& rateCount, Rand& random,
        float t0, float t1, float dt, const Vector3f& emitterVelocity, float duration) const;
    // Burst particles whose time lies in [from, to).
    int CountBursts(float from, float to, Rand& random) const;

    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    MinMaxCurve& GetRate() { return m_Rate; }
    const MinMaxCurve& GetRate() const { return m_Rate; }
    int GetBurstCount() const { return m_BurstCount; }
    void SetBurstCount(int count) { m_BurstCount = (uint8_t)count; }
    float GetBurstTime(int i) const { return m_BurstTime[i]; }
    uint16_t GetBurstMin(int i) const { return m_BurstMin[i]; }
    uint16_t GetBurstMax(int i) const { return m_BurstMax[i]; }
    void SetBurst(int i, float time, uint16_t minCount, uint16_t maxCount)
    {
        m_BurstTime[i] = time;
        m_BurstMin[i] = minCount;
        m_BurstMax[i] = maxCount;
    }
    // The largest number of burst particles alive at once when each lives
    // `lifetime` seconds: over each burst, the maxima of it and the bursts
    // that follow within that time.
    int GetLargestBurstSum(float lifetime) const;
    // The rate's largest value over the cycle, at least 0.
    float GetMaxRate() const;

private:
    int m_Type;
    MinMaxCurve m_Rate;
    float m_BurstTime[kMaxNumBursts];
    uint16_t m_BurstMin[kMaxNumBursts];
    uint16_t m_BurstMax[kMaxNumBursts];
    uint8_t m_BurstCount;
    Rand m_Random;
};

template<class TransferFunction>
void EmissionModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TransferEnabled(transfer);
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Rate, "rate");
    transfer.Transfer(m_BurstMin[0], "cnt0");
    transfer.Transfer(m_BurstMin[1], "cnt1");
    transfer.Transfer(m_BurstMin[2], "cnt2");
    transfer.Transfer(m_BurstMin[3], "cnt3");
    transfer.Transfer(m_BurstMax[0], "cntmax0");
    transfer.Transfer(m_BurstMax[1], "cntmax1");
    transfer.Transfer(m_BurstMax[2], "cntmax2");
    transfer.Transfer(m_BurstMax[3], "cntmax3");
    transfer.Transfer(m_BurstTime[0], "time0");
    transfer.Transfer(m_BurstTime[1], "time1");
    transfer.Transfer(m_BurstTime[2], "time2");
    transfer.Transfer(m_BurstTime[3], "time3");
    transfer.Transfer(m_BurstCount, "m_BurstCount");
    transfer.Align();
    // Version-1 data has no maximum counts: each burst is its minimum.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        for (int i = 0; i < kMaxNumBursts; ++i)
            m_BurstMax[i] = m_BurstMin[i];
    }
}
