#pragma once

#include <type_traits>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics/Collider.h"

class TypeTreeReader;

// A box of m_Size around m_Center, both in the game object's local space; the
// kit box has the half extents |size x lossy scale| / 2, each at least
// 1.1920929e-07.
class BoxCollider : public Collider
{
public:
    static constexpr int kClassID = 65;
    static constexpr bool kIsAbstract = false;
    typedef Collider Super;
    static const char* GetClassStringStatic() { return "BoxCollider"; }
    static constexpr float kMinimumHalfExtent = 1.1920929e-07f;

    explicit BoxCollider(MemoryLabel label);
    ~BoxCollider() override;
    int GetClassID() const override { return kClassID; }

    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    // Fits the box to the renderer's bounds, else the unit box.
    void SecondResetHook() override;

    // Stored form, version 2, after alignment: "m_Size", "m_Center";
    // version 1 stored "m_Extents", half the size.
    DECLARE_OBJECT_SERIALIZE()

    void Create(const Rigidbody* ignore) override;
    void ScaleChanged() override;
    Matrix4x4f GetLocalToWorldMatrix() const override;
    void FetchPoseFromTransform() override;

    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    Vector3f GetHalfExtents() const;

private:
    Vector3f m_Center;
    Vector3f m_Size;
};

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    bool readExtents = false;
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReader>)
    {
        if (transfer.IsOldVersion(1))
        {
            Vector3f extents = m_Size * 0.5f;
            transfer.Transfer(extents, "m_Extents", 2048 | kTransferAsColorOrBoundsMask);
            m_Size = extents * 2.0f;
            readExtents = true;
        }
    }
    if (!readExtents)
        transfer.Transfer(m_Size, "m_Size", 2048 | kTransferAsColorOrBoundsMask);
    transfer.Transfer(m_Center, "m_Center", kTransferAsColorOrBoundsMask);
}
