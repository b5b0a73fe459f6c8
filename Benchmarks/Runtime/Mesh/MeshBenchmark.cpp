#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Mesh/VertexData.h"
#include "Tests/Support/RecordingGfxDevice.h"

// Each case beside the reference doing the same work in the same run:
// - the cached per-draw declaration lookup against a std::map find on the
//   32-byte key (the device's own cache shape);
// - SetVertices of 65,000 positions on a single-stream mesh against memcpy
//   of the same bytes;
// - Float x 4 colours into Color x 4 for 65,000 vertices against a naive
//   per-component loop.

namespace
{
constexpr uint32_t kVertices = 65000;
constexpr uint32_t kShaderChannels = 0x8Fu;

void BM_MeshVertexDeclaration(benchmark::State& state)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    GetGraphicsCaps().defaultSuppliedChannels = 0x86;
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetFormatForChannelMask(0x0Bu);
    // Several requests cached, as a scene's shaders make them.
    const uint32_t requests[4] = {0x0Bu, kShaderChannels, 0x09u, 0x8Bu};
    for (uint32_t request : requests)
        format->GetVertexDeclaration(request);
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(format->GetVertexDeclaration(requests[i++ & 3]));
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_MeshVertexDeclaration);

void BM_StdMapDeclarationFind(benchmark::State& state)
{
    std::map<std::array<uint8_t, 32>, void*> declarations;
    std::array<uint8_t, 32> keys[4] = {};
    for (int k = 0; k < 4; ++k)
    {
        keys[k][0] = uint8_t(k);
        keys[k][3] = 3;
        declarations[keys[k]] = &declarations;
    }
    for (int k = 0; k < 60; ++k)
    {
        std::array<uint8_t, 32> other = {};
        other[1] = uint8_t(k + 1);
        declarations[other] = nullptr;
    }
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(declarations.find(keys[i++ & 3]));
}
BENCHMARK(BM_StdMapDeclarationFind);

std::vector<Vector3f> Positions()
{
    std::vector<Vector3f> positions(kVertices);
    for (uint32_t v = 0; v < kVertices; ++v)
        positions[v] = Vector3f(float(v), float(v) * 0.5f, 1.0f);
    return positions;
}

void BM_MeshSetVertices(benchmark::State& state)
{
    const std::vector<Vector3f> positions = Positions();
    void* memory = KEMRA_MALLOC_ALIGNED(kMemBaseObject, sizeof(Mesh), 16);
    Mesh* mesh = new (memory) Mesh(kMemBaseObject);
    mesh->SetVertices(positions.data(), kVertices);
    for (auto _ : state)
    {
        mesh->SetVertices(positions.data(), kVertices);
        benchmark::DoNotOptimize(mesh->GetVertexData().GetDataPtr());
    }
    mesh->~Mesh();
    KEMRA_FREE(kMemBaseObject, memory);
}
BENCHMARK(BM_MeshSetVertices);

void BM_MemcpyPositions(benchmark::State& state)
{
    const std::vector<Vector3f> positions = Positions();
    std::vector<Vector3f> destination(kVertices);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), positions.data(), kVertices * sizeof(Vector3f));
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyPositions);

std::vector<float> FloatColors()
{
    std::vector<float> colors(size_t(kVertices) * 4);
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = float(i % 300) / 256.0f - 0.1f;
    return colors;
}

void BM_ConvertVertexChannelsColors(benchmark::State& state)
{
    std::vector<float> colors = FloatColors();
    std::vector<uint8_t> packed(size_t(kVertices) * 4);
    VertexData source, destination;
    source.AttachStream(colors.data(), kVertices, kShaderChannelColor, kChannelFormatFloat, 4);
    destination.AttachStream(packed.data(), kVertices, kShaderChannelColor, kChannelFormatColor, 4);
    for (auto _ : state)
    {
        VertexData::ConvertFrom(kVertices, 1u << kShaderChannelColor, source, destination);
        benchmark::DoNotOptimize(packed.data());
        benchmark::ClobberMemory();
    }
    source.DetachStream();
    destination.DetachStream();
}
BENCHMARK(BM_ConvertVertexChannelsColors);

void BM_NaiveColorConversion(benchmark::State& state)
{
    std::vector<float> colors = FloatColors();
    std::vector<uint8_t> packed(size_t(kVertices) * 4);
    for (auto _ : state)
    {
        for (uint32_t v = 0; v < kVertices; ++v)
            for (int k = 0; k < 4; ++k)
            {
                const float x = colors[v * 4 + k];
                const float clamped = x < 0.0f ? 0.0f : x;
                packed[v * 4 + k] = clamped > 1.0f ? 255 : uint8_t(clamped * 255.0f + 0.5f);
            }
        benchmark::DoNotOptimize(packed.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NaiveColorConversion);
} // namespace
