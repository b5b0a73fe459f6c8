/*
 * Turns anchors, size delta and pivot into a local position and a cached rectangle, and keeps
 * children in step. The setters, loading and a parent change all go through UpdateRectAndNotify:
 * UpdateRect writes m_LocalPosition and m_Rect, and only a changed m_Rect goes on to the children
 * and then to the dimension message. A move made elsewhere comes back through OnTransformChanged
 * and is turned into an anchored position. Message handlers may destroy objects, so an ID and the
 * destruction count are taken before messages go out and checked afterwards.
 */
#include "Runtime/Objects/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/ScriptingSeam.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace UI
{
namespace
{
void OnTransformChangedHandler(void* receiver, int messageID, MessageData& data)
{
    (void)messageID;
    // The handler is registered under this class's ID, so the receiver is a RectTransform. The
    // void pointer is read as an Object first and then cast down.
    static_cast<RectTransform*>(static_cast<Object*>(receiver))->OnTransformChanged((uint32_t)data.data);
}

void SendDimensionsChange(RectTransform& rect)
{
    if (GameObject* gameObject = rect.GetGameObjectPtr())
    {
        MessageData data;
        gameObject->SendMessage(kOnRectTransformDimensionsChange, data);
    }
}

// Nesting of rectangles computing their parents' rectangles. Past the limit a
// parent's cached rectangle serves, so a deep chain cannot exhaust the stack.
int s_RectNesting = 0;
constexpr int kMaxRectNesting = 1000;

bool ApproximatelyEqual(const Vector2f& a, const Vector2f& b)
{
    return RectTransform::CompareApproximately(a.x, b.x) && RectTransform::CompareApproximately(a.y, b.y);
}
}

RectTransform* ToRectTransform(Object* object)
{
    return object != nullptr && object->IsDerivedFromClassID(RectTransform::kClassID) ? static_cast<RectTransform*>(object)
                                                                                      : nullptr;
}

bool RectTransform::CompareApproximately(float a, float b)
{
    // The relative part takes over above a magnitude of 80 (0.000001 · 80 = 0.00008); near 1000
    // the tolerance is 0.001. A NaN on either side compares as different.
    float tolerance = std::max(0.000001f * std::max(std::fabs(a), std::fabs(b)), 0.00008f);
    return std::fabs(a - b) < tolerance;
}

RectTransform::RectTransform(MemoryLabel label)
    : Transform(label), m_Rect(0.0f, 0.0f, 0.0f, 0.0f), m_AnchorMin(0.5f, 0.5f), m_AnchorMax(0.5f, 0.5f),
      m_AnchoredPosition(0.0f, 0.0f), m_SizeDelta(100.0f, 100.0f), m_Pivot(0.5f, 0.5f)
{
    m_HasChangeListener = true;
}

RectTransform::~RectTransform() {}

void RectTransform::InitializeClass()
{
    MessageRegistry::RegisterMessageCallback(kClassID, kTransformChanged, OnTransformChangedHandler,
        MessageIdentifier::kIntParameter);
}

void RectTransform::CleanupClass() {}

void RectTransform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Transform::AwakeFromLoad(mode);
    UpdateRectAndNotify();
    InvokeReapplyDrivenProperties();
}

void RectTransform::Reset()
{
    Transform::Reset();
    // Written past the setters, so these lines neither lay out nor send a message; the values
    // repeat the constructor's.
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
}

void RectTransform::MessageMaskChanged(uint32_t mask)
{
    // The class itself listens, whatever the other components want.
    (void)mask;
    m_HasChangeListener = true;
}

void RectTransform::Deactivate(int deactivateMode)
{
    if (deactivateMode == 1)
    {
        MessageData data;
        BroadcastMessageToHierarchy(kOnRectTransformRemoved, data);
    }
    InvokeReapplyDrivenProperties();
}

void RectTransform::InvokeReapplyDrivenProperties()
{
    // Slot 5 is the scripting manager: without it no script can drive anything.
    if (GetManagerFromContext(5) != nullptr)
        GetScriptingSeam().SendReapplyDrivenProperties(*this);
}

const Rectf& RectTransform::GetRect()
{
    // An all-zero rectangle stands for one not computed yet, so one that really is all zero is
    // computed again on each call. UpdateRect can move the transform and send a change message, so
    // this getter may run handlers.
    if (m_Rect.x == 0.0f && m_Rect.y == 0.0f && m_Rect.width == 0.0f && m_Rect.height == 0.0f)
        UpdateRect();
    return m_Rect;
}

Rectf RectTransform::GetParentSpaceRect()
{
    Rectf parent;
    if (RectTransform* parentRect = ToRectTransform(m_Father))
    {
        // A parent still waiting for its own parent's rectangle has the flag set; its cached
        // m_Rect is taken as it stands, which ends a recursion that comes back to it.
        if (parentRect->m_ComputingRect || s_RectNesting >= kMaxRectNesting)
            parent = parentRect->m_Rect;
        else
        {
            m_ComputingRect = true;
            ++s_RectNesting;
            parent = parentRect->GetRect();
            --s_RectNesting;
            m_ComputingRect = false;
        }
    }
    // For a parent with x -100 and width 200, anchors 0 and 1, size delta 100, pivot 0.5 and
    // anchored position 0, minX is -100, x is -100 - 50 = -150 and the width is 100 + 200 = 300.
    // Equal anchors add nothing, so the width is then the size delta itself.
    float minX = parent.x + parent.width * m_AnchorMin.x;
    float minY = parent.y + parent.height * m_AnchorMin.y;
    Rectf result;
    result.x = minX + m_AnchoredPosition.x - m_SizeDelta.x * m_Pivot.x;
    result.y = minY + m_AnchoredPosition.y - m_SizeDelta.y * m_Pivot.y;
    result.width = m_SizeDelta.x + (parent.x + parent.width * m_AnchorMax.x - minX);
    result.height = m_SizeDelta.y + (parent.y + parent.height * m_AnchorMax.y - minY);
    return result;
}

int RectTransform::UpdateRect()
{
    Rectf r = GetParentSpaceRect();
    // The local position is the pivot point of the rectangle in the parent's space; layout leaves
    // z alone.
    Vector3f layout(r.x + r.width * m_Pivot.x, r.y + r.height * m_Pivot.y, m_LocalPosition.z);
    int result = 0;
    if (layout != m_LocalPosition)
    {
        m_LocalPosition = layout;
        m_PendingChanges |= TransformChange::Position;
        const int32_t selfID = GetInstanceID();
        const uint32_t destructions = GetObjectDestructionCount();
        SendTransformChanged(TransformChange::Position | TransformChange::FromLayout);
        result |= kPositionChanged;
        // A handler may have destroyed this object, so m_Rect must not be touched and kRectChanged
        // is not reported.
        if (!IsObjectStillAlive(this, selfID, destructions))
            return result;
    }
    // Stored relative to the pivot, so a pure move leaves it unchanged: with width 100 and pivot
    // 0.5, x stays -50 wherever the anchored position puts the rectangle, and the children need no
    // new layout.
    Rectf local(r.x - layout.x, r.y - layout.y, r.width, r.height);
    if (!(local == m_Rect))
    {
        m_Rect = local;
        result |= kRectChanged;
    }
    return result;
}

void RectTransform::UpdateRectAndNotify()
{
    const int32_t selfID = GetInstanceID();
    const uint32_t destructions = GetObjectDestructionCount();
    if ((UpdateRect() & kRectChanged) == 0)
        return;
    if (!IsObjectStillAlive(this, selfID, destructions))
        return;
    UpdateRectChildren(*this);
    if (!IsObjectStillAlive(this, selfID, destructions))
        return;
    SendDimensionsChange(*this);
}

namespace
{
struct RectFrame
{
    RectTransform* rect;
    int32_t instanceID;
    size_t nextChild;
    uint32_t verifiedAt;
};
}

void RectTransform::UpdateRectChildren(RectTransform& root)
{
    // Post-order with an explicit stack: a child's own children are updated
    // and told before the child itself is told; plain transforms cut it off.
    dynamic_array<RectFrame> stack(kMemTempAlloc);
    stack.push_back({&root, root.GetInstanceID(), 0, GetObjectDestructionCount()});
    int visits = 0;
    while (!stack.empty())
    {
        // This reference points into the stack, so it must not be used after a push or pop; rect
        // is copied out for the message below.
        RectFrame& top = stack.back();
        RectTransform* rect = top.rect;
        if (!IsObjectStillAlive(rect, top.instanceID, top.verifiedAt))
        {
            stack.pop_back();
            continue;
        }
        top.verifiedAt = GetObjectDestructionCount();
        // The size is read again on each turn because handlers may change the child list. The
        // visit count covers the whole walk: once it reaches the limit, no further children are
        // visited and the open frames are only told and popped.
        if (top.nextChild < rect->m_Children.size() && ++visits < kMaxHierarchyWalk)
        {
            Transform* child = rect->m_Children[top.nextChild++];
            RectTransform* childRect =
                child != nullptr && child != &root && child->GetParent() == rect ? ToRectTransform(child) : nullptr;
            if (childRect == nullptr)
                continue;
            const int32_t childID = childRect->GetInstanceID();
            const uint32_t destructions = GetObjectDestructionCount();
            // A child whose rectangle stayed the same ends the descent there. The count was taken
            // before UpdateRect, so a destruction during it still shows when the frame is checked.
            if ((childRect->UpdateRect() & kRectChanged) != 0 && IsObjectStillAlive(childRect, childID, destructions))
                stack.push_back({childRect, childID, 0, destructions});
            continue;
        }
        stack.pop_back();
        // The root gets its message from UpdateRectAndNotify, after this walk returns.
        if (rect != &root)
            SendDimensionsChange(*rect);
    }
}

void RectTransform::SetAnchorMin(const Vector2f& v)
{
    // Each setter drops a change within the tolerance and keeps the old value; otherwise it stores
    // first and lays out last, since the messages may destroy this object.
    if (ApproximatelyEqual(v, m_AnchorMin))
        return;
    m_AnchorMin = v;
    UpdateRectAndNotify();
}

void RectTransform::SetAnchorMax(const Vector2f& v)
{
    if (ApproximatelyEqual(v, m_AnchorMax))
        return;
    m_AnchorMax = v;
    UpdateRectAndNotify();
}

void RectTransform::SetAnchoredPosition(const Vector2f& v)
{
    if (ApproximatelyEqual(v, m_AnchoredPosition))
        return;
    m_AnchoredPosition = v;
    UpdateRectAndNotify();
}

void RectTransform::SetSizeDelta(const Vector2f& v)
{
    if (ApproximatelyEqual(v, m_SizeDelta))
        return;
    m_SizeDelta = v;
    UpdateRectAndNotify();
}

void RectTransform::SetPivot(const Vector2f& v)
{
    if (ApproximatelyEqual(v, m_Pivot))
        return;
    m_Pivot = v;
    UpdateRectAndNotify();
}

void RectTransform::OnTransformChanged(uint32_t mask)
{
    if ((mask & TransformChange::Parent) != 0)
    {
        UpdateRectAndNotify();
        return;
    }
    // Goes on only when Position is the sole bit set among those in 0x0C1.
    if ((mask & 0x0C1) != TransformChange::Position)
        return;
    Rectf r = GetParentSpaceRect();
    // The distance from where layout would put the pivot. If layout gives x 0 and the transform
    // was moved to 30, the anchored position grows by 30, and the next layout arrives at 30 as
    // well.
    Vector2f moved(m_LocalPosition.x - (r.x + r.width * m_Pivot.x), m_LocalPosition.y - (r.y + r.height * m_Pivot.y));
    SetAnchoredPosition(m_AnchoredPosition + moved);
}

void RectTransform::BeginKeepWorldPose()
{
    m_KeptRect = GetRect();
    // Read after GetRect, which may still move the transform.
    m_KeptWorldPosition = GetPosition();
}

void RectTransform::EndKeepWorldPose()
{
    UpdateRect();
    // Anchors that stretch may give another size under the new parent: if 100 was kept and 300
    // comes out, the size delta drops by 200. The second UpdateRect then moves the pivot to match,
    // before the position is compared.
    m_SizeDelta.x += m_KeptRect.width - m_Rect.width;
    m_SizeDelta.y += m_KeptRect.height - m_Rect.height;
    UpdateRect();
    Vector3f d = m_KeptWorldPosition - GetPosition();
    Matrix4x4f m = (m_Father != nullptr ? m_Father : this)->GetWorldToLocalMatrix();
    // The offset is a direction, so only the matrix's 3x3 part applies, without its translation.
    m_AnchoredPosition.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
    m_AnchoredPosition.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    UpdateRectAndNotify();
}
IMPLEMENT_OBJECT_SERIALIZE(RectTransform)
}
