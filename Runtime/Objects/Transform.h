#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Runtime/Serialize/Transfer/SharedTypeTraits.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

struct MessageIdentifier;
struct MessageData;

// Bits of the change mask every transform notification carries.
namespace TransformChange
{
enum : uint32_t
{
    Position = 0x001,
    Rotation = 0x002,
    Scale = 0x008,
    PhysicsAnimation = 0x010,
    Parent = 0x020,
    FromLayout = 0x040,
    // Set by nothing here; a listener treats it like Parent.
    Unnamed80 = 0x080,
    Inherited = 0x100,
};
}

// SetParent options.
enum SetParentOption
{
    kWorldPositionStays = 1,
    kDisableTransformMessage = 8,
};

// Place of a game object in the scene tree: parent, ordered children, local
// rotation, position and scale, and the cached local-to-world matrix.
// Children and father are resolved pointers owned by the object registry; the
// child array's storage is this transform's (its own memory label).
//
// Loops: only SetParent refuses cycles; data read from files may hold a father
// loop. Every upward walk stops after kMaxHierarchyWalk steps, downward walks
// follow only children whose father is the walker, and AwakeFromLoad and
// CheckConsistency cut a loop where it closes.
//
// Thread safety: main thread only, except the deferred setters, which a job
// may call on a transform that no other thread touches meanwhile.
class Transform : public Component
{
public:
    static constexpr int kClassID = 4;
    static constexpr bool kIsAbstract = false;
    typedef Component Super;
    static const char* GetClassStringStatic() { return "Transform"; }

    typedef dynamic_array<Transform*> TransformComList;

    explicit Transform(MemoryLabel label);
    ~Transform() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    int GetClassID() const override { return kClassID; }
    // 8 when a component of the game object handles OnTransformChanged.
    uint32_t GetSupportedMessages() override { return GetMessageMask(); }
    void SupportedMessagesDidChange(uint32_t mask) override { MessageMaskChanged(mask); }
    virtual uint32_t GetMessageMask();
    virtual void MessageMaskChanged(uint32_t mask);

    // Hierarchy.
    // False when refused: a game object being destroyed, a parent being
    // (de)activated (logged), or a parent below this transform.
    bool SetParent(Transform* newParent, int options = kWorldPositionStays);
    // Unlinks from the parent's child list, keeping m_Father (destruction).
    void RemoveFromParent(int mode);
    // Tells the game object (unless `tellGameObject` is false: a writer
    // whose game object has no other listener than itself) and every
    // descendant's.
    void SendTransformChanged(uint32_t mask, bool tellGameObject = true);
    void SendBeforeParentChanged();
    void InvalidateMatrixCache();
    void BroadcastMessageToHierarchy(const MessageIdentifier& message, MessageData& data);
    // Index of `child` in m_Children, or the child count.
    size_t FindChild(const Transform* child) const;
    // Removes the first occurrence; no notification.
    void RemoveChild(Transform* child);
    void DetachChildren();

    Transform* GetParent() const { return m_Father; }
    Transform& GetRoot();
    bool IsChildOf(const Transform& ancestor) const;
    int GetDepth() const;
    int GetChildrenCount() const { return (int)m_Children.size(); }
    Transform& GetChild(int index) const { return *m_Children[index]; }
    TransformComList& GetChildrenInternal() { return m_Children; }
    const TransformComList& GetChildrenInternal() const { return m_Children; }
    // Sets the father without touching any list (loading and tests).
    void SetParentInternal(Transform* father)
    {
        NoteActivationInputChange();
        m_Father = father;
    }

    Transform* FindChildByPath(const char* path, bool onlyActive);
    std::string CalculateTransformPath(const Transform* root) const;

    // Scene root list.
    SceneRootNode& GetSceneRootNode() { return m_SceneRootNode; }
    KemraScene* GetScene() const { return m_Scene; }
    void SetSceneInternal(KemraScene* scene) { m_Scene = scene; }
    void UnlinkFromSceneList(int flag);

    // Local values.
    const Vector3f& GetLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetLocalScale() const { return m_LocalScale; }
    int GetScaleClass() const { return m_ScaleClass; }
    bool GetHasChangeListener() const { return m_HasChangeListener; }
    void SetHasChangeListener(bool listener) { m_HasChangeListener = listener; }
    bool GetHasChanged() const { return m_HasChanged; }
    void SetHasChanged(bool changed) { m_HasChanged = changed; }
    bool HasCachedMatrix() const { return m_HasCachedMatrix; }
    uint8_t GetPendingChanges() const { return m_PendingChanges; }
    void AddPendingChanges(uint8_t bits) { m_PendingChanges |= bits; }

    // World queries.
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    int GetPositionAndRotationWithType(Vector3f& position, Quaternionf& rotation) const;
    Vector3f TransformPoint(const Vector3f& v) const;
    Vector3f InverseTransformPoint(const Vector3f& v) const;
    Vector3f TransformDirection(const Vector3f& v) const;
    Vector3f InverseTransformDirection(const Vector3f& v) const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    Matrix3x3f GetWorldRotationAndScale() const;
    Matrix3x3f GetWorldScale() const;
    Vector3f GetLossyScale() const;
    // Degrees.
    Vector3f GetLocalEulerAngles(int order = kOrderZXY) const;
    // Writes the local-to-world matrix and answers the transform type.
    int CalculateLocalToWorldMatrix(Matrix4x4f& out) const;
    int CalculateLocalToWorldMatrixChain(Matrix4x4f& out) const;
    int CalculateLocalMatrix(Matrix4x4f& out) const;
    int CalculateTransformType() const;

    // Setters.
    void SetLocalPosition(const Vector3f& p);
    void SetLocalRotation(const Quaternionf& q);
    void SetLocalRotationNormalized(const Quaternionf& q);
    void SetLocalScale(const Vector3f& s);
    void SetPosition(const Vector3f& p);
    void SetRotation(const Quaternionf& q);
    void SetRotationNormalized(const Quaternionf& q);
    void SetPositionAndRotation(const Vector3f& p, const Quaternionf& q, bool tellGameObject = true);
    void SetPositionAndRotationNoNotify(const Vector3f& p, const Quaternionf& q);
    void SetLocalTRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s);
    void RotateAroundLocalAxis(const Vector3f& axis, float angle);
    void RotateAroundWorldAxis(const Vector3f& axis, float angle);
    // Turns the transform's forward towards `worldPosition`, with `up` as the
    // hint; where no look rotation exists for the two, the shortest turn of
    // (0, 0, 1) onto the direction; a direction not longer than 0.00001
    // leaves the rotation as it is.
    void LookAt(const Vector3f& worldPosition, const Vector3f& up);
    // Keeps the previous local scale when the world rotation-and-scale matrix
    // cannot be inverted.
    void SetWorldScaleFromMatrix(const Matrix3x3f& m);
    void CopyLocalTRS(const Transform& source);
    // Local values without notification (loading, merging, tests).
    void SetLocalTRSInternal(const Vector3f& p, const Quaternionf& q, const Vector3f& s);

    // Deferred setters: store and record the change, send nothing.
    void SetLocalPositionDeferred(const Vector3f& p);
    void SetLocalRotationDeferred(const Quaternionf& q);
    void SetLocalScaleDeferred(const Vector3f& s);
    void SendTransformChangedRecursive();

    void RecalculateScaleClass();
    static int ClassifyScale(const Vector3f& s);

    DECLARE_OBJECT_SERIALIZE()

    // True when following m_Father from `start` runs into a loop; `loopLength`
    // is then its length. Linear in the chain, no allocation.
    static bool FindParentLoop(const Transform* start, int& loopLength);

    // The most steps an upward walk takes; only a father loop reaches it.
    static constexpr int kMaxHierarchyWalk = 1 << 22;
    static constexpr int kMatrixCacheStackSize = 31;

protected:
    // Remembers what the rectangle layout needs across a re-parenting that
    // keeps the world pose; RectTransform overrides both.
    virtual void BeginKeepWorldPose() {}
    virtual void EndKeepWorldPose() {}
    friend class Kemra::GameObject;
    friend void MergeTransformInto(Transform& removed, Transform& kept, bool copyValues);

    // Cuts a father loop that closes at this transform: leaves the father's
    // child list and becomes a root. True when it cut one.
    bool CutParentLoop();
    void SendTransformChangedWalk(uint32_t mask, bool tellGameObject);
    void LinkToSceneAsRoot(KemraScene* scene);

    // What the hierarchy walks read of every transform they pass comes
    // first, beside the object's own header, so a walk touches as few cache
    // lines per transform as it can: the father (read of a child before it
    // is visited, with the instance ID), then the children and the flags.
    Transform* m_Father;
    KemraScene* m_Scene;
    TransformComList m_Children;
    bool m_HasChangeListener;
    mutable uint8_t m_CachedTransformType;
    mutable bool m_HasCachedMatrix;
    bool m_HasChanged;
    uint8_t m_PendingChanges;
    uint8_t m_ScaleClass;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    mutable Matrix4x4f m_CachedLocalToWorld;
    SceneRootNode m_SceneRootNode;
};

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    const TransferMetaFlags kPoseFlags = 0x800 | kTransferAsColorOrBoundsMask;
    transfer.Transfer(m_LocalRotation, "m_LocalRotation", kPoseFlags);
    transfer.Transfer(m_LocalPosition, "m_LocalPosition", kPoseFlags);
    transfer.Transfer(m_LocalScale, "m_LocalScale", kPoseFlags);
    if ((transfer.GetFlags() & kCopyThroughMemory) == 0)
    {
        // Children are strong references, the father is not.
        dynamic_array<ResolvedPPtr<Transform>> children(kMemTempAlloc);
        children.resize_uninitialized(m_Children.size());
        for (size_t i = 0; i < m_Children.size(); ++i)
            children[i] = ResolvedPPtr<Transform>(m_Children[i]);
        transfer.Transfer(children, "m_Children", kHideInEditorMask | kStrongPPtrMask | 0x10000);
        ResolvedPPtr<Transform> father(m_Father);
        transfer.Transfer(father, "m_Father", kHideInEditorMask | 0x10000);
        if constexpr (TransferFunction::kIsReading || TransferFunction::kIsRemapPPtrTransfer)
        {
            NoteActivationInputChange();
            m_Children.resize_uninitialized(children.size());
            for (size_t i = 0; i < children.size(); ++i)
                m_Children[i] = children[i].Get();
            m_Father = father.Get();
        }
    }
    if constexpr (TransferFunction::kIsReading)
        RecalculateScaleClass();
}

// The active game object named by a "/"-separated path; null when none.
Transform* FindGameObjectByPath(const char* path);
// Combines the scale class of `t` and its ancestors into `bits`.
int CombineTransformType(int bits, const Transform* t);
// Merges transform `removed` into `kept` (tree place, children, and with
// `copyValues` the local pose); used when a game object ends up with two.
void MergeTransformInto(Transform& removed, Transform& kept, bool copyValues);
