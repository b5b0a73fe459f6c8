#include "Runtime/Particles/InheritVelocityModule.h"

void InheritVelocityModule::MigrateLegacyInheritVelocity(float fraction)
{
    if (!(fraction > 0.0f))
        return;
    m_Enabled = true;
    m_Curve.SetConstant(fraction);
}
