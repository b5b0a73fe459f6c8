#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Platform/Enlighten/CpuSystem.h"
#include "Platform/Enlighten/GpuTexture.h"
#include "Platform/Enlighten/LightRecords.h"

namespace Enlighten
{
struct GeoGuidLess
{
    bool operator()(const GeoGuid& a, const GeoGuid& b) const;
};
bool operator==(const GeoGuid& a, const GeoGuid& b);

// The solver settings record the engine hands over by address; the kit
// copies it when the command runs.
struct SolverSettings
{
    int32_t mode = 0;
    float indirectOutputScale = 1.0f;
    float bounceScale = 1.0f;
    float temporalCoherenceThreshold = 1.0f;
    float fixedTuning = 0.2f;
    float one = 1.0f;
    int32_t zero = 0;
    uint8_t flags[4] = {0, 1, 1, 1};
    uint8_t dirty = 0;
};

struct UpdateManagerProperties
{
    IGpuTextureAllocator* textureAllocator = nullptr;
    // Released by the update manager when it is destroyed. Null: the solve
    // runs on the command thread alone.
    IThreadGroup* threadGroup = nullptr;
    // False runs every command at once on the caller's thread.
    bool threaded = true;
};

// A probe set of the solver: its core, its positions and where its 48-byte
// outputs go (probeCount consecutive entries).
struct ProbeSet
{
    const RadiosityProbeSetCore* core;
    const float* positions;
    float* output;
    // Raised on the command thread after the outputs were written; taken by
    // HasProbeSetOutputChanged.
    std::atomic<bool> changed{false};
};

// The radiosity solver. One update step per UpdateStep call: direct light at
// every input point from the lights (colour × falloff × max(0, n·l), no
// shadows) and the environment along the normal, averaged per cluster; then
// per cluster B = emission + albedo × (direct + environment + bounce × Σ F·B),
// with B of the previous step on the right (a Jacobi step: every cluster's
// value depends only on the previous step, so any split over workers gives
// the same bits); output irradiance per texel is the weighted
// Σ F·B + environment of its clusters, as RGBM range 5 into the system's
// type-0 texture, and probes get Σ weight × B.
//
// Thread safety: every public call is made from one owning thread (the
// engine's main thread). Threaded, commands go to a queue that one command
// thread, "EnlightenCmd", started on first use, works through; Flush waits
// for it. At most one update step waits in the queue (IsUpdateQueueFull).
// AddSystem calls the system's CreateOutputTexture on the caller's thread;
// the kit's own threads never make textures.
class MultithreadCpuUpdateManager
{
public:
    explicit MultithreadCpuUpdateManager(const UpdateManagerProperties& properties);
    virtual void Release();
    virtual ~MultithreadCpuUpdateManager();
    // Queues one solve step unless one is already waiting.
    virtual void UpdateStep();
    // The system factory; subclasses make their own system class.
    virtual CpuSystem* CreateSystem(const RadiositySystemCore* core, const InputWorkspace* workspace,
        const VisibilityHeader* visibility);

    bool IsUpdateQueueFull() const { return m_QueuedSteps.load() > 0; }
    // Returns when every command queued before the call ran.
    void FlushQueue();
    // Flushes, then stops and joins the command thread; later commands run at once.
    void StopAndJoin();

    // Null when an argument is missing or the sizes disagree.
    CpuSystem* AllocateSystem(const RadiositySystemCore* core, const InputWorkspace* workspace,
        const VisibilityHeader* visibility);
    // False when a system with the identifier is known already.
    bool AddSystem(CpuSystem* system);
    // Destroys the system once the solver dropped it; false when unknown.
    bool RemoveSystem(const GeoGuid& systemId);
    // Destroys a system that was never added.
    void ReleaseSystem(CpuSystem* system);

    // Null when an argument is missing or the allocation fails.
    ProbeSet* AllocateProbeSet(const RadiosityProbeSetCore* core, const float* positions, float* output);
    bool AddProbeSet(ProbeSet* probeSet);
    bool RemoveProbeSet(const GeoGuid& probeSetId);
    void ReleaseProbeSet(ProbeSet* probeSet);
    // True once after the probe set's outputs were rewritten.
    bool HasProbeSetOutputChanged(const GeoGuid& probeSetId);

    void EnqueueLightUpdate(const LightRecord& light);
    void RemoveLight(const GeoGuid& lightId);
    // `texels`: 6 faces × n × n RGBA floats, copied.
    void SetEnvironment(const GeoGuid& environmentId, int resolution, const float* texels);
    void ClearEnvironment(const GeoGuid& environmentId);
    void SetSolverSettings(const SolverSettings* settings);
    void UpdateAllSystems(int which);
    void Refresh();
    void SetSystemEnvironment(const GeoGuid& systemId, const GeoGuid& environmentId);
    void SetProbeSetEnvironment(const GeoGuid& probeSetId, const GeoGuid& environmentId);
    // The buffers stay the caller's; the solver reads them at each step.
    void SetSystemMaterialBuffers(const GeoGuid& systemId, const AlbedoBuffer* albedo, const EmissiveBuffer* emissive);

    // Queues a copy of the lights' linear RGB at each of the system's
    // `pointCount` input points (3 floats each) from the last step into
    // `destination`, which must stay until a flush; nothing for an unknown
    // system or another point count.
    void CopyInputLighting(const GeoGuid& systemId, float* destination, int32_t pointCount);

    int64_t GetCompletedStepCount() const { return m_CompletedSteps.load(); }

private:
    void Enqueue(std::function<void()> command);
    void CommandThreadMain();
    void Solve();
    void SolveSystem(CpuSystem& system);
    void WriteOutputs(CpuSystem& system);
    void WriteProbeSet(ProbeSet& probeSet);
    void EnvironmentAlong(const CpuSystem& system, const float normal[3], float result[3]) const;

    UpdateManagerProperties m_Properties;

    // Queue state, guarded by m_QueueMutex.
    std::mutex m_QueueMutex;
    std::condition_variable m_QueueChanged;
    std::deque<std::function<void()>> m_Queue;
    int64_t m_Enqueued = 0;
    int64_t m_Executed = 0;
    bool m_Quit = false;
    std::thread m_CommandThread;
    bool m_Started = false;
    std::atomic<int> m_QueuedSteps{0};
    std::atomic<int64_t> m_CompletedSteps{0};

    // Owner-thread view of what is registered.
    std::set<GeoGuid, GeoGuidLess> m_KnownSystems;
    std::map<GeoGuid, ProbeSet*, GeoGuidLess> m_KnownProbeSets;

    // Solver state, touched only by commands.
    std::map<GeoGuid, CpuSystem*, GeoGuidLess> m_Systems;
    std::map<GeoGuid, ProbeSet*, GeoGuidLess> m_ProbeSets;
    std::map<GeoGuid, LightRecord, GeoGuidLess> m_Lights;
    std::map<GeoGuid, std::vector<float>, GeoGuidLess> m_Environments;
    std::map<GeoGuid, int, GeoGuidLess> m_EnvironmentResolutions;
    SolverSettings m_Settings;
};
}  // namespace Enlighten
