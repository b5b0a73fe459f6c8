/*
 * Turns a wanted keyword set into one compiled variant of a stage, creating that variant's GPU
 * program only when it is first chosen. A request the cache can't answer reaches ChooseSubProgram,
 * which scores the variants, readies the winner and remembers it. Keyword sets that fail on the
 * device are collected and skipped by later searches. m_SubPrograms and m_KeywordSets run in
 * parallel and must change together.
 */
#include "Runtime/Shaders/TesslarProgram.h"

#include <algorithm>
#include <climits>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/MetalProgramLayout.h"
#include "Runtime/Shaders/ShaderTextParser.h"
#include "Runtime/Shaders/Tesslar.h"

namespace
{
// dense_hash_map marks free slots with this key, so no wanted set may equal it.
const ShaderKeywordSet kEmptyCacheKey = {{0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0}};
constexpr uint32_t kShadowKeywordMask = 0x1C0u;

// On the null renderer, lack of support is no reason to drop a variant; it is kept, chosen and
// cached.
bool DeviceRejectsVariants()
{
    return GetGfxDevice().GetRenderer() != kGfxRendererNull;
}

int Popcount(uint32_t value)
{
    return __builtin_popcount(value);
}
}

namespace Tesslar
{
void AddKeywordSetOnce(dynamic_array<ShaderKeywordSet>& sets, const ShaderKeywordSet& set)
{
    if (std::find(sets.begin(), sets.end(), set) == sets.end())
        sets.push_back(set);
}

SubProgram::SubProgram(int programType, const uint8_t* code, size_t size, ShaderPropertyNameSet* propertyNames)
    : m_GpuProgram(nullptr), m_ProgramType(programType), m_Code(kMemShader), m_Name(GetParseShaderName()),
      m_PropertyNames(propertyNames)
{
    if (size > 0)
        m_Code.assign(code, code + size);
}

SubProgram::~SubProgram()
{
    if (m_GpuProgram != nullptr)
        GetGfxDevice().ReleaseGpuProgram(m_GpuProgram);
}

bool SubProgram::HasSupportedGpuProgram() const
{
    return m_GpuProgram != nullptr && m_GpuProgram->IsSupported();
}

void SubProgram::EnsureGpuProgram()
{
    if (m_GpuProgram != nullptr)
        return;
    CreateGpuProgramOutput output;
    output.propertyNames = m_PropertyNames;
    output.shaderName = m_Name.c_str();
    m_GpuProgram = CreateGpuProgramForType(m_ProgramType, m_Code.data(), m_Code.size(), output);
    if (m_GpuProgram != nullptr && m_GpuProgram->IsSupported())
        GetGfxDevice().SetGpuProgramName(m_GpuProgram, m_Name.c_str());
    if (output.params != nullptr)
        m_Params.AssignParams(*output.params);
    if (output.channels != nullptr)
        m_Channels = *output.channels;
    HandOverMetalProgramLayout(m_GpuProgram, m_Params);
    // When no program was created, the code and name stay, so the next call can try again.
    if (m_GpuProgram != nullptr)
    {
        // The device holds what it needs of the code from here on.
        m_Code.clear_dealloc();
        m_Name.clear();
        m_Name.shrink_to_fit();
    }
}

Program::Program(int expectedVariants, int stage)
    : m_SubPrograms(kMemShader), m_KeywordSets(kMemShader), m_GpuProgramID(-1), m_Stage(stage),
      m_UnsupportedKeywordSets(kMemShader), m_Valid(false), m_UsesShadowKeywords(false)
{
    m_SubPrograms.reserve(size_t(std::max(expectedVariants, 0)));
    m_KeywordSets.reserve(size_t(std::max(expectedVariants, 0)));
    m_VariantCache.set_empty_key(kEmptyCacheKey);
}

Program::~Program()
{
    for (SubProgram* sub : m_SubPrograms)
        KEMRA_DELETE(sub, kMemShader);
}

// Only a variant whose GPU program already exists can be turned away here; the others are judged
// when first chosen. The cache is not cleared, so sets already answered keep their old answer.
void Program::AddSubProgram(SubProgram* sub)
{
    m_Valid = true;
    if (sub->GetGpuProgram() != nullptr && !sub->GetGpuProgram()->IsSupported() && DeviceRejectsVariants())
    {
        AddKeywordSetOnce(m_UnsupportedKeywordSets, sub->GetKeywords());
        KEMRA_DELETE(sub, kMemShader);
        return;
    }
    m_SubPrograms.push_back(sub);
    m_KeywordSets.push_back(sub->GetKeywords());
}

int Program::FindBestSubProgramIndex(const ShaderKeywordSet& wanted, const KeywordSets& excluded) const
{
    int best = -1;
    int bestScore = INT_MIN;
    for (size_t i = 0; i < m_KeywordSets.size(); ++i)
    {
        const ShaderKeywordSet& k = m_KeywordSets[i];
        int score = 0;
        // Wanting {A, B}, a variant {A} scores 1, one without keywords 0, and {A, B, C} 2 - 16 =
        // -14, so {A} wins. Starting from INT_MIN lets a negative score win when nothing better is
        // left.
        for (int w = 0; w < 4; ++w)
            score += Popcount(k.words[w] & wanted.words[w]) - 16 * Popcount(k.words[w] & ~wanted.words[w]);
        if (score > bestScore && std::find(excluded.begin(), excluded.end(), k) == excluded.end())
        {
            best = int(i);
            bestScore = score;
        }
    }
    return best;
}

[[gnu::noinline]] SubProgram* Program::ChooseSubProgram(const ShaderKeywordSet& wanted, ShaderKeywordSet& used, int& status)
{
    status = kStatusOK;
    used = wanted;
    if (m_GpuProgramID == -1 && m_SubPrograms.empty())
        return nullptr;
    const int index = FindBestSubProgramIndex(wanted, m_UnsupportedKeywordSets);
    SubProgram* sub = index >= 0 ? m_SubPrograms[size_t(index)] : nullptr;
    if (sub != nullptr)
    {
        used = sub->GetKeywords();
        sub->EnsureGpuProgram();
        if (!sub->HasSupportedGpuProgram() && DeviceRejectsVariants())
        {
            // This answer is not cached, so the next request for the same set searches again, now
            // past the failed variant, and may settle on a weaker match.
            AddUnsupportedKeywordSet(wanted);
            AddUnsupportedKeywordSet(used);
            m_Valid = true;
            status = kStatusUnsupported;
            return sub;
        }
    }
    // A null answer is cached too, which spares repeated searches for a set without a variant.
    m_VariantCache.insert(std::make_pair(wanted, sub));
    return sub;
}

void Program::AddUnsupportedKeywordSet(const ShaderKeywordSet& set)
{
    AddKeywordSetOnce(m_UnsupportedKeywordSets, set);
}

void Program::RemoveSubProgramsWithKeywordSets(const KeywordSets& sets)
{
    // The cache holds plain pointers to variants deleted below, so it is emptied first.
    m_VariantCache.clear();
    for (const ShaderKeywordSet& set : sets)
    {
        size_t i = 0;
        while (i < m_SubPrograms.size())
        {
            if (m_KeywordSets[i] != set)
            {
                ++i;
                continue;
            }
            KEMRA_DELETE(m_SubPrograms[i], kMemShader);
            // The last entry fills the gap and i stays put so that it is tested too: removing A
            // from [A, B, C] leaves [C, B]. The new order can change which of two equal scores
            // wins.
            m_SubPrograms[i] = m_SubPrograms[m_SubPrograms.size() - 1];
            m_KeywordSets[i] = m_KeywordSets[m_KeywordSets.size() - 1];
            m_SubPrograms.pop_back();
            m_KeywordSets.pop_back();
        }
    }
}

// The flag is a snapshot, so it needs recomputing after variants are added or removed.
void Program::UpdateUsesShadowKeywords()
{
    m_UsesShadowKeywords = false;
    for (const ShaderKeywordSet& set : m_KeywordSets)
    {
        if (set.words[0] & kShadowKeywordMask)
            m_UsesShadowKeywords = true;
    }
}
}
