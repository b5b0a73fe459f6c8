/*
 * Turns script calls on render textures into calls on the native texture, the pool of temporary
 * textures and the active target. Instance calls resolve their script object through a lookup that
 * raises on failure, while releasing and activating use the plain cached pointer so that null can
 * get through. A texture made by the script is built and bound here; a pooled one gets its script
 * object when it is handed out.
 */
#include "artifacts/generated/common/runtime/KemraEngineRenderTextureBindings.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderTexturePool.h"
#include "Runtime/Mono/ScriptingBindings.h"

void RenderTexture_CUSTOM_Internal_CreateRenderTexture(ScriptingObjectPtr self)
{
    RenderTexture* texture = static_cast<RenderTexture*>(
        CreateObjectFromClassID(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Returning here leaves the script object unbound, so later instance calls on it raise.
    if (texture == nullptr)
        return;
    // Defaults are set first and AwakeFromLoad runs last, on an object already reset and bound to
    // its script side.
    texture->Reset();
    BindScriptObjectToNative(self, texture);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

ScriptingObjectPtr RenderTexture_CUSTOM_GetTemporary(int32_t width, int32_t height, int32_t depthBuffer,
    int32_t format, int32_t readWrite, int32_t antiAliasing)
{
    TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    RenderTexture* texture = pool->GetTexture(width, height, RenderTexture::DepthFormatFromBits(depthBuffer), format,
        TemporaryRenderTexturePool::kContentsNotNeeded, readWrite, antiAliasing);
    return texture != nullptr ? ScriptingObjectFromNative(texture) : nullptr;
}

void RenderTexture_CUSTOM_ReleaseTemporary(ScriptingObjectPtr temp)
{
    // A null argument still reaches Release, as a null texture; the call is skipped only when
    // there is no pool.
    RenderTexture* texture = temp != nullptr ? static_cast<RenderTexture*>(ScriptingObjectGetCachedPtr(temp)) : nullptr;
    if (TemporaryRenderTexturePool* pool = GetTemporaryRenderTexturePool())
        pool->Release(texture);
}

int32_t RenderTexture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr self)
{
    return ScriptingObjectToNative<RenderTexture>(self)->GetWidth();
}

int32_t RenderTexture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr self)
{
    return ScriptingObjectToNative<RenderTexture>(self)->GetHeight();
}

void RenderTexture_CUSTOM_Internal_SetWidth(ScriptingObjectPtr self, int32_t width)
{
    ScriptingObjectToNative<RenderTexture>(self)->SetWidth(width);
}

void RenderTexture_CUSTOM_Internal_SetHeight(ScriptingObjectPtr self, int32_t height)
{
    ScriptingObjectToNative<RenderTexture>(self)->SetHeight(height);
}

void RenderTexture_CUSTOM_Internal_SetSRGBReadWrite(ScriptingObjectPtr self, bool sRGB)
{
    ScriptingObjectToNative<RenderTexture>(self)->SetSRGBReadWrite(sRGB);
}

void RenderTexture_Set_Custom_PropDepth(ScriptingObjectPtr self, int32_t bits)
{
    // The script gives a bit count, not a format: 16 selects the 16-bit depth buffer, 24 the
    // deeper one.
    ScriptingObjectToNative<RenderTexture>(self)->SetDepthFormat(RenderTexture::DepthFormatFromBits(bits));
}

int32_t RenderTexture_Get_Custom_PropFormat(ScriptingObjectPtr self)
{
    return ScriptingObjectToNative<RenderTexture>(self)->GetColorFormat();
}

void RenderTexture_Set_Custom_PropFormat(ScriptingObjectPtr self, int32_t format)
{
    ScriptingObjectToNative<RenderTexture>(self)->SetColorFormat(format);
}

ScriptingObjectPtr RenderTexture_Get_Custom_PropActive()
{
    RenderTexture* active = RenderTexture::GetActive(0);
    return active != nullptr ? ScriptingObjectFromNative(active) : nullptr;
}

void RenderTexture_Set_Custom_PropActive(ScriptingObjectPtr value)
{
    // The raising lookup is avoided because null is a legitimate target here.
    RenderTexture* texture =
        value != nullptr ? static_cast<RenderTexture*>(ScriptingObjectGetCachedPtr(value)) : nullptr;
    RenderTexture::SetActive(texture, 0, -1, 0);
}

void RenderTexture_CUSTOM_Internal_GetTexelOffset(ScriptingObjectPtr self, Vector2f* output)
{
    // The texture is resolved before the output is tested, so a bad script object raises even when
    // the output is null.
    const RenderTexture& texture = *ScriptingObjectToNative<RenderTexture>(self);
    if (output == nullptr)
        return;
    // Half a texel on each axis where the device needs it: a texel size of 0.01 gives an offset of
    // 0.005.
    if (GetGraphicsCaps().usesHalfTexelOffset)
        *output = Vector2f(texture.GetTexelSizeX() * 0.5f, texture.GetTexelSizeY() * 0.5f);
    else
        *output = Vector2f(0.0f, 0.0f);
}
