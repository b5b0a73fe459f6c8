// No header of its own: part of Transform, declared in Runtime/Objects/Transform.h.
// The spatial half of Transform: world pose along the parent chain, the cached
// local-to-world matrix, scale classes and every setter.
#include <cmath>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "Runtime/Core/Math/QuaternionRotate.h"
#include "Runtime/Objects/Transform.h"

namespace
{
constexpr float kScaleEpsilon = 0.0001f;
// Scale components at or below this size count as zero when a scale is undone.
constexpr float kSafeInverseEpsilon = 0.00001f;
// Squared, so it is compared with squared lengths and needs no square root.
constexpr float kDeferredEpsilonSquared = 0.00001f * 0.00001f;

// Gives 0 instead of a huge or infinite reciprocal: 0.5 becomes 2, while 0 stays 0. Undoing a
// flattened axis therefore yields coordinate 0 on it, not infinity or NaN.
float SafeInverse(float c)
{
    return std::fabs(c) > kSafeInverseEpsilon ? 1.0f / c : 0.0f;
}

Vector3f SafeInverse(const Vector3f& s)
{
    return Vector3f(SafeInverse(s.x), SafeInverse(s.y), SafeInverse(s.z));
}

Quaternionf NormalizeSafe(const Quaternionf& q)
{
    float length = Magnitude(q);
    // A quaternion this short has no usable direction, and dividing by its length would blow up,
    // so identity stands in.
    if (length < 0.00001f)
        return Quaternionf::identity();
#if defined(__SSE__)
    // One division of all four components: each rounds as its own would.
    static_assert(sizeof(Quaternionf) == 4 * sizeof(float), "four packed floats");
    __m128 v;
    // Copying through memcpy asks for no 16-byte alignment of q, but relies on the four components
    // lying in a row from x.
    std::memcpy(&v, &q.x, sizeof(v));
    v = _mm_div_ps(v, _mm_set1_ps(length));
    Quaternionf out;
    std::memcpy(&out.x, &v, sizeof(v));
    return out;
#else
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
#endif
}

// Ors `scaleClass` into `bits`, bit 4 keeping the parity of mirroring scales.
int AccumulateScaleClass(int bits, int scaleClass)
{
    // Exclusive or makes two mirrors cancel while the other bits only accumulate. Combining 6 with
    // 6 gives 2, and combining 1 with 6 gives 7.
    int parity = (bits ^ scaleClass) & 4;
    return ((bits | scaleClass) & ~4) | parity;
}

int FinishTransformType(int bits)
{
    // Non-uniform (2) outranks uniform (1), so at most one of them remains: 3 becomes 2 and 7
    // becomes 6. The mirroring bit is left alone.
    if (bits & 2)
        bits &= ~1;
    return bits;
}

// A point a walk computed, as the value returned. Built field by field, the
// compiler assembles the returned register from two 4-byte stores and one
// 8-byte load, which the processor cannot forward: a stall on every call of
// the world queries the game asks most. One vector register keeps it out of
// memory.
Vector3f Returned(const Vector3f& p)
{
#if defined(__SSE__)
    const __m128 xy = _mm_unpacklo_ps(_mm_set_ss(p.x), _mm_set_ss(p.y));
    Vector3f out;
    std::memcpy(&out.x, &xy, 2 * sizeof(float));
    out.z = p.z;
    return out;
#else
    return p;
#endif
}

// Scale stands on the right, so it acts on a vector before the rotation does, in the same order as
// the point walks below.
Matrix3x3f RotationAndScale(const Quaternionf& q, const Vector3f& s)
{
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(q, rotation);
    Matrix3x3f scale;
    scale.SetScale(s);
    return rotation * scale;
}
}

// Result bits: 0 for unit scale, 1 for uniform, 2 for non-uniform, with 4 added when an odd number
// of axes is mirrored. For example (2,2,2) gives 1, (-1,1,1) gives 6 and (-1,-1,1) gives 2, since
// its two mirrors amount to a rotation.
int Transform::ClassifyScale(const Vector3f& s)
{
    bool nonUniform = std::fabs(s.x - s.y) > kScaleEpsilon || std::fabs(s.y - s.z) > kScaleEpsilon;
    if (nonUniform)
        return s.x * s.y * s.z >= 0.0f ? 2 : 6;
    if (std::fabs(s.x - 1.0f) <= kScaleEpsilon)
        return 0;
    // A uniform negative scale mirrors three axes, an odd number, and is reported as 6 rather than
    // 5, so it takes the non-uniform path.
    return s.x >= 0.0f ? 1 : 6;
}

void Transform::RecalculateScaleClass()
{
    m_ScaleClass = (uint8_t)ClassifyScale(m_LocalScale);
}

// Expects t to be the transform whose own class is already in bits. Its walk starts at t again,
// which is harmless for the ored bits.
int CombineTransformType(int bits, const Transform* t)
{
    // Parity cannot be recovered from plainly ored bits, so it is dropped here and counted afresh
    // along the chain.
    if (bits & 4)
        bits &= ~4;
    int steps = 0;
    for (; t != nullptr && steps <= Transform::kMaxHierarchyWalk; t = t->GetParent(), ++steps)
        bits = AccumulateScaleClass(bits, t->GetScaleClass());
    return FinishTransformType(bits);
}

Vector3f Transform::GetPosition() const
{
    // A root's position is its local one, read straight from the object.
    if (m_Father == nullptr)
        return m_LocalPosition;
    Vector3f p = m_LocalPosition;
    int steps = 0;
    // Each ancestor applies its scale, then its rotation, then its position. A local (1,0,0) under
    // a parent at (5,0,0) with scale 2 and no rotation lands at (7,0,0). Walks starting at
    // m_Father use < and those starting at this use <=, so both cover the transform plus
    // kMaxHierarchyWalk ancestors, and a cyclic chain still ends.
    for (const Transform* a = m_Father; a != nullptr && steps < kMaxHierarchyWalk; a = a->m_Father, ++steps)
        p = RotateVectorByQuatInline(a->m_LocalRotation, Scale(a->m_LocalScale, p)) + a->m_LocalPosition;
    return Returned(p);
}

Quaternionf Transform::GetRotation() const
{
    Quaternionf q = m_LocalRotation;
    int steps = 0;
    // The ancestor multiplies from the left because its rotation acts after those below it. Scales
    // are ignored, mirroring included, and the product is not renormalized.
    for (const Transform* a = m_Father; a != nullptr && steps < kMaxHierarchyWalk; a = a->m_Father, ++steps)
        q = a->m_LocalRotation * q;
    return q;
}

void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    Vector3f p = m_LocalPosition;
    Quaternionf q = m_LocalRotation;
    int steps = 0;
    for (const Transform* a = m_Father; a != nullptr && steps < kMaxHierarchyWalk; a = a->m_Father, ++steps)
    {
        p = RotateVectorByQuatInline(a->m_LocalRotation, Scale(a->m_LocalScale, p)) + a->m_LocalPosition;
        q = a->m_LocalRotation * q;
    }
    position = p;
    rotation = q;
}

// Gathers pose and transform type in one walk, without reading or filling the matrix cache.
int Transform::GetPositionAndRotationWithType(Vector3f& position, Quaternionf& rotation) const
{
    Vector3f p = m_LocalPosition;
    Quaternionf q = m_LocalRotation;
    int bits = m_ScaleClass;
    int steps = 0;
    for (const Transform* a = m_Father; a != nullptr && steps < kMaxHierarchyWalk; a = a->m_Father, ++steps)
    {
        p = RotateVectorByQuatInline(a->m_LocalRotation, Scale(a->m_LocalScale, p)) + a->m_LocalPosition;
        q = a->m_LocalRotation * q;
        bits = AccumulateScaleClass(bits, a->m_ScaleClass);
    }
    position = p;
    rotation = q;
    return FinishTransformType(bits);
}

Vector3f Transform::TransformPoint(const Vector3f& v) const
{
    Vector3f p = v;
    int steps = 0;
    for (const Transform* a = this; a != nullptr && steps <= kMaxHierarchyWalk; a = a->m_Father, ++steps)
        p = RotateVectorByQuatInline(a->m_LocalRotation, Scale(a->m_LocalScale, p)) + a->m_LocalPosition;
    return Returned(p);
}

Vector3f Transform::InverseTransformPoint(const Vector3f& v) const
{
    // A root undoes its own pose alone: no chain to collect.
    if (m_Father == nullptr)
    {
        // Undoes the forward steps backwards: position, rotation, then scale. The conjugate equals
        // the inverse only for unit quaternions, so this relies on normalized local rotations.
        Vector3f p = RotateVectorByQuatInline(Conjugate(m_LocalRotation), v - m_LocalPosition);
        if (m_ScaleClass != 0)
            p = Scale(p, SafeInverse(m_LocalScale));
        return Returned(p);
    }
    // The parent's inverse comes first, so the chain is undone from the root
    // down; deep chains collect it in a temporary array instead of recursing.
    const Transform* local[64];
    dynamic_array<const Transform*> deep(kMemTempAlloc);
    int count = 0;
    int steps = 0;
    for (const Transform* a = this; a != nullptr && steps <= kMaxHierarchyWalk; a = a->m_Father, ++steps)
    {
        if (count < 64)
            local[count] = a;
        else
        {
            // The 65th link moves the first 64 into the heap array, and later links go straight
            // there. From then on deep holds the whole chain and local is no longer read.
            if (deep.empty())
                deep.assign(local, local + 64);
            deep.push_back(a);
        }
        ++count;
    }
    const Transform* const* chain = deep.empty() ? local : deep.data();
    Vector3f p = v;
    for (int i = count - 1; i >= 0; --i)
    {
        const Transform* a = chain[i];
        p = RotateVectorByQuatInline(Conjugate(a->m_LocalRotation), p - a->m_LocalPosition);
        if (a->m_ScaleClass != 0)
            p = Scale(p, SafeInverse(a->m_LocalScale));
    }
    return Returned(p);
}

Vector3f Transform::TransformDirection(const Vector3f& v) const
{
    // Only rotation is applied, so position and scale have no effect and a unit rotation keeps the
    // vector's length.
    return RotateVectorByQuat(GetRotation(), v);
}

Vector3f Transform::InverseTransformDirection(const Vector3f& v) const
{
    return RotateVectorByQuat(Conjugate(GetRotation()), v);
}

int Transform::CalculateLocalMatrix(Matrix4x4f& out) const
{
    // Relies on m_ScaleClass matching m_LocalScale. That is why every write to the scale in this
    // code is paired with a recalculated or copied class. Class 0 also covers scales within
    // kScaleEpsilon of one, which are then treated as exactly one.
    if (m_ScaleClass == 0)
        out.SetTR(m_LocalPosition, m_LocalRotation);
    else
        out.SetTRS(m_LocalPosition, m_LocalRotation, m_LocalScale);
    return m_ScaleClass;
}

// Climbs to the nearest ancestor with a cached matrix, then works back down, caching each
// transform passed. Later queries on siblings or descendants can start from those results.
int Transform::CalculateLocalToWorldMatrix(Matrix4x4f& out) const
{
    if (m_HasCachedMatrix)
    {
        out = m_CachedLocalToWorld;
        return m_CachedTransformType;
    }
    const Transform* chain[kMatrixCacheStackSize];
    int count = 0;
    const Transform* base = nullptr;
    for (const Transform* t = this; t != nullptr; t = t->m_Father)
    {
        if (t->m_HasCachedMatrix)
        {
            base = t;
            break;
        }
        // The chain is longer than the stack array. The transform reached here gets its matrix
        // from the iterative walk and then serves as the cached base for the entries already
        // collected.
        if (count == kMatrixCacheStackSize)
        {
            Matrix4x4f ignored;
            t->CalculateLocalToWorldMatrixChain(ignored);
            base = t;
            break;
        }
        chain[count++] = t;
    }
    // Top-down order matters: each entry multiplies by the cached matrix of the one above it,
    // which must be filled first.
    for (int i = count - 1; i >= 0; --i)
    {
        const Transform* entry = chain[i];
        Matrix4x4f local;
        int scaleClass = entry->CalculateLocalMatrix(local);
        if (base != nullptr)
        {
            MultiplyMatrices3x4(base->m_CachedLocalToWorld, local, entry->m_CachedLocalToWorld);
            // The base's type already holds the parity of the chain above it.
            entry->m_CachedTransformType = (uint8_t)FinishTransformType(AccumulateScaleClass(base->m_CachedTransformType, scaleClass));
        }
        else
        {
            entry->m_CachedLocalToWorld = local;
            entry->m_CachedTransformType = (uint8_t)FinishTransformType(scaleClass);
        }
        entry->m_HasCachedMatrix = true;
        base = entry;
    }
    out = m_CachedLocalToWorld;
    return m_CachedTransformType;
}

// Computes the matrix with constant stack use, going upwards and multiplying each ancestor on the
// left. It caches the result for this transform alone, not for the ancestors passed.
int Transform::CalculateLocalToWorldMatrixChain(Matrix4x4f& out) const
{
    if (m_HasCachedMatrix)
    {
        out = m_CachedLocalToWorld;
        return m_CachedTransformType;
    }
    Matrix4x4f result;
    int bits = CalculateLocalMatrix(result);
    int steps = 0;
    for (const Transform* a = m_Father; a != nullptr && steps < kMaxHierarchyWalk; a = a->m_Father, ++steps)
    {
        Matrix4x4f product;
        // A cached ancestor already includes everything above it, so the walk can stop there.
        if (a->m_HasCachedMatrix)
        {
            MultiplyMatrices3x4(a->m_CachedLocalToWorld, result, product);
            result = product;
            bits |= a->m_CachedTransformType;
            break;
        }
        Matrix4x4f local;
        bits |= a->CalculateLocalMatrix(local);
        MultiplyMatrices3x4(local, result, product);
        result = product;
    }
    m_CachedLocalToWorld = result;
    // The bits were merged with a plain or, which loses mirroring parity, so CombineTransformType
    // recounts it over the chain.
    m_CachedTransformType = (uint8_t)CombineTransformType(bits, this);
    m_HasCachedMatrix = true;
    out = result;
    return m_CachedTransformType;
}

int Transform::CalculateTransformType() const
{
    Matrix4x4f ignored;
    return CalculateLocalToWorldMatrix(ignored);
}

Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    Matrix4x4f m;
    CalculateLocalToWorldMatrix(m);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    // Own inverse first, then each ancestor's on the right: M · parent⁻¹ ...
    Matrix4x4f result;
    int steps = 0;
    bool first = true;
    for (const Transform* t = this; t != nullptr && steps <= kMaxHierarchyWalk; t = t->m_Father, ++steps)
    {
        Matrix4x4f m;
        m.SetTRInverse(t->m_LocalPosition, t->m_LocalRotation);
        if (t->m_ScaleClass != 0)
        {
            Matrix4x4f scale;
            // The inverse scale goes on the left because it is the last step when undoing scale,
            // rotation, position. SafeInverse makes a flattened axis map to 0.
            scale.SetScale(SafeInverse(t->m_LocalScale));
            m = scale * m;
        }
        if (first)
            result = m;
        else
            result = result * m;
        first = false;
    }
    return result;
}

// Only the axes are free of scale. The position still includes the scaling done by ancestors, as
// it comes from the full walk.
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix4x4f m;
    m.SetTR(p, q);
    return m;
}

Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    Vector3f p;
    Quaternionf q;
    GetPositionAndRotation(p, q);
    Matrix4x4f m;
    m.SetTRInverse(p, q);
    return m;
}

Matrix3x3f Transform::GetWorldRotationAndScale() const
{
    Matrix3x3f result = RotationAndScale(m_LocalRotation, m_LocalScale);
    int steps = 0;
    for (const Transform* a = m_Father; a != nullptr && steps < kMaxHierarchyWalk; a = a->m_Father, ++steps)
        result = RotationAndScale(a->m_LocalRotation, a->m_LocalScale) * result;
    return result;
}

// Removes the world rotation from the combined matrix, leaving scale along the transform's own
// axes. With a parent scaled (2,1,1) and an unscaled child turned 90 degrees about z, the diagonal
// is (1,2,1).
Matrix3x3f Transform::GetWorldScale() const
{
    Matrix3x3f inverseRotation;
    QuaternionToMatrix3x3(Conjugate(GetRotation()), inverseRotation);
    return inverseRotation * GetWorldRotationAndScale();
}

Vector3f Transform::GetLossyScale() const
{
    Matrix3x3f m = GetWorldScale();
    // Non-uniform scale above a rotated child can also produce skew, which sits off the diagonal
    // and is dropped here.
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}

Vector3f Transform::GetLocalEulerAngles(int order) const
{
    Vector3f angles;
    QuaternionToEuler(NormalizeSafe(m_LocalRotation), order, angles);
    const float kTwoPi = 6.28318530717958647692f;
    for (int i = 0; i < 3; ++i)
    {
        // Works in radians and brings negative angles into the positive turn: -π/2 becomes 3π/2,
        // returned as 270. The small tolerance keeps rounding noise near 0 instead of letting it
        // jump to nearly 360.
        if (angles[i] < -0.0001f)
            angles[i] += kTwoPi;
        else if (angles[i] > kTwoPi - 0.0001f)
            angles[i] -= kTwoPi;
        angles[i] *= 57.29578f;
    }
    return angles;
}

void Transform::SetLocalPosition(const Vector3f& p)
{
    if (p == m_LocalPosition)
        return;
    m_LocalPosition = p;
    SendTransformChanged(TransformChange::Position);
}

void Transform::SetLocalRotation(const Quaternionf& q)
{
    if (q == m_LocalRotation)
        return;
    m_LocalRotation = q;
    SendTransformChanged(TransformChange::Rotation);
}

void Transform::SetLocalRotationNormalized(const Quaternionf& q)
{
    SetLocalRotation(NormalizeSafe(q));
}

void Transform::SetLocalScale(const Vector3f& s)
{
    if (s == m_LocalScale)
        return;
    m_LocalScale = s;
    // Must come before the send, so that code run by the notification finds a class matching the
    // new scale.
    RecalculateScaleClass();
    SendTransformChanged(TransformChange::Position | TransformChange::Rotation | TransformChange::Scale);
}

void Transform::SetPosition(const Vector3f& p)
{
    // The world point is brought into the parent's space. Where a parent axis is flattened, the
    // local coordinate becomes 0, so the requested position is not reached along it.
    SetLocalPosition(m_Father != nullptr ? m_Father->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const Quaternionf& q)
{
    // World rotation is parent times local, so the parent's conjugate on the left isolates the
    // local part. The result is stored without normalizing.
    SetLocalRotation(m_Father != nullptr ? Conjugate(m_Father->GetRotation()) * q : q);
}

void Transform::SetRotationNormalized(const Quaternionf& q)
{
    // Normalizing comes after the product, so length drift from the parent chain is removed too.
    SetLocalRotation(NormalizeSafe(m_Father != nullptr ? Conjugate(m_Father->GetRotation()) * q : q));
}

// Unlike the local setters, this sends the change even when the pose stays the same.
void Transform::SetPositionAndRotation(const Vector3f& p, const Quaternionf& q, bool tellGameObject)
{
    SetPositionAndRotationNoNotify(p, q);
    SendTransformChanged(TransformChange::Position | TransformChange::Rotation, tellGameObject);
}

// Callers must announce the change themselves. The matrix cache flag is not touched here either.
void Transform::SetPositionAndRotationNoNotify(const Vector3f& p, const Quaternionf& q)
{
    if (m_Father != nullptr)
    {
        m_LocalPosition = m_Father->InverseTransformPoint(p);
        m_LocalRotation = NormalizeSafe(Conjugate(m_Father->GetRotation()) * q);
    }
    else
    {
        m_LocalPosition = p;
        m_LocalRotation = NormalizeSafe(q);
    }
}

void Transform::SetLocalTRS(const Vector3f& p, const Quaternionf& q, const Vector3f& s)
{
    Quaternionf normalized = NormalizeSafe(q);
    bool scaleChanged = s != m_LocalScale;
    // The comparison uses the normalized rotation, so passing a scaled copy of the current one
    // does not count as a change by itself. One send covers all three parts.
    if (p == m_LocalPosition && normalized == m_LocalRotation && !scaleChanged)
        return;
    m_LocalRotation = normalized;
    m_LocalPosition = p;
    if (scaleChanged)
        m_LocalScale = s;
    RecalculateScaleClass();
    SendTransformChanged(scaleChanged ? (TransformChange::Position | TransformChange::Rotation | TransformChange::Scale)
                                      : (TransformChange::Position | TransformChange::Rotation));
}

void Transform::RotateAroundLocalAxis(const Vector3f& axis, float angle)
{
    float half = angle * 0.5f;
    float sine = std::sin(half);
    // The angle is in radians and the axis must have unit length, as it is not normalized here. A
    // quarter turn about z gives (0, 0, 0.7071, 0.7071).
    Quaternionf r(axis.x * sine, axis.y * sine, axis.z * sine, std::cos(half));
    // With r on the left, the axis is read in the parent's space, not in the transform's already
    // rotated one.
    m_LocalRotation = NormalizeSafe(r * m_LocalRotation);
    SendTransformChanged(TransformChange::Rotation);
}

void Transform::RotateAroundWorldAxis(const Vector3f& axis, float angle)
{
    Vector3f a = InverseTransformDirection(axis);
    float lengthSquared = SqrMagnitude(a);
    // The limit is on the squared length, so axes shorter than about 0.003 do nothing. Written
    // negated, the test also rejects NaN.
    if (!(lengthSquared > 0.00001f))
        return;
    a = a / std::sqrt(lengthSquared);
    float half = angle * 0.5f;
    float sine = std::sin(half);
    Quaternionf r(a.x * sine, a.y * sine, a.z * sine, std::cos(half));
    // The axis was taken into the transform's own space, so r belongs on the right. This gives the
    // same turn as a world-space rotation applied on the left.
    m_LocalRotation = NormalizeSafe(m_LocalRotation * r);
    SendTransformChanged(TransformChange::Rotation);
}

void Transform::LookAt(const Vector3f& worldPosition, const Vector3f& up)
{
    Vector3f forward = worldPosition - GetPosition();
    Quaternionf rotation;
    if (LookRotationToQuaternion(forward, up, rotation))
    {
        SetRotationNormalized(rotation);
        return;
    }
    // No rotation could be built from forward and up. Unless the target practically coincides with
    // the position, the shortest turn from +Z to forward is used and up is ignored.
    float length = Magnitude(forward);
    if (!(length > 0.00001f))
        return;
    Matrix3x3f turn;
    turn.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), forward / length);
    SetRotationNormalized(MatrixToQuaternion(turn));
}

void Transform::SetWorldScaleFromMatrix(const Matrix3x3f& m)
{
    Vector3f previous = m_LocalScale;
    // With our own scale set to one, the combined matrix holds the parent's part and our rotation
    // only. Its inverse times m then leaves our scale: a parent scale of 2 and a wanted 6 give 3.
    m_LocalScale = Vector3f::one;
    Matrix3x3f inverse = GetWorldRotationAndScale();
    if (!inverse.Invert())
    {
        // A singular parent scale carries no information about ours; zeroing
        // the scale would lose it for good.
        m_LocalScale = previous;
        RecalculateScaleClass();
        return;
    }
    Matrix3x3f x = inverse * m;
    // Only the diagonal fits in a local scale, so any skew in m is lost. No change is sent.
    m_LocalScale = Vector3f(x.Get(0, 0), x.Get(1, 1), x.Get(2, 2));
    RecalculateScaleClass();
}

void Transform::CopyLocalTRS(const Transform& source)
{
    m_LocalRotation = source.m_LocalRotation;
    m_LocalPosition = source.m_LocalPosition;
    m_LocalScale = source.m_LocalScale;
    m_ScaleClass = source.m_ScaleClass;
}

void Transform::SetLocalTRSInternal(const Vector3f& p, const Quaternionf& q, const Vector3f& s)
{
    m_LocalPosition = p;
    m_LocalRotation = q;
    m_LocalScale = s;
    RecalculateScaleClass();
}

void Transform::SetLocalPositionDeferred(const Vector3f& p)
{
    // The distance is measured from the stored position, so a run of tiny steps still gets through
    // once it adds up. A NaN input fails the test and is dropped.
    if (!(SqrMagnitude(p - m_LocalPosition) > kDeferredEpsilonSquared))
        return;
    m_LocalPosition = p;
    m_PendingChanges |= TransformChange::Position;
}

void Transform::SetLocalRotationDeferred(const Quaternionf& q)
{
    // q and -q are the same rotation.
    Quaternionf difference = q - m_LocalRotation;
    Quaternionf sum = q + m_LocalRotation;
    // Both distances must exceed the limit, otherwise q matches the current rotation directly or
    // with its sign flipped.
    if (!(Dot(difference, difference) > kDeferredEpsilonSquared && Dot(sum, sum) > kDeferredEpsilonSquared))
        return;
    m_LocalRotation = q;
    m_PendingChanges |= TransformChange::Rotation;
}

void Transform::SetLocalScaleDeferred(const Vector3f& s)
{
    if (!(SqrMagnitude(s - m_LocalScale) > kDeferredEpsilonSquared))
        return;
    m_LocalScale = s;
    RecalculateScaleClass();
    m_PendingChanges |= TransformChange::Scale;
}

// Sends the changes that the deferred setters collected in m_PendingChanges, walking down from
// this transform with an explicit stack instead of recursion.
void Transform::SendTransformChangedRecursive()
{
    // Each flush may run handlers that destroy transforms still stacked.
    struct Entry
    {
        Transform* transform;
        int32_t instanceID;
        uint32_t destructions;
    };
    dynamic_array<Entry> stack(kMemTempAlloc);
    stack.push_back({this, GetInstanceID(), GetObjectDestructionCount()});
    for (int visits = 0; !stack.empty() && visits < kMaxHierarchyWalk; ++visits)
    {
        Entry entry = stack.back();
        stack.pop_back();
        // The ID and destruction count taken when the entry was pushed let this check run before
        // the pointer is dereferenced.
        if (!IsObjectStillAlive(entry.transform, entry.instanceID, entry.destructions))
            continue;
        Transform* t = entry.transform;
        if (t->m_PendingChanges != 0)
        {
            t->SendTransformChanged(t->m_PendingChanges);
            // The children of a transform that was just sent are not stacked by this walk.
            continue;
        }
        const uint32_t destructions = GetObjectDestructionCount();
        // Pushed in reverse so that children are popped in their list order. The tests skip empty
        // slots, links back to the start and children whose father is no longer t.
        for (size_t i = t->m_Children.size(); i-- > 0;)
            if (t->m_Children[i] != nullptr && t->m_Children[i] != this && t->m_Children[i]->m_Father == t)
                stack.push_back({t->m_Children[i], t->m_Children[i]->GetInstanceID(), destructions});
    }
}
