#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Particles/ParticleSystemState.h"

class ParticleSystem;
struct ParticleArrays;
class Matrix4x4f;

// The systems advanced every frame, with the fences of the frame's two job
// groups. One instance, made by the class start-up.
// Thread safety: main thread only; the jobs never touch the list.
struct ParticleSystemUpdateList
{
    ParticleSystemUpdateList();

    dynamic_array<ParticleSystem*> systems;
    JobFence highPriorityFence;
    JobFence normalFence;
    uint64_t geometryFence;
    bool jobsPending;
};

// The list while the class is started, else null.
ParticleSystemUpdateList* GetParticleSystemUpdateList();
void CreateParticleSystemUpdateList();
void DestroyParticleSystemUpdateList();

// The per-system step that runs in the update job (and synchronously for
// Simulate), with the emission path and the particle pass.
struct ParticleSystemUpdater
{
    static void UpdateJob(void* system);
    // Emits `count` particles into `particles` started with `emitMatrix` at
    // system time t, without partial steps.
    static void EmitWithMatrix(ParticleSystem& system, ParticleArrays& particles, const Matrix4x4f& emitMatrix,
        int count, float t);
    // The lifetime modules and the integration of [first, count) over h;
    // particles past their lifetime die in the same pass.
    static void UpdateParticles(ParticleSystem& system, ParticleArrays& particles, size_t first, float h);
    // The same pass when gravity is the only lifetime work.
    static void UpdateParticlesUnderGravity(ParticleSystem& system, ParticleArrays& particles, size_t first, float h);
    static void ApplyLifetimeModules(ParticleSystem& system, ParticleArrays& particles, size_t first, size_t end,
        float h);
    static void KillParticle(ParticleSystem& system, ParticleArrays& particles, size_t index);
    // A sub system's emission at a parent particle: queued for the main
    // thread inside a job, made at once in a synchronous update (never into
    // the parent itself, whose arrays are being walked); dropped when the
    // queue is full.
    static void RequestSubEmission(ParticleSystem& system, SubEmitterKind kind, int index,
        const ParticleSystemEmitParameters& parameters);
    // Each sub system of `kind` bursts once at the particle, over [0, 0.0001]
    // of a cycle of 1: a dying particle before removal, a colliding one.
    static void EmitSubEmitterBursts(
        ParticleSystem& system, const ParticleArrays& particles, size_t index, SubEmitterKind kind);
    // The parent particle's world position and velocity, for its sub systems.
    static ParticleSystemEmitParameters SubEmissionAt(const ParticleSystem& system, const ParticleArrays& particles,
        size_t index);
    // The stepping loop over the received time: catch-up steps, the cycle,
    // the particle pass and the time emission of each step.
    static void StepLoop(ParticleSystem& system, ParticleArrays& particles, float h, bool fixedStep, bool procedural);
    // The sub-steps of d seconds: d itself up to 0.03 s, else d / ceil(d / 0.03).
    static float ComputeSubStep(float d);
    // Rebuilds every particle from the emission records in closed form.
    static void RegenerateProceduralParticles(ParticleSystem& system);
    // The raycasts each system with world collision may cast this frame.
    static void DistributeRaycastBudget(ParticleSystemUpdateList& list, int budget);
    // The capacity worth reserving when a system joins the list.
    static size_t EstimateParticleCapacity(const ParticleSystem& system);
};
