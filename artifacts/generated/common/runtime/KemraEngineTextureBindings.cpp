/*
 * Gives scripts access to texture settings, sizes and pixels, and creates 2D textures for them.
 * Calls that touch pixel data go through one helper that raises unless the texture is readable,
 * whereas settings and sizes need only a live native object. Pixel arrays are passed as raw
 * element pointers, so script colours and native colours must share one layout. Creation binds the
 * script object only after the native texture has been initialised.
 */
#include "artifacts/generated/common/runtime/KemraEngineTextureBindings.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "artifacts/generated/common/runtime/KemraEngineAssetBindings.h"

namespace
{
// The texture of a pixel native; an unreadable one raises the script error.
Texture2D& ReadableTexture(ScriptingObjectPtr self)
{
    Texture2D& texture = *ScriptingObjectToNative<Texture2D>(self);
    if (!texture.IsReadable())
        RaiseKemraException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                            "can make the texture readable in the Texture Import Settings.",
            texture.GetName());
    return texture;
}

// Toward zero, with values past the int range held at its ends and NaN as 0.
int32_t TruncateToInt(float value)
{
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(value))
        return 0;
    // This is the largest float below 2^31; the next one up, 2147483648, no longer fits an int32.
    // The bound itself already gives 2147483647.
    if (value >= 2147483520.0f)
        return std::numeric_limits<int32_t>::max();
    // -2^31 is exact as a float and is also the int32 minimum, so holding values here loses
    // nothing at the bound.
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    // Only values that fit get here, so the cast is defined: 3.9 gives 3 and -3.9 gives -3.
    return int32_t(value);
}
} // namespace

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
        // Nothing is bound to the texture yet, so it is deleted here before the raise leaves the
        // function; the script object stays unbound.
        DeleteObject(texture);
        RaiseKemraException("Failed to create texture because of invalid parameters.");
    }
    // The flag is turned round for storage: linear is stored as 0, not linear as 1.
    texture->SetStoredColorSpace(linear ? 0 : 1);
    BindScriptObjectToNative(self, texture);
    texture->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}

void Texture2D_CUSTOM_Apply(ScriptingObjectPtr self, bool updateMipmaps, bool makeNoLongerReadable)
{
    ReadableTexture(self).Apply(updateMipmaps, makeNoLongerReadable);
}

int32_t Texture2D_Get_Custom_PropFormat(ScriptingObjectPtr self)
{
    return ScriptingObjectToNative<Texture2D>(self)->GetTextureFormat();
}

void Texture2D_CUSTOM_INTERNAL_CALL_SetPixel(ScriptingObjectPtr self, int32_t x, int32_t y, ColorRGBAf* colour)
{
    // The readability check comes before the null test, so an unreadable texture raises even
    // without a colour to write.
    Texture2D& texture = ReadableTexture(self);
    if (colour != nullptr)
        texture.SetPixel(0, x, y, *colour);
}

void Texture2D_CUSTOM_INTERNAL_CALL_GetPixelBilinear(ScriptingObjectPtr self, float u, float v, ColorRGBAf* value)
{
    Texture2D& texture = ReadableTexture(self);
    const ColorRGBAf colour = texture.GetPixelBilinear(0, u, v);
    if (value != nullptr)
        *value = colour;
}

void Texture2D_CUSTOM_SetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width, int32_t height,
    ScriptingArrayPtr colours, int32_t mipLevel)
{
    Texture2D& texture = ReadableTexture(self);
    // A null array turns into count 0 with a null pointer, and SetPixels is still called with
    // them.
    const int64_t count = colours != nullptr ? int64_t(covane::ArrayLength(colours)) : 0;
    const ColorRGBAf* elements =
        colours != nullptr ? reinterpret_cast<const ColorRGBAf*>(covane::ArrayElements(colours)) : nullptr;
    texture.SetPixels(x, y, width, height, count, elements, mipLevel, 0);
}

ScriptingArrayPtr Texture2D_CUSTOM_GetPixels(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t width,
    int32_t height, int32_t mipLevel)
{
    Texture2D& texture = ReadableTexture(self);
    // For a 16-byte colour the limit is 134217727 elements, so 16384 x 8192, at 134217728, is just
    // refused. The sides are tested for sign separately because two negatives multiply to a
    // positive: -2 x -3 would pass as 6.
    const int64_t count = int64_t(width) * int64_t(height);
    // The product is taken in 64 bits: 65536 × 65536 must not wrap to an empty array.
    if (width < 0 || height < 0 || count > int64_t(std::numeric_limits<int32_t>::max() / int32_t(sizeof(ColorRGBAf))))
        RaiseArgumentException("GetPixels rectangle %d x %d is too large", width, height);
    ScriptingArrayPtr array = ScriptingNewArray(GetCommonScriptingClasses().color, int(count));
    // The pixels are written straight into the script array. An empty rectangle has no elements to
    // point at, so GetPixels receives null and the script gets an array of length 0.
    ColorRGBAf* out = count > 0 ? reinterpret_cast<ColorRGBAf*>(covane::ArrayElements(array)) : nullptr;
    texture.GetPixels(x, y, width, height, mipLevel, out, 0);
    return array;
}

void Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(ScriptingObjectPtr self, Rectf* source, int32_t destinationX,
    int32_t destinationY, bool recalculateMipMaps)
{
    Texture2D& texture = ReadableTexture(self);
    if (source == nullptr)
        return;
    // The GL device reads rows bottom first, as textures store them: no flip.
    texture.ReadPixels(0, TruncateToInt(source->x), TruncateToInt(source->y), TruncateToInt(source->width),
        TruncateToInt(source->height), destinationX, destinationY, false, recalculateMipMaps);
}

ScriptingArrayPtr Texture2D_CUSTOM_EncodeToPNG(ScriptingObjectPtr self)
{
    Texture2D& texture = ReadableTexture(self);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The encoded size is known only afterwards, so the bytes go to a temporary buffer first. A
    // result too long for an int32 length is answered with null, like a failed encoding.
    if (!texture.EncodeToPNG(bytes) || bytes.size() > size_t(std::numeric_limits<int32_t>::max()))
        return nullptr;
    // Sized exactly to the encoded bytes, so the copy below fills the whole array.
    ScriptingArrayPtr array = ScriptingNewArray(ByteClass(), int(bytes.size()));
    std::memcpy(covane::ArrayElements(array), bytes.data(), bytes.size());
    return array;
}
