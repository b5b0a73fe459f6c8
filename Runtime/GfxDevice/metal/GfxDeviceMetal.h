#pragma once

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DeviceStateCache.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include "Runtime/GfxDevice/metal/ConstantBufferRingMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetalHooks.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalFrameState.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/GfxDevice/metal/TextureMetal.h"

class MTLBuffer;
class MTLCommandBuffer;
class MTLDepthStencilState;
class MTLFunction;
struct MTLVertexDescriptor;
class MTLRenderPipelineState;
class MTLSamplerState;
class MTLTexture;
struct MTLTextureDescriptor;
class VertexDeclarationCacheMetal;

// Bytes read back from a surface: the rows of the clipped region, top row
// first as Metal stores them, and where the region lies in the rectangle
// asked for (engine coordinates, bottom-left origin).
struct MetalReadBack
{
    std::vector<uint8_t> bytes;
    int width = 0;
    int height = 0;
    size_t rowBytes = 0;
    int pixelFormat = 0;
    int textureFormat = 0;
    int offsetX = 0;
    int offsetY = 0;
};

// Compares plain records by their bytes (keys are zero-filled first).
template<class T>
struct BytewiseLess
{
    bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) < 0; }
};

// What a pipeline state is made from; zero-filled before its fields are set.
struct PipelineKeyMetal
{
    const GpuProgramMetal* vertexProgram;
    const GpuProgramMetal* fragmentProgram;
    const VertexDeclaration* declaration;
    const DeviceBlendState* blendState;
    uint32_t componentMask;
    uint32_t channelMask;
    int8_t channels[ChannelAssigns::kTargetCount];
    uint8_t strides[4];
    int32_t colorFormats[kMaxSupportedRenderTargets];
    int32_t depthFormat;
    int32_t stencilFormat;
    int32_t sampleCount;
    uint8_t depthWrite;
    uint8_t hasStencil;
    uint8_t needsDefaultStream;
    uint8_t zero;
};
struct DepthStencilKeyMetal
{
    const DeviceDepthState* depthState;
    const DeviceStencilState* stencilState;
    uint8_t flip;
    uint8_t hasDepth;
    uint8_t hasStencil;
    uint8_t zero;
};

// The Metal back end of the device interface over the recording Metal layer.
// Encoders are begun lazily: choosing targets costs nothing, the first draw
// or clear begins the pass. Render states become cached pipeline and
// depth-stencil states, kept for the device's life; only changed state is
// sent to the encoder.
// Thread safety: main thread only; command buffers complete on the layer's
// completion thread, which only stores the completed frame's number.
class GfxDeviceMetal : public GfxDevice
{
public:
    GfxDeviceMetal();
    ~GfxDeviceMetal() override;

    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override { m_BlendState = state; }
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() const override { return m_FillMode != 0; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    Matrix4x4f GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_WorldMatrix; }
    const Matrix4x4f& GetViewMatrix() const override { return m_ViewMatrix; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_ProjectionMatrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_DeviceProjectionMatrix; }
    void SetInvertWinding(bool invert) override;

    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return false; }
    RectInt GetScissorRect() const override { return m_Scissor; }

    void SetTextures(int shaderStage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
        bool hasMipMap, int reserved, int shadowCompareMode) override;
    void SetGpuProgramParameters(const ShaderPropertySheet* values) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
        const uint8_t* const* values) override;
    bool DoesProgramUseStage(int stage) const override;
    void DestroySubProgram(void* subProgram) override;
    void ReleaseGpuProgram(GpuProgram* program) override;
    GpuProgram* CreateGpuProgram(int programType, const uint8_t* source, size_t size,
        CreateGpuProgramOutput& output) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;

    IndexBuffer* CreateIndexBuffer() override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int mode, int tag, size_t size, const void* data, uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) override;
    void DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
        const ChannelAssigns& channels) override;

    void SetRenderTargets(const RenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderColorSurfaceCount() const override;
    // The record's size on this host (40 bytes where pointers are 4).
    size_t GetRenderSurfaceRecordSize(bool) const override { return sizeof(RenderSurfaceMetal); }
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) const override;
    void SetRenderSurfaceHint(RenderSurfaceHandle, int, int) override {}

    void RegisterNativeTexture(TextureID texture, void* nativeTexture, int dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
        int height, int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
        int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
        int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
        int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    bool IsTextureUploadSupported() const override { return true; }

    void BeginFrame() override;
    void EndFrame() override { m_InsideFrame = false; }
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    void FinishRendering() override {}

    bool ReadPixels(int x, int y, int width, int height, ColorRGBA32* pixels) override;
    // Reads colour 0 of the current targets as ReadPixels reads the back
    // buffer: `image` receives width x height RGBA32 texels, bottom row first.
    // The destination column and row must be 0.
    bool CaptureScreenshot(void* image, int x, int y, int width, int height, int destinationColumn,
        uint32_t destinationRow) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
        int height) override;
    void BeforeDrawCall() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void RecreateInternalResources() override {}
    void* GetNativeObjectPointer() const override;
    void* LookupNativeObject(TextureID texture) const override;
    bool QueryDefaultFalse() const override { return false; }
    bool SetActiveDisplay(int) override { return false; }
    DynamicVBO* CreateDynamicVBO() override;

    // The frame and pass life cycle, also reached from the platform side.
    void EnsureRenderEncoder();
    void BeginRenderPassMetal(uint32_t clearFlags, const float color[4], float depth, int stencil);
    void EndRenderPassMetal();
    void ClearMetal(uint32_t clearFlags, const float color[4], float depth, int stencil);
    void SetRenderTargetsMetal(const RenderTargetSetup& setup);
    bool BindTextureMetal(int stage, int unit, int samplerUnit, TextureID texture);
    MTLSamplerState* GetSamplerState(const SamplerKeyMetal& key);
    // Cached lookups that create on a miss; a refused pipeline is cached as null.
    MTLRenderPipelineState* GetPipelineState(const PipelineKeyMetal& key);
    MTLDepthStencilState* GetDepthStencilState(const DepthStencilKeyMetal& key);
    size_t GetPipelineCount() const { return m_Pipelines.size(); }
    size_t GetDepthStencilStateCount() const { return m_DepthStencilStates.size(); }
    // Ends the pass, commits and waits, and reads a region of `surface`
    // (engine coordinates, bottom-left origin) clipped to it; false with
    // nothing read when nothing of it lies on the surface or it has no texture.
    bool ReadBackSurface(RenderSurfaceBase* surface, int x, int y, int width, int height, MetalReadBack& out);
    bool ReadIntoRGBA32(RenderSurfaceBase* surface, int x, int y, int width, int height, ColorRGBA32* pixels);
    // A new command buffer, the pass pending and the state invalidated.
    void ContinueAfterReadBack();

    // For the programs' ApplyGpuProgram and for tests.
    ConstantBufferRingMetal& GetConstantBufferRing() { return m_Ring; }
    GpuProgram* GetStageProgram(int stage) const { return m_Programs[stage]; }
    TextureID GetBoundTexture(int stage, int unit) const { return m_BoundTextures[stage][unit]; }
    size_t GetSamplerCount() const { return m_Samplers.size(); }
    const DeviceRasterState* GetRasterState() const { return m_RasterState; }
    bool IsRasterDirty() const { return m_RasterDirty; }
    bool IsDepthStencilDirty() const { return m_DepthStencilDirty; }
    MTLBuffer* GetDefaultVertexBuffer() const { return m_DefaultVertexBuffer; }
    uint32_t GetDefaultChannelWord() const { return m_DefaultChannelWord; }

private:
    template<class Description, class State>
    using StateCache = DeviceStateCache<Description, State>;
    void UploadTextureMetal(TextureID texture, int dimension, int format, const uint8_t* data, size_t faceStride,
        int width, int height, int depth, int mipCount, bool sRGB);
    MTLTexture* CreateSurfaceTexture(RenderSurfaceMetal* surface, int pixelFormat, MTLTextureDescriptor* out);
    void ApplyViewportRect(int* target, const RectInt& rect);
    void ResetTargetRects(int width, int height, int mip);
    bool WriteBuiltinMatrices(int stage);
    bool NeedsDefaultStream(const VertexDeclaration& declaration, const ChannelAssigns& channels) const;

    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ViewMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_DeviceProjectionMatrix;
    mutable Matrix4x4f m_WorldViewMatrix;
    // Bit 0 world, bit 1 view, bit 2 projection changed.
    mutable uint32_t m_MatrixDirty = 7;
    ConstantBufferRingMetal m_Ring;
    GpuProgram* m_Programs[kShaderStageCount] = {};
    const GpuProgramParameters* m_Params[kShaderStageCount] = {};
    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceRasterState* m_RasterState = nullptr;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    bool m_RasterDirty = true;
    bool m_DepthStencilDirty = true;
    int m_StencilRef = -1;
    MTLBuffer* m_BoundVertexBuffers[4] = {};
    int m_BoundVertexOffsets[4] = {-1, -1, -1, -1};
    TextureID m_BoundTextures[kShaderStageCount][32];
    bool m_TexturesDirty = true;
    StateCache<GfxBlendState, DeviceBlendState> m_BlendStates;
    StateCache<GfxRasterState, DeviceRasterState> m_RasterStates;
    StateCache<GfxDepthState, DeviceDepthState> m_DepthStates;
    StateCache<GfxStencilState, DeviceStencilState> m_StencilStates;
    VertexDeclarationCacheMetal* m_VertexDeclarations;
    RectInt m_Viewport;
    RectInt m_Scissor;
    std::map<SamplerKeyMetal, MTLSamplerState*> m_Samplers;
    MTLBuffer* m_DefaultVertexBuffer = nullptr;
    uint32_t m_DefaultChannelWord = 0;
    int m_LastSeenFrame = -1;
    bool m_InvertWinding = false;
    uint8_t m_FillMode = 0;
    bool m_SRGBWrite = false;
    std::map<PipelineKeyMetal, MTLRenderPipelineState*, BytewiseLess<PipelineKeyMetal>> m_Pipelines;
    std::map<DepthStencilKeyMetal, MTLDepthStencilState*, BytewiseLess<DepthStencilKeyMetal>> m_DepthStencilStates;
    int m_DepthStencilCount = 0;
    const MTLRenderPipelineState* m_CurrentPipeline = nullptr;
    bool m_HasCurrentPipeline = false;
    // Programs whose shader data asked for out-of-range writes: told once.
    std::set<const GpuProgram*> m_ReportedPrograms;
};

// The Metal device while one exists, else null.
GfxDeviceMetal* GetGfxDeviceMetal();
// The texture format of read-back bytes of a pixel format.
int TextureFormatFromMetal(int pixelFormat);

// The final blit into the display's drawable: one process-wide instance.
class FinalBlitMetal
{
public:
    ~FinalBlitMetal() { Release(); }
    bool Create(GfxDeviceMetal& device, RenderSurfaceBase* target);
    // `fallback` is drawn when no texture is registered under `source`.
    void Draw(GfxDeviceMetal& device, TextureID source, MTLTexture* fallback = nullptr);
    void Release();
    MTLRenderPipelineState* GetPipeline() const { return m_Pipeline; }
    int GetPipelineBuildCount() const { return m_PipelineBuilds; }

private:
    MTLFunction* m_VertexFunction = nullptr;
    MTLFunction* m_FragmentFunction = nullptr;
    MTLBuffer* m_VertexBuffer = nullptr;
    MTLBuffer* m_IndexBuffer = nullptr;
    MTLRenderPipelineState* m_Pipeline = nullptr;
    MTLVertexDescriptor* m_VertexDescriptor = nullptr;
    int m_PipelineFormat = -1;
    RenderSurfaceBase* m_Target = nullptr;
    bool m_Created = false;
    int m_PipelineBuilds = 0;
};
FinalBlitMetal& GetFinalBlitMetal();
// Lets go of the process's final-blit objects (its two functions, two
// buffers, pipeline and vertex layout): at exit.
void ReleaseFinalBlitMetal();
// The built-in source of the final blit's functions.
extern const char* const kFinalBlitMetalSource;

// Device creation for kind 16: null when the shell has no Metal device or a
// descriptor class is missing.
GfxDevice* CreateGfxDeviceMetal();
void InitMetalCaps(GraphicsCaps& caps, MTLDevice* device);
// The next power of two of the physical memory, a quarter of it (0 unknown).
float MetalVideoMemoryMB(int physicalMemoryMB);

// The platform side's frame entries.
void BeginMetalFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth);
// The frame's command buffer with a completion handler that records the
// frame (the caller commits it), or null.
MTLCommandBuffer* EndMetalFrame();
void SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth);
MTLCommandBuffer* GetCurrentCommandBuffer();
// The current command buffer, made from the shell's queue when there is none.
MTLCommandBuffer* EnsureMetalCommandBuffer();

// The shell's surface records over Metal textures.
RenderSurfaceBase* CreateBackBufferSurfaceRecordMTL(bool color, const int32_t* description);
RenderSurfaceBase* InitRenderSurfaceMTL(RenderSurfaceBase* surface, bool color, int dimension, TextureID texture,
    uint32_t flags, const int32_t* description);
TextureID AttachSurfaceTextureMTL(RenderSurfaceBase* surface, MTLTexture* texture);
