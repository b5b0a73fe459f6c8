#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/gles/GLEntryPointsGLES.h"

class DataBufferGLES;

// The draw-time barriers (vertex attributes, indices, uniforms, texture
// fetch, image access, framebuffer, transform feedback, atomic counters,
// storage); a dispatch allows only what a kernel can read; an indirect draw
// adds the command barrier for its arguments.
constexpr GLbitfield kDrawBarrierMask = 0x3C2F;
constexpr GLbitfield kDispatchBarrierMask = 0x382C;
constexpr GLbitfield kIndirectDrawBarrierMask = 0x3C6F;
constexpr int kBarrierKindCount = 13;
constexpr int kRandomWriteTargetCount = 8;
constexpr uint32_t kSharedCounterBufferSize = 1024;
constexpr int kSharedCounterSlots = 256;

// The GL name behind a compute program handle.
struct ComputeProgramGLES
{
    GLuint program;
};

// A compute buffer: its storage, its counter for append and counter
// buffers, and when compute work last wrote it.
struct ComputeBufferGLES
{
    DataBufferGLES* buffer = nullptr;
    DataBufferGLES* counter = nullptr;
    uint64_t size = 0;
    size_t count = 0;
    size_t stride = 0;
    uint32_t flags = 0;
    uint64_t writeCounter = 0;
    // Its slot in the shared counter buffer, -1 while its counter is its own.
    int counterSlot = -1;
    int counterOffset = 0;
    int counterBinding = -1;
    int bindPoint = -1;
    uint64_t boundAt = 0;
};

// Which compute writes the GPU has been told to make visible. Each resource
// written by compute work carries the counter value after the work; a read
// needs a barrier of its kind while that value is above the kind's last
// barrier.
struct BarrierStateGLES
{
    uint64_t counter = 1;
    uint64_t lastBarrier[kBarrierKindCount] = {};
    GLbitfield pending = 0;
    GLbitfield allowed = kDrawBarrierMask;
};

// Everything the OpenGL ES device keeps for compute work.
struct ComputeStateGLES
{
    template<class Value>
    using IDMap = std::map<uint32_t, Value, std::less<uint32_t>, stl_allocator<std::pair<const uint32_t, Value>, kMemGfxDevice>>;

    IDMap<ComputeBufferGLES*> buffers;
    IDMap<DataBufferGLES*> constantBuffers;
    // When compute work last wrote each texture, by texture id.
    std::map<TextureID, uint64_t, std::less<TextureID>, stl_allocator<std::pair<const TextureID, uint64_t>, kMemGfxDevice>>
        textureWrites;
    // The render-texture format of every colour surface's texture.
    std::map<TextureID, int, std::less<TextureID>, stl_allocator<std::pair<const TextureID, int>, kMemGfxDevice>>
        textureFormats;
    DataBufferGLES* sharedCounters = nullptr;
    ComputeBufferGLES* counterSlots[kSharedCounterSlots] = {};
    TextureID randomWriteTextures[kRandomWriteTargetCount] = {};
    uint32_t randomWriteBuffers[kRandomWriteTargetCount] = {};
    int highestRandomWrite = -1;
    BarrierStateGLES barriers;
};
