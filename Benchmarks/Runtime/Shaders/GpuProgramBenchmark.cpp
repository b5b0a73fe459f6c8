/*
 * Times two steps of the shader runtime, each paired with a standard-library version working on
 * the same input. The variant lookup and its hash map both search for the keyword sets that
 * VariantKeywords generates. The value preparation and its naive form both read one shared fixture
 * of two property sheets. The programs, sheets and parameters are built on first use, before the
 * timed loop, and are kept until the process ends.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/TesslarProgram.h"

// The per-draw work of the shader runtime beside plain standard-library
// forms of the same work: picking a stage's variant for keyword sets already
// seen, and preparing one program's values from two sheets.

namespace
{
constexpr int kVariantCount = 64;

// Gives a distinct set for each i in range, since i << 3 alone already differs. For i = 9,
// words[1] is 72 and words[2] is 1. The same i gives the same words, so a caller can rebuild a set
// instead of storing it.
ShaderKeywordSet VariantKeywords(int i)
{
    ShaderKeywordSet set;
    set.words[0] = uint32_t(i) * 0x9E3779B1u;
    set.words[1] = uint32_t(i) << 3;
    set.words[2] = uint32_t(i & 7);
    return set;
}

// A program of 64 variants whose 64 keyword sets have all been asked for once.
Tesslar::Program& CachedProgram()
{
    static Tesslar::Program* program = [] {
        Tesslar::Program* made = new Tesslar::Program(kVariantCount, 1);
        for (int i = 0; i < kVariantCount; ++i)
        {
            Tesslar::SubProgram* sub = new Tesslar::SubProgram(4, nullptr, 0, nullptr);
            sub->SetKeywords(VariantKeywords(i));
            made->AddSubProgram(sub);
        }
        // These calls put the first request for each set outside the timed loop. The sets are the
        // ones the benchmark asks for later.
        ShaderKeywordSet used;
        int status;
        for (int i = 0; i < kVariantCount; ++i)
            made->GetMatchingSubProgram(VariantKeywords(i), used, status);
        return made;
    }();
    return *program;
}

void BM_GetMatchingSubProgram(benchmark::State& state)
{
    Tesslar::Program& program = CachedProgram();
    // The sets are made ahead so that the loop holds lookups only. One iteration is 64 lookups, so
    // the reported time must be divided by 64 to get one.
    ShaderKeywordSet wanted[kVariantCount];
    for (int i = 0; i < kVariantCount; ++i)
        wanted[i] = VariantKeywords(i);
    ShaderKeywordSet used;
    int status;
    for (auto _ : state)
    {
        for (const ShaderKeywordSet& set : wanted)
            benchmark::DoNotOptimize(program.GetMatchingSubProgram(set, used, status));
    }
}
BENCHMARK(BM_GetMatchingSubProgram);

// Folds the hash of each word into a running seed. The shifts of the seed make the result depend
// on the order of the words, so the same words in other places usually hash differently.
struct ArrayHash
{
    size_t operator()(const std::array<uint32_t, 4>& key) const
    {
        size_t seed = 0;
        for (uint32_t word : key)
            seed ^= std::hash<uint32_t>()(word) + 0x9E3779B9u + (seed << 6) + (seed >> 2);
        return seed;
    }
};

void BM_UnorderedMapVariantLookup(benchmark::State& state)
{
    std::unordered_map<std::array<uint32_t, 4>, void*, ArrayHash> map;
    std::array<uint32_t, 4> wanted[kVariantCount];
    for (int i = 0; i < kVariantCount; ++i)
    {
        const ShaderKeywordSet set = VariantKeywords(i);
        // 16 bytes are the four 32-bit words of the key.
        std::memcpy(wanted[i].data(), set.words, 16);
        // The address only serves as a pointer to hand back. Since every wanted key is entered
        // here, the loop can use the result of find without comparing it with end.
        map[wanted[i]] = &wanted[i];
    }
    for (auto _ : state)
    {
        for (const std::array<uint32_t, 4>& key : wanted)
            benchmark::DoNotOptimize(map.find(key)->second);
    }
}
BENCHMARK(BM_UnorderedMapVariantLookup);

// Two sheets of 20 properties each; the program reads 8 vectors and 2
// matrices (half from each sheet) and 2 textures.
struct PrepareFixture
{
    ShaderPropertySheet local{kMemShader};
    ShaderPropertySheet global{kMemShader};
    GpuProgramParameters params;
    std::vector<int> vectorNames, matrixNames, textureNames;

    PrepareFixture()
    {
        InitializeShaderPropertyNames();
        const auto name = [](const std::string& text) { return FastPropertyName::IDFromName(text.c_str()); };
        // The sheet number is part of each name, so no name is in both sheets and the order of
        // searching them cannot change a value. Each sheet gets 14 + 4 + 2 = 20 properties.
        for (int sheet = 0; sheet < 2; ++sheet)
        {
            ShaderPropertySheet& target = sheet == 0 ? local : global;
            for (int i = 0; i < 14; ++i)
                target.SetVector(name("_BenchV" + std::to_string(sheet) + "_" + std::to_string(i)), Vector4f(1, 2, 3, 4));
            for (int i = 0; i < 4; ++i)
                target.SetMatrix(name("_BenchM" + std::to_string(sheet) + "_" + std::to_string(i)), Matrix4x4f::Identity());
            for (int i = 0; i < 2; ++i)
                target.SetTextureID(name("_BenchT" + std::to_string(sheet) + "_" + std::to_string(i)), 5 + i, kTexDim2D);
        }
        // i % 2 alternates the sheets: i = 3 asks for "_BenchV1_3", which is in the global one.
        // The second number must stay below 14, or the name would have been set in neither sheet.
        for (int i = 0; i < 8; ++i)
        {
            const std::string text = "_BenchV" + std::to_string(i % 2) + "_" + std::to_string(i);
            params.AddVectorParam(i, 0, 4, text.c_str(), -1, nullptr);
            vectorNames.push_back(name(text));
        }
        for (int i = 0; i < 2; ++i)
        {
            const std::string text = "_BenchM" + std::to_string(i) + "_" + std::to_string(i);
            // Matrix indices continue after the vectors' 0 to 7, giving 8 and 9. The naive version
            // relies on this when it counts one index through both lists.
            params.AddMatrixParam(8 + i, 0, text.c_str(), 4, 4, -1, nullptr);
            matrixNames.push_back(name(text));
        }
        for (int i = 0; i < 2; ++i)
        {
            const std::string text = "_BenchT" + std::to_string(i) + "_" + std::to_string(i);
            params.AddTextureParam(i, i, text.c_str(), kTexDim2D, nullptr);
            textureNames.push_back(name(text));
        }
        // Comes after the last parameter is added and before the first PrepareValues.
        params.MakeReady();
    }
};

PrepareFixture& Fixture()
{
    static PrepareFixture* fixture = new PrepareFixture();
    return *fixture;
}

void BM_PrepareValues(benchmark::State& state)
{
    PrepareFixture& fixture = Fixture();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.reserve(1024);
    for (auto _ : state)
    {
        buffer.clear();
        fixture.params.PrepareValues(&fixture.local, &fixture.global, buffer, 0, nullptr, nullptr);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_PrepareValues);

// The same values looked up name by name in two hash maps of the sheets'
// contents and appended to a byte vector.
void BM_NaiveMapPrepareValues(benchmark::State& state)
{
    PrepareFixture& fixture = Fixture();
    struct Value
    {
        const uint8_t* bytes;
        size_t size;
    };
    std::unordered_map<int, Value> maps[2];
    for (int sheet = 0; sheet < 2; ++sheet)
    {
        const ShaderPropertySheet& source = sheet == 0 ? fixture.local : fixture.global;
        const int count = source.GetPropertyCount();
        for (int i = 0; i < count; ++i)
        {
            // A property's kind is the last section whose start is not above i. An empty section
            // starts where the next one does, so the loop steps over it: with an empty first
            // section and 14 entries in the second, index 0 gets kind 1 and size 16.
            int kind = 0;
            while (i >= source.GetSectionStart(kind + 1))
                ++kind;
            const size_t sizes[] = {4, 16, 64, 28, 4};
            // The map points into the sheet's own value storage, so the sheets must not change
            // while the maps are in use.
            maps[sheet][source.GetNames()[size_t(i)]] =
                Value{source.GetValues().data() + source.GetOffsets()[size_t(i)], sizes[kind]};
        }
    }
    // Searches the local sheet's map first, then the global one. It returns null for a name in
    // neither, but the callers below dereference the result directly, which holds because the
    // fixture set every name they ask for.
    const auto find = [&](int name) -> const Value* {
        for (auto& map : maps)
        {
            auto it = map.find(name);
            if (it != map.end())
                return &it->second;
        }
        return nullptr;
    };
    std::vector<uint8_t> buffer;
    buffer.reserve(1024);
    const auto append = [&](const void* bytes, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        buffer.insert(buffer.end(), p, p + size);
    };
    for (auto _ : state)
    {
        // Clearing a std::vector keeps its capacity. A pass appends 8 * 20 bytes of vectors, 2 *
        // 68 of matrices, 8 for the end mark and count, 2 * 12 of textures and 4 for the last
        // mark, 332 in all, so the reserved 1024 bytes are never outgrown.
        buffer.clear();
        int32_t index = 0;
        for (int name : fixture.vectorNames)
        {
            append(&index, 4);
            append(find(name)->bytes, 16);
            ++index;
        }
        for (int name : fixture.matrixNames)
        {
            append(&index, 4);
            append(find(name)->bytes, 64);
            ++index;
        }
        // -1 closes the list of values, and the count announces the two texture bindings that
        // follow.
        const int32_t end = -1, count = 2;
        append(&end, 4);
        append(&count, 4);
        int32_t unit = 0;
        for (int name : fixture.textureNames)
        {
            // Three words per texture: the unit twice, then the first four bytes of the value
            // stored in the sheet.
            const int32_t binding[3] = {unit, unit, *reinterpret_cast<const int32_t*>(find(name)->bytes)};
            append(binding, 12);
            ++unit;
        }
        append(&end, 4);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_NaiveMapPrepareValues);
}
