#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "Game/UIKit/BufferList.h"
#include "Game/UIKit/UIFont.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/ScriptingStartup.h"
#include "Tests/Game/UIKit/FontFixture.h"
#include "Tests/Support/ScriptingWorld.h"

// A font printing a 1,000-character paragraph (quads, texture coordinates
// and colours into warmed-up buffer lists) against a naive loop doing the
// least of that work: one std::unordered_map glyph lookup and four vertex
// pushes per character. Both run in every iteration; the ratio counter is
// the font's time over the loop's, and the label carries the target.
//
// This file sorts after UIKitBenchmark.cpp, so its benchmarks register (and
// run) after those, whose world starts the script runtime; run alone, it
// starts the runtime itself (it can start only once per process).
namespace
{
using KemraEngine::Color;
using KemraEngine::Vector2;
using KemraEngine::Vector3;

constexpr int kCharacters = 1000;

std::u16string Paragraph()
{
    const std::u16string words[] = {u"the", u"quick", u"brown", u"fox", u"jumps", u"over", u"lazy", u"dogs,",
        u"Run", u"far", u"and", u"collect", u"coins;", u"42", u"times!"};
    std::u16string text;
    for (size_t i = 0; text.size() < kCharacters; ++i)
    {
        text += words[(i * 7) % std::size(words)];
        text += u' ';
    }
    text.resize(kCharacters);
    return text;
}

struct NaiveGlyph
{
    int32_t x, y, width, height, offsetX, offsetY, advance;
};

struct PrintWorld
{
    UIFont* font;
    covane::String* text;
    std::u16string units;
    BufferList<Vector3>* verts;
    BufferList<Vector2>* uvs;
    BufferList<Color>* cols;
    std::unordered_map<char16_t, NaiveGlyph> glyphs;
    std::vector<Vector3> naive;

    PrintWorld()
    {
        if (!IsScriptingInitialized())
        {
            GetMemoryManager().ThreadInitialize();
            StartScriptingWorld("Game.dll", "bench_uikit");
        }
        BitmapFontData* data = fontfixture::MakeData(true);
        font = fontfixture::NewPlainFont(data);
        units = Paragraph();
        text = covane::StringNewUTF16(units.data(), units.size());
        verts = BufferList<Vector3>::New();
        uvs = BufferList<Vector2>::New();
        cols = BufferList<Color>::New();
        for (int32_t i = 0; i < data->SavedCount(); ++i)
        {
            BitmapGlyph* g = data->SavedAt(i);
            glyphs[static_cast<char16_t>(g->index)] =
                NaiveGlyph{g->x, g->y, g->width, g->height, g->offsetX, g->offsetY, g->advance};
        }
        naive.reserve(4 * kCharacters);
        // Warm up: the buffers reach their size once, before anything is measured.
        PrintOnce();
        NaiveOnce();
    }

    void PrintOnce()
    {
        verts->Clear();
        uvs->Clear();
        cols->Clear();
        font->Print(text, Color{1.0f, 1.0f, 1.0f, 1.0f}, verts, uvs, cols, true, UIFont::None, UIFont::Left, 0);
        benchmark::DoNotOptimize(verts->buffer);
        benchmark::ClobberMemory();
    }

    void NaiveOnce()
    {
        naive.clear();
        const float scale = 1.0f / static_cast<float>(fontfixture::kCharSize);
        int32_t x = 0;
        for (char16_t c : units)
        {
            const auto found = glyphs.find(c);
            if (found == glyphs.end())
                continue;
            const NaiveGlyph& g = found->second;
            const float x0 = scale * static_cast<float>(x + g.offsetX);
            const float y0 = -scale * static_cast<float>(g.offsetY);
            const float x1 = x0 + scale * static_cast<float>(g.width);
            const float y1 = y0 - scale * static_cast<float>(g.height);
            naive.push_back(Vector3(x1, y0, 0.0f));
            naive.push_back(Vector3(x1, y1, 0.0f));
            naive.push_back(Vector3(x0, y1, 0.0f));
            naive.push_back(Vector3(x0, y0, 0.0f));
            x += g.advance;
        }
        benchmark::DoNotOptimize(naive.data());
        benchmark::ClobberMemory();
    }
};

PrintWorld& World()
{
    static PrintWorld world;
    return world;
}

double SecondsOf(void (PrintWorld::*work)(), PrintWorld& world)
{
    const auto start = std::chrono::steady_clock::now();
    (world.*work)();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Print1000Characters(benchmark::State& state)
{
    PrintWorld& world = World();
    const uint64_t arrays = covane::ArraysCreatedForTests();
    double printed = 0.0, reference = 0.0;
    for (auto _ : state)
    {
        const double p = SecondsOf(&PrintWorld::PrintOnce, world);
        reference += SecondsOf(&PrintWorld::NaiveOnce, world);
        printed += p;
        state.SetIterationTime(p);
    }
    if (covane::ArraysCreatedForTests() != arrays)
        state.SkipWithError("printing allocated after the warm-up");
    state.counters["ratio"] = reference > 0.0 ? printed / reference : 0.0;
    state.SetLabel("target ratio <= 3 (Print vs naive map lookup + 4 vertex pushes per character)");
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
}
BENCHMARK(BM_Print1000Characters)->UseManualTime();

void BM_Print1000CharactersReferenceNaiveLoop(benchmark::State& state)
{
    PrintWorld& world = World();
    for (auto _ : state)
        world.NaiveOnce();
    state.SetItemsProcessed(int64_t(state.iterations()) * kCharacters);
}
BENCHMARK(BM_Print1000CharactersReferenceNaiveLoop);
}
