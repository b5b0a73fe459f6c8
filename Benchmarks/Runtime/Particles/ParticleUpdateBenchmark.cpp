// The particle frame: 16 systems of 5,000 particles (velocity, force and
// speed limit on) advanced through the frame hooks and the update jobs
// against the same updates one after the other on the main thread; and the particle pass (gravity, ageing,
// integration) over the structure of arrays against a plain loop over an
// array of records doing the same arithmetic.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/ParticleSystemUpdate.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Tests/Support/ObjectModelStartup.h"

namespace
{
// The time that the time manager sees. Only NextFrame moves it, so frame lengths do not depend on
// how fast the benchmark runs.
double s_Now = 10.0;
double Clock()
{
    return s_Now;
}

const int kSystems = 16;
const int kParticlesPerSystem = 5000;
const int kPassParticles = 100000;
const float kFrame = 1.0f / 60.0f;

// The pointers refer to objects that nothing here deletes; they stay alive until the process ends.
struct ParticleWorld
{
    TimeManager* time = nullptr;
    std::vector<ParticleSystem*> systems;
};

// Builds the engine state and the systems once, on the first call. Memory, the object model and
// the job system come up before any object is created. Both frame benchmarks use the same systems,
// so the second to run continues from the particle state that the first one left.
ParticleWorld& World()
{
    static ParticleWorld world = [] {
        ParticleWorld made;
        GetMemoryManager().ThreadInitialize();
        StartObjectModel();
        CreateJobSystem();
        // Installed before the time manager is reset and updated, so that its starting point comes
        // from s_Now and not from the real clock.
        SetPlatformTimeFunction(&Clock);
        made.time = static_cast<TimeManager*>(
            CreateObjectFromClassID(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        made.time->Reset();
        made.time->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerInContext(kTimeManager, made.time);
        made.time->ResetTime(true);
        made.time->Update();
        SetWorldPlaying(false);
        for (int i = 0; i < kSystems; ++i)
        {
            Kemra::GameObject* gameObject = CreateGameObject("Particles", "Transform", "ParticleSystem");
            ParticleSystem* system = gameObject->QueryComponent<ParticleSystem>();
            system->GetShapeModule().SetEnabled(false);
            // Set before Emit below, which asks for exactly this many particles.
            system->GetInitialModule().SetMaxNumParticles(kParticlesPerSystem);
            system->GetInitialModule().SetGravityModifier(1.0f);
            // Long-lived particles: the count stays put from frame to frame.
            system->GetInitialModule().GetLifeTimeCurve().SetConstant(100000.0f);
            // The motion modules on: a velocity, a force and a speed limit
            // that holds the particles back.
            VelocityModule& velocity = system->GetVelocityModule();
            velocity.SetEnabled(true);
            velocity.m_X.SetConstant(0.5f);
            velocity.m_Y.SetConstant(0.0f);
            velocity.m_Z.SetConstant(0.25f);
            ForceModule& force = system->GetForceModule();
            force.SetEnabled(true);
            force.m_X.SetConstant(1.0f);
            force.m_Y.SetConstant(2.0f);
            force.m_Z.SetConstant(0.0f);
            ClampVelocityModule& limit = system->GetClampVelocityModule();
            limit.SetEnabled(true);
            limit.m_Magnitude.SetConstant(3.0f);
            limit.m_Dampen = 0.5f;
            system->Emit(kParticlesPerSystem);
            made.systems.push_back(system);
        }
        SetWorldPlaying(true);
        return made;
    }();
    return world;
}

// The clock has to move before the update; otherwise the manager would see the same time as in the
// previous frame.
void NextFrame(ParticleWorld& world)
{
    s_Now += kFrame;
    world.time->Update();
}

void BM_ParticleFrameJobs(benchmark::State& state)
{
    ParticleWorld& world = World();
    for (auto _ : state)
    {
        NextFrame(world);
        // Both hooks are timed, so the result covers the frame up to the end of FinishFrameUpdate
        // and not merely the launch of the work.
        ParticleSystem::StartFrameUpdate();
        ParticleSystem::FinishFrameUpdate();
    }
    // Reported with the result because the time depends on how many threads share the 16 systems.
    state.counters["workers"] = GetJobQueueThreadCount();
    state.SetItemsProcessed(state.iterations() * kSystems * kParticlesPerSystem);
}
BENCHMARK(BM_ParticleFrameJobs)->Unit(benchmark::kMicrosecond);

void BM_ParticleFrameSerial(benchmark::State& state)
{
    ParticleWorld& world = World();
    for (auto _ : state)
    {
        NextFrame(world);
        const float dt = world.time->GetDeltaTime();
        for (ParticleSystem* system : world.systems)
        {
            // These systems are also stepped by the jobs benchmark. The flag is cleared because
            // here everything runs on the calling thread.
            system->GetState().inJobUpdate = false;
            // The three calls belong together in this order for each system: preparation, the step
            // over its particles, then the closing work. All systems get the same dt, read once
            // per frame.
            system->PreUpdate(dt, false);
            system->Update(*system->GetParticles(), dt, false, false, 0);
            system->FinalizeUpdate();
        }
    }
    state.SetItemsProcessed(state.iterations() * kSystems * kParticlesPerSystem);
}
BENCHMARK(BM_ParticleFrameSerial)->Unit(benchmark::kMicrosecond);


// Calls World() first because the object needs the managers and the object model it starts. The
// particles are emitted once and carry over between runs of the benchmark.
ParticleSystem& PassSystem()
{
    static ParticleSystem* system = [] {
        World();
        SetWorldPlaying(false);
        Kemra::GameObject* gameObject = CreateGameObject("Pass", "Transform", "ParticleSystem");
        SetWorldPlaying(true);
        ParticleSystem* made = gameObject->QueryComponent<ParticleSystem>();
        made->GetShapeModule().SetEnabled(false);
        made->GetInitialModule().SetMaxNumParticles(kPassParticles);
        made->GetInitialModule().SetGravityModifier(1.0f);
        made->GetInitialModule().GetLifeTimeCurve().SetConstant(100000.0f);
        made->Emit(kPassParticles);
        // Out of the frame list: only this benchmark steps it.
        made->RemoveFromUpdateList();
        return made;
    }();
    return *system;
}

void BM_ParticlePass(benchmark::State& state)
{
    ParticleSystem& system = PassSystem();
    for (auto _ : state)
    {
        ParticleSystemUpdater::UpdateParticles(system, *system.GetParticles(), 0, kFrame);
        // Reading the last index relies on no particle having died. With a lifetime of 100,000 and
        // steps of 1/60, that holds for about six million steps.
        benchmark::DoNotOptimize(system.GetParticles()->position[kPassParticles - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kPassParticles);
}
BENCHMARK(BM_ParticlePass)->Unit(benchmark::kMicrosecond);

// Rotation, size, colour and seed are unused by the loop. They are carried along in the record and
// so spread the fields that are used further apart in memory.
struct NaiveParticle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    float rotation;
    float size;
    ColorRGBA32 color;
    uint32_t randomSeed;
    float agePercent;
    float invStartLifetime;
};

void BM_ParticlePassArrayOfStructs(benchmark::State& state)
{
    std::vector<NaiveParticle> particles(kPassParticles);
    for (NaiveParticle& p : particles)
    {
        p.position = Vector3f(0.0f, 0.0f, 0.0f);
        p.velocity = Vector3f(0.0f, 0.0f, 1.0f);
        p.invStartLifetime = 1.0f / 100000.0f;
        p.agePercent = 0.0f;
    }
    const Vector3f gravity(0.0f, -9.81f, 0.0f);
    for (auto _ : state)
    {
        // The velocity change is the same for every particle, so it is computed once per step:
        // -9.81 / 60 is about -0.1635 on y.
        const Vector3f dv = gravity * kFrame;
        for (size_t i = 0; i < particles.size();)
        {
            NaiveParticle& p = particles[i];
            p.velocity += dv;
            p.animatedVelocity = Vector3f(0.0f, 0.0f, 0.0f);
            // Age is a percentage of the lifetime. Here a step adds 100 / 60 / 100000, about
            // 0.0000167, so the removal branch below is hardly ever taken.
            p.agePercent += kFrame * 100.0f * p.invStartLifetime;
            if (p.agePercent > 100.0f)
            {
                // Removal fills the gap with the last record and leaves i where it is, because the
                // moved record has not been stepped yet. Advancing i here would skip it for this
                // frame. If the dead record is itself the last, the pop alone ends the loop.
                p = particles.back();
                particles.pop_back();
                continue;
            }
            // Uses the velocity that already includes this step's gravity, so swapping the two
            // updates would change the path of the particles.
            p.position += (p.velocity + p.animatedVelocity) * kFrame;
            ++i;
        }
        benchmark::DoNotOptimize(particles.back().position);
    }
    state.SetItemsProcessed(state.iterations() * kPassParticles);
}
BENCHMARK(BM_ParticlePassArrayOfStructs)->Unit(benchmark::kMicrosecond);
}
