#pragma once

#include <functional>

#include <cstdint>
#include <map>
#include <vector>

#include "Platform/Enlighten/GeoMemory.h"
#include "Platform/Enlighten/LightRecords.h"
#include "Platform/Enlighten/UpdateManager.h"
#include "Runtime/GI/GIMetaPass.h"
#include "Runtime/GI/GIOutputTextures.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/GI/RadiosityDataManager.h"
#include "Runtime/GI/SortedHashList.h"

class HLRTManager;
class EnlightenSceneMapping;
class Texture2D;

// usage = the scene's CPU usage (25 without lightmap settings);
// min(trunc(processors × clamp(usage / 100, 0, 1)), processors), at least 1.
int ComputeWorkerCount(int processors, const float* usage);

// Renders a system's albedo (meta mode 1) or emission (2) at width × height
// into RGBA8 `pixels`, before dilation and halving; false on failure. The
// manager's default (RenderGIMetaImage) draws the system's renderers with
// their meta passes.
typedef bool (*GIAlbedoRenderFunction)(const Hash128& inputSystemHash, int width, int height, int metaMode,
    uint8_t* pixels);

// The real-time GI runtime: it keeps the loaded scenes' GI data, decides
// which systems and probe sets the solver knows, drives one solver step per
// frame and uploads what the solver wrote into the atlas textures and the
// scene's real-time lightmap list.
// Thread safety: main thread only. The solver runs on the kit's command
// thread and the "EnlightenWorker" threads; the manager reaches it only
// through the update manager's queue and waits for it only where it flushes.
// Atlas records are shared with the solver as their comment says.
class EnlightenRuntimeManager : public IEnlighten
{
public:
    explicit EnlightenRuntimeManager(int processorCount);
    ~EnlightenRuntimeManager() override;

    // The module's life: Create registers the instance and the loop hook.
    static void Create();
    static void Destroy();

    int UpdateRendererEmission(Renderer& renderer, const ColorRGBAf& colour) override;
    int RequestRendererAlbedoUpdate(int32_t rendererInstanceID) override;
    void LoadSceneGIData(const KemraScene& scene) override;
    void LoadGIData(const char* folder) override;
    void RequestAllAlbedoUpdates() override;

    // The per-frame step.
    void Update();
    // Removes and unloads everything, flushes, frees the atlas records.
    void Reset();

    // Where the system's rectangle of its atlas texture begins; the record
    // is made (count 1) or counted up. Null when the system has no atlas.
    void* GetSystemOutputPointer(const Hash128& inputSystemHash, AtlasTextureRecord*& record, int outputType);
    int GetAtlasRowBytes(const Hash128& inputSystemHash) const;
    // The zero hash when the system is not in the solver.
    Hash128 GetRadiosityHash(const Hash128& inputSystemHash) const;
    AtlasTextureRecord* GetSystemAtlasRecord(const Hash128& inputSystemHash) const;
    bool GetSystemAtlasOffset(const Hash128& inputSystemHash, int& x, int& y) const;
    Texture2D* GetSystemTexture(const Hash128& radiositySystemHash, int index);
    void UpdateLightmapSettingsTextures();

    // For tests and the debug view.
    void SetProcessorCount(int processors) { m_ProcessorCount = processors; }
    int GetWorkerCount() const { return m_WorkerCount; }
    HLRTManager* GetUpdateManager() const { return m_UpdateManager; }
    RadiosityDataManager& GetDataStore() { return m_Store; }
    const SortedHashList& GetKnownSystems() const { return m_KnownSystems; }
    const SortedHashList& GetKnownProbeSets() const { return m_KnownProbeSets; }
    const SortedHashList& GetPendingAlbedoRequests() const { return m_PendingAlbedo; }
    const std::map<Hash128, AtlasTextureRecord*, HashOrder>& GetAtlasRecords() const { return m_AtlasRecords; }
    const std::vector<float>& GetProbeOutput() const { return m_ProbeOutput; }
    uint32_t GetAlbedoUpdateCount() const { return m_AlbedoCounter; }
    uint32_t GetTextureUploadCount() const { return m_UploadCounter; }
    uint64_t GetSolverStepCount() const { return m_UpdateCount; }
    const Hash128& GetLastEnvironmentHash() const { return m_LastEnvironmentHash; }
    const std::map<Hash128, int32_t, HashOrder>& GetLights() const { return m_Lights; }
    void SetAlbedoRenderer(GIAlbedoRenderFunction render) { m_AlbedoRenderer = render; }
    // Where the probe sets of the scene mapping start in the probe output.
    const std::map<Hash128, int, HashOrder>& GetProbeSetTable() const { return m_ProbeSetTable; }

    // The albedo steps of a frame (public for their tests).
    bool UpdateSystemAlbedo(const Hash128& inputSystemHash);
    bool IssueAlbedoUpdate(const Hash128& inputSystemHash);
    void UpdateLights();
    void UpdateEnvironment();

private:
    void RecreateUpdateManager();
    void UpdateSolverSettings(bool force);
    void SyncSystems(const SortedHashList& wanted, bool unload);
    void SyncProbeSets(const SortedHashList& wanted, bool unload);
    // Brings `known` (a list the callbacks keep) to `wanted`: removes what
    // went, adds what came, optionally unloads the removed entries' data.
    void SyncEntries(const SortedHashList& wanted, const SortedHashList& known, bool unload,
        const std::function<void(const Hash128&)>& remove, const std::function<void(const std::vector<Hash128>&)>& add,
        const std::function<void(const Hash128&)>& unloadData);
    void AddSystems(const std::vector<Hash128>& radiosityHashes);
    void RemoveSystem(const Hash128& radiosityHash);
    void AddProbeSets(const std::vector<Hash128>& probeSetHashes);
    void RemoveProbeSet(const Hash128& probeSetHash);
    void ReAddStoredData();
    void ResizeProbeOutput(size_t probeCount);
    void RebuildProbeSetTable(const EnlightenSceneMapping* mapping);
    void ProcessAlbedoRequests();
    bool UploadTextures();
    void CollectUnusedAtlasRecords();
    void FreeAtlasRecords();
    void ClearLights();
    void Flush();

    SortedHashList m_PendingAlbedo;
    SortedHashList m_IssuedAlbedo;
    uint32_t m_AlbedoCounter = 0;
    uint32_t m_UploadCounter = 0;
    RadiosityDataManager m_Store;
    int m_WorkerCount = 1;
    int m_ProcessorCount;
    HLRTManager* m_UpdateManager = nullptr;
    Enlighten::SolverSettings m_SolverSettings;
    KemraGPUTextureAllocator m_TextureAllocator;
    std::map<Hash128, Hash128, HashOrder> m_InputToRadiosity;
    std::map<Hash128, AtlasedSystem*, HashOrder> m_Systems;
    std::map<Hash128, AtlasTextureRecord*, HashOrder> m_AtlasRecords;
    // Light content hash → instance ID; the content hash of the key list
    // detects changes.
    std::map<Hash128, int32_t, HashOrder> m_Lights;
    SortedHashList m_LightHashes;
    std::map<Hash128, Enlighten::ProbeSet*, HashOrder> m_ProbeSets;
    std::map<Hash128, int, HashOrder> m_ProbeSetTable;
    // 12 floats (48 bytes) per probe.
    std::vector<float> m_ProbeOutput;
    SortedHashList m_KnownSystems;
    SortedHashList m_KnownProbeSets;
    Hash128 m_LastEnvironmentHash;
    std::vector<float> m_EnvironmentBuffer;
    Hash128 m_EnvironmentId;
    bool m_UploadEnabled = true;
    uint64_t m_UpdateCount = 0;
    Enlighten::LightFalloffTable m_Falloff;
    bool m_FalloffBuilt = false;
    GIAlbedoRenderFunction m_AlbedoRenderer = &RenderGIMetaImage;
};

// Registered in the engine's module list.
void RegisterModule_GlobalIllumination();

bool HasEnlightenRuntimeManager();
EnlightenRuntimeManager* GetEnlightenRuntimeManager();

// One dilation pass over a w × h RGBA8 image: uncovered pixels (alpha 0)
// take the alpha-weighted mean of their covered 3 × 3 neighbours (of the
// same chart when `charts` is given).
void DilateGIImage(const uint8_t* source, uint8_t* destination, int width, int height, const int32_t* charts);
// Each 2 × 2 block to one pixel: the sum of the four values shifted right by 2.
void HalveGIImage(const uint8_t* source, uint8_t* destination, int width, int height);
