#pragma once

#include <cstdint>
#include <limits>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Particles/EmissionModule.h"
#include "Runtime/Particles/MinMaxCurve.h"

class ParticleSystem;
class Plane;
struct WindZoneState;

// A system's playback settings: read by its update job, written only on the
// main thread between jobs.
struct ParticleSystemReadOnlySettings
{
    ParticleSystemReadOnlySettings();

    // After every read: the cycle within [0.1, 100000], speed and start delay
    // not below 0.
    void CheckConsistency();

    MinMaxCurve startDelay;
    float lengthInSec;
    float speed;
    uint32_t randomSeed;
    bool looping;
    bool prewarm;
    bool playOnAwake;
    bool moveWithTransform;
    int scalingMode;
};

enum ParticleSystemScalingMode
{
    kScalingModeHierarchy = 0,
    kScalingModeLocal = 1,
    kScalingModeShape = 2
};

enum SubEmitterKind
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2,
    kSubEmitterKindCount = 3
};

// What an emission into a system starts from: where and how fast the event
// happened (world space), how many particles and how long ago.
struct ParticleSystemEmitParameters
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f velocity = Vector3f(0.0f, 0.0f, 0.0f);
    int count = 0;
    float elapsed = 0.0f;
};

// An emission into a sub-system that a job found and the main thread makes.
struct SubEmissionRequest
{
    ParticleSystemEmitParameters parameters;
    int kind = 0;
    int index = 0;
};

// What a job may know of a sub-system without touching it: its emission
// settings, and for birth sub-emitters its delay, cycle and lifetime.
struct SubEmitterSnapshot
{
    ParticleSystem* system = nullptr;
    EmissionModule emission;
    float startDelay = 0.0f;
    float lengthInSec = 0.0f;
    float startLifetime = 0.0f;
    // The sub-emitter's mesh data was borrowed for this frame's emissions;
    // handed back by instance ID, as the sub-emitter may be gone by then.
    int32_t borrowedMeshOf = 0;
};

// One emission kept in procedural mode instead of its particles.
struct ParticleEmissionRecord
{
    float time = 0.0f;
    float age = 0.0f;
    float emissionFraction = 0.0f;
    float rateSpacing = 0.0f;
    int count = 0;
    int rateCount = 0;
    int reserved = 0;
};

// What the update and the geometry jobs read of the renderer on the same
// game object, copied on the main thread so that the jobs never walk the
// game object.
struct ParticleRendererSettings
{
    bool present = false;
    int renderMode = 0;
    int sortMode = 0;
    float minParticleSize = 0.0f;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 0.0f;
    float sortingFudge = 0.0f;
    float normalDirection = 1.0f;
    int renderAlignment = 0;
    float meshScale = 1.0f;
    Vector3f pivotOffset = Vector3f(0.0f, 0.0f, 0.0f);
};

// A system's run state, written by the main thread and by its own job.
struct ParticleSystemPlaybackState
{
    ParticleSystemPlaybackState();
    ~ParticleSystemPlaybackState();

    // Frees the frame's snapshots and the sub-emission queue.
    void FreeFrameData();
    // Appends a request while capacity remains; false when it was dropped.
    bool QueueSubEmission(const SubEmissionRequest& request);

    float accumulatedDt;
    float delayRemaining;
    bool playing;
    bool stopped;
    bool stopEmitting;
    int raycastBudget;
    bool isSubEmitter;
    bool inJobUpdate;
    bool supportsProcedural;
    bool proceduralSuppressed;
    bool scalingModeChanged;
    bool culled;
    bool needStartDelay;
    double culledTime;
    int loopCount;
    Matrix4x4f localToWorld;
    Matrix4x4f worldToLocal;
    Vector3f previousEmitterPosition;
    Vector3f emitterVelocity;
    Vector3f shapeScale;
    Vector3f emitterScale;
    Vector3f boundsMin;
    Vector3f boundsMax;
    float time;
    // Steps the last update took, catch-up steps included.
    int stepsTaken;
    ParticleRendererSettings renderer;

    // This frame's collision planes (n · p + d = 0), built on the main thread.
    Plane* collisionPlanes;
    int collisionPlaneCount;
    // The next particle to cast a collision ray for (round robin).
    int nextCollisionRayIndex;
    // This frame's wind zones, recorded on the main thread before the job.
    WindZoneState* windZones;
    int windZoneCount;

    SubEmitterSnapshot* snapshots[kSubEmitterKindCount];
    int snapshotCounts[kSubEmitterKindCount];
    SubEmissionRequest* subEmissionQueue;
    int subEmissionCount;
    int subEmissionCapacity;

    dynamic_array<ParticleEmissionRecord> emissionRecords;
    float emissionInterval;
    float emissionFraction;
};
