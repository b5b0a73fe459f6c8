/*
 * Creates the small textures the engine generates itself: solid colours, ramps, lookup tables, a
 * halo and dither masks. InitializeBuiltinTextures fills each 2D texture from a row of a spec
 * table by calling its texel function, builds the cubes and volumes separately, and then publishes
 * the texture IDs as built-in shader parameters and as per-dimension defaults. The handles live in
 * file-level statics that the getters read. Cleanup destroys the textures and resets the random
 * generator, after which initialising again starts afresh.
 */
#include "Runtime/Graphics/BuiltinTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Core/Math/FloatRounding.h"
#include "Runtime/Core/RandomState.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderValueResolvers.h"

namespace
{
// Hidden and never saved or unloaded with a scene.
constexpr int kBuiltinHideFlags = 61;
constexpr int kRepeatWrap = 0;
constexpr int kClampWrap = 1;
constexpr int kPointFilter = 0;
constexpr int kBuiltinLinearSpace = 0;
constexpr int kBuiltinGammaSpace = 1;
constexpr int kAttenuationWidth = 1024;
constexpr int kHaloSize = 64;
constexpr int kDitherSlices = 16;

// A texel rule: the value of (x, y) of a width × height texture, as the
// format's bytes packed low byte first (RGBA32 R first; one or two bytes for
// the single-channel formats).
typedef uint32_t (*TexelFunction)(int x, int y, int width, int height, bool sixteenBit);

// One row of the creation table: everything MakeBuiltinTexture needs to size, label, sample and
// fill a 2D texture.
struct BuiltinTextureSpec
{
    const char* name;
    int width;
    int height;
    TextureFormat format;
    int colorSpace;
    bool mipMaps;
    int wrap;
    int filter;  // -1: the default
    TexelFunction texel;
};

// Indexes s_Textures, with kSlotCount giving its size. Creation order is set in
// InitializeBuiltinTextures, not by the order here.
enum BuiltinSlot
{
    kSlotNormalMap, kSlotWhite, kSlotBlack, kSlotRandomRotation, kSlotRed, kSlotGrey, kSlotGrayscaleRamp, kSlotHalo,
    kSlotAttenuation, kSlotDefault2D, kSlotDitherMask2D, kSlotNHxRoughness, kSlotCount
};
PPtr<Texture2D> s_Textures[kSlotCount];
PPtr<Cubemap> s_BlackCube;
PPtr<Cubemap> s_DefaultCube;
PPtr<Texture3D> s_Default3D;
PPtr<Texture3D> s_DitherMask3D;

// xorshift128 of the random rotations, from its fixed seed.
struct RotationRandom
{
    // The state advances one step per texel, so the rotation texture depends on the order in which
    // its texels are filled.
    uint32_t x = 0, y = 1, z = 0x6C078966u, w = 0x714ACB3Fu;
    uint32_t Next() { return XorShift128Next(x, y, z, w); }
};
RotationRandom s_RotationRandom;


uint32_t Replicate(uint8_t byte)
{
    // Copies the byte into all four positions: 0x7F becomes 0x7F7F7F7F. A one-byte format then
    // stores the same value as a four-byte one.
    return 0x01010101u * byte;
}

uint32_t PackBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    // Red lands in the lowest byte, the one StoreTexel writes first: (0x7F, 0x7F, 0xFF, 0x7F)
    // packs to 0x7FFF7F7F.
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

uint32_t NormalMapTexel(int, int, int, int, bool) { return PackBytes(0x7F, 0x7F, 0xFF, 0x7F); }
uint32_t WhiteTexel(int, int, int, int, bool) { return Replicate(0xFF); }
uint32_t BlackTexel(int, int, int, int, bool) { return 0; }
uint32_t RedTexel(int, int, int, int, bool) { return PackBytes(0xFF, 0, 0, 0); }
uint32_t GreyTexel(int, int, int, int, bool) { return Replicate(0x7F); }
uint32_t Default2DTexel(int, int, int, int, bool) { return Replicate(0x80); }
// The ramp is 256 texels wide, so column x holds the grey level x with no wrap in the byte cast.
uint32_t GrayscaleRampTexel(int x, int, int, int, bool) { return Replicate(uint8_t(x)); }

uint32_t RandomRotationTexel(int, int, int, int, bool)
{
    return BuiltinRandomRotationTexel(s_RotationRandom.Next());
}

uint32_t AttenuationTexel(int x, int, int width, int, bool sixteenBit)
{
    return BuiltinAttenuationTexel(x, width, sixteenBit ? 65535.0f : 255.0f);
}

uint32_t HaloTexel(int x, int y, int width, int height, bool)
{
    return BuiltinHaloTexel(x, y, width, height);
}

uint32_t NHxRoughnessTexel(int x, int y, int width, int height, bool sixteenBit)
{
    return BuiltinNHxRoughnessTexel(x, y, width, height, sixteenBit ? 65535.0f : 255.0f);
}

uint32_t DitherTexel(int x, int y, int width, int, bool)
{
    // Lays the 16 slices of 4 × 4 texels one below the other in the 4 × 64 texture. Texel (2, 5)
    // has index 22, which is entry 6 of slice 1.
    return BuiltinDitherMaskByte(y * width + x);
}

void StoreTexel(uint8_t* bytes, size_t index, int bytesPerPixel, uint32_t value)
{
    // Shifting rather than copying memory fixes the byte order whatever the host's: a two-byte
    // 0xABCD is stored as CD, AB.
    for (int i = 0; i < bytesPerPixel; ++i)
        bytes[index * size_t(bytesPerPixel) + size_t(i)] = uint8_t(value >> (8 * i));
}

Texture2D* MakeBuiltinTexture(const BuiltinTextureSpec& spec)
{
    Texture2D* texture = Texture2D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    texture->SetHideFlags(kBuiltinHideFlags);
    texture->InitTexture(spec.width, spec.height, spec.format, spec.mipMaps ? Texture2D::kMipmapMask : 0, 1, -1,
        nullptr);
    texture->SetStoredColorSpaceNoDirtyNoApply(spec.colorSpace);
    texture->SetName(spec.name);
    texture->SetAnisoLevel(0);
    // Repeat wrap with filter -1 leaves the texture's own settings alone and skips ApplySettings.
    if (spec.wrap != kRepeatWrap || spec.filter >= 0)
    {
        texture->SetWrapMode(spec.wrap);
        if (spec.filter >= 0)
            texture->SetFilterMode(spec.filter);
        texture->ApplySettings();
    }
    texture->UnshareTextureData();
    // Tells the lookup functions which full-scale value to use, 65535 or 255, to match the two
    // bytes or one byte stored per texel.
    const bool sixteenBit = spec.format == kTexFormatAlphaLum16;
    const int bytesPerPixel = TextureFormatBytesPerPixel(spec.format);
    // The pixel pointer is taken after the unshare call, and the loop below writes through it;
    // keep that order.
    uint8_t* bytes = texture->GetRawImageData();
    // Rows outside, columns inside: RandomRotationTexel ignores its coordinates and draws the next
    // number, so swapping the loops would rearrange that texture.
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x)
            StoreTexel(bytes, size_t(y) * size_t(spec.width) + size_t(x), bytesPerPixel,
                spec.texel(x, y, spec.width, spec.height, sixteenBit));
    if (spec.mipMaps)
        texture->UpdateImageData();
    else
        texture->UpdateImageDataDontTouchMipmap();
    return texture;
}

// The built-in cubes are one colour on every face, clamp-wrapped.
Cubemap* MakeBuiltinCube(const char* name, uint32_t rgba)
{
    Cubemap* cube = Cubemap::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    cube->SetHideFlags(kBuiltinHideFlags);
    cube->InitTexture(1, 1, kTexFormatRGBA32, 0, Cubemap::kFaceCount, -1, nullptr);
    cube->SetStoredColorSpaceNoDirtyNoApply(kBuiltinGammaSpace);
    cube->SetName(name);
    cube->UnshareTextureData();
    // A face is one RGBA32 texel, so faces start four bytes apart. Both colours in use, 0 and
    // 0x80808080, have four equal bytes, so the copy does not depend on the host's byte order.
    for (int face = 0; face < Cubemap::kFaceCount; ++face)
        std::memcpy(cube->GetRawImageData() + size_t(face) * 4, &rgba, 4);
    cube->UpdateImageDataDontTouchMipmap();
    cube->SetWrapMode(kClampWrap);
    cube->ApplySettings();
    return cube;
}

// Volumes exist only where the device samples them.
Texture3D* MakeBuiltinVolume(const char* name, int width, int height, int depth, TextureFormat format,
    int colorSpace, int filter, uint8_t (*texel)(int index))
{
    // The caller stores the null as an empty handle, and IDOfTexture then reports ID 0 for it.
    if (!GetGraphicsCaps().has3DTextures)
        return nullptr;
    Texture3D* volume = Texture3D::CreateFromCode(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject);
    volume->SetHideFlags(kBuiltinHideFlags);
    volume->InitTexture(width, height, depth, format, false);
    volume->SetStoredColorSpaceNoDirtyNoApply(colorSpace);
    volume->SetName(name);
    if (filter >= 0)
        volume->SetFilterMode(filter);
    const int bytesPerPixel = TextureFormatBytesPerPixel(format);
    // The function is called per byte, not per texel: 4 times for the 1 × 1 × 1 RGBA32 volume and
    // 256 times for the 4 × 4 × 16 dither mask.
    for (int i = 0; i < width * height * depth * bytesPerPixel; ++i)
        volume->GetImageData()[i] = texel(i);
    volume->UpdateImageData(false);
    return volume;
}

uint8_t Default3DByte(int)
{
    return 0x80;
}

template<class T>
void DestroyTexture(PPtr<T>& texture)
{
    // A handle that is empty or whose object has already gone is just cleared, so cleaning up
    // twice does no harm.
    if (T* object = texture.Dereference())
        DestroyObjectImmediate(object, true);
    texture = PPtr<T>();
}

template<class T>
TextureID IDOfTexture(PPtr<T>& texture)
{
    T* object = texture.Dereference();
    return object != nullptr ? object->GetTextureID() : 0;
}

TextureID IDOf(BuiltinSlot slot)
{
    return IDOfTexture(s_Textures[slot]);
}

// The device's 20 built-in texture properties, "white" to "kemra_SpecCube0";
// "_DitherMaskLOD" is (0, 0) on a device without volume textures.
void BindBuiltinTextureProperties()
{
    struct Binding
    {
        int index;
        BuiltinSlot slot;
    };
    // Indices 8, 15 and 19 are missing here because they are not 2D; they are bound one by one
    // below, which completes the 20.
    const Binding bindings[] = {{0, kSlotWhite}, {1, kSlotBlack}, {2, kSlotRed}, {3, kSlotGrey}, {4, kSlotGrey},
        {5, kSlotGrayscaleRamp}, {6, kSlotGrayscaleRamp}, {7, kSlotNormalMap}, {9, kSlotBlack}, {10, kSlotBlack},
        {11, kSlotBlack}, {12, kSlotBlack}, {13, kSlotBlack}, {14, kSlotBlack}, {16, kSlotDitherMask2D},
        {17, kSlotRandomRotation}, {18, kSlotNHxRoughness}};
    BuiltinShaderParams& params = GetGfxDevice().GetBuiltinParamValues();
    for (const Binding& binding : bindings)
        params.GetTextureParam(binding.index) = BuiltinTextureParam{IDOf(binding.slot), kTexDim2D, {0, 0}};
    const TextureID blackCube = IDOfTexture(s_BlackCube);
    params.GetTextureParam(8) = BuiltinTextureParam{blackCube, kTexDimCUBE, {0, 0}};
    params.GetTextureParam(19) = BuiltinTextureParam{blackCube, kTexDimCUBE, {0, 0}};
    const TextureID dither3D = IDOfTexture(s_DitherMask3D);
    params.GetTextureParam(15) = BuiltinTextureParam{dither3D, dither3D != 0 ? kTexDim3D : kTexDimNone, {0, 0}};
}

void SetDefaultTextures()
{
    const TextureID default2D = IDOf(kSlotDefault2D);
    // The position is the texture dimension: 2 for 2D, 3 for volumes, 4 for cubes. The volume
    // entry is 0 when the device cannot sample volumes, and the last entry reuses the 2D texture.
    const TextureID ids[kBuiltinDefaultTextureDimensions] = {
        0, 0, default2D, IDOfTexture(s_Default3D), IDOfTexture(s_DefaultCube), default2D};
    SetBuiltinDefaultTextureIDs(ids);
}
} // namespace

uint32_t BuiltinRandomRotationTexel(uint32_t random)
{
    float r;
    const uint32_t epsilonBits = 0x34000001u;
    // The bits are the float just above 2^-23. Multiplied by the low 23 bits of the random number
    // they give a fraction of a turn from 0 up to 1.
    std::memcpy(&r, &epsilonBits, 4);
    r *= float(random & 0x7FFFFF);
    const float angle = r * 6.2831855f;
    const float c = std::cos(angle), s = std::sin(angle);
    // Clamps to 0..1 and rounds to the nearest byte; without the clamp, a slight overshoot in the
    // cosine or sine could wrap round in the cast.
    auto q = [](float v) { return uint8_t(v > 1.0f ? 255 : int(std::max(v, 0.0f) * 255.0f + 0.5f)); };
    const uint8_t red = q(0.5f + 0.5f * c);
    // The bytes are the 2 × 2 rotation matrix cos, -sin, sin, cos, moved from -1..1 to 0..1. An
    // angle of 0 gives 255, 128, 128, 255.
    return PackBytes(red, q(0.5f - 0.5f * s), q(0.5f + 0.5f * s), red);
}

uint32_t BuiltinNHxRoughnessTexel(int x, int y, int width, int height, float maxValue)
{
    // Blinn-Phong's normalised specular lobe over N·H (columns) and
    // roughness (rows), gamma-encoded for 16-bit or 8-bit storage.
    const float t = float(x) / float(width - 1);
    // The half texel keeps the last row below 1: with 64 rows it is 63 / 63.5, about 0.992. The
    // column fraction above divides by width - 1, so the width must be at least 2.
    const float r = float(y) / (float(height) - 0.5f);
    // Runs from 0.998 in row 0 down towards 0.03. It stays below 1, so the logarithm in the next
    // step is never zero; its negative sign disappears when the exponent is squared.
    const float m = 0.968f * (1.0f - r) + 0.03f;
    const float exponent = 10.0f / std::log2(m);
    const float s = exponent * exponent * 0.25f;
    // The nested powers equal t to the power s / 4. Smooth rows go far above 1 near the last
    // column, which is why the clamp follows.
    float v = ((s + 2.0f) / 6.2831855f) * std::pow(std::pow(t, 0.25f), s) / 445.72195f;
    v = std::clamp(v, 0.0f, 1.0f);
    // The standard linear-to-sRGB curve: a straight segment near black, a power curve above it,
    // and the two ends pinned to exactly 0 and 1.
    if (v <= 0.0f)
        v = 0.0f;
    else if (v <= 0.0031308f)
        v = 12.92f * v;
    else if (v < 1.0f)
        v = 1.055f * std::pow(v, 0.41666666f) - 0.055f;
    else
        v = 1.0f;
    // Fades the last column in the smoothest rows. With 64 rows this touches rows 0 to 3: row 0 is
    // multiplied by 0, and row 1, where r is about 0.0157, by about 0.31.
    if (x == width - 1 && r <= 0.05f)
        v *= r / 0.05f;
    return uint32_t(FloorRound(v * maxValue));
}

uint8_t BuiltinDitherMaskByte(int index)
{
    static const uint8_t kOrder[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    // Each run of 16 indices is one slice, and indices from 256 on wrap back to slice 0. The call
    // for slices 8-15 lands in slices 0-7, so the recursion is one level deep.
    const int slice = (index / 16) % kDitherSlices, j = index % 16;
    // Slices 8-15 are the inverses of slices 7-0.
    if (slice >= kDitherSlices / 2)
        return uint8_t(255 - BuiltinDitherMaskByte((kDitherSlices - 1 - slice) * 16 + j));
    // Slice n of the first eight lights the n texels whose order is below n: none in slice 0,
    // seven in slice 7. Entries of 9 stay dark in all eight. Inversion then lights nine texels in
    // slice 8 and all 16 in slice 15.
    return kOrder[j] < slice ? 255 : 0;
}

float LightAttenuationCurve(float d)
{
    // Falls from 1 at d = 0. From 0.64 on, a linear factor going from 1 to 0 brings the curve to
    // zero at d = 1 without a step. At d = 0.82 the factor is 0.5, so 1 / 21.5 becomes about
    // 0.023.
    float a = 1.0f / (1.0f + 25.0f * d);
    if (d >= 0.64000005f)
        a = d > 1.0f ? 0.0f : a * ((d - 0.64000005f) / -0.35999995f + 1.0f);
    return a;
}

uint32_t BuiltinAttenuationTexel(int x, int width, float maxValue)
{
    // Column 0 gives the full maxValue. The last column samples (width - 1) / width, so d stays
    // just short of 1.
    return (uint32_t)FloorRound(LightAttenuationCurve((float)x / (float)width) * maxValue);
}

uint8_t BuiltinHaloTexel(int x, int y, int width, int height)
{
    const int halfWidth = width / 2;
    const int halfHeight = height / 2;
    // Offsets are measured from texel centres, which makes the halo symmetric: at size 64, columns
    // 0 and 63 give -31.5 / 32 and 31.5 / 32. Both sizes must be at least 2, or the half size is
    // zero.
    const float e = ((float)(y - halfHeight) + 0.5f) / (float)halfHeight;
    const float f = ((float)(x - halfWidth) + 0.5f) / (float)halfWidth;
    const float d = e * e + f * f;
    // Brightness falls with the squared distance from the centre. Corner texels have d of about
    // 1.94; the test keeps them at 0 instead of letting a negative value reach the byte cast.
    return d > 1.0f ? 0 : (uint8_t)FloorRound((1.0f - d) * 255.0f);
}

void InitializeBuiltinTextures()
{
    // The normal map is created first, and its presence stands for the whole set, so a repeated
    // call returns without making anything.
    if (s_Textures[kSlotNormalMap].Dereference() != nullptr)
        return;
    // The attenuation and roughness lookups use 16 bits where the device supports the format and
    // drop to 8 bits otherwise.
    const TextureFormat lookupFormat =
        GetGraphicsCaps().supportsTextureFormat[kTexFormatAlphaLum16] ? kTexFormatAlphaLum16 : kTexFormatAlpha8;
    // The 2D ones; the cubes and volumes are made between them, in the order below.
    const std::pair<BuiltinSlot, BuiltinTextureSpec> specs[] = {
        {kSlotNormalMap, {"KemraNormalMap", 4, 4, kTexFormatRGBA32, kBuiltinLinearSpace, false, kRepeatWrap, -1, &NormalMapTexel}},
        {kSlotWhite, {"KemraWhite", 4, 4, kTexFormatRGBA32, kBuiltinGammaSpace, false, kRepeatWrap, -1, &WhiteTexel}},
        {kSlotBlack, {"KemraBlack", 4, 4, kTexFormatRGBA32, kBuiltinGammaSpace, false, kRepeatWrap, -1, &BlackTexel}},
        {kSlotRandomRotation, {"KemraRandomRotation", 16, 16, kTexFormatRGBA32, kBuiltinLinearSpace, false, kRepeatWrap,
            -1, &RandomRotationTexel}},
        {kSlotRed, {"KemraRed", 4, 4, kTexFormatRGBA32, kBuiltinGammaSpace, true, kRepeatWrap, -1, &RedTexel}},
        {kSlotGrey, {"KemraGrey", 4, 4, kTexFormatRGBA32, kBuiltinGammaSpace, false, kRepeatWrap, -1, &GreyTexel}},
        {kSlotGrayscaleRamp, {"KemraGrayscaleRamp", 256, 2, kTexFormatRGBA32, kBuiltinLinearSpace, false, kClampWrap, -1,
            &GrayscaleRampTexel}},
        {kSlotHalo, {"KemraHalo", kHaloSize, kHaloSize, kTexFormatAlpha8, kBuiltinLinearSpace, false, kClampWrap, -1,
            &HaloTexel}},
        {kSlotAttenuation, {"KemraAttenuation", kAttenuationWidth, 1, lookupFormat, kBuiltinLinearSpace, false,
            kClampWrap, -1, &AttenuationTexel}},
        {kSlotDefault2D, {"KemraDefault2D", 16, 16, kTexFormatRGBA32, kBuiltinGammaSpace, false, kRepeatWrap, -1,
            &Default2DTexel}},
        {kSlotDitherMask2D, {"KemraDitherMask2D", 4, 64, kTexFormatAlpha8, kBuiltinLinearSpace, false, kRepeatWrap,
            kPointFilter, &DitherTexel}},
        {kSlotNHxRoughness, {"KemraNHxRoughness", 256, 64, lookupFormat, kBuiltinLinearSpace, false, kClampWrap, -1,
            &NHxRoughnessTexel}},
    };
    // Looks the slot up in the table; a slot without a row would simply stay empty.
    auto make2D = [&](BuiltinSlot slot) {
        for (const auto& spec : specs)
            if (spec.first == slot)
                s_Textures[slot] = PPtr<Texture2D>(MakeBuiltinTexture(spec.second));
    };
    for (BuiltinSlot slot : {kSlotNormalMap, kSlotWhite, kSlotBlack, kSlotRandomRotation, kSlotRed, kSlotGrey,
             kSlotGrayscaleRamp, kSlotHalo, kSlotAttenuation})
        make2D(slot);
    s_BlackCube = PPtr<Cubemap>(MakeBuiltinCube("KemraBlackCube", 0));
    make2D(kSlotDefault2D);
    s_Default3D = PPtr<Texture3D>(MakeBuiltinVolume("KemraDefault3D", 1, 1, 1, kTexFormatRGBA32, kBuiltinGammaSpace, -1,
        &Default3DByte));
    s_DefaultCube = PPtr<Cubemap>(MakeBuiltinCube("KemraDefaultCube", 0x80808080u));
    make2D(kSlotDitherMask2D);
    s_DitherMask3D = PPtr<Texture3D>(MakeBuiltinVolume("KemraDitherMask3D", 4, 4, kDitherSlices, kTexFormatAlpha8,
        kBuiltinLinearSpace, kPointFilter, &BuiltinDitherMaskByte));
    make2D(kSlotNHxRoughness);
    // Binding reads the texture IDs at once, so it has to follow the creation of all the textures;
    // one made later would be bound as 0.
    BindBuiltinTextureProperties();
    SetDefaultTextures();
}

void CleanupBuiltinTextures()
{
    for (PPtr<Texture2D>& texture : s_Textures)
        DestroyTexture(texture);
    DestroyTexture(s_BlackCube);
    DestroyTexture(s_DefaultCube);
    DestroyTexture(s_Default3D);
    DestroyTexture(s_DitherMask3D);
    // Back to the fixed seed, so the next initialisation produces the same rotation texture.
    s_RotationRandom = RotationRandom();
    // All zeros, so the defaults no longer name textures that have just been destroyed.
    const TextureID none[kBuiltinDefaultTextureDimensions] = {};
    SetBuiltinDefaultTextureIDs(none);
}

Texture2D* GetBuiltinAttenuationTexture()
{
    return s_Textures[kSlotAttenuation].Dereference();
}

Texture2D* GetBuiltinHaloTexture()
{
    return s_Textures[kSlotHalo].Dereference();
}

Texture2D* GetBuiltinWhiteTexture()
{
    return s_Textures[kSlotWhite].Dereference();
}

Texture2D* GetBuiltinBlackTexture()
{
    return s_Textures[kSlotBlack].Dereference();
}

Texture2D* GetBuiltinTexture(const char* name)
{
    // Searches the 2D slots alone, by exact, case-sensitive name: "KemraBlackCube" is not found
    // here. The name must not be null, and empty slots are skipped.
    for (PPtr<Texture2D>& slot : s_Textures)
        if (Texture2D* texture = slot.Dereference(); texture != nullptr && std::strcmp(texture->GetName(), name) == 0)
            return texture;
    return nullptr;
}

TextureID GetBuiltinBlackTextureID()
{
    // Answers 0 before initialisation and after cleanup.
    return IDOf(kSlotBlack);
}

Cubemap* GetBuiltinBlackCube()
{
    return s_BlackCube.Dereference();
}

TextureID GetBuiltinBlackCubeTextureID()
{
    return IDOfTexture(s_BlackCube);
}

Texture3D* GetBuiltinDitherMask3D()
{
    // Null where the device has no volume textures; the 4 × 64 2D mask holds the same bytes.
    return s_DitherMask3D.Dereference();
}
