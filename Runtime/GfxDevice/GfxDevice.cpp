/*
 * Implements the parts of a graphics device that need no particular graphics API: tracked state,
 * render-surface records, dynamic batching, lazily made helper buffers and plugin callbacks.
 * Batching runs from BeginDynamicBatching through any number of DynamicBatchMesh calls to
 * EndDynamicBatching, all working on m_Batch and one chunk of the dynamic vertex buffer. Surface
 * calls fill a record here and leave the API objects to platform functions. Texture ids, serial
 * numbers and the native texture map are shared by the whole process, while the other state
 * belongs to one device. Helper buffers are released by ReleaseDeviceHelpers, not by the
 * destructor.
 */
#include "Runtime/GfxDevice/GfxDevice.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/HookSlot.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/ThreadSharedObject.h"
#include "Runtime/Core/TimeUtilities.h"
#include "Runtime/GfxDevice/BatchVertexTransform.h"
#include "Runtime/GfxDevice/ImmediateModeGeometry.h"

KEMRA_DEFINE_HOOKS(GfxDevicePluginHooks)

namespace
{
// Ids are handed out from 11 on; 0 means "no texture".
std::atomic<int32_t> s_TextureIDCounter {10};
std::atomic<int32_t> s_SerialNumber {0};
// Holds the number of devices made so far; the constructor adds 1 to the old value, so the first
// device gets instance id 1.
std::atomic<uint32_t> s_DeviceInstanceCounter {0};

typedef google::dense_hash_map<TextureID, void*, std::hash<TextureID>, std::equal_to<TextureID>,
    HashMapAllocator<std::pair<const TextureID, void*>, kMemRenderer>>
    TextureMap;
// Null until the first registration or an explicit CreateTextureMap, so readers have to test it.
TextureMap* s_TextureMap = nullptr;

// The most render events IssuePluginEvent runs for one event.
constexpr int kMaxPluginRenderEvents = 64;

// SetLODFadeValue's ceiling of 0.9375 is 15/16, the last step below 1, so the two have to change
// together.
constexpr float kLODFadeSteps = 16.0f;

// Gives the smallest power of two not below the value: 5 gives 8, 8 stays 8, and 0 gives 1.
uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result < value)
        result <<= 1;
    return result;
}
}

// Leftover indices are dropped, so 7 indices make 2 triangles. Strips shorter than one primitive
// would give a negative number (one index in a triangle strip gives -1), which is answered as 0,
// as is an unlisted type.
int GetPrimitiveCount(int count, GfxPrimitiveType type)
{
    int primitives = 0;
    switch (type)
    {
    case kPrimitiveTriangles: primitives = count / 3; break;
    case kPrimitiveTriangleStrip: primitives = count - 2; break;
    case kPrimitiveQuads: primitives = count / 4; break;
    case kPrimitiveLines: primitives = count / 2; break;
    case kPrimitiveLineStrip: primitives = count - 1; break;
    case kPrimitivePoints: primitives = count; break;
    }
    return primitives > 0 ? primitives : 0;
}

// Turns a rectangle measured from one horizontal edge into one measured from the other. In a
// height of 100, y 10 with height 30 becomes y 60 with height 30. A negative height is normalised
// by ordering the two edges. What falls below 0 is cut off: y 80 with height 30 gives edges -10
// and 20, so y 0 with height 20. Nothing is cut at the upper limit.
RectInt FlipRectY(const RectInt& rect, int height)
{
    const int top = height - rect.y - rect.height;
    const int bottom = height - rect.y;
    RectInt result = rect;
    result.y = std::max(std::min(top, bottom), 0);
    result.height = std::max(std::max(top, bottom) - result.y, 0);
    return result;
}

GfxDevice::GfxDevice()
    : m_Renderer(kGfxRendererNull), m_GeometryJobs(kMemGfxDevice), m_GeometryJobHandles(kMemDynamicArray),
      m_GeometryJobScratch(kMemGfxDevice), m_DynamicVBO(nullptr),
      m_DeviceInstanceID(s_DeviceInstanceCounter.fetch_add(1) + 1)
{
    // The immediate-mode helper is given this device, so it is made last, once the state and the
    // built-in shader values are set. The dynamic buffer waits until GetDynamicVBO is first
    // called.
    ResetBaseState();
    InitBuiltinShaderValues(m_BuiltinParams);
    m_Immediate = KEMRA_NEW(ImmediateModeGeometry, kMemGfxDevice)(*this);
}

// Pointers to buffers and back-buffer records are overwritten without being freed, so call this
// only while the device holds none.
void GfxDevice::ResetBaseState()
{
    m_InsideFrame = false;
    m_IsProxy = false;
    m_IsThreadable = false;
    m_ActiveTargetIndex = -1;
    m_InvertProjectionMatrix = false;
    m_UserBackfaceMode = false;
    m_ForceCullMode = -1;
    m_DeviceIntMode = 0;
    m_DeviceExtraInt = 0;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_GlobalStencilRefBits = 0;
    m_DefaultVertexBuffers[0] = m_DefaultVertexBuffers[1] = nullptr;
    m_DefaultVertexBufferCounts[0] = m_DefaultVertexBufferCounts[1] = 0;
    m_BackBufferColor = nullptr;
    m_BackBufferDepth = nullptr;
    std::memset(static_cast<void*>(&m_Batch), 0, sizeof(m_Batch));
    // Zeroed memory would leave the chunk handle with id 0, which counts as a given id; Reset puts
    // back -1, so that the first batch gets a fresh handle.
    m_Batch.chunk.Reset();
}

GfxDevice::~GfxDevice()
{
    // Geometry jobs write into chunk memory owned by the dynamic buffer, so they have to finish
    // before it is deleted.
    EndAllGeometryJobs();
    KEMRA_DELETE(m_DynamicVBO, kMemGfxDevice);
    KEMRA_DELETE(m_Immediate, kMemGfxDevice);
    // The back-buffer records are the base's; their platform parts went with the back end.
    KEMRA_FREE(kMemGfxDevice, m_BackBufferColor);
    KEMRA_FREE(kMemGfxDevice, m_BackBufferDepth);
}

// Unlike the destructor this needs a device that can still delete buffers. It may be run more than
// once, since each pointer is cleared after its buffer is deleted.
void GfxDevice::ReleaseDeviceHelpers()
{
    if (m_Immediate != nullptr)
        m_Immediate->ReleaseBuffers();
    for (VertexBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer != nullptr)
            DeleteBuffer(buffer);
        buffer = nullptr;
    }
    // With an old count left in place, GetDefaultVertexBuffer would take a newly created, empty
    // buffer for a filled one.
    m_DefaultVertexBufferCounts[0] = m_DefaultVertexBufferCounts[1] = 0;
}

// The pointer is cleared so that the next GetDynamicVBO builds a new buffer and the destructor
// does not delete this one twice. Handles and chunk memory from the old buffer end with it.
void GfxDevice::DestroyDynamicVBO()
{
    KEMRA_DELETE(m_DynamicVBO, kMemGfxDevice);
    m_DynamicVBO = nullptr;
}

// Narrower than ResetBaseState: the depth bias, the batch and the owned buffers stay as they are.
void GfxDevice::InvalidateState()
{
    m_UserBackfaceMode = false;
    m_ForceCullMode = -1;
    m_Immediate->ResetCurrentVertex();
}

void GfxDevice::SetInvertProjectionMatrix(bool enable)
{
    // The flip below negates the stored matrix in place, so running it twice for the same setting
    // would undo it.
    if (enable == m_InvertProjectionMatrix)
        return;
    m_InvertProjectionMatrix = enable;
    // The flip factor lives in _ProjectionParams.x.
    m_BuiltinParams.GetVectorParam(kShaderVecProjectionParams).x = enable ? -1.0f : 1.0f;
    Matrix4x4f& projection = m_BuiltinParams.GetMatrixParam(kShaderMatProj);
    projection.Get(1, 1) = -projection.Get(1, 1);
    projection.Get(1, 3) = -projection.Get(1, 3);
}

// Bit 2 (value 4) of the transform type asks for inverted winding; the other bits are not looked
// at here.
void GfxDevice::SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType)
{
    SetWorldMatrix(matrix);
    SetInvertWinding((transformType & 4) != 0);
}

// Converts the matrix in place, so it must be applied once per matrix. With GL conventions the
// matrix is left alone, and `invertY` has no effect either.
void GfxDevice::CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool usesGLConventions, bool invertY) const
{
    if (usesGLConventions)
        return;
    if (invertY)
    {
        for (int column = 0; column < 4; ++column)
            matrix.Get(1, column) = -matrix.Get(1, column);
    }
    // Depth from [-1, 1] to [0, 1].
    for (int column = 0; column < 4; ++column)
        matrix.Get(2, column) = 0.5f * matrix.Get(2, column) + 0.5f * matrix.Get(3, column);
}

// Stores the fade value together with its step out of 16, rounded down: 0.3 gives 4.8, so step 4
// and 0.25. A value of 1 would be step 16 and is held at 0.9375.
void GfxDevice::SetLODFadeValue(float value)
{
    const float steps = std::floor(value * kLODFadeSteps);
    const float quantised = steps > kLODFadeSteps - 1.0f ? 0.9375f : steps / kLODFadeSteps;
    m_BuiltinParams.GetVectorParam(kShaderVecLODFade) = Vector4f(value, quantised, 0.0f, 0.0f);
}

GpuProgram* GfxDevice::CreateGpuProgram(int, const uint8_t*, size_t, CreateGpuProgramOutput&)
{
    return nullptr;
}

void GfxDevice::SetShadersMainThread(GpuProgram* const*, GpuProgramParameters* const*, const uint8_t*)
{
    LogError("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

void GfxDevice::ReleaseGpuProgram(GpuProgram* program)
{
    KEMRA_DELETE(program, kMemGfxDevice);
}

// Mind the order: the parameters run primitives, vertices, objects, but the statistics take
// objects first.
void GfxDevice::AddStaticBatchStats(int primitives, int vertices, int objects)
{
    m_Stats.AddStaticBatch(objects, primitives, vertices);
}

void GfxDevice::AddDynamicBatchStats(int primitives, int vertices, int objects)
{
    // The last argument is the time spent, which EndDynamicBatching measures in ticks; batches
    // reported this way count none.
    m_Stats.AddDynamicBatch(objects, primitives, vertices, 0);
}

// Opens a batch with room for the given totals over all its meshes. If no chunk can be had the
// batch stays inactive, and then DynamicBatchMesh answers false and EndDynamicBatching does
// nothing, so callers need not test for it here.
void GfxDevice::BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t stride,
    VertexDeclaration* declaration, int maxVertices, int maxIndices, GfxPrimitiveType topology)
{
    m_Batch.startTicks = GetProcessorTicks();
    m_Batch.channels = channels;
    m_Batch.channelMask = channelMask;
    m_Batch.stride = stride;
    m_Batch.declaration = declaration;
    m_Batch.maxVertices = maxVertices;
    m_Batch.maxIndices = maxIndices;
    m_Batch.topology = topology;
    GfxPrimitiveType requested = topology;
    if (topology == kPrimitiveQuads)
    {
        // Quads are written as triangles straight away, so the buffer's own quad emulation is not
        // involved. Four corners need six indices: room for 10 quad indices means 2 whole quads,
        // thus 12 triangle indices.
        m_Batch.maxIndices = maxIndices / 4 * 6;
        requested = kPrimitiveTriangles;
    }
    m_Batch.vertexCount = m_Batch.indexCount = m_Batch.meshCount = 0;
    m_Batch.active = maxVertices > 0 && maxIndices >= 0 &&
        GetDynamicVBO().GetChunk(stride, uint32_t(maxVertices), uint32_t(m_Batch.maxIndices), requested, &m_Batch.chunk);
    m_Batch.vertexCursor = static_cast<uint8_t*>(m_Batch.chunk.vbPtr);
    m_Batch.indexCursor = static_cast<uint16_t*>(m_Batch.chunk.ibPtr);
}

// Appends one mesh at the cursors, moving its indices onto the batch's vertices. False means that
// nothing was written: the room is checked before the first write, so the batch stays usable for
// other meshes.
bool GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexLayoutView& vertices, int firstVertex,
    int vertexCount, const uint16_t* indices, int indexCount, uint32_t flags)
{
    if (!m_Batch.active)
        return false;
    const bool quads = m_Batch.topology == kPrimitiveQuads;
    const bool strip = m_Batch.topology == kPrimitiveTriangleStrip;
    // A joined strip takes two degenerate indices before it and one after an odd count.
    const int stripExtra = (m_Batch.vertexCount > 0 ? 2 : 0) + (indexCount & 1);
    // This is the most that can be written, in indices as they end up in the batch. A strip of 5
    // joined to earlier vertices needs 5 + 2 + 1 = 8, and a quad mesh of 8 indices needs 12.
    const int mostIndices = quads ? indexCount / 4 * 6 : strip ? indexCount + stripExtra : indexCount;
    if (vertexCount < 0 || indexCount < 0 || m_Batch.vertexCount + vertexCount > m_Batch.maxVertices ||
        m_Batch.indexCount + mostIndices > m_Batch.maxIndices ||
        (mostIndices > 0 && m_Batch.indexCursor == nullptr))
    {
        LogError(FormatString("Dynamic batch has no room for a mesh of %d vertices and %d indices (%d of %d vertices "
                              "and %d of %d indices used)",
            vertexCount, mostIndices, m_Batch.vertexCount, m_Batch.maxVertices, m_Batch.indexCount,
            m_Batch.maxIndices));
        return false;
    }
    int written = 0;
    if (quads)
    {
        // Indices refer to the mesh's vertices from `firstVertex`; they move onto the ones already in the batch.
        const int rebase = m_Batch.vertexCount - firstVertex;
        uint16_t* out = m_Batch.indexCursor;
        for (int quad = 0; quad + 4 <= indexCount; quad += 4)
        {
            const uint16_t* q = indices + quad;
            const int corners[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
            for (int corner : corners)
                *out++ = uint16_t(corner + rebase);
        }
        written = int(out - m_Batch.indexCursor);
    }
    else if (indexCount > 0)
        written = CopyIndicesWithOffset(
            m_Batch.indexCursor, indices, 0, indexCount, firstVertex, m_Batch.vertexCount, strip);
    CopyVerticesForBatch(m_Batch.vertexCursor, matrix, vertices, firstVertex, vertexCount, m_Batch.channelMask, flags);
    // The cursor moves by the stride given to BeginDynamicBatching, so that stride and the channel
    // mask have to describe the same vertex.
    m_Batch.vertexCursor += size_t(vertexCount) * m_Batch.stride;
    m_Batch.indexCursor += written;
    m_Batch.vertexCount += vertexCount;
    m_Batch.indexCount += written;
    ++m_Batch.meshCount;
    return true;
}

void GfxDevice::EndDynamicBatching(uint32_t transformType)
{
    if (!m_Batch.active)
        return;
    DynamicVBO& vbo = GetDynamicVBO();
    // The release comes before the draw because it sets the final counts in the chunk's record.
    // DrawChunk reads them from there, as no ranges are passed.
    vbo.ReleaseChunk(m_Batch.chunk, uint32_t(m_Batch.vertexCount), uint32_t(m_Batch.indexCount));
    // Each mesh's matrix was already handed to CopyVerticesForBatch, so the batch is drawn with an
    // identity world matrix. Only the winding still depends on the transform type.
    SetWorldMatrixAndType(Matrix4x4f::Identity(), transformType);
    vbo.DrawChunk(m_Batch.chunk, m_Batch.channels, m_Batch.channelMask, m_Batch.declaration, nullptr, 0);
    // A handle kept from the same frame would be given its old record again by the next GetChunk;
    // a reset one gets a new id, so several batches can share a frame.
    m_Batch.chunk.Reset();
    // Quads went in as two triangles each.
    const GfxPrimitiveType drawn = m_Batch.topology == kPrimitiveQuads ? kPrimitiveTriangles : m_Batch.topology;
    const int primitives = GetPrimitiveCount(m_Batch.indexCount, drawn);
    m_Stats.AddDynamicBatch(m_Batch.meshCount, primitives, m_Batch.vertexCount, GetProcessorTicks() - m_Batch.startTicks);
    m_Batch.active = false;
}

// The answer is a record even when the platform part fails; such a surface carries kSurfaceEmpty
// in its flags, so test that and not for null. The caller gives it back through
// DestroyRenderSurface.
RenderSurfaceHandle GfxDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int samples,
    int depth, int dimension, int format, uint32_t flags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(true);
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    surface->volumeDepth = depth;
    surface->dim = dimension;
    surface->flags = flags;
    if (!CreateColorSurfacePlatform(surface, format))
        surface->flags |= kSurfaceEmpty;
    return surface;
}

RenderSurfaceHandle GfxDevice::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples,
    int dimension, int depthFormat, uint32_t flags)
{
    RenderSurfaceBase* surface = AllocRenderSurface(false);
    surface->textureID = texture;
    surface->width = width;
    surface->height = height;
    surface->samples = samples;
    // Depth surfaces have a single slice here, whereas colour surfaces take their depth from the
    // caller.
    surface->volumeDepth = 1;
    surface->dim = dimension;
    surface->flags = flags;
    if (!CreateDepthSurfacePlatform(surface, depthFormat))
        surface->flags |= kSurfaceEmpty;
    return surface;
}

// Back-buffer records are left alone, since the device owns them and frees them in its destructor.
// For others the platform part goes first, as it is reached through the record. The caller's
// handle is then cleared, which makes a second call harmless, but other copies of the handle are
// left dangling.
void GfxDevice::DestroyRenderSurface(RenderSurfaceHandle& surface)
{
    if (surface == nullptr || surface->backBuffer)
        return;
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
    surface = nullptr;
}

// Reads colour target 0 only, and answers 0 when none is active.
int GfxDevice::GetActiveRenderTargetWidth() const
{
    RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    return color != nullptr ? color->width : 0;
}

int GfxDevice::GetActiveRenderTargetHeight() const
{
    RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    return color != nullptr ? color->height : 0;
}

// The two records are made once and then updated in place, so handles to them stay good when the
// back buffer changes. A null argument keeps the description from before. The depth record is what
// comes back.
RenderSurfaceHandle GfxDevice::SetBackBufferColorDepthSurface(const RenderSurfaceBase* color,
    const RenderSurfaceBase* depth)
{
    if (m_BackBufferColor == nullptr)
        m_BackBufferColor = AllocRenderSurface(true);
    if (m_BackBufferDepth == nullptr)
        m_BackBufferDepth = AllocRenderSurface(false);
    if (color != nullptr)
        CopyRenderSurfaceDesc(m_BackBufferColor, color);
    if (depth != nullptr)
        CopyRenderSurfaceDesc(m_BackBufferDepth, depth);
    // Copying a description replaces the whole record, this mark included, so it is set after the
    // copies. It is what keeps DestroyRenderSurface from freeing these records.
    m_BackBufferColor->backBuffer = 1;
    m_BackBufferDepth->backBuffer = 1;
    return m_BackBufferDepth;
}

RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool colorSurface)
{
    // A back end may ask for a larger record with its own fields behind the base ones, but never
    // gets less than the base. Fields not set below start as zero.
    const size_t size = std::max(GetRenderSurfaceRecordSize(colorSurface), sizeof(RenderSurfaceBase));
    void* memory = KEMRA_MALLOC_ALIGNED(kMemGfxDevice, size, 16);
    std::memset(memory, 0, size);
    RenderSurfaceBase* surface = static_cast<RenderSurfaceBase*>(memory);
    surface->samples = 1;
    surface->colorSurface = colorSurface ? 1 : 0;
    return surface;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    KEMRA_FREE(kMemGfxDevice, surface);
}

void GfxDevice::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) const
{
    // The size follows the source's kind, so the destination must have been allocated for the same
    // kind; a colour record copied over a depth record could run past its end.
    const size_t size = std::max(GetRenderSurfaceRecordSize(source->colorSurface != 0), sizeof(RenderSurfaceBase));
    std::memcpy(static_cast<void*>(destination), source, size);
}

bool GfxDevice::IsRenderTargetSizeSupported(int width, int height) const
{
    const int maximum = GetGraphicsCaps().maxRenderTextureSize;
    return width <= maximum && height <= maximum;
}

TextureID GfxDevice::CreateTextureID()
{
    return s_TextureIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1;
}

// Registering an id again replaces its pointer. The ids -1 and -2 are reserved by the map and must
// not be registered.
void GfxDevice::RegisterNativeTexture(TextureID texture, void* nativeTexture, int)
{
    CreateTextureMap();
    (*s_TextureMap)[texture] = nativeTexture;
}

void GfxDevice::UnregisterNativeTexture(TextureID texture)
{
    if (s_TextureMap != nullptr)
        s_TextureMap->erase(texture);
}

// Creates nothing and reports tiles of 1 by 1, so a caller that divides by the tile size does not
// divide by zero.
void GfxDevice::CreateSparseTexture(TextureID, int, int, int, int, int, int& outTileWidth, int& outTileHeight)
{
    outTileWidth = 1;
    outTileHeight = 1;
}

void GfxDevice::ImmediateShape(float x, float y, float z, float size, int shape)
{
    m_Immediate->Shape(x, y, z, size, shape);
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    m_Immediate->Normal(x, y, z);
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    m_Immediate->Color(r, g, b, a);
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    m_Immediate->TexCoordAll(x, y, z);
}

void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    m_Immediate->TexCoord(unit, x, y, z);
}

void GfxDevice::ImmediateBegin(GfxPrimitiveType mode, const ChannelAssigns* channels)
{
    m_Immediate->Begin(mode, channels);
}

void GfxDevice::ImmediateEnd()
{
    m_Immediate->End();
}

void GfxDevice::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
}

// Runs the collected callbacks in the order the hook stored them, each between its own
// BeforePluginRender and AfterPluginRender. The count is cut to the size of the array, and a count
// of 0 or less runs nothing.
void GfxDevice::IssuePluginEvent(int eventID)
{
    const GfxDevicePluginHooks& hooks = GetGfxDevicePluginHooks();
    if (hooks.collectRenderEvents == nullptr)
        return;
    GfxPluginRenderEventFunc events[kMaxPluginRenderEvents];
    const int count = std::min(hooks.collectRenderEvents(events, kMaxPluginRenderEvents), kMaxPluginRenderEvents);
    for (int i = 0; i < count; ++i)
    {
        BeforePluginRender();
        events[i](eventID);
        AfterPluginRender();
    }
}

// Despite the name, the function runs on the calling thread, after the fence has been waited for.
// The argument is released even when there is no function, and without an argument the function is
// not called at all.
void GfxDevice::ExecuteAsync(GfxDeviceAsyncCommand::Func function, GfxDeviceAsyncCommand::Arg* argument,
    JobFence& fence)
{
    WaitForJobFence(fence);
    if (argument == nullptr)
        return;
    if (function != nullptr)
        function(argument);
    argument->Release();
}

// The calls before and after are made even for a null callback.
void GfxDevice::IssuePluginEventAndData(void (*callback)(void*), void* userData)
{
    BeforePluginRender();
    if (callback != nullptr)
        callback(userData);
    AfterPluginRender();
}

int GfxDevice::NextSerialNumber()
{
    return s_SerialNumber.fetch_add(1, std::memory_order_seq_cst) + 1;
}

void GfxDevice::AsyncResourceUpload(int timeSliceMS, int bufferBudgetMB)
{
    if (void (*process)(GfxDevice&, int, int) = GetGfxDeviceCreationHooks().processUploads)
        process(*this, timeSliceMS, bufferBudgetMB);
}

// Gives up one reference under the label for vertex data; ReleaseSharedTextureData does the same
// under the texture label.
void GfxDevice::ReleaseSharedMeshData(ThreadSharedObject* shared)
{
    if (shared != nullptr)
        shared->Release(kMemVertexData);
}

void GfxDevice::ReleaseSharedTextureData(ThreadSharedObject* shared)
{
    if (shared != nullptr)
        shared->Release(kMemTexture);
}

// Blocks until the fence has passed, doing the upload work on this thread meanwhile; the caller's
// first argument is unused and each round gets a slice of 2 ms. Without both hooks the loop could
// not make progress, so the answer is true at once.
bool GfxDevice::SyncAsyncResourceUpload(int, uint64_t fence, int bufferBudgetMB)
{
    const GfxDeviceCreationHooks& hooks = GetGfxDeviceCreationHooks();
    if (hooks.isUploadFencePassed == nullptr || hooks.processUploads == nullptr)
        return true;
    while (!hooks.isUploadFencePassed(fence))
        hooks.processUploads(*this, 2, bufferBudgetMB);
    return true;
}

// The fence is waited for even when there is no callback.
void GfxDevice::WaitFenceAndCall(void (*callback)(void*), void* userData, JobFence& fence)
{
    if (!fence.IsEmpty())
        WaitForJobFence(fence);
    if (callback != nullptr)
        callback(userData);
}

// Made on first use and kept until DestroyDynamicVBO or the destructor. CreateDynamicVBO must not
// answer null, because the result is dereferenced directly.
DynamicVBO& GfxDevice::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = CreateDynamicVBO();
    return *m_DynamicVBO;
}

// Gives a stream of identical 8-byte vertices, at least as many as asked for; kind 1 has its own
// buffer and other kinds share the first. A request for 100 vertices fills 128, or 1024 bytes, and
// later requests up to 128 reuse them. The buffer grows but does not shrink, and the source has a
// null buffer when none could be created.
VertexStreamSource GfxDevice::GetDefaultVertexBuffer(int kind, int vertexCount)
{
    const int slot = kind == 1 ? 1 : 0;
    const uint32_t wanted = uint32_t(std::max(vertexCount, 1));
    VertexBuffer*& buffer = m_DefaultVertexBuffers[slot];
    if (buffer == nullptr)
        buffer = CreateVertexBuffer();
    if (buffer == nullptr)
        return VertexStreamSource{nullptr, 8};
    if (uint32_t(m_DefaultVertexBufferCounts[slot]) < wanted)
    {
        const uint32_t count = NextPowerOfTwo(wanted);
        const uint32_t words[2] = {slot == 1 ? 0x00FF0000u : 0xFFFFFFFFu, slot == 1 ? 0x000000FFu : 0u};
        dynamic_array<uint32_t> data(kMemGfxDevice);
        data.resize_uninitialized(size_t(count) * 2);
        for (uint32_t i = 0; i < count; ++i)
        {
            data[size_t(i) * 2] = words[0];
            data[size_t(i) * 2 + 1] = words[1];
        }
        UpdateBuffer(buffer, 0, 0, size_t(count) * 8, data.data(), 0);
        m_DefaultVertexBufferCounts[slot] = int(count);
    }
    return VertexStreamSource{buffer, 8};
}

void CreateTextureMap()
{
    if (s_TextureMap != nullptr)
        return;
    s_TextureMap = KEMRA_NEW(TextureMap, kMemRenderer)();
    // dense_hash_map needs its empty key before the first insertion and its deleted key before the
    // first erase. The two must differ and can never be stored as ids.
    s_TextureMap->set_empty_key(-1);
    s_TextureMap->set_deleted_key(-2);
}

bool TextureMapExists()
{
    return s_TextureMap != nullptr;
}

void* FindNativeTexture(TextureID texture)
{
    // The two reserved keys are turned away first, because the map must not be asked for them.
    if (s_TextureMap == nullptr || texture == -1 || texture == -2)
        return nullptr;
    auto it = s_TextureMap->find(texture);
    return it != s_TextureMap->end() ? it->second : nullptr;
}

// Frees the table only, not the native textures its entries point to. With the pointer cleared,
// lookups answer null and the next registration starts a new map.
void DestroyTextureMap()
{
    KEMRA_DELETE(s_TextureMap, kMemRenderer);
    s_TextureMap = nullptr;
}

// Reads one stage's block, an int32 count followed by that many bindings, and answers the address
// just after it, so that calls can be chained over consecutive blocks. A count of 3 moves on by 4
// bytes plus three bindings; a count of 0 moves on by 4 bytes and sets nothing.
const uint8_t* ApplyPreparedTextures(const uint8_t* textures, GfxDevice& device, int shaderStage)
{
    int32_t count;
    // Copied bytewise, so the count needs no particular alignment in the stream.
    std::memcpy(&count, textures, sizeof(count));
    textures += sizeof(count);
    if (count > 0)
    {
        device.SetTextures(shaderStage, count, reinterpret_cast<const GfxTextureBinding*>(textures));
        textures += size_t(count) * sizeof(GfxTextureBinding);
    }
    return textures;
}

// A parameter counts as an array if it has more than one element or its name ends in "[0]", so a
// one-element array is still recognised. The length must be at least 4, leaving one character
// before the suffix: "a[0]" passes and "[0]" alone does not. `hasIndexSuffix` may be null, and it
// reports the suffix alone, whatever the array size.
bool IsArrayParamName(const char* name, int length, int arraySize, bool* hasIndexSuffix)
{
    const bool suffix = length >= 4 && std::memcmp(name + length - 3, "[0]", 3) == 0;
    if (hasIndexSuffix != nullptr)
        *hasIndexSuffix = suffix;
    return arraySize > 1 || suffix;
}
