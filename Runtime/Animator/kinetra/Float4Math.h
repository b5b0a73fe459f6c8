#pragma once

#include <xmmintrin.h>

#include "Runtime/Animator/kinetra/Float4.h"
#include "Runtime/Animator/kinetra/Xform.h"

// The four-lane vector conventions of every humanoid operation: quaternions
// are (x, y, z, w) with w the scalar part and multiply as Hamilton products;
// normalisation is the hardware reciprocal square root estimate refined by two
// Newton steps; sine and cosine are one quarter-period polynomial. All
// humanoid code uses these, so the approximations agree across the runtime.
// The estimate differs from other hardware's in the last bits: compare
// normalised results with a tolerance.
namespace kinetra
{
inline __m128 Load(const float4& v)
{
    return _mm_load_ps(&v.x);
}

inline float4 Store(__m128 v)
{
    float4 result;
    _mm_store_ps(&result.x, v);
    return result;
}

inline float4 operator+(const float4& a, const float4& b) { return Store(_mm_add_ps(Load(a), Load(b))); }
inline float4 operator-(const float4& a, const float4& b) { return Store(_mm_sub_ps(Load(a), Load(b))); }
inline float4 operator*(const float4& a, const float4& b) { return Store(_mm_mul_ps(Load(a), Load(b))); }
inline float4 operator/(const float4& a, const float4& b) { return Store(_mm_div_ps(Load(a), Load(b))); }
inline float4 operator*(const float4& a, float k) { return Store(_mm_mul_ps(Load(a), _mm_set1_ps(k))); }
inline float4 operator-(const float4& a) { return float4{-a.x, -a.y, -a.z, -a.w}; }

inline float Dot3(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Dot4(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
// The length of the x, y, z lanes (exact square root: lengths are measures,
// not normalisations).
float Length3(const float4& v);

// The reciprocal square root of each lane as the estimate and two Newton
// steps; a zero lane keeps the raw estimate.
inline __m128 RsqrtRefined(__m128 x)
{
    const __m128 estimate = _mm_rsqrt_ps(x);
    const __m128 halfX = _mm_mul_ps(_mm_set1_ps(0.5f), x);
    const __m128 threeHalves = _mm_set1_ps(1.5f);
    // Each step y (1.5 - x/2 y y) as 1.5 y - (x/2 y)(y y): the two inner
    // products run side by side, which shortens the chain every bone of a
    // skeleton pass waits on.
    __m128 y = estimate;
    for (int step = 0; step < 2; ++step)
        y = _mm_sub_ps(_mm_mul_ps(threeHalves, y), _mm_mul_ps(_mm_mul_ps(halfX, y), _mm_mul_ps(y, y)));
    const __m128 zero = _mm_cmpeq_ps(x, _mm_setzero_ps());
    return _mm_or_ps(_mm_and_ps(zero, estimate), _mm_andnot_ps(zero, y));
}

inline __m128 Dot4Lanes(__m128 a, __m128 b)
{
    __m128 m = _mm_mul_ps(a, b);
    m = _mm_add_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(m, _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 0, 3, 2)));
}

inline __m128 NormalizeLanes(__m128 v)
{
    return _mm_mul_ps(v, RsqrtRefined(Dot4Lanes(v, v)));
}

// `v` scaled to unit length over all four lanes.
inline float4 Normalize(const float4& v)
{
    return Store(NormalizeLanes(Load(v)));
}

inline __m128 QuatMulLanes(__m128 a, __m128 b)
{
    const __m128 signW = _mm_castsi128_ps(_mm_set_epi32((int)0x80000000, 0, 0, 0));
    const __m128 first = _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 3, 3, 3)), b);
    const __m128 second = _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 2, 1, 0)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(0, 3, 3, 3)));
    const __m128 third = _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(1, 0, 2, 1)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(1, 1, 0, 2)));
    const __m128 fourth = _mm_mul_ps(_mm_shuffle_ps(a, a, _MM_SHUFFLE(2, 1, 0, 2)), _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 0, 2, 1)));
    return _mm_sub_ps(_mm_add_ps(first, _mm_xor_ps(_mm_add_ps(second, third), signW)), fourth);
}

inline __m128 CrossLanes(__m128 a, __m128 b)
{
    const __m128 aYZX = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bYZX = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 c = _mm_sub_ps(_mm_mul_ps(a, bYZX), _mm_mul_ps(aYZX, b));
    return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
}

// The vector part of q (v, 0) conj(q), as v + 2w (u x v) + 2 u x (u x v).
inline __m128 QuatRotateLanes(__m128 q, __m128 v)
{
    const __m128 u = _mm_and_ps(q, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
    const __m128 t = _mm_add_ps(CrossLanes(u, v), CrossLanes(u, v));
    const __m128 w = _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 3, 3, 3));
    return _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(w, t)), CrossLanes(u, t));
}

inline float4 Cross(const float4& a, const float4& b) { return Store(CrossLanes(Load(a), Load(b))); }
inline float4 QuatMul(const float4& a, const float4& b) { return Store(QuatMulLanes(Load(a), Load(b))); }
inline float4 QuatConj(const float4& q) { return float4{-q.x, -q.y, -q.z, q.w}; }
inline float4 QuatRotate(const float4& q, const float4& v) { return Store(QuatRotateLanes(Load(q), Load(v))); }
// The partial rotation towards q: the vector part scaled by w, normalised.
inline float4 QuatWeight(const float4& q, float w)
{
    return Normalize(float4{q.x * w, q.y * w, q.z * w, q.w});
}
// Unit quaternion of a 3x3 rotation given as its columns, by the standard
// largest-diagonal method, normalised.
float4 QuatFromMatrixColumns(const float4& x, const float4& y, const float4& z);

// The quarter-period polynomial; `x` in radians, any range.
float Cos(float x);
float Sin(float x);

// `angle` wrapped into (-pi, pi].
float WrapAngle(float angle);
// The tangent of half of `angle`, wrapped first and clamped to +-1.5707954:
// the half-angle tangent form that muscle and rotation-vector code share.
float HalfAngleTangent(float angle);

// XformParent holds the parent's share of A.B (below): its lanes, the
// shuffles of its rotation and its squared length. A pass that places
// several children of one parent in a row works them out once; Mul is the
// same arithmetic in the same order as for one child, so the result is
// XformMul's to the bit.
struct XformParent
{
    __m128 t, s, q;
    __m128 u, uYZX;                    // q's vector part and its y, z, x order
    __m128 qW, qXZYX, qYXZY, qZYXZ;    // the rotation's shuffles of QuatMulLanes
    __m128 lengthSquared;

    explicit XformParent(const xform& a)
        : t(Load(a.t)), s(Load(a.s)), q(Load(a.q)), u(_mm_and_ps(q, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)))),
          uYZX(_mm_shuffle_ps(u, u, _MM_SHUFFLE(3, 0, 2, 1))), qW(_mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 3, 3, 3))),
          qXZYX(_mm_shuffle_ps(q, q, _MM_SHUFFLE(0, 2, 1, 0))), qYXZY(_mm_shuffle_ps(q, q, _MM_SHUFFLE(1, 0, 2, 1))),
          qZYXZ(_mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 1, 0, 2))), lengthSquared(Dot4Lanes(q, q))
    {
    }

    xform Mul(const xform& b) const
    {
        xform result;
        // QuatRotateLanes(q, s b.t) with the parent's terms.
        const __m128 v = _mm_mul_ps(s, Load(b.t));
        auto crossU = [this](__m128 x) {
            const __m128 c = _mm_sub_ps(_mm_mul_ps(u, _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 0, 2, 1))), _mm_mul_ps(uYZX, x));
            return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
        };
        const __m128 uv = crossU(v);
        const __m128 twiceUV = _mm_add_ps(uv, uv);
        result.t = Store(_mm_add_ps(t, _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(qW, twiceUV)), crossU(twiceUV))));
        // |a.q b.q|^2 = |a.q|^2 |b.q|^2: the length is known from the
        // operands, so the estimate and its steps run beside the product
        // instead of after it (a skeleton pass waits on this chain at every
        // bone).
        const __m128 bq = Load(b.q);
        const __m128 signW = _mm_castsi128_ps(_mm_set_epi32((int)0x80000000, 0, 0, 0));
        const __m128 first = _mm_mul_ps(qW, bq);
        const __m128 second = _mm_mul_ps(qXZYX, _mm_shuffle_ps(bq, bq, _MM_SHUFFLE(0, 3, 3, 3)));
        const __m128 third = _mm_mul_ps(qYXZY, _mm_shuffle_ps(bq, bq, _MM_SHUFFLE(1, 1, 0, 2)));
        const __m128 fourth = _mm_mul_ps(qZYXZ, _mm_shuffle_ps(bq, bq, _MM_SHUFFLE(2, 0, 2, 1)));
        const __m128 product = _mm_sub_ps(_mm_add_ps(first, _mm_xor_ps(_mm_add_ps(second, third), signW)), fourth);
        result.q = Store(_mm_mul_ps(product, RsqrtRefined(_mm_mul_ps(lengthSquared, Dot4Lanes(bq, bq)))));
        result.s = Store(_mm_mul_ps(s, Load(b.s)));
        return result;
    }
};

// A.B: the child transform B placed by the parent A.
inline xform XformMul(const xform& a, const xform& b)
{
    return XformParent(a).Mul(b);
}
// P^-1.G: G expressed in the frame of P.
xform XformInvMul(const xform& p, const xform& g);

// The 4x4 affine matrix: three axis columns (rotation columns scaled by s)
// and the translation column; w lanes of the axes 0.
struct alignas(16) affineX
{
    float4 m_Col[4];
};
static_assert(sizeof(affineX) == 64, "four float4 columns");

affineX AffineIdentity();
affineX XformToAffine(const xform& x);
affineX AffineMul(const affineX& a, const affineX& b);
// a^-1 . b, with the inverse of a's 3x3 part by cofactors; a nearly singular
// part (|det| < 0.000001) inverts to the identity.
affineX AffineInvMul(const affineX& a, const affineX& b);
}
