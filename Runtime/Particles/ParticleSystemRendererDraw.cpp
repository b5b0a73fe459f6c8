#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/UVModule.h"

// The main-thread half of particle drawing: one job record per visible
// renderer, one device scheduling call for all of them, and the draws from
// the chunk the jobs filled.

namespace
{
constexpr uint32_t kBillboardBytesPerParticle = 4 * ParticleSystemRenderer::kBillboardStride;

ParticleRenderJobData* NewJobData()
{
    void* memory = KEMRA_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ParticleRenderJobData), 16);
    ParticleRenderJobData* job = new (memory) ParticleRenderJobData;
    std::memset(&job->output, 0, sizeof(job->output));
    job->indexCount = 0;
    job->particles = nullptr;
    job->temp = ParticleTempArrays();
    return job;
}

// Colour, size and, with the texture-sheet module, frame: one block.
void AllocateTempArrays(ParticleTempArrays& temp, size_t count, bool withFrames)
{
    const size_t colorBytes = (sizeof(ColorRGBA32) * count + 15) & ~size_t(15);
    const size_t sizeBytes = (sizeof(float) * count + 15) & ~size_t(15);
    const size_t frameBytes = withFrames ? sizeof(float) * count : 0;
    uint8_t* block = static_cast<uint8_t*>(KEMRA_MALLOC_ALIGNED(kMemTempJobAlloc, colorBytes + sizeBytes + frameBytes, 16));
    temp.color = reinterpret_cast<ColorRGBA32*>(block);
    temp.size = reinterpret_cast<float*>(block + colorBytes);
    temp.frame = withFrames ? reinterpret_cast<float*>(block + colorBytes + sizeBytes) : nullptr;
    temp.count = count;
}

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

ParticleSystem* FindSystem(const ParticleSystemRenderer& renderer)
{
    Kemra::GameObject* gameObject = renderer.GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<ParticleSystem*>(gameObject->QueryComponentByExactClassID(ParticleSystem::kClassID));
}

VertexDeclaration* BillboardDeclaration(GfxDevice& device)
{
    VertexChannelsLayout layout;
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelNormal] = ChannelInfo{0, 12, kChannelFormatFloat, 3};
    layout.channels[kShaderChannelColor] = ChannelInfo{0, 24, kChannelFormatColor, 4};
    layout.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 28, kChannelFormatFloat, 2};
    layout.channels[kShaderChannelTangent] = ChannelInfo{0, 36, kChannelFormatFloat, 4};
    return device.GetVertexDeclaration(layout);
}
}

void ParticleSystemRenderer::FillSettings(ParticleRendererSettings& settings) const
{
    settings = ParticleRendererSettings();
    settings.present = true;
    settings.renderMode = m_RenderMode;
    settings.sortMode = m_SortMode;
    settings.minParticleSize = m_MinParticleSize;
    settings.maxParticleSize = m_MaxParticleSize;
    settings.cameraVelocityScale = m_CameraVelocityScale;
    settings.velocityScale = m_VelocityScale;
    settings.lengthScale = m_LengthScale;
    settings.sortingFudge = m_SortingFudge;
    settings.normalDirection = m_NormalDirection;
    settings.renderAlignment = m_RenderAlignment;
    settings.meshScale = m_MaxMeshExtent;
    settings.pivotOffset = m_Pivot;
}

void ParticleSystemRenderer::PrepareRenderHook(BaseRenderer* const* renderers, int count, Object& camera)
{
    ParticleSystem::WaitForUpdateJobs();
    if (count <= 0 || camera.GetClassID() != Camera::kClassID)
        return;
    PrepareGeometry(renderers, count, static_cast<Camera&>(camera));
}

void ParticleSystemRenderer::PrepareGeometryContext(ParticleSystemRenderer& renderer, ParticleSystem& system,
    Camera& camera, float viewportWidth, ParticleGeometryContext& context)
{
    const ParticleSystemPlaybackState& state = system.GetState();
    context.worldToCamera = camera.GetWorldToCameraMatrix();
    if (system.GetSettings().moveWithTransform)
        context.systemMatrix = state.localToWorld;
    else
        context.systemMatrix.SetIdentity();
    context.localAlignment.SetIdentity();
    if (Kemra::GameObject* gameObject = system.GetGameObjectPtr())
        if (Transform* transform = gameObject->GetTransformComponent())
            context.localAlignment.SetTR(Vector3f(0.0f, 0.0f, 0.0f), transform->GetRotation());

    const float minW = viewportWidth * renderer.m_MinParticleSize;
    const float maxW = viewportWidth * renderer.m_MaxParticleSize;
    context.sizeClampAMin = context.sizeClampAMax = 0.0f;
    context.sizeClampBMin = context.sizeClampBMax = 0.0f;
    if (camera.GetOrthographic())
    {
        context.sizeClampBMin = minW;
        context.sizeClampBMax = maxW;
    }
    else
    {
        const float nearPlane = camera.GetNear();
        context.sizeClampAMin = -minW / nearPlane;
        context.sizeClampAMax = -maxW / nearPlane;
    }
    context.cameraVelocity = camera.GetVelocity();
    context.systemScale = state.emitterScale;
    const UVModule& uv = system.GetUVModule();
    const bool sheet = uv.GetEnabled();
    context.tilesX = uint16_t(sheet ? std::max(uv.m_TilesX, 1) : 1);
    context.tilesY = uint16_t(sheet ? std::max(uv.m_TilesY, 1) & 0x7FFF : 1);
    context.uniformRotation = false;
}

void ParticleSystemRenderer::PrepareGeometry(BaseRenderer* const* renderers, int count, Camera& camera)
{
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    const Matrix4x4f worldToClip = camera.GetWorldToClipMatrix();
    const uint32_t cullingMask = camera.GetCullingMask();

    dynamic_array<ParticleSystemRenderer*> list(kMemTempAlloc);
    list.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        if (renderers[i] != nullptr && renderers[i]->GetRendererType() == kRendererType)
            list.push_back(static_cast<ParticleSystemRenderer*>(renderers[i]));

    // The geometry of this camera view already exists when every renderer
    // kept its chunk, matrix and mask; the draw takes one chunk per run, so a
    // list that mixes a kept chunk with new work is built again as a whole.
    bool allKept = true;
    int32_t keptChunk = -1;
    for (ParticleSystemRenderer* renderer : list)
    {
        // A renderer with nothing to build this view keeps the others' chunk.
        const ParticleSystem* system = FindSystem(*renderer);
        if (system == nullptr || system->GetParticleCount() == 0 || renderer->m_RenderMode >= kParticleRenderMesh)
            continue;
        const bool kept = vbo.IsChunkHandleValid(renderer->m_ChunkHandle) &&
            renderer->m_PreparedCullingMask == cullingMask && SameMatrix(renderer->m_PreparedWorldToClip, worldToClip);
        if (!kept || (keptChunk != -1 && keptChunk != renderer->m_ChunkHandle.id))
        {
            allKept = false;
            break;
        }
        keptChunk = renderer->m_ChunkHandle.id;
    }
    if (allKept && keptChunk != -1)
        return;

    const float viewportWidth = camera.GetViewportWorldWidthAtNear();
    const uint32_t billboardHandle = device.GetGeometryJobHandles().Allocate();
    dynamic_array<GeometryJobTask> tasks(kMemTempAlloc);
    tasks.reserve(list.size() + 1);
    dynamic_array<ParticleSystemRenderer*> group(kMemTempAlloc);
    group.reserve(list.size());
    uint32_t runningOffset = 0;
    uint32_t largestCount = 0;
    for (ParticleSystemRenderer* renderer : list)
    {
        ParticleSystem* system = FindSystem(*renderer);
        renderer->m_ChunkHandle.Reset();
        renderer->m_ParticleCount = system != nullptr ? uint32_t(system->GetParticleCount()) : 0;
        renderer->m_PreparedWorldToClip = worldToClip;
        renderer->m_PreparedCullingMask = cullingMask;
        if (renderer->m_RenderMode > kParticleRenderMesh)
        {
            // No job writes vertices for an unknown mode: nothing is reserved or drawn.
            if (!renderer->m_WarnedRenderMode)
            {
                renderer->m_WarnedRenderMode = true;
                LogStringOnce("Particle system renderer has an unknown render mode and draws nothing", kLogModeWarning,
                    renderer->GetInstanceID());
            }
            renderer->m_ParticleCount = 0;
        }
        // Mesh particles need the mesh caches, which this build does not keep.
        if (renderer->m_RenderMode == kParticleRenderMesh)
            renderer->m_ParticleCount = 0;
        if (renderer->m_ParticleCount == 0)
            continue;

        ParticleRenderJobData* job = NewJobData();
        ParticleSystemParticles* particles = system->GetParticles();
        AllocateTempArrays(job->temp, renderer->m_ParticleCount, system->GetUVModule().GetEnabled());
        particles->Retain();
        job->particles = particles;
        PrepareGeometryContext(*renderer, *system, camera, viewportWidth, job->context);
        renderer->FillSettings(job->settings);

        GeometryJobTask task = {};
        task.handle = billboardHandle;
        task.output = &job->output;
        task.data[0] = reinterpret_cast<uintptr_t>(job);
        task.data[2] = kBillboardStride;
        task.data[3] = 4u * renderer->m_ParticleCount;
        task.data[4] = 0;
        tasks.push_back(task);
        group.push_back(renderer);
        renderer->m_VertexOffset = runningOffset;
        renderer->m_IndexOffset = 0;
        runningOffset += kBillboardBytesPerParticle * renderer->m_ParticleCount;
        largestCount = std::max(largestCount, renderer->m_ParticleCount);
    }

    const bool nativeQuads = GetGraphicsCaps().hasNativeQuads;
    if (largestCount > 0 && !nativeQuads)
    {
        ParticleRenderJobData* job = NewJobData();
        job->indexCount = std::min<uint32_t>(6u * largestCount, uint32_t(kMaxQuadIndices));
        GeometryJobTask task = {};
        task.handle = billboardHandle;
        task.output = &job->output;
        task.data[0] = reinterpret_cast<uintptr_t>(job);
        task.data[4] = job->indexCount;
        tasks.push_back(task);
    }

    if (tasks.empty())
    {
        device.GetGeometryJobHandles().Free(billboardHandle);
        return;
    }
    device.ScheduleDynamicVBOGeometryJobs(&GeometryJob, tasks.data(), int(tasks.size()),
        nativeQuads ? kPrimitiveQuads : kPrimitiveTriangles, kBillboardChannelMask);
    const DynamicVBOChunkHandle chunk = device.GetGeometryJobChunk();
    for (ParticleSystemRenderer* renderer : group)
        renderer->m_ChunkHandle = chunk;
    device.EndGeometryJob(billboardHandle);
    ParticleSystem::SetGeometryFence(device.GetFrameFence());
}

void ParticleSystemRenderer::DrawBillboards(
    ParticleSystemRenderer* const* renderers, int count, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    device.SetWorldMatrixAndType(Matrix4x4f::Identity(), 0);
    VertexDeclaration* declaration = nullptr;
    dynamic_array<DrawBuffersRange> items(kMemTempAlloc);
    items.reserve(size_t(count) * 2);
    DynamicVBOChunkHandle run;
    auto flush = [&]() {
        if (!items.empty() && run.IsValid())
        {
            if (declaration == nullptr)
                declaration = BillboardDeclaration(device);
            vbo.DrawChunk(run, channels, kBillboardChannelMask, declaration, items.data(), int(items.size()));
        }
        items.clear();
    };
    for (int i = 0; i < count; ++i)
    {
        ParticleSystemRenderer* renderer = renderers[i];
        if (renderer == nullptr || renderer->m_RenderMode >= kParticleRenderMesh || renderer->m_ParticleCount == 0)
            continue;
        // A renderer whose chunk is gone (another view's geometry, or no memory) draws nothing.
        if (!vbo.IsChunkHandleValid(renderer->m_ChunkHandle))
            continue;
        if (renderer->m_ChunkHandle.id != run.id)
        {
            flush();
            run = renderer->m_ChunkHandle;
        }
        if (renderer->m_CustomProperties != nullptr)
        {
            flush();
            device.SetPerObjectProperties(renderer->m_CustomProperties);
        }
        uint32_t vertexByte = renderer->m_VertexOffset;
        for (uint32_t first = 0; first < renderer->m_ParticleCount; first += kMaxParticlesPerBatch)
        {
            const uint32_t batch = std::min<uint32_t>(renderer->m_ParticleCount - first, kMaxParticlesPerBatch);
            DrawBuffersRange range;
            range.topology = kPrimitiveTriangles;
            range.firstIndexByte = 0;
            range.indexCount = 6 * batch;
            range.baseVertex = vertexByte / kBillboardStride;
            range.firstVertex = 0;
            range.vertexCount = 4 * batch;
            items.push_back(range);
            vertexByte += kBillboardBytesPerParticle * batch;
        }
    }
    flush();
}

void ParticleSystemRenderer::RenderMultiple(const BatchEntry* entries, int count, bool, const ChannelAssigns& channels)
{
    dynamic_array<ParticleSystemRenderer*> list(kMemTempAlloc);
    list.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        if (entries[i].renderer != nullptr && entries[i].renderer->GetRendererType() == kRendererType)
            list.push_back(static_cast<ParticleSystemRenderer*>(entries[i].renderer));
    DrawBillboards(list.data(), int(list.size()), channels);
}

void ParticleSystemRenderer::Render(int, const ChannelAssigns& channels)
{
    // Drawn outside a camera's culling (one node): the hook builds what this
    // camera view lacks, and keeps what it has.
    if (Camera* camera = GetRenderManager().GetCurrentCamera())
    {
        BaseRenderer* self = this;
        PrepareRenderHook(&self, 1, *camera);
    }
    ParticleSystemRenderer* self = this;
    DrawBillboards(&self, 1, channels);
}
