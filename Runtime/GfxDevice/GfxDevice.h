#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/CallbackArray.h"
#include "Runtime/Core/HandleAllocator.h"
#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/ThreadSharedObject.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceCreationHooks.h"
#include "Runtime/GfxDevice/GfxDevicePluginHooks.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImmediateModeGeometry.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

class GpuProgramParameters;
class ShaderPropertySheet;
class ThreadSharedObject;
struct CreateGpuProgramOutput;
struct VertexLayoutView;
struct ColorRGBA32;

// The event a device passes to the plug-ins' render callbacks when the
// engine shuts its plug-ins down.
constexpr int kGfxDevicePluginShutdownEvent = 4240;
constexpr int kShaderStageCount = 6;

// A geometry job: writes vertices and indices straight into device memory.
typedef void (*GeometryJobFunc)(void* data);

// What a geometry job receives: where to write and how much.
struct GeometryJobOutput
{
    void* vertexData;
    void* indexData;
    size_t vertexAmount;
    size_t indexAmount;
};

// One job as the caller describes it: the handle (from the device's job
// allocator), where its output goes, five words of job data, and the
// buffers to map with their byte offsets and sizes. The job function
// receives a copy of its record that lives until the job has ended.
struct GeometryJobTask
{
    uint32_t handle;
    GeometryJobOutput* output;
    // For the dynamic-buffer variant words 2 to 4 are stride, vertex count and index count.
    uintptr_t data[5];
    VertexBuffer* vertexBuffer;
    size_t vertexOffset;
    size_t vertexSize;
    IndexBuffer* indexBuffer;
    size_t indexOffset;
    size_t indexSize;
};

// A command the device runs once a job fence completes: a function and its
// argument record. The device takes over one reference to the argument and
// drops it after the call.
struct GfxDeviceAsyncCommand
{
    // Only its destructor is virtual; what the function needs lives in the
    // derived record, which stays alive until the device lets go of it.
    class Arg : public ThreadSharedObject
    {
    public:
        ~Arg() override = default;
    };
    typedef void (*Func)(Arg* argument);
};

// The one interface through which the engine drives the graphics hardware.
// The base keeps the state every back end shares (built-in shader values,
// statistics, render-state overrides, back-buffer surfaces, immediate mode,
// geometry jobs, dynamic batching) and gives most operations a body; the
// abstract ones every back end provides. The operations are in the order of
// the interface.
// Thread safety: the thread that owns the device (the main thread); the
// texture-id and serial counters are atomic; geometry jobs write only the
// memory handed to them.
// The do-nothing bodies keep their parameter names: they document the interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class GfxDevice
{
public:
    GfxDevice();
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // Lifetime and plug-ins.
    virtual void InvalidateState();
    virtual void BeforePluginRender() { InvalidateState(); }
    virtual void AfterPluginRender() { InvalidateState(); }
    virtual int GetDeviceCapsValue() { return 0; }
    virtual void SetDeviceIntMode(int mode) { m_DeviceIntMode = mode; }

    // Clearing and render states. Equal descriptions give one state object
    // for the device's life.
    virtual void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) = 0;
    virtual void SetInvertProjectionMatrix(bool enable);
    virtual void BlendBarrier() {}
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetGlobalStencilRefBits(int bits) { m_GlobalStencilRefBits = bits; }
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetUserBackfaceMode(bool enable) = 0;
    virtual void SetForceCullMode(int cullMode) = 0;
    virtual void SetWireframe(bool wireframe) = 0;
    virtual bool GetWireframe() const = 0;

    // Matrices.
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix) = 0;
    // Also resets the world matrix to identity and recomputes view-projection.
    virtual void SetViewMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;
    virtual Matrix4x4f GetWorldViewMatrix() const = 0;
    virtual const Matrix4x4f& GetWorldMatrix() const = 0;
    virtual const Matrix4x4f& GetViewMatrix() const = 0;
    virtual const Matrix4x4f& GetProjectionMatrix() const = 0;
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const = 0;
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool usesGLConventions, bool invertY) const;
    virtual void SetLODFadeValue(float value);
    virtual void SetInvertWinding(bool invert) = 0;

    // Viewport and scissor.
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual RectInt GetViewport() const = 0;
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual RectInt GetScissorRect() const = 0;

    // Textures as shader inputs and GPU programs.
    virtual void SetTextures(int shaderStage, int count, const GfxTextureBinding* textures) = 0;
    virtual void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel,
        float mipBias, bool hasMipMap, int reserved, int shadowCompareMode) = 0;
    virtual void SetGpuProgramParameters(const ShaderPropertySheet* values) = 0;
    virtual void SetPerObjectProperties(const ShaderPropertySheet* values) { SetGpuProgramParameters(values); }
    // The program for a serialized program type the shader layer found usable
    // on this device, filling `output` with the layout and channels the back
    // end inspected. No program kind is built into the device layer yet: null.
    virtual GpuProgram* CreateGpuProgram(int programType, const uint8_t* source, size_t size,
        CreateGpuProgramOutput& output);
    virtual void SetShadersMainThread(GpuProgram* const* programs, GpuProgramParameters* const* params,
        const uint8_t* values);
    // What a threadable device takes instead: the six stages' programs,
    // layouts and the start of each stage's prepared values (null for a
    // stage without a program).
    virtual void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
        const uint8_t* const* values)
    {
    }
    virtual bool DoesProgramUseStage(int stage) const = 0;
    virtual void DestroySubProgram(void* subProgram) = 0;
    virtual void ReleaseGpuProgram(GpuProgram* program);
    virtual void RegisterConstantBuffer(int nameID, int size) {}

    // Buffers, declarations and drawing.
    virtual IndexBuffer* CreateIndexBuffer() { return nullptr; }
    virtual VertexBuffer* CreateVertexBuffer() { return nullptr; }
    virtual void UpdateBuffer(GfxBuffer* buffer, int mode, int tag, size_t size, const void* data, uint32_t flags) {}
    // `size` 0 maps the whole buffer. Null when nothing can be mapped.
    virtual void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) { return nullptr; }
    virtual void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) {}
    virtual void DeleteBuffer(GfxBuffer* buffer) {}
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout) { return nullptr; }
    virtual void DrawBuffers(IndexBuffer* indices, const VertexStreamSource* streams, int streamCount,
        const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, const ChannelAssigns& channels)
    {
    }
    virtual void ScheduleGeometryJobs(GeometryJobFunc function, const GeometryJobTask* tasks, int count);
    virtual void ScheduleDynamicVBOGeometryJobs(GeometryJobFunc function, const GeometryJobTask* tasks, int count,
        GfxPrimitiveType topology, uint32_t channelMask);
    virtual void EndGeometryJob(uint32_t handle);
    virtual void EndAllGeometryJobs();
    virtual void AddStaticBatchStats(int primitives, int vertices, int objects);
    // A static-batch draw of `ranges` ranges. The back ends count each
    // range's draw call, primitives and vertices as they draw it, so this
    // adds the static-batch figures only.
    virtual void AddDrawStats(int primitives, int vertices, int ranges) { AddStaticBatchStats(primitives, vertices, ranges); }
    virtual void BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
        VertexDeclaration* declaration, int maxVertices, int maxIndices, GfxPrimitiveType topology);
    // Appends `vertexCount` vertices from `firstVertex` of the mesh data
    // `vertices` moved by `matrix` into the batch layout (`flags` of
    // BatchVertexTransform.h), and its indices moved onto them. False, with a
    // logged error and the batch kept, when the mesh does not fit the room
    // the batch was begun with; false without a granted chunk.
    virtual bool DynamicBatchMesh(const Matrix4x4f& matrix, const VertexLayoutView& vertices, int firstVertex,
        int vertexCount, const uint16_t* indices, int indexCount, uint32_t flags);
    virtual void EndDynamicBatching(uint32_t transformType);
    virtual void AddDynamicBatchStats(int primitives, int vertices, int objects);
    virtual void IncrementSetPassCounter() { ++m_Stats.m_Frame.setPassCalls; }
    // Drop the reference an upload handed over with a mesh's shared data
    // (label VertexData) or a texture's pixels (label Texture); no device of
    // this host keeps them past the upload.
    virtual void ReleaseSharedMeshData(ThreadSharedObject* shared);
    virtual void ReleaseSharedTextureData(ThreadSharedObject* shared);
    virtual void ReleaseAsyncCommandData(void* shared) {}

    // GPU skinning.
    virtual void* CreateGPUSkinPoseBuffer() { return nullptr; }
    virtual void DeleteGPUSkinPoseBuffer(void* poseBuffer) {}
    virtual void UpdateSkinPoseBuffer(void* poseBuffer, const Matrix4x4f* bones, int boneCount) {}
    virtual void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* influences, void* poseBuffer,
        VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelFlags, bool flush)
    {
    }

    // Render targets and surfaces.
    virtual void SetRenderTargets(const RenderTargetSetup& setup) = 0;
    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
        int depth, int dimension, int format, uint32_t flags);
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
        int dimension, int depthFormat, uint32_t flags);
    virtual void DestroyRenderSurface(RenderSurfaceHandle& surface);
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) = 0;
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) {}
    virtual void DiscardContents(RenderSurfaceHandle& surface) = 0;
    virtual void BeginRenderTargetHint(int hint) {}
    virtual void EndRenderTargetHint(int hint) {}
    virtual RenderSurfaceHandle GetActiveRenderColorSurface(int index) const = 0;
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() const = 0;
    virtual int GetActiveRenderColorSurfaceCount() const = 0;
    virtual int GetActiveRenderTargetWidth() const;
    virtual int GetActiveRenderTargetHeight() const;
    virtual RenderSurfaceHandle GetBackBufferColorSurface() const { return m_BackBufferColor; }
    virtual RenderSurfaceHandle GetBackBufferDepthSurface() const { return m_BackBufferDepth; }
    virtual RenderSurfaceHandle SetBackBufferColorDepthSurface(const RenderSurfaceBase* color,
        const RenderSurfaceBase* depth);
    virtual size_t GetRenderSurfaceRecordSize(bool colorSurface) const = 0;
    virtual RenderSurfaceBase* AllocRenderSurface(bool colorSurface);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    virtual bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int format) = 0;
    virtual bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int format) = 0;
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) = 0;
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) const;
    virtual bool IsRenderTargetSizeSupported(int width, int height) const;
    virtual void SetRenderSurfaceHint(RenderSurfaceHandle surface, int hint, int value) = 0;

    // Textures.
    virtual TextureID CreateTextureID();
    virtual void FreeTextureID(TextureID texture) {}
    virtual void RegisterNativeTexture(TextureID texture, void* nativeTexture, int dimension);
    virtual void UnregisterNativeTexture(TextureID texture);
    virtual void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
        int height, int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x,
        int y, int width, int height, int format, int colorSpace) = 0;
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
        int size, int format, int mipCount, uint32_t uploadFlags, int colorSpace) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height,
        int depth, int format, int mipCount, uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;
    virtual void CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int value,
        int& outTileWidth, int& outTileHeight);
    virtual void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
        size_t dataSize, int value)
    {
    }
    virtual bool IsTextureUploadSupported() const = 0;

    // Frame control, device loss and threads.
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentFrame() = 0;
    virtual void NotifyDynamicVBOFrame(uint16_t frame) { GetDynamicVBO().NewFrame(frame); }
    virtual bool IsValidState() = 0;
    virtual bool HandleInvalidState() { return true; }
    virtual void ResetDynamicResources() {}
    virtual void FinishRendering() = 0;
    virtual uint64_t GetFrameFence() { return 0; }
    virtual uint64_t GetGpuTimestamp() { return 0; }
    virtual void WaitOnCPUFence(uint64_t fence) {}
    virtual void AcquireThreadOwnership() {}
    virtual void ReleaseThreadOwnership() {}

    // Immediate mode, on the device's immediate-mode object.
    void ImmediateShape(float x, float y, float z, float size, int shape);
    void ImmediateVertex(float x, float y, float z) { m_Immediate->Vertex(x, y, z); }
    void ImmediateNormal(float x, float y, float z);
    void ImmediateColor(float r, float g, float b, float a);
    void ImmediateTexCoordAll(float x, float y, float z);
    void ImmediateTexCoord(int unit, float x, float y, float z);
    void ImmediateBegin(GfxPrimitiveType mode, const ChannelAssigns* channels = nullptr);
    void ImmediateEnd();

    // Read-back, draw hooks, statistics and labels.
    // False, pixels untouched, when there is nothing to read.
    virtual bool ReadPixels(int x, int y, int width, int height, ColorRGBA32* pixels) = 0;
    virtual bool CaptureScreenshot(void* image, int x, int y, int width, int height, int format, uint32_t flags) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
        int height) = 0;
    virtual void BeforeDrawCall() = 0;
    virtual void AfterDrawCall() {}
    virtual void RefreshContext(int contextKey) {}
    virtual void ResetFrameStats() { m_Stats.ClearFrameStats(); }
    virtual void BeginFrameStats() { m_Stats.BeginFrameStats(); }
    virtual void EndFrameStats() { m_Stats.EndFrameStats(); }
    virtual void SaveStats() { m_SavedStats.CopyFrameStatsFrom(m_Stats); }
    virtual void RestoreStats() { m_Stats.CopyFrameStatsFrom(m_SavedStats); }
    virtual void SynchronizeStats() {}
    virtual void SetGlobalDepthBias(float bias, float slopeBias);
    virtual void SetTextureName(TextureID texture, const char* name) {}
    virtual void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) {}
    virtual void SetBufferName(GfxBuffer* buffer, const char* name) {}
    virtual void SetGpuProgramName(GpuProgram* program, const char* name) {}
    virtual void RecreateInternalResources() = 0;
    virtual void ReloadResourcesHook() {}
    virtual int GetDefaultRTFormat() const { return 0; }
    virtual int GetDefaultHDRRTFormat() const { return 2; }
    virtual void* GetNativeObjectPointer() const { return nullptr; }
    virtual void* LookupNativeObject(TextureID texture) const { return nullptr; }
    // Runs the plug-ins' render callbacks, each between BeforePluginRender and AfterPluginRender.
    virtual void IssuePluginEvent(int eventID);
    virtual void IssuePluginEventAndData(void (*callback)(void*), void* userData);
    // Runs `function` with `argument` after `fence` completes, then releases
    // the reference the caller handed over. This host has no render thread:
    // the device waits for the fence and runs the command on the calling
    // (main) thread before returning. A null argument is not run.
    virtual void ExecuteAsync(GfxDeviceAsyncCommand::Func function, GfxDeviceAsyncCommand::Arg* argument,
        JobFence& fence);
    virtual int NextSerialNumber();
    virtual void ReservedOperationA(int value) {}

    // Compute and random-write targets: nothing on this base.
    virtual void SetComputeBufferData(uint32_t buffer, const void* data, size_t size) {}
    virtual void GetComputeBufferData(uint32_t buffer, void* destination, size_t size) {}
    virtual void CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t destinationOffset) {}
    virtual void SetRandomWriteTargetTexture(int index, TextureID texture) {}
    virtual void SetRandomWriteTargetBuffer(int index, uint32_t buffer) {}
    virtual void ClearRandomWriteTargets() {}
    virtual bool HasRandomWriteTargets() const { return false; }
    virtual void* CreateComputeProgram(const uint8_t* source, size_t size) { return nullptr; }
    virtual void DestroyComputeProgram(void*& program) {}
    virtual void ResolveComputeProgramResources(void* program, void* kernel, void* constantBuffers, void* params,
        bool preprocess)
    {
    }
    virtual void CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIDs) {}
    virtual void DestroyComputeConstantBuffers(int count, uint32_t* ids) {}
    virtual void CreateComputeBuffer(uint32_t buffer, size_t count, size_t stride, uint32_t flags) {}
    virtual void DestroyComputeBuffer(uint32_t buffer) {}
    virtual void SetComputeUniform(void* program, const void* param, size_t size, const void* data) {}
    virtual void UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask,
        const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints)
    {
    }
    virtual void UpdateComputeResources(int textureCount, const void* textures, int samplerCount,
        const void* samplers, int bufferCount, const void* buffers, int imageCount, const void* images)
    {
    }
    virtual void ReservedOperationB(void* program) {}
    virtual void DispatchComputeProgram(void* program, int x, int y, int z) {}
    virtual void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) {}
    virtual void DrawNullGeometryIndirect(GfxPrimitiveType topology, uint32_t argumentBuffer, uint32_t offset) {}

    // Displays, profiling and asynchronous uploads.
    virtual void SetStereoEye(int eye) {}
    // No stereo device is registered in this system: nothing to forward to.
    virtual void StereoDeviceHookA(int value) {}
    virtual void StereoDeviceHookB(int value) {}
    virtual void StereoDeviceHookC(int value) {}
    virtual bool QueryDefaultTrue() const { return true; }
    virtual int GetPassCacheKeyBits() const { return 0; }
    virtual bool QueryDefaultFalse() const { return false; }
    // Called once per display before its cameras render.
    virtual bool SetActiveDisplay(int display) { return false; }
    virtual void AsyncResourceUpload(int timeSliceMS, int bufferBudgetMB);
    virtual bool SyncAsyncResourceUpload(int unused, uint64_t fence, int bufferBudgetMB);
    virtual void CopyBuiltinShaderParams(const GfxDevice& source) { m_BuiltinParams = source.m_BuiltinParams; }
    virtual void WaitFenceAndCall(void (*callback)(void*), void* userData, JobFence& fence);
    virtual DynamicVBO* CreateDynamicVBO() = 0;

    // Base helpers.
    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    // The Metal command buffer of the frame the device is recording (opaque
    // here); none outside a frame, and none from a device that records no
    // Metal commands.
    void* CurrentMetalCommandBuffer() const { return m_InsideFrame ? m_CurrentMetalCommandBuffer : nullptr; }
    bool IsThreadable() const { return m_IsThreadable; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    bool GetUserBackfaceMode() const { return m_UserBackfaceMode; }
    int GetForceCullMode() const { return m_ForceCullMode; }
    int GetGlobalStencilRefBits() const { return m_GlobalStencilRefBits; }
    float GetGlobalDepthBias() const { return m_GlobalDepthBias; }
    float GetGlobalSlopeDepthBias() const { return m_GlobalSlopeDepthBias; }
    int GetDeviceIntMode() const { return m_DeviceIntMode; }
    BuiltinShaderParams& GetBuiltinParamValues() { return m_BuiltinParams; }
    const BuiltinShaderParams& GetBuiltinParamValues() const { return m_BuiltinParams; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetSavedStats() const { return m_SavedStats; }
    ImmediateModeGeometry& GetImmediateMode() { return *m_Immediate; }
    HandleAllocator& GetGeometryJobHandles() { return m_GeometryJobHandles; }
    // The chunk the last dynamic-buffer job group writes into, until its job ends.
    const DynamicVBOChunkHandle& GetGeometryJobChunk() const { return m_GeometryJobChunk; }

    // The device's dynamic geometry buffer, created on first use.
    DynamicVBO& GetDynamicVBO();
    // A stream of at least max(vertexCount, 1) 8-byte entries for a channel a
    // mesh lacks; kind 1 holds the words 0x00FF0000 and 0x000000FF, every
    // other kind 0xFFFFFFFF and 0. Null when the device makes no buffers.
    VertexStreamSource GetDefaultVertexBuffer(int kind, int vertexCount);
    int GetDefaultVertexBufferCount(int kind) const { return m_DefaultVertexBufferCounts[kind != 0 ? 1 : 0]; }
    static int GetDynamicBatchIndexLimit() { return 0xC000; }
    bool IsDynamicBatchingActive() const { return m_Batch.active; }
    // Unique per device made in this process (from 1): caches of device
    // objects keyed by it never hand one device's objects to another.
    uint32_t GetDeviceInstanceID() const { return m_DeviceInstanceID; }
    // Bytes of the render textures created on this device; 64-bit, since a
    // few large float targets pass what 32 bits hold.
    void AddRenderTextureMemory(int64_t bytes) { m_RenderTextureMemory += bytes; }
    int64_t GetRenderTextureMemory() const { return m_RenderTextureMemory; }

protected:
    // Back-end destructors call it first: frees the immediate-mode object's
    // buffers and the default vertex buffers through DeleteBuffer.
    void ReleaseDeviceHelpers();
    // Frees the dynamic geometry buffer; the next GetDynamicVBO makes a new
    // one. Back ends whose buffer streams through their own buffers free it
    // while those still exist.
    void DestroyDynamicVBO();

    GfxDeviceRenderer m_Renderer;
    bool m_InsideFrame;
    // Set by the Metal device for the frame it records.
    void* m_CurrentMetalCommandBuffer = nullptr;
    bool m_IsProxy;
    bool m_IsThreadable;
    int m_ActiveTargetIndex;
    bool m_InvertProjectionMatrix;
    bool m_UserBackfaceMode;
    int m_ForceCullMode;
    int m_DeviceIntMode;
    int m_DeviceExtraInt;
    BuiltinShaderParams m_BuiltinParams;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;

private:
    struct GeometryJobEntry
    {
        GfxBuffer* vertexBuffer;
        GfxBuffer* indexBuffer;
        size_t mappedVertexBytes;
        size_t mappedIndexBytes;
        JobFence fence;
        uint32_t chunkVertices;
        uint32_t chunkIndices;
        bool usesSharedChunk;
        // The jobs' copies of their records, freed when the entry ends.
        void* jobs;
    };
    struct DynamicBatchState
    {
        bool active;
        uint64_t startTicks;
        ChannelAssigns channels;
        uint32_t channelMask;
        uint32_t stride;
        VertexDeclaration* declaration;
        int maxVertices;
        int maxIndices;
        GfxPrimitiveType topology;
        int vertexCount;
        int indexCount;
        int meshCount;
        DynamicVBOChunkHandle chunk;
        uint8_t* vertexCursor;
        uint16_t* indexCursor;
    };

    GeometryJobEntry& GetGeometryJobEntry(uint32_t handle);
    void EndGeometryJobEntry(GeometryJobEntry& entry);

    void ResetBaseState();

    float m_GlobalDepthBias;
    float m_GlobalSlopeDepthBias;
    int m_GlobalStencilRefBits;
    VertexBuffer* m_DefaultVertexBuffers[2];
    int m_DefaultVertexBufferCounts[2];
    RenderSurfaceBase* m_BackBufferColor;
    RenderSurfaceBase* m_BackBufferDepth;
    ImmediateModeGeometry* m_Immediate;
    dynamic_array<GeometryJobEntry> m_GeometryJobs;
    HandleAllocator m_GeometryJobHandles;
    dynamic_array<uint8_t> m_GeometryJobScratch;
    DynamicVBOChunkHandle m_GeometryJobChunk;
    DynamicVBO* m_DynamicVBO;
    DynamicBatchState m_Batch;
    uint32_t m_DeviceInstanceID;
    int64_t m_RenderTextureMemory = 0;
};
#pragma GCC diagnostic pop

// Puts a rectangle with its origin at the bottom left into one with its
// origin at the top left of a target `height` pixels high.
RectInt FlipRectY(const RectInt& rect, int height);

// The active device. While none is current this is a process-wide null
// device, so callers never find none; IsGfxDevicePresent tells the two apart.
GfxDevice& GetGfxDevice();
GfxDevice& GetGfxDeviceForRead();
bool IsGfxDevicePresent();
// The device behind the threaded client (the real back end), else the
// current device.
GfxDevice& GetRealGfxDevice();
GfxDevice& GetRealGfxDeviceOrCurrent();
// Whether the calling thread may call the real device (always, without a client).
bool IsRealGfxDeviceThreadOwner();
// The client's worker publishes the real device it made (the calling thread
// owns it), hands ownership to the thread that calls it now, and destroys it.
void SetRealGfxDevice(GfxDevice* device);
void SetRealGfxDeviceThreadOwnership();
void DestroyRealGfxDevice();
// Replaces what CreateRealGfxDevice makes (null restores it), for tests
// that put a device of their own behind the client.
void SetRealGfxDeviceFactoryForTests(GfxDevice* (*factory)(GfxDeviceRenderer kind));
// 0 direct, 1 a client with a render thread, 2 a client on the calling thread.
void SetGfxThreadingMode(int mode);
int GetGfxThreadingMode();

// While a render thread owns the real device, lends it to the calling thread
// and answers true; false, lending nothing, on the thread that owns the
// device and without a render thread. A true answer is given back with
// ReturnGfxDeviceContext.
bool BorrowGfxDeviceContext();
void ReturnGfxDeviceContext(bool borrowed);

// BorrowGfxDeviceContext for a scope, so that code which calls the back end's API itself
// (the shell's surfaces, GLSL program building) runs with its context. Does
// nothing on the thread that owns the device, in particular the render
// thread, and without a render thread.
class GfxDeviceOwnershipScope
{
public:
    GfxDeviceOwnershipScope();
    ~GfxDeviceOwnershipScope();
    GfxDeviceOwnershipScope(const GfxDeviceOwnershipScope&) = delete;
    GfxDeviceOwnershipScope& operator=(const GfxDeviceOwnershipScope&) = delete;

private:
    bool m_Borrowed;
};

// The rendering interface the shell selected (2 OpenGL ES 2, 3 OpenGL ES 3,
// 4 Metal, 0 none), which device creation maps to a device kind.
void SetSelectedRenderingAPI(int api);
int GetSelectedRenderingAPI();
// The API level kept for the OpenGL ES device (5 until a device sets it).
int GetGfxDeviceLevel();
void SetGfxDeviceLevel(int level);

// Device creation flags.
enum GfxCreateDeviceFlags
{
    kGfxCreateThreaded = 0x1,
    kGfxCreateDirect = 0x4,
    kGfxCreateNotCurrent = 0x20,
};

// Creates the device for the selected API; null when none can be made.
// Runs the gfxDeviceCreated list of GlobalCallbacks first. Unless `flags`
// has kGfxCreateNotCurrent the device becomes current (and owned: a device
// made before is freed). The process-wide texture map is made when none
// exists. Main thread.
GfxDevice* CreateGfxDevice(uint32_t flags);
// The device for a kind: the OpenGL ES device for kinds 8, 11 and 17, null
// for a kind this host cannot make or whose device fails to start.
GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer kind, bool flag);
// The kind for a shell API code: 2 -> 8, 3 -> 11, 4 -> 16, else 4.
GfxDeviceRenderer GetRendererForRenderingAPI(int api);
// The OpenGL ES API level for a device kind made for the shell's API code.
int GetGLESLevelForRenderer(GfxDeviceRenderer kind, int api);
// Frees the device CreateGfxDevice made current (a borrowed device is only
// let go) and the texture map. Afterwards the default null device answers again.
void DestroyGfxDevice();
// Makes `device` (borrowed; null: none) current, for hosts and tests that
// bring their own. Answers the device current before, or null when that one
// was made by CreateGfxDevice (and is freed).
GfxDevice* SetGfxDevice(GfxDevice* device);

// The process-wide texture map's native record of `texture`, null when none.
void* FindNativeTexture(TextureID texture);
bool TextureMapExists();
// Makes the texture map (label Renderer, keys -1 empty and -2 deleted) when none exists.
void CreateTextureMap();
// Frees the texture map (the engine's clean-up).
void DestroyTextureMap();

typedef void (*GfxDeviceResourceCallbackFunction)();

// Lists that the device layer raises around the loss of its resources: after
// a reset (resources gone and recreated, so textures built on the CPU side
// must be rebuilt) and before a clean-up (resources about to go, so caches of
// geometry made for the device must be dropped). No back end of this host
// loses its resources, so nothing raises them yet.
struct GfxDeviceEventCallbacks
{
    CallbackArray<GfxDeviceResourceCallbackFunction> afterDeviceReset;
    CallbackArray<GfxDeviceResourceCallbackFunction> beforeDeviceCleanup;
};
GfxDeviceEventCallbacks& GetGfxDeviceEventCallbacks();
