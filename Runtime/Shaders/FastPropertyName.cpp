/*
 * Interns shader property names as integers and keeps a separate table of tag ids. Init looks a
 * name up under the mutex, or queues it while there is no table; InitializeShaderPropertyNames
 * creates the table and replays the queue through Intern. GetName goes back from value to text, by
 * the top two bits for built-ins and through s_NameList for the rest. The generation counter moves
 * with the table's creation and destruction, so a cache can check itself without the lock.
 */
#include "Runtime/Shaders/FastPropertyName.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/CRC32.h"
#include "Runtime/Core/Mutex.h"
#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

namespace
{
struct NameLessNoCase
{
    bool operator()(const char* a, const char* b) const { return StrICmp(a, b) < 0; }
};

// Name text (a copy the map owns) to value, built-in names included; the
// ordinary names' texts by number. Hashed: scripts look names up on every
// call by name, and an ordered map's comparisons were most of that call.
typedef std::unordered_map<std::string_view, int32_t, std::hash<std::string_view>, std::equal_to<std::string_view>,
    stl_allocator<std::pair<const std::string_view, int32_t>, kMemShader>>
    NameMap;
typedef dynamic_array<const char*> NameList;
NameMap* s_NameMap = nullptr;
// Holds the same pointers as the map's keys without owning them; a name's position is its number.
NameList* s_NameList = nullptr;
// Raised when the table is made and when it is freed.
std::atomic<uint32_t> s_Generation{0};

struct QueuedName
{
    // The replay writes through this pointer, so the property must still be at the same address
    // then.
    FastPropertyName* property;
    const char* name;
};
typedef std::vector<QueuedName, stl_allocator<QueuedName, kMemShader>> NameQueue;
NameQueue* s_Queue = nullptr;

typedef std::map<const char*, int, NameLessNoCase, stl_allocator<std::pair<const char* const, int>, kMemShader>> TagMap;
// None of the tag functions takes the name mutex, so their callers must keep them from
// overlapping.
TagMap* s_Tags = nullptr;

// Guards the name table, the queue and the table's life. Recursive: the
// replay of the queue interns under it.
Mutex& GetNameMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

const char* CopyName(const char* name)
{
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(KEMRA_MALLOC(kMemShader, length + 1));
    std::memcpy(copy, name, length + 1);
    return copy;
}

// Interns `name` into the existing table. Under the mutex.
int32_t Intern(const char* name)
{
    auto it = s_NameMap->find(name);
    if (it != s_NameMap->end())
        return it->second;
    // The map's key is a view of this copy, so a built-in name needs one too, though it gets no
    // place in s_NameList.
    const char* copy = CopyName(name);
    int builtin = -1;
    int32_t value;
    // The kind goes into the top two bits: built-in matrix 2 becomes 0x80000002, which is negative
    // as an int32_t.
    if (FindBuiltinVectorParam(name, builtin))
        value = int32_t(uint32_t(builtin) | FastPropertyName::kBuiltinVector);
    else if (FindBuiltinMatrixParam(name, builtin))
        value = int32_t(uint32_t(builtin) | FastPropertyName::kBuiltinMatrix);
    else if (FindBuiltinTexParam(name, builtin))
        value = int32_t(uint32_t(builtin) | FastPropertyName::kBuiltinTexture);
    else
    {
        // The size before the push is the new position: with two ordinary names stored, the next
        // gets 2. Built-ins use up no numbers.
        value = int32_t(s_NameList->size());
        s_NameList->push_back(copy);
    }
    s_NameMap->emplace(std::string_view(copy), value);
    return value;
}

void InitializePropertyNamesCallback(void*)
{
    InitializeShaderPropertyNames();
}

void CleanupPropertyNamesCallback(void*)
{
    CleanupShaderPropertyNames();
}

// The table exists from runtime initialisation to its clean-up; names that
// static initialisers intern before then wait in the queue.
RegisterRuntimeInitializeAndCleanup s_PropertyNamesRecord(InitializePropertyNamesCallback, CleanupPropertyNamesCallback);
}

void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
        name = "";
    MutexAutoLock lock(GetNameMutex());
    if (s_NameMap == nullptr)
    {
        if (s_Queue == nullptr)
            s_Queue = KEMRA_NEW(NameQueue, kMemShader)();
        s_Queue->push_back(QueuedName{this, name});
        return;
    }
    index = Intern(name);
}

const char* FastPropertyName::GetName() const
{
    const uint32_t value = uint32_t(index);
    // -1 has both top bits set, so without this test it would enter the texture case below.
    if (index == -1)
        return "<noninit>";
    // For example, 0x40000005 splits into the vector kind and slot 5.
    const uint32_t slot = value & ~kBuiltinMask;
    switch (value & kBuiltinMask)
    {
    case kBuiltinMatrix: return slot < kBuiltinMatrixParamCount ? GetBuiltinMatrixParamName(int(slot)) : "<noninit>";
    case kBuiltinTexture: return slot < kBuiltinTexParamCount ? GetBuiltinTexParamName(int(slot)) : "<noninit>";
    case kBuiltinVector: return slot < kBuiltinVectorParamCount ? GetBuiltinVectorParamName(int(slot)) : "<noninit>";
    default: break;
    }
    MutexAutoLock lock(GetNameMutex());
    if (s_NameList == nullptr || size_t(index) >= s_NameList->size())
        return "<noninit>";
    // The copies live until the table goes, so the text outlives the lock.
    return (*s_NameList)[size_t(index)];
}

int FastPropertyName::IDFromName(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

int FastPropertyName::FindByHash(uint32_t hash)
{
    MutexAutoLock lock(GetNameMutex());
    if (s_NameMap == nullptr)
        return -1;
    // Of several names with the hash, the last in name order.
    int found = -1;
    std::string_view foundName;
    for (const auto& entry : *s_NameMap)
    {
        // A hash map's iteration order is unspecified, so comparing the names makes the answer
        // independent of it. The key's data() works as a C string because each copy keeps its
        // terminator.
        if (ComputePropertyNameHash(entry.first.data()) == hash && (found == -1 || entry.first > foundName))
        {
            found = entry.second;
            foundName = entry.first;
        }
    }
    return found;
}

uint32_t ComputePropertyNameHash(const char* name)
{
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    // The mask clears the top four bits: 0xABCDEF12 becomes 0x0BCDEF12. A null name counts as zero
    // bytes.
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), name, length)) & 0x0FFFFFFFu;
}

void InitializeShaderPropertyNames()
{
    MutexAutoLock lock(GetNameMutex());
    BuiltinShaderParams::InitializeNameMaps();
    // A repeated call keeps the existing table, its numbers and its generation.
    if (s_NameMap == nullptr)
    {
        s_NameMap = KEMRA_NEW(NameMap, kMemShader)();
        s_NameList = KEMRA_NEW(NameList, kMemShader)(kMemShader);
        s_Generation.fetch_add(1, std::memory_order_release);
    }
    if (s_Queue == nullptr)
        return;
    NameQueue* queue = s_Queue;
    s_Queue = nullptr;
    // Queue order decides the numbers: three ordinary names "a", "b", "a" replayed into an empty
    // table get 0, 1, 0.
    for (const QueuedName& queued : *queue)
        queued.property->index = Intern(queued.name);
    KEMRA_DELETE(queue, kMemShader);
}

void CleanupShaderPropertyNames()
{
    MutexAutoLock lock(GetNameMutex());
    if (s_NameMap != nullptr)
    {
        // The text is freed through the map alone, because it also holds the built-in names and
        // s_NameList repeats its pointers. After this loop the map may only be destroyed, not
        // searched.
        for (auto& entry : *s_NameMap)
            KEMRA_FREE(kMemShader, const_cast<char*>(entry.first.data()));
        // The first table took the counter to 1 and freeing it gives 2. A clean-up that finds no
        // table must not count, or the parity would flip.
        s_Generation.fetch_add(1, std::memory_order_release);
    }
    KEMRA_DELETE(s_NameMap, kMemShader);
    s_NameMap = nullptr;
    KEMRA_DELETE(s_NameList, kMemShader);
    s_NameList = nullptr;
    KEMRA_DELETE(s_Queue, kMemShader);
    s_Queue = nullptr;
    BuiltinShaderParams::CleanupNameMaps();
}

uint32_t GetShaderPropertyNamesGeneration()
{
    return s_Generation.load(std::memory_order_acquire);
}

bool ShaderPropertyNamesExist()
{
    MutexAutoLock lock(GetNameMutex());
    return s_NameMap != nullptr;
}

int GetQueuedShaderPropertyNameCount()
{
    MutexAutoLock lock(GetNameMutex());
    return s_Queue == nullptr ? 0 : int(s_Queue->size());
}

int GetShaderTagID(const char* name)
{
    if (name == nullptr)
        name = "";
    if (s_Tags == nullptr)
        s_Tags = KEMRA_NEW(TagMap, kMemShader)();
    auto it = s_Tags->find(name);
    // The first spelling stays: once "LIGHTMODE" is stored, "LightMode" finds the same entry and
    // adds nothing.
    if (it != s_Tags->end())
        return it->second;
    // Tags are removed only all together, so the size is the next unused id.
    const int id = int(s_Tags->size());
    s_Tags->emplace(CopyName(name), id);
    return id;
}

const char* GetShaderTagName(int id)
{
    if (s_Tags != nullptr)
    {
        // The map is ordered by name, so finding an id takes a scan. The returned text lives until
        // CleanupShaderTags.
        for (const auto& entry : *s_Tags)
        {
            if (entry.second == id)
                return entry.first;
        }
    }
    return "<unknown tag>";
}

void RegisterFixedShaderTags()
{
    static const char* const kFixedTags[] = {
        "LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex", "VertexLM", "VertexLMRGBM", "true", "QUEUE",
        "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT",
    };
    // Ids match array positions only when the map starts empty, where "QUEUE" gets 7; a tag
    // already present keeps its old id.
    for (const char* tag : kFixedTags)
        GetShaderTagID(tag);
}

void CleanupShaderTags()
{
    if (s_Tags == nullptr)
        return;
    // Each key is a copy made by CopyName that the map does not free itself.
    for (auto& entry : *s_Tags)
        KEMRA_FREE(kMemShader, const_cast<char*>(entry.first));
    KEMRA_DELETE(s_Tags, kMemShader);
    s_Tags = nullptr;
}
