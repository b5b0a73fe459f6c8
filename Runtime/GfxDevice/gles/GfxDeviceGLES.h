#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/STLAllocator.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/GfxDevice/DeviceStateCache.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/gles/ComputeStateGLES.h"
#include "Runtime/GfxDevice/gles/ContextGLES.h"
#include "Runtime/GfxDevice/gles/GLLayerGLES.h"
#include "Runtime/GfxDevice/gles/GfxDeviceGLESHooks.h"
#include "Runtime/GfxDevice/gles/UniformBlockSetGLES.h"

class GlslGpuProgramGLES;
class TransformFeedbackSkinningGLES;
struct ComputeUniformParam;
class VertexDeclarationCacheGLES;

// The cached render-state objects with their GL values.
struct DeviceBlendStateGLES : DeviceBlendState
{
    GLBlendRecordGLES gl;
    bool blendOff;
};
struct DeviceDepthStateGLES : DeviceDepthState
{
    GLenum depthFunc;
};
struct DeviceStencilStateGLES : DeviceStencilState
{
    GLStencilRecordGLES gl;
};
struct DeviceRasterStateGLES : DeviceRasterState
{
};

// The device over OpenGL ES 2.0 and 3.x (and desktop core GL) through the GL
// call layer: render states, matrices and the built-in matrix uniforms,
// frames, the context table and its render-target switching, buffers and
// draws. Operations this host does not drive yet log one error naming
// themselves and answer null or false.
// Thread safety: the thread that owns the current GL context.
class GfxDeviceGLES : public GfxDevice
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // False, before any GL call, when the shell has no context for the level.
    bool Init(int apiLevel);

    // Lifetime and plug-ins.
    void InvalidateState() override;
    void BeforePluginRender() override;
    void AfterPluginRender() override { InvalidateState(); }
    int GetDeviceCapsValue() override;

    // Clearing and render states.
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void BlendBarrier() override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetUserBackfaceMode(bool enable) override;
    void SetForceCullMode(int cullMode) override;
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }

    // Matrices.
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    Matrix4x4f GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_WorldMatrix; }
    const Matrix4x4f& GetViewMatrix() const override { return m_BuiltinParams.GetMatrixParam(kShaderMatView); }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_ProjectionMatrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_ProjectionMatrix; }
    void SetInvertWinding(bool invert) override;

    // Viewport and scissor.
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_Viewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectInt GetScissorRect() const override { return m_Scissor; }

    // Textures and programs.
    void SetTextures(int shaderStage, int count, const GfxTextureBinding* textures) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, float mipBias,
        bool hasMipMap, int reserved, int shadowCompareMode) override;
    void SetGpuProgramParameters(const ShaderPropertySheet* values) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* params,
        const uint8_t* const* values) override;
    bool DoesProgramUseStage(int stage) const override;
    // Vertices come from the program alone (gl_VertexID, gl_InstanceID).
    void DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount) override;
    // The four arguments of glDrawArraysIndirect, read from a compute buffer.
    void DrawNullGeometryIndirect(GfxPrimitiveType topology, uint32_t argumentBuffer, uint32_t offset) override;
    void DestroySubProgram(void* subProgram) override;
    void ReleaseGpuProgram(GpuProgram* program) override;
    void RegisterConstantBuffer(int nameID, int size) override;

    // Buffers and drawing.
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

    // Render targets and surfaces.
    void SetRenderTargets(const RenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& surface) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override;
    int GetActiveRenderColorSurfaceCount() const override;
    RenderSurfaceHandle SetBackBufferColorDepthSurface(const RenderSurfaceBase* color,
        const RenderSurfaceBase* depth) override;
    // The pair becomes the back buffer drawn through the platform's own
    // framebuffer (a display's, which attaches what the records describe).
    RenderSurfaceHandle SetBackBufferSurfacesOfFramebuffer(const RenderSurfaceBase* color,
        const RenderSurfaceBase* depth, GLuint framebuffer);
    size_t GetRenderSurfaceRecordSize(bool colorSurface) const override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int format) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void SetRenderSurfaceHint(RenderSurfaceHandle, int, int) override {}
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;

    // Compute work, where the context has compute shaders (else nothing,
    // null or 0). Handles are ComputeProgramGLES cells; resource lists are
    // the records of ComputeBindings.h.
    void* CreateComputeProgram(const uint8_t* source, size_t size) override;
    void DestroyComputeProgram(void*& program) override;
    // `kernel` is a ComputeKernelResources; `params`, when not null, the
    // GlslParameterSinkGLES that also receives the reflection. Without
    // `preprocess` the kernel's lists are rebuilt from the program, else each
    // entry takes the bind point of the program's resource of its name.
    void ResolveComputeProgramResources(void* program, void* kernel, void* constantBuffers, void* params,
        bool preprocess) override;
    void SetComputeUniform(void* program, const void* param, size_t size, const void* data) override;
    void DispatchComputeProgram(void* program, int x, int y, int z) override;
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, uint32_t* outIDs) override;
    void DestroyComputeConstantBuffers(int count, uint32_t* ids) override;
    void UpdateComputeConstantBuffers(int count, const uint32_t* ids, uint32_t dirtyMask, const uint8_t* data,
        const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints) override;
    // Buffers above 2^31 - 1 bytes are refused with a logged error.
    void CreateComputeBuffer(uint32_t buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(uint32_t buffer) override;
    void SetComputeBufferData(uint32_t buffer, const void* data, size_t size) override;
    // A size above the buffer's copies nothing and logs an error.
    void GetComputeBufferData(uint32_t buffer, void* destination, size_t size) override;
    void CopyComputeBufferCount(uint32_t source, uint32_t destination, uint32_t destinationOffset) override;
    void UpdateComputeResources(int textureCount, const void* textures, int samplerCount, const void* samplers,
        int bufferCount, const void* buffers, int imageCount, const void* images) override;
    void SetRandomWriteTargetTexture(int index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int index, uint32_t buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override;
    const ComputeStateGLES& GetComputeState() const { return m_Compute; }

    // GPU skinning through transform feedback, where the caps have it.
    void* CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(void* poseBuffer) override;
    void UpdateSkinPoseBuffer(void* poseBuffer, const Matrix4x4f* bones, int boneCount) override;
    void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* influences, void* poseBuffer,
        VertexBuffer* destination, int vertexCount, int bonesPerVertex, uint32_t channelFlags, bool flush) override;
    // Deletes (or, after a lost context, forgets) the cached skinning
    // programs and drops the pending requests.
    void ReleaseTransformFeedbackPrograms(bool deleteGLObjects = true);
    // Null until the first skinning request.
    const TransformFeedbackSkinningGLES* GetTransformFeedbackSkinning() const { return m_TFSkinning; }

    // Debug labels, where the driver has them.
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;

    // Textures.
    void RegisterNativeTexture(TextureID texture, void* nativeTexture, int dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
        int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y,
        int width, int height, int format, int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size,
        int format, int mipCount, uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
        int format, int mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    bool IsTextureUploadSupported() const override { return true; }
    void CreateSparseTexture(TextureID texture, int width, int height, int format, int mipCount, int value,
        int& outTileWidth, int& outTileHeight) override;
    void UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
        size_t dataSize, int value) override;
    void* LookupNativeObject(TextureID texture) const override;

    // Frames, device loss and threads.
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void FinishRendering() override;
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;

    // Read-back and draw hooks.
    bool ReadPixels(int x, int y, int width, int height, ColorRGBA32* pixels) override;
    bool CaptureScreenshot(void* image, int x, int y, int width, int height, int format, uint32_t flags) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
        int height) override;
    void BeforeDrawCall() override;
    void RefreshContext(int contextKey) override;
    void SetStereoEye(int eye) override;
    void RecreateInternalResources() override;
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;
    DynamicVBO* CreateDynamicVBO() override;
    void SetLineSmoothing(bool enable);

    // The GLES device's own.
    ContextGLES* GetCurrentContext() const { return m_Contexts != nullptr ? m_Contexts->GetCurrent() : nullptr; }
    ContextTableGLES* GetContextTable() const { return m_Contexts; }
    GLLayerGLES& GetLayer() { return m_Layer; }
    UniformBlockSetGLES& GetUniformBlocks() { return m_UniformBlocks; }
    GlslGpuProgramGLES* GetCurrentProgram() const { return m_Program; }
    const DeviceBlendStateGLES* GetCurrentBlendState() const { return m_CurrentBlend; }
    const DeviceRasterStateGLES* GetCurrentRasterState() const { return m_CurrentRaster; }
    const DeviceDepthStateGLES* GetCurrentDepthState() const { return m_CurrentDepth; }
    bool GetInvertWinding() const { return m_InvertWinding; }
    size_t GetStateObjectCount() const;

    // 9.112's device-level calls over the layer.
    void SetProgram(GLuint program, bool hasTessellation, int patchVertices);
    void BindTextureUnit(GLuint texture, int dimension, int unit, int samplerKind);
    void ResetBoundState();

    // Where the device's and its contexts' blits run.
    BlitTargetGLES GetBlitTarget();

    // What the contexts ask of the device.
    void RegenerateMipmaps();
    void AddMipmapRegeneration(RenderSurfaceGLES* surface);
    void RemoveMipmapRegeneration(RenderSurfaceGLES* surface);
    size_t GetPendingMipSurfaceCount() const { return m_MipmapRegeneration.size(); }

    // Render-surface storage. Colour and depth surfaces get a GL texture for
    // their texture identifier, or renderbuffers without one (multisampled
    // above one sample; a separate stencil buffer where depth and stencil
    // cannot be packed); flag 0x40 gives no storage.
    void CreateColorSurfaceGLES(RenderSurfaceGLES* surface, int formatRow);
    void CreateDepthSurfaceGLES(RenderSurfaceGLES* surface, int depthKind);
    void EnsureTextureRecord(RenderSurfaceGLES* surface);
    void AllocateSurfaceStorage(RenderSurfaceGLES* surface);
    // GL objects the shell made, wrapped as engine surfaces. The identifier of
    // `surface`, a new one for a GL texture the surface has none for; 0 without either.
    TextureID BindNativeTextureGLES(RenderSurfaceGLES* surface, GLuint glTexture);
    // `surface` null: a new record. `description`: width, height, depth,
    // samples, back-buffer flag. With flag 0x40 only the description is copied.
    RenderSurfaceGLES* SetupExternalRenderSurfaceGLES(RenderSurfaceGLES* surface, bool isColor, int dimension,
        TextureID texture, GLuint renderbuffer, int formatRow, uint32_t flags, const uint32_t description[5]);
    RenderSurfaceGLES* SetupExternalRenderSurfaceGLESWithInternalFormat(RenderSurfaceGLES* surface, bool isColor,
        int dimension, TextureID texture, GLuint renderbuffer, GLenum internalFormat, uint32_t flags,
        const uint32_t description[5]);
    // Sparse textures: false (nothing kept) when the driver gives no sparse storage.
    bool CreateSparseTextureGLES(int tileSizeOut[2], TextureID texture, int width, int height, int formatRow,
        int mipCount);
    // Refused with an error for a tile outside its level or data shorter than the tile.
    void UploadSparseTextureTileGLES(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data,
        size_t dataSize);
    void ForgetSparseTexture(TextureID texture);
    size_t GetSparseTextureCount() const;

    // Clears the whole target with the colour, depth and stencil writes forced
    // on for the clear; the states set before are current again afterwards.
    void ClearWithWriteMasks(const float clearColor[4], float clearDepth, int clearStencil, bool color, bool depth,
        bool stencil);
    const DeviceDepthStateGLES* DepthStateWithWrite(const DeviceDepthStateGLES* state, bool write);
    const DeviceStencilStateGLES* StencilStateWithWriteMask(const DeviceStencilStateGLES* state, int mask);

    // Resolves and grabs.
    // The GL row a surface renders in (the back buffer's: the default render-texture format's).
    int GetSurfaceFormatRow(const RenderSurfaceGLES* surface) const;
    bool NeedsResolve(const RenderSurfaceGLES* source, const RenderSurfaceGLES* destination);
    void ResolveColorInto(RenderSurfaceGLES* destination, RenderSurfaceGLES* source);
    // A single-sample copy of `source` in the format of `formatSurface`, bound
    // for reading; null when no resolve is needed.
    RenderSurfaceGLES* CreateResolveSurface(RenderSurfaceGLES* source, RenderSurfaceGLES* formatSurface);
    void ReleaseResolveSurface(GLuint drawFramebuffer, RenderSurfaceGLES* surface);
    void GrabIntoRenderTextureGLES(RenderSurfaceGLES* destination, int x, int y, int width, int height);
    bool ResolveDepthIntoTextureGLES(RenderSurfaceGLES* surface);

private:
    // The GL name of a texture identity, made and registered on its first upload.
    GLuint GetOrCreateGLTexture(TextureID texture, int dimension);

    struct TextureUnitGLES
    {
        GLuint texture;
        int samplerKind;
        int dimension;
    };

    void LogNotSupported(const char* operation) const;

    // Compute bookkeeping (GfxDeviceGLESCompute.cpp).
    bool WrittenSinceBarrier(uint64_t writeCounter, int kind) const;
    void RequireBarrier(uint64_t writeCounter, int kind);
    void IssuePendingBarriers();
    void IssueBarrierNow(uint64_t writeCounter, int kind);
    void NoteTextureRead(TextureID texture);
    void NoteRandomWriteTexture(TextureID texture, int renderTextureFormat);
    ComputeBufferGLES* FindComputeBuffer(uint32_t id) const;
    void LeaveCounterSlot(ComputeBufferGLES& record);
    DataBufferGLES& GetSharedCounterBuffer();
    void BindComputeStorageBuffer(uint32_t id, int binding, int counterOffset, int counterBinding, uint32_t flags);
    void MoveCounterIntoSharedBuffer(ComputeBufferGLES& record, int counterOffset, int counterBinding, bool reset);
    void BindRandomWriteImage(TextureID texture, int unit);
    void SetRandomWriteTarget(int index, TextureID texture, uint32_t buffer);
    void BindRandomWriteTargets();
    void DestroyComputeState();
    void ApplyBlendState(const DeviceBlendStateGLES* state);
    void ApplyDepthState(const DeviceDepthStateGLES* state);
    void ApplyRasterState(const DeviceRasterStateGLES* state);
    void ApplySRGBWrite();
    void ApplyFrontFace();
    void SetupBackBufferFromSurface();
    void SetBuiltinMatrix(const BuiltinPerObjectMatrixParam& entry, const Matrix4x4f& matrix);
    void DestroyBuffers(List<GfxBuffer>& buffers);
    void DefaultStatesCurrent();
    // Bit 2 textures, bit 1 shaders (not possible here), bit 0 render textures.
    void ReloadDeviceResources(uint32_t flags);
    void ReleaseVertexDeclarations();
    GLuint GetBuiltinSampler(int kind);

    ContextTableGLES* m_Contexts = nullptr;
    GLLayerGLES m_Layer;
    TransformFeedbackSkinningGLES* m_TFSkinning = nullptr;
    bool m_LayerInitialised = false;

    // The device state record.
    DeviceStateCache<GfxBlendState, DeviceBlendStateGLES> m_BlendStates;
    DeviceStateCache<GfxDepthState, DeviceDepthStateGLES> m_DepthStates;
    DeviceStateCache<GfxStencilState, DeviceStencilStateGLES> m_StencilStates;
    DeviceStateCache<GfxRasterState, DeviceRasterStateGLES> m_RasterStates;
    const DeviceDepthStateGLES* m_DefaultDepth = nullptr;
    const DeviceBlendStateGLES* m_NoColorBlend = nullptr;
    const DeviceBlendStateGLES* m_CurrentBlend = nullptr;
    const DeviceDepthStateGLES* m_CurrentDepth = nullptr;
    const DeviceStencilStateGLES* m_CurrentStencil = nullptr;
    const DeviceRasterStateGLES* m_CurrentRaster = nullptr;
    // The raster state the caller asked for, before biases and forced culling.
    const DeviceRasterStateGLES* m_RequestedRaster = nullptr;
    int m_StencilRef = 0;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldViewMatrix;
    // Bit 0 world, bit 1 view, bit 2 projection: what the current program's
    // per-object uniforms have not seen yet. Program changes and the layer's
    // element-array bind mark all three.
    uint32_t m_MatrixDirty = 7;
    mutable bool m_WorldViewValid = false;
    int m_ActiveUnit = -1;
    int m_UnitsInUse = 0;
    TextureUnitGLES m_Units[kGLMaxCachedTextureUnits] = {};
    GLuint m_BuiltinSamplers[4] = {};

    UniformBlockSetGLES m_UniformBlocks;
    GlslGpuProgramGLES* m_Program = nullptr;
    const GpuProgramParameters* m_ProgramParams = nullptr;
    const BuiltinPerObjectMatrixParam* m_MatrixTable = nullptr;

    RectInt m_Viewport;
    RectInt m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_InvertWinding = false;
    bool m_SRGBWriteRequested = false;
    bool m_SRGBWriteApplied = false;
    bool m_TargetNotSRGB = false;

    VertexDeclarationCacheGLES* m_Declarations = nullptr;
    dynamic_array<RenderSurfaceGLES*> m_MipmapRegeneration{kMemGfxDevice};
    List<GfxBuffer> m_IndexBuffers;
    List<GfxBuffer> m_VertexBuffers;
    // Texture dimensions by id: the process-wide map holds the GL names.
    std::map<TextureID, int, std::less<TextureID>, stl_allocator<std::pair<const TextureID, int>, kMemGfxDevice>>
        m_TextureDimensions;
    int m_SurfaceWidth = 0;
    int m_SurfaceHeight = 0;
    ComputeStateGLES m_Compute;
};

// The device for a renderer kind (8, 11 or 17), initialised at the level the
// kind and the shell's selection give; null when its Init fails.
GfxDevice* CreateGfxDeviceGLES(GfxDeviceRenderer kind);
