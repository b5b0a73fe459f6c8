#include "Runtime/Shaders/FastPropertyName.h"

#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Shaders/BuiltinShaderParams.h"

namespace
{
struct NameLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

struct PropertyNameTables
{
    std::map<const char*, int, NameLess, stl_allocator<std::pair<const char* const, int>, kMemShader>> byName;
    std::vector<const char*, stl_allocator<const char*, kMemShader>> byIndex;
};

PropertyNameTables* s_Tables = nullptr;
struct QueuedName
{
    FastPropertyName* property;
    const char* name;
};
std::vector<QueuedName, stl_allocator<QueuedName, kMemShader>>* s_Queue = nullptr;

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
    auto it = s_Tables->byName.find(name);
    if (it != s_Tables->byName.end())
        return it->second;
    int index = (int)s_Tables->byIndex.size();
    s_Tables->byName.emplace(name, index);
    s_Tables->byIndex.push_back(name);
    return index;
}
}

void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
        name = "";
    if (s_Tables == nullptr)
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
    if (s_Tables == nullptr || index < 0 || (size_t)index >= s_Tables->byIndex.size())
        return "";
    return s_Tables->byIndex[(size_t)index];
}

void InitializeShaderPropertyNames()
{
    if (s_Tables == nullptr)
        s_Tables = KEMRA_NEW(PropertyNameTables, kMemShader)();
    if (s_Queue == nullptr)
        return;
    for (const QueuedName& queued : *s_Queue)
        queued.property->index = Intern(queued.name);
    KEMRA_DELETE(s_Queue, kMemShader);
    s_Queue = nullptr;
}

void CleanupShaderPropertyNames()
{
    KEMRA_DELETE(s_Tables, kMemShader);
    s_Tables = nullptr;
    KEMRA_DELETE(s_Queue, kMemShader);
    s_Queue = nullptr;
}

bool ShaderPropertyNamesExist()
{
    return s_Tables != nullptr;
}

int GetQueuedShaderPropertyNameCount()
{
    return s_Queue == nullptr ? 0 : (int)s_Queue->size();
}
