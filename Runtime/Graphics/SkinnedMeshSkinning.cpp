/*
 * Turns skinned renderers into deformation records and runs them on the GPU, as geometry jobs or
 * directly on the calling thread. The frame pass walks the skin list, prepares a record for each
 * matching renderer, then submits them all; cloth renderers are instead deformed at once and their
 * vertices handed to the cloth. PrepareSkin picks the path and sizes the buffers, and SubmitSkin
 * consumes its record, so preparation has to come first. A renderer carries state between calls in
 * its vertex buffer, CPU vertex array and geometry job handle. UploadClothVertices then copies the
 * CPU array of cloth renderers into their vertex buffers.
 */
#include <cstring>

#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/SkinnedMeshRenderer.h"
#include "Runtime/Mesh/MeshVertexFormat.h"
#include "Runtime/Mesh/SkinMeshInfo.h"

// The per-frame skinning of the renderers in the skin list, the immediate
// skin of a renderer drawn before its job exists, the particle shape's
// context and the cloth's entries.

namespace
{
constexpr float kBlendWeightEpsilon = 0.0001f;
constexpr size_t kStackInstructionBytes = 1999;
constexpr int kBufferUsageDynamic = 1;
constexpr int kBufferUsageGPUOutput = 3;
// Channel flags of a GPU skinning request.
constexpr uint32_t kGPUSkinPositions = 0x01;
constexpr uint32_t kGPUSkinNormals = 0x02;
constexpr uint32_t kGPUSkinTangents = 0x80;
// PrepareSkin tests stream 0 against the inverse of this mask. A stream of position, normal and
// colour leaves the colour bit set, so that mesh is skinned on the CPU.
constexpr uint32_t kSkinnedChannelsMask =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);

// The number of weights worth applying: trailing weights at or below the
// threshold are dropped.
int ActiveWeightCount(const dynamic_array<float>& weights, uint32_t channelCount)
{
    // The scan runs from the end, so a small weight in the middle stays counted and indices still
    // match the blend-shape channels. Weights {0.5, 0, 0.3, 0} with four channels give 3. The
    // minimum ignores weights beyond the mesh's channels and stops reads past a shorter weight
    // array.
    const size_t n = std::min(weights.size(), size_t(channelCount));
    for (size_t i = n; i > 0; --i)
        if (weights[i - 1] > kBlendWeightEpsilon)
            return int(i);
    return 0;
}

bool HasChannel(const VertexData& data, int channel)
{
    return data.GetChannel(channel).dimension != 0;
}

void FillVertexLayout(SkinMeshInfo& info, const Mesh& mesh)
{
    const VertexData& data = mesh.GetVertexData();
    const StreamInfo& stream = data.GetStream(0);
    // With no CPU-side vertex data the input pointer stays null instead of becoming a bare offset.
    // Output keeps the input's stride and channel offsets, which lets the skinned buffer stand in
    // for the mesh's stream 0.
    info.inVertices = data.GetDataPtr() != nullptr ? data.GetDataPtr() + stream.offset : nullptr;
    info.inStride = info.outStride = stream.stride;
    info.hasNormals = HasChannel(data, kShaderChannelNormal) ? 1 : 0;
    info.normalOffset = data.GetChannel(kShaderChannelNormal).offset;
    info.hasTangents = HasChannel(data, kShaderChannelTangent) ? 1 : 0;
    info.tangentOffset = data.GetChannel(kShaderChannelTangent).offset;
}
} // namespace

int SkinnedMeshRenderer::GetStackInstructionLimit()
{
    // The 15 bytes match the slack added to the size in UpdateAllSkinnedMeshes. That leaves 1984
    // bytes for tasks, and the two calculations have to change together.
    return int((kStackInstructionBytes - 15) / sizeof(GeometryJobTask));
}

void SkinnedMeshRenderer::EnsureSkinnedVertexBuffer(GfxDevice& device, bool gpu, size_t size)
{
    if (m_SkinnedVertexBuffer == nullptr)
        m_SkinnedVertexBuffer = device.CreateVertexBuffer();
    if (m_SkinnedVertexBuffer == nullptr)
        return;
    // The usage depends on the path, so a renderer that switches between CPU and GPU skinning has
    // its buffer respecified even at an unchanged size. No data is supplied here; the skinning
    // fills the buffer later.
    const int usage = gpu ? kBufferUsageGPUOutput : kBufferUsageDynamic;
    if (m_SkinnedVertexBuffer->mode != usage || m_SkinnedVertexBuffer->size != size)
        device.UpdateBuffer(m_SkinnedVertexBuffer, usage, 0, size, nullptr, 0);
}

SkinMeshInfo* SkinnedMeshRenderer::PrepareSkin(SkinnedMeshRenderer& renderer, int flags)
{
    // Cleared before the early returns, so a renderer that cannot be prepared does not keep its
    // request pending either.
    renderer.m_NeedsSkinning = 0;
    Mesh* mesh = renderer.m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return nullptr;
    int bones = int(mesh->GetBindPose().size());
    const int weights = ActiveWeightCount(renderer.m_BlendShapeWeights, renderer.m_BlendShapeCount);
    bool boneSkinning = false;
    if (bones >= 1)
    {
        // Influences index the matrix array, which holds one entry per bind pose. An index outside
        // it would read past the array, so the whole renderer is given up, not just the vertex
        // concerned.
        if (!mesh->IsBoneIndexRangeValid(bones))
        {
            LogString("Bone influences do not match bones.", 0, __FILE__, __LINE__, kLogModeError,
                renderer.GetInstanceID());
            return nullptr;
        }
        if (!mesh->GetSkin().empty())
        {
            // Neither explicit bones nor skeleton indices are present, so an animator is tried as
            // the source. If binding yields no indices, this is no error: the mesh continues
            // without bone skinning and may still apply blend shapes.
            if (renderer.m_Bones.empty() && renderer.m_SkeletonIndices.empty())
                renderer.BindAnimator();
            boneSkinning = !renderer.m_Bones.empty() || !renderer.m_SkeletonIndices.empty();
        }
    }
    if (!boneSkinning)
        bones = 0;
    // The GPU program reads and writes position, normal and tangent alone.
    const bool packedStream = (mesh->GetVertexData().GetStream(0).channelMask & ~kSkinnedChannelsMask) == 0;
    // Every condition has to hold. One active blend weight is enough to send the renderer to the
    // CPU, as is a caller that omits kSkinAllowGPU.
    const bool gpu = boneSkinning && (flags & kSkinAllowGPU) && weights == 0 && packedStream &&
        renderer.CanUseGPUSkinning();
    const bool copyWeights = boneSkinning ? (weights > 0 && !gpu) : renderer.m_BlendShapeCount != 0;
    const int weightCount = copyWeights ? weights : 0;

    renderer.m_SkinnedChannels = mesh->GetAvailableChannels();
    // The record is sized from the final counts, so the choice of path has to precede it. From
    // here on each failing exit must delete it, since the caller receives only null.
    SkinMeshInfo* info = AllocateSkinMeshInfo(bones, weightCount);
    info->boneCount = bones;
    info->blendWeightCount = weightCount;
    info->vertexCount = int(mesh->GetVertexCount());
    info->skinOnGPU = gpu ? 1 : 0;
    if (boneSkinning)
    {
        info->bonesPerVertex = renderer.GetBonesPerVertex();
        info->influences = mesh->GetSkinInfluence(info->bonesPerVertex);
        Transform* root = renderer.GetRootBone();
        // The matrices are made relative to the root bone, with its scale left out of the inverse.
        // Without a root bone identity is used.
        const Matrix4x4f worldToRoot = root != nullptr ? root->GetWorldToLocalMatrixNoScale() : Matrix4x4f::Identity();
        if (!renderer.GetSkinningMatrices(worldToRoot, info->boneMatrices, bones))
        {
            DeleteSkinMeshInfo(info);
            return nullptr;
        }
    }
    else if (renderer.m_Cloth != nullptr && info->boneMatrices != nullptr)
    {
        Transform* root = renderer.GetRootBone();
        info->boneMatrices[0].SetFrom3x3Axes(root != nullptr ? root->GetWorldRotationAndScale() : Matrix3x3f::Identity());
    }
    else
        info->boneMatrices = nullptr;
    if (copyWeights && weightCount > 0)
    {
        // The weights are copied into the record, so later changes to the renderer's weights do
        // not reach a job in flight. The blend shapes are only pointed to and stay the mesh's.
        std::memcpy(info->blendWeights, renderer.m_BlendShapeWeights.data(), sizeof(float) * size_t(weightCount));
        info->blendShapes = &mesh->GetBlendShapeData();
    }
    FillVertexLayout(*info, *mesh);
    // The size is vertices times stride: 1000 vertices of 40 bytes need 40000 bytes. SkinForCloth
    // skips this step because it only feeds the cloth.
    if (!(flags & kSkinKeepDeviceBuffer))
        renderer.EnsureSkinnedVertexBuffer(
            GetGfxDevice(), gpu, size_t(info->vertexCount) * size_t(info->inStride));
    if (!gpu && (flags & kSkinCPUOutput))
    {
        // The output lies in the renderer's own array, so the record does not own it, and the next
        // resize may invalidate the pointer.
        renderer.m_CPUSkinnedVertices.resize_uninitialized(size_t(info->outStride) * size_t(info->vertexCount));
        info->outVertices = renderer.m_CPUSkinnedVertices.data();
    }
    return info;
}

SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinWithGPUBuffer(SkinnedMeshRenderer& renderer, int flags)
{
    // The influence buffer is fetched for the same bones-per-vertex count PrepareSkin stored, so
    // that the buffer and the count given to SkinOnGPU agree.
    SkinMeshInfo* info = PrepareSkin(renderer, flags);
    if (info != nullptr && info->skinOnGPU)
        info->gpuInfluenceBuffer = renderer.m_CachedMesh->GetBoneInfluenceBuffer(info->bonesPerVertex);
    return info;
}

// Builds bone matrices relative to the caller's matrix instead of the root bone, and fills in no
// vertex layout or output. The returned record passes to the caller; null means there is nothing
// to skin with.
SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinningContext(SkinnedMeshRenderer& renderer, const Matrix4x4f& matrix)
{
    Mesh* mesh = renderer.m_CachedMesh;
    if (mesh == nullptr || mesh->GetBindPose().empty() || mesh->GetSkin().empty())
        return nullptr;
    if (renderer.m_Bones.empty() && renderer.m_SkeletonIndices.empty())
    {
        renderer.BindAnimator();
        if (renderer.m_SkeletonIndices.empty())
            return nullptr;
    }
    const int bones = int(mesh->GetBindPose().size());
    if (!mesh->IsBoneIndexRangeValid(bones))
        return nullptr;
    SkinMeshInfo* info = AllocateSkinMeshInfo(bones, 0);
    info->boneCount = bones;
    info->blendWeightCount = ActiveWeightCount(renderer.m_BlendShapeWeights, renderer.m_BlendShapeCount);
    info->vertexCount = int(mesh->GetVertexCount());
    info->bonesPerVertex = renderer.GetBonesPerVertex();
    info->influences = mesh->GetSkinInfluence(info->bonesPerVertex);
    renderer.GetSkinningMatrices(matrix, info->boneMatrices, bones);
    return info;
}

void SkinnedMeshRenderer::FinishGeometryJob(SkinnedMeshRenderer& renderer)
{
    // Handle zero means no job is outstanding. Resetting it below makes repeated calls harmless
    // until SubmitSkin allocates the next handle.
    if (renderer.m_GeometryJobHandle == 0)
        return;
    GetGfxDevice().EndGeometryJob(renderer.m_GeometryJobHandle);
    renderer.m_GeometryJobHandle = 0;
}

void SkinnedMeshRenderer::SubmitSkin(SkinnedMeshRenderer& renderer, SkinMeshInfo* info, bool lastGPUSkin,
    GfxDevice& device, GeometryJobTask* tasks, int& count)
{
    // The renderer holds a single job handle, so the previous job has to be ended before that
    // handle is overwritten.
    FinishGeometryJob(renderer);
    Mesh* mesh = renderer.m_CachedMesh;
    if (info->skinOnGPU)
    {
        // The matrices may still be being written by a job, and the upload below reads them, so it
        // has to wait.
        if (!info->matricesFence.IsEmpty())
            WaitForJobFence(info->matricesFence);
        device.UpdateSkinPoseBuffer(renderer.m_GPUSkinPoseBuffer, info->boneMatrices, info->boneCount);
        MeshBuffers buffers;
        const uint32_t channels = mesh->GetStreamsLayout().channelMasks[0] & renderer.m_SkinnedChannels;
        if (mesh->GetMeshBuffers(buffers, channels) && buffers.vertexStreamCount > 0)
        {
            uint32_t flags = kGPUSkinPositions;
            if (info->hasNormals)
                flags |= kGPUSkinNormals;
            if (info->hasTangents)
                flags |= kGPUSkinTangents;
            device.SkinOnGPU(buffers.vertexStreams[0], info->gpuInfluenceBuffer, renderer.m_GPUSkinPoseBuffer,
                renderer.m_SkinnedVertexBuffer, info->vertexCount, info->bonesPerVertex, flags, lastGPUSkin);
        }
        // The GPU path consumes the record even when the mesh has no buffers to skin from. Callers
        // must not touch it after this call.
        DeleteSkinMeshInfo(info);
        return;
    }
    // The job reads mesh data after this call returns, so the record takes its own hold on the
    // shared data.
    info->sharedMeshData = mesh->AcquireSharedMeshData();
    renderer.m_GeometryJobHandle = device.GetGeometryJobHandles().Allocate();
    // Only CPU records advance the count, which keeps the tasks contiguous: records of GPU, CPU,
    // CPU produce two tasks. The caller's array needs room for one task per CPU record.
    GeometryJobTask& task = tasks[count++];
    std::memset(&task, 0, sizeof(task));
    task.handle = renderer.m_GeometryJobHandle;
    // This address lies inside the record, as does what the job receives through data[0], so the
    // record has to outlive the task.
    task.output = &info->destination;
    task.data[0] = reinterpret_cast<uintptr_t>(info);
    task.vertexBuffer = renderer.m_SkinnedVertexBuffer;
    task.vertexOffset = 0;
    task.vertexSize = renderer.m_SkinnedVertexBuffer != nullptr ? renderer.m_SkinnedVertexBuffer->size : 0;
}

bool SkinnedMeshRenderer::SkinImmediately(SkinnedMeshRenderer& renderer)
{
    // Flags of 0 rule out the GPU, so a prepared record becomes exactly one task and a single
    // local task is enough.
    SkinMeshInfo* info = PrepareSkinWithGPUBuffer(renderer, 0);
    if (info == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    GeometryJobTask task;
    int count = 0;
    SubmitSkin(renderer, info, true, device, &task, count);
    if (count > 0)
        device.ScheduleGeometryJobs(&DeformSkinnedMeshJob, &task, count);
    return true;
}

void SkinnedMeshRenderer::UpdateAllSkinnedMeshes(bool skinNonCloth, dynamic_array<SkinnedMeshRenderer*>* outRenderers)
{
    SkinnedMeshListNode& sentinel = GetSkinnedMeshRenderersToSkin();
    const int members = CountRenderersToSkin();
    if (members == 0)
    {
        if (outRenderers != nullptr)
            outRenderers->clear();
        return;
    }
    dynamic_array<SkinMeshInfo*> records(kMemTempAlloc);
    dynamic_array<SkinnedMeshRenderer*> renderers(kMemTempAlloc);
    records.reserve(size_t(members));
    renderers.reserve(size_t(members));
    SkinMeshInfo* lastGPU = nullptr;
    // The next link is read after the renderer is prepared, so preparation must leave the node
    // linked. The pass itself removes nothing from the list.
    for (SkinnedMeshListNode* node = sentinel.next; node != &sentinel; node = node->next)
    {
        SkinnedMeshRenderer& renderer = *node->owner;
        // Each call handles one kind: true takes renderers without cloth, false those with it.
        // Both kinds need a call of their own.
        if ((renderer.m_Cloth == nullptr) != skinNonCloth)
            continue;
        SkinMeshInfo* info = PrepareSkinWithGPUBuffer(renderer, skinNonCloth ? kSkinAllowGPU : kSkinCPUOutput);
        if (info == nullptr)
            continue;
        // Records without cloth go to jobs that outlast this loop, while cloth records are deleted
        // explicitly below.
        info->deleteAfterJob = renderer.m_Cloth == nullptr ? 1 : 0;
        records.push_back(info);
        renderers.push_back(&renderer);
        // All records are prepared before any is submitted, so the last GPU one is known by then
        // and can be flagged to the device. With no GPU record this stays null and matches none.
        if (info->skinOnGPU)
            lastGPU = info;
    }
    if (skinNonCloth)
    {
        GfxDevice& device = GetGfxDevice();
        // Up to the stack limit the instructions live on the stack.
        const size_t bytes = sizeof(GeometryJobTask) * records.size() + 15;
        alignas(16) uint8_t stack[kStackInstructionBytes];
        void* heap = bytes > kStackInstructionBytes ? KEMRA_MALLOC(kMemTempAlloc, bytes) : nullptr;
        GeometryJobTask* tasks = static_cast<GeometryJobTask*>(heap != nullptr ? heap : static_cast<void*>(stack));
        int count = 0;
        for (size_t i = 0; i < records.size(); ++i)
            SubmitSkin(*renderers[i], records[i], records[i] == lastGPU, device, tasks, count);
        if (count > 0)
            device.ScheduleGeometryJobs(&DeformSkinnedMeshJob, tasks, count);
        if (heap != nullptr)
            KEMRA_FREE(kMemTempAlloc, heap);
    }
    else
    {
        for (size_t i = 0; i < records.size(); ++i)
        {
            // Deformation runs on this thread because the cloth reads the finished vertices on the
            // next line; the record can be freed straight after.
            DeformSkinnedMesh(*records[i]);
            PassSkinnedVerticesToCloth(*renderers[i], *records[i], false);
            DeleteSkinMeshInfo(records[i]);
        }
    }
    // Only renderers that yielded a record are reported, in list order. Per-renderer data built
    // from this array, such as cloth bounds, has to keep that order.
    if (outRenderers != nullptr)
        outRenderers->assign(renderers.begin(), renderers.end());
}

// --- cloth --------------------------------------------------------------------

void SkinnedMeshRenderer::SkinForCloth(SkinnedMeshRenderer& renderer)
{
    // Asks for CPU output and leaves the device buffer alone. The vertices are then passed as
    // initial, whereas the frame pass sends them as an update.
    SkinMeshInfo* info = PrepareSkin(renderer, kSkinKeepDeviceBuffer | kSkinCPUOutput);
    if (info == nullptr)
        return;
    DeformSkinnedMesh(*info);
    PassSkinnedVerticesToCloth(renderer, *info, true);
    DeleteSkinMeshInfo(info);
}

void SkinnedMeshRenderer::PassSkinnedVerticesToCloth(SkinnedMeshRenderer& renderer, const SkinMeshInfo& info, bool initial)
{
    const auto pass = GetSkinnedMeshRendererHooks().passVerticesToCloth;
    if (pass == nullptr || renderer.m_Cloth == nullptr || info.outVertices == nullptr)
        return;
    const uint8_t* out = static_cast<const uint8_t*>(info.outVertices);
    // All three pointers lead into the same interleaved array and share its stride, with the
    // position at the start of each vertex. Absent normals or tangents are passed as null.
    pass(renderer.m_Cloth, reinterpret_cast<const float*>(out),
        info.hasNormals ? reinterpret_cast<const float*>(out + info.normalOffset) : nullptr,
        info.hasTangents ? reinterpret_cast<const float*>(out + info.tangentOffset) : nullptr, info.outStride,
        initial);
}

void SkinnedMeshRenderer::UploadClothVertices(const dynamic_array<SkinnedMeshRenderer*>& renderers, const AABB* clothBounds)
{
    GfxDevice& device = GetGfxDevice();
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        SkinnedMeshRenderer& renderer = *renderers[i];
        // A renderer without CPU vertices or a buffer, or whose buffer cannot be mapped, skips the
        // copy but still has its bounds updated.
        if (!renderer.m_CPUSkinnedVertices.empty() && renderer.m_SkinnedVertexBuffer != nullptr)
            if (void* mapped = device.BeginBufferWrite(renderer.m_SkinnedVertexBuffer, 0, 0))
            {
                std::memcpy(mapped, renderer.m_CPUSkinnedVertices.data(), renderer.m_CPUSkinnedVertices.size());
                device.EndBufferWrite(renderer.m_SkinnedVertexBuffer, renderer.m_CPUSkinnedVertices.size());
            }
        if (clothBounds == nullptr)
            continue;
        Transform* root = renderer.GetRootBone();
        // Entry i belongs to renderer i. The box is moved into the root bone's space, where the
        // renderer keeps its bounds; clearing the dirty flag marks it as current, and the scene
        // node is then told of the change.
        TransformAABBSlow(clothBounds[i], root != nullptr ? root->GetWorldToLocalMatrix() : Matrix4x4f::Identity(),
            renderer.m_AABB);
        renderer.m_DirtyAABB = 0;
        renderer.MarkSceneNodeDirty();
    }
}
