#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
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
// The pixel natives of KemraEngine.Texture2D, all on image 0. Each raises
// "Texture '%s' is not readable, ..." for an unreadable texture first.
// INTERNAL_CALL_SetPixel(Texture2D, int, int, ref Color): wraps or clamps.
void Texture2D_CUSTOM_INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, ColorRGBAf* colour);
// INTERNAL_CALL_GetPixelBilinear(Texture2D, float, float, out Color).
void Texture2D_CUSTOM_INTERNAL_CALL_GetPixelBilinear(ScriptingObjectPtr self, float u, float v, ColorRGBAf* value);
// SetPixels(int, int, int, int, Color[], int): a null array counts as empty.
void Texture2D_CUSTOM_SetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height,
    ScriptingArrayPtr colours, int32_t mipLevel);
// GetPixels(int, int, int, int, int) -> Color[] of width × height colours; a
// rectangle whose colours would not fit one script array raises
// ArgumentException before anything is allocated.
ScriptingArrayPtr Texture2D_CUSTOM_GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width,
    int32_t height, int32_t mipLevel);
// INTERNAL_CALL_ReadPixels(Texture2D, ref Rect, int, int, bool): the rectangle's
// floats are truncated toward zero; the device's read-back flip applies.
void Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(ScriptingObjectPtr self, Rectf* source, int32_t destinationX,
    int32_t destinationY, bool recalculateMipMaps);
// EncodeToPNG() -> byte[], or null when the texture cannot be encoded.
ScriptingArrayPtr Texture2D_CUSTOM_EncodeToPNG(ScriptingObjectPtr self);
