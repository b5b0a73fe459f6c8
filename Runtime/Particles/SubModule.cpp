#include "Runtime/Particles/SubModule.h"

#include "Runtime/Particles/ParticleSystem.h"

int SubModule::GetSubEmitters(ParticleSystem* out[kMaxSubEmitters]) const
{
    int count = 0;
    for (const PPtr<ParticleSystem>& reference : m_SubEmitters)
        if (ParticleSystem* system = reference.Dereference())
            out[count++] = system;
    return count;
}

int SubModule::GetSubEmitters(SubEmitterKind kind, ParticleSystem* out[kPerKind]) const
{
    if (kind < 0 || kind >= kSubEmitterKindCount)
        return 0;
    int count = 0;
    for (int i = 0; i < kPerKind; ++i)
        if (ParticleSystem* system = m_SubEmitters[(int)kind * (int)kPerKind + i].Dereference())
            out[count++] = system;
    return count;
}

int SubModule::GetSubEmitterCount(int kind) const
{
    ParticleSystem* systems[kPerKind];
    return GetSubEmitters((SubEmitterKind)kind, systems);
}
