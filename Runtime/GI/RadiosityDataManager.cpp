/*
 * Loads baked GI chunks from disk into maps keyed by hash, and owns the blocks until they are
 * unloaded. A load creates the map entry, fills it chunk by chunk through ReadChunk, and either
 * removes it again on failure or puts its hash on a pending list. Commit moves pending hashes to
 * the loaded lists, and the Except methods compare those lists with the wanted ones to choose what
 * to free. A load therefore has to be committed before an Except call can unload it.
 */
#include "Runtime/GI/RadiosityDataManager.h"

#include <functional>

#include "Platform/Enlighten/GeoMemory.h"
#include "Platform/Enlighten/GeoRGBXTexture.h"
#include "Platform/Enlighten/RadiosityData.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"

namespace
{
// Opens the hash's chunk and reads it with `read`; logs the read failure.
bool ReadChunk(const char* folder, const Hash128& hash, const char* tag,
    const std::function<bool(Geo::IGeoStream&)>& read)
{
    const EngineString name = GetGIChunkRelativeName(hash, tag);
    FileAccessor file;
    // A file that does not open fails without the message below, which is for files that open but
    // cannot be read.
    if (!OpenGIFile(file, folder, name.c_str(), false))
        return false;
    KemraGeoStream stream(file);
    if (read(stream))
        return true;
    LogError(FormatString("Failed reading from: '%s'.\n", name.c_str()));
    return false;
}

// Stores the pointer even when it is null and reports whether the read gave a block, so reads can
// be chained with && and stop at the first failure.
template<class T>
bool Store(T*& destination, T* value)
{
    destination = value;
    return value != nullptr;
}
}  // namespace

void FreeAlbedoBlocks(RadiosityData& data)
{
    for (void* block : {(void*)data.albedoPixels, (void*)data.emissionPixels, (void*)data.materialWorkspace,
             (void*)data.albedoBuffer, (void*)data.emissiveBuffer})
        if (block != nullptr)
            KEMRA_FREE(kMemGI, block);
    // Nulling the pointers lets a second call skip them and shows the albedo update that the
    // blocks have to be made again.
    data.albedoPixels = data.emissionPixels = nullptr;
    data.materialWorkspace = nullptr;
    data.albedoBuffer = data.emissiveBuffer = nullptr;
}

RadiosityDataManager::~RadiosityDataManager()
{
    UnloadAll();
}

// Frees nothing when a chunk fails; what was read stays in `data` for LoadSystemData to unload
// with the rest of the entry.
bool RadiosityDataManager::LoadSystemCore(const char* folder, const Hash128& hash, RadiosityData& data)
{
    return ReadChunk(folder, hash, "rsc",
               [&](Geo::IGeoStream& s) { return Store(data.core, Enlighten::ReadRadiositySystemCore(s)); }) &&
           ReadChunk(folder, hash, "rgb",
               [&](Geo::IGeoStream& s) { return Store(data.rgbx, Geo::GeoRGBXTexture::Load(s, -1)); }) &&
           ReadChunk(folder, hash, "ecm", [&](Geo::IGeoStream& s) { return ReadChartMapChunk(s, data.chartMap); });
}

bool RadiosityDataManager::LoadSystemData(const char* folder, const Hash128& hash)
{
    // This creates the entry before anything is read, so FindSystemData and HoldsSystem see it
    // from here on. The hash must not be held already, because Store overwrites pointers without
    // freeing the old blocks.
    RadiosityData& data = m_Systems[hash];
    const bool loaded =
        ReadChunk(folder, hash, "iws",
            [&](Geo::IGeoStream& s) { return Store(data.inputWorkspace, Enlighten::ReadInputWorkspace(s)); }) &&
        ReadChunk(folder, hash, "vis", [&](Geo::IGeoStream& s) { return ReadVisibilityChunk(s, data.visibility); }) &&
        LoadSystemCore(folder, hash, data) &&
        ReadChunk(folder, hash, "caw", [&](Geo::IGeoStream& s) {
            return Store(data.materialData, Enlighten::ReadClusterAlbedoWorkspaceMaterialData(s));
        });
    if (!loaded)
    {
        // A half-loaded entry would be found by the next load and never retried.
        UnloadSystemData(hash);
        return false;
    }
    // Until Commit the system can be found by hash but is not in GetLoadedSystems, so
    // UnloadSystemsExcept leaves it alone.
    m_PendingSystems.Add(hash);
    return true;
}

bool RadiosityDataManager::LoadProbeSetData(const char* folder, const Hash128& hash)
{
    ProbeSetData& data = m_ProbeSets[hash];
    const bool loaded =
        ReadChunk(folder, hash, "rpc",
            [&](Geo::IGeoStream& s) { return Store(data.core, Enlighten::ReadRadiosityProbeSetCore(s)); }) &&
        ReadChunk(folder, hash, "pos",
            [&](Geo::IGeoStream& s) { return ReadProbePositionsChunk(s, data.positions, data.positionCount); });
    if (!loaded)
    {
        // Takes the entry out again as for systems, since `data` refers into the map and is
        // invalid after this call.
        UnloadProbeSetData(hash);
        return false;
    }
    m_PendingProbeSets.Add(hash);
    return true;
}

// Also cleans up after a failed load, so some blocks may never have been read and their pointers
// are still null. An unknown hash is ignored.
void RadiosityDataManager::UnloadSystemData(const Hash128& hash)
{
    auto found = m_Systems.find(hash);
    if (found == m_Systems.end())
        return;
    RadiosityData& data = found->second;
    Enlighten::ReleaseChunk(data.inputWorkspace);
    FreeVisibilityBlock(data.visibility);
    Enlighten::ReleaseChunk(data.core);
    Enlighten::ReleaseChunk(data.materialData);
    if (data.rgbx != nullptr)
        data.rgbx->Release();
    FreeChartMap(data.chartMap);
    FreeAlbedoBlocks(data);
    m_Systems.erase(found);
    m_LoadedSystems.Remove(hash);
    m_PendingSystems.Remove(hash);
}

void RadiosityDataManager::UnloadProbeSetData(const Hash128& hash)
{
    auto found = m_ProbeSets.find(hash);
    if (found == m_ProbeSets.end())
        return;
    Enlighten::ReleaseChunk(found->second.core);
    FreeProbePositions(found->second.positions);
    m_ProbeSets.erase(found);
    m_LoadedProbeSets.Remove(hash);
    m_PendingProbeSets.Remove(hash);
}

// A hash that is already in the loaded list does no harm here: Add appends it again, and the next
// Get drops the duplicate.
void RadiosityDataManager::Commit()
{
    for (const Hash128& hash : m_PendingSystems.Get())
        m_LoadedSystems.Add(hash);
    m_PendingSystems.Clear();
    for (const Hash128& hash : m_PendingProbeSets.Get())
        m_LoadedProbeSets.Add(hash);
    m_PendingProbeSets.Clear();
}

void RadiosityDataManager::UnloadSystemsExcept(const SortedHashList& wanted)
{
    // Compares content hashes, so the usual case of an unchanged scene costs no search.
    if (wanted == m_LoadedSystems)
        return;
    // A copy, because UnloadSystemData removes from m_LoadedSystems and would change the list
    // being walked. With A, B and C loaded and B, C and D wanted, only A is unloaded; D is left
    // for a load.
    const std::vector<Hash128> loaded = m_LoadedSystems.Get();
    for (const Hash128& hash : loaded)
        if (!wanted.Contains(hash))
            UnloadSystemData(hash);
}

void RadiosityDataManager::UnloadProbeSetsExcept(const SortedHashList& wanted)
{
    if (wanted == m_LoadedProbeSets)
        return;
    const std::vector<Hash128> loaded = m_LoadedProbeSets.Get();
    for (const Hash128& hash : loaded)
        if (!wanted.Contains(hash))
            UnloadProbeSetData(hash);
}

void RadiosityDataManager::UnloadAll()
{
    while (!m_Systems.empty())
        UnloadSystemData(m_Systems.begin()->first);
    while (!m_ProbeSets.empty())
        UnloadProbeSetData(m_ProbeSets.begin()->first);
}

// Null when the hash is not held. Map entries do not move, so the pointer stays good while other
// systems load or unload, until this one is unloaded.
RadiosityData* RadiosityDataManager::FindSystemData(const Hash128& hash)
{
    auto found = m_Systems.find(hash);
    return found == m_Systems.end() ? nullptr : &found->second;
}

ProbeSetData* RadiosityDataManager::FindProbeSetData(const Hash128& hash)
{
    auto found = m_ProbeSets.find(hash);
    return found == m_ProbeSets.end() ? nullptr : &found->second;
}
