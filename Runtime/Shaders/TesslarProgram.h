#pragma once

#include <cstdint>
#include <cstring>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Core/ThreadSharedObject.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class GpuProgram;

namespace Tesslar
{
// The variant cache's hash: only the first two words, mixed as one 64-bit number.
struct KeywordSetHash
{
    size_t operator()(const ShaderKeywordSet& set) const
    {
        const uint64_t x = uint64_t(set.words[0]) | (uint64_t(set.words[1]) << 32);
        const uint64_t y = x + (x << 12) + 0x7ED55D16u;
        const uint32_t z = uint32_t(y) ^ uint32_t(y >> 19) ^ 0xC761C23Cu;
        return uint32_t(z * 33u + 0x165667B1u);
    }
};

// Equality of two keyword sets as two 64-bit compares without branches: the
// variant cache tests every probed slot against the empty key and the wanted
// one, and sets usually differ in their first word anyway.
struct KeywordSetEqual
{
    bool operator()(const ShaderKeywordSet& a, const ShaderKeywordSet& b) const
    {
        uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, a.words, 8);
        std::memcpy(&a1, a.words + 2, 8);
        std::memcpy(&b0, b.words, 8);
        std::memcpy(&b1, b.words + 2, 8);
        return ((a0 ^ b0) | (a1 ^ b1)) == 0;
    }
};

// One compiled variant of a stage: its code until its GPU program exists on
// first use, the layout and channels the back end reported, and the keywords
// it was compiled for.
// Thread safety: main thread.
class SubProgram
{
public:
    // `propertyNames` (borrowed) collects the ordinary names the program reads.
    SubProgram(int programType, const uint8_t* code, size_t size, ShaderPropertyNameSet* propertyNames);
    ~SubProgram();
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;

    // Creates the GPU program on the first call; frees the code once it exists.
    void EnsureGpuProgram();

    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    GpuProgramParameters& GetParams() { return m_Params; }
    const ChannelAssigns& GetChannels() const { return m_Channels; }
    ChannelAssigns& GetChannels() { return m_Channels; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    void SetKeywords(const ShaderKeywordSet& keywords) { m_Keywords = keywords; }
    int GetProgramType() const { return m_ProgramType; }
    const dynamic_array<uint8_t>& GetCode() const { return m_Code; }
    const EngineString& GetName() const { return m_Name; }
    // True when the program exists and the device can run it.
    bool HasSupportedGpuProgram() const;

private:
    GpuProgramParameters m_Params;
    ChannelAssigns m_Channels;
    GpuProgram* m_GpuProgram;
    ShaderKeywordSet m_Keywords;
    int32_t m_ProgramType;
    dynamic_array<uint8_t> m_Code;
    EngineString m_Name;
    ShaderPropertyNameSet* m_PropertyNames;
};

// One stage of one pass: its variants by keyword set, the choice made for
// each wanted set, and the sets whose variants failed on this device.
// Thread safety: main thread; only the reference count is atomic.
class Program : public ThreadSharedObject
{
public:
    enum Status
    {
        kStatusOK = 0,
        kStatusUnsupported = 2,
    };
    typedef dynamic_array<ShaderKeywordSet> KeywordSets;

    Program(int expectedVariants, int stage);
    ~Program() override;

    // Takes ownership of `sub` (destroyed at once when it is known not to run).
    void AddSubProgram(SubProgram* sub);
    bool IsUsable() const { return m_Valid && !m_SubPrograms.empty(); }
    // The variant that best fits `wanted`: matches count 1, extra keywords 16
    // against; the first of equal scores wins; -1 for none.
    int FindBestSubProgramIndex(const ShaderKeywordSet& wanted, const KeywordSets& excluded) const;
    SubProgram* GetMatchingSubProgram(const ShaderKeywordSet& wanted, ShaderKeywordSet& used, int& status)
    {
        // Every draw asks again for a set it has asked for before, so the
        // cached answer is the path kept short and inlined; choosing a
        // variant lives apart.
        const VariantCache::const_iterator cached = m_VariantCache.find(wanted);
        if (cached == m_VariantCache.end())
            return ChooseSubProgram(wanted, used, status);
        status = kStatusOK;
        SubProgram* sub = cached->second;
        used = sub != nullptr ? sub->GetKeywords() : wanted;
        return sub;
    }
    void AddUnsupportedKeywordSet(const ShaderKeywordSet& set);
    void RemoveSubProgramsWithKeywordSets(const KeywordSets& sets);
    void UpdateUsesShadowKeywords();

    int GetSubProgramCount() const { return int(m_SubPrograms.size()); }
    SubProgram* GetSubProgram(int index) const { return m_SubPrograms[size_t(index)]; }
    const KeywordSets& GetUnsupportedKeywordSets() const { return m_UnsupportedKeywordSets; }
    int GetStage() const { return m_Stage; }
    int GetGpuProgramID() const { return m_GpuProgramID; }
    void SetGpuProgramID(int id) { m_GpuProgramID = id; }
    bool UsesShadowKeywords() const { return m_UsesShadowKeywords; }
    size_t GetCachedVariantCount() const { return m_VariantCache.size(); }

private:
    // The miss path of GetMatchingSubProgram: picks, readies and caches.
    // Its own cache lookup is left to the caller.
    SubProgram* ChooseSubProgram(const ShaderKeywordSet& wanted, ShaderKeywordSet& used, int& status);

    typedef google::dense_hash_map<ShaderKeywordSet, SubProgram*, KeywordSetHash, KeywordSetEqual,
        HashMapAllocator<std::pair<const ShaderKeywordSet, SubProgram*>, kMemShader>>
        VariantCache;

    dynamic_array<SubProgram*> m_SubPrograms;
    KeywordSets m_KeywordSets;
    VariantCache m_VariantCache;
    int32_t m_GpuProgramID;
    int32_t m_Stage;
    KeywordSets m_UnsupportedKeywordSets;
    bool m_Valid;
    bool m_UsesShadowKeywords;
};

// Appends `set` to `sets` unless an equal one is there.
void AddKeywordSetOnce(dynamic_array<ShaderKeywordSet>& sets, const ShaderKeywordSet& set);
}
