#pragma once

#include <atomic>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class MTLCommandBuffer;
class MTLRenderCommandEncoder;
class MTLDevice;
struct MTLClass;

// The pass a frame's render targets are in: chosen without an encoder yet, an
// open encoder, or closed (the targets were reset to the back buffer).
enum MetalPassState
{
    kPassPending = 0,
    kPassEncoding = 1,
    kPassEnded = 2,
};

// The names of the descriptor classes the device looks up at creation.
constexpr int kMetalDescriptorClassCount = 14;
extern const char* const kMetalDescriptorClassNames[kMetalDescriptorClassCount];

// What one process's Metal rendering shares between the device and the
// platform side's frame entries. Plain globals: there is one device.
// Thread safety: main thread, except the last completed frame, which the
// command buffers' completion handlers write on the completion thread (a
// stale read only makes resources look busy longer).
struct MetalFrameState
{
    MTLDevice* device = nullptr;
    MTLCommandBuffer* commandBuffer = nullptr;
    MTLRenderCommandEncoder* encoder = nullptr;
    RenderTargetSetup setup = {};
    int viewport[4] = {};
    int scissor[4] = {};
    MetalPassState passState = kPassPending;
    std::atomic<int> frameCounter{0};
    std::atomic<int> lastCompletedFrame{0};
    const MTLClass* classes[kMetalDescriptorClassCount] = {};
};
MetalFrameState& GetMetalFrameState();

inline int GetMetalFrameCounter()
{
    return GetMetalFrameState().frameCounter.load(std::memory_order_acquire);
}
inline int GetMetalLastCompletedFrame()
{
    return GetMetalFrameState().lastCompletedFrame.load(std::memory_order_acquire);
}
