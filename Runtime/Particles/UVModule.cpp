/*
 * Computes which part of a texture sheet a particle shows, as a frame value from its age, its seed
 * and a curve. The curve value times the cycle count is wrapped to a fraction, which runs either
 * over the whole sheet or inside one row. The single-row path divides by the tile counts, so
 * CheckConsistency has to have raised them to at least 1.
 */
#include "Runtime/Particles/UVModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/Rand.h"

UVModule::UVModule()
    : ParticleSystemModule(false), m_TilesX(1), m_TilesY(1), m_AnimationType(kUVWholeSheet), m_RowIndex(0),
      m_Cycles(1.0f), m_RandomRow(true)
{
}

void UVModule::CheckConsistency()
{
    m_AnimationType = std::clamp(m_AnimationType, 0, 1);
    m_TilesX = std::max(m_TilesX, 1);
    m_TilesY = std::max(m_TilesY, 1);
    // Whole cycles only: 2.7 becomes 2, while 0.5 and NaN become 1.
    float whole = std::trunc(m_Cycles);
    m_Cycles = whole > 1.0f ? whole : 1.0f;
    // Has to follow the m_TilesY clamp, or the upper bound could lie below the lower.
    m_RowIndex = std::clamp(m_RowIndex, 0, m_TilesY - 1);
    float scalar = m_FrameOverTime.GetScalar();
    m_FrameOverTime.SetScalar(scalar > 0.0f ? std::min(scalar, 1.0f) : 0.0f);
}

namespace
{
// The fractional part, kept inside [0, 1): a tiny negative value's x - floor(x)
// rounds to 1, and NaN counts as 0.
float FractionOf(float x)
{
    const float f = x - std::floor(x);
    return f >= 0.0f && f < 1.0f ? f : 0.0f;
}
}

void UVModule::Update(const ParticleArrays& particles, float* frames, size_t fromIndex, size_t toIndex) const
{
    const float cycles = m_Cycles;
    auto timeOf = [&](size_t i) { return particles.agePercent[i] * 0.01f; };
    auto randomOf = [&](size_t i) { return RandomFromSeed(particles.randomSeed[i] + kCurveSalt); };
    if (m_AnimationType != kUVSingleRow)
    {
        ForEachCurveValue(m_FrameOverTime, fromIndex, toIndex, timeOf, randomOf,
            [&](size_t i, float v) { frames[i - fromIndex] = FractionOf(cycles * v); });
        return;
    }
    const float tilesX = float(m_TilesX);
    const float tilesY = float(m_TilesY);
    // One row's share of the sheet: 4 × 4 tiles give 0.25, so row 2 starts at 0.5.
    const float rowSize = tilesX / (tilesX * tilesY);
    const float fixedStart = rowSize * std::floor(tilesY * (rowSize * float(m_RowIndex)));
    auto inRow = [&](size_t i, float v, float start) {
        const float f = FractionOf(cycles * v);
        // Blends from the row's start to its end: start 0.5, row size 0.25 and f = 0.5 give 0.625.
        const float value = start * (1.0f - f) + (start + rowSize) * f;
        // Rounding may land on the next row's start: stay on this row.
        frames[i - fromIndex] = std::min(value, std::nextafter(start + rowSize, 0.0f));
    };
    if (m_RandomRow)
        ForEachCurveValue(m_FrameOverTime, fromIndex, toIndex, timeOf, randomOf, [&](size_t i, float v) {
            // Drawn from the seed, so a particle keeps its row while its seed stays the same.
            const float row = std::floor(tilesY * RandomFromSeed(particles.randomSeed[i] + kRowSalt));
            inRow(i, v, rowSize * row);
        });
    else
        ForEachCurveValue(
            m_FrameOverTime, fromIndex, toIndex, timeOf, randomOf, [&](size_t i, float v) { inRow(i, v, fixedStart); });
}
