/*
 * Connects the Metal graphics device to the shell through a table of hooks, and gives it records
 * in its own layout for the shell's display surfaces. The main display hooks pass the shell's
 * buffers through GetMetalViewOfSurface, which makes or refreshes an entry in one shared map.
 * Entries hold textures and raw memory, so they have to be dropped through the two Forget
 * functions, not by erasing from the map.
 */
#include "Runtime/iOS/MetalDeviceEntries.h"

#include <cstring>
#include <map>

#include "Classes/Kemra/KemraApplication.h"
#include "Platform/Metal/MTLTexture.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/iOS/PlayerFrame.h"
#include "Runtime/iOS/RenderSurfaceEntries.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"

namespace
{
// Keyed by the address of the display record. The map owns the views, and FreeView gives back what
// each one holds.
std::map<const RenderSurfaceBase*, RenderSurfaceMetal*> s_MetalViews;

RenderSurfaceBase* MainDisplayColor()
{
    return GetMetalViewOfSurface(static_cast<RenderSurfaceBase*>(KemraGetMainDisplayColorBuffer()));
}

RenderSurfaceBase* MainDisplayDepth()
{
    return GetMetalViewOfSurface(static_cast<RenderSurfaceBase*>(KemraGetMainDisplayDepthBuffer()));
}

const char* MetalBundle()
{
    return static_cast<const char*>(KemraGetMetalBundle());
}

// Before the shell reports its view: the headless screen's size, as the
// OpenGL ES surface takes it.
void RequestedSize(int* width, int* height)
{
    KemraGetRequestedSurfaceSize(width, height);
    // One unusable dimension replaces both: a request of 640 by 0 gives the default width and the
    // default height.
    if (*width <= 0 || *height <= 0)
    {
        *width = ScreenManager::kDefaultWidth;
        *height = ScreenManager::kDefaultHeight;
    }
}

void NotifyPresent(GfxDevice&)
{
    NotifyFramePresented();
}

// Static storage keeps the table in place after InstallMetalDeviceHooks has handed out its
// address.
const GfxDeviceMetalHooks kMetalDeviceHooks = {
    .getMetalDevice = KemraGetMetalDevice,
    .getMetalBundle = MetalBundle,
    .getMetalCommandQueue = KemraGetMetalCommandQueue,
    .initMainDisplayRendering = KemraInitMainDisplayRendering,
    .getMainDisplayColorBuffer = MainDisplayColor,
    .getMainDisplayDepthBuffer = MainDisplayDepth,
    .startFrameRendering = KemraStartFrameRendering,
    .notifyPresent = NotifyPresent,
    .getRequestedSurfaceSize = RequestedSize,
    .clearWithQuad = nullptr,
    .prepareOverrideValues = PrepareGpuProgramOverrideValues,
    // This host counts as a later OS than 8.1.
    .isOSVersionAtLeast81 = nullptr,
};
}

void InstallMetalDeviceHooks()
{
    SetGfxDeviceMetalHooks(&kMetalDeviceHooks);
}

GfxDeviceMetal* GetCurrentMetalDevice()
{
    // Devices of kind 16 that are not the Metal back end (stand-ins of
    // tests) keep the base's behaviour.
    return IsGfxDevicePresent() ? dynamic_cast<GfxDeviceMetal*>(&GetGfxDevice()) : nullptr;
}

bool IsMetalDeviceCurrent()
{
    return GetCurrentMetalDevice() != nullptr;
}

RenderSurfaceBase* GetMetalViewOfSurface(RenderSurfaceBase* display)
{
    if (display == nullptr)
        return nullptr;
    // The subscript inserts a null entry for a new display, and the reference lets the code below
    // fill that entry in place.
    RenderSurfaceMetal*& view = s_MetalViews[display];
    if (view == nullptr)
    {
        // No constructor runs on this memory. Zeroing it makes both texture fields null before
        // MTLAssign first works on them.
        void* memory = KEMRA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(RenderSurfaceMetal), 16);
        std::memset(memory, 0, sizeof(RenderSurfaceMetal));
        view = static_cast<RenderSurfaceMetal*>(memory);
    }
    const DisplayRenderSurface* record = static_cast<const DisplayRenderSurface*>(display);
    // Copied on each call, not just the first, so that a display record whose size has changed is
    // seen through the same view pointer.
    std::memcpy(static_cast<void*>(view), display, sizeof(RenderSurfaceBase));
    MTLAssign(view->texture, record->metalTexture);
    // The second slot depends on the surface: the resolve texture for colour, the stencil texture
    // for depth.
    MTLAssign(view->secondTexture, record->colorSurface ? record->metalResolveTexture : record->metalStencilTexture);
    return view;
}

namespace
{
void FreeView(RenderSurfaceMetal* view)
{
    // The block is freed without a destructor, so both textures have to be released by hand first.
    MTLRelease(view->texture);
    MTLRelease(view->secondTexture);
    KEMRA_FREE(kMemGfxDevice, view);
}
}

void ForgetMetalViewOfSurface(const RenderSurfaceBase* display)
{
    auto it = s_MetalViews.find(display);
    if (it == s_MetalViews.end())
        return;
    FreeView(it->second);
    s_MetalViews.erase(it);
}

void ForgetAllMetalViews()
{
    for (auto& entry : s_MetalViews)
        FreeView(entry.second);
    // The entries now point to freed memory. Clearing them makes a later request build a new view.
    s_MetalViews.clear();
}

int GetLiveMetalViewCount()
{
    return static_cast<int>(s_MetalViews.size());
}
