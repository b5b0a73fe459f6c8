#include "Runtime/iOS/GLESContext.h"

#include "Classes/Kemra/KemraApplication.h"
#include "Platform/EAGL/EAGLContext.h"
#include "Platform/EAGL/HeadlessGLSurface.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Player/NativePlugins.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/iOS/PlayerFrame.h"
#include "Runtime/iOS/RenderSurfaceEntries.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"

namespace
{
// Made on first use and kept until the engine's clean-up lets it go: EGL must
// not be torn down by a static destructor after its own.
HeadlessGLSurface* s_Surface = nullptr;

// With the shell: the context it made when it chose the rendering API (the
// sharegroup's first) and the main display's context, which shares its
// objects and is the one the device renders in, so that the framebuffers
// and vertex arrays it makes stay valid in every frame. Both are the
// shell's; the device only borrows them.
EAGLContext* s_MasterContext = nullptr;
EAGLContext* s_DisplayContext = nullptr;

bool UsesShellContexts()
{
    return s_MasterContext != nullptr;
}

EAGLContext* DisplayContext()
{
    if (s_DisplayContext == nullptr)
    {
        void* context = KemraGetMainDisplayGLESContext();
        if (context == nullptr)
            context = KemraGetMainDisplayGLESContext2();
        s_DisplayContext = context != nullptr ? static_cast<EAGLContext*>(context) : s_MasterContext;
    }
    return s_DisplayContext;
}

HeadlessGLSurface& Surface()
{
    if (s_Surface == nullptr)
        s_Surface = KEMRA_NEW(HeadlessGLSurface, kMemGfxDevice)();
    return *s_Surface;
}

// Without a shell (the engine's tests, tools): a pbuffer of the requested
// surface size stands in for the display.
bool CreateHeadlessContext(int majorVersion)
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

constexpr GfxDeviceGLESHooks kGLESContextHooks = {
    .createMasterContext = GLESCreateMasterContext,
    .isContextValid = GLESIsContextValid,
    .handleInvalidState = GLESHandleInvalidState,
    .acquireContext = GLESAcquireContext,
    .releaseContext = GLESReleaseContext,
    .presentFrame = GLESSwapBuffers,
    .afterContextRecreated = GLESAfterContextRecreated,
    .getSurfaceSize = GLESGetSurfaceSize,
    .notifyDeviceEvent = NotifyGfxDeviceEvent,
    .prepareOverrideValues = PrepareGpuProgramOverrideValues,
};
} // namespace

bool GLESCreateMasterContext(int majorVersion)
{
    // The shell's contexts when it made one: the device draws into the
    // display's own buffers, which live in that sharegroup.
    if (EAGLContext* master = static_cast<EAGLContext*>(KemraGetInitialGLESContext()))
    {
        s_MasterContext = master;
        s_DisplayContext = nullptr;
        KemraInitMainDisplayRendering();
        ReleaseDisplayBlitProgram();
        return EAGLContext::SetCurrentContext(DisplayContext());
    }
    return CreateHeadlessContext(majorVersion);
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
    if (UsesShellContexts())
        EAGLContext::SetCurrentContext(DisplayContext());
    else
        Surface().MakeCurrent();
}

void GLESReleaseContext()
{
    if (UsesShellContexts())
        EAGLContext::SetCurrentContext(nullptr);
    else
        Surface().Release();
}

void GLESAfterContextRecreated()
{
    // The blit program belonged to the shell's contexts that went; a
    // headless device never made one.
    if (UsesShellContexts())
        ReleaseDisplayBlitProgram();
}

void GLESSwapBuffers()
{
    // The shell presents its display's buffers itself.
    if (!UsesShellContexts() && s_Surface != nullptr && s_Surface->IsValid())
        s_Surface->SwapBuffers();
}

bool GLESUsesShellContexts()
{
    return UsesShellContexts();
}

void* GLESGetDeviceContext()
{
    return UsesShellContexts() ? DisplayContext() : nullptr;
}

void GLESDestroyMasterContext()
{
    // The shell's contexts stay the shell's.
    s_MasterContext = nullptr;
    s_DisplayContext = nullptr;
    if (s_Surface == nullptr)
        return;
    KEMRA_DELETE(s_Surface, kMemGfxDevice);
    s_Surface = nullptr;
}

void GLESGetSurfaceSize(int* width, int* height)
{
    if (UsesShellContexts())
    {
        // The size the display's buffers are built at.
        KemraGetRequestedSurfaceSize(width, height);
        return;
    }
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
