/*
 * Lets engine code run against a device with no GPU behind it. State setters store values that the
 * matching getters return. Calls that would reach the hardware, such as clears, texture uploads
 * and resolves, have empty bodies; surface creation reports success, while pixel reads report
 * failure. Buffers and render-state objects are real allocations, tracked in lists and maps until
 * the device goes. The view and device projection sit in the inherited parameter block, while the
 * world matrix and the unmodified projection are members here.
 */
#pragma once

#include <map>

#include "Runtime/Core/LinkedList.h"
#include "Runtime/GfxDevice/GfxDevice.h"

// A device that draws nothing. It keeps the state a drawing device would
// (matrices, viewport, scissor, render states, targets) so everything above
// it works unchanged, holds its buffers in memory, and counts its frames and
// plug-in events so headless runs and tests can see them go by. Kind 4, or
// the kind it stands in for.
class NullGfxDevice : public GfxDevice
{
public:
    explicit NullGfxDevice(GfxDeviceRenderer renderer = kGfxRendererNull);
    ~NullGfxDevice() override;

    void Clear(uint32_t, const float[4], float, int) override {}
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    // Binding is not recorded: the four state setters are empty, so only GetStateObjectCount shows
    // that states were made.
    void SetBlendState(const DeviceBlendState*) override {}
    void SetRasterState(const DeviceRasterState*) override {}
    void SetDepthState(const DeviceDepthState*) override {}
    void SetStencilState(const DeviceStencilState*, int) override {}
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable; }
    void SetForceCullMode(int cullMode) override { m_ForceCullMode = cullMode; }
    void SetWireframe(bool wireframe) override { m_Wireframe = wireframe; }
    bool GetWireframe() const override { return m_Wireframe; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    Matrix4x4f GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_WorldMatrix; }
    // View and device projection are read from the built-in parameters, the same storage the
    // view-projection product is computed from.
    const Matrix4x4f& GetViewMatrix() const override { return m_BuiltinParams.GetMatrixParam(kShaderMatView); }
    // The projection as the caller passed it. GetDeviceProjectionMatrix differs from it in
    // elements (1, 1) and (1, 3), which are negated if the projection inversion was on when the
    // matrix was set.
    const Matrix4x4f& GetProjectionMatrix() const override { return m_ProjectionMatrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_BuiltinParams.GetMatrixParam(kShaderMatProj); }
    void SetInvertWinding(bool invert) override { m_InvertWinding = invert; }
    bool GetInvertWinding() const { return m_InvertWinding; }

    void SetViewport(const RectInt& rect) override { m_Viewport = rect; }
    RectInt GetViewport() const override { return m_Viewport; }
    // Also turns the scissor on; this class has no separate enable call.
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override { m_ScissorEnabled = false; }
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    RectInt GetScissorRect() const override { return m_Scissor; }

    void SetTextures(int, int, const GfxTextureBinding*) override {}
    void SetTextureParams(TextureID, int, int, int, int, float, bool, int, int) override {}
    void SetGpuProgramParameters(const ShaderPropertySheet*) override {}
    bool DoesProgramUseStage(int) const override { return false; }
    void DestroySubProgram(void*) override {}

    IndexBuffer* CreateIndexBuffer() override;
    VertexBuffer* CreateVertexBuffer() override;
    // Resizes the storage to `size` bytes and copies `data` over it when given. The tag and flags
    // are ignored.
    void UpdateBuffer(GfxBuffer* buffer, int mode, int tag, size_t size, const void* data, uint32_t flags) override;
    // Returns a pointer straight into the storage, or null when the range does not fit. A later
    // UpdateBuffer may move the storage, so the pointer must not be kept across one.
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    // The bytes a buffer of this device holds.
    const uint8_t* GetBufferData(const GfxBuffer* buffer) const;
    size_t GetBufferCount() const { return m_IndexBuffers.size_slow() + m_VertexBuffers.size_slow(); }

    void SetRenderTargets(const RenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void DiscardContents(RenderSurfaceHandle&) override {}
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override { return m_ActiveTargets.depth; }
    int GetActiveRenderColorSurfaceCount() const override { return m_ActiveTargets.colorCount; }
    size_t GetRenderSurfaceRecordSize(bool) const override { return sizeof(RenderSurfaceBase); }
    // Reports success without creating anything, so a caller goes on with just the base record.
    bool CreateColorSurfacePlatform(RenderSurfaceBase*, int) override { return true; }
    bool CreateDepthSurfacePlatform(RenderSurfaceBase*, int) override { return true; }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override {}
    void SetRenderSurfaceHint(RenderSurfaceHandle, int, int) override {}

    void UploadTexture2D(TextureID, int, const uint8_t*, size_t, int, int, int, int, uint32_t, int, int) override {}
    void UploadTextureSubData2D(TextureID, const uint8_t*, size_t, int, int, int, int, int, int, int) override {}
    void UploadTextureCube(TextureID, const uint8_t*, size_t, size_t, int, int, int, uint32_t, int) override {}
    void UploadTexture3D(TextureID, const uint8_t*, size_t, int, int, int, int, int, uint32_t) override {}
    void DeleteTexture(TextureID) override {}
    // True although the uploads above are empty, so a caller that asks first still takes its
    // normal upload path.
    bool IsTextureUploadSupported() const override { return true; }

    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    void FinishRendering() override {}

    bool ReadPixels(int, int, int, int, ColorRGBA32*) override { return false; }
    bool CaptureScreenshot(void*, int, int, int, int, int, uint32_t) override { return false; }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) override {}
    void BeforeDrawCall() override {}
    void RecreateInternalResources() override {}
    void IssuePluginEvent(int eventID) override;
    DynamicVBO* CreateDynamicVBO() override;

    int GetBeginFrameCount() const { return m_BeginFrameCount; }
    int GetEndFrameCount() const { return m_EndFrameCount; }
    int GetPresentFrameCount() const { return m_PresentFrameCount; }
    int GetPluginShutdownEventCount() const { return m_PluginShutdownEventCount; }
    const RenderTargetSetup& GetActiveRenderTargets() const { return m_ActiveTargets; }
    size_t GetStateObjectCount() const;

private:
    // Keyed by value with std::less, so a description type needs a strict ordering over each field
    // that matters: two descriptions that compare equal share one state object.
    template<class Description, class State>
    using StateCache = std::map<Description, State*, std::less<Description>,
        stl_allocator<std::pair<const Description, State*>, kMemGfxDevice>>;
    template<class Description, class State>
    static State* FindOrCreateState(StateCache<Description, State>& cache, const Description& description);
    template<class Description, class State>
    static void DeleteStates(StateCache<Description, State>& cache);
    // Must follow any change to the view or device projection, or kShaderMatViewProj goes stale.
    void UpdateViewProjection();

    StateCache<GfxBlendState, DeviceBlendState> m_BlendStates;
    StateCache<GfxDepthState, DeviceDepthState> m_DepthStates;
    StateCache<GfxStencilState, DeviceStencilState> m_StencilStates;
    StateCache<GfxRasterState, DeviceRasterState> m_RasterStates;
    // Both lists link nodes obtained from the buffers themselves, so a buffer has to be unlinked
    // before it is freed.
    List<GfxBuffer> m_IndexBuffers;
    List<GfxBuffer> m_VertexBuffers;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;
    RectInt m_Viewport;
    RectInt m_Scissor;
    // A copy of the last setup. The surfaces it names are not freed through it.
    RenderTargetSetup m_ActiveTargets;
    // Kept apart from m_Scissor, so switching the scissor off does not lose the rectangle and
    // GetScissorRect still returns it.
    bool m_ScissorEnabled;
    bool m_SRGBWrite;
    bool m_Wireframe;
    bool m_InvertWinding;
    // The counters start at zero and only go up; nothing in this class resets them or checks that
    // begins and ends pair up.
    int m_BeginFrameCount;
    int m_EndFrameCount;
    int m_PresentFrameCount;
    int m_PluginShutdownEventCount;
};
