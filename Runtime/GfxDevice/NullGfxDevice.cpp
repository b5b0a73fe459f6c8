/*
 * Keeps a device's state readable while producing no picture. Matrix setters store into members
 * and into the inherited built-in parameters, and changing the view or projection recomputes their
 * product. Buffers are byte arrays linked into one of two lists, and code that touches their bytes
 * first asks BufferStorage for the array. Render states go through one map per kind. The
 * destructor works from these maps and lists, so whatever is created has to be entered in them.
 */
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <cstring>

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/DeviceStateCache.h"

namespace
{
// Buffers that live in memory: what a draw would read, kept for whoever looks.
template<class Base>
class MemoryBuffer : public Base
{
public:
    MemoryBuffer() : data(kMemGfxDevice) {}
    dynamic_array<uint8_t> data;
};

// Finds the byte array by trying both buffer types this device creates. Null or a buffer of
// another type gives null, which the callers test before use.
dynamic_array<uint8_t>* BufferStorage(GfxBuffer* buffer)
{
    if (auto* vertices = dynamic_cast<MemoryBuffer<VertexBuffer>*>(buffer))
        return &vertices->data;
    if (auto* indices = dynamic_cast<MemoryBuffer<IndexBuffer>*>(buffer))
        return &indices->data;
    return nullptr;
}
}

NullGfxDevice::NullGfxDevice(GfxDeviceRenderer renderer)
    : m_Viewport{0, 0, 0, 0}, m_Scissor{0, 0, 0, 0}, m_ScissorEnabled(false), m_SRGBWrite(false), m_Wireframe(false),
      m_InvertWinding(false), m_BeginFrameCount(0), m_EndFrameCount(0), m_PresentFrameCount(0),
      m_PluginShutdownEventCount(0)
{
    m_Renderer = renderer;
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_BuiltinParams.GetMatrixParam(kShaderMatView).SetIdentity();
    m_BuiltinParams.GetMatrixParam(kShaderMatProj).SetIdentity();
    UpdateViewProjection();
    std::memset(&m_ActiveTargets, 0, sizeof(m_ActiveTargets));
    RenderSurfaceBase color = {};
    RenderSurfaceBase depth = {};
    color.colorSurface = 1;
    color.samples = depth.samples = 1;
    depth.volumeDepth = 1;
    SetBackBufferColorDepthSurface(&color, &depth);
}

NullGfxDevice::~NullGfxDevice()
{
    // Runs while the object is still a NullGfxDevice, so a helper that frees buffers through the
    // device reaches this class's DeleteBuffer and its lists.
    ReleaseDeviceHelpers();
    DeleteStates(m_BlendStates);
    DeleteStates(m_DepthStates);
    DeleteStates(m_StencilStates);
    DeleteStates(m_RasterStates);
    // DeleteBuffer unlinks the buffer, so front() moves on each time and the loop ends at an empty
    // list.
    while (ListNode<GfxBuffer>* node = m_IndexBuffers.front())
        DeleteBuffer(node->GetData());
    while (ListNode<GfxBuffer>* node = m_VertexBuffers.front())
        DeleteBuffer(node->GetData());
}

template<class Description, class State>
State* NullGfxDevice::FindOrCreateState(StateCache<Description, State>& cache, const Description& description)
{
    return FindOrCreateDeviceState(cache, description);
}

template<class Description, class State>
void NullGfxDevice::DeleteStates(StateCache<Description, State>& cache)
{
    DeleteDeviceStates(cache);
}

DeviceBlendState* NullGfxDevice::CreateBlendState(const GfxBlendState& state)
{
    return FindOrCreateState(m_BlendStates, state);
}

DeviceDepthState* NullGfxDevice::CreateDepthState(const GfxDepthState& state)
{
    return FindOrCreateState(m_DepthStates, state);
}

DeviceStencilState* NullGfxDevice::CreateStencilState(const GfxStencilState& state)
{
    return FindOrCreateState(m_StencilStates, state);
}

DeviceRasterState* NullGfxDevice::CreateRasterState(const GfxRasterState& state)
{
    return FindOrCreateState(m_RasterStates, state);
}

size_t NullGfxDevice::GetStateObjectCount() const
{
    // Each map holds one entry per distinct description, so asking again for an equal state does
    // not raise the count.
    return m_BlendStates.size() + m_DepthStates.size() + m_StencilStates.size() + m_RasterStates.size();
}

void NullGfxDevice::UpdateViewProjection()
{
    m_BuiltinParams.GetMatrixParam(kShaderMatViewProj) =
        m_BuiltinParams.GetMatrixParam(kShaderMatProj) * m_BuiltinParams.GetMatrixParam(kShaderMatView);
}

void NullGfxDevice::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
}

void NullGfxDevice::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinParams.GetMatrixParam(kShaderMatView) = matrix;
    // A new view puts the world matrix back to identity, so callers set the view first and the
    // world after it.
    m_WorldMatrix.SetIdentity();
    UpdateViewProjection();
}

void NullGfxDevice::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    // m_ProjectionMatrix keeps the caller's values. With inversion on, 1.5 at (1, 1) becomes -1.5
    // in this copy while GetProjectionMatrix still returns 1.5.
    Matrix4x4f& device = m_BuiltinParams.GetMatrixParam(kShaderMatProj);
    device = matrix;
    // The built-in copy carries the inversion the device applies.
    if (m_InvertProjectionMatrix)
    {
        device.Get(1, 1) = -device.Get(1, 1);
        device.Get(1, 3) = -device.Get(1, 3);
    }
    UpdateViewProjection();
}

Matrix4x4f NullGfxDevice::GetWorldViewMatrix() const
{
    return GetViewMatrix() * m_WorldMatrix;
}

void NullGfxDevice::SetScissorRect(const RectInt& rect)
{
    m_Scissor = rect;
    m_ScissorEnabled = true;
}

IndexBuffer* NullGfxDevice::CreateIndexBuffer()
{
    auto* buffer = KEMRA_NEW(MemoryBuffer<IndexBuffer>, kMemGfxDevice)();
    // Linking the buffer here lets the destructor free it if the caller never does.
    m_IndexBuffers.push_back(buffer->GetListNode());
    return buffer;
}

VertexBuffer* NullGfxDevice::CreateVertexBuffer()
{
    auto* buffer = KEMRA_NEW(MemoryBuffer<VertexBuffer>, kMemGfxDevice)();
    m_VertexBuffers.push_back(buffer->GetListNode());
    return buffer;
}

void NullGfxDevice::UpdateBuffer(GfxBuffer* buffer, int mode, int, size_t size, const void* data, uint32_t)
{
    dynamic_array<uint8_t>* storage = BufferStorage(buffer);
    if (storage == nullptr)
        return;
    // Null data still sets the size and the storage, ready for BeginBufferWrite to fill.
    buffer->mode = mode;
    buffer->size = size;
    storage->resize_initialized(size, 0);
    if (data != nullptr && size != 0)
        std::memcpy(storage->data(), data, size);
}

void* NullGfxDevice::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    dynamic_array<uint8_t>* storage = BufferStorage(buffer);
    // The offset is checked first so the subtraction cannot wrap. In a 100-byte buffer, offset 90
    // with size 10 passes and size 11 gives null; offset 100 with size 0 passes and yields the end
    // pointer.
    if (storage == nullptr || offset > storage->size() || (size != 0 && size > storage->size() - offset))
        return nullptr;
    return storage->data() + offset;
}

void NullGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unlinks before freeing, or the list would keep a node of a dead buffer.
    buffer->GetListNode().RemoveFromList();
    KEMRA_DELETE(buffer, kMemGfxDevice);
}

const uint8_t* NullGfxDevice::GetBufferData(const GfxBuffer* buffer) const
{
    dynamic_array<uint8_t>* storage = BufferStorage(const_cast<GfxBuffer*>(buffer));
    return storage != nullptr ? storage->data() : nullptr;
}

void NullGfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    m_ActiveTargets = setup;
}

RenderSurfaceHandle NullGfxDevice::GetActiveRenderColorSurface(int index) const
{
    // Tests the bound count and the array size, so an index outside either gives null instead of a
    // read past the array.
    return index >= 0 && index < m_ActiveTargets.colorCount && index < kMaxSupportedRenderTargets
        ? m_ActiveTargets.color[index]
        : nullptr;
}

void NullGfxDevice::BeginFrame()
{
    ++m_BeginFrameCount;
    m_InsideFrame = true;
}

void NullGfxDevice::EndFrame()
{
    ++m_EndFrameCount;
    m_InsideFrame = false;
}

void NullGfxDevice::PresentFrame()
{
    ++m_PresentFrameCount;
}

void NullGfxDevice::IssuePluginEvent(int eventID)
{
    if (eventID == kGfxDevicePluginShutdownEvent)
        ++m_PluginShutdownEventCount;
    GfxDevice::IssuePluginEvent(eventID);
}

DynamicVBO* NullGfxDevice::CreateDynamicVBO()
{
    return KEMRA_NEW(DynamicVBO, kMemGfxDevice)(kMemDynamicGeometry);
}
