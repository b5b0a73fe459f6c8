/*
 * Measures three parts of the Metal device beside simpler references: writing shader constants,
 * converting floats to halves, and issuing indexed draws. The constant and half benchmarks work on
 * plain memory, with input built before the timed loop. The draw benchmarks record into command
 * buffers and commit them in each pass. The device under test reaches its Metal device and queue
 * through hooks that read two file-level pointers, so these are set before the hooks are installed
 * and released only after the device is gone.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandEncoder.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLLibrary.h"
#include "Platform/Metal/MTLRenderPipeline.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

// The Metal programs' constant writes beside memcpy of the same bytes; the
// half tables beside a conversion worked out bit by bit; and draws on a
// pipeline hit beside the same draw calls sent to the recording layer.

namespace
{
constexpr int kWrites = 10000;
constexpr int kHalves = 1000000;
// Draws per frame; a timed pass is one whole frame, including its end and commit.
constexpr int kDraws = 1000;

// 8 float4 values at 0..127 and 2 matrices at 128..255 of a 256-byte area.
struct ConstantsSetup
{
    // The program holds the layout, values the packed input and area the destination. The input is
    // larger than the 256 bytes written, since it also carries index words and end marks.
    GpuProgramMetal program;
    std::vector<uint8_t> values;
    std::vector<uint8_t> area = std::vector<uint8_t>(256);

    ConstantsSetup()
    {
        MetalProgramLayout layout;
        layout.constantBufferSize = 256;
        layout.hasConstantBuffer = true;
        // Vectors are 16 bytes apart, so the last one starts at 112 and ends where the matrices
        // begin.
        for (int i = 0; i < 8; ++i)
            layout.constants.push_back({16 * i, kMetalConstantFloat, 4, 0});
        // The matrices start at 128 and 192, 64 bytes each, which fills the area exactly to 256.
        for (int i = 0; i < 2; ++i)
            layout.constants.push_back({128 + 64 * i, kMetalConstantFloat, 4, 1});
        program.SetMetalLayout(layout);
        Word(-1);
        for (int i = 0; i < 10; ++i)
        {
            // Each value is preceded by its index in layout.constants, so the order of the two
            // loops above decides which constant it goes to.
            Word(i);
            // Indices 0 to 7 are vectors of 4 floats, 8 and 9 matrices of 16. A wrong count here
            // would make the reader take floats for index words. Value 3 holds 3.0, 3.25, 3.5 and
            // 3.75.
            const size_t floats = i < 8 ? 4 : 16;
            for (size_t f = 0; f < floats; ++f)
                Float(float(i) + float(f) * 0.25f);
        }
        // The closing words bring the block to 312 bytes: 4 for the opening mark, 8 * 20 for
        // vectors, 2 * 68 for matrices and 12 here.
        Word(-1);
        Word(0);
        Word(-1);
    }
    void Word(int32_t word)
    {
        // The offset is taken before resize, which may move the storage; the pointer is then
        // worked out afresh from data().
        const size_t at = values.size();
        values.resize(at + 4);
        std::memcpy(values.data() + at, &word, 4);
    }
    void Float(float value)
    {
        const size_t at = values.size();
        values.resize(at + 4);
        std::memcpy(values.data() + at, &value, 4);
    }
};

void MetalWriteConstants(benchmark::State& state)
{
    ConstantsSetup setup;
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
            benchmark::DoNotOptimize(setup.program.WriteMetalConstants(setup.values.data(), setup.area.data(), 256));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MetalWriteConstants);

// The reference: the same 256 bytes of values copied into the area.
void MetalWriteConstantsReference(benchmark::State& state)
{
    // Used here only for its area, so both benchmarks write to a destination built the same way.
    ConstantsSetup setup;
    std::vector<uint8_t> flat(256);
    for (size_t i = 0; i < flat.size(); ++i)
        flat[i] = uint8_t(i);
    for (auto _ : state)
    {
        for (int i = 0; i < kWrites; ++i)
        {
            // Odd rounds read from one byte further on, so successive copies differ. The length of
            // 255 keeps them inside the source: 1 + 255 = 256.
            std::memcpy(setup.area.data(), flat.data() + (i & 1), 255);
            benchmark::DoNotOptimize(setup.area.data());
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MetalWriteConstantsReference);

std::vector<float> HalfInputs()
{
    std::vector<float> floats(kHalves);
    // A fixed seed gives the half benchmarks identical input on each run; the multiplication wraps
    // at 32 bits, as unsigned arithmetic is defined to.
    uint32_t seed = 12345;
    for (float& value : floats)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly and scale to the range from -65536 up to but not
        // including 65536, about what a half can hold. A shifted seed of 0xC00000 gives 0.75, then
        // 0.25, then 32768.
        value = (float(seed >> 8) / float(1u << 24) - 0.5f) * 131072.0f;
    }
    return floats;
}

// The tables as the constant writes hold them (built by BuildFloatToHalfTables).
void MetalHalfTables(benchmark::State& state)
{
    const std::vector<float> floats = HalfInputs();
    std::vector<uint16_t> halves(kHalves);
    // Fetched once before the loop, so the timing covers the lookups and not getting hold of the
    // tables.
    const FloatToHalfTables& tables = GetMetalHalfTables();
    for (auto _ : state)
    {
        for (int i = 0; i < kHalves; ++i)
            halves[size_t(i)] = MetalFloatToHalf(tables, floats[size_t(i)]);
        benchmark::DoNotOptimize(halves.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MetalHalfTables);

// The core's entry, one call per value (its tables are made ready on each).
void MetalHalfTablesThroughTheCoreEntry(benchmark::State& state)
{
    const std::vector<float> floats = HalfInputs();
    std::vector<uint16_t> halves(kHalves);
    for (auto _ : state)
    {
        for (int i = 0; i < kHalves; ++i)
            halves[size_t(i)] = FloatToHalfTable(floats[size_t(i)]);
        benchmark::DoNotOptimize(halves.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MetalHalfTablesThroughTheCoreEntry);

// The reference: the same truncating conversion worked out bit by bit
// (sign, then the exponent's range, then each mantissa bit kept).
uint16_t NaiveFloatToHalf(float value)
{
    uint32_t bits;
    // Copies the bits out with memcpy, since reading a float through an integer pointer would
    // break the aliasing rules.
    std::memcpy(&bits, &value, 4);
    // Moves the sign from bit 31 to bit 15, where each return below keeps it, so a tiny negative
    // value becomes negative zero.
    uint32_t half = (bits >> 31) << 15;
    const int exponent = int((bits >> 23) & 0xFF) - 127;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    // An exponent field of 255 is infinity or NaN. A NaN gets bit 0x200 set, because its upper
    // mantissa bits may be zero and it would otherwise turn into infinity.
    if (exponent == 128)
        return uint16_t(half | 0x7C00u | (mantissa != 0 ? 0x200u | (mantissa >> 13) : 0u));
    // Magnitudes of 65536 and up become infinity. Just below that, 65535 has exponent 15 and is
    // cut down to 65504, or 0x7BFF.
    if (exponent > 15)
        return uint16_t(half | 0x7C00u);
    if (exponent < -24)
        return uint16_t(half);
    // Small values are stored without an exponent, so the implied leading one must be made
    // explicit. For 2^-15 the shift becomes 14, the leading one at bit 23 lands on bit 9, and the
    // result is 0x0200.
    uint32_t significand = mantissa | 0x800000u;
    int shift = 13;
    if (exponent >= -14)
    {
        // The half's exponent field runs from 1 to 30 here and already implies the leading one, so
        // only the mantissa is kept. For 1.5 the field is 15, giving 0x3C00, and mantissa bit 22
        // becomes 0x200, so the result is 0x3E00.
        half |= uint32_t(exponent + 15) << 10;
        significand = mantissa;
    }
    else
        shift = -exponent - 1;
    for (int bit = 0; bit < 10; ++bit)
    {
        if ((significand >> (shift + bit)) & 1u)
            half |= 1u << bit;
    }
    return uint16_t(half);
}

void MetalHalfTablesReference(benchmark::State& state)
{
    const std::vector<float> floats = HalfInputs();
    std::vector<uint16_t> halves(kHalves);
    for (auto _ : state)
    {
        for (int i = 0; i < kHalves; ++i)
            halves[size_t(i)] = NaiveFloatToHalf(floats[size_t(i)]);
        benchmark::DoNotOptimize(halves.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MetalHalfTablesReference);

// A shell of the device's entries over one recording device and queue.
MTLDevice* s_Device = nullptr;
// Kept at file level because the hooks are plain functions without a context argument.
MTLCommandQueue* s_Queue = nullptr;
void* ShellDevice()
{
    return s_Device;
}
const char* ShellBundle()
{
    return kMetalFrameworkPath;
}
void* ShellQueue()
{
    return s_Queue;
}
// The entries are matched by position, so their order must follow the struct's declaration.
const GfxDeviceMetalHooks kHooks = {&ShellDevice, &ShellBundle, &ShellQueue, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr};

const char kVertexSource[] = "vertex float4 xlatMtlMain () { return float4(0); }\n";
const char kFragmentSource[] = "fragment half4 xlatMtlMain () { return half4(1); }\n";

void MetalDrawUnchanged(benchmark::State& state)
{
    // The device and queue must exist before the graphics device is created, as the hooks hand out
    // whatever these pointers hold at the time of the call.
    s_Device = MTLCreateSystemDefaultDeviceObject();
    s_Queue = s_Device->NewCommandQueue();
    SetGfxDeviceMetalHooks(&kHooks);
    CreateTextureMap();
    GfxDeviceMetal* device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
    // The length leaves out the literal's terminating null, so only the source text is passed.
    GpuProgram* vertex = CreateGpuProgramMetal(23, reinterpret_cast<const uint8_t*>(kVertexSource), sizeof(kVertexSource) - 1);
    GpuProgram* fragment =
        CreateGpuProgramMetal(24, reinterpret_cast<const uint8_t*>(kFragmentSource), sizeof(kFragmentSource) - 1);
    VertexBuffer* vertices = device->CreateVertexBuffer();
    // Four vertices of three floats, 48 bytes. The positions are zero, as the benchmark is about
    // issuing draws and not about their picture.
    const float positions[12] = {};
    device->UpdateBuffer(vertices, 0, 0, sizeof(positions), positions, 0);
    IndexBuffer* indices = device->CreateIndexBuffer();
    // Two triangles sharing an edge; the highest index is 3, which matches the vertexCount of 4
    // set below.
    const uint16_t triangle[6] = {0, 1, 2, 2, 3, 0};
    device->UpdateBuffer(indices, 0, 0, sizeof(triangle), triangle, 0);
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 12);
    VertexChannelsLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    VertexDeclaration* declaration = device->GetVertexDeclaration(layout);
    VertexStreamSource stream = {vertices, 12};
    DrawBuffersRange range;
    range.indexCount = 6;
    range.vertexCount = 4;
    GpuProgram* programs[kShaderStageCount] = {nullptr, vertex, fragment, nullptr, nullptr, nullptr};
    const GpuProgramParameters* params[kShaderStageCount] = {};
    const uint8_t* values[kShaderStageCount] = {};
    for (auto _ : state)
    {
        // Set once per frame, so the draws that follow it keep the same programs and can reuse one
        // pipeline.
        device->SetShadersThreadable(programs, params, values);
        for (int i = 0; i < kDraws; ++i)
            device->DrawBuffers(indices, &stream, 1, &range, 1, declaration, channels);
        device->PresentFrame();
        // A null result means there is nothing to commit. Otherwise the caller owns the buffer,
        // and has to release it after committing.
        if (MTLCommandBuffer* buffer = EndMetalFrame())
        {
            buffer->Commit();
            buffer->Release();
        }
    }
    // Committed work may still use the buffers and programs, so they are released only after it
    // has finished.
    MTLWaitForCompletionIdle();
    device->DeleteBuffer(vertices);
    device->DeleteBuffer(indices);
    device->ReleaseGpuProgram(vertex);
    device->ReleaseGpuProgram(fragment);
    // Comes after the buffers and programs, which are given back through this device.
    KEMRA_DELETE(device, kMemGfxDevice);
    SetGfxDeviceMetalHooks(nullptr);
    // The frame state is global and outlives this benchmark, so its pointer is cleared before the
    // device it refers to is released.
    GetMetalFrameState().device = nullptr;
    MTLRelease(s_Queue);
    MTLRelease(s_Device);
}
BENCHMARK(MetalDrawUnchanged);

// The reference: the same number of indexed draws sent to an encoder of the
// layer, with the pipeline set once.
void MetalDrawUnchangedReference(benchmark::State& state)
{
    MTLDevice* device = MTLCreateSystemDefaultDeviceObject();
    MTLCommandQueue* queue = device->NewCommandQueue();
    MTLLibrary* library = device->NewLibraryWithSource(std::string(kVertexSource) + kFragmentSource, nullptr);
    MTLRenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = library->NewFunctionWithName("xlatMtlMain");
    // The attribute reads from buffer index 1, where SetVertexBuffer below binds the vertices; the
    // two indices must agree. The stride of 12 bytes is three floats.
    descriptor.vertexDescriptor.SetAttribute(0, kMTLVertexFormatFloat3, 0, 1);
    descriptor.vertexDescriptor.SetLayout(1, 12, kMTLVertexStepFunctionPerVertex, 1);
    // The same validation as the device's draws: a pipeline to check against.
    MTLRenderPipelineState* pipeline = device->NewRenderPipelineState(descriptor, nullptr);
    // The descriptor's function and the library are needed only to build the pipeline, so they are
    // released before the loop.
    MTLRelease(descriptor.vertexFunction);
    MTLRelease(library);
    // The same sizes as in the device's benchmark: 4 vertices of 12 bytes, and 6 indices of 2
    // bytes.
    MTLBuffer* vertices = device->NewBuffer(48);
    MTLBuffer* indices = device->NewBuffer(12);
    for (auto _ : state)
    {
        MTLCommandBuffer* buffer = queue->CommandBuffer();
        MTLRenderPassDescriptor pass;
        MTLRenderCommandEncoder* encoder = buffer->RenderCommandEncoder(pass);
        encoder->SetRenderPipelineState(pipeline);
        encoder->SetVertexBuffer(vertices, 0, 1);
        for (int i = 0; i < kDraws; ++i)
            encoder->DrawIndexedPrimitives(kMTLPrimitiveTypeTriangle, 6, kMTLIndexTypeUInt16, indices, 0);
        // Metal requires encoding to end before the command buffer is committed.
        encoder->EndEncoding();
        encoder->Release();
        buffer->Commit();
        buffer->Release();
    }
    // Waits outside the timed loop, so that no committed buffer is still in use when the objects
    // below are released.
    MTLWaitForCompletionIdle();
    MTLRelease(pipeline);
    MTLRelease(vertices);
    MTLRelease(indices);
    MTLRelease(queue);
    MTLRelease(device);
}
BENCHMARK(MetalDrawUnchangedReference);
}
