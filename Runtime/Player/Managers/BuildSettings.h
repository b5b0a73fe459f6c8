#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/Core/Hash128.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"

// A map stored as pairs in key order and searched by lower bound. Reading
// appends the pairs as they come; the owner sorts them afterwards.
template<class Key, class Value, class Less>
class SortedPairList
{
public:
    typedef Key key_type;
    typedef Value mapped_type;
    typedef std::pair<Key, Value> value_type;
    typedef std::vector<value_type, stl_allocator<value_type, kMemResource>> Pairs;
    typedef typename Pairs::iterator iterator;
    typedef typename Pairs::const_iterator const_iterator;

    size_t size() const { return m_Pairs.size(); }
    bool empty() const { return m_Pairs.empty(); }
    void clear() { m_Pairs.clear(); }
    void insert(value_type&& pair) { m_Pairs.push_back(std::move(pair)); }
    void insert(const value_type& pair) { m_Pairs.push_back(pair); }
    iterator begin() { return m_Pairs.begin(); }
    iterator end() { return m_Pairs.end(); }
    const_iterator begin() const { return m_Pairs.begin(); }
    const_iterator end() const { return m_Pairs.end(); }

    // Into key order, stably; of equal keys the first stored is kept. Pairs
    // already in order stay as they are.
    void Sort()
    {
        Less less;
        auto byKey = [&less](const value_type& a, const value_type& b) { return less(a.first, b.first); };
        if (std::is_sorted(m_Pairs.begin(), m_Pairs.end(), byKey) &&
            std::adjacent_find(m_Pairs.begin(), m_Pairs.end(), [&less](const value_type& a, const value_type& b)
                { return !less(a.first, b.first) && !less(b.first, a.first); }) == m_Pairs.end())
            return;
        std::stable_sort(m_Pairs.begin(), m_Pairs.end(), byKey);
        auto last = std::unique(m_Pairs.begin(), m_Pairs.end(), [&less](const value_type& a, const value_type& b)
            { return !less(a.first, b.first) && !less(b.first, a.first); });
        m_Pairs.erase(last, m_Pairs.end());
    }

    // The value stored for `key`, or null.
    const Value* Find(const Key& key) const
    {
        Less less;
        const_iterator found = std::lower_bound(m_Pairs.begin(), m_Pairs.end(), key,
            [&less](const value_type& pair, const Key& k) { return less(pair.first, k); });
        if (found == m_Pairs.end() || less(key, found->first))
            return nullptr;
        return &found->second;
    }

private:
    Pairs m_Pairs;
};

template<class Key, class Value, class Less>
struct SerializeTraits<SortedPairList<Key, Value, Less>>
{
    typedef SortedPairList<Key, Value, Less> value_type;
    typedef std::pair<Key, Value> element_type;
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kAllowTransferOptimization = false;
    static constexpr int kPlainSize = -1;
    static constexpr size_t kMinimumStreamSize = 4;
    static constexpr bool kMightContainPPtr = false;

    template<class TransferFunction>
    static void Transfer(value_type& data, TransferFunction& transfer) { transfer.TransferSTLStyleMap(data); }
};

// Script identifiers order by their first 8 bytes read as a little-endian
// 64-bit number, then by the last 8 likewise (not byte by byte).
struct ScriptHashKeyLess
{
    static uint64_t Half(const Hash128& hash, int offset)
    {
        uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = (value << 8) | hash.bytes[offset + i];
        return value;
    }
    bool operator()(const Hash128& a, const Hash128& b) const
    {
        const uint64_t a0 = Half(a, 0), b0 = Half(b, 0);
        if (a0 != b0)
            return a0 < b0;
        return Half(a, 8) < Half(b, 8);
    }
};

// What the player data contains and how it was built: the scenes in build
// order, the engine version, feature switches that rendering and the player
// loop consult, the type hashes the data was built against and the rendering
// back ends to try. Loaded once with the global managers, then only read.
//
// Thread safety: written on the main thread while the global managers load;
// only read afterwards.
class BuildSettings : public GlobalGameManager
{
public:
    static constexpr int kClassID = 141;
    static constexpr bool kIsAbstract = false;
    typedef GlobalGameManager Super;
    static const char* GetClassStringStatic() { return "BuildSettings"; }

    typedef std::vector<EngineString, stl_allocator<EngineString, kMemResource>> StringArray;
    typedef SortedPairList<int32_t, Hash128, std::less<int32_t>> ClassHashes;
    typedef SortedPairList<Hash128, Hash128, ScriptHashKeyLess> ScriptHashes;
    typedef std::vector<int32_t, stl_allocator<int32_t, kMemResource>> GraphicsAPIs;

    static constexpr const char* kDefaultVersion = "1.6.0";

    explicit BuildSettings(MemoryLabel label);
    ~BuildSettings() override;
    int GetClassID() const override { return kClassID; }

    // The run-time scene file names ("level%d") and the numeric version.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // "level%d" of the index; empty outside the scene list.
    const EngineString& GetLevelFileName(int index) const;
    // The build index of the first scene whose file name, or path without
    // its first folder, equals `name` ignoring ASCII case (both without the
    // extension); -1 when none does.
    int32_t GetSceneIndexByName(const char* name) const;
    // 16 zero bytes when absent.
    Hash128 GetRuntimeClassHash(int32_t classID) const;
    Hash128 GetScriptClassHash(const Hash128& scriptID) const;

    int GetSceneCount() const { return (int)m_Scenes.size(); }
    const StringArray& GetScenes() const { return m_Scenes; }
    const StringArray& GetLevelFileNames() const { return m_LevelFileNames; }
    const EngineString& GetVersion() const { return m_Version; }
    uint32_t GetNumericVersion() const { return m_NumericVersion; }
    const GraphicsAPIs& GetGraphicsAPIs() const { return m_GraphicsAPIs; }

    // What the builder fills in before writing.
    StringArray m_Scenes;
    StringArray m_PreloadedPlugins;
    bool m_Reserved[4];
    bool isEmbedded;
    bool m_Reserved5;
    bool hasShadows;
    bool hasSoftShadows;
    bool hasLocalLightShadows;
    bool m_Reserved9;
    bool enableDynamicBatching;
    bool isDebugBuild;
    bool usesOnMouseEvents;
    bool hasClusterRendering;
    EngineString m_Version;
    EngineString m_AuthToken;
    ClassHashes m_RuntimeClassHashes;
    ScriptHashes m_ScriptHashes;
    GraphicsAPIs m_GraphicsAPIs;

    // Stored form, version 2.
    DECLARE_OBJECT_SERIALIZE()

private:
    StringArray m_LevelFileNames;
    uint32_t m_NumericVersion;
};

BuildSettings& GetBuildSettings();
BuildSettings* GetBuildSettingsIfLoaded();

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Scenes, "scenes");
    transfer.Transfer(m_PreloadedPlugins, "preloadedPlugins");
    // The reserved bytes keep their place in the block; nothing reads them.
    transfer.Transfer(m_Reserved[0], "m_Reserved0");
    transfer.Transfer(m_Reserved[1], "m_Reserved1");
    transfer.Transfer(m_Reserved[2], "m_Reserved2");
    transfer.Transfer(m_Reserved[3], "m_Reserved3");
    transfer.Transfer(isEmbedded, "isEmbedded");
    transfer.Transfer(m_Reserved5, "m_Reserved5");
    transfer.Transfer(hasShadows, "hasShadows");
    transfer.Transfer(hasSoftShadows, "hasSoftShadows");
    transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(m_Reserved9, "m_Reserved9");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(hasClusterRendering, "hasClusterRendering");
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(m_AuthToken, "m_AuthToken");
    transfer.Transfer(m_RuntimeClassHashes, "runtimeClassHashes");
    transfer.Transfer(m_ScriptHashes, "scriptHashes");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
    if constexpr (TransferFunction::kIsReading)
    {
        // Look-ups search by lower bound: stored pairs out of order would
        // answer wrongly without a word.
        m_RuntimeClassHashes.Sort();
        m_ScriptHashes.Sort();
    }
}
