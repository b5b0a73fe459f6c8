#pragma once

#include <cstdint>
#include <map>
#include <sparsehash/dense_hash_map>
#include <vector>

#include "Runtime/Core/ConstantString.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

class ArchiveStorageReader;

// One asset of a bundle: its range of the preload table and the asset.
struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;

    DECLARE_SERIALIZE(AssetInfo)
};

// The content of one loaded bundle archive: its assets by path, the objects
// each needs loaded first, its main asset, the bundles it depends on and
// whether it carries scenes. Stored in the bundle's first serialized file;
// once loaded it owns the opened archive until Unload.
// Thread safety: created, read and unloaded on the main thread.
class AssetBundle : public NamedObject
{
public:
    static constexpr int kClassID = 142;
    static constexpr bool kIsAbstract = false;
    typedef NamedObject Super;
    static const char* GetClassStringStatic() { return "AssetBundle"; }

    typedef std::multimap<EngineString, AssetInfo, std::less<EngineString>,
        stl_allocator<std::pair<const EngineString, AssetInfo>, kMemFile>> AssetMap;
    typedef google::dense_hash_map<int32_t, const AssetInfo*, InstanceIDHashFunctor> AssetLookup;

    explicit AssetBundle(MemoryLabel label);
    ~AssetBundle() override;
    int GetClassID() const override { return kClassID; }
    // Bundles are kept out of the unused-asset walk and out of saved files.
    int GetClassFlag() const override { return 1; }

    DECLARE_OBJECT_SERIALIZE()

    // Rebuilt after every transfer: short names and assets by instance ID.
    void BuildLookupTables();
    // Appends the preload range of `instanceID` when it is an asset of this
    // bundle (true), else answers false. A stored range that reaches past the
    // preload table is cut to it (logged once per bundle); a negative index
    // or size appends nothing.
    bool AppendPreloadObjects(int32_t instanceID, dynamic_array<int32_t>& out);
    // Unregisters, closes and unmounts the bundle's files and releases its
    // archive; with `unloadAllLoadedObjects` its loaded objects are destroyed
    // too. A second call only logs.
    void Unload(bool unloadAllLoadedObjects);
    // Scene names of a streamed-scene bundle, in container order.
    std::vector<EngineString> CollectSceneNames() const;

    // The entries stored under one short name.
    std::pair<std::multimap<EngineString, AssetInfo>::const_iterator,
        std::multimap<EngineString, AssetInfo>::const_iterator>
    FindByShortName(const char* name) const
    {
        return m_NameLookup.equal_range(EngineString(name));
    }

    uint32_t m_RuntimeCompatibility;
    AssetInfo m_MainAsset;
    dynamic_array<PPtr<Object>> m_PreloadTable;
    AssetMap m_Container;
    ArchiveStorageReader* m_ArchiveStorage;
    EngineString m_ArchiveDataPath;
    bool m_ArchiveDataCached;
    ConstantString m_AssetBundleName;
    std::vector<ConstantString> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle;

private:
    template<class TransferFunction>
    void TransferCurrentLayout(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferVersion1(TransferFunction& transfer);
    void CloseFiles(const std::vector<EngineString>& files, bool unloadAllLoadedObjects);

    std::multimap<EngineString, AssetInfo> m_NameLookup;
    AssetLookup m_AssetLookup;
    bool m_LoggedPreloadRange;
};

// The short name of a container key: its last component without extension.
EngineString AssetBundleShortName(const char* path);
