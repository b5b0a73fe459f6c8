#include "Runtime/Graphics/BuiltinTextures.h"

#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
// Hidden and never saved or unloaded with a scene.
constexpr int kBuiltinHideFlags = 61;
constexpr int kClampWrap = 1;
constexpr int kAttenuationWidth = 1024;
constexpr int kHaloSize = 64;

PPtr<Texture2D> s_Attenuation;
PPtr<Texture2D> s_Halo;

// floor(v + 0.5) by truncation; a negative sum first gets just under one
// taken off, so it truncates downwards too.
int FloorRound(float value)
{
    float sum = value + 0.5f;
    if (sum < 0.0f)
        sum += -0.99999994f;
    return (int)sum;
}

typedef uint32_t (*TexelFunction)(int x, int y, int width, int height, bool sixteenBit);

Texture2D* MakeClampedTexture(const char* name, int width, int height, TextureFormat format, TexelFunction texel)
{
    Texture2D* texture = Texture2D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    texture->SetHideFlags(kBuiltinHideFlags);
    texture->InitTexture(width, height, format, 0, 1, -1, nullptr);
    texture->SetStoredColorSpaceNoDirtyNoApply(0);
    texture->SetName(name);
    texture->SetAnisoLevel(0);
    texture->SetWrapMode(kClampWrap);
    texture->ApplySettings();
    texture->UnshareTextureData();
    const bool sixteenBit = format == kTexFormatAlphaLum16;
    uint8_t* bytes = texture->GetRawImageData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint32_t value = texel(x, y, width, height, sixteenBit);
            const size_t index = (size_t)y * width + x;
            if (sixteenBit)
            {
                const uint16_t word = (uint16_t)value;
                std::memcpy(bytes + index * 2, &word, 2);
            }
            else
            {
                bytes[index] = (uint8_t)value;
            }
        }
    texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

uint32_t AttenuationTexel(int x, int, int width, int, bool sixteenBit)
{
    return BuiltinAttenuationTexel(x, width, sixteenBit ? 65535.0f : 255.0f);
}

uint32_t HaloTexel(int x, int y, int width, int height, bool)
{
    return BuiltinHaloTexel(x, y, width, height);
}

void DestroyTexture(PPtr<Texture2D>& texture)
{
    if (Texture2D* object = texture.Dereference())
        DestroyObjectImmediate(object, true);
    texture = PPtr<Texture2D>();
}
}

float LightAttenuationCurve(float d)
{
    float a = 1.0f / (1.0f + 25.0f * d);
    if (d >= 0.64000005f)
        a = d > 1.0f ? 0.0f : a * ((d - 0.64000005f) / -0.35999995f + 1.0f);
    return a;
}

uint32_t BuiltinAttenuationTexel(int x, int width, float maxValue)
{
    return (uint32_t)FloorRound(LightAttenuationCurve((float)x / (float)width) * maxValue);
}

uint8_t BuiltinHaloTexel(int x, int y, int width, int height)
{
    const int halfWidth = width / 2;
    const int halfHeight = height / 2;
    const float e = ((float)(y - halfHeight) + 0.5f) / (float)halfHeight;
    const float f = ((float)(x - halfWidth) + 0.5f) / (float)halfWidth;
    const float d = e * e + f * f;
    return d > 1.0f ? 0 : (uint8_t)FloorRound((1.0f - d) * 255.0f);
}

void InitializeBuiltinTextures()
{
    if (s_Attenuation.Dereference() != nullptr)
        return;
    s_Halo = PPtr<Texture2D>(MakeClampedTexture("KemraHalo", kHaloSize, kHaloSize, kTexFormatAlpha8, &HaloTexel));
    const TextureFormat attenuationFormat =
        GetGraphicsCaps().supportsTextureFormat[kTexFormatAlphaLum16] ? kTexFormatAlphaLum16 : kTexFormatAlpha8;
    s_Attenuation = PPtr<Texture2D>(
        MakeClampedTexture("KemraAttenuation", kAttenuationWidth, 1, attenuationFormat, &AttenuationTexel));
}

void CleanupBuiltinTextures()
{
    DestroyTexture(s_Attenuation);
    DestroyTexture(s_Halo);
}

Texture2D* GetBuiltinAttenuationTexture()
{
    return s_Attenuation.Dereference();
}

Texture2D* GetBuiltinHaloTexture()
{
    return s_Halo.Dereference();
}
