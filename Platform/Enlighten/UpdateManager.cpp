/*
 * Runs the radiosity solver on the CPU for a set of systems and probe sets. Public calls turn into
 * commands that Enqueue hands, in order, to one lazily started command thread, or runs at once
 * when threading is off. The solver's maps of systems, probe sets, lights and environments are
 * changed by those commands and so need no lock of their own, while the m_Known containers answer
 * on the caller's side. Each step lights the input points, runs one bounce per system across the
 * worker jobs, writes the output texture, and then writes the probes from the new radiosity.
 */
#include "Platform/Enlighten/UpdateManager.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Enlighten/GeoMemory.h"

namespace Enlighten
{
namespace
{
constexpr const char* kTag = "UpdateManager";
constexpr const char* kProbeSetTag = "ProbeSet";
// Clusters one worker step handles before it reports back.
constexpr int32_t kClustersPerStep = 64;

// Rounds to the nearest step, so 0.5 gives 128. The clamp comes before the cast because converting
// an out-of-range float to uint8_t is undefined.
uint8_t ToByte(float value)
{
    const float scaled = value * 255.0f + 0.5f;
    return scaled <= 0.0f ? 0 : scaled >= 255.0f ? 255 : (uint8_t)scaled;
}

// RGBM: rgb / (M × range) with M rounded up to the next byte step, so no
// channel clips below the range.
uint32_t EncodeRGBM(const float rgb[3], float range)
{
    // With range 2 and rgb (1, 0.5, 0) the peak is 0.5, m becomes 128/255 and the bytes are 254,
    // 127, 0 and 128.
    float peak = std::max(rgb[0], std::max(rgb[1], rgb[2])) / range;
    // The lower bound keeps m above zero, so black divides cleanly and encodes as 0, 0, 0 with an
    // alpha of 1. The upper bound caps m at 1, so values beyond the range clip in ToByte.
    peak = std::min(1.0f, std::max(peak, 1e-6f));
    const float m = std::ceil(peak * 255.0f) / 255.0f;
    uint8_t bytes[4];
    for (int k = 0; k < 3; ++k)
        bytes[k] = ToByte(std::max(0.0f, rgb[k]) / (m * range));
    bytes[3] = ToByte(m);
    uint32_t texel;
    // Copies the bytes so that memory order is R, G, B, M whatever the byte order of the integer.
    std::memcpy(&texel, bytes, 4);
    return texel;
}
}  // namespace

// Compares the identifiers as plain bytes, which gives the strict ordering a sorted container
// needs and agrees with operator== below about when two are equal.
bool GeoGuidLess::operator()(const GeoGuid& a, const GeoGuid& b) const
{
    return std::memcmp(a.bytes, b.bytes, 16) < 0;
}

bool operator==(const GeoGuid& a, const GeoGuid& b)
{
    return std::memcmp(a.bytes, b.bytes, 16) == 0;
}

// One worker's cluster range of one system's Jacobi step.
struct SolveJob
{
    CpuSystem* system;
    float bounceScale;
    // Cursor of the job: RunWorkerStep moves it on after each slice, so the next call resumes
    // there. The job is finished when it reaches `end`.
    int32_t next;
    int32_t end;
};

// Handles up to 64 clusters and returns 1 while some remain, so a range of 150 takes slices of 64,
// 64 and 22 and returns 1, 1, 0. Jobs read the shared previous radiosity and write only their own
// clusters' entries, so they can run side by side without locks.
int RunWorkerStep(void* worker, void*)
{
    SolveJob& job = *(SolveJob*)worker;
    CpuSystem& system = *job.system;
    const int32_t n = system.m_Core->clusterCount;
    const float* formFactors = GetFormFactors(system.m_Visibility);
    // The two radiosity buffers swap roles through m_Current. Reading one and writing the other
    // means a cluster never sees a neighbour's value from the same step.
    const float* previous = system.m_Radiosity[system.m_Current].data();
    float* next = system.m_Radiosity[1 - system.m_Current].data();
    const int32_t stop = std::min(job.end, job.next + kClustersPerStep);
    for (int32_t c = job.next; c < stop; ++c)
    {
        // A fixed summation order per cluster keeps the bits independent of the split.
        float gathered[3] = {0, 0, 0};
        const float* row = formFactors + (size_t)c * n;
        for (int32_t j = 0; j < n; ++j)
            for (int k = 0; k < 3; ++k)
                gathered[k] += row[j] * previous[j * 3 + k];
        for (int k = 0; k < 3; ++k)
        {
            // A missing buffer counts as black, so without albedo a cluster only emits, and
            // without either buffer it stays at zero.
            const float albedo = system.m_Albedo ? system.m_Albedo->rgb[c * 3 + k] : 0.0f;
            const float emission = system.m_Emissive ? system.m_Emissive->rgb[c * 3 + k] : 0.0f;
            // Kept without albedo or bounceScale, because WriteOutputs needs the light arriving at
            // the cluster and not the light leaving it.
            system.m_Gathered[c * 3 + k] = gathered[k];
            // With emission 0.1, albedo 0.5, direct 1, environment 0.2, bounceScale 1 and 0.4
            // gathered, this gives 0.1 + 0.5 × 1.6 = 0.9.
            next[c * 3 + k] = emission + albedo * (system.m_Direct[c * 3 + k] + system.m_Environment[c * 3 + k] +
                                                     job.bounceScale * gathered[k]);
        }
    }
    job.next = stop;
    return job.next < job.end ? 1 : 0;
}

// From here on the manager runs the thread group: it starts it now, and the destructor stops and
// releases it.
MultithreadCpuUpdateManager::MultithreadCpuUpdateManager(const UpdateManagerProperties& properties)
    : m_Properties(properties)
{
    if (m_Properties.threadGroup != nullptr)
        m_Properties.threadGroup->Start();
}

// Destroys the object itself, so the pointer must not be used afterwards.
void MultithreadCpuUpdateManager::Release()
{
    GEO_DELETE(this, kTag);
}

MultithreadCpuUpdateManager::~MultithreadCpuUpdateManager()
{
    // Must come first: queued commands still use the systems, the probe sets and the thread group
    // that are torn down below.
    StopAndJoin();
    // Frees what was added and not removed. A system or probe set that was allocated but never
    // added is not in these maps and has to go through its Release call.
    for (auto& entry : m_Systems)
        GEO_DELETE(entry.second, kTag);
    for (auto& entry : m_ProbeSets)
        GEO_DELETE(entry.second, kProbeSetTag);
    if (m_Properties.threadGroup != nullptr)
    {
        m_Properties.threadGroup->Stop();
        m_Properties.threadGroup->Release();
    }
}

void MultithreadCpuUpdateManager::Enqueue(std::function<void()> command)
{
    std::unique_lock<std::mutex> lock(m_QueueMutex);
    if (!m_Properties.threaded)
    {
        // Unlocked before the command runs, so a command that enqueues another one does not block
        // on the mutex. The work is finished when Enqueue returns.
        lock.unlock();
        command();
        return;
    }
    // The thread is created by the first queued command. It has to wait for the mutex held here,
    // so it finds that command already in the queue.
    if (!m_Started)
    {
        m_Started = true;
        m_CommandThread = std::thread([this] { CommandThreadMain(); });
    }
    m_Queue.push_back(std::move(command));
    ++m_Enqueued;
    // The command thread and FlushQueue callers wait on the same condition variable, so all of
    // them are woken and each tests its own condition.
    m_QueueChanged.notify_all();
}

void MultithreadCpuUpdateManager::CommandThreadMain()
{
    pthread_setname_np(pthread_self(), "EnlightenCmd");
    std::unique_lock<std::mutex> lock(m_QueueMutex);
    for (;;)
    {
        m_QueueChanged.wait(lock, [this] { return m_Quit || !m_Queue.empty(); });
        // Reached with an empty queue only after m_Quit is set, so commands still waiting at
        // shutdown run before the thread ends.
        if (m_Queue.empty())
            return;
        std::function<void()> command = std::move(m_Queue.front());
        m_Queue.pop_front();
        // The lock is dropped while the command runs, so callers can go on queuing during a long
        // solve.
        lock.unlock();
        command();
        lock.lock();
        // Counted after the command has finished and not when it is taken out, so FlushQueue waits
        // for the work itself.
        ++m_Executed;
        m_QueueChanged.notify_all();
    }
}

// Waits for the commands queued so far; those added during the wait do not extend it. With 5
// enqueued and 3 executed it returns once the count reaches 5. It must not be called from a
// command on the command thread, which would wait for its own completion. If no thread was started
// it returns at once.
void MultithreadCpuUpdateManager::FlushQueue()
{
    std::unique_lock<std::mutex> lock(m_QueueMutex);
    const int64_t target = m_Enqueued;
    m_QueueChanged.wait(lock, [this, target] { return m_Executed >= target || !m_Started; });
}

void MultithreadCpuUpdateManager::StopAndJoin()
{
    FlushQueue();
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        // Both are set under the lock: the thread leaves once the queue is empty, and any later
        // Enqueue runs its command on the caller's thread and not into a queue nobody reads.
        m_Quit = true;
        m_Properties.threaded = false;
        m_QueueChanged.notify_all();
    }
    // False if the thread never started or was already joined, so a second call does no harm.
    if (m_CommandThread.joinable())
        m_CommandThread.join();
}

void MultithreadCpuUpdateManager::UpdateStep()
{
    // A step asked for while the queue is full is dropped and not postponed.
    if (IsUpdateQueueFull())
        return;
    // Raised before queuing, because the command may run at once and lower the count again.
    m_QueuedSteps.fetch_add(1);
    Enqueue([this] {
        Solve();
        m_CompletedSteps.fetch_add(1);
        m_QueuedSteps.fetch_sub(1);
    });
}

CpuSystem* MultithreadCpuUpdateManager::CreateSystem(const RadiositySystemCore* core, const InputWorkspace* workspace,
    const VisibilityHeader* visibility)
{
    return GEO_NEW(CpuSystem, kTag, core, workspace, visibility);
}

// The three records must agree on the cluster count, since the solver uses the core's count as the
// row length of the form factors and to size the arrays that the points' cluster indices address.
// The result takes no part in solving until AddSystem.
CpuSystem* MultithreadCpuUpdateManager::AllocateSystem(const RadiositySystemCore* core,
    const InputWorkspace* workspace, const VisibilityHeader* visibility)
{
    if (core == nullptr || workspace == nullptr || visibility == nullptr ||
        visibility->clusterCount != core->clusterCount || workspace->clusterCount != core->clusterCount)
        return nullptr;
    return CreateSystem(core, workspace, visibility);
}

bool MultithreadCpuUpdateManager::AddSystem(CpuSystem* system)
{
    // The known set answers at once, even while the command that fills m_Systems is still waiting.
    // On false, for null or an identifier already present, the system is not taken over and stays
    // with the caller.
    if (system == nullptr || !m_KnownSystems.insert(system->GetSystemId()).second)
        return false;
    // Textures are engine objects: made here, on the owner's thread.
    system->m_OutputTextures[0] = system->CreateOutputTexture(0, 0);
    Enqueue([this, system] { m_Systems[system->GetSystemId()] = system; });
    return true;
}

// Returns before the system is gone. The deletion takes its place in the queue, so steps queued
// earlier still run with the system; FlushQueue tells when it has happened.
bool MultithreadCpuUpdateManager::RemoveSystem(const GeoGuid& systemId)
{
    if (m_KnownSystems.erase(systemId) == 0)
        return false;
    Enqueue([this, systemId] {
        auto found = m_Systems.find(systemId);
        if (found == m_Systems.end())
            return;
        GEO_DELETE(found->second, kTag);
        m_Systems.erase(found);
    });
    return true;
}

void MultithreadCpuUpdateManager::ReleaseSystem(CpuSystem* system)
{
    GEO_DELETE(system, kTag);
}

// Keeps the pointers and copies nothing, so the core and the output, 12 floats per probe, must
// stay valid until the probe set has been deleted. Positions may be null; core and output may not.
ProbeSet* MultithreadCpuUpdateManager::AllocateProbeSet(const RadiosityProbeSetCore* core, const float* positions,
    float* output)
{
    if (core == nullptr || output == nullptr)
        return nullptr;
    ProbeSet* probeSet = GEO_NEW(ProbeSet, kProbeSetTag);
    if (probeSet == nullptr)
        return nullptr;
    probeSet->core = core;
    probeSet->positions = positions;
    probeSet->output = output;
    return probeSet;
}

bool MultithreadCpuUpdateManager::AddProbeSet(ProbeSet* probeSet)
{
    // The known map keeps the pointer too, so HasProbeSetOutputChanged can reach the flag without
    // going through the queue.
    if (probeSet == nullptr || !m_KnownProbeSets.emplace(probeSet->core->probeSetId, probeSet).second)
        return false;
    Enqueue([this, probeSet] { m_ProbeSets[probeSet->core->probeSetId] = probeSet; });
    return true;
}

bool MultithreadCpuUpdateManager::RemoveProbeSet(const GeoGuid& probeSetId)
{
    // The entry leaves the known map before the deletion is queued, so a later
    // HasProbeSetOutputChanged finds nothing and does not touch a deleted probe set.
    if (m_KnownProbeSets.erase(probeSetId) == 0)
        return false;
    Enqueue([this, probeSetId] {
        auto found = m_ProbeSets.find(probeSetId);
        if (found == m_ProbeSets.end())
            return;
        GEO_DELETE(found->second, kProbeSetTag);
        m_ProbeSets.erase(found);
    });
    return true;
}

void MultithreadCpuUpdateManager::ReleaseProbeSet(ProbeSet* probeSet)
{
    GEO_DELETE(probeSet, kProbeSetTag);
}

// Reads and clears the flag in one atomic step, so several solves between two calls show up as a
// single change. An unknown identifier gives false.
bool MultithreadCpuUpdateManager::HasProbeSetOutputChanged(const GeoGuid& probeSetId)
{
    auto found = m_KnownProbeSets.find(probeSetId);
    return found != m_KnownProbeSets.end() && found->second->changed.exchange(false);
}

// The record is captured by value, so the caller may reuse its own at once. A light with an
// identifier already present is replaced.
void MultithreadCpuUpdateManager::EnqueueLightUpdate(const LightRecord& light)
{
    Enqueue([this, light] { m_Lights[light.id] = light; });
}

void MultithreadCpuUpdateManager::RemoveLight(const GeoGuid& lightId)
{
    Enqueue([this, lightId] { m_Lights.erase(lightId); });
}

void MultithreadCpuUpdateManager::SetEnvironment(const GeoGuid& environmentId, int resolution, const float* texels)
{
    if (resolution <= 0 || texels == nullptr)
        return;
    // Six square faces of four floats per texel: a resolution of 16 gives 6 × 256 × 4 = 6144
    // floats. Copied before returning, so the caller's array is free again.
    std::vector<float> copy(texels, texels + (size_t)6 * resolution * resolution * 4);
    Enqueue([this, environmentId, resolution, copy = std::move(copy)] {
        // Texels and resolution change within one command, so a solve never sees new texels with
        // an old size.
        m_Environments[environmentId] = copy;
        m_EnvironmentResolutions[environmentId] = resolution;
    });
}

// Systems that name this environment keep its identifier. They get black from EnvironmentAlong
// until it is set again.
void MultithreadCpuUpdateManager::ClearEnvironment(const GeoGuid& environmentId)
{
    Enqueue([this, environmentId] {
        m_Environments.erase(environmentId);
        m_EnvironmentResolutions.erase(environmentId);
    });
}

void MultithreadCpuUpdateManager::SetSolverSettings(const SolverSettings* settings)
{
    if (settings == nullptr)
        return;
    const SolverSettings copy = *settings;
    Enqueue([this, copy] { m_Settings = copy; });
}

// Every system is solved at every step; kept for the callers' protocol.
void MultithreadCpuUpdateManager::UpdateAllSystems(int) {}

// Nothing needs refreshing, as SolveSystem works out direct light and environment afresh at each
// step.
void MultithreadCpuUpdateManager::Refresh() {}

// Takes effect only if the system is in the map when the command runs, so it belongs after
// AddSystem. The environment may arrive later, as it is looked up at each solve.
void MultithreadCpuUpdateManager::SetSystemEnvironment(const GeoGuid& systemId, const GeoGuid& environmentId)
{
    Enqueue([this, systemId, environmentId] {
        auto found = m_Systems.find(systemId);
        if (found != m_Systems.end())
            found->second->m_EnvironmentId = environmentId;
    });
}

// Probes take their light from their system's clusters, which carry the
// environment already.
void MultithreadCpuUpdateManager::SetProbeSetEnvironment(const GeoGuid&, const GeoGuid&) {}

// The copy happens when the command runs, so the destination must stay valid, and its contents are
// not ready, until a FlushQueue. If the system is unknown or pointCount differs from its own,
// nothing is written.
void MultithreadCpuUpdateManager::CopyInputLighting(const GeoGuid& systemId, float* destination, int32_t pointCount)
{
    Enqueue([this, systemId, destination, pointCount] {
        auto found = m_Systems.find(systemId);
        if (found == m_Systems.end() || destination == nullptr ||
            found->second->m_InputLighting.size() != (size_t)pointCount * 3)
            return;
        std::copy(found->second->m_InputLighting.begin(), found->second->m_InputLighting.end(), destination);
    });
}

void MultithreadCpuUpdateManager::SetSystemMaterialBuffers(const GeoGuid& systemId, const AlbedoBuffer* albedo,
    const EmissiveBuffer* emissive)
{
    Enqueue([this, systemId, albedo, emissive] {
        auto found = m_Systems.find(systemId);
        if (found == m_Systems.end())
            return;
        // The pointers are kept, not copied, so the buffers must outlive their use here. Passing
        // null or a buffer with another cluster count detaches the current one, and the solver
        // then treats it as black.
        found->second->m_Albedo = albedo && albedo->clusterCount == found->second->m_Core->clusterCount ? albedo : nullptr;
        found->second->m_Emissive =
            emissive && emissive->clusterCount == found->second->m_Core->clusterCount ? emissive : nullptr;
    });
}

void MultithreadCpuUpdateManager::EnvironmentAlong(const CpuSystem& system, const float normal[3], float result[3]) const
{
    result[0] = result[1] = result[2] = 0.0f;
    auto found = m_Environments.find(system.m_EnvironmentId);
    if (found == m_Environments.end())
        return;
    const int n = m_EnvironmentResolutions.at(system.m_EnvironmentId);
    const size_t faceTexels = (size_t)n * n;
    // Faces +X, -X, +Y, -Y, +Z, -Z, each weighted by the squared normal
    // component toward it: a uniform sky gives its own colour.
    for (int axis = 0; axis < 3; ++axis)
    {
        // A normal of (0.6, -0.8, 0) takes 0.36 of face 0 (+X) and 0.64 of face 3 (-Y). For a unit
        // normal the weights add up to 1.
        const float component = normal[axis];
        const int face = axis * 2 + (component < 0.0f ? 1 : 0);
        const float weight = component * component;
        if (weight == 0.0f)
            continue;
        const float* texels = found->second.data() + face * faceTexels * 4;
        // Summed in double so that adding many small texels to a growing total does not lose
        // precision. The fourth float of each texel is skipped.
        double sum[3] = {0, 0, 0};
        for (size_t t = 0; t < faceTexels; ++t)
            for (int k = 0; k < 3; ++k)
                sum[k] += texels[t * 4 + k];
        for (int k = 0; k < 3; ++k)
            result[k] += weight * (float)(sum[k] / (double)faceTexels);
    }
}

// Systems go before probe sets, so the probes pick up the radiosity of this same step.
void MultithreadCpuUpdateManager::Solve()
{
    for (auto& entry : m_Systems)
        SolveSystem(*entry.second);
    for (auto& entry : m_ProbeSets)
        WriteProbeSet(*entry.second);
}

void MultithreadCpuUpdateManager::SolveSystem(CpuSystem& system)
{
    const RadiositySystemCore& core = *system.m_Core;
    const InputWorkspace& workspace = *system.m_Workspace;
    const int32_t n = core.clusterCount;
    // Sums light per cluster while `points` counts the samples, so that the loop after it can turn
    // the sums into averages.
    std::vector<float> direct((size_t)n * 3, 0.0f);
    std::vector<int32_t> points((size_t)n, 0);
    for (int32_t p = 0; p < workspace.pointCount; ++p)
    {
        const InputPoint& point = workspace.points[p];
        float* pointLighting = &system.m_InputLighting[(size_t)p * 3];
        std::fill(pointLighting, pointLighting + 3, 0.0f);
        for (const auto& light : m_Lights)
        {
            float lit[3];
            EvaluateLight(light.second, point.position, point.normal, lit);
            for (int k = 0; k < 3; ++k)
            {
                direct[point.cluster * 3 + k] += lit[k];
                pointLighting[k] += lit[k];
            }
        }
        ++points[point.cluster];
    }
    for (int32_t c = 0; c < n; ++c)
    {
        // A cluster without sample points gets zero here, which avoids a division by zero.
        for (int k = 0; k < 3; ++k)
            system.m_Direct[c * 3 + k] = points[c] ? direct[c * 3 + k] / (float)points[c] : 0.0f;
        EnvironmentAlong(system, core.clusterNormals + c * 3, &system.m_Environment[c * 3]);
    }

    IThreadGroup* group = m_Properties.threadGroup;
    const int workers = group ? std::max(1, group->GetNumThreads()) : 1;
    std::vector<SolveJob> jobs((size_t)workers);
    std::vector<ThreadGroupTask> tasks((size_t)workers);
    for (int w = 0; w < workers; ++w)
    {
        // Each end is computed just as the next start, so the ranges meet without gaps or
        // overlaps: 10 clusters over 3 workers give 0 to 3, 3 to 6 and 6 to 10. The 64-bit product
        // keeps n × w from overflowing.
        jobs[w] = SolveJob{&system, m_Settings.bounceScale, (int32_t)((int64_t)n * w / workers),
            (int32_t)((int64_t)n * (w + 1) / workers)};
        tasks[w] = ThreadGroupTask{&jobs[w], nullptr, nullptr};
    }
    if (group != nullptr)
        group->Execute(tasks.data());
    else
        while (RunWorkerStep(&jobs[0], nullptr)) {}
    // Swapped only after all jobs are done, since they use m_Current to tell the old buffer from
    // the new.
    system.m_Current = 1 - system.m_Current;
    WriteOutputs(system);
}

// Shows gathered light plus environment; direct light is left out. Without a texture or updater it
// returns early, and the solve itself still counts.
void MultithreadCpuUpdateManager::WriteOutputs(CpuSystem& system)
{
    IGpuTexture* texture = system.m_OutputTextures[0];
    IGpuTextureUpdater* updater = texture ? texture->GetUpdater() : nullptr;
    if (updater == nullptr)
        return;
    const RadiositySystemCore& core = *system.m_Core;
    // Applied to the written texels alone, so it changes the brightness of the output without
    // feeding back into later bounces.
    const float scale = m_Settings.indirectOutputScale;
    updater->Lock();
    uint8_t* pixels = (uint8_t*)updater->GetTextureData();
    const int pitch = updater->GetRowPitch();
    for (int32_t y = 0; y < core.outputHeight; ++y)
    {
        // The pitch is in bytes and may exceed width × 4, so each row starts from the byte
        // pointer.
        uint32_t* row = (uint32_t*)(pixels + (size_t)y * pitch);
        for (int32_t x = 0; x < core.outputWidth; ++x)
        {
            const int32_t texel = y * core.outputWidth + x;
            float value[3] = {0, 0, 0};
            for (int32_t w = core.texelFirst[texel]; w < core.texelFirst[texel + 1]; ++w)
            {
                const TexelWeight& weight = core.weights[w];
                for (int k = 0; k < 3; ++k)
                    value[k] += weight.weight * scale *
                                (system.m_Gathered[weight.cluster * 3 + k] + system.m_Environment[weight.cluster * 3 + k]);
            }
            row[x] = EncodeRGBM(value, kIrradianceRGBMRange);
        }
    }
    updater->Unlock();
    system.m_OutputUpdated[0] = true;
    system.OnOutputWritten();
}

void MultithreadCpuUpdateManager::WriteProbeSet(ProbeSet& probeSet)
{
    const RadiosityProbeSetCore& core = *probeSet.core;
    auto found = m_Systems.find(core.systemId);
    // Without a matching system the output keeps its old values and the changed flag is left
    // alone.
    if (found == m_Systems.end() || found->second->m_Core->clusterCount != core.clusterCount)
        return;
    const float* radiosity = found->second->GetRadiosity();
    for (int32_t p = 0; p < core.probeCount; ++p)
    {
        float* out = probeSet.output + (size_t)p * 12;
        std::memset(out, 0, kProbeOutputBytes);
        for (int32_t c = 0; c < core.clusterCount; ++c)
        {
            // Weights run by probe, then by cluster, four floats each: with 3 clusters, probe 1
            // and cluster 2 start at (3 + 2) × 4 = 20.
            const float* weights = core.weights + ((size_t)p * core.clusterCount + c) * 4;
            for (int channel = 0; channel < 3; ++channel)
                for (int k = 0; k < 4; ++k)
                    out[channel * 4 + k] += weights[k] * radiosity[c * 3 + channel];
        }
    }
    // Set after all probes are written, so a caller that sees the flag finds this step's values in
    // place.
    probeSet.changed.store(true);
}
}  // namespace Enlighten
