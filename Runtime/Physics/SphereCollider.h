#pragma once

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Physics/Collider.h"

// A sphere of m_Radius around m_Center, in the game object's local space; the
// kit sphere has the scaled radius max(|radius x max |scale||, 1e-5).
class SphereCollider : public Collider
{
public:
    static constexpr int kClassID = 135;
    static constexpr bool kIsAbstract = false;
    typedef Collider Super;
    static const char* GetClassStringStatic() { return "SphereCollider"; }
    static constexpr float kMinimumRadius = 1e-5f;

    explicit SphereCollider(MemoryLabel label);
    ~SphereCollider() override;
    int GetClassID() const override { return kClassID; }

    static void InitializeClass() {}
    static void PostInitializeClass() {}
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    // Fits the sphere to the renderer's bounds, else radius 0.5 at the origin.
    void SecondResetHook() override;

    // Stored form, version 2, after alignment: "m_Radius", "m_Center".
    DECLARE_OBJECT_SERIALIZE()

    AABB GetBounds() const override;
    void Create(const Rigidbody* ignore) override;
    void ScaleChanged() override;
    Matrix4x4f GetLocalToWorldMatrix() const override;
    void FetchPoseFromTransform() override;

    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    Vector3f GetGlobalCenter() const;
    float ScaledRadius(const Vector3f& factor = Vector3f(1.0f, 1.0f, 1.0f)) const;

private:
    float m_Radius;
    Vector3f m_Center;
};

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Align();
    transfer.Transfer(m_Radius, "m_Radius", 0x800);
    transfer.Transfer(m_Center, "m_Center", kTransferAsColorOrBoundsMask);
}
