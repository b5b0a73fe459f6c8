/*
 * Turns a rate and a set of bursts into a whole number of particles per step. ComputeEmissionCount
 * multiplies the rate by time or distance, adds the fraction carried over from the step before and
 * hands the new remainder back through the same reference, so the caller has to keep
 * emissionFraction between steps. In time mode CountBursts then adds the bursts that fall in the
 * same window.
 */
#include "Runtime/Particles/EmissionModule.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
// Float to int as the counts need it: NaN gives 0, values at or above 2^31
// the largest int, instead of the wrapped conversion.
int SaturatingCount(float value)
{
    if (!(value == value) || value <= 0.0f)
        return 0;
    // The test is against 2^31 because INT_MAX has no exact float; the next float below,
    // 2147483520, still fits an int.
    if (value >= 2147483648.0f)
        return INT_MAX;
    return (int)value;
}

int SaturatingAdd(int a, int b)
{
    const long long sum = (long long)a + (long long)b;
    return sum > INT_MAX ? INT_MAX : (int)sum;
}
}

EmissionModule::EmissionModule() : ParticleSystemModule(true), m_Type(kEmissionTypeTime), m_BurstCount(0)
{
    m_Rate.SetConstant(1.0f);
    for (int i = 0; i < kMaxNumBursts; ++i)
    {
        m_BurstTime[i] = 0.0f;
        m_BurstMin[i] = 30;
        m_BurstMax[i] = 30;
    }
}

void EmissionModule::CheckConsistency()
{
    m_Rate.SetScalar(std::max(0.0f, m_Rate.GetScalar()));
    m_BurstCount = std::min<uint8_t>(m_BurstCount, kMaxNumBursts);
    for (int i = 0; i < m_BurstCount; ++i)
    {
        m_BurstTime[i] = std::max(0.0f, m_BurstTime[i]);
        m_BurstMax[i] = std::max(m_BurstMax[i], m_BurstMin[i]);
    }
}

void EmissionModule::ResetSeed(const ParticleSystemReadOnlySettings& settings)
{
    ResetModuleRandSeed(m_Random, settings.randomSeed);
}

// The window is half open, so a burst on the border of two steps counts once. A random draw is
// taken only when the two counts differ, and the remainder leaves out the second count: 10 and 30
// give 10 to 29.
int EmissionModule::CountBursts(float from, float to, Rand& random) const
{
    int count = 0;
    const int bursts = std::min<int>(m_BurstCount, kMaxNumBursts);
    for (int i = 0; i < bursts; ++i)
    {
        if (!(from <= m_BurstTime[i] && m_BurstTime[i] < to))
            continue;
        const uint32_t lo = m_BurstMin[i];
        const uint32_t hi = m_BurstMax[i];
        if (lo == hi)
            count += (int)lo;
        else if (lo < hi)
            count += (int)(lo + random.Get() % (hi - lo));
        else
            count += (int)(lo - random.Get() % (lo - hi));
    }
    return count;
}

int EmissionModule::ComputeEmissionCount(float& emissionInterval, float& emissionFraction, int& rateCount,
    Rand& random, float t0, float t1, float dt, const Vector3f& emitterVelocity, float duration) const
{
    const float r = random.Random01();
    float toEmit;
    bool wrapped = false;
    float a = 0.0f, b = 0.0f;
    if (m_Type == kEmissionTypeDistance)
    {
        toEmit = std::max(m_Rate.Evaluate(t1 / duration, r), 0.0f) * dt * Magnitude(emitterVelocity);
    }
    else
    {
        a = std::max(t0, 0.0f);
        b = std::max(t1, 0.0f);
        if (b >= a)
        {
            toEmit = std::max(m_Rate.Evaluate(b / duration, r), 0.0f) * (b - a);
        }
        else
        {
            // The cycle restarted within the step: with duration 5, t0 4.9 and t1 0.1, each part
            // covers 0.1 s, the older one at the rate of the cycle's end.
            wrapped = true;
            toEmit = std::max(m_Rate.Evaluate(b / duration, r), 0.0f) * b +
                     std::max(m_Rate.Evaluate(1.0f, r), 0.0f) * (duration - a);
        }
    }

    emissionInterval = toEmit >= 0.0001f ? 1.0f / toEmit : 1.0f;
    const float accumulated = toEmit + emissionFraction;
    int count = SaturatingCount(accumulated);
    // 0.7 to emit plus 0.5 carried gives 1 particle and leaves 0.2. A NaN or saturated sum clears
    // the carry, which could otherwise spoil the steps after it.
    if (count == INT_MAX || !(accumulated == accumulated))
        emissionFraction = 0.0f;
    else
        emissionFraction = accumulated - (float)count;
    rateCount = count;

    if (m_Type == kEmissionTypeDistance)
        return count;
    if (!wrapped)
        return SaturatingAdd(count, CountBursts(a, b, random));
    count = SaturatingAdd(count, CountBursts(0.0f, b, random));
    // The small margin lets a burst placed exactly at the duration fire.
    return SaturatingAdd(count, CountBursts(a, duration + 0.0001f, random));
}

// Bursts of 10 at 0 s, 20 at 1 s and 25 at 5 s with a lifetime of 2 give the sums 30, 20 and 25,
// so the result is 30.
int EmissionModule::GetLargestBurstSum(float lifetime) const
{
    int largest = 0;
    const int bursts = std::min<int>(m_BurstCount, kMaxNumBursts);
    for (int i = 0; i < bursts; ++i)
    {
        int sum = 0;
        for (int j = i; j < bursts; ++j)
        {
            if (m_BurstTime[j] <= m_BurstTime[i] + lifetime)
                sum += std::max(m_BurstMin[j], m_BurstMax[j]);
        }
        largest = std::max(largest, sum);
    }
    return largest;
}

float EmissionModule::GetMaxRate() const
{
    float lo, hi;
    m_Rate.GetMinMax(lo, hi);
    return std::max(0.0f, std::max(lo, hi));
}
