/*
 * Writes evaluated animation values to the objects they are bound to. Transform parts come from a
 * value array or a skeleton pose and pass through three store helpers, which either use the
 * deferred setters or write at once and record a pending change. The root transform has its own
 * writer, which also sends the change notice. Floats and object references go to their bound
 * targets, with after-load calls grouped per object.
 */
#include "Runtime/Animation/AnimatedValueWriters.h"

#include <cmath>

#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Animator/kinetra/Float4Math.h"
#include "Runtime/Animator/kinetra/Skeleton.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// After-load mode of a component whose animated properties were applied.
const int kDidApplyAnimationProperties = 0x10;
// Kinds of change recorded after a direct write; the deferred branches do not add them here.
const uint8_t kPendingPosition = 1;
const uint8_t kPendingRotation = 2;
const uint8_t kPendingScale = 8;

void StorePosition(Transform& t, const kinetra::float4& p, bool deferred)
{
    const Vector3f v(p.x, p.y, p.z);
    if (deferred)
        t.SetLocalPositionDeferred(v);
    else
    {
        // The call takes the whole local transform, so the current rotation and scale are passed
        // back in to stay as they are.
        t.SetLocalTRSInternal(v, t.GetLocalRotation(), t.GetLocalScale());
        t.AddPendingChanges(kPendingPosition);
    }
}

void StoreRotation(Transform& t, kinetra::float4 q, bool deferred)
{
    // An unusable rotation leaves the transform's old one in place. The quaternion is a copy, so
    // normalising it does not alter the caller's values.
    if (!NormalizeAnimatedRotation(q))
        return;
    const Quaternionf r(q.x, q.y, q.z, q.w);
    if (deferred)
        t.SetLocalRotationDeferred(r);
    else
    {
        t.SetLocalTRSInternal(t.GetLocalPosition(), r, t.GetLocalScale());
        t.AddPendingChanges(kPendingRotation);
    }
}

void StoreScale(Transform& t, const kinetra::float4& s, bool deferred)
{
    const Vector3f v(s.x, s.y, s.z);
    if (deferred)
        t.SetLocalScaleDeferred(v);
    else
    {
        // Reclassifies the scale.
        t.SetLocalTRSInternal(t.GetLocalPosition(), t.GetLocalRotation(), v);
        t.AddPendingChanges(kPendingScale);
    }
}

// One after-load call per run of changed targets on one object.
class ChangeRun
{
public:
    // The last run has no following object to end it, so leaving the scope does.
    ~ChangeRun() { Flush(); }
    // Only neighbours are merged: targets A, A, B, A give the calls A, B, A. A null object ends
    // the run and gets no call.
    void Changed(Object* object)
    {
        if (object == m_Pending)
            return;
        Flush();
        m_Pending = object;
    }

private:
    void Flush()
    {
        if (m_Pending != nullptr)
            m_Pending->AwakeFromLoad((AwakeFromLoadMode)kDidApplyAnimationProperties);
        m_Pending = nullptr;
    }
    Object* m_Pending = nullptr;
};
}

bool NormalizeAnimatedRotation(kinetra::float4& q)
{
    const float squared = kinetra::Dot4(q, q);
    // Written as a negation so that NaN fails too. A zero quaternion has no direction to
    // normalise, and one whose squared length overflows is refused; (0, 0, 0, 2) passes with 4 and
    // becomes (0, 0, 0, 1).
    if (!(squared > 0.0f) || !std::isfinite(squared))
        return false;
    q = kinetra::Normalize(q);
    return true;
}

void WriteTransformValues(const AnimatorValueBindings& bindings, const kinetra::ValueArray& values, const Transform* skipTransform)
{
    // One flag decides for the whole set: a single RectTransform among the bindings makes the
    // plain transforms deferred as well.
    const bool deferred = bindings.hasRectTransform != 0;
    const kinetra::float4* positions = values.m_PositionValues.Get();
    const kinetra::float4* rotations = values.m_QuaternionValues.Get();
    const kinetra::float4* scales = values.m_ScaleValues.Get();
    // One cursor per value array. Records carry no index, so a cursor moves on even when its
    // target is null or skipped. For position, rotation, position, the second position reads
    // element 1 whether or not the first was written.
    uint32_t position = 0, rotation = 0, scale = 0;
    for (uint32_t i = 0; i < bindings.transformCount; ++i)
    {
        const TransformValueBinding& record = bindings.transforms[i];
        Transform* t = record.transform != skipTransform ? record.transform : nullptr;
        switch (record.kind)
        {
            case kBindTransformPosition:
                if (t != nullptr && position < values.m_PositionCount)
                    StorePosition(*t, positions[position], deferred);
                ++position;
                break;
            case kBindTransformRotation:
            // Euler bindings read from the quaternion array too, so they share the rotation
            // cursor.
            case kBindTransformEuler:
                if (t != nullptr && rotation < values.m_QuaternionCount)
                    StoreRotation(*t, rotations[rotation], deferred);
                ++rotation;
                break;
            case kBindTransformScale:
                if (t != nullptr && scale < values.m_ScaleCount)
                    StoreScale(*t, scales[scale], deferred);
                ++scale;
                break;
            default: break;
        }
    }
}

void WriteBoundTransforms(const AvatarTransformBindings& bindings, const kinetra::SkeletonPose& pose, uint32_t firstNode)
{
    // Stops at the shorter of bindings and pose. Nodes below firstNode are left alone, so 1 spares
    // node 0; the pose's scale is not applied.
    for (uint32_t n = firstNode; n < bindings.nodeCount && n < pose.m_Count; ++n)
    {
        Transform* t = bindings.transforms[n];
        if (t == nullptr)
            continue;
        StorePosition(*t, pose[n].t, false);
        StoreRotation(*t, pose[n].q, false);
    }
}

bool HasRootTransformValues(const AnimatorValueBindings& bindings, bool skipPositionAndRotation)
{
    // An index of -1 means no such value. With position and rotation skipped, or neither bound,
    // the answer rests on scale alone: a bound position with no scale gives false when skipping.
    if (skipPositionAndRotation || (bindings.rootPositionIndex == -1 && bindings.rootRotationIndex == -1))
        return bindings.rootScaleIndex != -1;
    return true;
}

void SetTransformTRSFromAnimation(const AnimatorValueBindings& bindings, const kinetra::ValueArray& values, Transform& transform,
    bool skipPositionAndRotation)
{
    const bool deferred = bindings.hasRectTransform != 0;
    if (!skipPositionAndRotation)
    {
        // The sign is tested before the cast, since -1 would turn into a huge unsigned index. A
        // part that is unbound or out of range keeps its present value.
        if (bindings.rootPositionIndex >= 0 && (uint32_t)bindings.rootPositionIndex < values.m_PositionCount)
            StorePosition(transform, values.m_PositionValues.Get()[bindings.rootPositionIndex], deferred);
        if (bindings.rootRotationIndex >= 0 && (uint32_t)bindings.rootRotationIndex < values.m_QuaternionCount)
            StoreRotation(transform, values.m_QuaternionValues.Get()[bindings.rootRotationIndex], deferred);
    }
    if (bindings.rootScaleIndex >= 0 && (uint32_t)bindings.rootScaleIndex < values.m_ScaleCount)
        StoreScale(transform, values.m_ScaleValues.Get()[bindings.rootScaleIndex], deferred);
    // Sent once, after the last part is stored, so listeners do not see a half-written transform.
    // It goes out even if no part was written.
    transform.SendTransformChangedRecursive();
}

void SetBoundFloatValues(const AnimatorValueBindings& bindings, const kinetra::ValueArray& values)
{
    // Declared outside the loop, so the final after-load call comes when the function ends.
    ChangeRun run;
    for (uint32_t i = 0; i < bindings.floatCount && i < values.m_FloatCount; ++i)
    {
        const BoundValueTarget& target = bindings.floatTargets[i];
        // A target whose setter returns false gets no after-load call and does not break the
        // current run.
        if (target.kind == kUnboundValue || !SetBoundFloatValue(target, values.m_FloatValues.Get()[i]))
            continue;
        // Recorded before the target joins the run, so the change is pending when its after-load
        // call comes.
        if (target.targetObject != nullptr && target.targetObject->IsDerivedFromClassID(RectTransform::kClassID))
            static_cast<Transform*>(target.targetObject)->AddPendingChanges(kPendingPosition);
        run.Changed(target.targetObject);
    }
}

void SetBoundObjectReferences(const AnimatorValueBindings& bindings, const kinetra::ValueArray& values)
{
    ChangeRun run;
    // References travel as integers, so the integer array sets the limit here.
    for (uint32_t i = 0; i < bindings.referenceCount && i < values.m_IntCount; ++i)
    {
        const BoundValueTarget& target = bindings.referenceTargets[i];
        if (target.kind != kUnboundValue && SetBoundObjectReference(target, values.m_IntValues.Get()[i]))
            run.Changed(target.targetObject);
    }
}
