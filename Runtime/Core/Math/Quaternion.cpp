/*
 * Converts rotations between quaternions, matrices and Euler angles, and interpolates between
 * them. Both matrix writers share one template, while the matrix reader also serves the 4x4 form
 * and the look rotation, which builds an orthonormal basis first and then converts it. The
 * formulas expect unit quaternions and matrices free of scale, with angles in radians. The Euler
 * functions with an out parameter do the work and the value-returning ones wrap them. No state is
 * kept between calls.
 */
#include "Runtime/Core/Math/Quaternion.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/QuaternionRotate.h"

namespace
{
const float kTwoPI = 6.2831855f;

// s · asin(v) with the clamp and the arcsine in double precision.
float SignedAsin(float s, float v)
{
    // Rounding can push a sine slightly past 1, for which asin would return NaN.
    double clamped = std::clamp(static_cast<double>(v), -1.0, 1.0);
    return s * static_cast<float>(std::asin(clamped));
}

// One turn is enough because the inputs come from atan2 and asin, so they lie within [-π, π]. Tiny
// negative angles stay as they are, so noise around 0 does not jump to almost 2π.
float WrapAngle(float a)
{
    if (a < -0.0001f)
        return a + kTwoPI;
    if (a > 6.2830853f)
        return a - kTwoPI;
    return a;
}

// Writes only the nine elements of the 3x3 block, so a 4x4 caller must fill the rest. For q = (0,
// 0, 0.7071, 0.7071), zz and wz are both about 1, so column 0 becomes (0, 1, 0): a quarter turn
// taking x to y.
template<class M>
void WriteRotation(const Quaternionf& q, M& m)
{
    float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = x2 * q.w, wy = y2 * q.w, wz = z2 * q.w;
    m.Get(0, 0) = 1.0f - (yy + zz);
    m.Get(1, 0) = xy + wz;
    m.Get(2, 0) = xz - wy;
    m.Get(0, 1) = xy - wz;
    m.Get(1, 1) = 1.0f - (xx + zz);
    m.Get(2, 1) = yz + wx;
    m.Get(0, 2) = xz + wy;
    m.Get(1, 2) = yz - wx;
    m.Get(2, 2) = 1.0f - (xx + yy);
}
} // namespace

Quaternionf QuaternionMultiply3(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c)
{
    return (a * b) * c;
}

void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out)
{
    // Must come first: it sets the translation and row 3, which the rotation write leaves alone.
    out.SetIdentity();
    WriteRotation(q, out);
}

void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out)
{
    WriteRotation(q, out);
}

Quaternionf MatrixToQuaternion(const Matrix3x3f& m)
{
    Quaternionf q;
    float trace = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    // For a rotation matrix the trace is 4w² - 1, so a positive trace means root = 2|w| is above 1
    // and the division below is well conditioned.
    if (trace > 0.0f)
    {
        float root = std::sqrt(trace + 1.0f);
        q.w = 0.5f * root;
        root = 0.5f / root;
        q.x = (m.Get(2, 1) - m.Get(1, 2)) * root;
        q.y = (m.Get(0, 2) - m.Get(2, 0)) * root;
        q.z = (m.Get(1, 0) - m.Get(0, 1)) * root;
    }
    else
    {
        // Here w² is at most 1/4, so the largest vector component has a square of at least 1/4.
        // Solving for that one first keeps root away from 0. A half turn about y has diagonal (-1,
        // 1, -1): i = 1, root = 2 and q.y = 1.
        static const int kNext[3] = { 1, 2, 0 };
        int i = 0;
        if (m.Get(1, 1) > m.Get(0, 0))
            i = 1;
        // Compares with the winner so far, so i ends on the largest diagonal element.
        if (m.Get(2, 2) > m.Get(i, i))
            i = 2;
        int j = kNext[i];
        int k = kNext[j];
        float root = std::sqrt(m.Get(i, i) - m.Get(j, j) - m.Get(k, k) + 1.0f);
        q[i] = 0.5f * root;
        root = 0.5f / root;
        q.w = (m.Get(k, j) - m.Get(j, k)) * root;
        q[j] = (m.Get(j, i) + m.Get(i, j)) * root;
        q[k] = (m.Get(k, i) + m.Get(i, k)) * root;
    }
    // Takes out the length error left by rounding or a slightly drifted matrix.
    return Normalize(q);
}

Quaternionf Matrix4x4ToQuaternion(const Matrix4x4f& m)
{
    return MatrixToQuaternion(Matrix3x3f(m));
}

Quaternionf QuaternionSlerp(const Quaternionf& q1, const Quaternionf& q2In, float t)
{
    Quaternionf q2 = q2In;
    float dot = Dot(q1, q2);
    // q and -q are the same rotation; flipping one end makes the blend take the shorter arc.
    if (dot < 0.0f)
    {
        dot = -dot;
        q2 = -q2;
    }
    // Below 0.95 the angle exceeds about 0.31 radians, so dividing by its sine is stable. At dot =
    // 0 and t = 0.5 both weights are 0.7071. Closer pairs use the lerp, whose result has to be
    // normalised.
    if (dot < 0.95f)
    {
        float angle = std::acos(dot);
        return (q1 * std::sin((1.0f - t) * angle) + q2 * std::sin(t * angle)) * (1.0f / std::sin(angle));
    }
    if (Dot(q1, q2) < 0.0f)
        q2 = -q2;
    return Normalize(q1 + (q2 - q1) * t);
}

void EulerToQuaternion(const Vector3f& angles, int order, Quaternionf& out)
{
    if (order < 0 || order >= kRotationOrderCount)
        return;
    Quaternionf qX(std::sin(angles.x * 0.5f), 0.0f, 0.0f, std::cos(angles.x * 0.5f));
    Quaternionf qY(0.0f, std::sin(angles.y * 0.5f), 0.0f, std::cos(angles.y * 0.5f));
    Quaternionf qZ(0.0f, 0.0f, std::sin(angles.z * 0.5f), std::cos(angles.z * 0.5f));
    switch (order)
    {
        // The rightmost factor acts first, so each product lists the order's letters backwards.
        case kOrderXYZ: out = QuaternionMultiply3(qZ, qY, qX); break;
        case kOrderXZY: out = QuaternionMultiply3(qY, qZ, qX); break;
        case kOrderYZX: out = QuaternionMultiply3(qX, qZ, qY); break;
        case kOrderYXZ: out = QuaternionMultiply3(qZ, qX, qY); break;
        case kOrderZXY: out = QuaternionMultiply3(qY, qX, qZ); break;
        default: out = QuaternionMultiply3(qX, qY, qZ); break;
    }
}

Quaternionf EulerToQuaternion(const Vector3f& angles, int order)
{
    // Starts as the identity, which is what an invalid order returns.
    Quaternionf q;
    EulerToQuaternion(angles, order, q);
    return q;
}

void QuaternionToEuler(const Quaternionf& q, int order, Vector3f& out)
{
    if (order < 0 || order >= kRotationOrderCount)
        return;
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float xy = x * y, xz = x * z, xw = x * w, yz = y * z, yw = y * w, zw = z * w;

    // The singularity value of each order: at |t| >= 0.499999 (or NaN) two
    // axes line up, so one angle is set to 0 and the other takes a combined
    // formula that stays defined there.
    static const int kSingularZeroAxis[6] = { 0, 0, 1, 1, 2, 2 };
    // Half the sine of the middle angle, up to sign, so its limit is 0.5. The threshold is reached
    // about 0.11 degrees from a quarter turn, where both atan2 arguments of the ordinary formulas
    // shrink towards 0.
    float t;
    switch (order)
    {
        case kOrderXYZ: t = xz - yw; break;
        case kOrderXZY: t = xy + zw; break;
        case kOrderYZX: t = xy - zw; break;
        case kOrderYXZ: t = yz + xw; break;
        case kOrderZXY: t = yz - xw; break;
        default: t = xz + yw; break;
    }
    bool singular = !(std::fabs(t) < 0.499999f);

    // The atan2 ratios cancel a common scale but the arcsines do not, so q must have unit length.
    Vector3f e;
    switch (order)
    {
        case kOrderXYZ:
            e.x = std::atan2(2.0f * (yz + xw), ww - xx - yy + zz);
            e.y = SignedAsin(-1.0f, 2.0f * (xz - yw));
            e.z = singular
                ? std::atan2((xz - yw) * (xw - yz) + (yz + xw) * (xz + yw), (yz + xw) * (xw - yz) - (xz - yw) * (xz + yw))
                : std::atan2(2.0f * (xy + zw), ww + xx - yy - zz);
            break;
        case kOrderXZY:
            e.x = std::atan2(2.0f * (xw - yz), ww - xx + yy - zz);
            e.y = singular
                ? std::atan2((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw), (xw - yz) * (yz + xw) - (xy + zw) * (xy - zw))
                : std::atan2(2.0f * (yw - xz), ww + xx - yy - zz);
            e.z = SignedAsin(1.0f, 2.0f * (xy + zw));
            break;
        case kOrderYZX:
            e.x = singular
                ? std::atan2((xy - zw) * (yw - xz) + (xz + yw) * (xy + zw), (xz + yw) * (yw - xz) - (xy - zw) * (xy + zw))
                : std::atan2(2.0f * (yz + xw), ww - xx + yy - zz);
            e.y = std::atan2(2.0f * (xz + yw), ww + xx - yy - zz);
            e.z = SignedAsin(-1.0f, 2.0f * (xy - zw));
            break;
        case kOrderYXZ:
            e.x = SignedAsin(1.0f, 2.0f * (yz + xw));
            e.y = std::atan2(2.0f * (yw - xz), ww - xx - yy + zz);
            e.z = singular
                ? std::atan2((yz + xw) * (xz + yw) + (yw - xz) * (yz - xw), (yw - xz) * (xz + yw) - (yz + xw) * (yz - xw))
                : std::atan2(2.0f * (zw - xy), ww - xx + yy - zz);
            break;
        case kOrderZXY:
            e.x = SignedAsin(-1.0f, 2.0f * (yz - xw));
            e.y = singular
                ? std::atan2((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw), (xw - yz) * (yz + xw) - (xy + zw) * (xy - zw))
                : std::atan2(2.0f * (xz + yw), ww - xx - yy + zz);
            e.z = std::atan2(2.0f * (xy + zw), ww - xx + yy - zz);
            break;
        default:
            e.x = singular
                ? std::atan2((xz + yw) * (xy + zw) + (zw - xy) * (xz - yw), (zw - xy) * (xy + zw) - (xz + yw) * (xz - yw))
                : std::atan2(2.0f * (xw - yz), ww - xx - yy + zz);
            e.y = SignedAsin(1.0f, 2.0f * (xz + yw));
            e.z = std::atan2(2.0f * (zw - xy), ww + xx - yy - zz);
            break;
    }
    // The zeroed angle is that of the axis applied first; its value from the switch is discarded.
    // For order ZXY and q = (0.7071, 0, 0, 0.7071), t is -0.5, giving x = π/2, y = 0 and z = 0.
    if (singular)
        e[kSingularZeroAxis[order]] = 0.0f;
    out = Vector3f(WrapAngle(e.x), WrapAngle(e.y), WrapAngle(e.z));
}

Vector3f QuaternionToEuler(const Quaternionf& q, int order)
{
    Vector3f e;
    QuaternionToEuler(q, order, e);
    return e;
}

// The product is written out with full-angle sines, avoiding a quaternion. Column 2 does not
// depend on z, since that turn comes first and leaves the z axis in place.
void EulerToMatrix3x3(const Vector3f& angles, Matrix3x3f& out)
{
    float sx = std::sin(angles.x), cx = std::cos(angles.x);
    float sy = std::sin(angles.y), cy = std::cos(angles.y);
    float sz = std::sin(angles.z), cz = std::cos(angles.z);
    out.Get(0, 0) = cy * cz + sx * sy * sz;
    out.Get(1, 0) = cx * sz;
    out.Get(2, 0) = sx * cy * sz - sy * cz;
    out.Get(0, 1) = sx * sy * cz - cy * sz;
    out.Get(1, 1) = cx * cz;
    out.Get(2, 1) = sy * sz + sx * cy * cz;
    out.Get(0, 2) = cx * sy;
    out.Get(1, 2) = -sx;
    out.Get(2, 2) = cx * cy;
}

// Forward fixes z exactly, while up only picks the roll around it. Forward (0, 0, 5) with up (0,
// 1, 0) gives x = (1, 0, 0) and y = (0, 1, 0), the identity.
bool LookRotationToMatrix(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out)
{
    Vector3f z = forward;
    float zLength = Magnitude(z);
    if (zLength < 0.00001f)
    {
        out.SetIdentity();
        return false;
    }
    z /= zLength;
    Vector3f x = Cross(up, z);
    // This length is |up| times the sine of the angle to forward, so a near-zero up fails here
    // too.
    float xLength = Magnitude(x);
    if (xLength < 0.00001f)
    {
        out.SetIdentity();
        return false;
    }
    x /= xLength;
    Vector3f y = Cross(z, x);
    if (std::fabs(SqrMagnitude(y) - 1.0f) > 9.9999997e-07f)
        return false;
    out.SetBasis(x, y, z);
    return true;
}

bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& out)
{
    // A local matrix keeps the identity written on failure away from the caller's result.
    Matrix3x3f m;
    if (!LookRotationToMatrix(forward, up, m))
        return false;
    out = MatrixToQuaternion(m);
    return true;
}

Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    return RotateVectorByQuatInline(q, v);
}
