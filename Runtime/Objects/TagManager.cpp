/*
 * Keeps the tables of tags, layers and sorting layers and converts between names, numbers and
 * positions. Reset empties them and registers the built-in entries; the ApplyRead methods then add
 * what stored data holds, and the Collect methods gather names for writing. Tags live in two maps,
 * one for each direction, and in both the first registration wins. Sorting layers are looked up by
 * unique ID but valued by their position relative to the default layer.
 */
#include "Runtime/Objects/TagManager.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
const EngineString& EmptyString()
{
    static const EngineString s_Empty;
    return s_Empty;
}
}

// The tables start empty: until Reset has run, even "Untagged" answers -1.
TagManager::TagManager(MemoryLabel label)
    : GlobalGameManager(label), m_SortingLayers(), m_DefaultSortingLayer(0)
{
    m_TagNumbersByName = KEMRA_NEW(StringToInt, kMemResource)();
    m_TagNamesByNumber = KEMRA_NEW(IntToString, kMemResource)();
    m_LayerIndicesByName = KEMRA_NEW(StringToInt, kMemResource)();
}

TagManager::~TagManager()
{
    KEMRA_DELETE(m_TagNumbersByName, kMemResource);
    KEMRA_DELETE(m_TagNamesByNumber, kMemResource);
    KEMRA_DELETE(m_LayerIndicesByName, kMemResource);
}

void TagManager::Reset()
{
    Super::Reset();
    m_TagNumbersByName->clear();
    m_TagNamesByNumber->clear();
    m_LayerIndicesByName->clear();
    // The maps and these names must be empty before the registrations below, which never replace
    // an entry: a leftover layer name would survive and log "already registered".
    for (EngineString& name : m_LayerNames)
        name.clear();

    m_SortingLayers.clear();
    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    // A default-constructed entry has ID 1, so the default layer's 0 must be set by hand.
    defaultLayer.uniqueID = 0;
    m_SortingLayers.push_back(defaultLayer);
    m_DefaultSortingLayer = 0;

    RegisterDefaultTag(0, "Untagged");
    RegisterDefaultTag(1, "Respawn");
    RegisterDefaultTag(2, "Finish");
    RegisterDefaultTag(3, "EditorOnly");
    RegisterDefaultTag(5, "MainCamera");
    RegisterDefaultTag(7, "GameController");
    RegisterDefaultTag(6, "Player");

    RegisterDefaultLayer(0, "Default");
    RegisterDefaultLayer(1, "TransparentFX");
    RegisterDefaultLayer(2, "Ignore Raycast");
    RegisterDefaultLayer(4, "Water");
    RegisterDefaultLayer(5, "UI");
}

// The two inserts are independent, so a repeated name still gets its number. If a user tag 20000
// is called "Player", TagToString(20000) answers "Player", while StringToTag("Player") keeps
// answering the built-in 6. Collisions are only logged.
void TagManager::RegisterDefaultTag(int tag, const EngineString& key)
{
    if (!m_TagNumbersByName->insert(std::make_pair(key, (int32_t)tag)).second && !key.empty())
    {
        EngineString message = "Default GameObject Tag: " + key + " already registered";
        LogString(message.c_str(), 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
    }
    if (!m_TagNamesByNumber->insert(std::make_pair((int32_t)tag, key)).second)
    {
        EngineString message = "Default GameObject Tag for name: " + key + " already registered";
        LogString(message.c_str(), 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
    }
}

void TagManager::RegisterDefaultLayer(int layer, const EngineString& key)
{
    if (layer < 0 || layer >= kLayerCount)
    {
        LogString("Layer index out of bounds", 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    // Unnamed layers share the empty key, so its repeats are not logged.
    if (!m_LayerIndicesByName->insert(std::make_pair(key, (int32_t)layer)).second && !key.empty())
    {
        EngineString message = "Default GameObject BitMask: " + key + " already registered";
        LogString(message.c_str(), 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
    }
    if (!m_LayerNames[layer].empty())
    {
        EngineString message = "Default GameObject BitMask for name: " + key + " already registered";
        LogString(message.c_str(), 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
        return;
    }
    m_LayerNames[layer] = key;
}

int TagManager::StringToTag(const char* name) const
{
    StringToInt::const_iterator found = m_TagNumbersByName->find(EngineString(name != nullptr ? name : ""));
    return found != m_TagNumbersByName->end() ? found->second : -1;
}

// The reference points into the map's node: later registrations leave it valid, Reset does not.
const EngineString& TagManager::TagToString(int tag) const
{
    IntToString::const_iterator found = m_TagNamesByNumber->find(tag);
    return found != m_TagNamesByNumber->end() ? found->second : EmptyString();
}

const EngineString& TagManager::LayerToString(int layer) const
{
    if (layer < 0 || layer >= kLayerCount)
    {
        LogString("Layer index out of bounds", 0, __FILE__, __LINE__, kLogModeError);
        return EmptyString();
    }
    return m_LayerNames[layer];
}

// The value is the layer's distance from the default one, negative for layers ahead of it. With
// IDs 7, 0, 9 in order the default index is 1, so ID 7 gives 0 - 1 = -1 and ID 9 gives 2 - 1 = 1.
// An unknown ID gives 0, the same as the default layer.
int TagManager::GetSortingLayerValueFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return (int)i - m_DefaultSortingLayer;
    }
    return 0;
}

void TagManager::EnsureDefaultSortingLayer()
{
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.uniqueID == 0)
            return;
    }
    SortingLayerEntry defaultLayer;
    defaultLayer.name = "Default";
    defaultLayer.uniqueID = 0;
    // Inserting at the front shifts the other layers up by one, so they all sort after the
    // default. When an ID 0 entry already exists, the method returns above without touching the
    // index; ApplyReadSortingLayers finds it.
    m_SortingLayers.insert(m_SortingLayers.begin(), defaultLayer);
    m_DefaultSortingLayer = 0;
}

void TagManager::ApplyReadTags(const StringArray& tags)
{
    int next = kFirstUserTag;
    for (const EngineString& name : tags)
    {
        // An empty name uses up no number: "A", "", "B" become A = 20000 and B = 20001.
        if (name.empty())
            continue;
        if (next > kLastTagNumber)
        {
            // A game object keeps its tag in 16 bits: a larger number would
            // alias another tag.
            LogError(FormatString("Too many tags: '%s' and the tags after it are not registered; tag numbers end at %d",
                name.c_str(), kLastTagNumber));
            return;
        }
        RegisterDefaultTag(next, name);
        ++next;
    }
}

void TagManager::ApplyReadLayers(const StringArray& layers)
{
    // A list longer than 32 is cut off, and a shorter one leaves the remaining layers as they
    // were.
    const size_t count = std::min(layers.size(), (size_t)kLayerCount);
    for (size_t i = kFirstUserLayer; i < count; ++i)
        RegisterDefaultLayer((int)i, layers[i]);
}

void TagManager::ApplyReadSortingLayers()
{
    EnsureDefaultSortingLayer();
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == 0)
        {
            m_DefaultSortingLayer = (int32_t)i;
            break;
        }
    }
}

// The map is ordered by number, so lower_bound skips the built-in tags. Only names are returned,
// so gaps close on the next read: tags 20000 and 20005 come back as 20000 and 20001.
TagManager::StringArray TagManager::CollectWrittenTags() const
{
    StringArray tags;
    for (IntToString::const_iterator it = m_TagNamesByNumber->lower_bound(kFirstUserTag);
         it != m_TagNamesByNumber->end() && it->first <= kLastStoredUserTag; ++it)
        tags.push_back(it->second);
    return tags;
}

// Unnamed layers are included, because a name's position in the list is its layer number.
TagManager::StringArray TagManager::CollectLayerNames() const
{
    StringArray layers;
    layers.reserve(kLayerCount);
    for (const EngineString& name : m_LayerNames)
        layers.push_back(name);
    return layers;
}

const char* TagManager::GetVersion1LayerFieldName(int layer)
{
    // Filled once, on the first call. The longest name, "Builtin Layer 7", takes 16 bytes with its
    // terminator and fits the 20.
    static const struct Names
    {
        char text[kLayerCount][20];
        Names()
        {
            for (int i = 0; i < kLayerCount; ++i)
                snprintf(text[i], sizeof(text[i]), i < kFirstUserLayer ? "Builtin Layer %d" : "User Layer %d", i);
        }
    } s_Names;
    return layer >= 0 && layer < kLayerCount ? s_Names.text[layer] : "";
}

// The context must already hold a tag manager, as the pointer is dereferenced directly.
TagManager& GetTagManager()
{
    return *static_cast<TagManager*>(GetManagerFromContext(kTagManager));
}

IMPLEMENT_OBJECT_SERIALIZE(TagManager)
