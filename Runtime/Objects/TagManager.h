#pragma once

#include <cstdint>
#include <map>
#include <type_traits>
#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// One sorting layer. A default-constructed entry (as a vector grown while
// reading makes) has an empty name and ID 1; ID 0 is the default layer.
struct SortingLayerEntry
{
    EngineString name;
    uint32_t uniqueID = 1;
    // Kept false; neither read nor stored.
    bool locked = false;

    DECLARE_SERIALIZE(SortingLayerEntry)
};

// The project's tag names, the 32 layer names and the ordered sorting layers.
// Game objects store only a 16-bit tag number, so tag numbers stop at 65535.
// Tags 0-7 and layers 0-7 are built in; user tags read from data are numbered
// from 20000, and only 20000-30000 are stored back.
//
// Thread safety: main thread only.
class TagManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 78;
    static constexpr bool kIsAbstract = false;
    typedef GlobalGameManager Super;
    static const char* GetClassStringStatic() { return "TagManager"; }

    static constexpr int kLayerCount = 32;
    static constexpr int kFirstUserLayer = 8;
    static constexpr int kFirstUserTag = 20000;
    static constexpr int kLastStoredUserTag = 30000;
    // The largest number a game object's 16-bit tag can hold.
    static constexpr int kLastTagNumber = 65535;

    typedef std::map<EngineString, int32_t, std::less<EngineString>,
        stl_allocator<std::pair<const EngineString, int32_t>, kMemResource>> StringToInt;
    typedef std::map<int32_t, EngineString, std::less<int32_t>,
        stl_allocator<std::pair<const int32_t, EngineString>, kMemResource>> IntToString;
    typedef std::vector<SortingLayerEntry, stl_allocator<SortingLayerEntry, kMemResource>> SortingLayers;
    typedef std::vector<EngineString, stl_allocator<EngineString, kMemString>> StringArray;

    explicit TagManager(MemoryLabel label);
    ~TagManager() override;
    int GetClassID() const override { return kClassID; }
    int GetClassFlag() const override { return 1; }

    // Empties the tables, then the built-in tags, layers and "Default" sorting layer.
    void Reset() override;

    void RegisterDefaultTag(int tag, const char* name) { RegisterDefaultTag(tag, EngineString(name != nullptr ? name : "")); }
    void RegisterDefaultLayer(int layer, const char* name) { RegisterDefaultLayer(layer, EngineString(name != nullptr ? name : "")); }
    // The whole string is the name, embedded zero bytes included, so a name
    // read from data is stored back exactly as read.
    void RegisterDefaultTag(int tag, const EngineString& name);
    void RegisterDefaultLayer(int layer, const EngineString& name);
    // -1 for a name that is not registered.
    int StringToTag(const char* name) const;
    // The process-wide empty string for a number that is not registered.
    const EngineString& TagToString(int tag) const;
    // Outside 0-31: "Layer index out of bounds" and the empty string.
    const EngineString& LayerToString(int layer) const;
    int GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const;
    void EnsureDefaultSortingLayer();

    const SortingLayers& GetSortingLayers() const { return m_SortingLayers; }
    int GetDefaultSortingLayer() const { return m_DefaultSortingLayer; }

    // The read half of the stored form, after Reset. Tags: each non-empty name
    // takes the next number from 20000; past 65535 they are refused with one
    // logged error naming the first. Layers: entries 8-31 of the stored list.
    // Sorting layers: a default ensured and the default index found.
    void ApplyReadTags(const StringArray& tags);
    void ApplyReadLayers(const StringArray& layers);
    void ApplyReadSortingLayers();
    // The stored names: user tags 20000-30000 in number order, and the 32 layers.
    StringArray CollectWrittenTags() const;
    StringArray CollectLayerNames() const;
    // The field names of the 32 separate layer strings that version 1 data
    // stored: "Builtin Layer 0"-"Builtin Layer 7", then "User Layer 8"-"User
    // Layer 31". Constant for the life of the process, as the type-tree reader
    // needs of the names handed to it.
    static const char* GetVersion1LayerFieldName(int layer);

    // Stored form, version 2: "tags", "layers" (both 0x800), "m_SortingLayers".
    // Every reader starts with Reset.
    DECLARE_OBJECT_SERIALIZE()

private:
    StringToInt* m_TagNumbersByName;
    IntToString* m_TagNamesByNumber;
    StringToInt* m_LayerIndicesByName;
    EngineString m_LayerNames[kLayerCount];
    SortingLayers m_SortingLayers;
    int32_t m_DefaultSortingLayer;
};

TagManager& GetTagManager();

template<class TransferFunction>
void SortingLayerEntry::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Align();
    transfer.Transfer(uniqueID, "uniqueID");
    transfer.Align();
}

template<class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if constexpr (TransferFunction::kIsReading)
    {
        Reset();
        StringArray tags;
        transfer.Transfer(tags, "tags", 0x800);
        ApplyReadTags(tags);
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
        {
            // Only stored trees carry an older version: version 1 kept each
            // layer name in a field of its own. Built-in entries are never
            // taken from data, and an absent field leaves its layer alone.
            if (transfer.IsOldVersion(1))
            {
                for (int i = 0; i < kLayerCount; ++i)
                {
                    EngineString name = m_LayerNames[i];
                    transfer.Transfer(name, GetVersion1LayerFieldName(i));
                    if (transfer.DidReadLastProperty() && i >= kFirstUserLayer)
                        RegisterDefaultLayer(i, name);
                }
            }
            else
            {
                StringArray layers = CollectLayerNames();
                transfer.Transfer(layers, "layers", 0x800);
                ApplyReadLayers(layers);
            }
        }
        else
        {
            StringArray layers = CollectLayerNames();
            transfer.Transfer(layers, "layers", 0x800);
            ApplyReadLayers(layers);
        }
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
        ApplyReadSortingLayers();
    }
    else
    {
        StringArray tags = CollectWrittenTags();
        transfer.Transfer(tags, "tags", 0x800);
        StringArray layers = CollectLayerNames();
        transfer.Transfer(layers, "layers", 0x800);
        transfer.Transfer(m_SortingLayers, "m_SortingLayers");
    }
}
