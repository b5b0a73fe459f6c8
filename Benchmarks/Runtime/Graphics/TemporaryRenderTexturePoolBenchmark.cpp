#include <benchmark/benchmark.h>

#include <set>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderSurfaceRegistry.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/RecordingGfxDevice.h"

// A pool Get and Release of one texture among 16 free ones of different
// sizes (the match sits in the middle of the free list, which then moves to
// its tail), against what the simplest pool would do for the same request: a
// std::vector scan over the 16 descriptions and a std::set<int> insert and
// erase of the instance ID. The pool's Get also resets and applies the
// texture's settings, which the reference does not.

namespace
{
constexpr int kFreeTextures = 16;

// Answers nothing back to the pool and records nothing.
class QuietDevice : public NullGfxDevice
{
};

void StartOnce(QuietDevice& device)
{
    static bool started = false;
    if (started)
        return;
    started = true;
    GetMemoryManager().ThreadInitialize();
    StartObjectModel();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderToTexture = true;
    caps.npotRT = 2;
    caps.maxRenderTextureSize = 4096;
    SetGfxDevice(&device);
    CreateRenderSurfaceRegistry();
    TemporaryRenderTexturePool::Create();
}

void TempPoolGetRelease(benchmark::State& state)
{
    static QuietDevice device;
    StartOnce(device);
    TemporaryRenderTexturePool& pool = *GetTemporaryRenderTexturePool();
    RenderTexture* made[kFreeTextures];
    for (int i = 0; i < kFreeTextures; ++i)
        made[i] = pool.GetTexture(32 + i * 4, 32, 2, 0, TemporaryRenderTexturePool::kContentsNotNeeded, 1, 1);
    for (RenderTexture* texture : made)
        pool.Release(texture);
    const int width = 32 + (kFreeTextures / 2) * 4;
    for (auto _ : state)
    {
        RenderTexture* texture = pool.GetTexture(width, 32, 2, 0, 0, 1, 1);
        benchmark::DoNotOptimize(texture);
        pool.Release(texture);
    }
    pool.ReleaseAll();
}
BENCHMARK(TempPoolGetRelease);

void TempPoolReference(benchmark::State& state)
{
    struct Description
    {
        int width, height, depth, format, dimension, antiAliasing;
        bool sRGB, option;
        int instanceID;
    };
    std::vector<Description> free;
    for (int i = 0; i < kFreeTextures; ++i)
        free.push_back({32 + i * 4, 32, 2, 0, 2, 1, false, false, 1000 + i});
    std::set<int> inUse;
    const Description wanted = {32 + (kFreeTextures / 2) * 4, 32, 2, 0, 2, 1, false, false, 0};
    for (auto _ : state)
    {
        int found = 0;
        for (const Description& d : free)
        {
            if (d.width == wanted.width && d.height == wanted.height && d.depth == wanted.depth &&
                d.format == wanted.format && d.dimension == wanted.dimension &&
                d.antiAliasing == wanted.antiAliasing && d.sRGB == wanted.sRGB && d.option == wanted.option)
            {
                found = d.instanceID;
                break;
            }
        }
        inUse.insert(found);
        benchmark::DoNotOptimize(inUse);
        inUse.erase(found);
    }
}
BENCHMARK(TempPoolReference);
} // namespace
