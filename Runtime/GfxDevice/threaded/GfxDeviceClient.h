#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/DeviceStateCache.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClientHooks.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/threaded/ThreadedResources.h"

class GfxDeviceWorker;
class GpuProgramParameters;

// Creation flags the client reads beyond the threaded and direct bits.
enum GfxClientCreateFlags : uint32_t
{
    kGfxClientNoRealDevice = 0x8,
    // The worker runs on the calling thread, only where the client would
    // wait; what is written between two waits must fit in the ring.
    kGfxClientWorkerWithoutThread = 0x10,
    kGfxClientNoWorker = 0x20,
};

// The device the engine talks to in render-thread mode. Every call runs on
// the main thread: the client answers what it mirrors (matrices, viewport,
// scissor, bound targets, state records, counters) and writes the rest as
// commands into the device command stream, which the worker replays on the
// real device. Not threaded, it calls the real device itself, except while
// it records a display list.
//
// Thread safety: main thread only; what it shares with the render thread
// goes through the stream, the worker's semaphores and the records' real
// fields (written by the worker before the client reads them after a wait).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
class GfxDeviceClient : public GfxDevice
{
public:
    GfxDeviceClient(bool threaded, uint32_t flags);
    ~GfxDeviceClient() override;

    void AttachRealDevice(GfxDevice* real);
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    GfxDevice* GetRealDevice() const { return m_Real; }
    bool IsThreaded() const { return m_Threaded; }
    bool IsSerializing() const { return m_Serializing; }
    bool HasFailed() const;
    ThreadedStreamBuffer& GetCurrentStream() { return *m_CurrentStream; }
    RecordingContext& GetCurrentContext() { return *m_CurrentContext; }
    // The back-buffer records the client made (their real surfaces are the real device's).
    ClientRenderSurface* GetBackBufferColorRecord() { return &m_BackBufferColorRecord; }

    // Display lists: one recording at a time.
    virtual void BeginDisplayListRecording();
    virtual bool EndDisplayListRecording(GfxDisplayList** out, const ShaderPropertySheet* properties);
    int GetRecordingDepth() const { return m_Depth; }

    // The stream writer's side (used by the threaded resources too).
    void WriteCommand(GfxCommand id)
    {
        // The render thread sees only what is published: a long run of
        // commands that publish nothing must not fill the ring meanwhile.
        if (++m_UnpublishedCommands >= kPublishEveryCommands || m_UnpublishedBytes >= kPublishEveryBytes)
            Submit();
        m_CurrentStream->WriteValueType<uint32_t>(id);
    }
    template <class T>
    void WriteValue(const T& value)
    {
        static_assert(sizeof(T) % 4 == 0, "stream values are whole words");
        m_CurrentStream->WriteValueType(value);
    }
    void WriteBytes(const void* data, size_t size);
    // `endsCommand`: nothing of the command follows the block, and the
    // caller returns right after (the client may then wait for the worker
    // to run the command rather than copy the bytes).
    void WriteBufferData(const void* data, size_t size, bool borrowed, bool endsCommand = false);
    void WriteString(const char* text);
    void Submit();
    // Before writing a command the client waits for: a recording cannot
    // replay a wait (its result cells live on the caller's stack), so the
    // command goes into the main stream and the recording is not kept.
    void BeginWaitedCommand(bool marksUncacheable = true);
    void SubmitAndWait();
    // Whether a command of this kind is written now (the forwarding rule);
    // inline, as every draw asks it.
    bool Writes(GfxCommandWhen when) const
    {
        switch (when)
        {
        case kGfxCmdRecordable: return m_Serializing;
        // While the main thread holds the real device it calls it for these too.
        case kGfxCmdThreadOnly: return m_Threaded && m_OwnershipNesting == 0;
        case kGfxCmdEither: return m_Serializing || (m_Threaded && m_OwnershipNesting == 0);
        case kGfxCmdMainStream: return m_Threaded;
        default: return false;
        }
    }

    void InvalidateState() override;
    void BeforePluginRender() override {}
    void AfterPluginRender() override {}
    int GetDeviceCapsValue() override;
    void SetDeviceIntMode(int mode) override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    void BlendBarrier() override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetGlobalStencilRefBits(int bits) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool wireframe) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    Matrix4x4f GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_DeviceProjection; }
    void SetLODFadeValue(float value) override;
    void SetInvertWinding(bool invert) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorState == 1; }
    RectInt GetScissorRect() const override { return m_Scissor; }
    void SetTextures(int shaderStage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
        bool hasMipMap, int reserved, int shadowCompareMode) override;
    void SetGpuProgramParameters(const ShaderPropertySheet* values) override;
    void SetPerObjectProperties(const ShaderPropertySheet* values) override;
    GpuProgram* CreateGpuProgram(int programType, const uint8_t* source, size_t size,
        CreateGpuProgramOutput& output) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
        const uint8_t* const* values) override;
    bool DoesProgramUseStage(int stage) const override;
    void DestroySubProgram(void* subProgram) override;
    void ReleaseGpuProgram(GpuProgram* program) override;
    void RegisterConstantBuffer(int nameID, int size) override;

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
    void AddStaticBatchStats(int primitives, int vertices, int objects) override;
    void IncrementSetPassCounter() override;
    void ReleaseSharedMeshData(ThreadSharedObject* shared) override;
    void ReleaseSharedTextureData(ThreadSharedObject* shared) override;
    void ReleaseAsyncCommandData(void* shared) override;

    void* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(void* poseBuffer) override;
    void UpdateSkinPoseBuffer(void* poseBuffer, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* influences, void* poseBuffer,
        VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelFlags, bool flush) override;

    void SetRenderTargets(const RenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    void BeginRenderTargetHint(int hint) override;
    void EndRenderTargetHint(int hint) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override { return m_Targets.depth; }
    int GetActiveRenderColorSurfaceCount() const override { return m_Targets.colorCount; }
    int GetActiveRenderTargetWidth() const override;
    int GetActiveRenderTargetHeight() const override;
    RenderSurfaceHandle GetBackBufferColorSurface() const override;
    RenderSurfaceHandle GetBackBufferDepthSurface() const override;
    RenderSurfaceHandle SetBackBufferColorDepthSurface(const RenderSurfaceBase* color,
        const RenderSurfaceBase* depth) override;
    size_t GetRenderSurfaceRecordSize(bool colorSurface) const override { return sizeof(ClientRenderSurface); }
    RenderSurfaceBase* AllocRenderSurface(bool colorSurface) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) const override;
    bool IsRenderTargetSizeSupported(int width, int height) const override;
    void SetRenderSurfaceHint(RenderSurfaceHandle surface, int hint, int value) override;

    void RegisterNativeTexture(TextureID texture, void* nativeTexture, int dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width,
        int height, int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x,
        int y, int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
        int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
        int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int value,
        int& outTileWidth, int& outTileHeight) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
        size_t dataSize, int value) override;
    bool IsTextureUploadSupported() const override;

    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void NotifyDynamicVBOFrame(uint16_t frame) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void ResetDynamicResources() override;
    void FinishRendering() override;
    uint64_t GetFrameFence() override;
    uint64_t GetGpuTimestamp() override { return m_Threaded ? uint64_t(m_FenceCounter + 1) : 0; }
    void WaitOnCPUFence(uint64_t fence) override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    bool ReadPixels(int x, int y, int width, int height, ColorRGBA32* pixels) override;
    bool CaptureScreenshot(void* image, int x, int y, int width, int height, int format, uint32_t flags) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
        int height) override;
    void BeforeDrawCall() override;
    void RefreshContext(int contextKey) override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveStats() override;
    void RestoreStats() override;
    void SynchronizeStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    void RecreateInternalResources() override {}
    void ReloadResourcesHook() override;
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;
    void* GetNativeObjectPointer() const override;
    void* LookupNativeObject(TextureID texture) const override;
    void IssuePluginEvent(int eventID) override;
    void IssuePluginEventAndData(void (*callback)(void*), void* userData) override;

    void SetComputeBufferData(uint32_t buffer, const void* data, size_t size) override;
    void GetComputeBufferData(uint32_t buffer, void* destination, size_t size) override;
    void CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t destinationOffset) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, uint32_t buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override;
    void* CreateComputeProgram(const uint8_t* source, size_t size) override;
    void DestroyComputeProgram(void*& program) override;
    void ResolveComputeProgramResources(void* program, void* kernel, void* constantBuffers, void* params,
        bool preprocess) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIDs) override;
    void DestroyComputeConstantBuffers(int count, uint32_t* ids) override;
    void CreateComputeBuffer(uint32_t buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(uint32_t buffer) override;
    void UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask, const uint8_t* data,
        const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints) override;
    void UpdateComputeResources(int textureCount, const void* textures, int samplerCount, const void* samplers,
        int bufferCount, const void* buffers, int imageCount, const void* images) override;
    void ReservedOperationB(void* program) override;
    void DispatchComputeProgram(void* program, int x, int y, int z) override;
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, uint32_t argumentBuffer, uint32_t offset) override;

    void SetStereoEye(int eye) override;
    void StereoDeviceHookA(int value) override;
    void StereoDeviceHookB(int value) override;
    void StereoDeviceHookC(int value) override;
    bool QueryDefaultTrue() const override;
    int GetPassCacheKeyBits() const override { return m_PassCacheKeyBits; }
    bool SetActiveDisplay(int display) override;
    void AsyncResourceUpload(int timeSliceMS, int bufferBudgetMB) override;
    bool SyncAsyncResourceUpload(int unused, uint64_t fence, int bufferBudgetMB) override;
    void CopyBuiltinShaderParams(const GfxDevice& source) override;
    DynamicVBO* CreateDynamicVBO() override;

private:
    // `spins`: pauses to watch for the worker's signal before sleeping.
    void WaitForWorker(int spins = kWaitSpins);
    static constexpr int kWaitSpins = 4000;
    void PumpUntil(uint32_t (GfxDeviceWorker::*counter)() const, uint32_t target);
    void FailClient();
    void MakePremadeStates();
    void RefreshBackBufferRecords();
    void MarkUncacheable() { m_CurrentContext->uncacheable = true; }
    void TrackTargetContent(const RenderTargetSetup& setup);
    RenderTargetSetup ToRealTargets(const RenderTargetSetup& setup) const;
    void SetAllBoundContent(int32_t state);
    void WriteSurfaceCommand(GfxCommand id, RenderSurfaceBase* surface);
    void WriteWord(GfxCommand id, uint32_t value);
    template <class Record, class Description, class Real>
    Record* FindOrCreateState(DeviceStateCache<Description, Record>& map, const Description& description, GfxCommand id,
        Real* (GfxDevice::*create)(const Description&));

    uint32_t m_Flags;
    GfxDeviceWorker* m_Worker = nullptr;
    GfxDevice* m_Real = nullptr;
    bool m_Threaded;
    bool m_Serializing;
    // Commands and data bytes written since the last publish. The commands
    // that publish nothing are small apart from their data bytes, so these
    // limits stay far below half the ring.
    static constexpr uint32_t kPublishEveryCommands = 1024;
    static constexpr size_t kPublishEveryBytes = 1024 * 1024;
    uint32_t m_UnpublishedCommands = 0;
    size_t m_UnpublishedBytes = 0;
    int m_Depth = 0;
    bool m_IsRecording = false;
    RecordingContext* m_Contexts;
    RecordingContext* m_CurrentContext;
    ThreadedStreamBuffer* m_CurrentStream;
    // Written into once the worker has failed, and thrown away at every publish.
    ThreadedStreamBuffer m_DiscardStream;
    bool m_ClientFailed = false;
    bool m_WaitLeftRecording = false;

    DeviceStateCache<GfxBlendState, ClientBlendState> m_BlendStates;
    DeviceStateCache<GfxDepthState, ClientDepthState> m_DepthStates;
    DeviceStateCache<GfxStencilState, ClientStencilState> m_StencilStates;
    DeviceStateCache<GfxRasterState, ClientRasterState> m_RasterStates;
    ClientBlendState m_PremadeBlend[16];
    ClientDepthState m_PremadeDepth[18];
    ClientRasterState m_PremadeRaster[3];
    ThreadedVertexDeclarationCache m_Declarations;

    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
    Matrix4x4f m_DeviceProjection;
    Matrix4x4f m_ViewProjection;
    mutable Matrix4x4f m_WorldView;
    mutable uint32_t m_DirtyMatrices = 7;
    RectInt m_Viewport = {};
    RectInt m_Scissor = {};
    int m_ScissorState = -1;
    RenderTargetSetup m_Targets = {};
    ClientRenderSurface m_BackBufferColorRecord = {};
    ClientRenderSurface m_BackBufferDepthRecord = {};
    bool m_RandomWriteTargets = false;
    int m_OwnershipNesting = 0;
    uint32_t m_FenceCounter = 0;
    uint32_t m_PresentCounter = 0;
    bool m_PresentPending = false;
    uint32_t m_CompletionsWaited = 0;
    uint32_t m_PresentsWaited = 0;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    int m_PassCacheKeyBits = 0;
};
#pragma GCC diagnostic pop

// The device for `kind` and creation `flags`: the real device for the direct
// flag (0x4), else a client with its worker (on a render thread when the
// threaded flag is set and 0x10 is not). Null when the real device fails.
GfxDevice* CreateClientGfxDevice(GfxDeviceRenderer kind, uint32_t flags);
