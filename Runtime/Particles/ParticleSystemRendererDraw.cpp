/*
 * Turns a camera's list of visible particle renderers into geometry jobs and later draws what
 * those jobs wrote. PrepareRenderHook waits for the update jobs; PrepareGeometry then gives each
 * renderer with something to draw its own job record, works out vertex and index offsets,
 * schedules GeometryJob on the device and stores the returned chunk handle in the renderers.
 * RenderMultiple and Render end in DrawMeshes and DrawBillboards, which work from those stored
 * offsets, plans and handles and skip a renderer whose handle is no longer valid. Preparation must
 * therefore come before drawing, and a scheduled record belongs to its job, which frees it.
 */
#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/Rand.h"
#include "Runtime/Particles/UVModule.h"

// The main-thread half of particle drawing: one job record per visible
// renderer, one device scheduling call for all of them, and the draws from
// the chunk the jobs filled.

namespace
{
constexpr uint32_t kBillboardBytesPerParticle = 4 * ParticleSystemRenderer::kBillboardStride;

// Builds a record in the state GeometryJob relies on: null particles mean a quad-index job, and
// zeroed output pointers mean that there is no memory to write to. Placement new is used, so
// ReleaseJobData has to call the destructor itself before freeing the block.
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
    // Sizes are rounded up to 16 so that the next array starts aligned: 5 particles need 20 colour
    // bytes, which become 32, and the float sizes begin at byte 32. Colours come first, so their
    // address is also the block's, and ReleaseJobData frees all three arrays through temp.color.
    const size_t colorBytes = (sizeof(ColorRGBA32) * count + 15) & ~size_t(15);
    const size_t sizeBytes = (sizeof(float) * count + 15) & ~size_t(15);
    const size_t frameBytes = withFrames ? sizeof(float) * count : 0;
    uint8_t* block = static_cast<uint8_t*>(KEMRA_MALLOC_ALIGNED(kMemTempJobAlloc, colorBytes + sizeBytes + frameBytes, 16));
    temp.color = reinterpret_cast<ColorRGBA32*>(block);
    temp.size = reinterpret_cast<float*>(block + colorBytes);
    temp.frame = withFrames ? reinterpret_cast<float*>(block + colorBytes + sizeBytes) : nullptr;
    temp.count = count;
}

// Exact comparison: a tiny camera change counts as a new view, and a NaN element never matches, so
// in both cases the geometry is rebuilt.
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

// Describes the vertex that the billboard writers fill. The last channel starts at byte 36 and has
// four floats, so a vertex ends at byte 52. The offsets have to agree with ParticleBillboardVertex
// and kBillboardStride; a change to one needs the others.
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

// Picks a mesh from the seed alone, so PrepareMeshParticleDraw and the later WriteMeshParticles
// agree without storing the choice. The unit range is cut into equal parts with inclusive upper
// ends: with 3 meshes, x = 0.5 fails 1/3, passes 2/3 and gives mesh 1.
int MeshParticleDrawInfo::ChooseMesh(uint32_t randomSeed, int meshCount)
{
    if (meshCount <= 1)
        return 0;
    // x may be exactly 1.0: the last mesh takes it.
    const float x = RandomFromSeed(randomSeed + kMeshChoiceSalt);
    for (int m = 0; m < meshCount - 1; ++m)
        if (x <= float(m + 1) / float(meshCount))
            return m;
    return meshCount - 1;
}

// Gives back the mesh data references taken by PrepareMeshParticleDraw. Each pointer is cleared
// after its release, so a second call on the same plan does nothing.
void ParticleSystemRenderer::ReleaseMeshPlan(MeshParticleDrawInfo& plan)
{
    for (int m = 0; m < plan.meshCount; ++m)
        if (plan.meshes[m].data != nullptr)
        {
            plan.meshes[m].data->Release(kMemVertexData);
            plan.meshes[m].data = nullptr;
        }
}

// Decides, before any vertex exists, which meshes are used, how an output vertex is laid out and
// what each draw chunk holds. The totals size the device reservation, and the chunk ends steer
// both WriteMeshParticles and DrawMeshes, so all of them must count alike. When meshCount is not
// zero on return, the plan owns one reference per used mesh.
void ParticleSystemRenderer::PrepareMeshParticleDraw(const ParticleSystemRenderer& renderer, MeshParticleDrawInfo& plan,
    const ParticleArrays& particles, size_t particleCount)
{
    plan = MeshParticleDrawInfo();
    int k = 0;
    // Usable meshes form an unbroken run from slot 0: the first missing, empty or position-less
    // mesh ends the list, and later slots are ignored even when they are filled.
    for (; k < kMaxMeshes; ++k)
    {
        const Mesh* mesh = renderer.m_CachedMeshes[k];
        if (mesh == nullptr || mesh->GetVertexCount() == 0 || !mesh->GetVertexData().HasChannel(kShaderChannelVertex))
            break;
        // The triangle copy must still fit the mesh it came from.
        const dynamic_array<uint16_t>& indices = renderer.m_CachedMeshIndices[k];
        const uint32_t vertexCount = mesh->GetVertexCount();
        // An index at or past the vertex count would make one particle's triangles reach into the
        // next particle's vertices, so such a mesh ends the list too.
        bool inside = true;
        for (size_t t = 0; inside && t < indices.size(); ++t)
            inside = indices[t] < vertexCount;
        if (!inside)
            break;
    }
    plan.meshCount = uint16_t(k);
    if (k == 0)
    {
        plan.layout = VertexChannelsLayout();
        return;
    }

    int texCoordChannels = 0;
    for (int m = 0; m < k; ++m)
    {
        const Mesh& mesh = *renderer.m_CachedMeshes[m];
        MeshParticleDrawInfo::UsedMesh& used = plan.meshes[m];
        used.data = mesh.AcquireSharedMeshData();
        used.vertexCount = used.data->m_VertexData.GetVertexCount();
        used.indexCount = uint32_t(renderer.m_CachedMeshIndices[m].size());
        // A pointer into the renderer's own array, not a copy: that array must not be resized or
        // freed until the job has run.
        used.indices = renderer.m_CachedMeshIndices[m].data();
        for (int n = 0; n < 4; ++n)
        {
            const ChannelInfo& channel = used.data->m_VertexData.GetChannel(kShaderChannelTexCoord0 + n);
            used.texCoordDimension[n] = channel.dimension;
            // The shared layout takes the widest version of each texture coordinate: a two-float
            // mesh beside a three-float mesh gives three floats, and the writer pads the narrower
            // one with zero. The channel count is the highest used index plus one, so a mesh with
            // only channel 2 still gives 3 channels.
            plan.texCoordDimension[n] = std::max(plan.texCoordDimension[n], channel.dimension);
            if (channel.dimension != 0)
                texCoordChannels = std::max(texCoordChannels, n + 1);
        }
        plan.largestVertexCount = std::max(plan.largestVertexCount, used.vertexCount);
    }
    plan.texCoordChannels = uint32_t(texCoordChannels);

    // The plan's chunk entries are running ends, not sizes: vertex ends of 300 and 500 mean a
    // second chunk of 200 vertices. Only the local chunkVertices starts again with each chunk,
    // because the 16-bit indices count from the chunk's first vertex.
    uint32_t vertices = 0, indices = 0, chunkVertices = 0;
    bool full = false;
    const bool seeds = particles.randomSeed.size() >= particleCount;
    for (size_t i = 0; i < particleCount; ++i)
    {
        const int m = seeds ? MeshParticleDrawInfo::ChooseMesh(particles.randomSeed[i], k) : 0;
        const MeshParticleDrawInfo::UsedMesh& used = plan.meshes[m];
        // Particle i closes the chunk in front of it and becomes the first of the next, which is
        // why its own vertices are added after the cut. Using >= keeps a chunk of several
        // particles at kChunkVertexLimit - 1 vertices or fewer, the bound that WriteMeshParticles
        // tests as well.
        if (chunkVertices + used.vertexCount >= MeshParticleDrawInfo::kChunkVertexLimit)
        {
            plan.chunkParticle[plan.chunkCount] = uint32_t(i);
            plan.chunkVertices[plan.chunkCount] = vertices;
            plan.chunkIndices[plan.chunkCount] = indices;
            ++plan.chunkCount;
            chunkVertices = 0;
            // With the last slot used, the loop stops before particle i is counted. The totals
            // then cover only the particles in front of it, so neither the reservation nor the job
            // includes the rest.
            if (plan.chunkCount == MeshParticleDrawInfo::kMaxChunks)
            {
                full = true;
                break;
            }
        }
        chunkVertices += used.vertexCount;
        vertices += used.vertexCount;
        indices += used.indexCount;
    }
    if (!full)
    {
        plan.chunkParticle[plan.chunkCount] = uint32_t(particleCount);
        plan.chunkVertices[plan.chunkCount] = vertices;
        plan.chunkIndices[plan.chunkCount] = indices;
        ++plan.chunkCount;
    }
    else
        LogString("Mesh particle system has too many vertices - some particles will be ignored", 0, __FILE__, __LINE__,
            kLogModeWarning, renderer.GetInstanceID());

    const VertexData& first = plan.meshes[0].data->m_VertexData;
    // The first mesh alone decides whether normals and tangents are written. 130 is 128 + 2, the
    // two bits WriteMeshVertices tests, so tangents bring normals along; another mesh without such
    // a channel gets zeros. The 5 added below stands for position and colour, which are written
    // for every vertex.
    plan.normalTangentMask = first.HasChannel(kShaderChannelTangent) ? 130u
        : first.HasChannel(kShaderChannelNormal)                      ? 2u
                                                                      : 0u;
    plan.channelMask = plan.normalTangentMask | 5u;
    for (uint32_t n = 0; n < plan.texCoordChannels; ++n)
        plan.channelMask |= 1u << (kShaderChannelTexCoord0 + n);
    VertexChannelFormats formats = VertexChannelFormats::Default;
    for (int n = 0; n < 4; ++n)
    {
        formats.channels[kShaderChannelTexCoord0 + n].format = kChannelFormatFloat;
        formats.channels[kShaderChannelTexCoord0 + n].dimension = std::max<uint8_t>(plan.texCoordDimension[n], 1);
    }
    plan.layout = VertexChannelsLayout();
    plan.stride = uint16_t(BuildChannelLayoutFromMask(plan.channelMask, formats, plan.layout));
    plan.declaration = GetMeshVertexFormatManager().GetVertexFormat(plan.layout)->GetVertexDeclaration(plan.channelMask);
}

// Copies the values into the record, so a later change to these renderer fields does not reach a
// job already on its way.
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

// The wait comes first because everything after it reads particle counts and arrays that update
// jobs may still be writing. The class check guards the cast to Camera.
void ParticleSystemRenderer::PrepareRenderHook(BaseRenderer* const* renderers, int count, Object& camera)
{
    ParticleSystem::WaitForUpdateJobs();
    if (count <= 0 || camera.GetClassID() != Camera::kClassID)
        return;
    PrepareGeometry(renderers, count, static_cast<Camera&>(camera));
}

// Fills the part of the context that needs the camera, the transform or the modules. The inverse
// camera matrix, systemToCamera and the tile reciprocals are left to PrepareGeometryFrame in the
// job, which also converts the camera velocity from world to camera space.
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

    // The worker computes a size limit as A * z + B, with camera z negative in front. Perspective
    // uses A: a near width of 0.6, a maximum of 0.5 and a near plane at 0.3 give A = -1, so at z =
    // -10 a particle may be 10 wide. An orthographic view is equally wide at every depth and uses
    // B alone.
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
    // The lower bound of one tile is there for the later divisions by the tile counts. The top bit
    // of tilesY is masked off because PrepareGeometryFrame uses it as a marker.
    context.tilesX = uint16_t(sheet ? std::max(uv.m_TilesX, 1) : 1);
    context.tilesY = uint16_t(sheet ? std::max(uv.m_TilesY, 1) & 0x7FFF : 1);
    context.uniformRotation = false;
}

// Works in three steps: leave if this view's geometry is still there, build one job record per
// renderer with something to draw, then lay the records out in chunks and schedule them.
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
    // -1 means that no renderer with work has been seen. If it stays -1 there is no chunk to keep,
    // and the function goes on so that old handles and counts are reset.
    int32_t keptChunk = -1;
    for (ParticleSystemRenderer* renderer : list)
    {
        // A renderer with nothing to build this view keeps the others' chunk.
        const ParticleSystem* system = FindSystem(*renderer);
        if (system == nullptr || system->GetParticleCount() == 0 || renderer->m_RenderMode > kParticleRenderMesh)
            continue;
        if (renderer->m_RenderMode == kParticleRenderMesh &&
            (renderer->m_CachedMeshes[0] == nullptr || renderer->m_CachedMeshes[0]->GetVertexCount() == 0))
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
    dynamic_array<ParticleRenderJobData*> meshJobs(kMemTempAlloc), billboardJobs(kMemTempAlloc);
    dynamic_array<ParticleSystemRenderer*> meshGroup(kMemTempAlloc), billboardGroup(kMemTempAlloc);
    meshJobs.reserve(list.size());
    billboardJobs.reserve(list.size());
    meshGroup.reserve(list.size());
    billboardGroup.reserve(list.size());
    uint32_t largestCount = 0;
    for (ParticleSystemRenderer* renderer : list)
    {
        ParticleSystem* system = FindSystem(*renderer);
        // Handle and count are set before any continue, so a renderer that gets no job below
        // cannot be drawn from an older chunk.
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
        const bool meshMode = renderer->m_RenderMode == kParticleRenderMesh;
        if (meshMode)
        {
            renderer->m_MeshPlan = MeshParticleDrawInfo();
            const Mesh* first = renderer->m_CachedMeshes[0];
            if (first == nullptr || first->GetVertexCount() == 0)
                continue;
        }
        if (renderer->m_ParticleCount == 0)
            continue;

        ParticleRenderJobData* job = NewJobData();
        ParticleSystemParticles* particles = system->GetParticles();
        // Mesh particles turn about their own axis; the update jobs are done.
        if (meshMode && !particles->usesAxisOfRotation)
            particles->EnableAxisOfRotation();
        AllocateTempArrays(job->temp, renderer->m_ParticleCount, system->GetUVModule().GetEnabled());
        // The job needs its own reference, since the system may let go of its particles before the
        // worker is done with them; ReleaseJobData gives it back.
        particles->Retain();
        job->particles = particles;
        PrepareGeometryContext(*renderer, *system, camera, viewportWidth, job->context);
        renderer->FillSettings(job->settings);
        // Mesh vertices are written in system space, and DrawMeshes needs this matrix to place
        // them; billboard vertices are already in world space.
        renderer->m_WorldMatrix = job->context.systemMatrix;
        if (meshMode)
        {
            PrepareMeshParticleDraw(*renderer, job->meshPlan, *particles, renderer->m_ParticleCount);
            if (job->meshPlan.meshCount == 0 || job->meshPlan.GetTotalVertices() == 0)
            {
                ReleaseJobData(job);
                renderer->m_ParticleCount = 0;
                continue;
            }
            renderer->m_MeshPlan = job->meshPlan;
            // The job holds the references; the renderer keeps only the layout and the chunks.
            for (MeshParticleDrawInfo::UsedMesh& used : renderer->m_MeshPlan.meshes)
                used.data = nullptr;
            meshJobs.push_back(job);
            meshGroup.push_back(renderer);
        }
        else
        {
            billboardJobs.push_back(job);
            billboardGroup.push_back(renderer);
            largestCount = std::max(largestCount, renderer->m_ParticleCount);
        }
    }

    const bool nativeQuads = GetGraphicsCaps().hasNativeQuads;
    ParticleRenderJobData* indexJob = nullptr;
    if (largestCount > 0 && !nativeQuads)
    {
        indexJob = NewJobData();
        // A quad needs six indices, so 10 particles ask for 60. The cap bounds the list for larger
        // systems, which DrawBillboards splits into batches that reuse the same indices with
        // another base vertex.
        indexJob->indexCount = std::min<uint32_t>(6u * largestCount, uint32_t(kMaxQuadIndices));
    }
    if (meshJobs.empty() && billboardJobs.empty())
        return;

    // The device keeps one dynamic chunk at a time, so without native quads
    // both groups share one chunk (and one scheduling call): the quad
    // indices first, then the mesh particles, then the billboards. Offsets
    // follow the device's placement: each job's vertices start at the next
    // multiple of its stride.
    dynamic_array<GeometryJobTask> tasks(kMemTempAlloc);
    tasks.reserve(meshJobs.size() + billboardJobs.size() + 1);
    uint32_t runningVertexBytes = 0, runningIndices = 0;
    // Adds one task and predicts where the device will place its data. The rounding divides
    // because a stride need not be a power of two: with 100 bytes used and a stride of 52, (100 +
    // 51) / 52 * 52 gives 104. A task without vertices has stride 0 and leaves vertexOffset alone.
    // Index offsets are in bytes, two per 16-bit index.
    auto addTask = [&](uint32_t handle, ParticleRenderJobData* job, uint32_t stride, uint32_t vertices, uint32_t indices,
                       uint32_t& vertexOffset, uint32_t& indexOffset) {
        GeometryJobTask task = {};
        task.handle = handle;
        task.output = &job->output;
        task.data[0] = reinterpret_cast<uintptr_t>(job);
        task.data[2] = stride;
        task.data[3] = vertices;
        task.data[4] = indices;
        tasks.push_back(task);
        if (stride != 0)
        {
            vertexOffset = (runningVertexBytes + stride - 1) / stride * stride;
            runningVertexBytes = vertexOffset + stride * vertices;
        }
        indexOffset = 2 * runningIndices;
        runningIndices += indices;
    };
    auto schedule = [&](uint32_t handle, GfxPrimitiveType topology, uint32_t channelMask,
                        const dynamic_array<ParticleSystemRenderer*>& groupA,
                        const dynamic_array<ParticleSystemRenderer*>& groupB) {
        // From this call on the records belong to the jobs, which free them when done, so nothing
        // below may read through a job pointer. That is also why the channel mask is passed in by
        // value.
        device.ScheduleDynamicVBOGeometryJobs(&GeometryJob, tasks.data(), int(tasks.size()), topology, channelMask);
        const DynamicVBOChunkHandle chunk = device.GetGeometryJobChunk();
        for (ParticleSystemRenderer* renderer : groupA)
            renderer->m_ChunkHandle = chunk;
        for (ParticleSystemRenderer* renderer : groupB)
            renderer->m_ChunkHandle = chunk;
        device.EndGeometryJob(handle);
        tasks.clear();
        runningVertexBytes = 0;
        runningIndices = 0;
    };
    auto addMeshTasks = [&](uint32_t handle) {
        for (size_t i = 0; i < meshJobs.size(); ++i)
        {
            ParticleSystemRenderer& renderer = *meshGroup[i];
            const MeshParticleDrawInfo& plan = meshJobs[i]->meshPlan;
            addTask(handle, meshJobs[i], plan.stride, plan.GetTotalVertices(), plan.GetTotalIndices(),
                renderer.m_VertexOffset, renderer.m_IndexOffset);
        }
    };
    auto addIndexTask = [&](uint32_t handle) {
        uint32_t unusedVertex = 0, unusedIndex = 0;
        // As the first task of the shared chunk, the quad list lands at index offset 0, the value
        // that addBillboards stores and DrawBillboards assumes.
        if (indexJob != nullptr)
            addTask(handle, indexJob, 0, 0, indexJob->indexCount, unusedVertex, unusedIndex);
    };
    auto addBillboards = [&](uint32_t handle) {
        for (size_t i = 0; i < billboardJobs.size(); ++i)
        {
            ParticleSystemRenderer& renderer = *billboardGroup[i];
            uint32_t indexOffset = 0;
            addTask(handle, billboardJobs[i], kBillboardStride, 4u * renderer.m_ParticleCount, 0, renderer.m_VertexOffset,
                indexOffset);
            renderer.m_IndexOffset = 0;
        }
    };
    const dynamic_array<ParticleSystemRenderer*> none(kMemTempAlloc);
    if (!nativeQuads)
    {
        const uint32_t handle = device.GetGeometryJobHandles().Allocate();
        addIndexTask(handle);
        addMeshTasks(handle);
        addBillboards(handle);
        schedule(handle, kPrimitiveTriangles, meshJobs.empty() ? kBillboardChannelMask : meshJobs[0]->meshPlan.channelMask,
            meshGroup, billboardGroup);
    }
    else
    {
        // A scheduling call takes one topology, so with native quads the mesh triangles and the
        // billboard quads need a call each.
        if (!meshJobs.empty())
        {
            const uint32_t handle = device.GetGeometryJobHandles().Allocate();
            addMeshTasks(handle);
            schedule(handle, kPrimitiveTriangles, meshJobs[0]->meshPlan.channelMask, meshGroup, none);
        }
        if (!billboardJobs.empty())
        {
            const uint32_t handle = device.GetGeometryJobHandles().Allocate();
            addBillboards(handle);
            schedule(handle, kPrimitiveQuads, kBillboardChannelMask, billboardGroup, none);
        }
    }
    ParticleSystem::SetGeometryFence(device.GetFrameFence());
}

// Draws billboard renderers in list order and joins neighbours that share a chunk into one
// DrawChunk call. Mesh renderers and unknown modes are passed over. The world matrix is identity
// because the worker has already put the corners into world space.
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
    // Pending ranges must go out before the chunk or the per-object properties change, because a
    // draw uses the state set when it is issued. The declaration is fetched at the first real
    // draw, so a list that draws nothing never asks for it.
    auto flush = [&]() {
        if (!items.empty() && run.IsValid())
        {
            if (declaration == nullptr)
                declaration = BillboardDeclaration(device);
            vbo.DrawChunk(run, channels, kBillboardChannelMask, declaration, items.data(), int(items.size()), kBillboardStride);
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
        // Each batch reuses the quad indices from byte 0 and moves baseVertex instead. That
        // division is exact, because addTask placed the vertices at a multiple of the stride.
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

void ParticleSystemRenderer::DrawMeshes(
    ParticleSystemRenderer* const* renderers, int count, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    for (int i = 0; i < count; ++i)
    {
        ParticleSystemRenderer* renderer = renderers[i];
        if (renderer == nullptr || renderer->m_RenderMode != kParticleRenderMesh || renderer->m_ParticleCount == 0)
            continue;
        const MeshParticleDrawInfo& plan = renderer->m_MeshPlan;
        if (plan.meshCount == 0 || plan.stride == 0 || !vbo.IsChunkHandleValid(renderer->m_ChunkHandle))
            continue;
        device.SetWorldMatrixAndType(renderer->m_WorldMatrix, 0);
        if (renderer->m_CustomProperties != nullptr)
            device.SetPerObjectProperties(renderer->m_CustomProperties);
        // Each chunk is the difference between two running ends. With vertex ends 300 and 500, a
        // stride of 40 and an offset of 400 bytes, the base vertices are 10 and 310 and the second
        // chunk has 200 vertices.
        uint32_t previousVertices = 0, previousIndices = 0;
        for (int chunk = 0; chunk < plan.chunkCount; ++chunk)
        {
            DrawBuffersRange range;
            range.topology = kPrimitiveTriangles;
            range.baseVertex = (renderer->m_VertexOffset + previousVertices * plan.stride) / plan.stride;
            range.firstVertex = 0;
            range.vertexCount = plan.chunkVertices[chunk] - previousVertices;
            range.firstIndexByte = renderer->m_IndexOffset + 2 * previousIndices;
            range.indexCount = plan.chunkIndices[chunk] - previousIndices;
            // Updated ahead of the empty-chunk test, so a skipped chunk still moves the start of
            // the next.
            previousVertices = plan.chunkVertices[chunk];
            previousIndices = plan.chunkIndices[chunk];
            if (range.indexCount == 0)
                continue;
            vbo.DrawChunk(renderer->m_ChunkHandle, channels, plan.channelMask, plan.declaration, &range, 1, plan.stride);
        }
    }
}

// Both draw functions get the whole list and pick their own modes from it, so meshes are drawn
// before billboards whatever the order of the entries.
void ParticleSystemRenderer::RenderMultiple(const BatchEntry* entries, int count, bool, const ChannelAssigns& channels)
{
    dynamic_array<ParticleSystemRenderer*> list(kMemTempAlloc);
    list.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        if (entries[i].renderer != nullptr && entries[i].renderer->GetRendererType() == kRendererType)
            list.push_back(static_cast<ParticleSystemRenderer*>(entries[i].renderer));
    DrawMeshes(list.data(), int(list.size()), channels);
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
    DrawMeshes(&self, 1, channels);
    DrawBillboards(&self, 1, channels);
}
