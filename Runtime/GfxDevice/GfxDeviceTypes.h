#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/Core/LinkedList.h"

// Textures are named by ids the device hands out, never by API objects.
typedef int32_t TextureID;

// Primitive topology codes, shared by the dynamic buffer, immediate mode and DrawBuffers.
enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// The primitives `count` vertices (or indices) make in `type`; never negative.
int GetPrimitiveCount(int count, GfxPrimitiveType type);

// Compares render-state descriptions as whole records; the descriptions are
// plain bytes with their padding zeroed at construction.
template<class T>
struct GfxStateDescription
{
    GfxStateDescription() { std::memset(static_cast<void*>(this), 0, sizeof(T)); }
    // Friends of both operands alike: C++20's reversed comparison then finds
    // one candidate, not a member's two orders.
    friend bool operator==(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }
    friend bool operator<(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) < 0; }
};

struct GfxBlendState : GfxStateDescription<GfxBlendState>
{
    // Per render target: bit 3 red, bit 2 green, bit 1 blue, bit 0 alpha.
    uint8_t renderTargetWriteMask[4];
    uint8_t srcBlend;
    uint8_t dstBlend;
    uint8_t srcBlendAlpha;
    uint8_t dstBlendAlpha;
    uint8_t blendOp;
    uint8_t blendOpAlpha;
    bool alphaToMask;
};

struct GfxDepthState : GfxStateDescription<GfxDepthState>
{
    bool depthWrite;
    uint8_t depthFunc;
};

struct GfxStencilState : GfxStateDescription<GfxStencilState>
{
    bool stencilEnable;
    uint8_t readMask;
    uint8_t writeMask;
    uint8_t stencilFuncFront;
    uint8_t stencilPassOpFront;
    uint8_t stencilFailOpFront;
    uint8_t stencilZFailOpFront;
    uint8_t stencilFuncBack;
    uint8_t stencilPassOpBack;
    uint8_t stencilFailOpBack;
    uint8_t stencilZFailOpBack;
};

struct GfxRasterState : GfxStateDescription<GfxRasterState>
{
    // 0 off, 1 front, 2 back.
    int32_t cullMode;
    int32_t depthBias;
    float slopeScaledDepthBias;
};

// The device's immutable state objects: a copy of the description, then
// whatever the back end translated it into.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

// Render-surface flag bits.
enum RenderSurfaceFlags
{
    kSurfaceHasMipMaps = 0x02,
    kSurfaceSRGB = 0x04,
    kSurfaceEmpty = 0x40,
    kSurfaceRegenerateMips = 0x80,
    kSurfaceResolve = 0x200,
};

// A render surface's load action: what a pass starting on it does with its
// contents (kept, cleared, or not needed).
constexpr uint8_t kSurfaceLoadActionLoad = 0;
constexpr uint8_t kSurfaceLoadActionClear = 1;
constexpr uint8_t kSurfaceLoadActionDontCare = 2;

// The common part of a render-surface record; back ends append their own
// fields, and the base allocates the size they report.
struct RenderSurfaceBase
{
    TextureID textureID;
    int32_t width;
    int32_t height;
    int32_t volumeDepth;
    int32_t samples;
    uint32_t flags;
    int32_t dim;
    // A kSurfaceLoadAction value.
    uint8_t loadAction;
    // 1: the contents are not needed after a pass.
    uint8_t storeAction;
    uint8_t colorSurface;
    uint8_t backBuffer;
};
typedef RenderSurfaceBase* RenderSurfaceHandle;

constexpr int kMaxSupportedRenderTargets = 8;

// The bits of a device clear's flags.
enum GfxClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearDepthStencil = kGfxClearDepth | kGfxClearStencil,
    kGfxClearAll = kGfxClearColor | kGfxClearDepthStencil,
};

// What SetRenderTargets binds.
struct RenderTargetSetup
{
    RenderSurfaceHandle color[kMaxSupportedRenderTargets];
    RenderSurfaceHandle depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubemapFace;
    uint32_t flags;
    uint8_t colorLoadAction[kMaxSupportedRenderTargets];
    uint8_t colorStoreAction[kMaxSupportedRenderTargets];
    uint8_t depthLoadAction;
    uint8_t depthStoreAction;
};

// A device buffer. A device that makes buffers links each into the list of its kind.
class GfxBuffer
{
public:
    GfxBuffer() : m_ListNode(this) {}
    virtual ~GfxBuffer() {}
    ListNode<GfxBuffer>& GetListNode() { return m_ListNode; }

    // 0 static, 1 dynamic.
    int32_t mode = 0;
    size_t size = 0;

private:
    ListNode<GfxBuffer> m_ListNode;
};
class VertexBuffer : public GfxBuffer
{
};
class IndexBuffer : public GfxBuffer
{
};

// One vertex stream of a draw.
struct VertexStreamSource
{
    VertexBuffer* buffer;
    uint32_t stride;
};

// One range of a draw: indices from `firstIndexByte`, or vertices when there is no index buffer.
struct DrawBuffersRange
{
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

// A texture bound as a shader input: 12 bytes, as prepared value buffers
// carry it.
struct GfxTextureBinding
{
    int32_t unit;
    int32_t sampler;
    TextureID textureID;
};
static_assert(sizeof(GfxTextureBinding) == 12, "a texture binding is 12 bytes");

class GfxDevice;
// Sets the device's textures from the texture part of a prepared value
// buffer (int32 count, count bindings); answers the position after it.
const uint8_t* ApplyPreparedTextures(const uint8_t* textures, GfxDevice& device, int shaderStage);
// True for an array size above 1 or a name of 4 characters or more ending in
// "[0]" (which `hasIndexSuffix` tells).
bool IsArrayParamName(const char* name, int length, int arraySize, bool* hasIndexSuffix);

class GpuProgramParameters;

// A compiled program the device binds; the back ends derive their kinds.
class GpuProgram
{
public:
    GpuProgram() = default;
    virtual ~GpuProgram() {}
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    // Binds the program with the values of one prepared buffer laid out by `params`.
    virtual void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* values) = 0;
    virtual bool IsSupported() const { return !m_NotSupported; }

    // -1 until the back end sets it; 6 for one program object over all stages.
    int GetImplKind() const { return m_ImplKind; }
    bool IsNotSupported() const { return m_NotSupported; }

protected:
    int32_t m_ImplKind = -1;
    // Set while the program has not been built for this device.
    bool m_NotSupported = false;
    int32_t m_BackendValue = 0;
};
