#pragma once

#include <cstdint>

#include "Runtime/Core/JobQueue.h"
#include "Runtime/Core/LinkedList.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/SkinnedMeshRendererHooks.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/SkinMeshInfo.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

class GfxDevice;
class SkinnedMeshRenderer;

// Called by a skinned mesh renderer that an optimised animator drives, for
// the animator's pose; the animation module installs it while it exists.
typedef const void* (*SkinningPoseHook)(Object& animator);
void SetSkinningPoseHook(SkinningPoseHook hook);
SkinningPoseHook GetSkinningPoseHook();

// A link of an intrusive circular list with a sentinel; unlinked while
// `previous` is null.
struct SkinnedMeshListNode
{
    SkinnedMeshListNode* previous = nullptr;
    SkinnedMeshListNode* next = nullptr;
    SkinnedMeshRenderer* owner = nullptr;

    bool IsInList() const { return previous != nullptr; }
    void Unlink();
    // Appends before `sentinel` (at the list's end).
    void InsertBefore(SkinnedMeshListNode& sentinel);
};

// The renderers to skin this frame: the list's sentinel, empty at start.
SkinnedMeshListNode& GetSkinnedMeshRenderersToSkin();

// Flags of PrepareSkin.
enum
{
    kSkinKeepDeviceBuffer = 0x1,
    kSkinCPUOutput = 0x2,
    kSkinAllowGPU = 0x8,
};

// Draws a mesh deformed by a skeleton of bone transforms (or an animator's
// skeleton) and by blend-shape weights. While it is visible, enabled and
// active it sits in the list of renderers to skin; once a frame the skinning
// pass deforms every listed renderer into its own vertex buffer, which the
// renderer draws as the mesh's stream 0.
// Thread safety: main thread; the skinning jobs read their records only.
class SkinnedMeshRenderer : public Renderer
{
public:
    static constexpr int kClassID = 137;
    static constexpr bool kIsAbstract = false;
    typedef Renderer Super;
    static const char* GetClassStringStatic() { return "SkinnedMeshRenderer"; }

    explicit SkinnedMeshRenderer(MemoryLabel label);
    ~SkinnedMeshRenderer() override;
    int GetClassID() const override { return kClassID; }
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    void Deactivate(int deactivateMode) override;
    DECLARE_OBJECT_SERIALIZE()

    static void InitializeClass();
    static void PostInitializeClass() {}
    static void CleanupClass();

    // Accessors.
    Mesh* GetMesh() const;
    // Keeps the least form's setter: the mesh is cached at once.
    void SetMesh(Mesh* mesh);
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Transform* GetRootBone() const;
    void SetRootBone(Transform* bone);
    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetBones(const dynamic_array<PPtr<Transform>>& bones);
    float GetBlendShapeWeight(int index) const;
    void SetBlendShapeWeight(int index, float weight);
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }
    uint32_t GetBlendShapeCount() const { return m_BlendShapeCount; }
    int GetQuality() const { return m_Quality; }
    void SetQuality(int quality) { m_Quality = quality; }
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen != 0; }
    void SetUpdateWhenOffscreen(bool update) { m_UpdateWhenOffscreen = update ? 1 : 0; }
    const AABB& GetLocalBounds() const { return m_AABB; }
    void SetLocalBounds(const AABB& box)
    {
        m_AABB = box;
        m_DirtyAABB = 0;
    }
    bool IsAABBDirty() const { return m_DirtyAABB != 0; }
    bool IsVisibleForSkinning() const { return m_VisibleForSkinning != 0; }
    bool NeedsSkinning() const { return m_NeedsSkinning != 0; }
    bool IsInSkinList() const { return m_SkinListNode.IsInList(); }
    VertexBuffer* GetSkinnedVertexBuffer() const { return m_SkinnedVertexBuffer; }
    void* GetGPUSkinPoseBuffer() const { return m_GPUSkinPoseBuffer; }
    const dynamic_array<uint8_t>& GetCPUSkinnedVertices() const { return m_CPUSkinnedVertices; }
    void SetCloth(void* cloth) { m_Cloth = cloth; }
    void* GetCloth() const { return m_Cloth; }
    Object* GetBoundAnimator() const { return m_BoundAnimator; }
    const dynamic_array<uint16_t>& GetSkeletonIndices() const { return m_SkeletonIndices; }
    int GetRootSkeletonIndex() const { return m_RootSkeletonIndex; }
    // The bones per vertex skinning uses: m_Quality, or the quality level's.
    int GetBonesPerVertex() const;
    bool CanUseGPUSkinning() const;

    // Visibility and membership.
    virtual void OnVisible();
    virtual void OnInvisible();
    void OnMeshDeleted();
    void UpdateCachedMesh();
    void UpdateSkinListMembership(bool active);
    void UpdateSceneMembership() override;
    void BecameVisible() override;
    void BecameInvisible() override;

    // Binding to an animator.
    void BindAnimator();
    void UnbindAnimator();

    // Bones and bounds.
    bool GetBoneWorldMatrices(Matrix4x4f* out, int count);
    bool GetBoneMatricesRelativeTo(const Matrix4x4f& matrix, Matrix4x4f* out, int count);
    bool GetSkinningMatrices(const Matrix4x4f& worldToRoot, Matrix4x4f* out, int count);
    bool CalculateBoneBounds(const Matrix4x4f* matrices, int count, MinMaxAABB& out);
    bool CalculateRootLocalBounds(MinMaxAABB& out);
    void UpdateTransformInfo() override;

    // Drawing.
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    int AddAsRenderNode(RenderNodeQueue& queue, int sceneListIndex, int sceneNodeIndex, int tagID) override;

    // Skinning.
    static void UpdateAllSkinnedMeshes(bool skinNonCloth, dynamic_array<SkinnedMeshRenderer*>* outRenderers);
    static SkinMeshInfo* PrepareSkin(SkinnedMeshRenderer& renderer, int flags);
    static SkinMeshInfo* PrepareSkinWithGPUBuffer(SkinnedMeshRenderer& renderer, int flags);
    static SkinMeshInfo* PrepareSkinningContext(SkinnedMeshRenderer& renderer, const Matrix4x4f& matrix);
    // CPU records append a geometry-job task to `tasks`.
    static void SubmitSkin(SkinnedMeshRenderer& renderer, SkinMeshInfo* info, bool lastGPUSkin, GfxDevice& device,
        GeometryJobTask* tasks, int& count);
    static void FinishGeometryJob(SkinnedMeshRenderer& renderer);
    static bool SkinImmediately(SkinnedMeshRenderer& renderer);
    static void SkinForCloth(SkinnedMeshRenderer& renderer);
    static void PassSkinnedVerticesToCloth(SkinnedMeshRenderer& renderer, const SkinMeshInfo& info, bool initial);
    static void UploadClothVertices(const dynamic_array<SkinnedMeshRenderer*>& renderers, const AABB* clothBounds);
    // The number of renderers listed for skinning.
    static int CountRenderersToSkin();

    // Above this many renderers, the per-frame instruction array comes
    // from the temporary allocator instead of the stack.
    static int GetStackInstructionLimit();

private:
    bool CreateAnimatorSkinningRecord(AnimatorSkinningRecord& record, Matrix4x4f* output, int count, bool world);
    void EnsureSkinnedVertexBuffer(GfxDevice& device, bool gpu, size_t size);
    static void AnimatorEvent(void* userData, void* sender, int event);

    JobFence m_SkinningJobFence;
    uint32_t m_GeometryJobHandle = 0;
    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh = nullptr;
    dynamic_array<PPtr<Transform>> m_Bones{kMemDynamicArray};
    PPtr<Transform> m_RootBone;
    dynamic_array<uint16_t> m_SkeletonIndices{kMemDynamicArray};
    int32_t m_RootSkeletonIndex = 0;
    Object* m_BoundAnimator = nullptr;
    uint32_t m_BlendShapeCount = 0;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    int32_t m_Quality = 0;
    uint8_t m_UpdateWhenOffscreen = 0;
    uint8_t m_DirtyAABB = 1;
    uint8_t m_VisibleForSkinning = 0;
    VertexBuffer* m_SkinnedVertexBuffer = nullptr;
    dynamic_array<uint8_t> m_CPUSkinnedVertices{kMemDynamicArray};
    uint32_t m_SkinnedChannels = 0;
    uint8_t m_NeedsSkinning = 0;
    void* m_Cloth = nullptr;
    void* m_GPUSkinPoseBuffer = nullptr;
    ListNode<Object> m_MeshUserNode;
    SkinnedMeshListNode m_SkinListNode;
};

template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality", 0x800);
    bool updateWhenOffscreen = m_UpdateWhenOffscreen != 0;
    transfer.Transfer(updateWhenOffscreen, "m_UpdateWhenOffscreen", 0x800);
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Bones, "m_Bones", 1);
    transfer.Align();
    transfer.Transfer(m_BlendShapeWeights, "m_BlendShapeWeights");
    transfer.Transfer(m_RootBone, "m_RootBone");
    transfer.Transfer(m_AABB, "m_AABB");
    bool dirtyAABB = m_DirtyAABB != 0;
    transfer.Transfer(dirtyAABB, "m_DirtyAABB", 1);
    transfer.Align();
    if constexpr (TransferFunction::kIsReading || TransferFunction::kIsRemapPPtrTransfer)
    {
        m_UpdateWhenOffscreen = updateWhenOffscreen ? 1 : 0;
        m_DirtyAABB = dirtyAABB ? 1 : 0;
        // No kernel takes other counts: they read as automatic.
        if (m_Quality != 0 && m_Quality != 1 && m_Quality != 2 && m_Quality != 4)
            m_Quality = 0;
    }
}
