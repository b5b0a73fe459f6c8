#include "artifacts/generated/common/runtime/KemraEngineTextureBindings.h"

#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"

void Texture_Set_Custom_PropFilterMode(ScriptingObjectPtr self, int32_t mode)
{
    ScriptingObjectToNative<Texture>(self)->SetFilterMode(mode);
}

void Texture_Set_Custom_PropAnisoLevel(ScriptingObjectPtr self, int32_t level)
{
    ScriptingObjectToNative<Texture>(self)->SetAnisoLevel(level);
}

void Texture_Set_Custom_PropWrapMode(ScriptingObjectPtr self, int32_t mode)
{
    ScriptingObjectToNative<Texture>(self)->SetWrapMode(mode);
}

int32_t Texture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr texture)
{
    return ScriptingObjectToNative<Texture>(texture)->GetDataWidth();
}

int32_t Texture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr texture)
{
    return ScriptingObjectToNative<Texture>(texture)->GetDataHeight();
}

void Texture_CUSTOM_INTERNAL_get_texelSize(ScriptingObjectPtr self, Vector2f* value)
{
    const Texture& texture = *ScriptingObjectToNative<Texture>(self);
    if (value != nullptr)
        *value = Vector2f(texture.GetTexelSizeX(), texture.GetTexelSizeY());
}

void Texture2D_CUSTOM_Internal_Create(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t format,
    bool mipmap, bool linear, void* nativeTexture)
{
    Texture2D* texture =
        static_cast<Texture2D*>(CreateObjectFromClassID(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        RaiseKemraException("Failed to create texture because of invalid parameters.");
    texture->Reset();
    if (!texture->InitTexture(width, height, format, mipmap ? Texture2D::kMipmapMask : 0, 1, -1, nativeTexture))
    {
        DeleteObject(texture);
        RaiseKemraException("Failed to create texture because of invalid parameters.");
    }
    texture->SetStoredColorSpace(linear ? 0 : 1);
    BindScriptObjectToNative(self, texture);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

void Texture2D_CUSTOM_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    Texture2D& texture = *ScriptingObjectToNative<Texture2D>(self);
    if (!texture.IsReadable())
        RaiseKemraException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                            "can make the texture readable in the Texture Import Settings.",
            texture.GetName());
    texture.Apply(updateMipmaps, makeNoLongerReadable);
}

int32_t Texture2D_Get_Custom_PropFormat(ScriptingObjectPtr self)
{
    return ScriptingObjectToNative<Texture2D>(self)->GetTextureFormat();
}
