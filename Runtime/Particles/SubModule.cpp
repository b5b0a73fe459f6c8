/*
 * Resolves a particle system's references to its sub-emitters and turns one step of its particles
 * into birth emissions. The lookups pack the live systems to the front of the caller's array.
 * Update does not use them: it reads the snapshots in the playback state and hands each computed
 * count to ParticleSystemUpdater as a request.
 */
#include "Runtime/Particles/SubModule.h"

#include <algorithm>

#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemUpdate.h"

int SubModule::GetSubEmitters(ParticleSystem* out[kMaxSubEmitters]) const
{
    int count = 0;
    for (const PPtr<ParticleSystem>& reference : m_SubEmitters)
        if (ParticleSystem* system = reference.Dereference())
            out[count++] = system;
    return count;
}

// Kind 2 reads references 4 and 5. Slots of out past the returned count stay unwritten.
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

void SubModule::Update(ParticleSystem& system, ParticleArrays& particles, size_t fromIndex, size_t toIndex, float dt) const
{
    ParticleSystemPlaybackState& state = system.GetState();
    // Sub system s has its per-particle values in extraFloats[s], so a snapshot without such an
    // array is left out.
    const int count = std::min(state.snapshotCounts[kSubEmitterBirth], particles.GetExtraFloatArrayCount());
    for (int s = 0; s < count; ++s)
    {
        SubEmitterSnapshot& snapshot = state.snapshots[kSubEmitterBirth][s];
        float* fractions = particles.extraFloats[s].data();
        for (size_t j = fromIndex; j < toIndex; ++j)
        {
            // Percent of life becomes seconds: 50 percent with an inverse lifetime of 0.25 gives
            // 0.5 / 0.25 = 2 s.
            const float age = particles.agePercent[j] * 0.01f / particles.invStartLifetime[j];
            const float t = age - snapshot.startDelay;
            // The negated test skips a NaN clock too.
            if (!(t >= 0.0f && t < snapshot.lengthInSec))
                continue;
            ParticleSystemEmitParameters parameters = ParticleSystemUpdater::SubEmissionAt(system, particles, j);
            // In the step that crosses the start delay only the part after it counts: t = 0.01
            // with dt = 0.03 gives t0 = 0 and a span of 0.01.
            const float t0 = std::max(t - dt, 0.0f);
            float interval = 0.0f;
            int rateCount = 0;
            parameters.count = snapshot.emission.ComputeEmissionCount(interval, fractions[j], rateCount,
                snapshot.emission.GetRandom(), t0, t, t - t0, parameters.velocity, snapshot.lengthInSec);
            ParticleSystemUpdater::RequestSubEmission(system, kSubEmitterBirth, s, parameters);
        }
    }
}
