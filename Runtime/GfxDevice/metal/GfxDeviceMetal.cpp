/*
 * Runs Metal rendering around one shared MetalFrameState, which holds the command buffer, the
 * encoder, the target setup and the pass state. BeginMetalFrame counts the frame, makes sure of a
 * command buffer and names the back buffer as target. Setting targets only records them and marks
 * the pass pending; the encoder is made when a clear or EnsureRenderEncoder finds no pass
 * encoding. Ending a pass puts the back-buffer setup in place again, and EndMetalFrame hands the
 * command buffer to its caller with a handler that reports the frame as completed. Most state
 * setters just store a value and raise a dirty flag.
 */
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Platform/Metal/MTLBuffer.h"
#include "Platform/Metal/MTLCommandEncoder.h"
#include "Platform/Metal/MTLCommandQueue.h"
#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLRenderPipeline.h"
#include "Platform/Metal/MTLSamplerState.h"
#include "Platform/Metal/MTLTexture.h"
#include "Runtime/Core/HookSlot.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"

// Creation, frames, render passes, targets, matrices and state objects of
// the Metal device.

KEMRA_DEFINE_HOOKS(GfxDeviceMetalHooks)

const char* const kMetalDescriptorClassNames[kMetalDescriptorClassCount] = {
    "MTLDepthStencilDescriptor",
    "MTLStencilDescriptor",
    "MTLRenderPipelineDescriptor",
    "MTLRenderPipelineColorAttachmentDescriptor",
    "MTLRenderPassDescriptor",
    "MTLRenderPassAttachmentDescriptor",
    "MTLRenderPassColorAttachmentDescriptor",
    "MTLRenderPassDepthAttachmentDescriptor",
    "MTLRenderPassStencilAttachmentDescriptor",
    "MTLSamplerDescriptor",
    "MTLVertexDescriptor",
    "MTLVertexAttributeDescriptor",
    "MTLVertexBufferLayoutDescriptor",
    "MTLTextureDescriptor",
};

namespace
{
// Set at the end of the constructor. The free frame functions reach the device through it and
// leave out the device's part while it is null.
GfxDeviceMetal* s_Device = nullptr;

// The channel word of the default vertex stream: stream 4, offset 0, float, four components.
constexpr ChannelInfo kDefaultChannel = {4, 0, 0, 4};

// The size of a mip level: 1024 at shift 3 gives 128. Shifting a 32-bit int by a negative count or
// by 32 and more is undefined, so those give 0.
int ShiftedSize(int size, int shift)
{
    return shift >= 32 || shift < 0 ? 0 : (size >> shift);
}

// A missing class does not stop the loop, so one run logs the name of every class that is absent.
bool LoadMetalClasses(MetalFrameState& state)
{
    const GfxDeviceMetalHooks& hooks = GetGfxDeviceMetalHooks();
    const char* bundle = hooks.getMetalBundle != nullptr ? hooks.getMetalBundle() : nullptr;
    bool all = true;
    for (int i = 0; i < kMetalDescriptorClassCount; ++i)
    {
        state.classes[i] = MTLClassNamed(bundle, kMetalDescriptorClassNames[i]);
        if (state.classes[i] == nullptr)
        {
            ConsolePrintf("Metal: descriptor class %s not found\n", kMetalDescriptorClassNames[i]);
            all = false;
        }
    }
    return all;
}

// The twelve leading words: colours, depth, colour count, mip and face.
bool SameTargets(const RenderTargetSetup& a, const RenderTargetSetup& b)
{
    // All slots are compared, also those past colorCount, so a pointer left in an unused slot
    // makes two setups differ. Load and store actions take no part.
    for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
    {
        if (a.color[i] != b.color[i])
            return false;
    }
    return a.depth == b.depth && a.colorCount == b.colorCount && a.mipLevel == b.mipLevel &&
        a.cubemapFace == b.cubemapFace;
}

// The size targets of `setup` render at: colour 0's, else (a depth-only
// target) the depth surface's, else none.
void TargetSize(const RenderTargetSetup& setup, int& width, int& height)
{
    const RenderSurfaceBase* surface = setup.colorCount > 0 && setup.color[0] != nullptr ? setup.color[0] : setup.depth;
    width = surface != nullptr ? surface->width : 0;
    height = surface != nullptr ? surface->height : 0;
}

// The open command buffer is returned again until EndMetalFrame or the destructor takes it out of
// the state. Without a queue the result stays null, so callers have to check it.
MTLCommandBuffer* EnsureCommandBuffer()
{
    MetalFrameState& state = GetMetalFrameState();
    const GfxDeviceMetalHooks& hooks = GetGfxDeviceMetalHooks();
    MTLCommandQueue* queue =
        hooks.getMetalCommandQueue != nullptr ? static_cast<MTLCommandQueue*>(hooks.getMetalCommandQueue()) : nullptr;
    if (state.commandBuffer == nullptr && queue != nullptr)
        state.commandBuffer = queue->CommandBuffer();
    return state.commandBuffer;
}
}

GfxDeviceMetal* GetGfxDeviceMetal()
{
    return s_Device;
}

MTLCommandBuffer* EnsureMetalCommandBuffer()
{
    return EnsureCommandBuffer();
}

MetalFrameState& GetMetalFrameState()
{
    // Built on the first call, so the state is there before a device exists and is still there
    // after one is destroyed.
    static MetalFrameState s_State;
    return s_State;
}

// Creation.

GfxDevice* CreateGfxDeviceMetal()
{
    MetalFrameState& state = GetMetalFrameState();
    const GfxDeviceMetalHooks& hooks = GetGfxDeviceMetalHooks();
    const bool classes = LoadMetalClasses(state);
    if (hooks.initMainDisplayRendering != nullptr)
        hooks.initMainDisplayRendering();
    int width = 0;
    int height = 0;
    if (hooks.getRequestedSurfaceSize != nullptr)
        hooks.getRequestedSurfaceSize(&width, &height);
    ConsolePrintf("Init: screen size %ux%u\n", unsigned(width), unsigned(height));
    MTLDevice* device = hooks.getMetalDevice != nullptr ? static_cast<MTLDevice*>(hooks.getMetalDevice()) : nullptr;
    // A class the back end creates descriptors from must exist: without it
    // the first pass or sampler would be made from nothing.
    if (device == nullptr || !classes)
        return nullptr;
    // Stored before the device object is made, because its constructor takes the MTLDevice from
    // this state.
    state.device = device;
    InitMetalCaps(GetGraphicsCaps(), device);
    return KEMRA_NEW(GfxDeviceMetal, kMemGfxDevice)();
}

GfxDeviceMetal::GfxDeviceMetal()
{
    MetalFrameState& state = GetMetalFrameState();
    m_Ring.SetDevice(state.device);
    // Needs the device set on the line above, as this allocates the first buffer. The index moves
    // before the buffer is taken, so the ring starts at 1, and draws ahead of the first frame have
    // memory.
    m_Ring.NextFrame();
    m_VertexDeclarations = KEMRA_NEW(VertexDeclarationCacheMetal, kMemGfxDevice)();
    for (auto& stage : m_BoundTextures)
        std::fill(std::begin(stage), std::end(stage), TextureID(-1));
    m_WorldMatrix.SetIdentity();
    m_ViewMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_DeviceProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    m_Viewport = RectInt(0, 0, 0, 0);
    m_Scissor = RectInt(0, 0, 0, 0);
    // The back-buffer records, in the Metal layout: colour and depth.
    SetBackBufferColorDepthSurface(nullptr, nullptr);
    for (RenderSurfaceBase* surface : {GetBackBufferColorSurface(), GetBackBufferDepthSurface()})
    {
        surface->samples = 1;
        surface->dim = 2;
        // ApplyViewportRect decides by this flag whether to flip, and CopyRenderSurfaceDesc keeps
        // it set in a destination that already has it.
        surface->backBuffer = 1;
    }
    InvalidateState();
    ResetFrameStats();
    m_Renderer = kGfxRendererMetal;
    m_IsThreadable = true;
    m_DeviceIntMode = -1;
    m_DeviceExtraInt = 2;
    SetGlobalDepthBias(0.0f, 0.0f);
    m_UserBackfaceMode = false;
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    m_DefaultVertexBuffer = state.device != nullptr ? state.device->NewBuffer(ones, sizeof(ones)) : nullptr;
    // Copied as bytes, since reading a ChannelInfo through a pointer to another type would break
    // the aliasing rules.
    std::memcpy(&m_DefaultChannelWord, &kDefaultChannel, sizeof(m_DefaultChannelWord));
    state.setup = {};
    state.setup.color[0] = GetBackBufferColorSurface();
    state.setup.depth = GetBackBufferDepthSurface();
    state.setup.colorCount = 1;
    state.setup.cubemapFace = -1;
    // No encoder exists yet; the first clear or EnsureRenderEncoder opens the pass on the setup
    // above.
    state.passState = kPassPending;
    s_Device = this;
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    MetalFrameState& state = GetMetalFrameState();
    // Metal does not accept the commit of a command buffer whose encoder is still open, so
    // encoding ends before the commit below.
    if (state.encoder != nullptr)
        state.encoder->EndEncoding();
    MTLRelease(state.encoder);
    state.passState = kPassPending;
    // The frame a shutdown ends inside still reaches the GPU: its work is
    // committed and finished before the device's objects go.
    if (MTLCommandBuffer* buffer = state.commandBuffer)
    {
        // Taken out of the state first, so that EnsureCommandBuffer can no longer return a buffer
        // that is already committed.
        state.commandBuffer = nullptr;
        buffer->Commit();
        buffer->WaitUntilCompleted();
        buffer->Release();
    }
    ReleaseDeviceHelpers();
    DestroyDynamicVBO();
    DeleteDeviceStates(m_BlendStates);
    DeleteDeviceStates(m_RasterStates);
    DeleteDeviceStates(m_DepthStates);
    DeleteDeviceStates(m_StencilStates);
    m_VertexDeclarations->Clear();
    KEMRA_DELETE(m_VertexDeclarations, kMemGfxDevice);
    m_Ring.Release();
    for (auto& entry : m_Samplers)
        entry.second->Release();
    m_Samplers.clear();
    MTLRelease(m_DefaultVertexBuffer);
    for (auto& entry : m_Pipelines)
        MTLRelease(entry.second);
    m_Pipelines.clear();
    for (auto& entry : m_DepthStencilStates)
        MTLRelease(entry.second);
    m_DepthStencilStates.clear();
    GetFinalBlitMetal().Release();
    // The back-buffer records go with the base; their textures go here.
    for (RenderSurfaceBase* surface : {GetBackBufferColorSurface(), GetBackBufferDepthSurface()})
    {
        MTLRelease(AsMetalSurface(surface)->texture);
        MTLRelease(AsMetalSurface(surface)->secondTexture);
    }
    state.setup = {};
    // A device constructed after this one has put itself here and must stay.
    if (s_Device == this)
        s_Device = nullptr;
}

// State objects: one stored copy per distinct description.

DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& state)
{
    return FindOrCreateDeviceState(m_BlendStates, state);
}

DeviceDepthState* GfxDeviceMetal::CreateDepthState(const GfxDepthState& state)
{
    return FindOrCreateDeviceState(m_DepthStates, state);
}

DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& state)
{
    return FindOrCreateDeviceState(m_StencilStates, state);
}

DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& state)
{
    return FindOrCreateDeviceState(m_RasterStates, state);
}

void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    // Comparing pointers is enough, because equal descriptions share one stored object.
    if (state != m_RasterState)
        m_RasterDirty = true;
    m_RasterState = state;
}

void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    if (state != m_DepthState)
        m_DepthStencilDirty = true;
    m_DepthState = state;
}

void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference value counts too: the same state with another reference has to be set again.
    if (state != m_StencilState || stencilRef != m_StencilRef)
        m_DepthStencilDirty = true;
    m_StencilState = state;
    m_StencilRef = stencilRef;
}

// Backface mode, forced culling, fill mode, winding and depth bias share the one raster flag, so
// several changes between two draws add up to a single pending update.
void GfxDeviceMetal::SetUserBackfaceMode(bool enable)
{
    if (enable != m_UserBackfaceMode)
        m_RasterDirty = true;
    m_UserBackfaceMode = enable;
}

void GfxDeviceMetal::SetForceCullMode(int cullMode)
{
    if (cullMode != m_ForceCullMode)
        m_RasterDirty = true;
    m_ForceCullMode = cullMode;
}

void GfxDeviceMetal::SetWireframe(bool wireframe)
{
    const uint8_t mode = wireframe ? 1 : 0;
    if (mode != m_FillMode)
        m_RasterDirty = true;
    m_FillMode = mode;
}

void GfxDeviceMetal::SetInvertWinding(bool invert)
{
    if (invert != m_InvertWinding)
        m_RasterDirty = true;
    m_InvertWinding = invert;
}

void GfxDeviceMetal::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    // Raised without comparing, so setting the same bias again also marks the raster state.
    m_RasterDirty = true;
}

// Forgets what the encoder is known to hold, not what the caller asked for: m_RasterState and the
// other chosen states stay and are only marked to be set again. A null buffer with offset -1
// matches no real binding, so the next one is not skipped as a repeat.
void GfxDeviceMetal::InvalidateState()
{
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
    m_TexturesDirty = true;
    for (int i = 0; i < 4; ++i)
    {
        m_BoundVertexBuffers[i] = nullptr;
        m_BoundVertexOffsets[i] = -1;
    }
    m_CurrentPipeline = nullptr;
    m_HasCurrentPipeline = false;
    m_Ring.ForgetBindings();
}

void GfxDeviceMetal::SetInvertProjectionMatrix(bool enable)
{
    if (enable != GetInvertProjectionMatrix())
    {
        GfxDevice::SetInvertProjectionMatrix(enable);
        // Starts again from the caller's matrix, because the stored device matrix already carries
        // the adjustment for the previous setting.
        m_DeviceProjectionMatrix = m_ProjectionMatrix;
        CalculateDeviceProjectionMatrix(
            m_DeviceProjectionMatrix, GetGraphicsCaps().renderTexturesFollowGLConvention, GetInvertProjectionMatrix());
    }
    m_MatrixDirty |= 4;
    m_RasterDirty = true;
    m_DepthStencilDirty = true;
}

// Matrices.

void GfxDeviceMetal::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    m_MatrixDirty |= 1;
}

void GfxDeviceMetal::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_ViewMatrix = matrix;
    m_BuiltinParams.GetMatrixParam(kShaderMatView) = matrix;
    // Uses the device projection in force now; a later SetProjectionMatrix leaves this product
    // alone and only marks bit 4.
    m_BuiltinParams.GetMatrixParam(kShaderMatViewProj) = m_DeviceProjectionMatrix * matrix;
    m_WorldMatrix.SetIdentity();
    // Bit 1 stands for the world matrix, 2 for the view and 4 for the projection. The value is 3
    // because the world matrix was reset to identity just above.
    m_MatrixDirty |= 3;
}

void GfxDeviceMetal::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_DeviceProjectionMatrix = matrix;
    CalculateDeviceProjectionMatrix(
        m_DeviceProjectionMatrix, GetGraphicsCaps().renderTexturesFollowGLConvention, GetInvertProjectionMatrix());
    m_BuiltinParams.GetMatrixParam(kShaderMatProj) = m_DeviceProjectionMatrix;
    m_MatrixDirty |= 4;
}

Matrix4x4f GfxDeviceMetal::GetWorldViewMatrix() const
{
    // Multiplied on demand, so many world changes between two reads cost one product. Clearing
    // bits 1 and 2 leaves the projection's bit 4 set. Though const, this call writes cached
    // members.
    if (m_MatrixDirty & 3)
    {
        m_WorldViewMatrix = m_ViewMatrix * m_WorldMatrix;
        m_MatrixDirty &= ~3u;
    }
    return m_WorldViewMatrix;
}

// Viewport and scissor, in the caller's rectangle and as applied.

void GfxDeviceMetal::ApplyViewportRect(int* target, const RectInt& rect)
{
    RectInt applied = rect;
    const RenderSurfaceBase* color = GetMetalFrameState().setup.color[0];
    // Only back-buffer rectangles are flipped, against the surface's full height. The choice
    // follows the setup current at the call, so targets have to be set before the viewport and
    // scissor.
    if (color != nullptr && color->backBuffer)
        applied = FlipRectY(rect, color->height);
    target[0] = applied.x;
    target[1] = applied.y;
    target[2] = applied.width;
    target[3] = applied.height;
}

void GfxDeviceMetal::SetViewport(const RectInt& rect)
{
    MetalFrameState& state = GetMetalFrameState();
    m_Viewport = rect;
    ApplyViewportRect(state.viewport, rect);
    // Without an open pass the rectangle is just stored, and BeginRenderPassMetal sets it on the
    // next encoder.
    if (state.passState == kPassEncoding && state.encoder != nullptr)
        state.encoder->SetViewport({double(state.viewport[0]), double(state.viewport[1]), double(state.viewport[2]),
            double(state.viewport[3]), 0.0, 1.0});
}

void GfxDeviceMetal::SetScissorRect(const RectInt& rect)
{
    MetalFrameState& state = GetMetalFrameState();
    m_Scissor = rect;
    ApplyViewportRect(state.scissor, rect);
    if (state.passState == kPassEncoding && state.encoder != nullptr)
        state.encoder->SetScissorRect({state.scissor[0], state.scissor[1], state.scissor[2], state.scissor[3]});
}

// Metal has no switch for the scissor test, so a rectangle over the whole target takes the place
// of turning it off.
void GfxDeviceMetal::DisableScissor()
{
    int width = 0;
    int height = 0;
    TargetSize(GetMetalFrameState().setup, width, height);
    SetScissorRect(RectInt(0, 0, width, height));
}

void GfxDeviceMetal::ResetTargetRects(int width, int height, int mip)
{
    MetalFrameState& state = GetMetalFrameState();
    // A 1024x512 target at mip 2 gives {0, 0, 256, 128}. These are the applied rectangles, written
    // without a flip because one that covers the whole target maps onto itself; m_Viewport and
    // m_Scissor keep the caller's last values.
    const int rect[4] = {0, 0, ShiftedSize(width, mip), ShiftedSize(height, mip)};
    std::memcpy(state.viewport, rect, sizeof(rect));
    std::memcpy(state.scissor, rect, sizeof(rect));
}

// Render targets and passes.

void GfxDeviceMetal::SetRenderTargets(const RenderTargetSetup& setup)
{
    // Unchanged targets leave an open pass running, which spares the store and load that ending
    // and reopening it would cost.
    if (SameTargets(setup, GetMetalFrameState().setup))
        return;
    ++m_Stats.m_Frame.renderTargetChanges;
    InvalidateState();
    SetRenderTargetsMetal(setup);
}

void GfxDeviceMetal::SetRenderTargetsMetal(const RenderTargetSetup& setup)
{
    MetalFrameState& state = GetMetalFrameState();
    // Has to come before the assignment, because ending a pass overwrites state.setup with the
    // back buffer. For the same reason the argument must not refer to state.setup itself.
    EndRenderPassMetal();
    state.setup = setup;
    state.passState = kPassPending;
    int width = 0;
    int height = 0;
    TargetSize(setup, width, height);
    ResetTargetRects(width, height, setup.mipLevel);
}

void GfxDeviceMetal::EnsureRenderEncoder()
{
    if (GetMetalFrameState().passState != kPassEncoding)
    {
        // With no clear flags these values go unused: the attachments load or drop their contents
        // as the setup's load actions say.
        const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        BeginRenderPassMetal(0, none, 0.0f, 0);
    }
}

void GfxDeviceMetal::ClearMetal(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    // Between passes (pending, or ended by a present whose back-buffer
    // setup the next frame names again) the clear opens the next pass.
    if (GetMetalFrameState().passState != kPassEncoding)
    {
        BeginRenderPassMetal(clearFlags, color, depth, stencil);
        return;
    }
    // Metal clears attachments through load actions, which apply only when a pass begins. Inside
    // an open pass the work therefore goes to the hook, and without a hook nothing is cleared.
    if (auto quad = GetGfxDeviceMetalHooks().clearWithQuad)
        quad(clearFlags, color, depth, stencil);
}

void GfxDeviceMetal::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    ClearMetal(clearFlags, color, depth, stencil);
}

namespace
{
// A requested clear wins over the engine's action. Any engine action other than "don't care"
// becomes a load, kSurfaceLoadActionClear included, because actual clears arrive through the clear
// flags.
int LoadAction(bool clear, uint8_t engineLoad)
{
    if (clear)
        return kMTLLoadActionClear;
    return engineLoad == kSurfaceLoadActionDontCare ? kMTLLoadActionDontCare : kMTLLoadActionLoad;
}

void SetDepthLikeAttachment(MTLRenderPassAttachmentDescriptor& attachment, MTLTexture* texture, int slice,
    int level, bool clear, const RenderTargetSetup& setup, const RenderSurfaceBase* surface)
{
    attachment.texture = texture;
    attachment.slice = slice;
    attachment.level = level;
    // Depth and stencil share the setup's depth actions but have a clear flag each: clearing with
    // flags 2 clears depth, while stencil is loaded unless the setup says "don't care".
    attachment.loadAction = LoadAction(clear, setup.depthLoadAction);
    // A multisampled depth surface is never resolved, so never worth storing.
    attachment.storeAction = setup.depthStoreAction == 1 || surface->samples >= 2 ? kMTLStoreActionDontCare
                                                                                   : kMTLStoreActionStore;
}
}

void GfxDeviceMetal::BeginRenderPassMetal(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    MetalFrameState& state = GetMetalFrameState();
    const RenderTargetSetup& setup = state.setup;
    // Face -1, meaning no cubemap, becomes slice 0, and faces 0 to 5 are their own slices.
    const int slice = std::clamp(setup.cubemapFace, 0, 5);
    MTLRenderPassDescriptor descriptor;
    for (int i = 0; i < std::min(setup.colorCount, int(kMaxSupportedRenderTargets)); ++i)
    {
        const RenderSurfaceMetal* surface = AsMetalSurface(setup.color[i]);
        // An empty slot is skipped without moving the others up, so attachment indices keep
        // matching the setup's slots.
        if (surface == nullptr || surface->texture == nullptr)
            continue;
        MTLRenderPassAttachmentDescriptor& attachment = descriptor.colorAttachments[i];
        attachment.texture = surface->texture;
        attachment.slice = slice;
        attachment.level = setup.mipLevel;
        for (int c = 0; c < 4; ++c)
            attachment.clearColor[c] = double(color[c]);
        // Flag 1 is colour, 2 depth and 4 stencil. Flags 5 would clear every colour attachment and
        // the stencil but leave depth to its load action.
        attachment.loadAction = LoadAction((clearFlags & 1) != 0, setup.colorLoadAction[i]);
        if (surface->samples >= 2)
        {
            // For a multisampled colour surface secondTexture is the resolve target, and the
            // setup's store action is not consulted. In a depth surface the same field holds the
            // stencil texture.
            attachment.storeAction = kMTLStoreActionMultisampleResolve;
            attachment.resolveTexture = surface->secondTexture;
        }
        else
            attachment.storeAction = setup.colorStoreAction[i] == 1 ? kMTLStoreActionDontCare : kMTLStoreActionStore;
    }
    if (const RenderSurfaceMetal* surface = AsMetalSurface(setup.depth))
    {
        if (surface->texture != nullptr)
        {
            SetDepthLikeAttachment(descriptor.depthAttachment, surface->texture, slice, setup.mipLevel,
                (clearFlags & 2) != 0, setup, surface);
            descriptor.depthAttachment.clearDepth = double(depth);
        }
        if (surface->secondTexture != nullptr)
        {
            SetDepthLikeAttachment(descriptor.stencilAttachment, surface->secondTexture, slice, setup.mipLevel,
                (clearFlags & 4) != 0, setup, surface);
            descriptor.stencilAttachment.clearStencil = uint32_t(stencil);
        }
    }
    MTLCommandBuffer* commandBuffer = EnsureCommandBuffer();
    MTLRenderCommandEncoder* encoder =
        commandBuffer != nullptr ? commandBuffer->RenderCommandEncoder(descriptor) : nullptr;
    // This drops the reference without ending the encoding, and Metal allows one open encoder per
    // command buffer. The last pass must therefore be over already, which the callers here make
    // sure of through passState.
    MTLRelease(state.encoder);
    state.encoder = encoder;
    // Set even if no encoder could be made, which is why code that uses the encoder checks the
    // pointer as well as this state.
    state.passState = kPassEncoding;
    // A new encoder starts without any state of the last one.
    InvalidateState();
    if (encoder != nullptr)
    {
        encoder->SetViewport({double(state.viewport[0]), double(state.viewport[1]), double(state.viewport[2]),
            double(state.viewport[3]), 0.0, 1.0});
        encoder->SetScissorRect({state.scissor[0], state.scissor[1], state.scissor[2], state.scissor[3]});
    }
}

void GfxDeviceMetal::EndRenderPassMetal()
{
    MetalFrameState& state = GetMetalFrameState();
    // A pending or ended pass is left as it is, setup included, so a second call in a row changes
    // nothing.
    if (state.passState != kPassEncoding)
        return;
    if (state.encoder != nullptr)
        state.encoder->EndEncoding();
    MTLRelease(state.encoder);
    // Read before the setup is reset below. Only colour 0 gets its mip levels rebuilt, and only if
    // both flags are set. The blit comes after EndEncoding because it needs an encoder of its own
    // on the same command buffer.
    const RenderSurfaceMetal* color = AsMetalSurface(state.setup.color[0]);
    const uint32_t autoMips = kSurfaceHasMipMaps | kSurfaceRegenerateMips;
    if (color != nullptr && color->texture != nullptr && (color->flags & autoMips) == autoMips &&
        state.commandBuffer != nullptr)
    {
        MTLBlitCommandEncoder* blit = state.commandBuffer->BlitCommandEncoder();
        blit->GenerateMipmapsForTexture(color->texture);
        blit->EndEncoding();
        blit->Release();
    }
    // The plain back-buffer setup: surfaces of the old one may be freed
    // before the next pass, which must not open on them.
    state.setup = {};
    state.setup.color[0] = GetBackBufferColorSurface();
    state.setup.depth = GetBackBufferDepthSurface();
    state.setup.colorCount = 1;
    state.setup.cubemapFace = -1;
    // From here, as from kPassPending, the next clear or EnsureRenderEncoder opens a new pass.
    state.passState = kPassEnded;
    const RenderSurfaceBase* back = GetBackBufferColorSurface();
    ResetTargetRects(back->width, back->height, 0);
}

void GfxDeviceMetal::DiscardContents(RenderSurfaceHandle& surface)
{
    if (surface != nullptr)
        surface->loadAction = kSurfaceLoadActionDontCare;
}

RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < kMaxSupportedRenderTargets ? GetMetalFrameState().setup.color[index] : nullptr;
}

RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderDepthSurface() const
{
    return GetMetalFrameState().setup.depth;
}

int GfxDeviceMetal::GetActiveRenderColorSurfaceCount() const
{
    return GetMetalFrameState().setup.colorCount;
}

// Frames.

void BeginMetalFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    MetalFrameState& state = GetMetalFrameState();
    // Counted up before the rest, so that the ring's NextFrame below and the comparison in
    // BeginFrame work with the new frame's number.
    state.frameCounter.fetch_add(1, std::memory_order_acq_rel);
    EnsureCommandBuffer();
    if (s_Device == nullptr)
        return;
    s_Device->SetBackBufferColorDepthSurface(color, depth);
    RenderSurfaceBase* backColor = s_Device->GetBackBufferColorSurface();
    RenderSurfaceBase* backDepth = s_Device->GetBackBufferDepthSurface();
    backColor->loadAction = kSurfaceLoadActionClear;
    backDepth->loadAction = kSurfaceLoadActionClear;
    RenderTargetSetup setup = {};
    setup.color[0] = backColor;
    setup.depth = backDepth;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    // If the last pass left these same records in the setup, this returns at once and the state
    // stays kPassEnded, from which a clear still opens a pass.
    s_Device->SetRenderTargets(setup);
    s_Device->GetConstantBufferRing().NextFrame();
}

MTLCommandBuffer* EndMetalFrame()
{
    MetalFrameState& state = GetMetalFrameState();
    if (s_Device != nullptr)
        s_Device->GetConstantBufferRing().EndFrame();
    MTLCommandBuffer* buffer = state.commandBuffer;
    // Detached so that the next EnsureCommandBuffer starts a new one. The buffer goes back
    // uncommitted, and committing it is the caller's part.
    state.commandBuffer = nullptr;
    if (buffer != nullptr)
    {
        // Captured by value because the handler runs later: if frame 7 completes while the counter
        // stands at 9, it must still report 7.
        const int frame = state.frameCounter.load(std::memory_order_acquire);
        // Metal takes completion handlers only before the commit and calls them on a thread of its
        // own, hence the atomic store. The ring compares this number with a buffer's last frame
        // before it rewrites the memory.
        buffer->AddCompletedHandler([frame] {
            GetMetalFrameState().lastCompletedFrame.store(frame, std::memory_order_release);
        });
    }
    return buffer;
}

void SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (s_Device != nullptr)
        s_Device->SetBackBufferColorDepthSurface(color, depth);
}

// Unlike EnsureMetalCommandBuffer this makes nothing, so the result is null between EndMetalFrame
// and the next request for a buffer.
MTLCommandBuffer* GetCurrentCommandBuffer()
{
    return GetMetalFrameState().commandBuffer;
}

void GfxDeviceMetal::BeginFrame()
{
    MetalFrameState& state = GetMetalFrameState();
    const int frame = state.frameCounter.load(std::memory_order_acquire);
    // Further calls under the same frame number skip the display hooks and keep the back-buffer
    // surfaces already fetched.
    if (frame != m_LastSeenFrame)
    {
        const GfxDeviceMetalHooks& hooks = GetGfxDeviceMetalHooks();
        if (hooks.startFrameRendering != nullptr)
            hooks.startFrameRendering();
        const RenderSurfaceBase* color =
            hooks.getMainDisplayColorBuffer != nullptr ? hooks.getMainDisplayColorBuffer() : nullptr;
        const RenderSurfaceBase* depth =
            hooks.getMainDisplayDepthBuffer != nullptr ? hooks.getMainDisplayDepthBuffer() : nullptr;
        SetBackBufferColorDepthSurface(color, depth);
        m_LastSeenFrame = frame;
    }
    m_InsideFrame = true;
    m_CurrentMetalCommandBuffer = EnsureCommandBuffer();
}

void GfxDeviceMetal::PresentFrame()
{
    // Encoding has to be over before the hook runs, so that the hook finds the pass finished and
    // the setup back on the back buffer.
    EndRenderPassMetal();
    if (auto notify = GetGfxDeviceMetalHooks().notifyPresent)
        notify(*this);
    InvalidateState();
}

void GfxDeviceMetal::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) const
{
    RenderSurfaceMetal* to = AsMetalSurface(destination);
    const RenderSurfaceMetal* from = AsMetalSurface(source);
    // Held first: the destination may already hold the same textures.
    MTLRetain(from->texture);
    MTLRetain(from->secondTexture);
    MTLRelease(to->texture);
    MTLRelease(to->secondTexture);
    // Saved because the copy below overwrites it; combining both values keeps a back-buffer record
    // marked, whatever is copied in.
    const uint8_t backBuffer = to->backBuffer;
    // Copies only the base part, so the two Metal texture pointers are assigned separately. The
    // textures themselves are shared, each record holding its own reference.
    std::memcpy(static_cast<void*>(to), from, sizeof(RenderSurfaceBase));
    to->backBuffer = backBuffer | from->backBuffer;
    to->texture = from->texture;
    to->secondTexture = from->secondTexture;
}

void* GfxDeviceMetal::GetNativeObjectPointer() const
{
    return GetMetalFrameState().device;
}
