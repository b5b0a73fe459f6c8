#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/ImmediateModeGeometry.h"
#include "Tests/Support/RecordingGfxDevice.h"

// One full immediate batch, 768 vertices written into the recording device's
// dynamic buffer, beside appending as many 88-byte vertices to a reserved
// std::vector. Each pass ends a frame, as the reference clears its vector.

static void BM_ImmediateVertexBatch(benchmark::State& state)
{
    RecordingGfxDevice device;
    // The copy of each released chunk is the tests' inspection, not the buffer's work.
    device.keepReleasedVertices = false;
    float x = 0.0f;
    for (auto _ : state)
    {
        device.ImmediateBegin(kPrimitiveTriangles);
        for (int i = 0; i < ImmediateModeGeometry::kMaxVertices; ++i)
            device.ImmediateVertex(x + float(i), 1.0f, 2.0f);
        device.ImmediateEnd();
        x += 1.0f;
        // The recording keeps a line per chunk call; it must not grow without bound.
        device.calls.clear();
        // A frame ends as the player ends it, so the dynamic buffer starts
        // again as the reference's vector does; without it every chunk is
        // new memory kept for a frame that never ends.
        device.NotifyDynamicVBOFrame(uint16_t(DynamicVBO::AdvanceFrame()));
    }
}
BENCHMARK(BM_ImmediateVertexBatch);

static void BM_VectorPushBackVertexBatch(benchmark::State& state)
{
    std::vector<ImmediateVertex> vertices;
    vertices.reserve(ImmediateModeGeometry::kMaxVertices);
    ImmediateVertex current = {};
    current.color = Vector4f(1, 1, 1, 1);
    float x = 0.0f;
    for (auto _ : state)
    {
        vertices.clear();
        for (int i = 0; i < ImmediateModeGeometry::kMaxVertices; ++i)
        {
            current.vertex = Vector3f(x + float(i), 1.0f, 2.0f);
            vertices.push_back(current);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
        x += 1.0f;
    }
}
BENCHMARK(BM_VectorPushBackVertexBatch);
