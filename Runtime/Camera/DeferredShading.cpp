#include "Runtime/Camera/DeferredShading.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"

namespace
{
constexpr int kDefaultFormat = 0;
constexpr int kWideFormat = 8;
constexpr int kFilterPoint = 0;
constexpr int kReadWriteDefault = 0;
constexpr int kReadWriteLinear = 1;
// A camera-relative pool size: the current camera's full pixel size.
constexpr int kCameraSize = -1;

void ReleaseTemporaries(RenderTexture* (&gbuffers)[kGBufferCount], int count)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    for (int i = 0; i < count; ++i)
    {
        if (gbuffers[i] != nullptr && pool != nullptr)
            pool->Release(gbuffers[i]);
        gbuffers[i] = nullptr;
    }
}
}

RenderTexture* GetPooledGBufferTexture(int format, int readWrite)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    return pool != nullptr ? pool->GetTexture(kCameraSize, kCameraSize, 0, format, 0, readWrite, 1) : nullptr;
}

bool GetGBufferTextures(RenderLoop& loop, bool hdr, RenderTexture* (&gbuffers)[kGBufferCount],
    GBufferTextureSource source)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int surfaceReadWrite = caps.deferredGBufferOption ? kReadWriteLinear : kReadWriteDefault;
    const int wideFormat = caps.supportsRenderTextureFormat[kWideFormat] ? kWideFormat : kDefaultFormat;
    const int formats[kGBufferCount] = {kDefaultFormat, kDefaultFormat, wideFormat, wideFormat};
    const int readWrites[kGBufferCount] = {surfaceReadWrite, surfaceReadWrite, kReadWriteLinear, kReadWriteLinear};
    const int temporaries = hdr ? kGBufferCount - 1 : kGBufferCount;
    bool complete = true;
    for (int i = 0; i < kGBufferCount; ++i)
        gbuffers[i] = nullptr;
    for (int i = 0; i < temporaries && complete; ++i)
    {
        gbuffers[i] = source(formats[i], readWrites[i]);
        complete = gbuffers[i] != nullptr;
    }
    if (hdr && complete)
    {
        gbuffers[kGBufferCount - 1] = loop.camera.GetCurrentTargetTexture();
        complete = gbuffers[kGBufferCount - 1] != nullptr;
    }
    // The pool answers null on failure; null surfaces would send the G-buffer
    // pass into the back buffer.
    if (!complete)
    {
        ReleaseTemporaries(gbuffers, temporaries);
        gbuffers[kGBufferCount - 1] = nullptr;
        LogStringOnce(FormatString("Deferred shading: the G-buffers of camera %s (%d) could not be made; it draws "
                                   "forward",
                          loop.camera.GetName(), loop.camera.GetInstanceID())
                          .c_str(),
            kLogModeWarning);
        return false;
    }
    for (int i = 0; i < kGBufferCount; ++i)
    {
        const bool borrowed = hdr && i == kGBufferCount - 1;
        if (!borrowed)
        {
            gbuffers[i]->SetName("Deferred GBuffer");
            gbuffers[i]->SetFilterMode(kFilterPoint);
            gbuffers[i]->Create();
        }
        RenderLoop::SetBuiltinTexture(loop, kGBufferFirstSlot + i, gbuffers[i], !borrowed);
    }
    return true;
}
