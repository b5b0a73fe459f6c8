/*
 * Uploads pixels into Metal textures, binds them with samplers and manages the textures behind
 * render surfaces. The link between these jobs is the record kept per texture id. The 2D, cube and
 * 3D uploads go through UploadTextureMetal, which reuses or replaces the record's texture and
 * converts pixels through the upload hooks where Metal needs another format. SetTextures hands
 * changed ids to BindTextureMetal, which reads the record and takes a cached sampler for its
 * settings. Surfaces register their textures under their own id, so a rendered surface is bound
 * like an uploaded texture, and a new or resolved texture must be registered again.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/Metal/MTLCommandEncoder.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLSamplerState.h"
#include "Platform/Metal/MTLTexture.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/TextureUploadHooks.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

// Texture uploads, samplers, bindings and the textures behind render surfaces.

namespace
{
constexpr int kTextureUnitCount = 32;
constexpr int kUploadRGBA32 = 4;

// UploadTextureMetal asks this about the upload format, not the source format, because the answer
// decides which byte counts go to ReplaceRegion.
bool IsPVRTCFormat(int format)
{
    return format >= 30 && format <= 33;
}

// Formats whose pixels only a software decoder turns into RGBA.
bool IsDecodedFormat(int format)
{
    return (format >= 10 && format <= 12) || (format >= 28 && format <= 36) || (format >= 41 && format <= 59);
}

// Gives 0 when no hook is installed, so the conversion buffer in UploadTextureMetal sets a lower
// bound of its own.
uint64_t ImageSize(int width, int height, int format)
{
    const TextureUploadHooks& hooks = GetTextureUploadHooks();
    return hooks.imageSize != nullptr ? hooks.imageSize(width, height, format) : 0;
}

// Kept at 1 or more so that MipCountOfSquare of the result, less one, drops no levels for formats
// without blocks.
int MinimalSize(int format)
{
    const TextureUploadHooks& hooks = GetTextureUploadHooks();
    return hooks.minimalBlockSize != nullptr ? std::max(1, hooks.minimalBlockSize(format)) : 1;
}

// Counts the halvings down to 1, rounding down: 8, 4, 2, 1 gives 4 and 5, 2, 1 gives 3. A size of
// 1 or less gives 1.
int MipCountOfSquare(int size)
{
    int levels = 1;
    for (; size > 1; size /= 2)
        ++levels;
    return levels;
}

// The longer side decides, since the shorter one stays at 1 once it gets there: 256 by 64 gives 9
// levels.
int FullChainLevels(int width, int height)
{
    return MipCountOfSquare(std::max(width, height));
}

// Dimensions other than 2, 3 and 4 give -1, on which UploadTextureMetal returns before it touches
// the id's record.
int TextureTypeForDimension(int dimension)
{
    switch (dimension)
    {
    case 2: return kMTLTextureType2D;
    case 3: return kMTLTextureType3D;
    case 4: return kMTLTextureTypeCube;
    default: return -1;
    }
}

MTLDevice* Device()
{
    return GetMetalFrameState().device;
}

// Whether an existing texture can take an upload of this shape.
bool Matches(const MTLTexture* texture, const MTLTextureDescriptor& wanted)
{
    // The level count has to match too, because the upload loop writes as many levels as the
    // wanted descriptor names and the texture must have them.
    const MTLTextureDescriptor& have = texture->GetDescriptor();
    return have.width == wanted.width && have.height == wanted.height && have.depth == wanted.depth &&
        have.pixelFormat == wanted.pixelFormat && have.textureType == wanted.textureType &&
        have.mipmapLevelCount == wanted.mipmapLevelCount;
}

// Compares addresses over the whole color array without looking at colorCount, so a surface still
// held in a slot beyond the count is also found.
bool SurfaceInSetup(const RenderTargetSetup& setup, const RenderSurfaceBase* surface)
{
    if (setup.depth == surface)
        return true;
    for (const RenderSurfaceBase* color : setup.color)
    {
        if (color == surface)
            return true;
    }
    return false;
}
}

// Expects the source as whole faces, faceStride bytes apart. Within a face the levels run from
// largest to smallest, and a level's depth slices follow one another without gaps. Works in three
// steps: choose the stored format and level count, find or make a texture of that shape, then copy
// slice by slice.
void GfxDeviceMetal::UploadTextureMetal(TextureID id, int dimension, int format, const uint8_t* data,
    size_t faceStride, int width, int height, int depth, int mipCount, bool sRGB)
{
    const TextureUploadHooks& hooks = GetTextureUploadHooks();
    int pixelFormat;
    int uploadFormat;
    // Formats the device cannot store are kept as RGBA8. Setting uploadFormat to another value
    // than format is what turns on the conversion in the loop below.
    if (hooks.needsDecompression != nullptr && hooks.needsDecompression(format))
    {
        if (hooks.warnDecompression != nullptr)
            hooks.warnDecompression(format);
        pixelFormat = kMTLPixelFormatRGBA8Unorm;
        uploadFormat = kUploadRGBA32;
    }
    else
    {
        pixelFormat = GetMetalPixelFormat(format, sRGB);
        uploadFormat = GetMetalUploadFormat(format);
    }
    const int type = TextureTypeForDimension(dimension);
    if (type < 0)
        return;
    // Levels smaller than a format's minimal size are left out. With a minimum of 4,
    // MipCountOfSquare gives 3, so 2 levels go and a chain of 9 keeps 7. Cube maps in upload
    // formats 32 and 33 use 16 instead, which drops 4 and keeps 5.
    const int minimum = dimension == 4 && (uploadFormat == 32 || uploadFormat == 33) ? 16 : MinimalSize(format);
    int levels = mipCount - (MipCountOfSquare(minimum) - 1);
    // A short chain can lose more levels than it has: a mipCount of 1 with a minimum of 4 gives
    // -1. The base level is kept in that case, as a texture needs at least one.
    if (levels <= 0)
        levels = 1;

    MTLTextureDescriptor descriptor;
    descriptor.textureType = type;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.depth = depth;
    descriptor.pixelFormat = pixelFormat;
    descriptor.arrayLength = 1;
    descriptor.mipmapLevelCount = levels;
    TextureRecordMetal* record = FindTextureRecordMetal(id);
    // An upload of another size, format, type or level count cannot go into
    // the texture made before: it is made again.
    if (record == nullptr || record->texture == nullptr || !Matches(record->texture, descriptor))
    {
        MTLTexture* texture = Device() != nullptr ? Device()->NewTexture(descriptor) : nullptr;
        if (texture == nullptr)
        {
            // The id is unregistered on failure, so that it does not go on naming a texture whose
            // shape no longer fits what was asked for.
            UnregisterTextureMetal(id);
            return;
        }
        RegisterTextureMetal(id, texture);
        // Drops the reference that came with creation. The record holds its own, so the texture
        // lives as long as it stays registered.
        texture->Release();
        // Looked up again because the earlier pointer is null when the id had no record before
        // this upload.
        record = FindTextureRecordMetal(id);
    }
    MTLTexture* texture = record->texture;
    const int faces = dimension == 4 ? 6 : 1;
    // Also true where GetMetalUploadFormat merely picked another layout, not just after the
    // decompression branch.
    const bool converting = uploadFormat != format;
    const bool pvrtc = IsPVRTCFormat(uploadFormat);
    for (int face = 0; face < faces; ++face)
    {
        // Null data is allowed: the texture is made and registered above, and its contents are
        // left unwritten.
        const uint8_t* source = data != nullptr ? data + size_t(face) * faceStride : nullptr;
        if (source == nullptr)
            break;
        uint8_t* converted = nullptr;
        // One buffer serves the whole face. It is sized for a single slice of level 0, the largest
        // image converted here, since the converters get one slice at a time and later levels are
        // no bigger.
        if (converting)
            converted = static_cast<uint8_t*>(KEMRA_MALLOC_ALIGNED(
                kMemTempAlloc, size_t(std::max<uint64_t>(ImageSize(width, height, uploadFormat), 16)), 16));
        for (int level = 0; level < levels; ++level)
        {
            // The shift can reach 0 on the shorter side, so sizes stop at 1: level 2 of an 8 by 2
            // texture is 2 by 1.
            const int w = std::max(1, width >> level);
            const int h = std::max(1, height >> level);
            const int d = std::max(1, depth >> level);
            // Both counts describe the bytes handed to Metal, so they use uploadFormat. Metal
            // expects 0 for both with PVRTC, whose blocks are not stored in rows.
            const size_t rowBytes = pvrtc ? 0 : size_t(ImageSize(w, 1, uploadFormat));
            const size_t imageBytes = pvrtc ? 0 : size_t(ImageSize(w, h, uploadFormat));
            // Measured in the source format, as this is the step through the caller's data even
            // when the converted slice has another size.
            const size_t sourceImage = size_t(ImageSize(w, h, format));
            for (int z = 0; z < d; ++z)
            {
                const uint8_t* pixels = source;
                if (converting)
                {
                    // The decoder handles the compressed ranges and convertImages the plain pixel
                    // layouts. A hook that is absent or reports failure leaves pixels null, and
                    // that slice is not written.
                    const bool ok = IsDecodedFormat(format)
                        ? hooks.decompress != nullptr &&
                            hooks.decompress(format, w, h, source, sourceImage, w, h, converted)
                        : hooks.convertImages != nullptr &&
                            hooks.convertImages(format, uploadFormat, w, h, 1, source, converted);
                    pixels = ok ? converted : nullptr;
                }
                // Depth slices go up one at a time as regions of depth 1 at z, which lets 3D
                // textures share the path of 2D ones and cube faces.
                if (pixels != nullptr)
                    texture->ReplaceRegion({0, 0, z, w, h, 1}, level, face, pixels, rowBytes, imageBytes);
                // Advances even after a failed conversion, so the following slices and levels are
                // still read from their right places. For a 4 by 4 by 2 texture at 4 bytes a
                // pixel, slices start at 0 and 64 and level 1 at 128.
                source += sourceImage;
            }
        }
        if (converted != nullptr)
            KEMRA_FREE(kMemTempAlloc, converted);
    }
}

// An empty image returns without touching the id's record. The face stride is 0 because a 2D
// texture has a single face, and a colorSpace of 1 asks for the sRGB pixel format.
void GfxDeviceMetal::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t, int width,
    int height, int format, int mipCount, uint32_t, int, int colorSpace)
{
    if (width != 0 && height != 0)
        UploadTextureMetal(texture, dimension, format, data, 0, width, height, 1, mipCount, colorSpace == 1);
}

// Faces are square and start faceDataSize bytes apart, so face 3 begins at three times that value.
// The stride must cover a face's full level chain.
void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* data, size_t, size_t faceDataSize, int size,
    int format, int mipCount, uint32_t, int colorSpace)
{
    UploadTextureMetal(texture, 4, format, data, faceDataSize, size, size, 1, mipCount, colorSpace == 1);
}

// Takes no color space, so volume textures are stored without sRGB.
void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* data, size_t, int width, int height, int depth,
    int format, int mipCount, uint32_t)
{
    UploadTextureMetal(texture, 3, format, data, 0, width, height, depth, mipCount, false);
}

// Writes into the texture as it stands: nothing is created, resized or converted. The data must
// therefore already be in the texture's stored layout, with rows packed to the rectangle's width.
// An unknown id or null data is ignored.
void GfxDeviceMetal::UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t, int mipLevel, int x, int y,
    int width, int height, int format, int)
{
    TextureRecordMetal* record = FindTextureRecordMetal(id);
    if (record == nullptr || record->texture == nullptr || data == nullptr)
        return;
    // The given level, which the layer checks the rectangle against.
    record->texture->ReplaceRegion({x, y, 0, width, height, 1}, mipLevel, data, size_t(ImageSize(width, 1, format)));
}

void GfxDeviceMetal::DeleteTexture(TextureID texture)
{
    UnregisterTextureMetal(texture);
}

// Puts a texture made elsewhere into the same records as uploads, so binding, naming and lookup
// treat both alike. The pointer must really be an MTLTexture, since the cast checks nothing.
void GfxDeviceMetal::RegisterNativeTexture(TextureID texture, void* nativeTexture, int)
{
    RegisterTextureMetal(texture, static_cast<MTLTexture*>(nativeTexture));
}

void GfxDeviceMetal::UnregisterNativeTexture(TextureID texture)
{
    UnregisterTextureMetal(texture);
}

// Adds no reference for the caller: the pointer is the record's own. An id without a record gives
// null.
void* GfxDeviceMetal::LookupNativeObject(TextureID texture) const
{
    const TextureRecordMetal* record = FindTextureRecordMetal(texture);
    return record != nullptr ? record->texture : nullptr;
}

void GfxDeviceMetal::SetTextureName(TextureID texture, const char* name)
{
    TextureRecordMetal* record = FindTextureRecordMetal(texture);
    if (record != nullptr && record->texture != nullptr)
        record->texture->SetLabel(name);
}

// Makes no Metal call. The values are narrowed to bytes and stored in the record, from which
// BindTextureMetal later derives the sampler key. An id has to be registered first, or its
// settings are dropped.
void GfxDeviceMetal::SetTextureParams(TextureID texture, int, int filter, int wrap, int anisoLevel, float,
    bool hasMipMap, int, int)
{
    TextureRecordMetal* record = FindTextureRecordMetal(texture);
    if (record == nullptr)
        return;
    record->filter = uint8_t(filter);
    record->wrap = uint8_t(wrap);
    record->anisotropy = uint8_t(anisoLevel);
    // Only bit 0 carries the mipmap state and the other bits are kept: flags of 6 become 7 with
    // mipmaps and stay 6 without.
    record->flags = uint8_t((record->flags & ~1u) | (hasMipMap ? 1u : 0u));
}

// Samplers and bindings.

MTLSamplerState* GfxDeviceMetal::GetSamplerState(const SamplerKeyMetal& key)
{
    // Samplers are shared by key, so textures with equal settings use one object and it is created
    // on the first request only.
    auto it = m_Samplers.find(key);
    if (it != m_Samplers.end())
        return it->second;
    // These positions must agree with the way GetSamplerKey lays out the key.
    const int filter = key.bytes[4];
    const int wrap = key.bytes[5];
    const int anisotropy = key.bytes[6];
    MTLSamplerDescriptor descriptor;
    // Filter 0 takes the nearest texel, 1 blends within a level, and 2 also blends between two mip
    // levels.
    descriptor.minFilter = filter == 0 ? kMTLSamplerMinMagFilterNearest : kMTLSamplerMinMagFilterLinear;
    descriptor.magFilter = descriptor.minFilter;
    descriptor.mipFilter = filter == 2 ? kMTLSamplerMipFilterLinear : kMTLSamplerMipFilterNearest;
    // Zero leaves the descriptor's default in place. Metal accepts at most 16, so larger settings
    // are cut to that.
    if (anisotropy != 0)
        descriptor.maxAnisotropy = std::min(anisotropy, 16);
    // Only a wrap of 0 repeats; other values clamp. The mode is the same on the three axes, so
    // cube and volume textures need no case of their own.
    const int address = wrap == 0 ? kMTLSamplerAddressModeRepeat : kMTLSamplerAddressModeClampToEdge;
    descriptor.sAddressMode = address;
    descriptor.tAddressMode = address;
    descriptor.rAddressMode = address;
    char label[48];
    std::snprintf(label, sizeof(label), "Sampler_flt%i_wrap%i", filter, wrap);
    descriptor.label = label;
    MTLSamplerState* sampler = Device() != nullptr ? Device()->NewSamplerState(descriptor) : nullptr;
    // A failed creation is not cached, so the next request for this key tries again.
    if (sampler != nullptr)
        m_Samplers.emplace(key, sampler);
    return sampler;
}

// False means that the id has no record. True does not promise that anything reached an encoder,
// because outside an encoding pass the method stops after preparing the sampler.
bool GfxDeviceMetal::BindTextureMetal(int stage, int unit, int samplerUnit, TextureID texture)
{
    const TextureRecordMetal* record = FindTextureRecordMetal(texture);
    if (record == nullptr)
        return false;
    MTLSamplerState* sampler = GetSamplerState(GetSamplerKey(*record));
    MTLRenderCommandEncoder* encoder = GetMetalFrameState().encoder;
    if (encoder == nullptr || GetMetalFrameState().passState != kPassEncoding)
        return true;
    // Stage 2 is the fragment stage and 1 the vertex stage, the numbering GpuProgramMetal uses for
    // m_Stage. Other stages set nothing.
    if (stage == 2)
    {
        encoder->SetFragmentTexture(record->texture, unit);
        encoder->SetFragmentSamplerState(sampler, samplerUnit);
    }
    else if (stage == 1)
    {
        encoder->SetVertexTexture(record->texture, unit);
        encoder->SetVertexSamplerState(sampler, samplerUnit);
    }
    return true;
}

void GfxDeviceMetal::SetTextures(int stage, int count, const GfxTextureBinding* textures)
{
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureBinding& binding = textures[i];
        // Units and stages come from shader data: one outside the tables would write past them.
        if (stage < 0 || stage >= kShaderStageCount || binding.unit < 0 || binding.unit >= kTextureUnitCount)
        {
            LogStringOnce("Metal: a texture binding outside the device's stages and units is skipped", kLogModeError);
            continue;
        }
        TextureID& bound = m_BoundTextures[stage][binding.unit];
        // The id is remembered only after BindTextureMetal accepts it. One without a record is
        // thus tried again on the next call, while one already remembered for this unit costs no
        // encoder calls.
        if (bound != binding.textureID && BindTextureMetal(stage, binding.unit, binding.sampler, binding.textureID))
            bound = binding.textureID;
    }
}

// Render surfaces.

MTLTexture* GfxDeviceMetal::CreateSurfaceTexture(
    RenderSurfaceMetal* surface, int pixelFormat, MTLTextureDescriptor* out)
{
    // The finished descriptor goes back through out, so the callers can derive a matching second
    // texture by changing a field or two.
    MTLTextureDescriptor descriptor;
    descriptor.textureType = surface->dim == 4 ? kMTLTextureTypeCube
        : surface->samples < 2                 ? kMTLTextureType2D
                                               : kMTLTextureType2DMultisample;
    descriptor.width = surface->width;
    descriptor.height = surface->height;
    descriptor.depth = 1;
    descriptor.arrayLength = 1;
    descriptor.pixelFormat = pixelFormat;
    // With mipmaps the surface gets the full chain down to 1 by 1: 512 by 256 gives 10 levels.
    descriptor.mipmapLevelCount =
        (surface->flags & kSurfaceHasMipMaps) ? FullChainLevels(surface->width, surface->height) : 1;
    // Keeps the count between 1 and 4: 0 becomes 1 and 8 becomes 4.
    descriptor.sampleCount = std::min(std::max(surface->samples, 1), 4);
    *out = descriptor;
    MTLTexture* texture = Device() != nullptr ? Device()->NewTexture(descriptor) : nullptr;
    // The old texture goes even if the new one could not be made, so surface->texture may be null
    // after this call.
    MTLRelease(surface->texture);
    surface->texture = texture;
    // Replaces the record's texture as well; otherwise binding the id would still sample the one
    // just released by the surface.
    if (surface->textureID != 0 && texture != nullptr)
        RegisterTextureMetal(surface->textureID, texture);
    return texture;
}

bool GfxDeviceMetal::CreateColorSurfacePlatform(RenderSurfaceBase* base, int format)
{
    RenderSurfaceMetal* surface = AsMetalSurface(base);
    const int pixelFormat = GetMetalRenderTexturePixelFormat(format, (surface->flags & kSurfaceSRGB) != 0);
    // An empty surface owns no texture, so there is nothing to create and this counts as success.
    if (surface->flags & kSurfaceEmpty)
        return true;
    MTLTextureDescriptor descriptor;
    CreateSurfaceTexture(surface, pixelFormat, &descriptor);
    MTLRelease(surface->secondTexture);
    // A multisampled texture cannot be sampled like a plain one, so the surface also gets a
    // single-sample texture of the same size and format. It takes the resolved image, and
    // ResolveColorSurface passes it on.
    if (surface->samples > 1 && Device() != nullptr)
    {
        descriptor.sampleCount = 1;
        descriptor.textureType = kMTLTextureType2D;
        surface->secondTexture = Device()->NewTexture(descriptor);
    }
    return true;
}

bool GfxDeviceMetal::CreateDepthSurfacePlatform(RenderSurfaceBase* base, int format)
{
    RenderSurfaceMetal* surface = AsMetalSurface(base);
    // Any nonzero depth format is stored as 32-bit float depth.
    const int pixelFormat = format != 0 ? kMTLPixelFormatDepth32Float : kMTLPixelFormatInvalid;
    if (surface->flags & kSurfaceEmpty)
        return true;
    MTLTextureDescriptor descriptor;
    CreateSurfaceTexture(surface, pixelFormat, &descriptor);
    MTLRelease(surface->secondTexture);
    // Format 2 adds stencil, held in a texture of its own beside the depth. Only the pixel format
    // changes, so size and sample count stay equal, as attachments of one pass require.
    if (format == 2 && Device() != nullptr)
    {
        descriptor.pixelFormat = kMTLPixelFormatStencil8;
        surface->secondTexture = Device()->NewTexture(descriptor);
    }
    return true;
}

void GfxDeviceMetal::DestroyRenderSurfacePlatform(RenderSurfaceBase* base)
{
    RenderSurfaceMetal* surface = AsMetalSurface(base);
    // A surface of the current targets would be read again when the pass
    // ends or the next one begins: leave it first.
    if (SurfaceInSetup(GetMetalFrameState().setup, surface))
    {
        LogError("RenderTexture warning: Destroying active render texture. Switching to main context.");
        // The pass has to end while the surface's textures still exist, and the back buffers
        // become the targets before anything is released below.
        EndRenderPassMetal();
        RenderTargetSetup setup = {};
        setup.color[0] = GetBackBufferColorSurface();
        setup.depth = GetBackBufferDepthSurface();
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        SetRenderTargetsMetal(setup);
    }
    // The id is taken out of the records before the surface drops its own references, so later
    // bindings cannot find the destroyed texture.
    if (surface->textureID != 0)
    {
        GetRealGfxDevice().DeleteTexture(surface->textureID);
        UnregisterTextureMetal(surface->textureID);
    }
    MTLRelease(surface->texture);
    MTLRelease(surface->secondTexture);
}

// Copies no pixels: the destination comes to share the source's single-sample texture. The source
// must be a multisampled color surface, as only those are given one.
void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    RenderSurfaceMetal* from = AsMetalSurface(source);
    RenderSurfaceMetal* to = AsMetalSurface(destination);
    // The resolve itself happened as the source's pass stored it.
    MTLAssign(to->texture, from->secondTexture);
    // The destination's record still names its former texture, so the id is registered again with
    // the shared one.
    if (to->textureID != 0)
        RegisterTextureMetal(to->textureID, to->texture);
}

void GfxDeviceMetal::SetRenderSurfaceName(RenderSurfaceHandle base, const char* name)
{
    RenderSurfaceMetal* surface = AsMetalSurface(base);
    if (surface == nullptr || (surface->flags & kSurfaceEmpty))
        return;
    if (surface->texture != nullptr)
        surface->texture->SetLabel(name);
    if (surface->secondTexture != nullptr)
        surface->secondTexture->SetLabel(name);
}

// The shell's records over its own textures. The description is the shell's
// five words: width, height, depth, sample count and the back-buffer flag.

RenderSurfaceBase* CreateBackBufferSurfaceRecordMTL(bool color, const int32_t* description)
{
    // Sample count and dimension are fixed here at one sample and 2D; the description's own sample
    // count is not read.
    RenderSurfaceBase* surface = GetRealGfxDevice().AllocRenderSurface(color);
    surface->width = description[0];
    surface->height = description[1];
    surface->samples = 1;
    surface->dim = 2;
    surface->colorSurface = color ? 1 : 0;
    surface->backBuffer = description[4] != 0 ? 1 : 0;
    // This flag makes the platform create methods return early, so no texture is allocated for a
    // back buffer the shell supplies.
    surface->flags = kSurfaceEmpty;
    return surface;
}

RenderSurfaceBase* InitRenderSurfaceMTL(RenderSurfaceBase* surface, bool color, int dimension, TextureID texture,
    uint32_t flags, const int32_t* description)
{
    // Empty surfaces get a newly allocated record, and the surface, dimension and texture id
    // passed in are not used.
    if (flags & kSurfaceEmpty)
        return CreateBackBufferSurfaceRecordMTL(color, description);
    if (surface == nullptr)
        surface = GetRealGfxDevice().AllocRenderSurface(color);
    surface->textureID = texture;
    surface->flags = flags;
    surface->dim = dimension;
    surface->width = description[0];
    surface->height = description[1];
    surface->volumeDepth = description[2];
    // The same range as in CreateSurfaceTexture, so the record agrees with the texture made from
    // it: 0 becomes 1 and 8 becomes 4.
    surface->samples = std::clamp(description[3], 1, 4);
    surface->colorSurface = color ? 1 : 0;
    surface->backBuffer = description[4] != 0 ? 1 : 0;
    return surface;
}

TextureID AttachSurfaceTextureMTL(RenderSurfaceBase* surface, MTLTexture* texture)
{
    // The id returned is the surface's present one or one made below. It stays 0 only when the
    // surface had none and the texture is null.
    TextureID id = surface->textureID;
    // The surface renders into it (the record holds a reference).
    MTLAssign(AsMetalSurface(surface)->texture, texture);
    // A record without an id gets one, kept in the record, so that the device
    // finds the texture the surface renders into.
    if (texture != nullptr && id == 0)
    {
        id = GetRealGfxDevice().CreateTextureID();
        surface->textureID = id;
    }
    if (id != 0)
        RegisterTextureMetal(id, texture);
    return id;
}
