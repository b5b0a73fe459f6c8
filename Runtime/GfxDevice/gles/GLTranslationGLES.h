#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/gles/GLEntryPointsGLES.h"

struct GraphicsCaps;

// What a device cannot express; callers avoid it through the capabilities.
constexpr uint32_t kGLInvalidEnum = 0xBEEFBEEF;
constexpr int kGLFormatRowCount = 73;

// Flag bits of a format row.
constexpr uint32_t kGLFormatCompressed = 0x01;
// The smallest mip level is 4 x 4, which limits the mip count.
constexpr uint32_t kGLFormatMinBlock4x4 = 0x02;
// Allocated with immutable storage (glTexStorage).
constexpr uint32_t kGLFormatImmutable = 0x04;
constexpr uint32_t kGLFormatDepth = 0x08;
constexpr uint32_t kGLFormatStencil = 0x10;
constexpr uint32_t kGLFormatFloat = 0x20;
constexpr uint32_t kGLFormatHalf = 0x40;
constexpr uint32_t kGLFormatInteger = 0x80;

// One row of the GL texture-format table.
struct GLFormatDescGLES
{
    uint32_t internalFormat;
    // The pixel-transfer format; 0 for compressed and stencil-only rows.
    uint32_t externalFormat;
    uint32_t type;
    uint32_t flags;
    // Selects the swizzle that presents the stored channels in engine order.
    uint32_t layoutCode;
    // Per pixel, or per block for compressed rows.
    uint32_t bytes;

    bool IsDepthWithStencil() const { return (flags & kGLFormatDepth) && (flags & kGLFormatStencil); }
    bool IsFloatingPoint() const { return (flags & (kGLFormatFloat | kGLFormatHalf)) != 0; }
    bool IsInteger() const { return (flags & kGLFormatInteger) != 0; }
};

// The fixed conversions from engine enumerations to GL enums. Index reads with
// no bounds check: callers pass valid indices.
namespace GLTranslationTablesGLES
{
GLenum CompareFunction(int index);
GLenum StencilOperation(int index);
GLenum BlendFactor(int index);
GLenum BlendOperation(int index);
GLenum ShaderStage(int index);
// The index of a GL stage enum, or the invalid marker.
uint32_t ShaderStageIndex(GLenum stage);
const char* ShaderStageName(int index);
GLenum PrimitiveKind(int index);
GLenum ColorBuffer(int index);
GLenum MinFilter(int index, bool hasMipmaps);
GLenum MagFilter(int index);
GLenum WrapMode(int index);
GLbitfield ClearMask(int index);
GLenum Capability(int index);
uint32_t VertexKindBits(int kind);
uint32_t VertexCountBits(int componentCount);
uint32_t VertexTypeBits(int type);
// Kind in bits 0-1, component count - 1 in bits 2-3, type in bits 4-6.
uint32_t VertexFormatKey(int kind, int componentCount, int type);
GLbitfield MemoryBarrierBit(int index);
// The four GL swizzle values for red, green, blue and alpha.
const GLenum* TextureSwizzle(int layoutCode);
int SRGBRow(int row);
} // namespace GLTranslationTablesGLES

// The per-device conversions: built once at start-up from the API level and
// the capabilities. Vertex component types, label kinds and framebuffer
// targets follow the first device of the process.
// Thread safety: built on the GL thread, then only read.
class GLTranslationGLES
{
public:
    void Init(int apiLevel, const GraphicsCaps& caps);

    // 0 draw, 1 read.
    uint32_t GetFramebufferTarget(int which) const { return m_Targets[which]; }
    // Dimensions 2 (2D), 3 (3D) and 4 (cube).
    uint32_t GetTextureTarget(int dimension) const { return m_Targets[dimension]; }
    const GLFormatDescGLES& GetFormatRow(int row) const { return m_FormatRows[row]; }
    int GetTextureFormatRowIndex(int textureFormat, bool sRGB) const;
    const GLFormatDescGLES& GetTextureFormatRow(int textureFormat, bool sRGB) const;
    // -1 for formats with no row.
    int GetRenderTextureFormatRowIndex(int renderTextureFormat, bool sRGB) const;
    const GLFormatDescGLES& GetRenderTextureFormatRow(int renderTextureFormat, bool sRGB) const;
    int GetDepthFormatRowIndex(int depthKind) const { return m_DepthFormatMap[depthKind]; }
    uint32_t GetVertexComponentType(int type) const { return m_VertexTypes[type]; }
    uint32_t GetBufferTarget(int index) const { return m_BufferTargets[index]; }
    uint32_t GetObjectLabelKind(int kind) const { return m_LabelKinds[kind]; }

private:
    void BuildFormatRows(int apiLevel, const GraphicsCaps& caps);

    // Framebuffer draw and read targets, then the 2D, 3D and cube texture
    // targets: a texture dimension indexes straight into these five words.
    uint32_t m_Targets[5] = {};
    GLFormatDescGLES m_FormatRows[kGLFormatRowCount] = {};
    int32_t m_TextureFormatMap[62] = {};
    int32_t m_RenderTextureFormatMap[22] = {};
    int32_t m_DepthFormatMap[3] = {};
    uint32_t m_VertexTypes[5] = {};
    uint32_t m_BufferTargets[14] = {};
    uint32_t m_LabelKinds[11] = {};
};
