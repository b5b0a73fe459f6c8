/*
 * Translates the engine's indices into GL enums, and its texture formats into rows that describe
 * their allocation and upload. Constant tables answer the lookups that do not depend on the
 * device. GLTranslationGLES::Init copies the format maps and builds the format rows from the API
 * level and caps, so both must be final first. A format lookup then goes from format index to row
 * number, if asked on to the paired sRGB row, and from there to the descriptor. Row numbers are
 * shared by the maps, the pairing test and the row table, which must change together.
 */
#include "Runtime/GfxDevice/gles/GLTranslationGLES.h"

#include <cstring>
#include <mutex>

#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// Desktop enums the ES headers do not carry.
constexpr GLenum kColorLogicOp = 0x0BF2;
constexpr GLenum kDepthClamp = 0x864F;
constexpr GLenum kFramebufferSRGB = 0x8DB9;
constexpr GLenum kLineSmooth = 0x0B20;
constexpr GLenum kMultisample = 0x809D;
constexpr GLenum kPolygonOffsetLine = 0x2A02;
constexpr GLenum kPolygonOffsetPoint = 0x2A01;
constexpr GLenum kPolygonSmooth = 0x0B41;
constexpr GLenum kPrimitiveRestart = 0x8F9D;
constexpr GLenum kSampleAlphaToOne = 0x809F;
constexpr GLenum kTextureCubeMapSeamless = 0x884F;
constexpr GLenum kProgramPointSize = 0x8642;
constexpr GLenum kR16 = 0x822A;
constexpr GLenum kParameterBuffer = 0x80EE;
constexpr GLenum kQueryBuffer = 0x9192;
// Marks a slot without a usable enum. The lookups return it as it is, so the caller has to test
// for it before a GL call.
constexpr GLenum kInvalid = kGLInvalidEnum;

const GLenum kCompareFunctions[9] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL,
    GL_GEQUAL, GL_ALWAYS};
const GLenum kStencilOperations[8] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP,
    GL_DECR_WRAP};
const GLenum kBlendFactors[11] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};
// The sixteen logical operations (5 to 20) have no ES equivalent.
const GLenum kBlendOperations[36] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
    kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, kInvalid,
    kInvalid, kInvalid, kInvalid, kInvalid, kInvalid, GL_MULTIPLY_KHR, GL_SCREEN_KHR, GL_OVERLAY_KHR, GL_DARKEN_KHR,
    GL_LIGHTEN_KHR, GL_COLORDODGE_KHR, GL_COLORBURN_KHR, GL_HARDLIGHT_KHR, GL_SOFTLIGHT_KHR, GL_DIFFERENCE_KHR,
    GL_EXCLUSION_KHR, GL_HSL_HUE_KHR, GL_HSL_SATURATION_KHR, GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR};
// ShaderStageIndex searches this table and kShaderStageNames uses the same order, so a stage must
// keep one position in both.
const GLenum kShaderStages[6] = {GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
    GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER};
const char* const kShaderStageNames[6] = {"vertex shader", "tessellation control shader",
    "tessellation evaluation shader", "geometry evaluation shader", "fragment evaluation shader",
    "compute evaluation shader"};
const GLenum kPrimitiveKinds[6] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kInvalid, GL_LINES, GL_LINE_STRIP, GL_POINTS};
// Colour attachment n sits at index n + 3, so attachment 7 is index 10, the last one.
const GLenum kColorBuffers[11] = {GL_NONE, kInvalid, GL_BACK, GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1,
    GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3, GL_COLOR_ATTACHMENT4, GL_COLOR_ATTACHMENT5, GL_COLOR_ATTACHMENT6,
    GL_COLOR_ATTACHMENT7};
// Index 2 blends between mip levels and so has no counterpart without mipmaps: it yields
// kGLInvalidEnum unless hasMipmaps is true.
const GLenum kMinFilters[3] = {GL_NEAREST, GL_LINEAR, kInvalid};
const GLenum kMinFiltersMipmapped[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
const GLenum kMagFilters[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
const GLenum kWrapModes[2] = {GL_REPEAT, GL_CLAMP_TO_EDGE};
const GLbitfield kClearMasks[4] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
    GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
const GLenum kCapabilities[27] = {GL_BLEND, kColorLogicOp, GL_CULL_FACE, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS,
    kDepthClamp, GL_DEPTH_TEST, GL_DITHER, kFramebufferSRGB, kLineSmooth, kMultisample, GL_POLYGON_OFFSET_FILL,
    kPolygonOffsetLine, kPolygonOffsetPoint, kPolygonSmooth, kPrimitiveRestart, GL_PRIMITIVE_RESTART_FIXED_INDEX,
    GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, kSampleAlphaToOne, GL_SAMPLE_COVERAGE, GL_SAMPLE_SHADING,
    GL_SAMPLE_MASK, GL_SCISSOR_TEST, GL_STENCIL_TEST, kTextureCubeMapSeamless, kProgramPointSize};
// The three vertex tables use separate bits: kind takes bits 0 and 1, component count bits 2 and
// 3, and type bits 4 to 6. VertexFormatKey can therefore combine them with OR, and no two
// combinations share a key.
const uint32_t kVertexKindBits[4] = {0, 1, 2, 3};
const uint32_t kVertexCountBits[4] = {0, 4, 8, 12};
const uint32_t kVertexTypeBits[5] = {0, 16, 48, 32, 64};
const GLbitfield kMemoryBarrierBits[13] = {GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT,
    GL_UNIFORM_BARRIER_BIT, GL_TEXTURE_FETCH_BARRIER_BIT, GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
    GL_PIXEL_BUFFER_BARRIER_BIT, GL_TEXTURE_UPDATE_BARRIER_BIT, GL_BUFFER_UPDATE_BARRIER_BIT,
    GL_FRAMEBUFFER_BARRIER_BIT, GL_TRANSFORM_FEEDBACK_BARRIER_BIT, GL_ATOMIC_COUNTER_BARRIER_BIT,
    GL_SHADER_STORAGE_BARRIER_BIT};
// Each row names the source for red, green, blue and alpha in turn. Rows 5 and 6 swap red and
// blue, row 7 reads alpha from the red channel, and row 8 moves each channel by one place.
const GLenum kTextureSwizzles[9][4] = {
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE},
    {GL_RED, GL_ZERO, GL_ZERO, GL_ONE},
    {GL_RED, GL_GREEN, GL_ZERO, GL_ONE},
    {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
    {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
    {GL_BLUE, GL_GREEN, GL_RED, GL_ONE},
    {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA},
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED},
    {GL_ALPHA, GL_RED, GL_GREEN, GL_BLUE},
};

// Maps a texture format to its row number, with 0 for the empty row. Where a linear and sRGB pair
// exists the linear row is listed, and the sRGB one is reached through SRGBRow. Indices 48 to 53
// and 54 to 59 share the same six ASTC pairs, from row 61 up.
const int32_t kTextureFormatRows[62] = {0, 13, 18, 1, 3, 9, 25, 15, 5, 14, 33, 35, 37, 17, 7, 19, 20, 21, 22, 23, 25, 0,
    0, 24, 0, 0, 0, 0, 0, 0, 39, 43, 41, 45, 49, 47, 48, 0, 0, 0, 0, 57, 58, 59, 60, 51, 53, 55, 61, 63, 65, 67, 69,
    71, 61, 63, 65, 67, 69, 71, 0, 0};
// The last entry is -1 rather than 0, which lets GetRenderTextureFormatRowIndex report that there
// is no row, while GetRenderTextureFormatRow falls back to row 0.
const int32_t kRenderTextureFormatRows[22] = {3, 0, 21, 0, 15, 17, 16, 0, 11, 0, 0, 25, 23, 20, 22, 19, 12, 28, 27, 26,
    7, -1};
const int32_t kDepthFormatRows[3] = {0, 29, 30};
const uint32_t kBufferTargets[14] = {GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER,
    GL_COPY_READ_BUFFER, GL_PIXEL_PACK_BUFFER, GL_PIXEL_UNPACK_BUFFER, GL_DISPATCH_INDIRECT_BUFFER,
    GL_DRAW_INDIRECT_BUFFER, kParameterBuffer, kQueryBuffer, GL_UNIFORM_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER,
    GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER};

bool IsPairedSRGBRow(int row)
{
    // The ranges start on an odd row and end on an even one, so they hold whole pairs. Rows 57 to
    // 60 are left out on purpose of their content: there the even row is the signed EAC format,
    // and pairing would turn 57 into 58 and change how the data is decoded.
    return (row >= 1 && row <= 10) || (row >= 33 && row <= 46) || (row >= 49 && row <= 56) ||
        (row >= 61 && row <= 72);
}

// The values that follow the first device of the process.
struct ProcessWideTranslation
{
    uint32_t vertexTypes[5];
    uint32_t labelKinds[11];
    uint32_t framebufferTargets[2];
};

ProcessWideTranslation BuildProcessWide(int apiLevel, const GraphicsCaps& caps)
{
    ProcessWideTranslation values = {};
    // ES 2.0 gets half floats from an extension whose enum value differs from the core one.
    const uint32_t half = apiLevel == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    const uint32_t vertexTypes[5] = {GL_FLOAT, half, GL_UNSIGNED_BYTE, GL_BYTE, GL_UNSIGNED_INT};
    std::memcpy(values.vertexTypes, vertexTypes, sizeof(vertexTypes));
    const uint32_t khrKinds[6] = {GL_BUFFER_KHR, GL_SHADER_KHR, GL_PROGRAM_KHR, GL_VERTEX_ARRAY_KHR, GL_QUERY_KHR,
        GL_PROGRAM_PIPELINE_KHR};
    const uint32_t extKinds[6] = {GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT,
        GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT, GL_PROGRAM_PIPELINE_OBJECT_EXT};
    // Both arrays hold six values, so the size of one serves for either; the five shared kinds
    // then follow from slot 6.
    std::memcpy(values.labelKinds, caps.gles.hasKHRDebug ? khrKinds : extKinds, sizeof(khrKinds));
    const uint32_t shared[5] = {GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER};
    std::memcpy(values.labelKinds + 6, shared, sizeof(shared));
    // Slot 0 is for drawing and slot 1 for reading. Without separate targets both hold
    // GL_FRAMEBUFFER, so a bind through either one affects both uses.
    const bool separate = caps.gles.hasSeparateReadDrawFramebuffers;
    values.framebufferTargets[0] = separate ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    values.framebufferTargets[1] = separate ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
    return values;
}

const ProcessWideTranslation& GetProcessWide(int apiLevel, const GraphicsCaps& caps)
{
    static std::once_flag s_Once;
    static ProcessWideTranslation s_Values;
    // call_once lets a single caller build the values while other threads wait. Later calls have
    // their arguments ignored, so a second device with another API level still gets the first
    // device's values.
    std::call_once(s_Once, [&] { s_Values = BuildProcessWide(apiLevel, caps); });
    return s_Values;
}
} // namespace

namespace GLTranslationTablesGLES
{
// These lookups do not check their index, so it has to lie within the table: 0 to 8 for compare
// functions.
GLenum CompareFunction(int index) { return kCompareFunctions[index]; }
GLenum StencilOperation(int index) { return kStencilOperations[index]; }
GLenum BlendFactor(int index) { return kBlendFactors[index]; }
GLenum BlendOperation(int index) { return kBlendOperations[index]; }
GLenum ShaderStage(int index) { return kShaderStages[index]; }
const char* ShaderStageName(int index) { return kShaderStageNames[index]; }
GLenum PrimitiveKind(int index) { return kPrimitiveKinds[index]; }
GLenum ColorBuffer(int index) { return kColorBuffers[index]; }
GLenum MinFilter(int index, bool hasMipmaps) { return hasMipmaps ? kMinFiltersMipmapped[index] : kMinFilters[index]; }
GLenum MagFilter(int index) { return kMagFilters[index]; }
GLenum WrapMode(int index) { return kWrapModes[index]; }
GLbitfield ClearMask(int index) { return kClearMasks[index]; }
GLenum Capability(int index) { return kCapabilities[index]; }
uint32_t VertexKindBits(int kind) { return kVertexKindBits[kind]; }
// Component counts run from 1 to 4, so 3 components read slot 2 and give 8.
uint32_t VertexCountBits(int componentCount) { return kVertexCountBits[componentCount - 1]; }
uint32_t VertexTypeBits(int type) { return kVertexTypeBits[type]; }
GLbitfield MemoryBarrierBit(int index) { return kMemoryBarrierBits[index]; }
const GLenum* TextureSwizzle(int layoutCode) { return kTextureSwizzles[layoutCode]; }

// The inverse of ShaderStage: GL_FRAGMENT_SHADER gives 4. An unknown stage gives kGLInvalidEnum,
// which must not be used as an index.
uint32_t ShaderStageIndex(GLenum stage)
{
    for (uint32_t i = 0; i < 6; ++i)
        if (kShaderStages[i] == stage)
            return i;
    return kGLInvalidEnum;
}

uint32_t VertexFormatKey(int kind, int componentCount, int type)
{
    // Kind 1 with 3 components of type 2 gives 1 | 8 | 48 = 57.
    return VertexKindBits(kind) | VertexCountBits(componentCount) | VertexTypeBits(type);
}

// Row 3 becomes 4 and row 4 stays 4, so applying it twice changes nothing more. An unpaired row,
// such as 0 or 57, comes back unchanged.
int SRGBRow(int row)
{
    if (!IsPairedSRGBRow(row))
        return row;
    // Pairs start on odd rows: the even row of each pair holds the sRGB variant.
    return (row % 2 == 1) ? row + 1 : row;
}
} // namespace GLTranslationTablesGLES

void GLTranslationGLES::Init(int apiLevel, const GraphicsCaps& caps)
{
    // The sizes are those of the destination members, so each constant table needs at least as
    // many entries as its member.
    std::memcpy(m_TextureFormatMap, kTextureFormatRows, sizeof(m_TextureFormatMap));
    std::memcpy(m_DepthFormatMap, kDepthFormatRows, sizeof(m_DepthFormatMap));
    std::memcpy(m_RenderTextureFormatMap, kRenderTextureFormatRows, sizeof(m_RenderTextureFormatMap));
    BuildFormatRows(apiLevel, caps);
    // Slots 2 to 4 are indexed by texture dimension, where 4 is the cube map; slots 0 and 1 hold
    // the framebuffer targets set at the end.
    m_Targets[2] = GL_TEXTURE_2D;
    m_Targets[3] = caps.has3DTextures ? GL_TEXTURE_3D : kGLInvalidEnum;
    m_Targets[4] = GL_TEXTURE_CUBE_MAP;
    const ProcessWideTranslation& shared = GetProcessWide(apiLevel, caps);
    std::memcpy(m_VertexTypes, shared.vertexTypes, sizeof(m_VertexTypes));
    std::memcpy(m_BufferTargets, kBufferTargets, sizeof(m_BufferTargets));
    std::memcpy(m_LabelKinds, shared.labelKinds, sizeof(m_LabelKinds));
    m_Targets[0] = shared.framebufferTargets[0];
    m_Targets[1] = shared.framebufferTargets[1];
}

// Texture format 10 maps to row 33, and with sRGB to row 34. The format is not range checked.
int GLTranslationGLES::GetTextureFormatRowIndex(int textureFormat, bool sRGB) const
{
    const int row = m_TextureFormatMap[textureFormat];
    return sRGB ? GLTranslationTablesGLES::SRGBRow(row) : row;
}

// The reference points into this object, so it lasts as long as the object does and shows new
// values if Init runs again.
const GLFormatDescGLES& GLTranslationGLES::GetTextureFormatRow(int textureFormat, bool sRGB) const
{
    return m_FormatRows[GetTextureFormatRowIndex(textureFormat, sRGB)];
}

int GLTranslationGLES::GetRenderTextureFormatRowIndex(int renderTextureFormat, bool sRGB) const
{
    const int row = m_RenderTextureFormatMap[renderTextureFormat];
    return sRGB && row >= 0 ? GLTranslationTablesGLES::SRGBRow(row) : row;
}

const GLFormatDescGLES& GLTranslationGLES::GetRenderTextureFormatRow(int renderTextureFormat, bool sRGB) const
{
    const int row = GetRenderTextureFormatRowIndex(renderTextureFormat, sRGB);
    // -1 cannot index the rows, so a format without one gets the all-zero descriptor of row 0. A
    // caller that must tell the two apart uses the index instead.
    return m_FormatRows[row >= 0 ? row : 0];
}

namespace
{
struct FormatChoice
{
    uint32_t internalFormat;
    uint32_t externalFormat;
};

// The unsized sRGB format has to be named on both sides, so GL_SRGB_EXT appears twice. If the
// device has no sRGB textures the linear format takes its place, and sampling then does no
// conversion.
FormatChoice SRGB3(const GraphicsCapsGLES& gles, bool sized)
{
    if (gles.hasSRGBTextures)
        return sized ? FormatChoice{GL_SRGB8, GL_RGB} : FormatChoice{GL_SRGB_EXT, GL_SRGB_EXT};
    return sized ? FormatChoice{GL_RGB8, GL_RGB} : FormatChoice{GL_RGB, GL_RGB};
}

FormatChoice SRGB4(const GraphicsCapsGLES& gles, bool sized)
{
    if (gles.hasSRGBTextures)
        return sized ? FormatChoice{GL_SRGB8_ALPHA8, GL_RGBA} : FormatChoice{GL_SRGB_ALPHA_EXT, GL_SRGB_ALPHA_EXT};
    return FormatChoice{sized ? static_cast<uint32_t>(GL_RGBA8) : static_cast<uint32_t>(GL_RGBA), GL_RGBA};
}

FormatChoice BGRA(const GraphicsCapsGLES& gles, int apiLevel, bool sized)
{
    // Kind 1 transfers BGRA data directly. API levels 6 to 13 store it as GL_RGBA8; elsewhere the
    // internal format is BGRA too, sized if immutable storage exists because glTexStorage refuses
    // unsized formats.
    if (gles.bgraKind == 1)
    {
        const bool desktop = apiLevel >= 6 && apiLevel <= 13;
        const uint32_t internal = desktop ? GL_RGBA8 : (gles.hasImmutableTextureStorage ? GL_BGRA8_EXT : GL_BGRA_EXT);
        return FormatChoice{internal, GL_BGRA_EXT};
    }
    return FormatChoice{sized ? static_cast<uint32_t>(GL_RGBA8) : static_cast<uint32_t>(GL_RGBA), GL_RGBA};
}

struct DepthChoice
{
    uint32_t internalFormat;
    uint32_t externalFormat;
    uint32_t type;
};

DepthChoice Depth24(const GraphicsCapsGLES& gles, uint32_t depth16)
{
    // The order is a preference: depth and stencil in one format, then 24-bit depth alone, then
    // the 16-bit format passed in as depth16.
    if (gles.hasPackedDepthStencil)
        return DepthChoice{GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    if (gles.has24BitDepth)
        return DepthChoice{GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE};
    return DepthChoice{depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
}
} // namespace

void GLTranslationGLES::BuildFormatRows(int apiLevel, const GraphicsCaps& caps)
{
    const GraphicsCapsGLES& gles = caps.gles;
    // Unsized formats are left to API level 1 without immutable storage, as glTexStorage accepts
    // only sized ones.
    const bool sized = apiLevel != 1 || gles.hasImmutableTextureStorage;
    // This bit in a row sends AllocateTextureStorage and UploadTextureLevel down the glTexStorage
    // path; without it they use the glTexImage calls.
    const uint32_t S = gles.hasImmutableTextureStorage ? kGLFormatImmutable : 0;
    // Used by row 13 alone. It asks for more than S does: on API level 1 or with bgraKind 0 the
    // row stays mutable even if the device has immutable storage.
    const uint32_t A = (apiLevel != 1 && gles.hasImmutableTextureStorage && gles.bgraKind != 0) ? kGLFormatImmutable : 0;
    // The S3TC rows lose the immutable bit when the caps say so and then go through
    // glCompressedTexImage2D; T does the same for the ETC and EAC rows.
    const uint32_t E = gles.dxtWithoutImmutableStorage ? kGLFormatCompressed : S | kGLFormatCompressed;
    const uint32_t T = gles.etcWithoutImmutableStorage ? 0x03u : S | 0x03u;
    const uint32_t P = S | kGLFormatCompressed;
    const uint32_t stencil = caps.hasStencil ? kGLFormatStencil : 0;
    const uint32_t half = apiLevel == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    const FormatChoice srgb3 = SRGB3(gles, sized);
    const FormatChoice srgb4 = SRGB4(gles, sized);
    const FormatChoice bgra = BGRA(gles, apiLevel, sized);
    const bool swizzled = gles.bgraKind == 2;
    const uint32_t depth16 = gles.hasNonLinearDepth ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;
    const DepthChoice depth24 = Depth24(gles, depth16);
    // Without the extension an sRGB row holds the same format as its linear neighbour, so the row
    // still has a format but sampling does no conversion.
    auto srgbS3TC = [&](uint32_t srgb, uint32_t plain) { return gles.hasSRGBS3TC ? srgb : plain; };
    auto srgbPVRTC = [&](uint32_t srgb, uint32_t plain) { return gles.hasSRGBPVRTC ? srgb : plain; };
    // ETC2 decoders also read ETC1 data, so the ETC2 format serves for it above API level 1. On
    // level 1 both rows of the pair hold GL_ETC1_RGB8_OES.
    const uint32_t etc1 = apiLevel == 1 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2;
    const uint32_t etc1SRGB = apiLevel == 1 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_SRGB8_ETC2;

    // A row's position is its number. The format maps, IsPairedSRGBRow and SmallestBlockEdge refer
    // to these positions, so a row inserted in the middle shifts what they point at. Compressed
    // rows leave the external format and type at 0, because their uploads pass the internal format
    // instead.
    const GLFormatDescGLES rows[kGLFormatRowCount] = {
        {0, 0, 0, 0, 0, 0},
        {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, S, 3, 3},
        {srgb3.internalFormat, srgb3.externalFormat, GL_UNSIGNED_BYTE, S, 3, 3},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, S, 4, 4},
        {srgb4.internalFormat, srgb4.externalFormat, GL_UNSIGNED_BYTE, S, 4, 4},
        {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, S, 5, 3},
        {srgb3.internalFormat, srgb3.externalFormat, GL_UNSIGNED_BYTE, S, 5, 3},
        {bgra.internalFormat, bgra.externalFormat, GL_UNSIGNED_BYTE, S, 6, 4},
        {srgb4.internalFormat, bgra.externalFormat, GL_UNSIGNED_BYTE, S, 6, 4},
        {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, S, 8, 4},
        {sized ? static_cast<uint32_t>(GL_SRGB8_ALPHA8) : static_cast<uint32_t>(GL_SRGB_ALPHA_EXT), GL_RGBA,
            GL_UNSIGNED_BYTE, S, 8, 4},
        {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, S, 4, 4},
        {GL_R8, GL_RED, GL_UNSIGNED_BYTE, S, 1, 1},
        {swizzled ? static_cast<uint32_t>(GL_R8) : static_cast<uint32_t>(GL_ALPHA),
            swizzled ? static_cast<uint32_t>(GL_RED) : static_cast<uint32_t>(GL_ALPHA), GL_UNSIGNED_BYTE, A, 7, 1},
        {kR16, GL_RED, GL_UNSIGNED_SHORT, S, 7, 2},
        {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, S, 3, 2},
        {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, S, 4, 2},
        {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, S, 4, 2},
        {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, S, 6, 2},
        {GL_R16F, GL_RED, half, S | kGLFormatHalf, 1, 2},
        {GL_RG16F, GL_RG, half, S | kGLFormatHalf, 2, 4},
        {GL_RGBA16F, GL_RGBA, half, S | kGLFormatHalf, 4, 8},
        {GL_R32F, GL_RED, GL_FLOAT, S | kGLFormatFloat, 1, 4},
        {GL_RG32F, GL_RG, GL_FLOAT, S | kGLFormatFloat, 2, 8},
        {GL_RGB32F, GL_RGB, GL_FLOAT, S | kGLFormatFloat, 3, 12},
        {GL_RGBA32F, GL_RGBA, GL_FLOAT, S | kGLFormatFloat, 4, 16},
        {GL_R32I, GL_RED_INTEGER, GL_INT, S | kGLFormatInteger, 1, 4},
        {GL_RG32I, GL_RG_INTEGER, GL_INT, S | kGLFormatInteger, 2, 8},
        {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, S | kGLFormatInteger, 4, 16},
        {depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, S | kGLFormatDepth, 4, 2},
        {depth24.internalFormat, depth24.externalFormat, depth24.type, S | kGLFormatDepth | stencil, 4, 3},
        {GL_STENCIL_INDEX8, 0, 0, S | stencil, 4, 1},
        {GL_COVERAGE_COMPONENT4_NV, 0, 0, S, 4, 0},
        {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, E, 3, 8},
        {srgbS3TC(GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT), 0, 0, E, 3, 8},
        {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, E, 4, 16},
        {srgbS3TC(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT), 0, 0, E, 4, 16},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, E, 4, 16},
        {srgbS3TC(GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT), 0, 0, E, 4, 16},
        {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, P, 3, 32},
        {srgbPVRTC(GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG), 0, 0, P, 3, 32},
        {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, P, 3, 32},
        {srgbPVRTC(GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG), 0, 0, P, 3, 32},
        {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, P, 4, 32},
        {srgbPVRTC(GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG), 0, 0, P, 4, 32},
        {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, P, 4, 32},
        {srgbPVRTC(GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG), 0, 0, P, 4, 32},
        {GL_ATC_RGB_AMD, 0, 0, P, 3, 8},
        {GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, 0, P, 4, 16},
        {etc1, 0, 0, T, 3, 16},
        {etc1SRGB, 0, 0, T, 3, 16},
        {GL_COMPRESSED_RGB8_ETC2, 0, 0, T, 3, 8},
        {GL_COMPRESSED_SRGB8_ETC2, 0, 0, T, 3, 8},
        {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, T, 4, 8},
        {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, T, 4, 8},
        {GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, T, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 0, 0, T, 4, 16},
        {GL_COMPRESSED_R11_EAC, 0, 0, T, 1, 8},
        {GL_COMPRESSED_SIGNED_R11_EAC, 0, 0, T, 1, 8},
        {GL_COMPRESSED_RG11_EAC, 0, 0, T, 2, 16},
        {GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, T, 2, 16},
        {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 0, 0, P, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 0, 0, P, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 0, 0, P, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 0, 0, P, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 0, 0, P, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 0, 0, P, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 0, 0, P, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 0, 0, P, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 0, 0, P, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 0, 0, P, 4, 16},
        {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, 0, P, 4, 16},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 0, 0, P, 4, 16},
    };
    // Copied byte for byte, so GLFormatDescGLES has to stay trivially copyable.
    std::memcpy(m_FormatRows, rows, sizeof(rows));
}
