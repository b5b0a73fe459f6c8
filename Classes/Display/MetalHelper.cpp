/*
 * Builds, wraps and releases the Metal textures behind one display surface record and carries them
 * through a frame. The system layer, target buffers and depth buffer come first;
 * WrapEngineSurfacesMTL then turns their textures into surfaces the engine can draw to. At a
 * frame's start a drawable is fetched and one of the colour surfaces is pointed at its texture;
 * before presenting, an offscreen target is copied to the system surface. All state lives in the
 * record, and targetColorTexture decides between the offscreen path and drawing straight to the
 * drawable.
 */
#include "Classes/Display/MetalHelper.h"

#include "Classes/Display/CVTextureCache.h"
#include "Classes/Display/GlesHelper.h"
#include "Classes/Kemra/KemraApplication.h"
#include "Platform/Foundation/NSException.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLTexture.h"
#include "Platform/QuartzCore/CAMetalLayer.h"
#include "Runtime/iOS/RenderSurfaceEntries.h"
#include "Runtime/iOS/ScreenshotCapture.h"

const char* const kMetalHelperFile = "Classes/Kemra/MetalHelper";

namespace
{
// Gives up the reference and clears the field, so releasing the same field twice does nothing.
template<class T>
void Drop(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

void DestroyEngineSurface(RenderSurfaceBase*& surface)
{
    if (surface != nullptr)
        KemraDestroyRenderSurface(surface);
    surface = nullptr;
}

bool HasTarget(const KemraDisplaySurfaceMTL* surface)
{
    return surface->targetColorTexture != nullptr;
}

// The layer, the target and the multisample texture all take their format from here, because a
// Metal resolve needs the same format on both sides.
int ColorFormat(const KemraDisplaySurfaceMTL* surface)
{
    return surface->srgbFormats != 0 ? kMTLPixelFormatBGRA8Unorm_sRGB : kMTLPixelFormatBGRA8Unorm;
}

// Makes a texture of the target size without mipmaps, or gives null when the record has no device.
MTLTexture* NewTexture(const KemraDisplaySurfaceMTL* surface, int pixelFormat, int samples)
{
    MTLTextureDescriptor descriptor =
        MTLTextureDescriptor::Texture2D(pixelFormat, int(surface->targetWidth), int(surface->targetHeight), false);
    // A count of 0 or 1 leaves a plain 2D texture; Metal accepts higher counts only with the
    // multisample type.
    if (samples > 1)
    {
        descriptor.textureType = kMTLTextureType2DMultisample;
        descriptor.sampleCount = samples;
    }
    return surface->metalDevice != nullptr ? surface->metalDevice->NewTexture(descriptor) : nullptr;
}
} // namespace

void EnableMetalMultisampling()
{
    if (KemraSelectedRenderingAPI() == apiMetal)
        GetGLESCapabilityFlags().multisample = true;
}

void BuildSystemSurfaceMTL(KemraDisplaySurfaceMTL* surface)
{
    Drop(surface->drawableTexture);
    const int format = ColorFormat(surface);
    if (CAMetalLayer* layer = surface->metalLayer)
    {
        layer->SetPresentsWithTransaction(false);
        layer->SetDrawsAsynchronously(true);
        layer->SetBackgroundColor(0.f, 0.f, 0.f, 1.f);
        layer->SetDevice(surface->metalDevice);
        layer->SetPixelFormat(format);
        // Lets the drawable's texture be read or copied as well as rendered to.
        layer->SetFramebufferOnly(false);
    }
    surface->colorPixelFormat = uint32_t(format);
}

void ReleaseSystemSurfaceMTL(KemraDisplaySurfaceMTL* surface)
{
    Drop(surface->drawableTexture);
}

void BuildTargetBuffersMTL(KemraDisplaySurfaceMTL* surface)
{
    // Releasing first keeps a rebuild, for instance after a size change, from leaking the earlier
    // textures.
    ReleaseTargetBuffersMTL(surface);
    // A 1024x768 target on a 2048x1536 system surface needs an offscreen texture; with equal sizes
    // and cvCacheTarget 0 there is none, and the game draws to the drawable.
    const bool needTarget = surface->targetWidth != surface->systemWidth ||
                            surface->targetHeight != surface->systemHeight || surface->cvCacheTarget != 0;
    if (needTarget)
    {
        if (surface->cvCacheTarget != 0)
            surface->cvTextureCache = MakeVideoTextureCache();
        if (surface->cvTextureCache != nullptr)
        {
            surface->cvTextureCacheTexture = MakeCacheBackedTarget(
                surface->cvTextureCache, int(surface->targetWidth), int(surface->targetHeight), &surface->cvImageBuffer);
            if (MTLTexture* texture = GetMetalTextureFromCVTextureCache(surface->cvTextureCacheTexture))
            {
                // The cache texture keeps its own reference; the record holds one too.
                texture->Retain();
                surface->targetColorTexture = texture;
            }
        }
        // Also the fallback when a cache was asked for but gave no Metal texture.
        if (surface->targetColorTexture == nullptr)
            surface->targetColorTexture = NewTexture(surface, ColorFormat(surface), 1);
        if (surface->targetColorTexture != nullptr)
            surface->targetColorTexture->SetLabel("targetColorRT");
    }
    // This texture resolves into the offscreen target, or into the frame's drawable when there is
    // no target.
    if (surface->sampleCount > 1)
    {
        surface->msaaColorTexture = NewTexture(surface, ColorFormat(surface), surface->sampleCount);
        if (surface->msaaColorTexture != nullptr)
            surface->msaaColorTexture->SetLabel("targetAAColorRT");
    }
}

void ReleaseTargetBuffersMTL(KemraDisplaySurfaceMTL* surface)
{
    Drop(surface->targetColorTexture);
    Drop(surface->msaaColorTexture);
    ReleaseCacheBackedTarget(AsSurfaceBase(surface));
}

void BuildDepthBufferMTL(KemraDisplaySurfaceMTL* surface)
{
    ReleaseDepthBufferMTL(surface);
    // Made also without depth and stencil: the engine's passes expect both.
    surface->depthTexture = NewTexture(surface, kMTLPixelFormatDepth32Float, surface->sampleCount);
    // Depth and stencil use the colour's sample count, as Metal wants one count across the
    // attachments of a pass.
    surface->stencilTexture = NewTexture(surface, kMTLPixelFormatStencil8, surface->sampleCount);
}

void ReleaseDepthBufferMTL(KemraDisplaySurfaceMTL* surface)
{
    Drop(surface->depthTexture);
    Drop(surface->stencilTexture);
}

void WrapEngineSurfacesMTL(KemraDisplaySurfaceMTL* surface)
{
    const SurfaceSizeDesc target = TargetSizeDesc(AsSurfaceBase(surface));
    const SurfaceSizeDesc system = SystemSizeDesc(AsSurfaceBase(surface));
    // With multisampling but no target the resolve texture is null here, and with neither texture
    // the surface is only a placeholder of the system size; BeginFrameSurfaceMTL supplies the
    // drawable's texture in both cases.
    if (surface->msaaColorTexture != nullptr)
        surface->engineColorBuffer = KemraCreateColorSurfaceMTL(
            surface->engineColorBuffer, surface->msaaColorTexture, surface->targetColorTexture, &target);
    else if (HasTarget(surface))
        surface->engineColorBuffer =
            KemraCreateColorSurfaceMTL(surface->engineColorBuffer, surface->targetColorTexture, nullptr, &target);
    else
        surface->engineColorBuffer = KemraCreateOrResetRenderSurface(surface->engineColorBuffer, 1, &system);
    surface->engineDepthBuffer =
        KemraCreateDepthSurfaceMTL(surface->engineDepthBuffer, surface->depthTexture, surface->stencilTexture, &target);
    // Only the offscreen path needs system surfaces, as the destination of its copy. Without a
    // target, those left from an earlier layout are destroyed.
    if (HasTarget(surface))
    {
        surface->systemColorBuffer = KemraCreateOrResetRenderSurface(surface->systemColorBuffer, 1, &system);
        surface->systemDepthBuffer = KemraCreateOrResetRenderSurface(surface->systemDepthBuffer, 0, &system);
    }
    else
    {
        DestroyEngineSurface(surface->systemColorBuffer);
        DestroyEngineSurface(surface->systemDepthBuffer);
    }
}

void ReleaseEngineSurfacesMTL(KemraDisplaySurfaceMTL* surface)
{
    DestroyEngineSurface(surface->engineColorBuffer);
    DestroyEngineSurface(surface->systemColorBuffer);
    DestroyEngineSurface(surface->engineDepthBuffer);
    DestroyEngineSurface(surface->systemDepthBuffer);
}

void BeginFrameSurfaceMTL(KemraDisplaySurfaceMTL* surface)
{
    // Whatever an unfinished frame left behind is let go before asking for the next drawable,
    // since a layer has only a few to hand out.
    Drop(surface->drawableTexture);
    Drop(surface->drawable);
    CAMetalDrawable* drawable = surface->metalLayer != nullptr ? surface->metalLayer->NextDrawable() : nullptr;
    surface->drawable = drawable;
    if (drawable == nullptr)
        return;
    surface->drawableTexture = drawable->GetTexture();
    if (surface->drawableTexture == nullptr)
    {
        KemraDetachSurfaceFromCameras(surface->engineColorBuffer, surface->engineDepthBuffer);
        return;
    }
    // The record needs its own reference, because the texture and the drawable are dropped
    // separately.
    surface->drawableTexture->Retain();
    const SurfaceSizeDesc target = TargetSizeDesc(AsSurfaceBase(surface));
    const SurfaceSizeDesc system = SystemSizeDesc(AsSurfaceBase(surface));
    // Offscreen, only the system surface follows the drawable; the engine's surface keeps the same
    // target texture from frame to frame.
    if (HasTarget(surface))
    {
        surface->systemColorBuffer =
            KemraCreateColorSurfaceMTL(surface->systemColorBuffer, surface->drawableTexture, nullptr, &system);
        return;
    }
    // On the direct path the drawable's texture is the resolve destination with multisampling, and
    // the colour texture itself without it.
    MTLTexture* msaa = surface->msaaColorTexture;
    surface->engineColorBuffer = KemraCreateColorSurfaceMTL(surface->engineColorBuffer,
        msaa != nullptr ? msaa : surface->drawableTexture, msaa != nullptr ? surface->drawableTexture : nullptr,
        &target);
}

// PresentSurfaceMTL has to run before this, as it does nothing once the drawable is null.
void EndFrameSurfaceMTL(KemraDisplaySurfaceMTL* surface)
{
    Drop(surface->drawableTexture);
    Drop(surface->drawable);
}

void PreparePresentMTL(KemraDisplaySurfaceMTL* surface)
{
    // The capture comes before the copy below, with the engine's own surfaces set as the blit
    // target.
    if (surface->screenshotCapture != 0 && KemraIsCapturingScreenshot() != 0)
    {
        KemraSetPresentBlitTarget(surface->engineColorBuffer, surface->engineDepthBuffer);
        KemraCaptureScreenshot();
    }
    if (HasTarget(surface))
    {
        // WrapEngineSurfacesMTL fills both when there is a target, so a null here points to a
        // skipped or failed wrap.
        if (surface->systemColorBuffer == nullptr || surface->systemDepthBuffer == nullptr)
            NSHandleAssertionFailure(
                kMetalHelperFile, 260, "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        KemraBlitToSystemBuffer(surface->engineColorBuffer, surface->systemColorBuffer, surface->systemDepthBuffer);
    }
    NotifyFrameResolved();
}

void PresentSurfaceMTL(KemraDisplaySurfaceMTL* surface)
{
    if (surface->drawable == nullptr)
        return;
    // Only queues the presentation: Metal shows the drawable after the command buffer is committed
    // and scheduled. Without a current buffer nothing is presented.
    if (auto* commandBuffer = static_cast<MTLCommandBuffer*>(KemraCurrentMetalCommandBuffer()))
        commandBuffer->PresentDrawable(surface->drawable);
}
