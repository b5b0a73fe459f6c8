/*
 * Interns keyword names in one process-wide map and turns blank-separated text into bit sets of
 * their indices. FromString passes each piece to Create, which makes the table on demand and adds
 * unknown names, so parsing a set can grow the table. Indices stay valid until CleanupTable; sets
 * built before it should not be mixed with a refilled table.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include <bit>
#include <cstring>
#include <map>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/TempAllocationHolder.h"

namespace
{
struct NameLess
{
    // Keys are pointers, so they must be ordered by their text rather than by address.
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
typedef std::map<const char*, int, NameLess, stl_allocator<std::pair<const char* const, int>, kMemShader>> KeywordMap;
KeywordMap* s_Keywords = nullptr;

// Position decides the index: in a new table SPOT gets 0 and ETC1_EXTERNAL_ALPHA gets 31, so
// reordering changes the bits.
const char* const kBuiltinKeywords[ShaderKeyword::kBuiltinKeywordCount] = {
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SHADOWS_OFF", "SHADOWS_DEPTH",
    "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE",
    "SHADOWS_SINGLE_CASCADE", "LIGHTMAP_OFF", "LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_COMBINED",
    "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON", "FOG_LINEAR", "FOG_EXP", "FOG_EXP2",
    "_EMISSION", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "HDR_LIGHT_PREPASS_ON", "ENABLE_LOD_FADE", "KEMRA_HDR_ON",
    "LOD_FADE_PERCENTAGE", "LOD_FADE_CROSSFADE", "ETC1_EXTERNAL_ALPHA",
};

RuntimeStatic<ShaderPassContext> s_PassContext(kMemShader, 16, "Shaders", "ShaderPassContext", kRuntimeStaticCreateManually);
}

namespace ShaderKeyword
{
void InitializeTable()
{
    if (s_Keywords != nullptr)
        return;
    // The pointer must be set before the loop, because Create calls back here while it is null.
    s_Keywords = KEMRA_NEW(KeywordMap, kMemShader)();
    for (const char* keyword : kBuiltinKeywords)
        Create(keyword);
}

void CleanupTable()
{
    if (s_Keywords == nullptr)
        return;
    // The map holds bare pointers and does not free the names, so they go first.
    for (auto& entry : *s_Keywords)
        KEMRA_FREE(kMemShader, const_cast<char*>(entry.first));
    KEMRA_DELETE(s_Keywords, kMemShader);
    s_Keywords = nullptr;
}

bool TableExists()
{
    return s_Keywords != nullptr;
}

int GetKeywordCount()
{
    return s_Keywords != nullptr ? int(s_Keywords->size()) : 0;
}

int Create(const char* name)
{
    if (s_Keywords == nullptr)
        InitializeTable();
    auto it = s_Keywords->find(name);
    if (it != s_Keywords->end())
        return it->second;
    // Entries are not removed singly, so the size is the next free index: the first name after the
    // built-ins gets 32.
    if (s_Keywords->size() < size_t(kMaxKeywords))
    {
        const size_t length = std::strlen(name);
        // The table needs its own copy, since FromString reuses its buffer for the next piece.
        char* copy = static_cast<char*>(KEMRA_MALLOC(kMemShader, length + 1));
        std::memcpy(copy, name, length + 1);
        const int index = int(s_Keywords->size());
        s_Keywords->emplace(copy, index);
        return index;
    }
    EngineString message = FormatString(
        "Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\nYou will have to delete some "
        "shaders or make them use less keywords.\nKeywords used in project now:",
        kMaxKeywords, name);
    for (const auto& entry : *s_Keywords)
        message.append(" ").append(entry.first);
    LogStringOnce(message.c_str(), kLogModeError);
    // Such a keyword shares the last valid bit rather than none.
    return kMaxKeywords - 1;
}
}

int ShaderKeywordSet::Count() const
{
    return std::popcount(words[0]) + std::popcount(words[1]) + std::popcount(words[2]) + std::popcount(words[3]);
}

ShaderKeywordSet ShaderKeywordSet::FromString(const char* text)
{
    ShaderKeywordSet set;
    if (text == nullptr)
        return set;
    const size_t length = std::strlen(text);
    // Short texts split on the stack, long ones in temporary memory.
    char stackPieces[2000];
    TempAllocationHolder holder;
    char* piece = stackPieces;
    // True from 1984 characters on; 1983 give 1999 / 16 = 124 and still fit the stack buffer with
    // their terminator.
    if ((length + 16) / 16 >= 125)
    {
        holder.Reset(KEMRA_MALLOC(kMemTempAlloc, length + 1));
        piece = static_cast<char*>(holder.Get());
    }
    const char* start = text;
    for (const char* at = text;; ++at)
    {
        // The terminating zero also ends a piece, so the last keyword needs no trailing blank.
        if (*at == ' ' || *at == '\0')
        {
            const size_t size = size_t(at - start);
            if (size != 0)
            {
                std::memcpy(piece, start, size);
                piece[size] = '\0';
                set.Enable(ShaderKeyword::Create(piece));
            }
            if (*at == '\0')
                break;
            start = at + 1;
        }
    }
    return set;
}

void ShaderPassContext::CopyFrom(const ShaderPassContext& other)
{
    value = other.value;
    keywords = other.keywords;
    properties.CopyFrom(other.properties);
}

ShaderPassContext& GetShaderPassContext()
{
    s_PassContext.Create();
    return *s_PassContext.Get();
}
