/*
 * Times one TransformVerticesForBatch call over a small interleaved mesh and, as the yardstick, a
 * plain loop that handles the same vertices one by one. Each case builds its own BatchSource, so
 * both start from equal bytes and an equal matrix. The output buffer is allocated there too, which
 * keeps allocation out of the timed loops. Both report vertices as items, so their
 * items-per-second figures compare directly.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/BatchVertexTransform.h"

// The batch transform's fast path on 300 vertices of position, normal and a
// 12-byte block (what a small batched mesh carries) against a naive
// per-vertex matrix loop writing the same 36 bytes a vertex.

namespace
{
constexpr int kVertices = 300;
// Position at byte 0, normal at 12 and the extra block at 24, 12 bytes each; the literal offsets
// below rely on this layout.
constexpr int kStride = 36;

struct BatchSource
{
    std::vector<uint8_t> vertices = std::vector<uint8_t>(size_t(kVertices) * kStride);
    std::vector<uint8_t> out = std::vector<uint8_t>(size_t(kVertices) * kStride);
    Matrix4x4f matrix = Matrix4x4f::Identity();

    BatchSource()
    {
        for (int i = 0; i < kVertices; ++i)
        {
            const float values[6] = {float(i), float(i % 7), -float(i % 13), 0.0f, 1.0f, 0.0f};
            std::memcpy(&vertices[size_t(i) * kStride], values, sizeof(values));
            for (int b = 0; b < 12; ++b)
                vertices[size_t(i) * kStride + 24 + b] = uint8_t(i + b);
        }
        // A rotation about Y with cosine 0.8 and sine 0.6, plus a translation of (4, -2, 0). Since
        // 0.64 + 0.36 = 1 it keeps lengths, so unit normals stay unit without renormalising.
        matrix.Get(0, 0) = 0.8f;
        matrix.Get(0, 2) = 0.6f;
        matrix.Get(2, 0) = -0.6f;
        matrix.Get(2, 2) = 0.8f;
        matrix.Get(0, 3) = 4.0f;
        matrix.Get(1, 3) = -2.0f;
    }
};

void BM_BatchTransformFast(benchmark::State& state)
{
    BatchSource s;
    for (auto _ : state)
    {
        // The block pointer starts 24 bytes into the same buffer and steps by the full 36-byte
        // stride, because the block is interleaved with the vertex.
        TransformVerticesForBatch(s.out.data(), s.matrix, kVertices, s.vertices.data(), 12, -1, kStride,
            s.vertices.data() + 24, kStride, 12, 0);
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_BatchTransformFast);

void BM_BatchTransformFastReferenceNaiveLoop(benchmark::State& state)
{
    BatchSource s;
    for (auto _ : state)
    {
        for (int i = 0; i < kVertices; ++i)
        {
            const uint8_t* in = &s.vertices[size_t(i) * kStride];
            uint8_t* out = &s.out[size_t(i) * kStride];
            Vector3f p, n;
            std::memcpy(&p, in, 12);
            std::memcpy(&n, in + 12, 12);
            p = s.matrix.MultiplyPoint3(p);
            n = s.matrix.MultiplyVector3(n);
            std::memcpy(out, &p, 12);
            std::memcpy(out + 12, &n, 12);
            std::memcpy(out + 24, in + 24, 12);
        }
        benchmark::DoNotOptimize(s.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_BatchTransformFastReferenceNaiveLoop);
} // namespace
