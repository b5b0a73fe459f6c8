/*
 * Keeps the realtime global illumination solver in step with the loaded scene and shows its output
 * in textures. LoadGIData compares the hashes the scene mapping wants with those the solver knows,
 * and the Sync and Add methods load, register or drop the difference. Data in the store goes by
 * radiosity hash while the solver goes by input system hash, and m_InputToRadiosity joins the two.
 * Each frame Update turns pending albedo requests into material buffers, sends a changed
 * environment, lights and settings, steps the solver and uploads dirty atlas textures. The solver
 * works on memory held here, so its queue must be flushed before such memory moves or is freed.
 */
#include "Runtime/GI/EnlightenRuntimeManager.h"

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstring>

#include "Platform/Enlighten/GeoRGBXTexture.h"
#include "Platform/Enlighten/MaterialBuffers.h"
#include "Platform/Foundation/ProcessorCount.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/GI/GILights.h"
#include "Runtime/GI/HLRTThreadGroup.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/EnabledLightList.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Player/Managers/BuildSettings.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Player/Modules/PlayerLoopHooks.h"

namespace
{
// Both places that build an emissive buffer pass this same range, so a colour set on a renderer
// and a rendered emission image are scaled alike. Change it for both together.
constexpr float kEmissionRange = 97.0f;

// Set by Create and cleared by Destroy. The player loop entry is not taken out again by Destroy,
// which is why UpdateHook tests this pointer.
EnlightenRuntimeManager* s_Instance = nullptr;
// Handed to the kit as its allocator, so it has to outlive the manager and the solver; Destroy
// deletes it last.
Geo::AnsiAllocator* s_KitAllocator = nullptr;

// The sixteen bytes are copied in order with no swapping, so FromGuid and ToGuid undo each other
// and a solver id can be used as a map key here.
Hash128 FromGuid(const Enlighten::GeoGuid& guid)
{
    Hash128 hash;
    std::memcpy(hash.bytes, guid.bytes, 16);
    return hash;
}

Enlighten::GeoGuid ToGuid(const Hash128& hash)
{
    Enlighten::GeoGuid guid;
    std::memcpy(guid.bytes, hash.bytes, 16);
    return guid;
}

// Null when no lightmap settings are loaded. The result points into the settings object, so the
// methods below fetch it anew on each call instead of storing it.
EnlightenSceneMapping* GetSceneMapping()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings ? &settings->GetEnlightenSceneMapping() : nullptr;
}

// Missing settings count as switched off.
bool RealtimeGIEnabled()
{
    const GISettings* settings = GetGISettings();
    return settings != nullptr && settings->m_EnableRealtimeLightmaps;
}

void UpdateHook()
{
    if (s_Instance != nullptr)
        s_Instance->Update();
}

void DestroyCallback()
{
    EnlightenRuntimeManager::Destroy();
}

// The block comes zeroed, so pixel buffers and workspaces start from a known state before the
// first render fills them. It is taken under kMemGI and must be freed under the same label.
void* AllocateGI(size_t size)
{
    void* block = KEMRA_MALLOC(kMemGI, size);
    std::memset(block, 0, size);
    return block;
}

// No clean-up function is given because Create itself registers DestroyCallback with the global
// callbacks.
RegisterRuntimeInitializeAndCleanup s_Registration([](void*) { EnlightenRuntimeManager::Create(); }, nullptr, 0);
}  // namespace

// Takes a percentage of the processors, with 25 when `usage` is null, and keeps the answer between
// 1 and the processor count. With 8 processors null gives 8 * 0.25 = 2 and a usage of 150 is held
// at 8; with 2 processors null gives 0.5, cut to 0 and raised to 1.
int ComputeWorkerCount(int processors, const float* usage)
{
    const float value = usage ? *usage : 25.0f;
    const float fraction = std::max(0.0f, value / 100.0f);
    const float factor = fraction < 1.0f ? fraction : 1.0f;
    const int n = (int)((float)processors * factor);
    return std::max(1, std::min(n, processors));
}

EnlightenRuntimeManager::EnlightenRuntimeManager(int processorCount) : m_ProcessorCount(processorCount)
{
    // One fixed id serves for the single environment: AddSystems and AddProbeSets bind what they
    // add to it, and UpdateEnvironment fills or clears the environment under the same id.
    const uint32_t words[4] = {0, 0, 8, 0};
    std::memcpy(m_EnvironmentId.bytes, words, 16);
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // Reset queues removals and flushes them through the update manager, so it has to run before
    // the manager is released.
    Reset();
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
}

// A second call does nothing. The kit allocator is installed before the manager is built, and
// Destroy takes these steps back with the allocator last.
void EnlightenRuntimeManager::Create()
{
    if (s_Instance != nullptr)
        return;
    s_KitAllocator = KEMRA_NEW(Geo::AnsiAllocator, kMemGI)();
    Geo::SetMemoryAllocator(s_KitAllocator);
    s_Instance = KEMRA_NEW(EnlightenRuntimeManager, kMemGI)(GetProcessorCount());
    SetIEnlighten(s_Instance);
    // Destroying the manager looks up and deletes textures by instance ID, so it is tied to the
    // callback that comes before the managers are cleaned up.
    GlobalCallbacks::Get().beforeManagersCleanup.Register(&DestroyCallback);
    GetPlayerLoopHooks().entries[PlayerLoopHooks::kGlobalIlluminationUpdate] = &UpdateHook;
}

// Does nothing without an instance. The interface pointer is cleared before the delete, so nobody
// reaches a half-destroyed manager through it. The kit allocator stays installed until the
// destructor has released the solver, as memory taken from it may go back during that release.
void EnlightenRuntimeManager::Destroy()
{
    if (s_Instance == nullptr)
        return;
    GlobalCallbacks::Get().beforeManagersCleanup.Unregister(&DestroyCallback);
    SetIEnlighten(nullptr);
    KEMRA_DELETE(s_Instance, kMemGI);
    s_Instance = nullptr;
    Geo::SetMemoryAllocator(nullptr);
    KEMRA_DELETE(s_KitAllocator, kMemGI);
    s_KitAllocator = nullptr;
}

void RegisterModule_GlobalIllumination()
{
    // The manager starts through the runtime initialise table; this entry
    // only keeps its record linked into every program with the module list.
}

bool HasEnlightenRuntimeManager()
{
    return s_Instance != nullptr;
}

EnlightenRuntimeManager* GetEnlightenRuntimeManager()
{
    return s_Instance;
}

// Called before memory the solver may still read or write is moved or freed. Without a solver
// there is no queue and nothing happens.
void EnlightenRuntimeManager::Flush()
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushQueue();
}

// Sets one dynamic emission colour for a renderer and rebuilds its system's emissive buffer from
// the emission pixels kept from the last render. Answers 1 when the system was queued for an
// albedo update, else 0. The buffers it needs are made by the first UpdateSystemAlbedo, so it
// answers 0 until that has run for the system.
int EnlightenRuntimeManager::UpdateRendererEmission(Renderer& renderer, const ColorRGBAf& colour)
{
    const EnlightenSceneMapping* mapping = GetSceneMapping();
    const EnlightenRendererInformation* record = mapping ? mapping->FindRenderer(renderer.GetInstanceID()) : nullptr;
    const Hash128 input = mapping ? mapping->GetRendererInputSystemHash(renderer.GetInstanceID()) : Hash128();
    auto radiosity = m_InputToRadiosity.find(input);
    RadiosityData* data = record != nullptr && radiosity != m_InputToRadiosity.end()
                              ? m_Store.FindSystemData(radiosity->second)
                              : nullptr;
    if (data == nullptr || data->materialWorkspace == nullptr || data->emissionPixels == nullptr ||
        data->emissiveBuffer == nullptr || data->materialData == nullptr || data->core == nullptr)
        return 0;
    // The solver is given linear values, while the caller's colour is in gamma space.
    const ColorRGBAf linear = GammaToLinearSpace(colour);
    const float rgb[3] = {linear.r, linear.g, linear.b};
    // The same all-0xFF id fills both parameters after the instance in the two calls below, so the
    // colour is set on exactly what the first call made dynamic.
    Enlighten::GeoGuid everyMaterial;
    std::memset(everyMaterial.bytes, 0xFF, 16);
    const Enlighten::GeoGuid instance = ToGuid(record->instanceHash);
    void* lookup = AllocateGI(Enlighten::CalcMaterialGuidsLookupWorkspaceSize(data->materialData));
    const bool set = Enlighten::InitialiseMaterialEmissiveAsDynamic(data->materialWorkspace, data->materialData,
                         instance, everyMaterial, everyMaterial, lookup) == 1 &&
                     Enlighten::SetMaterialEmissiveColour(data->materialWorkspace, data->materialData, instance,
                         everyMaterial, everyMaterial, rgb, lookup) == 1;
    // Freed before the results are looked at, so the early return below does not leak it.
    KEMRA_FREE(kMemGI, lookup);
    int32_t w = 0, h = 0;
    // Asked with the same arguments as in UpdateSystemAlbedo, which sized emissionPixels as w * h
    // * 4 bytes; the row length of w * 4 passed below depends on that match.
    Enlighten::GetTextureSize(data->core, 1, w, h);
    if (!set || Enlighten::InitialiseEmissiveBufferFromTexture(data->materialWorkspace, data->materialData,
                    data->emissionPixels, w, h, w * 4, kEmissionRange, 1, data->emissiveBuffer) != 1)
        return 0;
    m_PendingAlbedo.Add(input);
    return 1;
}

// Only queues the renderer's system; the render happens in a later Update. Answers 0 when the
// mapping has no valid hash for the renderer. A system that is mapped but not loaded still answers
// 1, and its request is dropped in ProcessAlbedoRequests.
int EnlightenRuntimeManager::RequestRendererAlbedoUpdate(int32_t rendererInstanceID)
{
    const EnlightenSceneMapping* mapping = GetSceneMapping();
    const Hash128 hash = mapping ? mapping->GetRendererInputSystemHash(rendererInstanceID) : Hash128();
    if (!hash.IsValid())
        return 0;
    m_PendingAlbedo.Add(hash);
    return 1;
}

void EnlightenRuntimeManager::LoadSceneGIData(const KemraScene& scene)
{
    // A scene of the build list is found by its entry there.
    std::string path = scene.GetPath();
    const BuildSettings* build = GetBuildSettingsIfLoaded();
    // An index that is negative or past the build list leaves the scene's own path in use.
    const int index = scene.GetBuildIndex();
    if (build != nullptr && index >= 0 && index < build->GetSceneCount())
        path = build->GetScenes()[(size_t)index].c_str();
    LoadGIData(GetGIFolderForScenePath(path).c_str());
}

// The keys of m_Systems are input system hashes, the kind of hash the pending list holds.
void EnlightenRuntimeManager::RequestAllAlbedoUpdates()
{
    for (const auto& entry : m_Systems)
        m_PendingAlbedo.Add(entry.first);
}

// Gives each probe set the index of its first probe in the shared output buffer. Sets of 10 and 5
// positions get 0 and 10, which AddProbeSets turns into float offsets 0 and 120. A set without
// data or listed twice takes no second range, so ranges do not overlap.
void EnlightenRuntimeManager::RebuildProbeSetTable(const EnlightenSceneMapping* mapping)
{
    m_ProbeSetTable.clear();
    if (mapping == nullptr)
        return;
    int first = 0;
    for (const Hash128& hash : mapping->GetProbesets())
    {
        const ProbeSetData* data = m_Store.FindProbeSetData(hash);
        if (data == nullptr || m_ProbeSetTable.count(hash))
            continue;
        m_ProbeSetTable[hash] = first;
        first += data->positionCount;
    }
}

// Brings the store and the solver in line with the current scene mapping. A null or empty folder
// loads nothing but the rest still runs, and without a mapping both wanted lists are empty, so
// what was loaded before is dropped. The order matters: load, detach probe sets, resize their
// output, sync the solver, then trim the store.
void EnlightenRuntimeManager::LoadGIData(const char* folder)
{
    Flush();
    const EnlightenSceneMapping* mapping = GetSceneMapping();
    SortedHashList wantedSystems, wantedProbeSets;
    if (mapping != nullptr)
    {
        dynamic_array<Hash128> collected;
        mapping->CollectRadiositySystemHashes(collected);
        for (const Hash128& hash : collected)
            wantedSystems.Add(hash);
        for (const Hash128& hash : mapping->GetProbesets())
            wantedProbeSets.Add(hash);
    }
    const bool hasFolder = folder != nullptr && folder[0] != '\0';
    if (hasFolder)
    {
        // Data the store already holds is not read again. A hash that fails to load stays in the
        // wanted list, and AddSystems warns about it and skips it.
        for (const Hash128& hash : wantedSystems.Get())
            if (!m_Store.HoldsSystem(hash) && !m_Store.LoadSystemData(folder, hash))
                LogError(FormatString("Failed loading Enlighten system data for hash: 0x%s",
                    Hash128ToString(hash).c_str()));
        for (const Hash128& hash : wantedProbeSets.Get())
            if (!m_Store.HoldsProbeSet(hash))
                m_Store.LoadProbeSetData(folder, hash);
    }

    // Probe sets keep pointers into the output buffer: before it can move,
    // every probe set leaves the solver; they come back with new locations.
    RebuildProbeSetTable(mapping);
    size_t probeCount = 0;
    for (const auto& entry : m_ProbeSetTable)
        probeCount += (size_t)m_Store.FindProbeSetData(entry.first)->positionCount;
    // Each probe takes 12 floats, so 15 probes mean a buffer of 180. The count alone does not show
    // a change: replacing one set of 10 probes with another of 10 keeps the total but still needs
    // new registrations.
    if (probeCount != m_ProbeOutput.size() / 12 || wantedProbeSets != m_KnownProbeSets)
    {
        Flush();
        // Unloading is off, so the sets leave the solver while their data stays in the store to be
        // registered again below.
        SyncProbeSets(SortedHashList(), false);
        ResizeProbeOutput(probeCount);
    }

    // A scene without GI starts no solver and no worker threads: its frames
    // cost the one settings test of Update.
    const bool wantsSolver = wantedSystems.Size() != 0 || wantedProbeSets.Size() != 0;
    if (m_UpdateManager == nullptr && wantsSolver)
        RecreateUpdateManager();
    if (m_UpdateManager != nullptr)
    {
        SyncSystems(wantedSystems, true);
        SyncProbeSets(wantedProbeSets, true);
    }
    // The syncs above unload only what the solver knew. These calls also drop data it never
    // accepted, and they are the only trimming when there is no solver.
    m_Store.Commit();
    m_Store.UnloadSystemsExcept(wantedSystems);
    m_Store.UnloadProbeSetsExcept(wantedProbeSets);
    // Tries again what is in the store but not yet known to the solver; entries that are already
    // registered are left as they are.
    if (m_UpdateManager != nullptr)
        ReAddStoredData();
    if (RealtimeGIEnabled())
    {
        RequestAllAlbedoUpdates();
        // Overwrites the remembered hash so that the next UpdateEnvironment sees a difference and
        // sends the environment again, even if the settings have not changed.
        std::memset(m_LastEnvironmentHash.bytes, 0xFF, 16);
    }
    UpdateLightmapSettingsTextures();
}

// The assignment may move the buffer and sets it to zero, so the caller must have taken the probe
// sets out of the solver first. The flush carries out those queued removals before the memory
// changes.
void EnlightenRuntimeManager::ResizeProbeOutput(size_t probeCount)
{
    Flush();
    m_ProbeOutput.assign(probeCount * 12, 0.0f);
}

// Makes the solver's contents match the store without unloading data. Probe sets missing from
// m_ProbeSetTable are left out because they have no place in the output buffer.
void EnlightenRuntimeManager::ReAddStoredData()
{
    SortedHashList systems, probeSets;
    for (const auto& entry : m_Store.GetSystems())
        systems.Add(entry.first);
    for (const auto& entry : m_Store.GetProbeSets())
        if (m_ProbeSetTable.count(entry.first))
            probeSets.Add(entry.first);
    SyncSystems(systems, false);
    SyncProbeSets(probeSets, false);
}

// Takes radiosity hashes, the key of both the store and m_KnownSystems. With `unload` false a
// removed system only leaves the solver and can be added again from the store.
void EnlightenRuntimeManager::SyncSystems(const SortedHashList& wanted, bool unload)
{
    SyncEntries(wanted, m_KnownSystems, unload, [this](const Hash128& hash) { RemoveSystem(hash); },
        [this](const std::vector<Hash128>& hashes) { AddSystems(hashes); },
        [this](const Hash128& hash) { m_Store.UnloadSystemData(hash); });
}

void EnlightenRuntimeManager::SyncProbeSets(const SortedHashList& wanted, bool unload)
{
    SyncEntries(wanted, m_KnownProbeSets, unload, [this](const Hash128& hash) { RemoveProbeSet(hash); },
        [this](const std::vector<Hash128>& hashes) { AddProbeSets(hashes); },
        [this](const Hash128& hash) { m_Store.UnloadProbeSetData(hash); });
}

// Applies the difference between two lists: with wanted {A, B} and known {B, C} it removes C, adds
// A and leaves B alone. The add callback puts only successes into the known list, so a failed
// entry shows up as missing and is tried again at the next sync.
void EnlightenRuntimeManager::SyncEntries(const SortedHashList& wanted, const SortedHashList& known, bool unload,
    const std::function<void(const Hash128&)>& remove, const std::function<void(const std::vector<Hash128>&)>& add,
    const std::function<void(const Hash128&)>& unloadData)
{
    if (wanted == known)
        return;
    std::vector<Hash128> added, removed;
    const std::vector<Hash128>& want = wanted.Get();
    // A copy: the removals and additions below change the known list.
    const std::vector<Hash128> had = known.Get();
    // set_difference needs both ranges sorted by the same order it is given, so the lists must
    // stay sorted by HashLess.
    std::set_difference(want.begin(), want.end(), had.begin(), had.end(), std::back_inserter(added), HashLess);
    std::set_difference(had.begin(), had.end(), want.begin(), want.end(), std::back_inserter(removed), HashLess);
    for (const Hash128& hash : removed)
        remove(hash);
    add(added);
    if (unload)
        for (const Hash128& hash : removed)
        {
            // The solver may still read the data until its queue is empty.
            Flush();
            unloadData(hash);
        }
    if ((!added.empty() || !removed.empty()) && m_UpdateManager != nullptr)
        m_UpdateManager->UpdateAllSystems(-1);
}

// The map is keyed by input hash and the caller has the radiosity hash, so the match is found by a
// search through the values. The known entry goes even when no match is found.
void EnlightenRuntimeManager::RemoveSystem(const Hash128& radiosityHash)
{
    for (auto it = m_InputToRadiosity.begin(); it != m_InputToRadiosity.end(); ++it)
    {
        if (it->second != radiosityHash)
            continue;
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveSystem(ToGuid(it->first));
        // The key is read through the iterator, so this must come before the iterator's own entry
        // is erased. The loop then has to stop, as the iterator is no longer valid.
        m_Systems.erase(it->first);
        m_InputToRadiosity.erase(it);
        break;
    }
    m_KnownSystems.Remove(radiosityHash);
}

// Registers each system whose data is in the store. A system that fails at any step is logged and
// left out of m_KnownSystems and the maps, and the others still go in.
void EnlightenRuntimeManager::AddSystems(const std::vector<Hash128>& radiosityHashes)
{
    if (m_UpdateManager == nullptr)
        return;
    for (const Hash128& hash : radiosityHashes)
    {
        const std::string name = Hash128ToString(hash);
        RadiosityData* data = m_Store.FindSystemData(hash);
        if (data == nullptr || data->core == nullptr)
        {
            LogWarning(FormatString("Error adding Enlighten system data: %s. RadiosityData is missing.", name.c_str()));
            continue;
        }
        Enlighten::CpuSystem* system =
            m_UpdateManager->AllocateSystem(data->core, data->inputWorkspace, data->visibility.header);
        if (system == nullptr)
        {
            LogError(FormatString("Error adding Enlighten system %s: Failed to allocate system.", name.c_str()));
            continue;
        }
        if (!m_UpdateManager->AddSystem(system))
        {
            // The solver did not take the system, so it is released here and not left behind.
            m_UpdateManager->ReleaseSystem(system);
            LogError(FormatString("Error adding Enlighten system %s: Failed to add system to manager.", name.c_str()));
            continue;
        }
        // The input hash is not known beforehand: it is read from the id of the system just made,
        // and from here on it links the solver's id to the radiosity hash.
        const Hash128 input = FromGuid(system->GetSystemId());
        m_UpdateManager->SetSystemEnvironment(system->GetSystemId(), ToGuid(m_EnvironmentId));
        m_KnownSystems.Add(hash);
        m_Systems[input] = static_cast<AtlasedSystem*>(system);
        m_InputToRadiosity[input] = hash;
        // A new system has not been given material buffers yet, so its first albedo render is
        // queued at once.
        m_PendingAlbedo.Add(input);
    }
}

void EnlightenRuntimeManager::RemoveProbeSet(const Hash128& probeSetHash)
{
    auto found = m_ProbeSets.find(probeSetHash);
    if (found != m_ProbeSets.end())
    {
        // The solver's id for the set is read through the probe set itself, so the removal call
        // comes before the pointer is dropped from the map.
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveProbeSet(found->second->core->probeSetId);
        m_ProbeSets.erase(found);
    }
    m_KnownProbeSets.Remove(probeSetHash);
}

void EnlightenRuntimeManager::AddProbeSets(const std::vector<Hash128>& probeSetHashes)
{
    if (m_UpdateManager == nullptr)
        return;
    for (const Hash128& hash : probeSetHashes)
    {
        const std::string name = Hash128ToString(hash);
        ProbeSetData* data = m_Store.FindProbeSetData(hash);
        if (data == nullptr || data->core == nullptr)
        {
            LogWarning(FormatString("Error adding Enlighten probeset %s: Data not available.", name.c_str()));
            continue;
        }
        auto entry = m_ProbeSetTable.find(hash);
        // Without a range in the output buffer the solver would have nowhere to write, so the set
        // is passed over quietly.
        if (entry == m_ProbeSetTable.end())
            continue;
        // Twelve floats per probe: a set whose first probe is 10 writes from float 120 on. This
        // raw pointer is what makes a resize of m_ProbeOutput unsafe while sets are registered.
        float* output = m_ProbeOutput.data() + (size_t)entry->second * 12;
        Enlighten::ProbeSet* probeSet = m_UpdateManager->AllocateProbeSet(data->core, data->positions, output);
        if (probeSet == nullptr)
        {
            // Handing the solver nothing to add would only fail again.
            LogError(FormatString("Error adding Enlighten probe set: Failed to allocate probe set %s.", name.c_str()));
            continue;
        }
        if (!m_UpdateManager->AddProbeSet(probeSet))
        {
            m_UpdateManager->ReleaseProbeSet(probeSet);
            LogError(FormatString("Error adding Enlighten probe set: Failed to add probe set %s to update manager.",
                name.c_str()));
            continue;
        }
        m_UpdateManager->SetProbeSetEnvironment(data->core->probeSetId, ToGuid(m_EnvironmentId));
        m_ProbeSets[hash] = probeSet;
        m_KnownProbeSets.Add(hash);
    }
}

// Forgets the lights without telling the solver. The next UpdateLights therefore treats each light
// taking part as new, which is what a freshly made solver needs.
void EnlightenRuntimeManager::ClearLights()
{
    m_Lights.clear();
    m_LightHashes.Clear();
}

// The number of workers is fixed when the thread group is made, so a change of it means building a
// new solver. Loaded data stays in the store throughout and is registered again at the end.
void EnlightenRuntimeManager::RecreateUpdateManager()
{
    SyncSystems(SortedHashList(), false);
    SyncProbeSets(SortedHashList(), false);
    if (m_UpdateManager != nullptr)
    {
        // The queued removals are carried out and the threads joined before the release, so no
        // worker is still running on the old solver.
        m_UpdateManager->FlushQueue();
        m_UpdateManager->StopAndJoin();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    ClearLights();
    // The new solver has no environment yet; forgetting the last hash lets UpdateEnvironment send
    // it.
    m_LastEnvironmentHash.Reset();
    LightmapSettings* settings = GetLightmapSettingsPtr();
    const float usage = settings ? (float)settings->GetRuntimeCPUUsage() : 0.0f;
    // Missing settings pass null and so get the default share of processors; passing the 0 from
    // above would give a single worker.
    m_WorkerCount = ComputeWorkerCount(m_ProcessorCount, settings ? &usage : nullptr);
    Enlighten::UpdateManagerProperties properties;
    properties.textureAllocator = &m_TextureAllocator;
    properties.threadGroup = CreateHLRTThreadGroup(m_WorkerCount);
    m_UpdateManager = CreateHLRTManager(properties, *this);
    // Forced because the cached values may equal the current ones although the new solver has
    // never received them.
    UpdateSolverSettings(true);
    ReAddStoredData();
}

// m_SolverSettings remembers what was last sent, so an unchanged frame costs a few comparisons.
// Without settings the three scales fall back to 1. `force` skips the comparison for a solver that
// has received nothing yet.
void EnlightenRuntimeManager::UpdateSolverSettings(bool force)
{
    const GISettings* settings = GetGISettings();
    const float bounce = settings ? settings->m_BounceScale : 1.0f;
    const float indirect = settings ? settings->m_IndirectOutputScale : 1.0f;
    const float coherence = settings ? settings->m_TemporalCoherenceThreshold : 1.0f;
    if (!force && bounce == m_SolverSettings.bounceScale && indirect == m_SolverSettings.indirectOutputScale &&
        coherence == m_SolverSettings.temporalCoherenceThreshold && !m_SolverSettings.dirty &&
        m_SolverSettings.mode == 2)
        return;
    m_SolverSettings.fixedTuning = 0.2f;
    m_SolverSettings.dirty = 0;
    m_SolverSettings.bounceScale = bounce;
    m_SolverSettings.indirectOutputScale = indirect;
    m_SolverSettings.temporalCoherenceThreshold = coherence;
    m_SolverSettings.mode = 2;
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->SetSolverSettings(&m_SolverSettings);
        m_UpdateManager->UpdateAllSystems(-1);
    }
}

// One frame of work, done in a fixed order: inputs first, then the solver step, then the upload.
// With realtime GI off or no solver it returns before touching the queues, so requests wait there.
void EnlightenRuntimeManager::Update()
{
    if (!RealtimeGIEnabled() || m_UpdateManager == nullptr)
        return;
    LightmapSettings* settings = GetLightmapSettingsPtr();
    const float usage = settings ? (float)settings->GetRuntimeCPUUsage() : 0.0f;
    // Checked before anything is queued, because a rebuild throws away the old solver and queues
    // albedo updates for the systems it adds again.
    if (ComputeWorkerCount(m_ProcessorCount, settings ? &usage : nullptr) != m_WorkerCount)
        RecreateUpdateManager();
    // A frame that finds the queue full is skipped whole. Nothing has been consumed yet, so
    // pending requests and changes are picked up by a later frame.
    if (m_UpdateManager->IsUpdateQueueFull())
        return;
    ProcessAlbedoRequests();
    UpdateEnvironment();
    UpdateLights();
    UpdateSolverSettings(false);
    // Holds the systems ProcessAlbedoRequests rendered just above. The list is cleared even when a
    // handover fails, so a failure is logged once and not repeated each frame.
    if (m_IssuedAlbedo.Size() != 0)
    {
        for (const Hash128& hash : m_IssuedAlbedo.Get())
            if (!IssueAlbedoUpdate(hash))
                LogError("Failed to issue albedo update.");
        ++m_AlbedoCounter;
        m_IssuedAlbedo.Clear();
    }
    m_UpdateManager->UpdateStep();
    ++m_UpdateCount;
    if (m_UploadEnabled && UploadTextures())
        ++m_UploadCounter;
    CollectUnusedAtlasRecords();
}

bool EnlightenRuntimeManager::UploadTextures()
{
    bool uploaded = false;
    for (auto& entry : m_AtlasRecords)
    {
        AtlasTextureRecord& record = *entry.second;
        for (int i = 0; i < 3; ++i)
        {
            // The flag is taken before the upload. If it is set again while Apply runs, it stays
            // set and the texture goes up once more next time.
            if (!record.dirty[i].exchange(0, std::memory_order_acquire))
                continue;
            Texture2D* texture = PPtr<Texture2D>::FromInstanceID(record.textures[i]).Dereference();
            // A texture that no longer exists has used up its flag and is passed over.
            if (texture == nullptr)
                continue;
            MutexAutoLock lock(record.lock);
            texture->Apply(false, false);
            uploaded = true;
        }
    }
    for (const auto& entry : m_ProbeSets)
        m_UpdateManager->HasProbeSetOutputChanged(entry.second->core->probeSetId);
    return uploaded;
}

// A count of zero means no system is using the record, so its textures and the record itself are
// deleted. The loop goes on from the iterator erase returns, as the erased one is no longer valid.
void EnlightenRuntimeManager::CollectUnusedAtlasRecords()
{
    for (auto it = m_AtlasRecords.begin(); it != m_AtlasRecords.end();)
    {
        if (it->second->referenceCount.load(std::memory_order_acquire) != 0)
        {
            ++it;
            continue;
        }
        for (int32_t id : it->second->textures)
            if (Texture2D* texture = PPtr<Texture2D>::FromInstanceID(id).Dereference())
                DeleteObject(texture);
        KEMRA_DELETE(it->second, kMemGI);
        it = m_AtlasRecords.erase(it);
    }
}

// Unlike CollectUnusedAtlasRecords, a record still in use is an error here and not a normal state.
// Such a record stays in the map with its textures.
void EnlightenRuntimeManager::FreeAtlasRecords()
{
    for (auto it = m_AtlasRecords.begin(); it != m_AtlasRecords.end();)
    {
        if (it->second->referenceCount.load(std::memory_order_acquire) > 0)
        {
            // A system still writes into it: the textures must outlive it.
            LogError("Attempting to release atlas texture that is in use. Cannot release texture.");
            ++it;
            continue;
        }
        for (int32_t id : it->second->textures)
            if (Texture2D* texture = PPtr<Texture2D>::FromInstanceID(id).Dereference())
                DeleteObject(texture);
        KEMRA_DELETE(it->second, kMemGI);
        it = m_AtlasRecords.erase(it);
    }
}

// Empties the manager but keeps the update manager itself, which the destructor releases
// afterwards.
void EnlightenRuntimeManager::Reset()
{
    SyncSystems(SortedHashList(), true);
    SyncProbeSets(SortedHashList(), true);
    // The removals are queued: the solver must have dropped (and destroyed)
    // its systems before their atlas records can go.
    Flush();
    // The syncs unloaded what the solver knew; this also drops data that was stored but never
    // registered.
    m_Store.UnloadAll();
    m_PendingAlbedo.Clear();
    m_IssuedAlbedo.Clear();
    FreeAtlasRecords();
    ClearLights();
    m_LastEnvironmentHash.Reset();
}

// Finds where a system writes in its atlas texture, creating the shared record and the textures
// when first needed. A non-null answer holds one reference on the record. A null answer holds
// none, even though `record` may have been set, so the caller must go by the returned pointer.
void* EnlightenRuntimeManager::GetSystemOutputPointer(const Hash128& inputSystemHash, AtlasTextureRecord*& record,
    int outputType)
{
    const EnlightenSceneMapping* mapping = GetSceneMapping();
    const EnlightenSystemInformation* system = mapping ? mapping->FindSystem(inputSystemHash) : nullptr;
    const EnlightenSystemAtlasInformation* atlas = system ? mapping->GetSystemAtlas(system) : nullptr;
    if (atlas == nullptr || atlas->atlasSize <= 0)
        return nullptr;
    // Systems with the same atlas hash share one record. The slot is a reference into the map, so
    // a new record is stored by the assignment below.
    AtlasTextureRecord*& slot = m_AtlasRecords[atlas->atlasHash];
    if (slot == nullptr)
        slot = KEMRA_NEW(AtlasTextureRecord, kMemGI)();
    else
        slot->referenceCount.fetch_add(1, std::memory_order_acq_rel);
    record = slot;
    const int index = outputType == 1 ? 1 : 0;
    Texture2D* texture = PPtr<Texture2D>::FromInstanceID(slot->textures[index]).Dereference();
    if (texture == nullptr)
    {
        texture = CreateGITexture(atlas->atlasSize, atlas->atlasSize, kGITextureIrradiance, "Kemra GI SystemTex RGBM");
        if (texture == nullptr)
        {
            // No texture, no writer: the count taken above goes back.
            slot->referenceCount.fetch_sub(1, std::memory_order_acq_rel);
            return nullptr;
        }
        slot->textures[index] = texture->GetInstanceID();
        // Marked dirty so that a new texture is uploaded even before the solver has written to it.
        slot->dirty[index].store(1);
    }
    // Output type 1 also brings the third texture, which is copied from the system's stored texels
    // here and not written through the returned pointer.
    if (index == 1)
    {
        Texture2D* direction = PPtr<Texture2D>::FromInstanceID(slot->textures[2]).Dereference();
        if (direction == nullptr)
        {
            direction = CreateGITexture(atlas->atlasSize, atlas->atlasSize, kGITextureDirectionality,
                "Kemra GI SystemTex Directionality");
            if (direction != nullptr)
                slot->textures[2] = direction->GetInstanceID();
        }
        auto radiosity = m_InputToRadiosity.find(inputSystemHash);
        RadiosityData* data = radiosity != m_InputToRadiosity.end() ? m_Store.FindSystemData(radiosity->second) : nullptr;
        if (direction != nullptr && data != nullptr && data->rgbx != nullptr)
        {
            uint8_t* pixels = direction->GetRawImageData();
            const int rowBytes = atlas->atlasSize * 4;
            // Rows and columns that would run past the atlas edge are cut. For an atlas of 64 and
            // an 8 by 8 map at offset (60, 60), only 4 rows of 4 texels are copied.
            for (int y = 0; y < data->rgbx->GetHeight() && y + system->atlasOffsetY < atlas->atlasSize; ++y)
            {
                const int columns = std::min(data->rgbx->GetWidth(), atlas->atlasSize - system->atlasOffsetX);
                std::memcpy(pixels + (size_t)(y + system->atlasOffsetY) * rowBytes + (size_t)system->atlasOffsetX * 4,
                    data->rgbx->GetTexels() + (size_t)y * data->rgbx->GetWidth(), (size_t)columns * 4);
            }
        }
        slot->dirty[2].store(1);
    }
    uint8_t* pixels = texture->GetRawImageData();
    // Four bytes per texel: in an atlas of 64, offset (8, 2) gives 2 * 64 * 4 + 8 * 4 = 544. The
    // address lies inside the texture's own image memory, so it is good only while the texture
    // lives.
    return pixels + (size_t)system->atlasOffsetY * atlas->atlasSize * 4 + (size_t)system->atlasOffsetX * 4;
}

// The step from one row to the next for a pointer from GetSystemOutputPointer. It spans the whole
// atlas and not just the system's part: 64 texels give 256 bytes. An unknown system gives 0.
int EnlightenRuntimeManager::GetAtlasRowBytes(const Hash128& inputSystemHash) const
{
    const EnlightenSceneMapping* mapping = GetSceneMapping();
    const EnlightenSystemAtlasInformation* atlas = mapping ? mapping->FindSystemAtlas(inputSystemHash) : nullptr;
    return atlas ? atlas->atlasSize * 4 : 0;
}

// An unknown input hash gives a default Hash128.
Hash128 EnlightenRuntimeManager::GetRadiosityHash(const Hash128& inputSystemHash) const
{
    auto found = m_InputToRadiosity.find(inputSystemHash);
    return found != m_InputToRadiosity.end() ? found->second : Hash128();
}

AtlasTextureRecord* EnlightenRuntimeManager::GetSystemAtlasRecord(const Hash128& inputSystemHash) const
{
    auto found = m_Systems.find(inputSystemHash);
    return found != m_Systems.end() ? found->second->GetAtlasRecord() : nullptr;
}

// When the system is not in the mapping, the answer is false and `x` and `y` keep their old
// values.
bool EnlightenRuntimeManager::GetSystemAtlasOffset(const Hash128& inputSystemHash, int& x, int& y) const
{
    const EnlightenSceneMapping* mapping = GetSceneMapping();
    const EnlightenSystemInformation* system = mapping ? mapping->FindSystem(inputSystemHash) : nullptr;
    if (system == nullptr)
        return false;
    x = system->atlasOffsetX;
    y = system->atlasOffsetY;
    return true;
}

// Searches the map's values because the caller has the radiosity hash. `index` picks one of the
// record's three textures and is not checked, so it must be 0, 1 or 2. Null when the system, its
// record or the texture is missing.
Texture2D* EnlightenRuntimeManager::GetSystemTexture(const Hash128& radiositySystemHash, int index)
{
    for (const auto& entry : m_InputToRadiosity)
    {
        if (entry.second != radiositySystemHash)
            continue;
        auto system = m_Systems.find(entry.first);
        AtlasTextureRecord* record = system != m_Systems.end() ? system->second->GetAtlasRecord() : nullptr;
        return record ? PPtr<Texture2D>::FromInstanceID(record->textures[index]).Dereference() : nullptr;
    }
    return nullptr;
}

void EnlightenRuntimeManager::UpdateLightmapSettingsTextures()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    std::vector<LightmapSettings::RealtimeLightmap> maps;
    const TextureID black = GetBuiltinBlackTextureID();
    // An atlas's first system is enough to find its textures, since systems in one atlas share a
    // record. An id outside the system list leaves the three maps black.
    for (const EnlightenSystemAtlasInformation& atlas : mapping.GetSystemAtlases())
    {
        LightmapSettings::RealtimeLightmap map{black, black, black};
        const EnlightenSystemInformation* first =
            atlas.firstSystemId >= 0 && (size_t)atlas.firstSystemId < mapping.GetSystems().size()
                ? &mapping.GetSystems()[(size_t)atlas.firstSystemId]
                : nullptr;
        Texture2D* textures[3] = {};
        if (first != nullptr)
            for (int i = 0; i < 3; ++i)
                textures[i] = GetSystemTexture(first->radiositySystemHash, i);
        if (textures[0] == nullptr && first != nullptr)
            LogWarning(FormatString("GI output for inputsystem: %s (%s) is missing.",
                Hash128ToString(first->inputSystemHash).c_str(), Hash128ToString(first->radiositySystemHash).c_str()));
        if (textures[0])
            map.color = textures[0]->GetTextureID();
        if (textures[1])
            map.direction = textures[1]->GetTextureID();
        if (textures[2])
            map.normal = textures[2]->GetTextureID();
        // Added even when textures are missing, so that entry i of the array still belongs to
        // atlas i.
        maps.push_back(map);
    }
    settings->SetDynamicGITextures(maps.data(), (int)maps.size());
}

// Finds changed lights by hash. An edited light gets a new hash, so it appears as one light gone
// and one light new, and no update in place is needed. When the sorted hashes equal those of the
// last call, nothing is sent.
void EnlightenRuntimeManager::UpdateLights()
{
    const int mask = RealtimeGIEnabled() ? 4 : 0;
    std::map<Hash128, int32_t, HashOrder> current;
    SortedHashList hashes;
    if (EnabledLightList* list = GetEnabledLightList())
        for (Light* light : list->GetLights())
        {
            if (light == nullptr || !LightTakesPartInGI(*light, mask))
                continue;
            const Hash128 hash = ComputeLightHash(*light);
            // Lights with equal hashes share one entry, which keeps the instance ID of the last
            // one.
            current[hash] = light->GetInstanceID();
            hashes.Add(hash);
        }
    if (hashes == m_LightHashes)
        return;
    // Built once, on the first change of lights, and kept for later conversions.
    if (!m_FalloffBuilt)
    {
        FillLightFalloffTable(m_Falloff);
        m_FalloffBuilt = true;
    }
    for (const auto& entry : m_Lights)
        if (!current.count(entry.first))
            m_UpdateManager->RemoveLight(ToGuid(entry.first));
    for (const auto& entry : current)
    {
        if (m_Lights.count(entry.first))
            continue;
        Light* light = PPtr<Light>::FromInstanceID(entry.second).Dereference();
        Enlighten::LightRecord record;
        // A light that cannot be converted is not sent but still counts as known, so it is not
        // tried again until its hash changes.
        if (light != nullptr && ConvertLightForSolver(*light, entry.first, m_Falloff, record))
            m_UpdateManager->EnqueueLightUpdate(record);
    }
    m_Lights = std::move(current);
    m_LightHashes = hashes;
}

void EnlightenRuntimeManager::UpdateEnvironment()
{
    RenderSettings* render = GetRenderSettings();
    const Hash128 hash = GetEnvironmentHash(GetGISettings(), render, GetActiveColorSpace());
    if (hash == m_LastEnvironmentHash)
        return;
    const Enlighten::GeoGuid id = ToGuid(m_EnvironmentId);
    if (hash.IsValid() && render != nullptr)
    {
        // Room for six square images with four floats per texel; a resolution of 8 would take 6 *
        // 8 * 8 * 4 = 1536 floats. It starts at zero so no values from the last environment
        // remain.
        m_EnvironmentBuffer.assign((size_t)6 * kEnvironmentResolution * kEnvironmentResolution * 4, 0.0f);
        if (FillEnvironment(*render, kEnvironmentResolution, m_EnvironmentBuffer.data()))
            m_UpdateManager->SetEnvironment(id, kEnvironmentResolution, m_EnvironmentBuffer.data());
        else
            m_UpdateManager->ClearEnvironment(id);
    }
    else
        m_UpdateManager->ClearEnvironment(id);
    m_UpdateManager->Refresh();
    // Remembered even when filling failed and the environment was cleared, so the failing work is
    // not repeated each frame.
    m_LastEnvironmentHash = hash;
}

// Moves systems that rendered successfully to the issued list. The others are dropped with the
// pending list and need a new request to be tried again.
void EnlightenRuntimeManager::ProcessAlbedoRequests()
{
    for (const Hash128& hash : m_PendingAlbedo.Get())
        if (UpdateSystemAlbedo(hash))
            m_IssuedAlbedo.Add(hash);
    m_PendingAlbedo.Clear();
}

// Renders a system's albedo and emission and turns them into the solver's input buffers. False
// when data or the albedo renderer is missing, or when a render or a buffer build fails. The
// buffers reach the solver only through IssueAlbedoUpdate.
bool EnlightenRuntimeManager::UpdateSystemAlbedo(const Hash128& inputSystemHash)
{
    auto radiosity = m_InputToRadiosity.find(inputSystemHash);
    RadiosityData* data = radiosity != m_InputToRadiosity.end() ? m_Store.FindSystemData(radiosity->second) : nullptr;
    if (data == nullptr || data->core == nullptr || data->materialData == nullptr || m_AlbedoRenderer == nullptr)
        return false;
    int32_t w = 0, h = 0;
    Enlighten::GetTextureSize(data->core, 1, w, h);
    const size_t bytes = (size_t)w * h * 4;
    // The pixels, workspace and buffers are made together on the first call and kept with the
    // system's data, so this one pointer stands for all of them. A size of zero still gets a
    // 16-byte block.
    if (data->albedoPixels == nullptr)
    {
        data->albedoPixels = (uint8_t*)AllocateGI(bytes ? bytes : 16);
        data->emissionPixels = (uint8_t*)AllocateGI(bytes ? bytes : 16);
        data->materialWorkspace = Enlighten::CreateDynamicMaterialWorkspace(data->materialData,
            AllocateGI(Enlighten::CalcDynamicMaterialWorkspaceSize(data->materialData)));
        data->albedoBuffer =
            Enlighten::CreateAlbedoBuffer(data->core, AllocateGI(Enlighten::CalcAlbedoBufferSize(data->core)));
        data->emissiveBuffer =
            Enlighten::CreateEmissiveBuffer(data->core, AllocateGI(Enlighten::CalcEmissiveBufferSize(data->core)));
    }
    // Rendered at twice the size, dilated once (within charts) and halved:
    // thin triangles and chart borders leak no black texels.
    const int rw = w * 2, rh = h * 2;
    std::vector<uint8_t> render((size_t)rw * rh * 4), dilated((size_t)rw * rh * 4);
    // The chart map is used only when it has exactly the doubled size, since it is indexed by the
    // same texel index as the render. Otherwise dilation runs without chart limits.
    const int32_t* charts =
        data->chartMap.width == rw && data->chartMap.height == rh ? data->chartMap.charts : nullptr;
    // A failed render keeps the previous albedo and emission pixels.
    std::vector<uint8_t> halved[2];
    for (int mode : {kGIMetaAlbedo, kGIMetaRealtimeEmission})
    {
        // Returns before either kept image is written, so albedo and emission do not end up from
        // different renders.
        if (!m_AlbedoRenderer(inputSystemHash, rw, rh, mode, render.data()))
            return false;
        DilateGIImage(render.data(), dilated.data(), rw, rh, charts);
        std::vector<uint8_t>& result = halved[mode == kGIMetaAlbedo ? 0 : 1];
        result.resize(bytes);
        HalveGIImage(dilated.data(), result.data(), rw, rh);
    }
    std::memcpy(data->albedoPixels, halved[0].data(), bytes);
    std::memcpy(data->emissionPixels, halved[1].data(), bytes);
    return Enlighten::InitialiseAlbedoBufferFromTexture(data->materialWorkspace, data->materialData,
               data->albedoPixels, w, h, w * 4, 1, data->albedoBuffer) == 1 &&
           Enlighten::InitialiseEmissiveBufferFromTexture(data->materialWorkspace, data->materialData,
               data->emissionPixels, w, h, w * 4, kEmissionRange, 1, data->emissiveBuffer) == 1;
}

// Needs the buffers made by UpdateSystemAlbedo. False when they or the system's data are missing,
// which Update logs.
bool EnlightenRuntimeManager::IssueAlbedoUpdate(const Hash128& inputSystemHash)
{
    auto radiosity = m_InputToRadiosity.find(inputSystemHash);
    RadiosityData* data = radiosity != m_InputToRadiosity.end() ? m_Store.FindSystemData(radiosity->second) : nullptr;
    if (data == nullptr || data->albedoBuffer == nullptr || data->emissiveBuffer == nullptr ||
        data->materialWorkspace == nullptr || data->materialData == nullptr || m_UpdateManager == nullptr)
        return false;
    m_UpdateManager->SetSystemMaterialBuffers(ToGuid(inputSystemHash), data->albedoBuffer, data->emissiveBuffer);
    return true;
}

// Fills texels of zero alpha from their covered neighbours and copies the rest unchanged. It reads
// only from `source`, so a texel filled in this pass does not spread further; the two buffers must
// be separate. `charts` may be null, otherwise it holds one id per texel.
void DilateGIImage(const uint8_t* source, uint8_t* destination, int width, int height, const int32_t* charts)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const size_t index = (size_t)y * width + x;
            const uint8_t* pixel = source + index * 4;
            uint8_t* out = destination + index * 4;
            if (pixel[3] != 0)
            {
                std::memcpy(out, pixel, 4);
                continue;
            }
            float sum[4] = {0, 0, 0, 0};
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= width || ny >= height)
                        continue;
                    const size_t neighbour = (size_t)ny * width + nx;
                    // A neighbour from another chart is left out, so colours do not run from one
                    // chart into the next.
                    if (charts != nullptr && charts[neighbour] != charts[index])
                        continue;
                    const uint8_t* n = source + neighbour * 4;
                    if (n[3] == 0)
                        continue;
                    // Colour is weighted by alpha, so faint neighbours count less. Red 200 at
                    // alpha 255 and red 100 at alpha 51 give (200 + 100 * 0.2) / 1.2, stored as
                    // 183.
                    const float a = n[3] / 255.0f;
                    for (int k = 0; k < 3; ++k)
                        sum[k] += n[k] / 255.0f * a;
                    sum[3] += a;
                    ++count;
                }
            // With no covered neighbour the texel stays empty; leaving here also keeps the
            // division by the alpha sum below from dividing by zero.
            if (count == 0)
            {
                std::memset(out, 0, 4);
                continue;
            }
            for (int k = 0; k < 3; ++k)
                out[k] = (uint8_t)(255.0f * sum[k] / sum[3]);
            // The mean over the neighbours that counted, not over all eight: alphas 255 and 51
            // give 153.
            out[3] = (uint8_t)(255.0f * sum[3] / (float)count);
        }
}

// Averages each 2 by 2 block per channel, alpha included, and rounds down: 10, 11, 12 and 14 add
// up to 47 and give 11. Four bytes add up to at most 1020, so the result fits a byte. With an odd
// size the last row or column is left out.
void HalveGIImage(const uint8_t* source, uint8_t* destination, int width, int height)
{
    const int w = width / 2, h = height / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k)
            {
                const auto at = [&](int sx, int sy) { return (int)source[((size_t)sy * width + sx) * 4 + k]; };
                destination[((size_t)y * w + x) * 4 + k] =
                    (uint8_t)((at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) >> 2);
            }
}
