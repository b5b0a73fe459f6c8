/*
 * Sets mesh operations beside plain reference loops, with the input built ahead of each timed
 * loop. Helpers such as Positions, FloatColors, SixteenBitItems and CompressedSample feed both
 * sides of a pair, so the two work on equal data. The installed graphics device is global state: a
 * case that needs one installs a local RecordingGfxDevice and uninstalls it before that local
 * dies. Where a mesh or buffer was made under such a device, it is released first, while the
 * device is still installed.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/PackedBitVector.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Mesh/CompressedMesh.h"
#include "Runtime/Mesh/GenericDynamicVBO.h"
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
//   per-component loop;
// - UnpackFloats of 1,000,000 16-bit items against a naive bit-by-bit loop;
// - Decompress of a 65,000-vertex level-1 mesh against memcpy of the bytes
//   its vertices and indices take (for information);
// - 1,000 small dynamic-buffer chunks a frame (get, write, release, draw) on
//   the recording device against the same writes into a buffer by hand.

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
    // Asks for each mask once before timing, so the loop measures repeated requests and not the
    // cost of a first one.
    for (uint32_t request : requests)
        format->GetVertexDeclaration(request);
    // The mask with 3 walks the four requests in turn, for example i = 5 picks requests[1]. It
    // works only while the number of requests is a power of two.
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(format->GetVertexDeclaration(requests[i++ & 3]));
    // The device is a local, so the global pointer has to be cleared before this function returns
    // or it would dangle.
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_MeshVertexDeclaration);

void BM_StdMapDeclarationFind(benchmark::State& state)
{
    std::map<std::array<uint8_t, 32>, void*> declarations;
    std::array<uint8_t, 32> keys[4] = {};
    for (int k = 0; k < 4; ++k)
    {
        // The four looked-up keys differ in byte 0. The stored value only has to be some non-null
        // pointer; it is never dereferenced, so the map's own address will do.
        keys[k][0] = uint8_t(k);
        keys[k][3] = 3;
        declarations[keys[k]] = &declarations;
    }
    // Sixty more keys bring the map to 64 entries, which gives the tree a realistic depth. They
    // cannot collide with the four above: those have 3 in byte 3, while these leave it 0.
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
    // The mesh is built by placement new in 16-byte aligned memory from the engine's allocator, so
    // it must be destroyed by an explicit destructor call and freed with the same label, not with
    // delete.
    void* memory = KEMRA_MALLOC_ALIGNED(kMemBaseObject, sizeof(Mesh), 16);
    Mesh* mesh = new (memory) Mesh(kMemBaseObject);
    // The untimed first call gives the mesh its vertex count, so the timed calls replace positions
    // at a count it already has.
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
        // Makes the compiler treat the copied bytes as observed; without it the repeated,
        // identical memcpy could be dropped as dead work.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyPositions);

std::vector<float> FloatColors()
{
    std::vector<float> colors(size_t(kVertices) * 4);
    // Values run from -0.1 to about 1.07 (299 / 256 - 0.1), so a few fall below 0 and a few above
    // 1 and both ends of the clamp are taken.
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = float(i % 300) / 256.0f - 0.1f;
    return colors;
}

void BM_ConvertVertexChannelsColors(benchmark::State& state)
{
    std::vector<float> colors = FloatColors();
    std::vector<uint8_t> packed(size_t(kVertices) * 4);
    VertexData source, destination;
    // Both streams point into the vectors above, which keep ownership of the memory. They are
    // detached at the end, before the VertexData objects and then the vectors are destroyed.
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
                // Clamps to 0..1, then rounds to nearest by adding 0.5 before truncation: 0.5
                // gives 127.5 + 0.5 = 128, and exactly 1.0 gives 255.5, cut to 255. Values above 1
                // skip the multiply, since their product might not fit a byte.
                const float x = colors[v * 4 + k];
                const float clamped = x < 0.0f ? 0.0f : x;
                packed[v * 4 + k] = clamped > 1.0f ? 255 : uint8_t(clamped * 255.0f + 0.5f);
            }
        benchmark::DoNotOptimize(packed.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NaiveColorConversion);

constexpr uint32_t kPackedItems = 1000000;

PackedBitVector SixteenBitItems()
{
    std::vector<float> items(kPackedItems);
    // A ramp from 0 to 0.999 that repeats each 1,000 items, so the range to quantise is known and
    // small.
    for (uint32_t i = 0; i < kPackedItems; ++i)
        items[i] = float(i % 1000) * 0.001f;
    PackedBitVector vector;
    vector.PackFloats(items.data(), kPackedItems, 0, 1, 16, false);
    return vector;
}

void BM_UnpackFloats16Bit(benchmark::State& state)
{
    const PackedBitVector vector = SixteenBitItems();
    std::vector<float> out(kPackedItems);
    for (auto _ : state)
    {
        vector.UnpackFloats(out.data(), 1, 4, 0, -1);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UnpackFloats16Bit);

void BM_NaiveBitByBitUnpack(benchmark::State& state)
{
    const PackedBitVector vector = SixteenBitItems();
    std::vector<float> out(kPackedItems);
    // Sixteen bits give codes 0 to 65535, so dividing the range by 65535 maps code 0 to m_Start
    // and code 65535 to m_Start + m_Range.
    const double step = double(vector.m_Range) / 65535.0;
    for (auto _ : state)
    {
        const uint8_t* data = vector.m_Data.data();
        uint64_t position = 0;
        for (uint32_t i = 0; i < kPackedItems; ++i)
        {
            uint32_t value = 0;
            // Reads the stream lowest bit first. Item 1 starts at position 16, which is bit 0 of
            // byte 2; position 17 is bit 1 of that byte and lands in bit 1 of the value. The
            // position carries on across items, so they are read without padding between them.
            for (uint32_t bit = 0; bit < 16; ++bit, ++position)
                value |= uint32_t((data[position / 8] >> (position % 8)) & 1u) << bit;
            out[i] = float(double(vector.m_Start) + value * step);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NaiveBitByBitUnpack);

Mesh* NewMesh()
{
    // Pairs with DeleteMesh, which must be used in place of delete because the memory comes from
    // the engine's allocator.
    return new (KEMRA_MALLOC_ALIGNED(kMemBaseObject, sizeof(Mesh), 16)) Mesh(kMemBaseObject);
}

void DeleteMesh(Mesh* mesh)
{
    // Cleanup runs before the destructor, and both callers do this while their device is still
    // installed.
    mesh->MainThreadCleanup();
    mesh->~Mesh();
    KEMRA_FREE(kMemBaseObject, mesh);
}

// A level-1 record of a 65,000-vertex mesh with normals, one UV set and triangles.
struct CompressedSample
{
    CompressedMesh compressed;
    // Vertex data plus index buffer size of the mesh before compression;
    // BM_MemcpyDecompressedBytes copies this many bytes.
    size_t rawBytes = 0;
    CompressedSample()
    {
        // Construction installs its own device and leaves none installed at the end, so a sample
        // must be built before the caller installs a device of its own.
        RecordingGfxDevice device;
        SetGfxDevice(&device);
        Mesh& mesh = *NewMesh();
        std::vector<Vector3f> positions(kVertices), normals(kVertices, Vector3f(0, 0, 1));
        std::vector<Vector2f> uv(kVertices);
        for (uint32_t v = 0; v < kVertices; ++v)
        {
            // Lays the vertices out as a grid 255 wide. Vertex 256 gets position (1, 1, 4), from
            // 256 % 255, 256 / 255 and 256 % 7, and UV (1/255, 1/255).
            positions[v] = Vector3f(float(v % 255), float(v / 255), float(v % 7));
            uv[v] = Vector2f(float(v % 255) / 255.0f, float(v / 255) / 255.0f);
        }
        mesh.SetVertices(positions.data(), kVertices);
        mesh.SetNormals(normals.data(), kVertices);
        mesh.SetUV2D(0, uv.data(), kVertices);
        std::vector<int32_t> triangles;
        // Consecutive vertices form separate triangles with none shared. The v + 2 test stops
        // before an incomplete one: 65,000 = 3 * 21,666 + 2, so the last triangle starts at 64,995
        // and the final two vertices stay unused.
        for (uint32_t v = 0; v + 2 < kVertices; v += 3)
            for (uint32_t k = 0; k < 3; ++k)
                triangles.push_back(int32_t(v + k));
        mesh.SetTriangles(triangles.data(), uint32_t(triangles.size()), 0);
        compressed.Compress(mesh, GetMeshCompressionSettings(1));
        // Has to be read before the mesh is deleted on the next line.
        rawBytes = mesh.GetVertexData().GetDataSize() + mesh.GetIndexBuffer().size();
        DeleteMesh(&mesh);
        SetGfxDevice(nullptr);
    }
};

void BM_DecompressLevel1Mesh(benchmark::State& state)
{
    // Static, because the library may call this function several times while it settles on an
    // iteration count, and compressing should happen once. It also has to come before
    // SetGfxDevice, since its constructor resets the installed device to null.
    static CompressedSample sample;
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    Mesh* mesh = NewMesh();
    for (auto _ : state)
    {
        // The same mesh is the target each time, so passes after the first decompress into a mesh
        // that already holds the result.
        sample.compressed.Decompress(*mesh);
        benchmark::DoNotOptimize(mesh->GetVertexData().GetDataPtr());
    }
    DeleteMesh(mesh);
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_DecompressLevel1Mesh);

void BM_MemcpyDecompressedBytes(benchmark::State& state)
{
    // A separate sample from the one in the decompress case; only its rawBytes is used here.
    static CompressedSample sample;
    std::vector<uint8_t> source(sample.rawBytes, 1), destination(sample.rawBytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyDecompressedBytes);

constexpr int kChunksPerFrame = 1000;
constexpr uint32_t kChunkVertices = 4;
constexpr uint32_t kChunkStride = 24;

void BM_DynamicVBOChunks(benchmark::State& state)
{
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    // One frame writes 1,000 * 96 = 96,000 vertex bytes and 1,000 * 12 = 12,000 index bytes, well
    // inside the 0x100000 and 0x10000 given here.
    GenericDynamicVBO vbo(device, 2, 0x100000, 0x10000);
    ChannelAssigns channels;
    uint8_t vertex[kChunkStride * kChunkVertices];
    std::memset(vertex, 7, sizeof(vertex));
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    for (auto _ : state)
    {
        // One benchmark iteration stands for one frame, so the cost of starting a frame is spread
        // over its 1,000 chunks.
        vbo.NewFrame(DynamicVBO::AdvanceFrame());
        for (int c = 0; c < kChunksPerFrame; ++c)
        {
            DynamicVBOChunkHandle chunk;
            vbo.GetChunk(kChunkStride, kChunkVertices, 6, kPrimitiveTriangles, &chunk);
            // The chunk's pointers are written between GetChunk and ReleaseChunk, and the draw
            // follows the release. The copies fill exactly what was asked for: 4 * 24 = 96 vertex
            // bytes and 6 * 2 = 12 index bytes.
            std::memcpy(chunk.vbPtr, vertex, sizeof(vertex));
            std::memcpy(chunk.ibPtr, indices, sizeof(indices));
            vbo.ReleaseChunk(chunk, kChunkVertices, 6);
            vbo.DrawChunk(chunk, channels, 1, nullptr, nullptr, 0);
        }
        // Empties the recorded calls once a frame; otherwise the log would grow with the iteration
        // count and weigh on memory and timing.
        device.calls.clear();
    }
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_DynamicVBOChunks);

void BM_HandWrittenChunks(benchmark::State& state)
{
    RecordingGfxDevice recording;
    SetGfxDevice(&recording);
    // Reached as the engine reaches its device, through the installed
    // interface: calls on the recording type itself would be bound and
    // inlined at build time, which no engine caller gets.
    GfxDevice& device = GetGfxDevice();
    // The same bytes into one mapped buffer pair, with the device's draw of each run.
    VertexBuffer* vertices = device.CreateVertexBuffer();
    IndexBuffer* indexBuffer = device.CreateIndexBuffer();
    device.UpdateBuffer(vertices, 2, 1, 0x100000, nullptr, 0);
    device.UpdateBuffer(indexBuffer, 2, 1, 0x10000, nullptr, 0);
    ChannelAssigns channels;
    uint8_t vertex[kChunkStride * kChunkVertices];
    std::memset(vertex, 7, sizeof(vertex));
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    for (auto _ : state)
    {
        for (int c = 0; c < kChunksPerFrame; ++c)
        {
            // Chunks sit back to back from the start of each buffer, and the next iteration
            // overwrites them. The last one, c = 999, starts at vertex byte 95,904 and index byte
            // 11,988, so both buffers are large enough.
            const uint32_t vertexOffset = uint32_t(c) * sizeof(vertex), indexOffset = uint32_t(c) * sizeof(indices);
            std::memcpy(device.BeginBufferWrite(vertices, vertexOffset, sizeof(vertex)), vertex, sizeof(vertex));
            device.EndBufferWrite(vertices, sizeof(vertex));
            std::memcpy(device.BeginBufferWrite(indexBuffer, indexOffset, sizeof(indices)), indices, sizeof(indices));
            device.EndBufferWrite(indexBuffer, sizeof(indices));
            DrawBuffersRange range;
            // The base vertex lets each chunk reuse indices 0 to 3: chunk 2 starts at byte 192, so
            // its base is 192 / 24 = 8 and it draws vertices 8 to 11. The division is exact
            // because chunks are whole vertices.
            range.baseVertex = vertexOffset / kChunkStride;
            range.firstIndexByte = indexOffset;
            range.indexCount = 6;
            range.vertexCount = kChunkVertices;
            const VertexStreamSource stream = {vertices, kChunkStride};
            device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, nullptr, channels);
        }
        recording.calls.clear();
    }
    // The buffers go back to the device that created them while it is still alive and installed.
    device.DeleteBuffer(vertices);
    device.DeleteBuffer(indexBuffer);
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_HandWrittenChunks);
} // namespace
