// The OpenGL ES device's render surfaces: their GL storage, shell-made GL
// objects wrapped as surfaces, sparse textures, the clear with forced write
// masks, and the resolves and grabs that copy targets into render textures.
#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/MipMapCount.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLES.h"

namespace
{
// Both constants are indices into the translation's format rows and have to follow that table's
// order.
constexpr int kStencilFormatRow = 31;
constexpr int kRGBA8FormatRow = 3;
// Bind a texture without a sampler kind of its own.
constexpr int kNoSamplerKind = 4;
// Tested against a surface's flags word, which also carries the empty, sRGB and mip-map flags, so
// its bit must stay distinct from theirs.
constexpr uint32_t kSurfaceDepthCompare = 0x08;
// The coverage-buffer clear bit of the NV coverage-sample extension.
constexpr GLbitfield kCoverageBufferBit = 0x8000;

// What creating a sparse texture records about it, so that tile uploads can place and check their
// data from this entry alone.
struct SparseTextureGLES
{
    int width;
    int height;
    int tileWidth;
    int tileHeight;
    // Uploads to levels below this number commit pages first; levels from it upward are written
    // without a commit.
    int sparseLevels;
    int formatRow;
};
typedef std::map<TextureID, SparseTextureGLES, std::less<TextureID>,
    stl_allocator<std::pair<const TextureID, SparseTextureGLES>, kMemGfxDevice>>
    SparseTableGLES;

// Process-wide, as the texture identities are; freed at exit.
SparseTableGLES& GetSparseTable()
{
    static SparseTableGLES s_Table;
    return s_Table;
}

void ClampSamples(RenderSurfaceBase* surface)
{
    // std::clamp needs an upper bound that is not below the lower one, so a reported maximum of 0
    // is raised to 1 here.
    const int maximum = std::max(GetGraphicsCaps().gles.maxSamples, 1);
    surface->samples = std::clamp(surface->samples, 1, maximum);
}

// Colour channels (not counting alpha) and alpha of a GL pixel-transfer
// format; false for a format with no colour layout.
struct ColorLayoutGLES
{
    int colors;
    bool alpha;
};
bool GetColorLayout(GLenum externalFormat, ColorLayoutGLES& layout)
{
    switch (externalFormat)
    {
        // Depth formats are known but carry no colour; a caller that needs colour to copy has to
        // test for an empty layout itself.
        case GL_DEPTH_COMPONENT:
        case GL_DEPTH_STENCIL: layout = {0, false}; return true;
        // A single channel counts as alpha, whatever its GL name. A GL_RED destination therefore
        // fits an RGBA source ({3, true}) but not an RG source ({2, false}).
        case GL_ALPHA:
        case GL_RED:
        case GL_RED_INTEGER: layout = {0, true}; return true;
        case GL_RG:
        case GL_RG_INTEGER: layout = {2, false}; return true;
        case GL_RGB:
        case GL_RGB_INTEGER: layout = {3, false}; return true;
        case GL_RGBA:
        case GL_RGBA_INTEGER: layout = {3, true}; return true;
        default: return false;
    }
}

// The destination keeps no more channels than the source gives.
bool LayoutFits(const ColorLayoutGLES& source, const ColorLayoutGLES& destination)
{
    // RGBA to RGB fits, since 3 <= 3 and no alpha is wanted. RGB to RGBA does not, because the
    // source has no alpha to give.
    return destination.colors <= source.colors && (!destination.alpha || source.alpha);
}

bool IsDesktopLevel(int apiLevel)
{
    // Relies on the desktop levels being numbered from kGLCore32 upward, above the OpenGL ES ones.
    return apiLevel >= kGLCore32;
}

size_t TileBytes(const GLFormatDescGLES& row, int width, int height)
{
    // For compressed rows `bytes` is the size of one 4 x 4 block, and partial blocks count whole:
    // a 130 x 64 tile has 33 x 16 = 528 blocks. The casts come before the products so that these
    // are computed in size_t.
    if (row.flags & kGLFormatCompressed)
        return size_t((width + 3) / 4) * size_t((height + 3) / 4) * row.bytes;
    return size_t(width) * size_t(height) * row.bytes;
}
} // namespace

// Storage.

bool GfxDeviceGLES::CreateColorSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    const bool sRGB = (surface->flags & kSurfaceSRGB) != 0;
    const int row = m_Layer.GetTranslation().GetRenderTextureFormatRowIndex(format, sRGB);
    // A negative index, for a format the translation has no row for, becomes row 0.
    CreateColorSurfaceGLES(static_cast<RenderSurfaceGLES*>(surface), std::max(row, 0));
    // Compute work may write the texture through an image unit of its format.
    if (surface->textureID != 0)
        NoteRandomWriteTexture(surface->textureID, format);
    return true;
}

bool GfxDeviceGLES::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    CreateDepthSurfaceGLES(static_cast<RenderSurfaceGLES*>(surface), std::clamp(format, 0, 2));
    return true;
}

// The steps build on each other: allocation reads the format row and the clamped sample count, and
// it chooses a texture over a renderbuffer only if EnsureTextureRecord has given the id a GL name.
// A surface flagged empty gets its record but no storage.
void GfxDeviceGLES::CreateColorSurfaceGLES(RenderSurfaceGLES* surface, int formatRow)
{
    surface->formatRow = formatRow;
    ClampSamples(surface);
    EnsureTextureRecord(surface);
    if ((surface->flags & kSurfaceEmpty) == 0)
        AllocateSurfaceStorage(surface);
}

// Follows the same order as CreateColorSurfaceGLES, then turns on depth comparison for a surface
// that asks for it and ended up as a texture.
void GfxDeviceGLES::CreateDepthSurfaceGLES(RenderSurfaceGLES* surface, int depthKind)
{
    surface->formatRow = m_Layer.GetTranslation().GetDepthFormatRowIndex(depthKind);
    ClampSamples(surface);
    EnsureTextureRecord(surface);
    if ((surface->flags & kSurfaceEmpty) != 0)
        return;
    AllocateSurfaceStorage(surface);
    const GLuint texture = GetGLTextureName(surface->textureID);
    // A surface with 2 or more samples can only be sampled with comparison where the driver has
    // multisample textures.
    const bool comparable = surface->samples < 2 || GetGraphicsCaps().gles.hasTextureMultisample;
    if (texture != 0 && (surface->flags & kSurfaceDepthCompare) && comparable)
    {
        const GLenum target = m_Layer.GetTranslation().GetTextureTarget(surface->dim);
        // SetBoundTextureDepthCompare is given a target and no texture name, so the texture has to
        // be bound to that target first.
        BindTextureUnit(texture, surface->dim, 0, kNoSamplerKind);
        m_Layer.SetBoundTextureDepthCompare(target);
    }
}

// Gives the surface's texture id a GL name if it has none yet. An id that is already registered
// keeps its object, and a surface without an id or already backed by a renderbuffer is left alone,
// which makes repeated calls harmless.
void GfxDeviceGLES::EnsureTextureRecord(RenderSurfaceGLES* surface)
{
    if (surface->textureID == 0 || surface->renderbuffer != 0)
        return;
    if (GetGLTextureName(surface->textureID) != 0)
        return;
    const GLuint name = m_Layer.GenTexture();
    RegisterNativeTexture(surface->textureID, reinterpret_cast<void*>(uintptr_t(name)), surface->dim);
}

// Chooses the kind of storage by whether the texture id has a GL name: without one the surface
// becomes a renderbuffer, with one the texture gets its levels. An existing renderbuffer is kept,
// while the texture path allocates on each call.
void GfxDeviceGLES::AllocateSurfaceStorage(RenderSurfaceGLES* surface)
{
    const GLuint texture = surface->textureID != 0 ? GetGLTextureName(surface->textureID) : 0;
    if (texture == 0)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        if (surface->renderbuffer == 0)
            surface->renderbuffer =
                m_Layer.CreateRenderbuffer(surface->samples, surface->formatRow, surface->width, surface->height);
        // Where depth and stencil can be attached but the driver has no packed format, the stencil
        // part gets a renderbuffer of its own, with the same size and sample count as the depth
        // part.
        const bool packedApart = m_Layer.GetTranslation().GetFormatRow(surface->formatRow).IsDepthWithStencil() &&
            caps.hasDepthStencilAttachment && !caps.gles.hasPackedDepthStencil;
        if (packedApart && surface->stencilRenderbuffer == 0)
            surface->stencilRenderbuffer =
                m_Layer.CreateRenderbuffer(surface->samples, kStencilFormatRow, surface->width, surface->height);
        return;
    }
    BindTextureUnit(texture, surface->dim, 0, kNoSamplerKind);
    // A volume depth of 0 or less counts as one slice.
    const int depth = std::max(surface->volumeDepth, 1);
    const int mipCount =
        (surface->flags & kSurfaceHasMipMaps) ? CalculateMipMapCount3D(surface->width, surface->height, depth) : 1;
    // The sampler setup below goes by the level count the layer answers, not by the one requested,
    // so mip filtering is not turned on for a texture that got a single level.
    const int allocated = m_Layer.AllocateTextureStorage(texture, surface->dim, surface->formatRow, mipCount,
        surface->width, surface->height, depth);
    if (surface->dim == 2)
    {
        // A texture's default sampling: bilinear, repeat, anisotropy 1, comparison left as is.
        m_Layer.SetTextureSamplerParams(texture, 2, 1, 0, 1, 0.0f, allocated > 1, 2, 0);
    }
}

// Shell-made GL objects.

TextureID GfxDeviceGLES::BindNativeTextureGLES(RenderSurfaceGLES* surface, GLuint glTexture)
{
    // Keeps the surface's id if it has one, so holders of that id see the new GL object. Without
    // one, an id is created only for a nonzero GL texture. The id is returned but not stored in
    // the surface, which is left to the caller; with `glTexture` 0 nothing is registered.
    TextureID texture = surface != nullptr ? surface->textureID : 0;
    if (glTexture != 0 && texture == 0)
        texture = CreateTextureID();
    if (texture != 0 && glTexture != 0)
        RegisterNativeTexture(texture, reinterpret_cast<void*>(uintptr_t(glTexture)), 2);
    return texture;
}

// Describes GL objects made elsewhere as a surface without allocating storage; a null `surface`
// gets a newly allocated one. `description` holds width, height, volume depth, samples and a
// back-buffer flag, in that order.
RenderSurfaceGLES* GfxDeviceGLES::SetupExternalRenderSurfaceGLES(RenderSurfaceGLES* surface, bool isColor,
    int dimension, TextureID texture, GLuint renderbuffer, int formatRow, uint32_t flags,
    const uint32_t description[5])
{
    if (surface == nullptr)
        surface = static_cast<RenderSurfaceGLES*>(AllocRenderSurface(isColor));
    surface->width = int32_t(description[0]);
    surface->height = int32_t(description[1]);
    surface->volumeDepth = int32_t(description[2]);
    surface->samples = int32_t(description[3]);
    // An empty surface takes only its dimensions, its unclamped sample count and this flag; its
    // texture, renderbuffer and format fields stay as they were.
    if (flags & kSurfaceEmpty)
    {
        surface->flags |= kSurfaceEmpty;
        return surface;
    }
    surface->textureID = texture;
    surface->flags = flags;
    surface->dim = dimension;
    surface->backBuffer = description[4] != 0 ? 1 : 0;
    ClampSamples(surface);
    surface->renderbuffer = renderbuffer;
    surface->formatRow = formatRow;
    surface->stencilRenderbuffer = 0;
    // Has to follow the assignments of the texture id and the renderbuffer, since both decide
    // whether a GL name is made.
    EnsureTextureRecord(surface);
    return surface;
}

RenderSurfaceGLES* GfxDeviceGLES::SetupExternalRenderSurfaceGLESWithInternalFormat(RenderSurfaceGLES* surface,
    bool isColor, int dimension, TextureID texture, GLuint renderbuffer, GLenum internalFormat, uint32_t flags,
    const uint32_t description[5])
{
    int row = 0;
    // Row 0 is the fallback for an internal format that is 0 or matches no row, so the scan starts
    // at 1. If several rows share the format, the lowest index wins.
    for (int i = 1; i < kGLFormatRowCount && internalFormat != 0; ++i)
    {
        if (m_Layer.GetTranslation().GetFormatRow(i).internalFormat == internalFormat)
        {
            row = i;
            break;
        }
    }
    return SetupExternalRenderSurfaceGLES(surface, isColor, dimension, texture, renderbuffer, row, flags,
        description);
}

// Sparse textures.

void GfxDeviceGLES::CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int,
    int& outTileWidth, int& outTileHeight)
{
    int tile[2] = {1, 1};
    const int row = m_Layer.GetTranslation().GetTextureFormatRowIndex(format, false);
    CreateSparseTextureGLES(tile, texture, width, height, row, mipCount);
    outTileWidth = tile[0];
    outTileHeight = tile[1];
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
    size_t dataSize, int)
{
    UploadSparseTextureTileGLES(texture, tileX, tileY, mip, data, dataSize);
}

bool GfxDeviceGLES::CreateSparseTextureGLES(int tileSizeOut[2], TextureID texture, int width, int height,
    int formatRow, int mipCount)
{
    // The 1 x 1 answer and the removal of the old entry come first, so a failed creation leaves
    // nothing behind that a later tile upload could use: without an entry,
    // UploadSparseTextureTileGLES returns at once.
    tileSizeOut[0] = tileSizeOut[1] = 1;
    GetSparseTable().erase(texture);
    GLuint name = GetGLTextureName(texture);
    if (name == 0)
    {
        name = m_Layer.GenTexture();
        RegisterNativeTexture(texture, reinterpret_cast<void*>(uintptr_t(name)), 2);
    }
    BindTextureUnit(name, 2, 0, kNoSamplerKind);
    int tileWidth = 0;
    int tileHeight = 0;
    int sparseLevels = 0;
    if (!m_Layer.CreateSparseTexture(name, 2, formatRow, mipCount, width, height, tileWidth, tileHeight, sparseLevels))
        return false;
    GetSparseTable()[texture] = SparseTextureGLES{width, height, tileWidth, tileHeight, sparseLevels, formatRow};
    tileSizeOut[0] = tileWidth;
    tileSizeOut[1] = tileHeight;
    return true;
}

void GfxDeviceGLES::UploadSparseTextureTileGLES(TextureID texture, int tileX, int tileY, int mip,
    const uint8_t* data, size_t dataSize)
{
    SparseTableGLES::const_iterator found = GetSparseTable().find(texture);
    if (found == GetSparseTable().end())
        return;
    const SparseTextureGLES& sparse = found->second;
    // Each level halves the size down to 1, so a 1024 texel width is 128 at mip 3. A mip outside 0
    // to 30 is never used as a shift count; it gives 0, which the bounds test rejects.
    const int levelWidth = mip >= 0 && mip < 31 ? std::max(sparse.width >> mip, 1) : 0;
    const int levelHeight = mip >= 0 && mip < 31 ? std::max(sparse.height >> mip, 1) : 0;
    // The products are 64-bit so that a huge tile index fails the bounds test instead of
    // overflowing int and appearing to fit.
    const int64_t x = int64_t(tileX) * sparse.tileWidth;
    const int64_t y = int64_t(tileY) * sparse.tileHeight;
    // A level smaller than a tile is written whole. With 128 texel tiles and a 32 texel level the
    // width is 32, so tile 0 ends at 32 and passes, while tile 1 would end at 160 and is refused.
    const int width = std::min(sparse.tileWidth, levelWidth);
    const int height = std::min(sparse.tileHeight, levelHeight);
    // GL would write outside the level's storage: the tile must lie within it.
    if (tileX < 0 || tileY < 0 || levelWidth == 0 || x + width > levelWidth || y + height > levelHeight)
    {
        LogError(FormatString("Sparse texture tile (%d, %d) lies outside mip level %d", tileX, tileY, mip));
        return;
    }
    const GLFormatDescGLES& row = m_Layer.GetTranslation().GetFormatRow(sparse.formatRow);
    const size_t needed = TileBytes(row, width, height);
    // Null data carries no texels and so has no size to check; it asks for the tile's pages to be
    // released.
    if (data != nullptr && dataSize < needed)
    {
        LogError(FormatString("Sparse texture tile data is %zu bytes, the tile needs %zu", dataSize, needed));
        return;
    }
    GLuint name = GetGLTextureName(texture);
    if (name == 0)
    {
        name = m_Layer.GenTexture();
        RegisterNativeTexture(texture, reinterpret_cast<void*>(uintptr_t(name)), 2);
    }
    BindTextureUnit(name, 2, 0, kNoSamplerKind);
    // The last argument commits the pages when there is data and releases them when there is none.
    // Committing has to come before the upload, since GL does not keep texels written to
    // uncommitted pages. Pages are addressed by the full tile size, the upload by the size cut to
    // the level.
    if (mip < sparse.sparseLevels)
        m_Layer.CommitTexturePages(name, 2, mip, int(x), int(y), 0, sparse.tileWidth, sparse.tileHeight, 1,
            data != nullptr);
    if (data != nullptr)
        m_Layer.UploadTextureRegion(name, 2, sparse.formatRow, mip, int(x), int(y), 0, width, height, 1,
            int(needed), data);
}

void GfxDeviceGLES::ForgetSparseTexture(TextureID texture)
{
    // Removes the record only and leaves the GL texture alone. An id that is not in the table is
    // ignored.
    GetSparseTable().erase(texture);
}

size_t GfxDeviceGLES::GetSparseTextureCount() const
{
    return GetSparseTable().size();
}

// Clears.

const DeviceDepthStateGLES* GfxDeviceGLES::DepthStateWithWrite(const DeviceDepthStateGLES* state, bool write)
{
    // Null stands for the current state. A state that already has the wanted write flag is
    // returned as it is; otherwise its description is copied, changed and handed to
    // CreateDepthState, which keeps the depth function and other settings. With no state at all
    // the copy starts from the defaults.
    if (state == nullptr)
        state = m_CurrentDepth;
    if (state != nullptr && state->sourceState.depthWrite == write)
        return state;
    GfxDepthState description = state != nullptr ? state->sourceState : GfxDepthState();
    description.depthWrite = write;
    return static_cast<const DeviceDepthStateGLES*>(CreateDepthState(description));
}

const DeviceStencilStateGLES* GfxDeviceGLES::StencilStateWithWriteMask(const DeviceStencilStateGLES* state, int mask)
{
    // Works as DepthStateWithWrite does, for the stencil mask. The mask is cut to 8 bits for both
    // the comparison and the new description, so 0x1FF counts as 255.
    if (state == nullptr)
        state = m_CurrentStencil;
    if (state != nullptr && state->sourceState.writeMask == uint8_t(mask))
        return state;
    GfxStencilState description = state != nullptr ? state->sourceState : GfxStencilState();
    description.writeMask = uint8_t(mask);
    return static_cast<const DeviceStencilStateGLES*>(CreateStencilState(description));
}

void GfxDeviceGLES::ClearWithWriteMasks(const float clearColor[4], float clearDepth, int clearStencil, bool color,
    bool depth, bool stencil)
{
    // GL clears obey the write masks, so a mask left closed by the last draw would make the clear
    // skip that plane. The states and the stencil reference are saved here, before the masks are
    // forced open.
    const DeviceBlendStateGLES* previousBlend = m_CurrentBlend;
    const DeviceDepthStateGLES* previousDepth = m_CurrentDepth;
    const DeviceStencilStateGLES* previousStencil = m_CurrentStencil;
    const int previousReference = m_StencilRef;
    GLbitfield bits = 0;
    if (color)
    {
        GfxBlendState description = previousBlend != nullptr ? previousBlend->sourceState : GfxBlendState();
        // 15 sets the bits of all four colour channels for each target; the rest of the blend
        // description is kept.
        std::fill(std::begin(description.renderTargetWriteMask), std::end(description.renderTargetWriteMask), 15);
        ApplyBlendState(static_cast<const DeviceBlendStateGLES*>(CreateBlendState(description)));
        bits |= GL_COLOR_BUFFER_BIT;
        if (GetGraphicsCaps().gles.hasCoverageSample)
            bits |= kCoverageBufferBit;
    }
    if (depth)
    {
        ApplyDepthState(DepthStateWithWrite(nullptr, true));
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencil)
    {
        SetStencilState(StencilStateWithWriteMask(nullptr, 255), m_StencilRef);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // No plane was asked for, so no state has been changed and there is nothing to put back.
    if (bits == 0)
        return;
    m_Layer.Clear(bits, clearColor, clearDepth, clearStencil);
    // A clear flushed before a draw must not change what that draw writes.
    if (color && previousBlend != nullptr)
        ApplyBlendState(previousBlend);
    // As with blending, only planes that were cleared are restored, and only if a state was
    // current before; otherwise the forced state stays in place.
    if (depth && previousDepth != nullptr)
        ApplyDepthState(previousDepth);
    if (stencil && previousStencil != nullptr)
        SetStencilState(previousStencil, previousReference);
}

// Resolves and grabs.

int GfxDeviceGLES::GetSurfaceFormatRow(const RenderSurfaceGLES* surface) const
{
    // A back buffer's own `formatRow` is not consulted: its row comes from the default render
    // texture format, in sRGB form if the surface is flagged so. Comparisons between surfaces
    // should go through this method for that reason.
    if (surface->backBuffer)
    {
        const int row = m_Layer.GetTranslation().GetRenderTextureFormatRowIndex(
            GetGraphicsCaps().gles.defaultRenderTextureFormat, (surface->flags & kSurfaceSRGB) != 0);
        return std::max(row, 0);
    }
    return surface->formatRow;
}

// Tells whether the source must go through ResolveColorInto before its pixels can be read as
// `destination` wants them. It is false where the driver resolves by itself through multisampled
// render-to-texture. `destination` may be null, which skips the format comparison.
bool GfxDeviceGLES::NeedsResolve(const RenderSurfaceGLES* source, const RenderSurfaceGLES* destination)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (source == nullptr || !caps.hasMultiSample || caps.hasMultiSampleRenderToTexture)
        return false;
    if (destination != nullptr && caps.gles.hasFramebufferBlit)
    {
        const GLTranslationGLES& translation = m_Layer.GetTranslation();
        const bool sourceFloat = translation.GetFormatRow(GetSurfaceFormatRow(source)).IsFloatingPoint();
        const bool destinationFloat = translation.GetFormatRow(GetSurfaceFormatRow(destination)).IsFloatingPoint();
        // A float source with a non-float destination, or the reverse, takes the resolve path even
        // with a single sample.
        if (sourceFloat != destinationFloat)
            return true;
    }
    // GL_SAMPLES describes the framebuffer bound for drawing at this moment, so the back buffer
    // has to be bound when this is asked.
    if (source->backBuffer)
        return m_Layer.GetInteger(GL_SAMPLES) > 0;
    return source->samples > 1;
}

// Copies a colour target into `destination` on the GPU. The pixels come from the framebuffer
// currently bound for drawing, and `source` serves to find the attachment in it, so the caller has
// to have its targets bound already.
void GfxDeviceGLES::ResolveColorInto(RenderSurfaceGLES* destination, RenderSurfaceGLES* source)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    ContextGLES* context = GetCurrentContext();
    if (context == nullptr || !caps.hasMultiSample || caps.hasMultiSampleRenderToTexture)
        return;
    const FramebufferSetupGLES& bound = context->GetBoundSetup();
    // Depth contents with store action 1 are invalidated before the copy, with no colour target
    // included. Setting the action to 0 keeps the same depth from being handled again later.
    if (bound.depth != nullptr && bound.depth->storeAction == 1)
    {
        const bool noColors[kMaxSupportedRenderTargets] = {};
        context->Invalidate(noColors, true);
        bound.depth->storeAction = 0;
    }
    // Searches the bound colour targets for the one that holds the source. The blit below takes
    // the result as index + 3, so attachment 0 is passed as 3 and attachment 2 as 5.
    int index = bound.colorCount;
    for (int i = 0; i < bound.colorCount; ++i)
    {
        const RenderSurfaceGLES* candidate = bound.color[i];
        if (candidate == nullptr)
            continue;
        const bool sameRenderbuffer = candidate->renderbuffer != 0 && candidate->renderbuffer == source->renderbuffer;
        const bool sameTexture = candidate->renderbuffer == 0 && candidate->textureID != 0 &&
            candidate->textureID == source->textureID;
        // Surfaces with neither a renderbuffer nor a texture have no name to compare and are taken
        // as the same target.
        const bool bothBare = candidate->renderbuffer == 0 && candidate->textureID == 0 && source->renderbuffer == 0 &&
            source->textureID == 0;
        if (sameRenderbuffer || sameTexture || bothBare)
        {
            index = i;
            break;
        }
    }
    const GLuint drawFramebuffer = m_Layer.GetFramebufferBinding(0);
    const GLuint target = context->GetFramebufferForColor(destination);
    // The APPLE resolve takes no framebuffer arguments: it reads from the read binding (1) and
    // writes to the draw binding (0). Both are therefore set for the call and put back after it,
    // in contrast to the blit, which is handed its framebuffers.
    if (caps.gles.apiLevel == kGLES20 && source->samples > 1 && m_Layer.HasResolveMultisampleAPPLE())
    {
        const GLuint previousRead = m_Layer.GetFramebufferBinding(1);
        m_Layer.BindFramebuffer(1, drawFramebuffer);
        m_Layer.BindFramebuffer(0, target);
        m_Layer.ResolveMultisampleAPPLE();
        m_Layer.BindFramebuffer(1, previousRead);
        m_Layer.BindFramebuffer(0, drawFramebuffer);
    }
    else
        m_Layer.BlitFramebufferSameRect(drawFramebuffer, index + 3, target, destination->width, destination->height, 0);
    context->DiscardStoreActions();
}

// Makes a single-sampled copy of the source in the format of `formatSurface` and leaves it bound
// for reading. Null means that no resolve is needed and the source can be read directly. A surface
// returned here has to go back through ReleaseResolveSurface.
RenderSurfaceGLES* GfxDeviceGLES::CreateResolveSurface(RenderSurfaceGLES* source, RenderSurfaceGLES* formatSurface)
{
    ContextGLES* context = GetCurrentContext();
    if (context == nullptr || !NeedsResolve(source, formatSurface))
        return nullptr;
    const int row = GetSurfaceFormatRow(formatSurface);
    RenderSurfaceGLES* surface = static_cast<RenderSurfaceGLES*>(AllocRenderSurface(true));
    // The new id has no GL name yet, so CreateColorSurfaceGLES gives it a texture. The grab can
    // then draw from the copy, which a renderbuffer would not allow.
    surface->textureID = CreateTextureID();
    surface->width = source->width;
    surface->height = source->height;
    surface->volumeDepth = 1;
    surface->samples = 1;
    surface->flags = 0;
    surface->dim = 2;
    surface->backBuffer = 0;
    CreateColorSurfaceGLES(surface, row);
    ResolveColorInto(surface, source);
    // Copies, blits and pixel reads that follow now take the resolved pixels instead of the
    // multisampled ones.
    m_Layer.BindFramebuffer(1, context->GetFramebufferForColor(surface));
    return surface;
}

void GfxDeviceGLES::ReleaseResolveSurface(GLuint drawFramebuffer, RenderSurfaceGLES* surface)
{
    // Null is accepted, so a caller can pass on the result of CreateResolveSurface without testing
    // it.
    if (surface == nullptr)
        return;
    // The caller's draw framebuffer is bound again before the temporary surface is destroyed, so
    // its framebuffer is not the draw target at that point.
    m_Layer.BindFramebuffer(0, drawFramebuffer);
    if (ContextGLES* context = GetCurrentContext())
        context->DestroyRenderSurface(surface, nullptr);
    DeallocRenderSurface(surface);
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface)
    {
        LogWarning("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    RenderSurfaceGLES* from = static_cast<RenderSurfaceGLES*>(source);
    RenderSurfaceGLES* to = static_cast<RenderSurfaceGLES*>(destination);
    ContextGLES* context = GetCurrentContext();
    // This path needs a renderbuffer as the source and a destination with a GL texture; other
    // pairs are reported and left untouched.
    if (context == nullptr || GetGLTextureName(to->textureID) == 0 || from->renderbuffer == 0)
    {
        LogWarning("RenderTexture: Resolving NULL buffers.");
        return;
    }
    // ResolveColorInto reads whatever is bound for drawing, so targets that are set but still
    // pending have to be bound first.
    context->FlushPendingSetup();
    ResolveColorInto(to, from);
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle depth)
{
    // Only the depth surface matters here; the colour handle is ignored.
    if (ContextGLES* context = GetCurrentContext(); context != nullptr && depth != nullptr)
    {
        context->FlushPendingSetup();
        ResolveDepthIntoTextureGLES(static_cast<RenderSurfaceGLES*>(depth));
    }
}

// Copies the depth of the bound targets into the surface's texture and answers false, having done
// nothing, without a context or framebuffer blits.
bool GfxDeviceGLES::ResolveDepthIntoTextureGLES(RenderSurfaceGLES* surface)
{
    ContextGLES* context = GetCurrentContext();
    if (context == nullptr || !GetGraphicsCaps().gles.hasFramebufferBlit)
        return false;
    context->FlushPendingSetup();
    // The last argument is 1 for depth, where the colour resolve passes 0.
    m_Layer.BlitFramebufferSameRect(m_Layer.GetFramebufferBinding(0), 3, context->GetFramebufferForDepth(surface),
        surface->width, surface->height, 1);
    // The current targets are bound again, so draws after the resolve go where they went before
    // it.
    context->BindSetup(ContextGLES::kBoundSetup);
    return true;
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width,
    int height)
{
    ContextGLES* context = GetCurrentContext();
    if (context == nullptr || color == nullptr || color->backBuffer)
        return;
    // Without this the grab would read the targets bound earlier, not those set last.
    context->FlushPendingSetup();
    GrabIntoRenderTextureGLES(static_cast<RenderSurfaceGLES*>(color), x, y, width, height);
}

// Copies a rectangle of the first bound colour target to the destination's origin. A source that
// needs it is resolved first, straight into the destination if possible, else into a temporary
// surface. The pixels then travel by the first way that suits both formats: a draw sampling the
// source, a copy into the bound texture, a framebuffer blit, or a read-back through memory for one
// destination format. If none fits, an error is logged.
void GfxDeviceGLES::GrabIntoRenderTextureGLES(RenderSurfaceGLES* destination, int x, int y, int width, int height)
{
    ContextGLES* context = GetCurrentContext();
    if (context == nullptr || destination == nullptr || destination->backBuffer)
        return;
    const GLTranslationGLES& translation = m_Layer.GetTranslation();
    const GLuint previousRead = m_Layer.GetFramebufferBinding(1);
    const GLuint drawFramebuffer = m_Layer.GetFramebufferBinding(0);
    // The targets are bound for drawing, but GL copies and pixel reads use the read binding, so
    // the same framebuffer is put there as well.
    m_Layer.BindFramebuffer(1, drawFramebuffer);
    RenderSurfaceGLES* source = context->GetBoundSetup().colorCount > 0 ? context->GetBoundSetup().color[0] : nullptr;
    if (source == nullptr)
    {
        // Only the read binding has changed so far, so it is all that has to be restored.
        m_Layer.BindFramebuffer(1, previousRead);
        return;
    }
    RenderSurfaceGLES* resolved = nullptr;
    if (NeedsResolve(source, destination))
    {
        const GLFormatDescGLES& sourceRow = translation.GetFormatRow(GetSurfaceFormatRow(source));
        const GLFormatDescGLES& destinationRow = translation.GetFormatRow(GetSurfaceFormatRow(destination));
        ColorLayoutGLES sourceLayout, destinationLayout;
        // ResolveColorInto takes no source rectangle, so only a grab of the full source can skip
        // the temporary surface. Grabbing 100 x 100 out of a 200 x 200 target goes through
        // CreateResolveSurface and the copies below.
        const bool whole = x == 0 && y == 0 && width == source->width && height == source->height;
        const bool sameRow = GetSurfaceFormatRow(source) == GetSurfaceFormatRow(destination);
        const bool layoutsFit = GetColorLayout(sourceRow.externalFormat, sourceLayout) &&
            GetColorLayout(destinationRow.externalFormat, destinationLayout) &&
            LayoutFits(sourceLayout, destinationLayout);
        if (whole && (sameRow || layoutsFit))
        {
            ResolveColorInto(destination, source);
            // Both bindings are put back here because this early return passes the common cleanup
            // at the end.
            m_Layer.BindFramebuffer(0, drawFramebuffer);
            m_Layer.BindFramebuffer(1, previousRead);
            return;
        }
        resolved = CreateResolveSurface(source, destination);
    }
    RenderSurfaceGLES* from = resolved != nullptr ? resolved : source;
    const GLuint destinationTexture = GetGLTextureName(destination->textureID);
    // CopyToBoundTexture2D names no texture and writes to the one bound here.
    BindTextureUnit(destinationTexture, destination->dim, 0, kNoSamplerKind);

    const int sourceRowIndex = GetSurfaceFormatRow(from);
    const int destinationRowIndex = GetSurfaceFormatRow(destination);
    const GLFormatDescGLES& S = translation.GetFormatRow(sourceRowIndex);
    const GLFormatDescGLES& D = translation.GetFormatRow(destinationRowIndex);
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    // GL neither copies nor blits between integer and non-integer colour formats, so both of those
    // ways ask for this, except for a copy between equal rows.
    const bool sameIntegerness = S.IsInteger() == D.IsInteger();
    ColorLayoutGLES sourceLayout = {}, destinationLayout = {};
    // Below the desktop levels a copy between different rows must not need channels the source
    // lacks. An RGB source ({3, false}) cannot fill an RGBA destination ({3, true}), so if it has
    // no texture to sample it goes on to the blit or the read-back.
    const bool layouts = GetColorLayout(S.externalFormat, sourceLayout) &&
        GetColorLayout(D.externalFormat, destinationLayout);
    const bool sourceHasTexture = !from->backBuffer && GetGLTextureName(from->textureID) != 0;
    // Drawing is tried first because the shader output is converted to the destination's format. A
    // back buffer has no texture to sample, and integer textures cannot be read through ordinary
    // float samplers.
    if (sourceHasTexture && !S.IsInteger())
    {
        m_Layer.BindFramebuffer(0, context->GetFramebufferForColor(destination));
        BlitProgramGLES& program = context->GetBlitProgram();
        BlitProgramGLES::BlitRect(program, GetBlitTarget(), from->width, from->height, from->textureID, x, y, width,
            height, RectInt(0, 0, width, height));
        // The draw binding was moved to the destination for the draw and returns to the caller's
        // targets here.
        m_Layer.BindFramebuffer(0, drawFramebuffer);
    }
    else if (sourceRowIndex == destinationRowIndex || (sameIntegerness && IsDesktopLevel(gles.apiLevel)) ||
             (sameIntegerness && !S.IsFloatingPoint() && !D.IsFloatingPoint() && layouts &&
                 (sourceLayout.colors > 0 || sourceLayout.alpha) &&
                 (destinationLayout.colors > 0 || destinationLayout.alpha) &&
                 LayoutFits(sourceLayout, destinationLayout)))
        m_Layer.CopyToBoundTexture2D(x, y, width, height);
    else if (gles.hasFramebufferBlit && sameIntegerness)
        m_Layer.BlitFramebuffer(m_Layer.GetFramebufferBinding(1), 1, context->GetFramebufferForColor(destination), 0,
            x, y, width, height, 0, 0, width, height, 0);
    else if (destinationRowIndex == kRGBA8FormatRow)
    {
        // Reached when blitting is unavailable or the formats differ in being integer, and the
        // destination is RGBA8. At 4 bytes a pixel, a 256 x 128 grab needs 131072 bytes.
        const size_t bytes = size_t(width) * size_t(height) * 4;
        uint8_t* pixels = static_cast<uint8_t*>(KEMRA_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
        m_Layer.ReadPixels(x, y, width, height, pixels);
        // A region, not a new level 0: mutable storage would shrink to the grab.
        m_Layer.UploadTextureRegion(destinationTexture, 2, kRGBA8FormatRow, 0, 0, 0, 0, width, height, 1, int(bytes),
            pixels);
        KEMRA_FREE(kMemTempAlloc, pixels);
    }
    else
        LogError(FormatString("Unsupported render texture format :%d", destinationRowIndex));
    // Moves the read binding off the temporary surface before that is destroyed;
    // ReleaseResolveSurface does the same for the draw binding.
    m_Layer.BindFramebuffer(1, previousRead);
    ReleaseResolveSurface(drawFramebuffer, resolved);
}
