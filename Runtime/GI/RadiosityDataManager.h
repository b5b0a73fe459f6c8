#pragma once

#include <cstdint>
#include <map>

#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/SortedHashList.h"

namespace Enlighten
{
struct AlbedoBuffer;
struct DynamicMaterialWorkspace;
}

struct HashOrder
{
    bool operator()(const Hash128& a, const Hash128& b) const { return HashLess(a, b); }
};

// The loaded GI data of one system. Every block is owned and freed on unload.
struct RadiosityData
{
    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    GIVisibilityBlock visibility;
    Enlighten::RadiositySystemCore* core = nullptr;
    Enlighten::ClusterAlbedoWorkspaceMaterialData* materialData = nullptr;
    Geo::GeoRGBXTexture* rgbx = nullptr;
    GIChartMap chartMap;
    // Made on first use by the albedo update.
    uint8_t* albedoPixels = nullptr;
    uint8_t* emissionPixels = nullptr;
    Enlighten::DynamicMaterialWorkspace* materialWorkspace = nullptr;
    Enlighten::AlbedoBuffer* albedoBuffer = nullptr;
    Enlighten::AlbedoBuffer* emissiveBuffer = nullptr;
};

struct ProbeSetData
{
    Enlighten::RadiosityProbeSetCore* core = nullptr;
    float* positions = nullptr;
    int32_t positionCount = 0;
};

// The GI data store: loaded systems and probe sets by hash, and the lists
// of what was loaded before and since the last commit.
// Thread safety: main thread only; the solver reads the blocks of systems
// it knows, which the manager unloads only after a flush.
class RadiosityDataManager
{
public:
    ~RadiosityDataManager();

    // Reads iws, vis, the core (rsc, rgb, ecm) and caw in that order. Any
    // failing step unloads everything read for the hash, so the next load
    // tries again.
    bool LoadSystemData(const char* folder, const Hash128& hash);
    bool LoadProbeSetData(const char* folder, const Hash128& hash);
    void UnloadSystemData(const Hash128& hash);
    void UnloadProbeSetData(const Hash128& hash);
    void Commit();
    void UnloadSystemsExcept(const SortedHashList& wanted);
    void UnloadProbeSetsExcept(const SortedHashList& wanted);
    void UnloadAll();

    RadiosityData* FindSystemData(const Hash128& hash);
    ProbeSetData* FindProbeSetData(const Hash128& hash);
    // Both the committed and the pending loads.
    const SortedHashList& GetLoadedSystems() const { return m_LoadedSystems; }
    const SortedHashList& GetLoadedProbeSets() const { return m_LoadedProbeSets; }
    bool HoldsSystem(const Hash128& hash) const { return m_Systems.count(hash) != 0; }
    bool HoldsProbeSet(const Hash128& hash) const { return m_ProbeSets.count(hash) != 0; }
    const std::map<Hash128, RadiosityData, HashOrder>& GetSystems() const { return m_Systems; }
    const std::map<Hash128, ProbeSetData, HashOrder>& GetProbeSets() const { return m_ProbeSets; }

private:
    bool LoadSystemCore(const char* folder, const Hash128& hash, RadiosityData& data);

    std::map<Hash128, RadiosityData, HashOrder> m_Systems;
    std::map<Hash128, ProbeSetData, HashOrder> m_ProbeSets;
    SortedHashList m_LoadedSystems;
    SortedHashList m_PendingSystems;
    SortedHashList m_LoadedProbeSets;
    SortedHashList m_PendingProbeSets;
};

// Frees the albedo blocks of a system's data (the albedo update makes them).
void FreeAlbedoBlocks(RadiosityData& data);
