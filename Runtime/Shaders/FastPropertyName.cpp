#include "Runtime/Shaders/FastPropertyName.h"

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Core/RuntimeInitialize.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"

namespace
{
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

// Name text (a copy the map owns) to index, and the same texts by index.
typedef std::map<const char*, int, NameLess, stl_allocator<std::pair<const char* const, int>, kMemShader>> NameMap;
typedef dynamic_array<const char*> NameList;
NameMap* s_NameMap = nullptr;
NameList* s_NameList = nullptr;

struct QueuedName
{
    FastPropertyName* property;
    const char* name;
};
std::vector<QueuedName, stl_allocator<QueuedName, kMemShader>>* s_Queue = nullptr;

const char* CopyName(const char* name)
{
    const size_t length = strlen(name);
    char* copy = static_cast<char*>(KEMRA_MALLOC(kMemShader, length + 1));
    memcpy(copy, name, length + 1);
    return copy;
}

int32_t Intern(const char* name)
{
    int builtin = BuiltinShaderParams::FindVectorParam(name);
    if (builtin >= 0)
        return (int32_t)((uint32_t)builtin | FastPropertyName::kBuiltinVector);
    builtin = BuiltinShaderParams::FindMatrixParam(name);
    if (builtin >= 0)
        return (int32_t)((uint32_t)builtin | FastPropertyName::kBuiltinMatrix);
    builtin = BuiltinShaderParams::FindTextureParam(name);
    if (builtin >= 0)
        return (int32_t)((uint32_t)builtin | FastPropertyName::kBuiltinTexture);
    auto it = s_NameMap->find(name);
    if (it != s_NameMap->end())
        return it->second;
    const int index = (int)s_NameList->size();
    const char* copy = CopyName(name);
    s_NameMap->emplace(copy, index);
    s_NameList->push_back(copy);
    return index;
}

void InitializePropertyNamesCallback(void*)
{
    InitializeShaderPropertyNames();
}

void CleanupPropertyNamesCallback(void*)
{
    CleanupShaderPropertyNames();
}

// The tables exist from runtime initialisation to its clean-up; names that
// static initialisers intern before then wait in the queue.
RegisterRuntimeInitializeAndCleanup s_PropertyNamesRecord(InitializePropertyNamesCallback, CleanupPropertyNamesCallback);
}

void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
        name = "";
    if (s_NameMap == nullptr)
    {
        if (s_Queue == nullptr)
            s_Queue = KEMRA_NEW(std::remove_pointer_t<decltype(s_Queue)>, kMemShader)();
        s_Queue->push_back(QueuedName{this, name});
        return;
    }
    index = Intern(name);
}

const char* FastPropertyName::GetName() const
{
    if (s_NameList == nullptr || index < 0 || (size_t)index >= s_NameList->size())
        return "";
    return (*s_NameList)[(size_t)index];
}

void InitializeShaderPropertyNames()
{
    BuiltinShaderParams::InitializeNameMaps();
    if (s_NameMap == nullptr)
    {
        s_NameMap = KEMRA_NEW(NameMap, kMemShader)();
        s_NameList = KEMRA_NEW(NameList, kMemDynamicArray)(kMemDynamicArray);
    }
    if (s_Queue == nullptr)
        return;
    for (const QueuedName& queued : *s_Queue)
        queued.property->Init(queued.name);
    KEMRA_DELETE(s_Queue, kMemShader);
    s_Queue = nullptr;
}

void CleanupShaderPropertyNames()
{
    if (s_NameMap != nullptr)
    {
        for (auto& entry : *s_NameMap)
            KEMRA_FREE(kMemShader, const_cast<char*>(entry.first));
    }
    KEMRA_DELETE(s_NameMap, kMemShader);
    s_NameMap = nullptr;
    KEMRA_DELETE(s_NameList, kMemDynamicArray);
    s_NameList = nullptr;
    KEMRA_DELETE(s_Queue, kMemShader);
    s_Queue = nullptr;
    BuiltinShaderParams::CleanupNameMaps();
}

bool ShaderPropertyNamesExist()
{
    return s_NameMap != nullptr;
}

int GetQueuedShaderPropertyNameCount()
{
    return s_Queue == nullptr ? 0 : (int)s_Queue->size();
}
