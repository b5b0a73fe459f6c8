/*
 * Sets defaults for a particle system's settings and playback state, clamps the settings to usable
 * ranges, and manages the state's per-frame buffers. Sub-emission requests are appended to a
 * fixed-capacity queue, which FreeFrameData releases together with the sub-emitter snapshots, both
 * on demand and from the destructor.
 */
#include "Runtime/Particles/ParticleSystemState.h"

#include <algorithm>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Particles/CollisionModule.h"
#include "Runtime/Particles/ExternalForcesModule.h"

ParticleSystemReadOnlySettings::ParticleSystemReadOnlySettings()
    : lengthInSec(5.0f), speed(1.0f), randomSeed(0), looping(true), prewarm(false), playOnAwake(true),
      moveWithTransform(true), scalingMode(kScalingModeLocal)
{
    startDelay.SetConstant(0.0f);
}

void ParticleSystemReadOnlySettings::CheckConsistency()
{
    // std::max and std::min return their first argument when a comparison is false, so NaN passes
    // through here, while 0.02 becomes 0.1.
    lengthInSec = std::min(std::max(lengthInSec, 0.1f), 100000.0f);
    // NaN fails both comparisons above; a cycle must be a number.
    if (!(lengthInSec == lengthInSec))
        lengthInSec = 0.1f;
    // With 0.0f as the first argument, a NaN speed becomes 0, so no separate check is needed;
    // swapping the arguments would let NaN through.
    speed = std::max(0.0f, speed);
    startDelay.SetScalar(std::max(0.0f, startDelay.GetScalar()));
}

// Bounds start inverted, min at +infinity and max at -infinity, so the first point merged by
// min/max sets both corners.
ParticleSystemPlaybackState::ParticleSystemPlaybackState()
    : accumulatedDt(0.0f), delayRemaining(0.0f), playing(false), stopped(true), stopEmitting(false),
      raycastBudget(0), isSubEmitter(false), inJobUpdate(false), supportsProcedural(true),
      proceduralSuppressed(false), scalingModeChanged(false), culled(false), needStartDelay(true), culledTime(0.0),
      loopCount(0), previousEmitterPosition(0.0f, 0.0f, 0.0f), emitterVelocity(0.0f, 0.0f, 0.0f),
      shapeScale(1.0f, 1.0f, 1.0f), emitterScale(1.0f, 1.0f, 1.0f),
      boundsMin(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
          std::numeric_limits<float>::infinity()),
      boundsMax(-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()),
      time(0.0f), stepsTaken(0), collisionPlanes(nullptr), collisionPlaneCount(0), nextCollisionRayIndex(0), windZones(nullptr), windZoneCount(0), subEmissionQueue(nullptr), subEmissionCount(0), subEmissionCapacity(0),
      emissionRecords(kMemDynamicArray), emissionInterval(0.0f), emissionFraction(0.0f)
{
    localToWorld.SetIdentity();
    worldToLocal.SetIdentity();
    for (int kind = 0; kind < kSubEmitterKindCount; ++kind)
    {
        snapshots[kind] = nullptr;
        snapshotCounts[kind] = 0;
    }
}

ParticleSystemPlaybackState::~ParticleSystemPlaybackState()
{
    ExternalForcesModule::FreeWindZones(*this);
    CollisionModule::FreePlanes(*this);
    FreeFrameData();
}

void ParticleSystemPlaybackState::FreeFrameData()
{
    for (int kind = 0; kind < kSubEmitterKindCount; ++kind)
    {
        // Snapshots are destroyed by hand before their raw block is freed; a zero count keeps a
        // null array from being touched.
        for (int i = 0; i < snapshotCounts[kind]; ++i)
            snapshots[kind][i].~SubEmitterSnapshot();
        if (snapshots[kind] != nullptr)
            KEMRA_FREE(kMemTempAlloc, snapshots[kind]);
        snapshots[kind] = nullptr;
        snapshotCounts[kind] = 0;
    }
    if (subEmissionQueue != nullptr)
        KEMRA_FREE(kMemTempAlloc, subEmissionQueue);
    // Clearing pointer, count and capacity together makes a repeated call harmless and has
    // QueueSubEmission refuse requests.
    subEmissionQueue = nullptr;
    subEmissionCount = 0;
    subEmissionCapacity = 0;
}

bool ParticleSystemPlaybackState::QueueSubEmission(const SubEmissionRequest& request)
{
    // The queue never grows here: with capacity 2 and count 1, a request lands in slot 1 and the
    // next is dropped with false.
    if (subEmissionCount >= subEmissionCapacity)
        return false;
    subEmissionQueue[subEmissionCount++] = request;
    return true;
}
