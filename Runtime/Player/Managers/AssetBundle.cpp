/*
 * Reads a bundle's table of contents, answers lookups in it and takes the bundle apart again. Each
 * transfer ends by rebuilding two indexes over the container, one by short name and one by
 * instance ID, and the preload lookup relies on the second. Unload moves the archive and data path
 * out of the object first, because the object itself may be destroyed halfway through; then it
 * closes files, streams, mount and reader in that order.
 */
#include "Runtime/Player/Managers/AssetBundle.h"

#include <set>
#include <type_traits>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/PathNameUtility.h"
#include "Runtime/Files/ArchiveFormat.h"
#include "Runtime/Files/ArchiveStorageReader.h"
#include "Runtime/Files/AssetBundleFileSystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Player/Managers/AssetBundleManager.h"
#include "Runtime/Player/Managers/CachingManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
constexpr size_t kAssetLookupBuckets = 32;
// Hidden, never saved, kept by the unused-asset walk.
constexpr int kAssetBundleHideFlags = 61;
// Version 1 has no preload ranges, version 2 lacks the runtime compatibility field and version 3
// is the layout written now.
constexpr int kTransferVersion = 3;


}

template<class TransferFunction>
void AssetInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(preloadIndex, "preloadIndex");
    transfer.Transfer(preloadSize, "preloadSize");
    transfer.Transfer(asset, "asset");
}

// "ui/Menu.prefab" gives "Menu". A null path is treated as an empty one.
EngineString AssetBundleShortName(const char* path)
{
    return DeletePathNameExtension(GetLastPathNameComponent(path != nullptr ? path : ""));
}

// A bundle made in code starts out marked compatible. Reading stored data resets that mark before
// the fields arrive.
AssetBundle::AssetBundle(MemoryLabel label)
    : NamedObject(label)
    , m_RuntimeCompatibility(1)
    , m_PreloadTable(kMemDynamicArray)
    , m_ArchiveStorage(nullptr)
    , m_ArchiveDataCached(false)
    , m_IsStreamedSceneAssetBundle(false)
    , m_AssetLookup(kAssetLookupBuckets)
    , m_LoggedPreloadRange(false)
{
    // dense_hash_map needs its empty key before the first insert. Both values set here are
    // reserved and cannot serve as real keys.
    m_AssetLookup.set_empty_key(0);
    m_AssetLookup.set_deleted_key(-1);
    SetHideFlags(kAssetBundleHideFlags);
}

AssetBundle::~AssetBundle()
{
}

template<class TransferFunction>
void AssetBundle::TransferCurrentLayout(TransferFunction& transfer)
{
    transfer.Transfer(m_PreloadTable, "m_PreloadTable");
    transfer.Transfer(m_Container, "m_Container");
    transfer.Transfer(m_MainAsset, "m_MainAsset");
    // For version 2 data the field is skipped and keeps the 0 that Transfer set, so the
    // compatibility check refuses such a bundle.
    if (!transfer.IsOldVersion(2))
        transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
    transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
    // The flag before this is a bool, so the stream is padded before anything else follows.
    transfer.Align();
}

// The first stored layout: assets by path without preload ranges.
template<class TransferFunction>
void AssetBundle::TransferVersion1(TransferFunction& transfer)
{
    std::multimap<EngineString, PPtr<Object>> container;
    PPtr<Object> mainAsset;
    transfer.Transfer(container, "m_Container");
    transfer.Transfer(mainAsset, "m_MainAsset");
    m_Container.clear();
    for (const std::pair<const EngineString, PPtr<Object>>& entry : container)
    {
        // The default range has size 0, so AppendPreloadObjects recognises the asset but appends
        // nothing for it.
        AssetInfo info;
        info.asset = entry.second;
        m_Container.insert(std::make_pair(entry.first, info));
    }
    m_MainAsset = AssetInfo();
    m_MainAsset.asset = mainAsset;
}

template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    // A stored bundle without the field reads as incompatible.
    if constexpr (TransferFunction::kIsReading)
        m_RuntimeCompatibility = 0;
    Super::Transfer(transfer);
    transfer.SetVersion(kTransferVersion);
    // Only the type tree reader handles the version 1 layout; the other transfer functions go
    // straight to the current one.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        if (transfer.IsOldVersion(1))
            TransferVersion1(transfer);
        else
            TransferCurrentLayout(transfer);
    }
    else
        TransferCurrentLayout(transfer);
    // Needed after a read because the container's entries have been replaced and the old lookup
    // pointers refer to entries that are gone.
    BuildLookupTables();
}

IMPLEMENT_OBJECT_SERIALIZE(AssetBundle)

void AssetBundle::BuildLookupTables()
{
    // The name table holds copies, but the asset table points into m_Container. Multimap nodes do
    // not move on insertion, so the pointers hold until entries are erased; code that erases or
    // replaces entries must call this again.
    m_NameLookup.clear();
    // clear() also takes the table back to its starting 32 buckets.
    m_AssetLookup.clear();
    for (const AssetMap::value_type& entry : m_Container)
    {
        // Different paths can share a short name: "a/x.prefab" and "b/x.png" both give "x". Hence
        // the multimap.
        m_NameLookup.insert(std::make_pair(AssetBundleShortName(entry.first.c_str()), entry.second));
        // insert keeps the first entry of an instance ID.
        m_AssetLookup.insert(std::make_pair(entry.second.asset.GetInstanceID(), &entry.second));
    }
}

bool AssetBundle::AppendPreloadObjects(int32_t instanceID, dynamic_array<int32_t>& out)
{
    AssetLookup::const_iterator found = m_AssetLookup.find(instanceID);
    if (instanceID == 0 || instanceID == -1 || found == m_AssetLookup.end())
        return false;
    const AssetInfo& info = *found->second;
    // Still true: the asset belongs to this bundle, it just has nothing to load first.
    if (info.preloadIndex < 0 || info.preloadSize <= 0)
        return true;
    const size_t tableSize = m_PreloadTable.size();
    // The sum is formed in size_t, since two large int32_t values could overflow if added as they
    // are.
    size_t begin = static_cast<size_t>(info.preloadIndex);
    size_t end = begin + static_cast<size_t>(info.preloadSize);
    if (end > tableSize)
    {
        // Damaged data: the range is cut to the table rather than read past it.
        if (!m_LoggedPreloadRange)
            LogError(FormatString("AssetBundle '%s' has a preload range past its preload table (%d + %d of %zu)",
                GetName(), info.preloadIndex, info.preloadSize, tableSize));
        m_LoggedPreloadRange = true;
        // With a table of 10, index 8 and size 5 the end drops from 13 to 10 and entries 8 and 9
        // are appended. With index 12 the start is pulled back to 10 as well and nothing is
        // appended.
        end = tableSize;
        begin = begin < end ? begin : end;
    }
    for (size_t i = begin; i < end; ++i)
        out.push_back(m_PreloadTable[i].GetInstanceID());
    return true;
}

// Empty for a bundle without scenes. Container order means sorted by full path, not by short name.
std::vector<EngineString> AssetBundle::CollectSceneNames() const
{
    std::vector<EngineString> names;
    if (!m_IsStreamedSceneAssetBundle)
        return names;
    for (const AssetMap::value_type& entry : m_Container)
        names.push_back(AssetBundleShortName(entry.first.c_str()));
    return names;
}

void AssetBundle::CloseFiles(const std::vector<EngineString>& files, bool unloadAllLoadedObjects)
{
    PersistentManager& manager = GetPersistentManager();
    const int32_t self = GetInstanceID();
    for (const EngineString& file : files)
    {
        if (unloadAllLoadedObjects)
        {
            std::set<int32_t> loaded;
            // The IDs are gathered while the file's mappings still exist; they are removed at the
            // end of this pass.
            manager.CollectInstanceIDsOfFile(file.c_str(), loaded);
            // Held over the whole loop, so the registry stays locked between looking an object up
            // and destroying it.
            Object::LockRegistry();
            for (int32_t instanceID : loaded)
            {
                // The bundle object goes last, once its state is no longer needed.
                if (instanceID != self)
                    Object::DestroyAndFree(Object::IDToPointer(instanceID));
            }
            Object::UnlockRegistry();
        }
        manager.RemoveFileMappings(file.c_str());
    }
}

void AssetBundle::Unload(bool unloadAllLoadedObjects)
{
    GetAssetBundleManager().UnregisterBundle(this);
    if (m_ArchiveStorage == nullptr)
    {
        LogError("Resource file has already been unloaded.");
        return;
    }
    // The members are moved to locals and cleared. The later steps need the values after the
    // bundle may be gone, and the null archive is what a second call recognises.
    ArchiveStorageReader* archive = m_ArchiveStorage;
    m_ArchiveStorage = nullptr;
    const EngineString dataPath = m_ArchiveDataPath;
    const bool dataCached = m_ArchiveDataCached;
    m_ArchiveDataPath.clear();

    std::vector<EngineString> files;
    const ArchiveNodeArray& nodes = archive->GetNodes();
    // The first node's path names the whole archive. The loader builds its file paths the same
    // way, so these match the streams it opened.
    const EngineString archivePath = MakeArchivePath(nodes.empty() ? "" : nodes[0].path.c_str());
    for (const ArchiveNodeRecord& node : nodes)
    {
        // Nodes without this flag were not opened as streams, so there is nothing to close for
        // them.
        if (node.flags & kArchiveNodeSerializedFile)
            files.push_back(AppendPathName(archivePath, node.path));
    }
    CloseFiles(files, unloadAllLoadedObjects);
    // This may destroy the bundle itself: nothing below touches members.
    UnloadPersistentObject(GetInstanceID());
    // The streams read from the archive, so they are closed before it is unmounted and its reader
    // released.
    for (const EngineString& file : files)
        GetPersistentManager().UnloadStream(file.c_str(), true);
    GetAssetBundleFileSystem().UnmountBundle(archive);
    archive->ReleaseReader();
    // An empty path means there is no data file to give up.
    if (dataPath.empty())
        return;
    // A cached file belongs to the cache and only its entry is released; other data is deleted
    // from disk.
    if (dataCached)
        GetCachingManager().ReleaseEntry(dataPath.c_str());
    else
        DeleteFileOrDirectory(dataPath.c_str());
}
