#include "Runtime/iOS/GLESContext.h"

#include "Platform/EAGL/HeadlessGLSurface.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/iOS/PlayerFrame.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"

namespace
{
// Made on first use and kept until the engine's clean-up lets it go: EGL must
// not be torn down by a static destructor after its own.
HeadlessGLSurface* s_Surface = nullptr;

HeadlessGLSurface& Surface()
{
    if (s_Surface == nullptr)
        s_Surface = KEMRA_NEW(HeadlessGLSurface, kMemGfxDevice)();
    return *s_Surface;
}

constexpr GfxDeviceGLESHooks kGLESContextHooks = {
    .createMasterContext = GLESCreateMasterContext,
    .isContextValid = GLESIsContextValid,
    .handleInvalidState = GLESHandleInvalidState,
    .acquireContext = GLESAcquireContext,
    .releaseContext = GLESReleaseContext,
    .presentFrame = GLESPresentFrame,
    .afterContextRecreated = GLESAfterContextRecreated,
    .getSurfaceSize = GLESGetSurfaceSize,
    .notifyDeviceEvent = NotifyGfxDeviceEvent,
};
} // namespace

bool GLESCreateMasterContext(int majorVersion)
{
    HeadlessGLSurface& surface = Surface();
    if (!surface.IsValid())
    {
        int width = 0;
        int height = 0;
        KemraGetRequestedSurfaceSize(&width, &height);
        // Before the shell reports its view: the headless screen's size.
        if (width <= 0 || height <= 0)
        {
            width = ScreenManager::kDefaultWidth;
            height = ScreenManager::kDefaultHeight;
        }
        if (!surface.Create(width, height, majorVersion))
            return false;
    }
    return surface.MakeCurrent();
}

bool GLESIsContextValid()
{
    return true;
}

bool GLESHandleInvalidState(bool* resourcesLost)
{
    if (resourcesLost != nullptr)
        *resourcesLost = false;
    return true;
}

void GLESAcquireContext()
{
    Surface().MakeCurrent();
}

void GLESReleaseContext()
{
    Surface().Release();
}

void GLESAfterContextRecreated()
{
}

void GLESSwapBuffers()
{
    if (s_Surface != nullptr && s_Surface->IsValid())
        s_Surface->SwapBuffers();
}

void GLESDestroyMasterContext()
{
    if (s_Surface == nullptr)
        return;
    KEMRA_DELETE(s_Surface, kMemGfxDevice);
    s_Surface = nullptr;
}

void GLESGetSurfaceSize(int* width, int* height)
{
    const bool valid = s_Surface != nullptr && s_Surface->IsValid();
    if (width != nullptr)
        *width = valid ? s_Surface->GetWidth() : 0;
    if (height != nullptr)
        *height = valid ? s_Surface->GetHeight() : 0;
}

void InstallGLESContextHooks()
{
    SetGfxDeviceGLESHooks(&kGLESContextHooks);
}
