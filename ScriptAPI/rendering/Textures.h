#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/core/SystemInfo.h"
#include "ScriptAPI/math/MathValueTypes.h"

// KemraEngine.Texture, Texture2D and RenderTexture as scripts see them: each
// engine-backed member forwards to its internal call; a null or destroyed
// texture raises NullReferenceException from them. `width` and `height` are
// overridable: every script-side body that needs the size asks through them,
// so a render texture's own answer counts. Main thread only.
namespace KemraEngine
{
enum class TextureFormat : int32_t
{
    Alpha8 = 1,
    ARGB4444 = 2,
    RGB24 = 3,
    RGBA32 = 4,
    ARGB32 = 5,
};

enum class FilterMode : int32_t
{
    Point = 0,
    Bilinear = 1,
    Trilinear = 2,
};

enum class TextureWrapMode : int32_t
{
    Repeat = 0,
    Clamp = 1,
};

enum class RenderTextureReadWrite : int32_t
{
    Default = 0,
    Linear = 1,
    sRGB = 2,
};

struct Texture : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Texture";

    // The overridable size: the script class's own `get_width` / `get_height`.
    int32_t Width();
    int32_t Height();

    int32_t get_width();
    int32_t get_height();
    // A plain texture's size is the data's: setting it raises.
    void set_width(int32_t value);
    void set_height(int32_t value);
    static int32_t Internal_GetWidth(Texture* texture);
    static int32_t Internal_GetHeight(Texture* texture);
    void set_filterMode(FilterMode value);
    void set_anisoLevel(int32_t value);
    void set_wrapMode(TextureWrapMode value);
    Vector2 get_texelSize();
    void INTERNAL_get_texelSize(Vector2* value);
};

struct Texture2D : Texture
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Texture2D";

    // Readable, in ARGB32 with mip levels, sRGB.
    void Construct(int32_t width, int32_t height);
    void ConstructWithFormat(int32_t width, int32_t height, TextureFormat format, bool mipmap);
    void ConstructWithFormatLinear(int32_t width, int32_t height, TextureFormat format, bool mipmap, bool linear);
    static Texture2D* New(int32_t width, int32_t height);
    static void Internal_Create(Texture2D* self, int32_t width, int32_t height, TextureFormat format, bool mipmap,
        bool linear, void* nativeTexture);

    TextureFormat get_format();
    void SetPixel(int32_t x, int32_t y, Color color);
    static void INTERNAL_CALL_SetPixel(Texture2D* self, int32_t x, int32_t y, Color* color);
    Color GetPixelBilinear(float u, float v);
    static void INTERNAL_CALL_GetPixelBilinear(Texture2D* self, float u, float v, Color* value);
    // Colour[] of the block; the whole-level forms take the level's size.
    void SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, covane::Array* colors, int32_t miplevel);
    void SetPixelsLevel(covane::Array* colors, int32_t miplevel);
    void SetPixelsAll(covane::Array* colors) { SetPixelsLevel(colors, 0); }
    covane::Array* GetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t miplevel);
    covane::Array* GetPixelsLevel(int32_t miplevel);
    covane::Array* GetPixelsAll() { return GetPixelsLevel(0); }
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    void ApplyAll() { Apply(true, false); }
    void ReadPixels(Rect source, int32_t destX, int32_t destY);
    static void INTERNAL_CALL_ReadPixels(Texture2D* self, Rect* source, int32_t destX, int32_t destY, bool recalculateMipMaps);
    // System.Byte[], or null when encoding fails.
    covane::Array* EncodeToPNG();
};

struct RenderTexture : Texture
{
    static constexpr const char* kScriptTypeName = "KemraEngine.RenderTexture";

    // Not yet on the device, so every setter the constructor calls holds.
    void Construct(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format);
    void ConstructDefaultFormat(int32_t width, int32_t height, int32_t depth);
    static RenderTexture* New(int32_t width, int32_t height, int32_t depth,
        RenderTextureFormat format = RenderTextureFormat::Default);
    static void Internal_CreateRenderTexture(RenderTexture* self);

    int32_t get_width();
    void set_width(int32_t value);
    int32_t get_height();
    void set_height(int32_t value);
    static int32_t Internal_GetWidth(RenderTexture* self);
    static void Internal_SetWidth(RenderTexture* self, int32_t width);
    static int32_t Internal_GetHeight(RenderTexture* self);
    static void Internal_SetHeight(RenderTexture* self, int32_t height);
    void set_depth(int32_t bits);
    RenderTextureFormat get_format();
    void set_format(RenderTextureFormat value);
    static void Internal_SetSRGBReadWrite(RenderTexture* self, bool sRGB);

    static RenderTexture* GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, RenderTextureFormat format,
        RenderTextureReadWrite readWrite, int32_t antiAliasing);
    static RenderTexture* GetTemporaryFormat(int32_t width, int32_t height, int32_t depthBuffer, RenderTextureFormat format);
    static RenderTexture* GetTemporaryDepth(int32_t width, int32_t height, int32_t depthBuffer);
    static RenderTexture* GetTemporarySized(int32_t width, int32_t height);
    static void ReleaseTemporary(RenderTexture* temporary);
    static RenderTexture* get_active();
    static void set_active(RenderTexture* value);
    Vector2 GetTexelOffset();
    static void Internal_GetTexelOffset(RenderTexture* self, Vector2* output);
};
}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::TextureFormat, "KemraEngine.TextureFormat")
COVANE_SCRIPT_TYPE_NAME(KemraEngine::FilterMode, "KemraEngine.FilterMode")
COVANE_SCRIPT_TYPE_NAME(KemraEngine::TextureWrapMode, "KemraEngine.TextureWrapMode")
COVANE_SCRIPT_TYPE_NAME(KemraEngine::RenderTextureReadWrite, "KemraEngine.RenderTextureReadWrite")
