/*
 * Records where a moving object has been and draws the path as a ribbon facing the camera.
 * UpdateTrail drops old points from a ring and adds new ones. PrepareTrails copies the live points
 * into one record per trail and schedules BuildTrailVertices, which writes the strips into a chunk
 * shared by the trails of that call. RenderMultiple draws from that chunk at the offset noted
 * during preparation, so preparation has to come first; Render does both for a single trail.
 */
#include "Runtime/Particles/TrailRenderer.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/GlobalCallbacks.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Core/TempAllocationHolder.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/Managers/TimeManager.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)

namespace
{
// Temporary arrays below this size live on the stack.
constexpr size_t kStackBytes = 2000;
constexpr float kAutodestructDelay = -100.0f;
constexpr uint8_t kFiveColorGradient = 1;
constexpr uint32_t kBytesPerPosition = 2 * TrailRenderer::kVertexStride;

void HandleTransformChanged(void* receiver, int, MessageData&)
{
    static_cast<TrailRenderer*>(receiver)->OnTransformChanged();
}

// `count` elements on the stack when they fit kStackBytes, else in TempAlloc.
template<class T>
class TemporaryArray
{
public:
    // The elements are not constructed, so write each before reading it. m_Data may point into the
    // object itself, so an instance must not be copied or moved.
    explicit TemporaryArray(size_t count)
    {
        m_Data = reinterpret_cast<T*>(m_Stack);
        if (count * sizeof(T) > sizeof(m_Stack))
        {
            m_Heap.Reset(KEMRA_MALLOC(kMemTempAlloc, count * sizeof(T)));
            m_Data = static_cast<T*>(m_Heap.Get());
        }
    }
    T& operator[](size_t index) { return m_Data[index]; }
    T* data() { return m_Data; }

private:
    alignas(16) unsigned char m_Stack[kStackBytes];
    TempAllocationHolder m_Heap;
    T* m_Data;
};

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
}

uint8_t LerpByte(uint8_t from, uint8_t to, int f)
{
    // f stops at 255, so the end value may not be reached: 255 to 0 at f = 255 gives 255 - 254 =
    // 1.
    return uint8_t(int(from) + (int(to) - int(from)) * f / 256);
}

// Needs t in [0, 1]. Scaling by 262143, one less than 4 × 65536, keeps k at most 3, so colors[k +
// 1] exists even at t = 1. For t = 0.5, v is 131071, k is 1 and f is 255, just short of colors[2].
ColorRGBA32 GradientColor(const ColorRGBA32* colors, float t)
{
    const int v = int(t * 262143.0f);
    const int k = v >> 16;
    const int f = (v >> 8) & 0xFF;
    const ColorRGBA32& a = colors[k];
    const ColorRGBA32& b = colors[k + 1];
    return ColorRGBA32(LerpByte(a.r, b.r, f), LerpByte(a.g, b.g, f), LerpByte(a.b, b.b, f), LerpByte(a.a, b.a, f));
}

// Position, colour and texture coordinate start at bytes 0, 12 and 16 and fill kVertexStride;
// memcpy lets out have any alignment.
void WriteVertex(uint8_t* out, const Vector3f& position, ColorRGBA32 color, float u, float v)
{
    const float values[3] = {position.x, position.y, position.z};
    std::memcpy(out, values, 12);
    std::memcpy(out + 12, &color, 4);
    const float uv[2] = {u, v};
    std::memcpy(out + 16, uv, 8);
}
}

TrailRenderer::TrailRenderer(MemoryLabel label)
    : Renderer(kRendererType, label), m_Points(label), m_Bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0))
{
    m_PreparedWorldToClip.SetIdentity();
}

TrailRenderer::~TrailRenderer()
{
    m_Points.clear_dealloc();
}

// The ring indices are cleared along with the storage they point into. m_Moved makes the next
// update record a first point.
void TrailRenderer::Reset()
{
    Super::Reset();
    m_Moved = true;
    m_Points.clear_dealloc();
    m_Newest = m_Oldest = m_Count = 0;
    for (int i = 0; i < 4; ++i)
        m_Colors.colors[i] = ColorRGBA32(255, 255, 255, 255);
    m_Colors.colors[4] = ColorRGBA32(255, 255, 255, 0);
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
}

void TrailRenderer::InitializeClass()
{
    MessageRegistry::RegisterMessageCallback(kClassID, kTransformChanged, &HandleTransformChanged,
        MessageIdentifier::kIntParameter);
    GlobalCallbacks::Get().cullingKind[kRendererType].Register(&TrailRenderer::PrepareTrails);
}

void TrailRenderer::CleanupClass()
{
    GlobalCallbacks::Get().cullingKind[kRendererType].Unregister(&TrailRenderer::PrepareTrails);
}

void TrailRenderer::OnTransformChanged()
{
    Renderer::OnTransformChanged();
    m_Moved = true;
}

void TrailRenderer::ExpirePoints(float now)
{
    // Points lie in age order, so the scan stops at the first one still alive. The count is tested
    // first because an empty ring may have no slot to read.
    while (m_Count > 0 && m_Points[size_t(m_Oldest)].time + m_Time < now)
    {
        m_Oldest = (m_Oldest + 1) % int(m_Points.size());
        --m_Count;
    }
}

// Keeps the live points contiguous from m_Oldest to m_Newest, wrapping at the array's end. An
// array without slots counts as full, so the first point takes the growing path.
void TrailRenderer::AddPoint(const Vector3f& position, float now)
{
    if (m_Count == int(m_Points.size()))
    {
        // Full: the ring grows by one, its points copied back in age order.
        dynamic_array<TrailPoint> ordered(kMemTempAlloc);
        // A copy is needed since the wrap changes with the size: with three slots and m_Oldest =
        // 1, slots 1, 2, 0 become 0, 1, 2 and the new point goes to 3.
        ordered.resize_uninitialized(size_t(m_Count));
        for (int i = 0; i < m_Count; ++i)
            ordered[size_t(i)] = m_Points[size_t((m_Oldest + i) % int(m_Points.size()))];
        m_Points.resize_uninitialized(m_Points.size() + 1);
        for (int i = 0; i < m_Count; ++i)
            m_Points[size_t(i)] = ordered[size_t(i)];
        m_Oldest = 0;
        m_Newest = m_Count;
    }
    else
        m_Newest = (m_Newest + 1) % int(m_Points.size());
    ++m_Count;
    m_Points[size_t(m_Newest)] = TrailPoint{position, now};
}

void TrailRenderer::UpdateTrail()
{
    // The qualified call reaches the base version; an unqualified one would come back here through
    // the override without end.
    Renderer::UpdateSceneMembership();
    const TimeManager* time = GetTimeManagerPtr();
    const float now = time != nullptr ? time->GetTime() : 0.0f;
    ExpirePoints(now);
    if (m_Moved)
    {
        const Transform* transform = GetTransformForRendering();
        const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
        // An empty trail takes a point at any distance. Otherwise squared lengths are compared,
        // which needs no square root.
        bool add = m_Count == 0;
        if (!add)
        {
            const Vector3f d = p - m_Points[size_t(m_Newest)].position;
            add = d.x * d.x + d.y * d.y + d.z * d.z > m_MinVertexDistance * m_MinVertexDistance;
        }
        if (add)
            AddPoint(p, now);
        // At least one point exists here, so m_Newest is valid. Half the wider width is added on
        // every axis because the ribbon turns with the camera: widths 1 and 3 give h = 1.5.
        const Vector3f q = m_Points[size_t(m_Newest)].position;
        const float h = 0.5f * (m_StartWidth > m_EndWidth ? m_StartWidth : m_EndWidth);
        m_Bounds.Encapsulate(q - Vector3f(h, h, h));
        m_Bounds.Encapsulate(q + Vector3f(h, h, h));
        MarkSceneNodeDirty();
    }
    if (m_Count < 2)
    {
        // m_Armed is set once the trail has had two points, so a new object that has not moved yet
        // is not destroyed for its short trail.
        if (m_Autodestruct && m_Armed && IsWorldPlaying())
            if (Kemra::GameObject* gameObject = GetGameObjectPtr())
                DestroyObjectDelayed(gameObject, kAutodestructDelay);
    }
    else
        m_Armed = true;
    // Requested even without movement, since points expire with time alone.
    SetInUpdateList(true);
    m_Moved = false;
}

void TrailRenderer::UpdateTransformInfo()
{
    const Transform* transform = GetTransformForRendering();
    if (transform != nullptr)
        m_TransformInfo.transformType = transform->CalculateLocalToWorldMatrix(m_TransformInfo.worldMatrix);
    m_TransformInfo.worldAABB = AABB(m_Bounds.GetCenter(), m_Bounds.GetExtent());
    if (transform != nullptr)
        InverseTransformAABB(m_TransformInfo.worldAABB, transform->GetPosition(), transform->GetRotation(),
            m_TransformInfo.localAABB);
    else
        m_TransformInfo.localAABB = m_TransformInfo.worldAABB;
}

TrailJobData* TrailRenderer::NewJobData(const Camera& camera) const
{
    if (m_Count < 2)
        return nullptr;
    const int positions = m_Count + 1;
    // One block holds the record and, right behind it, the positions that GetPositions finds.
    // BuildTrailVertices frees it.
    void* memory = KEMRA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(TrailJobData) + sizeof(Vector3f) * size_t(positions), 16);
    TrailJobData* data = new (memory) TrailJobData();
    std::memcpy(data->colors, m_Colors.colors, sizeof(data->colors));
    data->startWidth = m_StartWidth;
    data->endWidth = m_EndWidth;
    data->mode = kFiveColorGradient;
    data->worldToCamera = camera.GetWorldToCameraMatrix();
    data->cameraToWorld = camera.GetCameraToWorldMatrix();
    data->positionCount = positions;
    Vector3f* out = data->GetPositions();
    const Transform* transform = GetTransformForRendering();
    // The head is the object's present position, so the ribbon reaches it even before it has moved
    // far enough to record a point.
    out[0] = transform != nullptr ? transform->GetPosition() : m_Points[size_t(m_Newest)].position;
    const int size = int(m_Points.size());
    // Walks from newest to oldest; adding size keeps the index from going negative: newest 1, i =
    // 2 and size 4 give slot 3.
    for (int i = 0; i < m_Count; ++i)
        out[1 + i] = m_Points[size_t((m_Newest - i + size) % size)].position;
    return data;
}

void TrailRenderer::PrepareTrails(BaseRenderer* const* renderers, int count, Object& cameraObject)
{
    if (count <= 0 || cameraObject.GetClassID() != Camera::kClassID)
        return;
    const Camera& camera = static_cast<const Camera&>(cameraObject);
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    const Matrix4x4f& worldToClip = camera.GetWorldToClipMatrix();
    const uint32_t cullingMask = camera.GetCullingMask();
    TemporaryArray<GeometryJobTask> tasks{size_t(count)};
    TemporaryArray<TrailRenderer*> prepared{size_t(count)};
    int taskCount = 0;
    uint32_t handle = 0;
    uint32_t vertexBytes = 0;
    for (int i = 0; i < count; ++i)
    {
        if (renderers[i] == nullptr || renderers[i]->GetRendererType() != kRendererType)
            continue;
        TrailRenderer& trail = *static_cast<TrailRenderer*>(renderers[i]);
        // A strip is turned towards one camera, so a valid chunk is kept only while the matrix and
        // the culling mask match as well.
        if (vbo.IsChunkHandleValid(trail.m_Chunk) && trail.m_PreparedCullingMask == cullingMask &&
            SameMatrix(trail.m_PreparedWorldToClip, worldToClip))
            continue;
        TrailJobData* data = trail.NewJobData(camera);
        if (data == nullptr)
            continue;
        // Allocated with the first real task, so the early return below leaves no handle without
        // its EndGeometryJob.
        if (taskCount == 0)
            handle = device.GetGeometryJobHandles().Allocate();
        GeometryJobTask task = {};
        task.handle = handle;
        task.output = &data->output;
        task.data[0] = reinterpret_cast<uintptr_t>(data);
        task.data[2] = kVertexStride;
        task.data[3] = uint32_t(2 * data->positionCount);
        tasks[size_t(taskCount)] = task;
        prepared[size_t(taskCount)] = &trail;
        ++taskCount;
        // A byte offset within the shared chunk, counted in task order: trails of 3 and 5
        // positions start at 0 and 144.
        trail.m_VertexOffset = vertexBytes;
        vertexBytes += kBytesPerPosition * uint32_t(data->positionCount);
        trail.m_PreparedWorldToClip = worldToClip;
        trail.m_PreparedCullingMask = cullingMask;
    }
    if (taskCount == 0)
        return;
    device.ScheduleDynamicVBOGeometryJobs(&BuildTrailVertices, tasks.data(), taskCount, kPrimitiveTriangleStrip,
        kChannelMask);
    // The chunk is fetched only after scheduling, so a second pass hands it out. The jobs own the
    // records by now; do not touch them here.
    const DynamicVBOChunkHandle chunk = device.GetGeometryJobChunk();
    for (int i = 0; i < taskCount; ++i)
        prepared[size_t(i)]->m_Chunk = chunk;
    device.EndGeometryJob(handle);
}

void TrailRenderer::BuildTrailVertices(void* taskPointer)
{
    GeometryJobTask& task = *static_cast<GeometryJobTask*>(taskPointer);
    TrailJobData* data = reinterpret_cast<TrailJobData*>(task.data[0]);
    if (data->output.vertexData != nullptr)
        BuildTrailStrip(*data, static_cast<uint8_t*>(data->output.vertexData));
    // Runs even when nothing was mapped, or the record would leak. Placement new made the record,
    // so its destructor is called by hand.
    data->~TrailJobData();
    KEMRA_FREE(kMemTempJobAlloc, data);
}

void TrailRenderer::BuildTrailStrip(const TrailJobData& data, uint8_t* out)
{
    const int n = data.positionCount;
    const Vector3f* p = data.GetPositions();
    Vector3f d(0, 0, 0);
    for (int i = 0; i < n; ++i)
    {
        const float t = float(i) / float(n - 1);
        const Vector3f c = data.worldToCamera.MultiplyPoint3(p[i]);
        // The last position has no successor and keeps the direction of the segment before it.
        if (i + 1 < n)
            d = c - data.worldToCamera.MultiplyPoint3(p[i + 1]);
        // The cross product of the view ray c and the segment d gives the sideways direction; only
        // x and y are used, so both edges keep the depth of c. With c = (0, 0, -10) and d = (1, 0,
        // 0) it is (0, -10), normalized to (0, -1), and widths of 1 put the edges at y = 0.5 and
        // -0.5.
        float sx = c.y * d.z - c.z * d.y;
        float sy = c.z * d.x - c.x * d.z;
        const float lengthSquared = sx * sx + sy * sy;
        // Zero when two neighbours coincide or the segment lies along the view ray; both vertices
        // then fall on c instead of becoming NaN.
        if (lengthSquared != 0.0f)
        {
            const float length = std::sqrt(lengthSquared);
            sx /= length;
            sy /= length;
        }
        const float w = ((1.0f - t) * data.startWidth + t * data.endWidth) * 0.5f;
        const float ox = w * sx, oy = w * sy;
        const ColorRGBA32 color = GradientColor(data.colors, t);
        WriteVertex(out, data.cameraToWorld.MultiplyPoint3(Vector3f(c.x - ox, c.y - oy, c.z)), color, t, 1.0f);
        WriteVertex(out + kVertexStride, data.cameraToWorld.MultiplyPoint3(Vector3f(c.x + ox, c.y + oy, c.z)), color, t,
            0.0f);
        out += 2 * kVertexStride;
    }
}

void TrailRenderer::Render(int, const ChannelAssigns& channels)
{
    if (m_Count < 2)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(Matrix4x4f::Identity(), 0);
    if (Camera* camera = GetRenderManager().GetCurrentCamera())
    {
        // Prepares this one trail for the current camera; PrepareTrails leaves it alone if its
        // chunk still fits.
        BaseRenderer* self = this;
        GlobalCallbacks::Get().cullingKind[kRendererType].Invoke(&self, 1, *camera);
    }
    BatchEntry entry = {};
    entry.renderer = this;
    RenderMultiple(&entry, 1, false, channels);
}

void TrailRenderer::RenderMultiple(const BatchEntry* entries, int count, bool, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    device.SetWorldMatrixAndType(Matrix4x4f::Identity(), 0);
    VertexDeclaration* declaration = nullptr;
    TemporaryArray<DrawBuffersRange> ranges{size_t(count)};
    int rangeCount = 0;
    DynamicVBOChunkHandle run;
    // Trails prepared at different times hold different chunks: each group
    // of one chunk draws from its own.
    const auto flush = [&]() {
        if (rangeCount > 0)
        {
            if (declaration == nullptr)
                declaration = GetMeshVertexFormatManager()
                                  .GetFormatForChannelMask(kChannelMask)
                                  ->GetVertexDeclaration(channels.GetSourceMap());
            vbo.DrawChunk(run, channels, kChannelMask, declaration, ranges.data(), rangeCount, kVertexStride);
        }
        rangeCount = 0;
    };
    for (int i = 0; i < count; ++i)
    {
        BaseRenderer* renderer = entries[i].renderer;
        if (renderer == nullptr || renderer->GetRendererType() != kRendererType)
            continue;
        TrailRenderer& trail = *static_cast<TrailRenderer*>(renderer);
        if (trail.m_Count < 2 || !vbo.IsChunkHandleValid(trail.m_Chunk))
            continue;
        if (trail.m_Chunk.id != run.id)
        {
            flush();
            run = trail.m_Chunk;
        }
        if (trail.GetCustomProperties() != nullptr)
        {
            // What has been gathered is drawn first, so that the new properties do not apply to
            // it.
            flush();
            device.SetPerObjectProperties(trail.GetCustomProperties());
        }
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangleStrip;
        // Offsets are multiples of the stride, so the division is exact: byte 144 is vertex 6.
        range.firstVertex = trail.m_VertexOffset / kVertexStride;
        range.vertexCount = uint32_t(2 * trail.m_Count);
        ranges[size_t(rangeCount++)] = range;
    }
    // Draws the last group, which no later change of chunk would flush.
    flush();
}
