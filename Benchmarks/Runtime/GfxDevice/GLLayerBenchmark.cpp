/*
 * Compares a caching layer and a buffer pool with the raw GL calls they stand in for. The
 * benchmarks share one context and one layer, started on first use, so state left by one is seen
 * by the next. Those that call GL directly therefore reset the layer's record after their loop.
 */
#include <benchmark/benchmark.h>

#include "Platform/EAGL/HeadlessGLSurface.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/gles/DataBufferGLES.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"

// The GL layer on Mesa's software rasteriser: redundant state through the
// cache beside the same raw calls through the entry table, and pooled 4 KiB
// buffers beside making and deleting a GL buffer each time.

namespace
{
// One timed pass makes this many rounds of calls, so a reported time is for 10000 rounds and not
// for one.
constexpr int kRedundantCalls = 10000;
constexpr uint32_t kPooledSize = 4096;

int Quiet(int, const char*, va_list)
{
    return 0;
}

// One context and layer for the whole program.
GLLayerGLES& Layer()
{
    static HeadlessGLSurface s_Surface;
    static GLLayerGLES s_Layer;
    static const bool s_Started = [] {
        s_Surface.Create(16, 16, 3);
        // The context has to be current before Init and ResetState, since GL calls act on the
        // calling thread's current context.
        s_Surface.MakeCurrent();
        SetConsolePrintHook(Quiet);
        s_Layer.Init(kGLES30);
        s_Layer.ResetState(nullptr);
        SetConsolePrintHook(nullptr);
        return true;
    }();
    (void)s_Started;
    return s_Layer;
}

GLuint SomeBuffer(GLLayerGLES& layer)
{
    // Made once and kept, so both state benchmarks bind the same buffer name.
    static GLuint s_Buffer = layer.CreateBuffer(1, 64, nullptr, GL_STATIC_DRAW);
    return s_Buffer;
}
} // namespace

static void BM_GLLayerRedundantState(benchmark::State& state)
{
    GLLayerGLES& layer = Layer();
    const GLuint buffer = SomeBuffer(layer);
    for (auto _ : state)
    {
        for (int i = 0; i < kRedundantCalls; ++i)
        {
            layer.Enable(6);
            layer.BindBuffer(buffer, 1);
            // The arguments are the same in each round, so after the first one there is nothing
            // new to tell GL.
            layer.EnableVertexAttrib(0, buffer, 0, 3, 0, 12, nullptr);
        }
    }
}
BENCHMARK(BM_GLLayerRedundantState);

static void BM_GLRawRedundantState(benchmark::State& state)
{
    GLLayerGLES& layer = Layer();
    const GLEntryPointsGLES& api = layer.m_Api;
    const GLuint buffer = SomeBuffer(layer);
    for (auto _ : state)
    {
        for (int i = 0; i < kRedundantCalls; ++i)
        {
            api.glEnable(GL_DEPTH_TEST);
            api.glBindBuffer(GL_COPY_WRITE_BUFFER, buffer);
            api.glEnableVertexAttribArray(0);
            // glVertexAttribPointer records whichever buffer is bound to GL_ARRAY_BUFFER at the
            // time, so this bind must come before it.
            api.glBindBuffer(GL_ARRAY_BUFFER, buffer);
            api.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        }
    }
    layer.ResetState(nullptr);
}
BENCHMARK(BM_GLRawRedundantState);

static void BM_DataBufferPoolGetPut(benchmark::State& state)
{
    // Called only for its side effect: the pool needs the context and layer started.
    Layer();
    DataBufferPoolGLES& pool = GetDataBufferPool();
    // Gets and releases one buffer before timing, so the loop can measure reuse and not the first
    // creation.
    pool.Get(kPooledSize, 1, false)->Release();
    for (auto _ : state)
    {
        DataBufferGLES* buffer = pool.Get(kPooledSize, 1, false);
        benchmark::DoNotOptimize(buffer);
        buffer->Release();
    }
}
BENCHMARK(BM_DataBufferPoolGetPut);

static void BM_GLRawBufferCreateDelete(benchmark::State& state)
{
    const GLEntryPointsGLES& api = Layer().m_Api;
    for (auto _ : state)
    {
        GLuint buffer = 0;
        api.glGenBuffers(1, &buffer);
        api.glBindBuffer(GL_ARRAY_BUFFER, buffer);
        api.glBufferData(GL_ARRAY_BUFFER, kPooledSize, nullptr, GL_DYNAMIC_DRAW);
        // Deleting a bound buffer sets its binding back to 0 in GL, which the layer is not told;
        // the reset after the loop covers this.
        api.glDeleteBuffers(1, &buffer);
    }
    Layer().ResetState(nullptr);
}
BENCHMARK(BM_GLRawBufferCreateDelete);
