#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Mono/ScriptingObject.h"

// Natives of the texture script classes. Each raises NullReferenceException
// (no message) for a null script object or one without a native object.

// KemraEngine.Texture::set_filterMode, set_anisoLevel, set_wrapMode: the
// device hears of a change only.
void Texture_Set_Custom_PropFilterMode(ScriptingObjectPtr self, int32_t mode);
void Texture_Set_Custom_PropAnisoLevel(ScriptingObjectPtr self, int32_t level);
void Texture_Set_Custom_PropWrapMode(ScriptingObjectPtr self, int32_t mode);
// KemraEngine.Texture::Internal_GetWidth(KemraEngine.Texture) and
// Internal_GetHeight: the size of the pixel data.
int32_t Texture_CUSTOM_Internal_GetWidth(ScriptingObjectPtr texture);
int32_t Texture_CUSTOM_Internal_GetHeight(ScriptingObjectPtr texture);
// KemraEngine.Texture::INTERNAL_get_texelSize(out KemraEngine.Vector2).
void Texture_CUSTOM_INTERNAL_get_texelSize(ScriptingObjectPtr self, Vector2f* value);
// KemraEngine.Texture2D::Internal_Create(KemraEngine.Texture2D, System.Int32,
// System.Int32, KemraEngine.TextureFormat, System.Boolean, System.Boolean,
// System.IntPtr): a new texture bound to `self`; invalid parameters raise
// "Failed to create texture because of invalid parameters.".
void Texture2D_CUSTOM_Internal_Create(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t format,
    bool mipmap, bool linear, void* nativeTexture);
// KemraEngine.Texture2D::Apply(System.Boolean, System.Boolean): raises for an
// unreadable texture.
void Texture2D_CUSTOM_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable);
// KemraEngine.Texture2D::get_format().
int32_t Texture2D_Get_Custom_PropFormat(ScriptingObjectPtr self);
