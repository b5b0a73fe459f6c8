#pragma once

#include <cstddef>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Particles/ParticleSystemModule.h"

struct ParticleArrays;
struct ParticleSystemPlaybackState;
struct ParticleSystemReadOnlySettings;

// One wind zone as a system's update sees it this frame: world position,
// forward axis (scale included), mode, radius and the pulsed strength.
struct WindZoneState
{
    Vector3f position;
    Vector3f direction;
    int mode;
    float radius;
    float windStrength;
    float padding;
};
static_assert(sizeof(WindZoneState) == 40, "wind zone records are 40 bytes");

// External forces: the scene's wind zones push the particles, scaled by the
// multiplier.
class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule() : ParticleSystemModule(false), m_Multiplier(1.0f) {}
    static const char* GetTypeString() { return "ExternalForcesModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferEnabled(transfer);
        transfer.Transfer(m_Multiplier, "multiplier");
    }
    void CheckConsistency() {}

    // Main thread, before the system's job: records every wind zone of the
    // scene at this frame's time into the state's array, so the job reads no
    // scene object while scripts may change or destroy zones.
    static void AllocateWindZones(ParticleSystemPlaybackState& state);
    // The pulsed strength at `time` seconds since the level was loaded.
    static float PulsedStrength(float mainStrength, float pulseMagnitude, float pulseFrequency, float time);
    // Every finalize step; nothing when no array is held.
    static void FreeWindZones(ParticleSystemPlaybackState& state);

    void Update(const ParticleSystemReadOnlySettings& settings, const ParticleSystemPlaybackState& state,
        ParticleArrays& particles, size_t fromIndex, size_t toIndex, float deltaTime) const;

    float m_Multiplier;
};
