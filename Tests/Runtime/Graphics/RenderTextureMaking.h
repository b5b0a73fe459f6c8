#pragma once

#include "Runtime/Graphics/RenderTexture.h"

// A registered render texture of the size and formats given, reset and
// awoken as code makes one; the caller deletes it.
inline RenderTexture* MakeAwokenRenderTexture(int width, int height, int colorFormat, int depthFormat)
{
    RenderTexture* texture = static_cast<RenderTexture*>(
        CreateObjectFromClassID(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return texture;
}
