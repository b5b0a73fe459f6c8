#include "Runtime/Particles/ClampVelocityModule.h"

#include <algorithm>

void ClampVelocityModule::CheckConsistency()
{
    m_Dampen = m_Dampen < 0.0f ? 0.0f : std::min(m_Dampen, 1.0f);
    for (MinMaxCurve* curve : {&m_X, &m_Y, &m_Z, &m_Magnitude})
    {
        float scalar = curve->GetScalar();
        curve->SetScalar(scalar > 0.0f ? scalar : 0.0f);
    }
}
