#include "Runtime/Particles/UVModule.h"

#include <algorithm>
#include <cmath>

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
    float whole = std::trunc(m_Cycles);
    m_Cycles = whole > 1.0f ? whole : 1.0f;
    m_RowIndex = std::clamp(m_RowIndex, 0, m_TilesY - 1);
    float scalar = m_FrameOverTime.GetScalar();
    m_FrameOverTime.SetScalar(scalar > 0.0f ? std::min(scalar, 1.0f) : 0.0f);
}
