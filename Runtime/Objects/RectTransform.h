#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/Transform.h"

namespace UI
{
// A transform laid out in its parent's rectangle: two anchors, an anchored
// position, a size delta and a pivot give both its rectangle and its local
// position, and a move from outside the layout updates the anchored position.
// Always has a change listener: the class handles OnTransformChanged itself.
// Thread safety: main thread only.
class RectTransform : public Transform
{
public:
    static constexpr int kClassID = 224;
    static constexpr bool kIsAbstract = false;
    typedef Transform Super;
    static const char* GetClassStringStatic() { return "RectTransform"; }

    enum UpdateResult
    {
        kPositionChanged = 1,
        kRectChanged = 2,
    };

    explicit RectTransform(MemoryLabel label);
    ~RectTransform() override;

    // Registers the former field name and the OnTransformChanged handler.
    static void InitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    // Would size the rectangle from a class-212 component's reference; no
    // such class is registered here, so it changes nothing.
    void SecondResetHook() override {}
    int GetClassID() const override { return kClassID; }
    void MessageMaskChanged(uint32_t mask) override;
    void Deactivate(int deactivateMode) override;

    const Rectf& GetRect();
    int UpdateRect();
    void UpdateRectAndNotify();
    Rectf GetParentSpaceRect();
    void InvokeReapplyDrivenProperties();

    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    void SetAnchorMin(const Vector2f& v);
    void SetAnchorMax(const Vector2f& v);
    void SetAnchoredPosition(const Vector2f& v);
    void SetSizeDelta(const Vector2f& v);
    void SetPivot(const Vector2f& v);

    // The OnTransformChanged handler.
    void OnTransformChanged(uint32_t mask);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // max(0.000001 · max(|a|, |b|), 0.00008).
    static bool CompareApproximately(float a, float b);

protected:
    void BeginKeepWorldPose() override;
    void EndKeepWorldPose() override;

private:
    static void UpdateRectChildren(RectTransform& root);

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    // Kept across a re-parenting that keeps the world pose.
    Rectf m_KeptRect;
    Vector3f m_KeptWorldPosition;
};

// `object` as a rectangle transform, or null.
RectTransform* ToRectTransform(Object* object);
}

using UI::RectTransform;
using UI::ToRectTransform;
