/*
 * Sets up a Metal device for tests on top of a recording Metal layer, with the platform shell
 * replaced by counters and a few prepared objects. The device calls the shell through a table of
 * plain functions, and these find their data through one shared pointer to the current
 * MetalTestShell. The fixture fills that shell, installs the table and then creates the device, in
 * this order, and takes it all down in TearDown. Tests run frames with StartFrame and FinishFrame
 * and look at the recorded encoders.
 */
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandEncoder.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLTexture.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

// A small shell over the recording Metal layer with the entries the device
// asks of the shell: its device, bundle and queue, the main display's
// surfaces, the frame start and the present notice.
struct MetalTestShell
{
    MTLDevice* device = nullptr;
    MTLCommandQueue* queue = nullptr;
    RenderSurfaceMetal* color = nullptr;
    RenderSurfaceMetal* depth = nullptr;
    int starts = 0;
    int presents = 0;
    int quadClears = 0;
    int width = 320;
    int height = 200;

    // The hooks are plain function pointers without context, so they reach the fixture through
    // this one pointer. It is returned by reference for SetUp to set and TearDown to clear. Hooks
    // that read the shell must not run while it is null, and two shells cannot be active together.
    static MetalTestShell*& Current()
    {
        static MetalTestShell* s_Shell = nullptr;
        return s_Shell;
    }

    static void* KemraGetMetalDevice() { return Current()->device; }
    static const char* KemraGetMetalBundle() { return kMetalFrameworkPath; }
    static void* KemraGetMetalCommandQueue() { return Current()->queue; }
    // Nothing to do, as SetUp has already made both display surfaces.
    static void KemraInitMainDisplayRendering() {}
    static RenderSurfaceBase* KemraGetMainDisplayColorBuffer() { return Current()->color; }
    static RenderSurfaceBase* KemraGetMainDisplayDepthBuffer() { return Current()->depth; }
    static void KemraStartFrameRendering() { ++Current()->starts; }
    static void KemraNotifyPresent(GfxDevice&) { ++Current()->presents; }
    static void KemraGetRequestedSurfaceSize(int* w, int* h)
    {
        *w = Current()->width;
        *h = Current()->height;
    }
    static void ClearWithQuad(uint32_t, const float*, float, int) { ++Current()->quadClears; }

    static const GfxDeviceMetalHooks& Hooks()
    {
        // Entries are matched to the struct's fields by position, so their order has to follow its
        // declaration.
        static const GfxDeviceMetalHooks s_Hooks = {&KemraGetMetalDevice, &KemraGetMetalBundle,
            &KemraGetMetalCommandQueue, &KemraInitMainDisplayRendering, &KemraGetMainDisplayColorBuffer,
            &KemraGetMainDisplayDepthBuffer, &KemraStartFrameRendering, &KemraNotifyPresent,
            &KemraGetRequestedSurfaceSize, &ClearWithQuad, nullptr, nullptr};
        return s_Hooks;
    }

    // A surface record of the Metal layout over a new texture of the format.
    static RenderSurfaceMetal* NewSurface(bool isColor, int width, int height, int pixelFormat, int samples = 1)
    {
        void* memory = KEMRA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(RenderSurfaceMetal), 16);
        // No constructor runs on this memory. The zero fill leaves secondTexture null, so
        // FreeSurface can treat both textures alike.
        std::memset(memory, 0, sizeof(RenderSurfaceMetal));
        RenderSurfaceMetal* surface = static_cast<RenderSurfaceMetal*>(memory);
        surface->width = width;
        surface->height = height;
        surface->samples = samples;
        surface->dim = 2;
        surface->colorSurface = isColor ? 1 : 0;
        MTLTextureDescriptor descriptor = MTLTextureDescriptor::Texture2D(pixelFormat, width, height, false);
        descriptor.sampleCount = samples;
        if (samples > 1)
            descriptor.textureType = kMTLTextureType2DMultisample;
        surface->texture = MTLTexture::Create(descriptor);
        return surface;
    }
    static void FreeSurface(RenderSurfaceMetal*& surface)
    {
        if (surface == nullptr)
            return;
        MTLRelease(surface->texture);
        MTLRelease(surface->secondTexture);
        KEMRA_FREE(kMemGfxDevice, surface);
        // The pointer is taken by reference and cleared, so a second call finds null and returns.
        surface = nullptr;
    }
};

// A Metal device made through CreateRealGfxDevice over the test shell, with
// the main display's surfaces; everything is let go at the end.
class MetalDeviceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MTLClearValidationMessages();
        // The shell has to be current and its surfaces made before CreateRealGfxDevice, because
        // the device gets them through the hooks.
        MetalTestShell::Current() = &m_Shell;
        m_Shell.device = MTLCreateSystemDefaultDeviceObject();
        m_Shell.queue = m_Shell.device->NewCommandQueue();
        m_Shell.color = MetalTestShell::NewSurface(true, m_Shell.width, m_Shell.height, kMTLPixelFormatBGRA8Unorm);
        m_Shell.depth = MetalTestShell::NewSurface(false, m_Shell.width, m_Shell.height, kMTLPixelFormatDepth32Float);
        SetGfxDeviceMetalHooks(&MetalTestShell::Hooks());
        CreateTextureMap();
        m_Device = static_cast<GfxDeviceMetal*>(CreateRealGfxDevice(kGfxRendererMetal, false));
        ASSERT_NE(nullptr, m_Device);
        m_Previous = SetGfxDevice(m_Device);
    }

    void TearDown() override
    {
        // A frame the test left open is closed here and its buffer committed and released; null
        // means there is no buffer to finish.
        if (MTLCommandBuffer* buffer = EndMetalFrame())
        {
            buffer->Commit();
            buffer->Release();
        }
        // A hold on completions is lifted before the wait, so that work in flight can finish
        // before the device and its textures go.
        MTLHoldCompletion(false);
        MTLWaitForCompletionIdle();
        // The previous device goes back first, so that the global does not point at a deleted one.
        SetGfxDevice(m_Previous);
        KEMRA_DELETE(m_Device, kMemGfxDevice);
        SetGfxDeviceMetalHooks(nullptr);
        MetalTestShell::FreeSurface(m_Shell.color);
        MetalTestShell::FreeSurface(m_Shell.depth);
        MTLRelease(m_Shell.queue);
        MTLRelease(m_Shell.device);
        MetalTestShell::Current() = nullptr;
        // The frame state outlives the fixture and would otherwise carry this test's released
        // device into the next.
        GetMetalFrameState().device = nullptr;
    }

    // One display refresh's start, as the platform side runs it.
    void StartFrame()
    {
        BeginMetalFrame(m_Shell.color, m_Shell.depth);
        m_Device->BeginFrame();
    }
    // The frame's end: present, hand the buffer out and commit it.
    MTLCommandBuffer* FinishFrame()
    {
        m_Device->PresentFrame();
        m_Device->EndFrame();
        // The buffer is committed but not released: that is left to the caller, as in
        // FinishFrame()->Release().
        MTLCommandBuffer* buffer = EndMetalFrame();
        if (buffer != nullptr)
            buffer->Commit();
        return buffer;
    }
    MTLRenderCommandEncoder* Encoder() const { return GetMetalFrameState().encoder; }
    std::vector<MTLCommandEncoder*> Encoders() const
    {
        MTLCommandBuffer* buffer = GetCurrentCommandBuffer();
        return buffer != nullptr ? buffer->GetEncoders() : std::vector<MTLCommandEncoder*>();
    }
    std::vector<MTLRenderCommandEncoder*> RenderEncoders() const
    {
        std::vector<MTLRenderCommandEncoder*> passes;
        for (MTLCommandEncoder* encoder : Encoders())
        {
            // Encoders of other kinds, such as those for copies, fail the cast and are left out;
            // the order stays the same.
            if (auto* pass = dynamic_cast<MTLRenderCommandEncoder*>(encoder))
                passes.push_back(pass);
        }
        return passes;
    }

    MetalTestShell m_Shell;
    GfxDeviceMetal* m_Device = nullptr;
    GfxDevice* m_Previous = nullptr;
};
