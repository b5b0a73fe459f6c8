/*
 * Times two ways of submitting the same grid of cubes, sharing one geometry builder and one set of
 * world matrices so that only the submission differs. Each benchmark installs its own local device
 * as the global one, builds its inputs before the loop and uninstalls the device before returning.
 * Inside the loop, one side feeds every matrix through a begin, append, end sequence, while the
 * other sets a matrix and draws for each cube. Both report cubes as items, so their rates compare
 * directly.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/BatchVertexTransform.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Tests/Support/RecordingGfxDevice.h"

// A frame's dynamic batch of 200 cubes (24 vertices of position and normal,
// 36 indices each) moved into world space into one chunk and drawn once,
// against the same 200 cubes drawn by 200 DrawBuffers calls from a device
// buffer pair, on the recording device. For information: the batch does the
// vertex work on the CPU that the individual draws leave to the GPU.

namespace
{
constexpr int kCubes = 200;
constexpr int kCubeVertices = 24;
constexpr int kCubeIndices = 36;

// Six separate faces of four vertices, since a corner shared by three faces would need three
// different normals.
struct Cube
{
    float vertices[kCubeVertices][6];
    uint16_t indices[kCubeIndices];

    Cube()
    {
        for (int face = 0; face < 6; ++face)
        {
            // Faces pair up by axis, the even one on the positive side: face 3 gives axis 1 and
            // sign -1, the face at y = -0.5.
            const int axis = face / 2;
            const float sign = face % 2 == 0 ? 1.0f : -1.0f;
            for (int corner = 0; corner < 4; ++corner)
            {
                float* v = vertices[face * 4 + corner];
                v[axis] = 0.5f * sign;
                // The corner's two low bits choose the sides along the other two axes. For face 3,
                // corner 2 this gives z = -0.5 and x = 0.5, stored in vertex 14.
                v[(axis + 1) % 3] = corner & 1 ? 0.5f : -0.5f;
                v[(axis + 2) % 3] = corner & 2 ? 0.5f : -0.5f;
                v[3] = v[4] = v[5] = 0.0f;
                v[3 + axis] = sign;
            }
            const uint16_t base = uint16_t(face * 4);
            // Two triangles sharing the diagonal from corner 0 to corner 3; face 3 has base 12 and
            // so gets 12, 13, 15 and 12, 15, 14.
            const uint16_t quad[6] = {0, 1, 3, 0, 3, 2};
            for (int i = 0; i < 6; ++i)
                indices[face * 6 + i] = uint16_t(base + quad[i]);
        }
    }
};

// Lays the cubes out in rows of 20: cube 45 goes to (5, 2, 0).
std::vector<Matrix4x4f> CubeMatrices()
{
    std::vector<Matrix4x4f> matrices(kCubes, Matrix4x4f::Identity());
    for (int i = 0; i < kCubes; ++i)
        matrices[size_t(i)].SetTranslate(Vector3f(float(i % 20), float(i / 20), 0.0f));
    return matrices;
}

// Must match the six floats of a Cube vertex: the normal starts at byte 12, after three position
// floats.
VertexChannelsLayout CubeLayout()
{
    VertexChannelsLayout layout;
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kChannelFormatFloat, 3};
    return layout;
}

void BM_DynamicBatch(benchmark::State& state)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    const Cube cube;
    const std::vector<Matrix4x4f> matrices = CubeMatrices();
    const VertexChannelsLayout layout = CubeLayout();
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    VertexLayoutView view;
    // The view points into the cube without owning it, so the cube has to outlive the loop.
    view.data = reinterpret_cast<const uint8_t*>(cube.vertices);
    std::memcpy(view.channels, layout.channels, sizeof(view.channels));
    view.streamStrides[0] = sizeof(cube.vertices[0]);
    ChannelAssigns channels;
    for (auto _ : state)
    {
        // The capacities cover the whole batch: 4,800 vertices and 7,200 indices.
        device.BeginDynamicBatching(channels, 0x3, sizeof(cube.vertices[0]), declaration, kCubes * kCubeVertices,
            kCubes * kCubeIndices, kPrimitiveTriangles);
        for (const Matrix4x4f& matrix : matrices)
            device.DynamicBatchMesh(matrix, view, 0, kCubeVertices, cube.indices, kCubeIndices, 0);
        device.EndDynamicBatching(0);
        // Keeps the recorded calls from piling up across iterations; both benchmarks clear inside
        // the timing.
        device.calls.clear();
    }
    state.SetItemsProcessed(state.iterations() * kCubes);
    // The device is a local, so the global pointer must be dropped before it is destroyed.
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_DynamicBatch);

void BM_DynamicBatchReferenceDrawBuffers(benchmark::State& state)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    const Cube cube;
    const std::vector<Matrix4x4f> matrices = CubeMatrices();
    VertexBuffer* vertices = device.CreateVertexBuffer();
    IndexBuffer* indices = device.CreateIndexBuffer();
    // The geometry is uploaded once, before timing; the loop pays only for matrices and draws.
    device.UpdateBuffer(vertices, 0, 1, sizeof(cube.vertices), cube.vertices, 0);
    device.UpdateBuffer(indices, 0, 1, sizeof(cube.indices), cube.indices, 0);
    ChannelAssigns channels;
    DrawBuffersRange range;
    range.indexCount = kCubeIndices;
    range.vertexCount = kCubeVertices;
    const VertexStreamSource stream = {vertices, sizeof(cube.vertices[0])};
    for (auto _ : state)
    {
        for (const Matrix4x4f& matrix : matrices)
        {
            device.SetWorldMatrix(matrix);
            device.DrawBuffers(indices, &stream, 1, &range, 1, nullptr, channels);
        }
        device.calls.clear();
    }
    state.SetItemsProcessed(state.iterations() * kCubes);
    device.DeleteBuffer(vertices);
    device.DeleteBuffer(indices);
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_DynamicBatchReferenceDrawBuffers);
} // namespace
