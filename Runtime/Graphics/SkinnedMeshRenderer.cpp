/*
 * Draws meshes whose vertices follow bones, and keeps their bounds, blend-shape weights and
 * skinned vertex buffer. Visible, enabled and active renderers sit on a shared list to be skinned;
 * Render and AddAsRenderNode skin on the spot when that is still due, then finish the geometry job
 * before passing the buffer on. Bone matrices come from m_Bones or, when that is empty, from an
 * animator bound on demand, and they feed both skinning and bounds. Skinning records point into
 * m_SkeletonIndices, so the binding code waits for the job fence before changing it.
 */
#include "Runtime/Graphics/SkinnedMeshRenderer.h"

#include <cmath>
#include <limits>

#include "Runtime/Core/CRC32.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Mesh/MeshRenderNodeData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

namespace
{
// The animator's event when it drops its bindings.
constexpr int kAnimatorDropsBindings = 3;
constexpr float kIdentityTolerance = 0.00001f;

SkinningPoseHook s_SkinningPoseHook = nullptr;

void HandleVisible(void* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnVisible();
}

void HandleInvisible(void* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnInvisible();
}

void HandleMeshDeleted(void* receiver, int, MessageData&)
{
    static_cast<SkinnedMeshRenderer*>(receiver)->OnMeshDeleted();
}

void HandleMeshModified(void*, int, MessageData&)
{
}

// Skinned meshes draw one by one: each has its own skinned vertex buffer.
void DrawSkinnedNodeBatch(const RenderNodeQueue& queue, const BatchEntry* entries, int count, bool,
    const ChannelAssigns& channels)
{
    const RenderNodeDrawCallback draw = GetRendererSceneHooks().drawMeshNode;
    if (draw == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        draw(queue, entries[i].nodeQueueIndex, channels, entries[i].subsetIndex);
}

void ReleaseSkinnedNode(RenderNodeQueue& queue, int entryIndex)
{
    const RenderNodeQueueEntry& entry = queue.GetEntry(entryIndex);
    // AddAsRenderNode stores the offset; a negative one means the entry has no node data to
    // release.
    if (entry.customDataOffset < 0)
        return;
    MeshRenderNodeData::Release(*reinterpret_cast<MeshRenderNodeData*>(queue.GetBytes(entry.customDataOffset)));
}

AABB BoxFromMinMax(const MinMaxAABB& box)
{
    // Centre and half size: corners (1, 1, 1) and (3, 5, 7) give centre (2, 3, 4) and extent (1,
    // 2, 3).
    return AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
}

// 0 identity axes, 1 uniform scale, 2 any other scale.
int MatrixScaleType(const Matrix4x4f& m)
{
    float lengths[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        // Each group of four floats holds one axis, so axis 1 reads elements 4 to 6. The length of
        // an axis is the scale along it, whatever the rotation.
        const float* c = m.GetPtr() + axis * 4;
        lengths[axis] = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    }
    bool identity = true;
    for (float length : lengths)
        identity = identity && length >= 1.0f - kIdentityTolerance && length <= 1.0f + kIdentityTolerance;
    if (identity)
        return 0;
    const float smallest = std::min(lengths[0], std::min(lengths[1], lengths[2]));
    const float largest = std::max(lengths[0], std::max(lengths[1], lengths[2]));
    // Testing the smallest length first avoids a division by zero, and a flattened axis ends up as
    // type 2. Lengths 2, 2, 2 give ratio 1 and type 1; lengths 1, 2, 1 give ratio 2 and type 2.
    if (smallest != 0.0f && largest / smallest < 1.0f + kIdentityTolerance)
        return 1;
    return 2;
}
} // namespace

void SetSkinningPoseHook(SkinningPoseHook hook)
{
    s_SkinningPoseHook = hook;
}

SkinningPoseHook GetSkinningPoseHook()
{
    return s_SkinningPoseHook;
}

void SkinnedMeshListNode::Unlink()
{
    // A null link marks a node outside the list, so unlinking twice does nothing;
    // MainThreadCleanup and the destructor both rely on that.
    if (previous == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    previous = next = nullptr;
}

void SkinnedMeshListNode::InsertBefore(SkinnedMeshListNode& sentinel)
{
    // The list is a ring, so the place before the sentinel is the tail. The node must not be
    // linked already, because its old links are overwritten without being unhooked.
    previous = sentinel.previous;
    next = &sentinel;
    sentinel.previous->next = this;
    sentinel.previous = this;
}

// --- class --------------------------------------------------------------------

void SkinnedMeshRenderer::InitializeClass()
{
    // The callbacks are registered under this class's ID, which is what lets them cast the
    // receiver straight to SkinnedMeshRenderer.
    MessageRegistry::RegisterMessageCallback(kClassID, kBecameVisible, &HandleVisible, 0);
    MessageRegistry::RegisterMessageCallback(kClassID, kBecameInvisible, &HandleInvisible, 0);
    MessageRegistry::RegisterMessageCallback(kClassID, kDidDeleteMesh, &HandleMeshDeleted, 0);
    MessageRegistry::RegisterMessageCallback(kClassID, kDidModifyMesh, &HandleMeshModified, 0);
}

// The animation module registers and drops the blend-shape binding itself.
void SkinnedMeshRenderer::CleanupClass()
{
}

SkinnedMeshRenderer::SkinnedMeshRenderer(MemoryLabel label)
    : Renderer(kRendererSkinnedMesh, label), m_BlendShapeWeights(label), m_MeshUserNode(this)
{
    m_BlendShapeWeights.reserve(0);
    // The list links nodes, not renderers; code that walks it gets back to the renderer through
    // owner.
    m_SkinListNode.owner = this;
}

SkinnedMeshRenderer::~SkinnedMeshRenderer()
{
    // A job may still be reading arrays this object owns, such as m_SkeletonIndices, so it must
    // end before the members are destroyed.
    if (!m_SkinningJobFence.IsEmpty())
        WaitForJobFence(m_SkinningJobFence);
    m_SkinListNode.Unlink();
}

void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    m_Quality = 0;
    m_UpdateWhenOffscreen = 0;
    m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
}

void SkinnedMeshRenderer::MainThreadCleanup()
{
    // The job has to end before the device buffers below are deleted.
    FinishGeometryJob(*this);
    m_MeshUserNode.RemoveFromList();
    m_SkinListNode.Unlink();
    UnbindAnimator();
    GfxDevice& device = GetGfxDevice();
    device.DeleteGPUSkinPoseBuffer(m_GPUSkinPoseBuffer);
    device.DeleteBuffer(m_SkinnedVertexBuffer);
    m_GPUSkinPoseBuffer = nullptr;
    m_SkinnedVertexBuffer = nullptr;
    // Without a cached mesh, Render and AddAsRenderNode return early and do not try to skin again
    // after the buffers are gone.
    m_CachedMesh = nullptr;
    Super::MainThreadCleanup();
}

void SkinnedMeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // An existing pose buffer is kept when the object awakes again; a second one would leak the
    // first.
    if (m_GPUSkinPoseBuffer == nullptr)
        m_GPUSkinPoseBuffer = GetGfxDevice().CreateGPUSkinPoseBuffer();
    Super::AwakeFromLoad(mode);
    UpdateCachedMesh();
    UpdateSkinListMembership(IsActive());
    OnTransformChanged();
}

void SkinnedMeshRenderer::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    // Passes false and not IsActive(), so the renderer leaves the list whatever its game object
    // reports during deactivation.
    UpdateSkinListMembership(false);
    UnbindAnimator();
}

// --- accessors ----------------------------------------------------------------

Mesh* SkinnedMeshRenderer::GetMesh() const
{
    return m_Mesh;
}

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

// Looks the bone up by ID and checks its type, so a bone that is unset, gone or not a Transform
// falls back to GetTransformForRendering.
Transform* SkinnedMeshRenderer::GetRootBone() const
{
    if (Object* root = Object::IDToPointer(m_RootBone.GetInstanceID()))
        if (Transform* transform = dynamic_cast<Transform*>(root))
            return transform;
    return GetTransformForRendering();
}

void SkinnedMeshRenderer::SetRootBone(Transform* bone)
{
    m_RootBone = bone;
    // m_AABB is held in the root bone's space, so a new root makes it stale.
    m_DirtyAABB = 1;
    OnTransformChanged();
}

void SkinnedMeshRenderer::SetBones(const dynamic_array<PPtr<Transform>>& bones)
{
    m_Bones.assign(bones.begin(), bones.end());
    // The animator serves only renderers with an empty m_Bones. If the new list is empty, the next
    // request for bone matrices binds again.
    UnbindAnimator();
    m_DirtyAABB = 1;
    OnTransformChanged();
}

float SkinnedMeshRenderer::GetBlendShapeWeight(int index) const
{
    // As unsigned, -1 becomes 4294967295, so one comparison rejects both ends. With 2 stored
    // weights and 5 channels, index 3 passes no read and gives 0.
    const uint32_t limit = std::min(uint32_t(m_BlendShapeWeights.size()), m_BlendShapeCount);
    return uint32_t(index) < limit ? m_BlendShapeWeights[size_t(index)] : 0.0f;
}

// Unsigned: a script's -1 is out of bounds, never a write before the array.
void SkinnedMeshRenderer::SetBlendShapeWeight(int index, float weight)
{
    if (uint32_t(index) >= m_BlendShapeCount)
    {
        LogString(FormatString("Array index (%d) is out of bounds (size=%d)", index, int(m_BlendShapeCount)).c_str(),
            0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
        return;
    }
    // Grows to the full channel count at once: with 5 channels, a first write to index 1 makes
    // five weights, the other four 0. Weights left from a mesh with more channels stay stored, and
    // the getter's limit hides them.
    if (size_t(index) >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize_initialized(m_BlendShapeCount, 0.0f);
    m_BlendShapeWeights[size_t(index)] = weight;
}

int SkinnedMeshRenderer::GetBonesPerVertex() const
{
    // An m_Quality of 0 defers to the quality settings; when those are not loaded, one bone per
    // vertex is used.
    if (m_Quality != 0)
        return m_Quality;
    const QualitySettings* quality = GetQualitySettingsIfLoaded();
    return quality != nullptr ? quality->GetBlendWeights() : 1;
}

bool SkinnedMeshRenderer::CanUseGPUSkinning() const
{
    // Cloth, a missing pose buffer or a device without transform feedback each rule it out. A hook
    // that is not installed counts as a no, and is tested before it is called.
    return m_Cloth == nullptr && m_GPUSkinPoseBuffer != nullptr && GetSkinnedMeshRendererHooks().gpuSkinningEnabled != nullptr &&
        GetSkinnedMeshRendererHooks().gpuSkinningEnabled() && GetGraphicsCaps().hasTransformFeedback;
}

// --- membership ---------------------------------------------------------------

SkinnedMeshListNode& GetSkinnedMeshRenderersToSkin()
{
    static SkinnedMeshListNode sentinel;
    // The first call closes the ring on itself. An empty list is a sentinel that points to itself,
    // which ends the walk in CountRenderersToSkin and lets InsertBefore follow previous without a
    // null test.
    if (sentinel.previous == nullptr)
        sentinel.previous = sentinel.next = &sentinel;
    return sentinel;
}

int SkinnedMeshRenderer::CountRenderersToSkin()
{
    SkinnedMeshListNode& sentinel = GetSkinnedMeshRenderersToSkin();
    int count = 0;
    for (SkinnedMeshListNode* node = sentinel.next; node != &sentinel; node = node->next)
        ++count;
    return count;
}

void SkinnedMeshRenderer::UpdateSkinListMembership(bool active)
{
    // All three must hold. The checks on IsInList below make repeated calls harmless: inserting a
    // node that is already linked would break the ring.
    const bool should = m_VisibleForSkinning != 0 && m_Enabled != 0 && active;
    if (should && !m_SkinListNode.IsInList())
        m_SkinListNode.InsertBefore(GetSkinnedMeshRenderersToSkin());
    else if (!should && m_SkinListNode.IsInList())
        m_SkinListNode.Unlink();
}

void SkinnedMeshRenderer::BecameVisible()
{
    Super::BecameVisible();
    // The message reaches OnVisible through the registry when the class is
    // registered; a renderer outside it hears it here.
    if (!m_VisibleForSkinning)
        OnVisible();
}

void SkinnedMeshRenderer::BecameInvisible()
{
    Super::BecameInvisible();
    if (m_VisibleForSkinning)
        OnInvisible();
}

void SkinnedMeshRenderer::OnVisible()
{
    // Set before UpdateSkinListMembership, which reads it. BecameVisible tests it as well, so that
    // OnVisible does not run twice for one change.
    m_VisibleForSkinning = 1;
    // In these cases the bounds depend on transforms other than the renderer's own, and those may
    // have moved while it was hidden.
    if (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0)
        m_TransformDirty = 1;
    const Kemra::GameObject* gameObject = GetGameObjectPtr();
    UpdateSkinListMembership(gameObject != nullptr && gameObject->IsActiveInHierarchy());
    // The vertex buffer may still hold an old pose; the flag makes Render or AddAsRenderNode skin
    // first if nothing else has by then.
    m_NeedsSkinning = 1;
}

void SkinnedMeshRenderer::OnInvisible()
{
    m_VisibleForSkinning = 0;
    UpdateSkinListMembership(IsActive());
}

void SkinnedMeshRenderer::OnMeshDeleted()
{
    // Drops the raw pointer before it dangles. With a count of 0, blend-shape reads return 0 and
    // writes log an error, while the stored weights stay.
    m_CachedMesh = nullptr;
    m_BlendShapeCount = 0;
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh != m_CachedMesh)
    {
        m_CachedMesh = mesh;
        MarkSceneNodeDirty();
        m_TransformDirty = 1;
        m_DirtyAABB = 1;
        // The node belongs to one mesh's user list at a time, so it leaves the old mesh before it
        // joins the new one.
        m_MeshUserNode.RemoveFromList();
        if (mesh != nullptr)
            mesh->AddMessageUser(m_MeshUserNode);
        if (m_Cloth != nullptr)
            SkinForCloth(*this);
    }
    // Done even when the pointer is unchanged, because the same mesh may have got other channels
    // or bones. Unbinding makes the next request for matrices map the bones afresh.
    m_BlendShapeCount = mesh != nullptr ? uint32_t(mesh->GetBlendShapeData().GetChannelCount()) : 0;
    UnbindAnimator();
}

void SkinnedMeshRenderer::UpdateSceneMembership()
{
    const Kemra::GameObject* gameObject = GetGameObjectPtr();
    const bool active = gameObject != nullptr && gameObject->IsActiveInHierarchy();
    // Bounds that follow bones need refreshing as those move, so such renderers join the update
    // list and get a first refresh here.
    if (m_Enabled && active && (m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0))
    {
        SetInUpdateList(true);
        OnTransformChanged();
    }
    UpdateSkinListMembership(active);
    Super::UpdateSceneMembership();
}

// --- animator -----------------------------------------------------------------

void SkinnedMeshRenderer::AnimatorEvent(void* userData, void*, int event)
{
    // The userData is the `this` that BindAnimator registered. UnbindAnimator passes the same
    // callback and pointer to take the event off again.
    if (event == kAnimatorDropsBindings)
        static_cast<SkinnedMeshRenderer*>(userData)->UnbindAnimator();
}

// Finds the nearest animator at or above the game object, maps the mesh's bone name hashes to its
// skeleton indices and listens for its events. The old binding goes first, so each early return
// leaves m_BoundAnimator null, which CreateAnimatorSkinningRecord reports as failure.
void SkinnedMeshRenderer::BindAnimator()
{
    UnbindAnimator();
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    // Hash i and bind pose i describe the same bone, so lists of different length cannot be
    // paired.
    if (mesh->GetBoneNameHashes().size() != mesh->GetBindPose().size())
    {
        LogString("Bones do not match bindpose.", 0, __FILE__, __LINE__, kLogModeError, mesh->GetInstanceID());
        return;
    }
    if (GetSkinnedMeshRendererHooks().findAnimator == nullptr || GetSkinnedMeshRendererHooks().mapBoneHashes == nullptr)
        return;
    Object* animator = nullptr;
    Transform* animatorTransform = nullptr;
    for (Transform* t = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
         t != nullptr && animator == nullptr; t = t->GetParent())
    {
        if (Kemra::GameObject* owner = t->GetGameObjectPtr())
            animator = GetSkinnedMeshRendererHooks().findAnimator(*owner);
        // By the time the loop ends, t has moved on to the parent; this keeps the transform whose
        // game object had the animator.
        animatorTransform = t;
    }
    if (animator == nullptr)
        return;
    // UnbindAnimator returns without waiting when nothing was bound, so the wait is repeated here
    // before the indices change.
    if (!m_SkinningJobFence.IsEmpty())
        WaitForJobFence(m_SkinningJobFence);
    if (animatorTransform->GetGameObjectPtr() == GetGameObjectPtr())
        m_RootSkeletonIndex = 0;
    else
    {
        // The mesh's own root hash comes first. When it is 0, the CRC32 of the renderer's path
        // relative to the animator is looked up in its place.
        uint32_t hash = mesh->m_RootBoneNameHash;
        if (hash == 0)
        {
            const std::string path = GetGameObject().QueryTransform()->CalculateTransformPath(animatorTransform);
            hash = CRC32::Finalize(CRC32::Update(CRC32::Init(), path.data(), path.size()));
        }
        uint16_t index = 0;
        // A hash that is still 0, or that the animator does not know, leaves the renderer unbound.
        if (hash == 0 || !GetSkinnedMeshRendererHooks().mapBoneHashes(*animator, &hash, 1, &index))
            return;
        m_RootSkeletonIndex = index;
    }
    const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    m_SkeletonIndices.resize_initialized(hashes.size(), 0);
    // When the mapping fails the animator stays bound with no indices:
    // CreateAnimatorSkinningRecord then refuses any positive count and tries to bind again on its
    // next call.
    if (!GetSkinnedMeshRendererHooks().mapBoneHashes(*animator, hashes.data(), int(hashes.size()), m_SkeletonIndices.data()))
        m_SkeletonIndices.clear();
    m_BoundAnimator = animator;
    Object::AddEvent(animator, &AnimatorEvent, this);
}

void SkinnedMeshRenderer::UnbindAnimator()
{
    if (m_BoundAnimator == nullptr)
        return;
    Object::RemoveEvent(m_BoundAnimator, &AnimatorEvent, this);
    // A job may hold the pointer into m_SkeletonIndices that its record carries, so it must finish
    // before the array is cleared.
    if (!m_SkinningJobFence.IsEmpty())
        WaitForJobFence(m_SkinningJobFence);
    m_SkeletonIndices.clear();
    m_BoundAnimator = nullptr;
}

// Binds on demand, then fills the record, or returns false if fewer indices than `count` are
// mapped. The record only borrows the indices and `output`, so both must stay in place until it
// has been used.
bool SkinnedMeshRenderer::CreateAnimatorSkinningRecord(
    AnimatorSkinningRecord& record, Matrix4x4f* output, int count, bool world)
{
    if (m_SkeletonIndices.empty())
        BindAnimator();
    if (m_BoundAnimator == nullptr || m_SkeletonIndices.size() < size_t(count) ||
        GetSkinnedMeshRendererHooks().computeSkinningMatrices == nullptr)
        return false;
    record = AnimatorSkinningRecord{m_BoundAnimator, m_SkeletonIndices.data(), m_RootSkeletonIndex, count, nullptr,
        world ? 1 : 0, output};
    return true;
}

// --- bones and bounds ---------------------------------------------------------

bool SkinnedMeshRenderer::GetBoneWorldMatrices(Matrix4x4f* out, int count)
{
    Mesh* mesh = m_CachedMesh;
    // No bones of its own but a mesh with bind poses: the animator computes the world matrices
    // straight into `out`.
    if (m_Bones.empty() && mesh != nullptr && !mesh->GetBindPose().empty())
    {
        AnimatorSkinningRecord record;
        if (!CreateAnimatorSkinningRecord(record, out, count, true))
            return false;
        GetSkinnedMeshRendererHooks().computeSkinningMatrices(record);
        return true;
    }
    // Spare bones are ignored, but too few fail the call, as does a count of 0.
    if (count < 1 || size_t(count) > m_Bones.size())
        return false;
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        Transform* bone = m_Bones[size_t(i)];
        if (bone != nullptr)
        {
            out[i] = bone->GetLocalToWorldMatrix();
            any = true;
        }
        else
            out[i].SetIdentity();
    }
    // One living bone is enough. Bones {A, null} give true with out[1] as identity; {null, null}
    // give false, although `out` has been filled.
    return any;
}

bool SkinnedMeshRenderer::GetBoneMatricesRelativeTo(const Matrix4x4f& matrix, Matrix4x4f* out, int count)
{
    if (!GetBoneWorldMatrices(out, count))
        return false;
    // Works in place. The matrix multiplies from the left, so it acts after the bone's own: a
    // world-to-root matrix gives bone space to root space.
    for (int i = 0; i < count; ++i)
        out[i] = matrix * out[i];
    return true;
}

bool SkinnedMeshRenderer::GetSkinningMatrices(const Matrix4x4f& worldToRoot, Matrix4x4f* out, int count)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetBindPose().size() < size_t(count) || !GetBoneWorldMatrices(out, count))
        return false;
    const dynamic_array<Matrix4x4f>& bindPose = mesh->GetBindPose();
    // Read from right to left: the bind pose takes a mesh vertex into bone space, the bone places
    // it in the world, and worldToRoot brings it into the root's space.
    for (int i = 0; i < count; ++i)
        out[i] = worldToRoot * out[i] * bindPose[size_t(i)];
    return true;
}

// Places each bone's precomputed box with its matrix and joins the results, without touching
// vertices. The answer is in whatever space the matrices lead to: the world or the root bone.
bool SkinnedMeshRenderer::CalculateBoneBounds(const Matrix4x4f* matrices, int count, MinMaxAABB& out)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || !mesh->IsBoneIndexRangeValid(count))
        return false;
    const dynamic_array<MinMaxAABB>& bounds = mesh->GetBoneBounds();
    if (bounds.size() < size_t(count))
        return false;
    out.Init();
    const float inf = std::numeric_limits<float>::infinity();
    for (int i = 0; i < count; ++i)
    {
        const MinMaxAABB& box = bounds[size_t(i)];
        // Such corners mark an empty box; transforming infinities would spoil the union.
        if (box.m_Min == Vector3f(inf, inf, inf) || box.m_Max == Vector3f(-inf, -inf, -inf))
            continue;
        AABB placed;
        TransformAABB(AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f), matrices[i], placed);
        out.Encapsulate(placed.GetMin());
        out.Encapsulate(placed.GetMax());
    }
    return true;
}

bool SkinnedMeshRenderer::CalculateRootLocalBounds(MinMaxAABB& out)
{
    // Without a mesh or bind poses the count is 0, which GetBoneWorldMatrices rejects, so the call
    // returns false.
    const int count = m_CachedMesh != nullptr ? int(m_CachedMesh->GetBindPose().size()) : 0;
    dynamic_array<Matrix4x4f> matrices(kMemTempAlloc);
    matrices.resize_uninitialized(size_t(count));
    const Matrix4x4f worldToRoot = GetRootBone() != nullptr ? GetRootBone()->GetWorldToLocalMatrix() : Matrix4x4f::Identity();
    return GetBoneMatricesRelativeTo(worldToRoot, matrices.data(), count) &&
        CalculateBoneBounds(matrices.data(), count, out);
}

// Fills in the world matrix, transform type and both bounds. Bounds come from the current bones
// when m_UpdateWhenOffscreen is set, otherwise from m_AABB, which is rebuilt only while dirty and
// then placed by the root bone.
void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Transform* root = GetRootBone();
    if (root == nullptr)
        return;
    Vector3f p;
    Quaternionf q;
    const int hierarchyType = root->GetPositionAndRotationWithType(p, q);
    Mesh* mesh = m_CachedMesh;
    // A missing mesh counts as skinned, which keeps it out of the rigid branch.
    const bool skinned = mesh == nullptr || !mesh->GetSkin().empty();
    Matrix4x4f tr;
    tr.SetTR(p, q);
    int boundsType = hierarchyType;
    if (!skinned && hierarchyType != 0 && m_Cloth == nullptr)
    {
        // A mesh without bone weights is drawn rigidly, scale included.
        root->CalculateLocalToWorldMatrix(m_TransformInfo.worldMatrix);
        m_TransformInfo.transformType = MatrixScaleType(m_TransformInfo.worldMatrix);
        boundsType = m_TransformInfo.transformType;
    }
    else
    {
        m_TransformInfo.worldMatrix = tr;
        // Keeps one bit of the hierarchy type: 5 becomes 4, and 3 becomes 0. With more than one
        // bone per vertex, bit 0x2 is then added, so 4 becomes 6.
        m_TransformInfo.transformType = hierarchyType & 0x4;
    }
    if (GetBonesPerVertex() != 1)
        m_TransformInfo.transformType |= 0x2;

    if (m_UpdateWhenOffscreen && skinned)
    {
        const int count = mesh != nullptr ? int(mesh->GetBindPose().size()) : 0;
        dynamic_array<Matrix4x4f> matrices(kMemTempAlloc);
        matrices.resize_uninitialized(size_t(count));
        MinMaxAABB box;
        // The world box comes first here and the local one is derived from it; m_AABB and its
        // dirty flag are left alone. If the bones cannot be read, the cached box below is used.
        if (GetBoneWorldMatrices(matrices.data(), count) && CalculateBoneBounds(matrices.data(), count, box))
        {
            m_TransformInfo.worldAABB = BoxFromMinMax(box);
            InverseTransformAABB(m_TransformInfo.worldAABB, p, q, m_TransformInfo.localAABB);
            return;
        }
    }
    // The flag is cleared only on success. While the bones cannot be read, the box is empty at the
    // origin and the next call tries again.
    if (m_DirtyAABB)
    {
        MinMaxAABB box;
        if (!skinned && mesh != nullptr)
        {
            m_AABB = mesh->GetLocalAABB();
            m_DirtyAABB = 0;
        }
        else if (CalculateRootLocalBounds(box))
        {
            m_AABB = BoxFromMinMax(box);
            m_DirtyAABB = 0;
        }
        else
            m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
    if (boundsType != 0)
    {
        const Matrix4x4f full = root->GetLocalToWorldMatrix();
        TransformAABBSlow(m_AABB, full, m_TransformInfo.worldAABB);
        Matrix4x4f inverseTR;
        inverseTR.SetTRInverse(p, q);
        // Position and rotation cancel out and the scale stays: under a root scaled by 2, extent
        // (1, 1, 1) becomes (2, 2, 2) in localAABB.
        TransformAABBSlow(m_AABB, inverseTR * full, m_TransformInfo.localAABB);
    }
    else
    {
        m_TransformInfo.localAABB = m_AABB;
        TransformAABBByTR(m_AABB, p, q, m_TransformInfo.worldAABB);
    }
}

// --- drawing ------------------------------------------------------------------

void SkinnedMeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    // Skins now if the pose is out of date or no buffer exists yet; when that fails, nothing is
    // drawn.
    if ((m_NeedsSkinning || m_SkinnedVertexBuffer == nullptr) && !SkinImmediately(*this))
        return;
    if (m_CustomProperties != nullptr)
        GetGfxDevice().SetPerObjectProperties(m_CustomProperties);
    FinishGeometryJob(*this);
    const auto draw = GetRendererSceneHooks().drawMeshBuffers;
    MeshBuffers buffers;
    if (draw == nullptr || !mesh->GetMeshBuffers(buffers, channels.GetSourceMap()))
        return;
    // Only stream 0 is replaced by the skinned vertices; further streams and the rest of the
    // buffers stay the mesh's own.
    if (buffers.vertexStreamCount > 0)
        buffers.vertexStreams[0].buffer = m_SkinnedVertexBuffer;
    draw(buffers, *mesh, channels, subsetIndex);
}

int SkinnedMeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, int sceneListIndex, int sceneNodeIndex, int tagID)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return -1;
    if (mesh->HasPendingUpload())
        mesh->UploadToDevice();
    // Both ways to fail come before AddRenderer, so a refused renderer leaves no half-filled entry
    // in the queue.
    if ((m_NeedsSkinning || m_SkinnedVertexBuffer == nullptr) && !SkinImmediately(*this))
        return -1;
    FinishGeometryJob(*this);
    const int index = queue.AddRenderer(*this, sceneListIndex, sceneNodeIndex, tagID);
    const int32_t offset = queue.AllocateBytes(int(sizeof(MeshRenderNodeData)));
    MeshRenderNodeData::Init(*reinterpret_cast<MeshRenderNodeData*>(queue.GetBytes(offset)), *mesh, nullptr,
        GetInstanceID(), m_SkinnedVertexBuffer);
    RenderNodeQueueEntry& entry = queue.GetEntry(index);
    entry.rendererType = kRendererSkinnedMesh;
    entry.meshKey = int32_t(mesh->GetMeshHandle());
    // An offset and not a pointer: ReleaseSkinnedNode resolves it through the queue again.
    entry.customDataOffset = offset;
    entry.drawCallback = GetRendererSceneHooks().drawMeshNode;
    entry.batchDrawCallback = &DrawSkinnedNodeBatch;
    // Pairs with MeshRenderNodeData::Init above; without it, what the node data holds would not be
    // released.
    entry.cleanupCallback = &ReleaseSkinnedNode;
    return index;
}
