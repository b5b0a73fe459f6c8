/*
 * Pushes particles with the scene's wind. AllocateWindZones copies the zones into records held by
 * the playback state, Update reads those records and adds to the velocities, and FreeWindZones
 * gives the array back. The pulse is worked out once per zone during the copy, so all particles of
 * an update see one strength.
 */
#include "Runtime/Particles/ExternalForcesModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Intersection.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mesh/WindZone.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Player/Managers/TimeManager.h"

float ExternalForcesModule::PulsedStrength(float mainStrength, float pulseMagnitude, float pulseFrequency, float time)
{
    // Three cosines of different speeds make an uneven gust, each weighing about a third, so the
    // factor stays within 1 ± pulseMagnitude. At time 0 all three are 1: a main strength of 2 with
    // magnitude 0.5 gives 2.999.
    const float x = time * 3.1415927f * pulseFrequency;
    return mainStrength * (1.0f + pulseMagnitude * 0.333f * (cosf(x) + cosf(0.375f * x) + cosf(0.05f * x)));
}

void ExternalForcesModule::AllocateWindZones(ParticleSystemPlaybackState& state)
{
    // An array from an earlier call is released first, since its pointer is about to be
    // overwritten; this also leaves null and 0 behind for the early return below.
    FreeWindZones(state);
    List<WindZone>& zones = GetWindZoneList();
    int count = 0;
    for (List<WindZone>::iterator it = zones.begin(); it != zones.end(); ++it)
        ++count;
    if (count == 0)
        return;
    TimeManager* time = GetTimeManagerPtr();
    const float t = time != nullptr ? (float)time->GetFrameTimeSinceLevelLoad() : 0.0f;
    state.windZones = static_cast<WindZoneState*>(
        KEMRA_MALLOC_ALIGNED(kMemTempAlloc, sizeof(WindZoneState) * (size_t)count, 16));
    int written = 0;
    for (List<WindZone>::iterator it = zones.begin(); it != zones.end(); ++it)
    {
        const WindZone& zone = *it->GetData();
        Kemra::GameObject* gameObject = zone.GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransformComponent() : nullptr;
        // Zones without a transform are passed over and the records stay packed. windZoneCount is
        // therefore the number written, which keeps Update out of the unfilled end of the block.
        if (transform == nullptr)
            continue;
        WindZoneState& record = state.windZones[written++];
        record.position = transform->GetPosition();
        record.direction = transform->GetLocalToWorldMatrix().GetAxisZ();
        record.mode = zone.m_Mode;
        record.radius = zone.m_Radius;
        record.windStrength = PulsedStrength(zone.m_WindMain, zone.m_WindPulseMagnitude, zone.m_WindPulseFrequency, t);
        record.padding = 0.0f;
    }
    state.windZoneCount = written;
}

void ExternalForcesModule::FreeWindZones(ParticleSystemPlaybackState& state)
{
    if (state.windZones != nullptr)
        KEMRA_FREE(kMemTempAlloc, state.windZones);
    state.windZones = nullptr;
    state.windZoneCount = 0;
}

void ExternalForcesModule::Update(const ParticleSystemReadOnlySettings& settings,
    const ParticleSystemPlaybackState& state, ParticleArrays& particles, size_t fromIndex, size_t toIndex,
    float deltaTime) const
{
    const AABB bounds((state.boundsMin + state.boundsMax) * 0.5f, (state.boundsMax - state.boundsMin) * 0.5f);
    Matrix4x4f m;
    // A system that moves with its transform keeps its particles in local space, so the zones are
    // brought there; otherwise they stay in world space.
    if (settings.moveWithTransform)
        m = state.worldToLocal;
    else
        m.SetIdentity();
    Vector3f* velocity = particles.velocity.data();
    const Vector3f* position = particles.position.data();
    for (int z = 0; z < state.windZoneCount; ++z)
    {
        const WindZoneState& zone = state.windZones[z];
        const Vector3f centre = m.MultiplyPoint3(zone.position);
        const float s = zone.windStrength * m_Multiplier;
        if (zone.mode == 0)
        {
            // The push does not depend on the particle's position, so one vector serves the whole
            // range.
            const Vector3f push = m.MultiplyVector3(zone.direction) * s * deltaTime;
            for (size_t i = fromIndex; i < toIndex; ++i)
                velocity[i] += push;
        }
        else if (zone.mode == 1 && IntersectAABBSphere(bounds, Sphere(centre, zone.radius)))
        {
            for (size_t i = fromIndex; i < toIndex; ++i)
            {
                const Vector3f v = centre - position[i];
                const float length = Magnitude(v);
                const Vector3f u = length > 0.00001f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
                // The strength fades as 1 - q * q: halfway to the radius 0.75 is left, at the
                // radius and beyond nothing. A positive strength points towards the centre.
                const float q = std::min(std::max(length / zone.radius, 0.0f), 1.0f);
                velocity[i] += u * s * (1.0f - q * q) * deltaTime;
            }
        }
    }
}
