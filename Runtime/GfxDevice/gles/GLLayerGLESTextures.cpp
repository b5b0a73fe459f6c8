// The texture and sampler calls of the GL layer.
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"

#include <algorithm>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MipMapCount.h"
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"

namespace
{
using namespace GLTranslationTablesGLES;

constexpr GLenum kTextureLODBias = 0x8501;

// The smallest edge of a level the format can hold.
int SmallestBlockEdge(int row, int dimension, uint32_t flags)
{
    // The literals are row numbers from GLTranslationGLES::BuildFormatRows: the PVRTC rows at 2
    // bits per pixel here, those at 4 bits below. Moving a row in that table means changing them
    // too.
    if (row == 39 || row == 40 || row == 43 || row == 44)
        return 16;
    if (row == 41 || row == 42 || row == 45 || row == 46)
        return dimension == 2 ? 8 : 16;
    return (flags & kGLFormatMinBlock4x4) ? 4 : 1;
}

// Keeps the caller's binding on the active unit across a call that binds.
class ScopedTextureBind
{
public:
    // The initializers copy the cached binding of the active unit before the body replaces it. The
    // destructor binds on whatever unit is active by then, so code inside the scope must leave the
    // active unit alone.
    ScopedTextureBind(GLLayerGLES& layer, GLuint name, int dimension)
        : m_Layer(layer), m_Texture(layer.m_UnitTextures[layer.m_ActiveUnit]),
          m_Dimension(layer.m_UnitDimensions[layer.m_ActiveUnit])
    {
        m_Layer.BindTexture(name, dimension);
    }
    ~ScopedTextureBind() { m_Layer.BindTexture(m_Texture, m_Dimension); }

private:
    GLLayerGLES& m_Layer;
    GLuint m_Texture;
    int m_Dimension;
};
} // namespace

GLuint GLLayerGLES::GenTexture()
{
    GLuint name = 0;
    m_Api.glGenTextures(1, &name);
    return name;
}

GLuint GLLayerGLES::CreateTexture(int dimension, int formatRow, int mipCount, int width, int height, int depth)
{
    const GLuint name = GenTexture();
    AllocateTextureStorage(name, dimension, formatRow, mipCount, width, height, depth);
    return name;
}

// Returns the level count after trimming, which may be below the requested one. The guard's
// destructor restores the caller's binding on each return path.
int GLLayerGLES::AllocateTextureStorage(GLuint name, int dimension, int formatRow, int mipCount, int width,
    int height, int depth)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLFormatDescGLES& row = GetTranslation().GetFormatRow(formatRow);
    const GLenum target = GetTranslation().GetTextureTarget(dimension);
    ScopedTextureBind bind(*this, name, dimension);
    if (mipCount > 1)
    {
        // Cuts off the levels that would be smaller than one block. If the smallest edge accounts
        // for 3 levels, a request for 10 becomes 10 - 3 + 1 = 8, and a request for 2 becomes 1.
        const int edge = SmallestBlockEdge(formatRow, dimension, row.flags);
        const int smallest = CalculateMipMapCount3D(edge, edge, depth);
        mipCount = mipCount < smallest ? 1 : mipCount - smallest + 1;
    }
    if (caps.gles.hasImmutableTextureStorage)
    {
        // Immutable storage cannot be specified twice: a second glTexStorage call is a GL error.
        // Such a texture keeps its filters and level range too, and the count returned comes from
        // the arguments, not from the texture.
        GLint immutable = 0;
        m_Api.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        if (immutable == 1)
            return mipCount;
    }
    // GL's default minification filter reads mipmaps, which would leave a one-level texture
    // incomplete, so the filter follows the level count.
    m_Api.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipCount == 1 ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
    m_Api.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (caps.aboveOpenGLES2)
        m_Api.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // Levels count from zero, so 8 of them give 7. Without this limit a trimmed mutable chain
    // would be incomplete, as GL expects levels down to 1x1.
    if (caps.hasTextureMaxLevel)
        m_Api.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    // glTexStorage reserves the levels at once, and for a cube target the six faces as well, hence
    // no face loop. UploadTextureLevel tests the same flag and then only fills what is reserved
    // here.
    if (row.flags & kGLFormatImmutable)
    {
        if (dimension == 3)
            m_Api.glTexStorage3D(target, mipCount, row.internalFormat, width, height, depth);
        else
            m_Api.glTexStorage2D(target, mipCount, row.internalFormat, width, height);
        return mipCount;
    }
    if (row.flags & kGLFormatCompressed)
    {
        if (dimension == 4)
            for (GLenum face = 0; face < 6; ++face)
                m_Api.glCompressedTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, row.internalFormat, width,
                    height, 0, 0, nullptr);
        else
            m_Api.glCompressedTexImage2D(GL_TEXTURE_2D, 0, row.internalFormat, width, height, 0, 0, nullptr);
        return mipCount;
    }
    // ES 2.0 wants the internal format equal to the transfer format.
    const GLint internal =
        static_cast<GLint>(caps.gles.apiLevel == 1 ? row.externalFormat : row.internalFormat);
    if (dimension == 3)
        m_Api.glTexImage3D(target, 0, internal, width, height, depth, 0, row.externalFormat, row.type, nullptr);
    else if (dimension == 4)
        for (GLenum face = 0; face < 6; ++face)
            m_Api.glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internal, width, height, 0,
                row.externalFormat, row.type, nullptr);
    else
        m_Api.glTexImage2D(GL_TEXTURE_2D, 0, internal, width, height, 0, row.externalFormat, row.type, nullptr);
    // Level 0 has no data yet, so this gives the upper levels storage but no meaningful content.
    if (mipCount > 1)
        m_Api.glGenerateMipmap(target);
    return mipCount;
}

void GLLayerGLES::DeleteTexture(GLuint& name)
{
    // 0 and -1 both mean there is nothing to delete. The name becomes -1 at the end, so a second
    // call on the same variable does nothing.
    if (name == 0 || name == static_cast<GLuint>(-1))
        return;
    const int active = m_ActiveUnit;
    // GL can give a deleted name to a new texture, so an entry left in the unit cache would then
    // refer to the wrong one. The lower of the two limits bounds the scan.
    const int units = std::min(GetGraphicsCaps().maxTexUnits, kGLMaxCachedTextureUnits);
    for (int unit = 0; unit < units; ++unit)
        if (m_UnitTextures[unit] == name)
            BindTextureOnUnit(unit, 0, m_UnitDimensions[unit]);
    ActiveTextureUnit(active);
    m_Api.glDeleteTextures(1, &name);
    name = static_cast<GLuint>(-1);
}

// The name parameter is unused: the settings go to the texture bound to the target on the active
// unit, so the caller binds first.
void GLLayerGLES::SetTextureSamplerParams(GLuint, int dimension, int filter, int wrap, int anisotropy,
    float mipBias, bool hasMipmaps, int compareMode, int sRGBDecodeMode)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLenum target = GetTranslation().GetTextureTarget(dimension);
    const GLint wrapMode = static_cast<GLint>(WrapMode(wrap));
    m_Api.glTexParameteri(target, GL_TEXTURE_WRAP_S, wrapMode);
    m_Api.glTexParameteri(target, GL_TEXTURE_WRAP_T, wrapMode);
    if (caps.has3DTextures)
        m_Api.glTexParameteri(target, GL_TEXTURE_WRAP_R, wrapMode);
    m_Api.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(MagFilter(filter)));
    m_Api.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(MinFilter(filter, hasMipmaps)));
    // A request above the limit is lowered, so 16 with a maximum of 8 sends 8. Zero or less keeps
    // the texture's current value.
    if (anisotropy > 0 && caps.hasAnisoFilter)
        m_Api.glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
            static_cast<float>(std::min(anisotropy, caps.maxAnisoLevel)));
    if (caps.hasDesktopCoreProfile)
        m_Api.glTexParameterf(target, kTextureLODBias, mipBias);
    if (caps.hasShadowSamplers)
    {
        // 0 turns depth comparison on and 1 turns it off; other values keep the current mode.
        if (compareMode == 0)
        {
            m_Api.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            m_Api.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        else if (compareMode == 1)
        {
            m_Api.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        }
    }
    if (caps.gles.hasSRGBDecode && (sRGBDecodeMode == 0 || sRGBDecodeMode == 1))
        m_Api.glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, sRGBDecodeMode == 1 ? GL_SKIP_DECODE_EXT : GL_DECODE_EXT);
}

void GLLayerGLES::SetTextureSwizzle(GLuint, int dimension, int layoutCode)
{
    const GLenum target = GetTranslation().GetTextureTarget(dimension);
    // The code picks four enums, one per output channel. Code 5 gives blue, green, red, one, so a
    // shader's red reads the stored blue. ES has no combined RGBA swizzle parameter, hence four
    // calls on the bound texture.
    const GLenum* swizzle = TextureSwizzle(layoutCode);
    const GLenum names[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    for (int i = 0; i < 4; ++i)
        m_Api.glTexParameteri(target, names[i], static_cast<GLint>(swizzle[i]));
}

void GLLayerGLES::UploadTextureLevel(GLuint name, int dimension, int cubeFace, int formatRow, int level, int width,
    int height, int depth, int imageSize, const void* data)
{
    const GLFormatDescGLES& row = GetTranslation().GetFormatRow(formatRow);
    // A face of zero or more selects one cube side, so face 2 gives
    // GL_TEXTURE_CUBE_MAP_POSITIVE_Y. The bind below still uses the dimension, since faces are not
    // bind targets.
    const GLenum target = cubeFace >= 0 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(cubeFace)
                                        : GetTranslation().GetTextureTarget(dimension);
    ScopedTextureBind bind(*this, name, dimension);
    const bool compressed = (row.flags & kGLFormatCompressed) != 0;
    // glTexImage is an error on immutable storage, so this path overwrites a level that
    // AllocateTextureStorage must already have reserved.
    if (row.flags & kGLFormatImmutable)
    {
        if (compressed)
            m_Api.glCompressedTexSubImage2D(target, level, 0, 0, width, height, row.internalFormat, imageSize, data);
        else if (dimension == 3)
            m_Api.glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, row.externalFormat, row.type, data);
        else
            m_Api.glTexSubImage2D(target, level, 0, 0, width, height, row.externalFormat, row.type, data);
        return;
    }
    // Has to match the choice in AllocateTextureStorage, because levels with differing internal
    // formats make a texture incomplete.
    const GLint internal =
        static_cast<GLint>(GetGraphicsCaps().gles.apiLevel == 1 ? row.externalFormat : row.internalFormat);
    if (compressed)
        m_Api.glCompressedTexImage2D(target, level, row.internalFormat, width, height, 0, imageSize, data);
    else if (dimension == 3)
        m_Api.glTexImage3D(target, level, internal, width, height, depth, 0, row.externalFormat, row.type, data);
    else
        m_Api.glTexImage2D(target, level, internal, width, height, 0, row.externalFormat, row.type, data);
}

// Writes into a level that already exists, mutable or immutable, because the sub-image calls do
// not redefine storage. z and depth count only for dimension 3, and compressed regions must start
// on block boundaries.
void GLLayerGLES::UploadTextureRegion(GLuint name, int dimension, int formatRow, int level, int x, int y, int z,
    int width, int height, int depth, int imageSize, const void* data)
{
    const GLFormatDescGLES& row = GetTranslation().GetFormatRow(formatRow);
    const GLenum target = GetTranslation().GetTextureTarget(dimension);
    ScopedTextureBind bind(*this, name, dimension);
    if (row.flags & kGLFormatCompressed)
        m_Api.glCompressedTexSubImage2D(target, level, x, y, width, height, row.internalFormat, imageSize, data);
    else if (dimension == 3)
        m_Api.glTexSubImage3D(target, level, x, y, z, width, height, depth, row.externalFormat, row.type, data);
    else
        m_Api.glTexSubImage2D(target, level, x, y, width, height, row.externalFormat, row.type, data);
}

void GLLayerGLES::GenerateMipmap(GLuint name, int dimension)
{
    ScopedTextureBind bind(*this, name, dimension);
    m_Api.glGenerateMipmap(GetTranslation().GetTextureTarget(dimension));
}

// Sampler parameters are set by name, so unlike in SetTextureSamplerParams nothing needs to be
// bound.
GLuint GLLayerGLES::CreateSampler(int filter, int wrap, int anisotropy)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GLuint sampler = 0;
    m_Api.glGenSamplers(1, &sampler);
    const GLint wrapMode = static_cast<GLint>(WrapMode(wrap));
    m_Api.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrapMode);
    m_Api.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrapMode);
    if (caps.has3DTextures)
        m_Api.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wrapMode);
    m_Api.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(MagFilter(filter)));
    // Passing false selects a filter without mipmaps, so reads through this sampler stay on the
    // base level.
    m_Api.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(MinFilter(filter, false)));
    if (anisotropy > 0 && caps.hasAnisoFilter)
        m_Api.glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, caps.maxAnisoLevel));
    return sampler;
}

void GLLayerGLES::DeleteSampler(GLuint& name)
{
    if (name == 0 || name == static_cast<GLuint>(-1))
        return;
    m_Api.glDeleteSamplers(1, &name);
    name = static_cast<GLuint>(-1);
}

bool GLLayerGLES::CreateSparseTexture(GLuint, int dimension, int formatRow, int mipCount, int width, int height,
    int& pageWidth, int& pageHeight, int& sparseLevels)
{
    constexpr GLenum kVirtualPageSizeX = 0x9195;
    constexpr GLenum kVirtualPageSizeY = 0x9196;
    constexpr GLenum kTextureSparse = 0x91A6;
    constexpr GLenum kNumSparseLevels = 0x91AA;
    const GLenum target = GetTranslation().GetTextureTarget(dimension);
    const GLenum internal = GetTranslation().GetFormatRow(formatRow).internalFormat;
    // Zeroed first so that a query that writes nothing fails the check below.
    pageWidth = pageHeight = sparseLevels = 0;
    m_Api.glGetInternalformativ(target, internal, kVirtualPageSizeX, 1, &pageWidth);
    m_Api.glGetInternalformativ(target, internal, kVirtualPageSizeY, 1, &pageHeight);
    // The page sizes are tested before the remainders, which would otherwise divide by zero. With
    // 128-texel pages a width of 300 leaves 44 and is refused before any storage is made.
    if (pageWidth <= 0 || pageHeight <= 0 || width % pageWidth != 0 || height % pageHeight != 0)
    {
        LogError(FormatString("Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is "
                              "%ix%i; trying to create texture of size %ix%i",
            pageWidth, pageHeight, width, height));
        return false;
    }
    // Must come before glTexStorage2D, because the sparse flag cannot change once the storage is
    // immutable.
    m_Api.glTexParameteri(target, kTextureSparse, GL_TRUE);
    m_Api.glTexStorage2D(target, mipCount, internal, width, height);
    m_Api.glGetTexParameteriv(target, kNumSparseLevels, &sparseLevels);
    if (sparseLevels < mipCount)
    {
        // The mip tail cannot be committed page by page: commit it whole now.
        const int shift = std::min(sparseLevels, 31);
        // With 5 sparse levels and a width of 4096 the tail starts at 4096 >> 5 = 128 texels. The
        // shift is capped at 31 because a larger one is undefined for int, and each edge stays at
        // least 1.
        m_Api.glTexPageCommitment(target, sparseLevels, 0, 0, 0, std::max(1, width >> shift),
            std::max(1, height >> shift), 1, GL_TRUE);
    }
    return true;
}

// Acts on the bound texture. Committing gives the region memory with undefined content, and
// releasing it loses what was there.
void GLLayerGLES::CommitTexturePages(GLuint, int dimension, int level, int x, int y, int z, int width, int height,
    int depth, bool commit)
{
    m_Api.glTexPageCommitment(GetTranslation().GetTextureTarget(dimension), level, x, y, z, width, height, depth,
        commit ? GL_TRUE : GL_FALSE);
}

// Sets the same state as compare mode 0 in SetTextureSamplerParams, but checks no caps, so the
// caller must know that shadow samplers exist.
void GLLayerGLES::SetBoundTextureDepthCompare(GLenum target)
{
    m_Api.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    m_Api.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
}
