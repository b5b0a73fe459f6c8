#include "Runtime/iOS/ScreenshotCapture.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include "Runtime/Camera/RenderRecord.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ImageEncoding.h"
#include "Runtime/Graphics/ImageReference.h"
#include "Runtime/Player/ScreenshotWriter.h"
#include "Runtime/iOS/KemraEngineEntries.h"
#include "Runtime/iOS/MetalDeviceEntries.h"
#include "Runtime/iOS/RenderingAPIs.h"
#include "Runtime/iOS/ScreenManagerIPhone.h"
#include "Runtime/iOS/SupersampledCapture.h"

namespace
{
std::string s_PendingPath;
int32_t s_PendingSuperSize = 1;

// What the writer thread encodes: its own copy of the pixels.
struct CaptureJob
{
    std::string path;
    std::vector<unsigned char> rgba;
    int width = 0;
    int height = 0;
    bool stored = false;
};
CaptureJob* s_Job = nullptr;
bool s_LastStored = false;

// The picture file holds colour only: the framebuffer's alpha is what the
// frame's blending left behind (below a half-transparent quad it is not 1),
// and a viewer would show it as see-through.
bool ConvertToRGB(const CaptureJob& job, ImageData& rgb)
{
    const ImageReference rgba(job.width, job.height, job.width * 4, kTexFormatRGBA32,
        const_cast<unsigned char*>(job.rgba.data()));
    rgb.Reformat(rgba, job.width, job.height, kTexFormatRGB24, 0);
    return rgb.IsValid();
}

bool WritePNG(const CaptureJob& job)
{
    ImageData rgb;
    return ConvertToRGB(job, rgb) && SaveImageToPNGFile(rgb, job.path.c_str());
}

void WriteJob(void* userData)
{
    CaptureJob* job = static_cast<CaptureJob*>(userData);
    job->stored = WritePNG(*job);
}

// The earlier capture's file is written before another starts.
void CollectJob()
{
    StopScreenshotWriter();
    if (s_Job == nullptr)
        return;
    s_LastStored = s_Job->stored;
    if (!s_Job->stored)
        LogError("Failed to store screen shot");
    KEMRA_DELETE(s_Job, kMemDefault);
    s_Job = nullptr;
}
}

extern "C" int KemraIsCapturingScreenshot(void)
{
    return s_PendingPath.empty() ? 0 : 1;
}

namespace
{
// With a render thread the device reads the frame on that thread.
bool ReadsOnRenderThread()
{
    return GetGfxThreadingMode() == 1 && IsGfxDevicePresent();
}

bool CaptureIsPossible(const ScreenOrientationState& screen, bool metal)
{
    if (screen.screenWidth <= 0 || screen.screenHeight <= 0)
        return false;
    if (metal)
        return IsMetalDeviceCurrent() && IsGfxDevicePresent();
    // With a render thread the context is current there, not here.
    return ReadsOnRenderThread() || eglGetCurrentContext() != EGL_NO_CONTEXT;
}

// The screen as the frame left it, at its own size.
bool ReadScreen(CaptureJob& job, bool metal)
{
    job.rgba.resize(size_t(job.width) * size_t(job.height) * 4);
    if (metal)
    {
        // The frame's engine colour surface is the current target here; the
        // device reads it back bottom row first, as GL does.
        return GetGfxDevice().CaptureScreenshot(job.rgba.data(), 0, 0, job.width, job.height, 0, 0);
    }
    if (ReadsOnRenderThread())
        return GetGfxDevice().ReadPixels(0, 0, job.width, job.height, reinterpret_cast<ColorRGBA32*>(job.rgba.data()));
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, job.width, job.height, GL_RGBA, GL_UNSIGNED_BYTE, job.rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    return glGetError() == GL_NO_ERROR;
}

// The screen rendered again `factor` times larger in each direction.
bool ReadSupersampled(CaptureJob& job, int factor)
{
    if (!IsGfxDevicePresent() || !CaptureSupersampled(job.width, job.height, factor, job.rgba))
        return false;
    job.width *= factor;
    job.height *= factor;
    return true;
}
}

extern "C" void KemraCaptureScreenshot(void)
{
    if (s_PendingPath.empty())
        return;
    CollectJob();
    s_LastStored = false;
    const std::string path = s_PendingPath;
    const int factor = s_PendingSuperSize;
    s_PendingPath.clear();
    s_PendingSuperSize = 1;
    const ScreenOrientationState& screen = GetScreenOrientationState();
    const bool metal = KemraGetChosenRenderingAPI() == kKemraRenderingAPIMetal;
    if (!CaptureIsPossible(screen, metal))
    {
        LogError("Failed to capture screen shot");
        return;
    }
    s_Job = KEMRA_NEW(CaptureJob, kMemDefault)();
    s_Job->path = path;
    s_Job->width = screen.screenWidth;
    s_Job->height = screen.screenHeight;
    const bool read = factor < 2 ? ReadScreen(*s_Job, metal) : ReadSupersampled(*s_Job, factor);
    if (!read)
    {
        LogError("Failed to capture screen shot");
        KEMRA_DELETE(s_Job, kMemDefault);
        s_Job = nullptr;
        return;
    }
    // A record asked for with this picture describes the frame just read.
    WriteRenderRecord();
    if (!StartScreenshotWriter(&WriteJob, s_Job))
    {
        // No thread: written here, as late as the writer would.
        WriteJob(s_Job);
    }
}

extern "C" void KemraSetScreenshotTileResolver(void (*resolver)(void* context), void* context)
{
    SetSupersampledTileResolver(resolver, context);
}

void RequestScreenshotCapture(const char* path, int32_t superSize)
{
    s_PendingPath = path != nullptr ? path : "";
    s_PendingSuperSize = superSize;
}

bool FinishScreenshotCapture()
{
    CollectJob();
    return s_LastStored;
}
