/*
 * Turns a built-in parameter's name into its position in one of three borrowed arrays.
 * SetParamNames fills s_Lists, InitializeNameMaps builds one map per list, and the Find functions
 * search them until CleanupNameMaps deletes the maps. SetParamNames and the Find functions must
 * agree on the list order: vectors, matrices, textures.
 */
#include "Runtime/Shaders/BuiltinShaderParams.h"

#include <cstring>
#include <map>

#include "Runtime/Core/STLAllocator.h"

namespace
{
struct NameLess
{
    // Compares text rather than pointers, so a name in the caller's own buffer still matches.
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};
typedef std::map<const char*, int, NameLess, stl_allocator<std::pair<const char* const, int>, kMemShader>> NameMap;

struct ParamList
{
    const char* const* names = nullptr;
    int count = 0;
    NameMap* map = nullptr;
};
ParamList s_Lists[3];

int Find(const ParamList& list, const char* name)
{
    if (list.map == nullptr || name == nullptr)
        return -1;
    auto it = list.map->find(name);
    return it == list.map->end() ? -1 : it->second;
}
}

namespace BuiltinShaderParams
{
void SetParamNames(const char* const* vectors, int vectorCount, const char* const* matrices, int matrixCount,
    const char* const* textures, int textureCount)
{
    s_Lists[0].names = vectors;
    s_Lists[0].count = vectorCount;
    s_Lists[1].names = matrices;
    s_Lists[1].count = matrixCount;
    s_Lists[2].names = textures;
    s_Lists[2].count = textureCount;
}

void InitializeNameMaps()
{
    for (ParamList& list : s_Lists)
    {
        // A map already built is kept, so arrays installed later take effect only after
        // CleanupNameMaps and another call here.
        if (list.map != nullptr)
            continue;
        list.map = KEMRA_NEW(NameMap, kMemShader)();
        for (int i = 0; i < list.count; ++i)
            list.map->emplace(list.names[i], i);
    }
}

void CleanupNameMaps()
{
    for (ParamList& list : s_Lists)
    {
        KEMRA_DELETE(list.map, kMemShader);
        list.map = nullptr;
    }
}

int FindVectorParam(const char* name)
{
    return Find(s_Lists[0], name);
}

int FindMatrixParam(const char* name)
{
    return Find(s_Lists[1], name);
}

int FindTextureParam(const char* name)
{
    return Find(s_Lists[2], name);
}
}
