#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class MTLTexture;

// A render surface on Metal: the common record, then the texture it renders
// into (colour: multisampled when it has more than one sample; depth: the
// depth texture) and a second one (colour: the single-sample resolve
// texture; depth: the stencil texture). Both are strong references.
struct RenderSurfaceMetal : RenderSurfaceBase
{
    MTLTexture* texture;
    MTLTexture* secondTexture;
};

inline RenderSurfaceMetal* AsMetalSurface(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}
inline const RenderSurfaceMetal* AsMetalSurface(const RenderSurfaceBase* surface)
{
    return static_cast<const RenderSurfaceMetal*>(surface);
}
