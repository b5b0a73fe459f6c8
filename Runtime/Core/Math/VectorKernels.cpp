#include "Runtime/Core/Math/VectorKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Core/Math/VectorKernelBodies.h"

namespace
{
#if defined(__SSE2__)
struct SSE2Lanes
{
    typedef __m128 V;
    static V Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, V v) { _mm_storeu_ps(p, v); }
    static void Store3(char* p, V v)
    {
        _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
        _mm_store_ss(reinterpret_cast<float*>(p + 8), _mm_movehl_ps(v, v));
    }
    static void Store3Over(char* p, V v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }
    // Four packed vertices go through LoadXYZx4 and StoreXYZx4.
    static constexpr bool kStoresFourPacked = true;
    static V Load4(const char* p) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); }
    // The x, y and z of four vertices `stride` bytes apart, one vector per
    // coordinate; each vertex is read as four floats.
    static void LoadXYZx4(const char* p, int stride, V& x, V& y, V& z)
    {
        const V a = Load4(p), b = Load4(p + stride), c = Load4(p + 2 * stride), d = Load4(p + 3 * stride);
        const V xy01 = _mm_unpacklo_ps(a, b), xy23 = _mm_unpacklo_ps(c, d);
        const V zw01 = _mm_unpackhi_ps(a, b), zw23 = _mm_unpackhi_ps(c, d);
        x = _mm_movelh_ps(xy01, xy23);
        y = _mm_movehl_ps(xy23, xy01);
        z = _mm_movelh_ps(zw01, zw23);
    }
    // Four vertices' x, y and z, one vector per coordinate, packed into 48
    // bytes: three stores.
    static void StoreXYZx4(char* p, V x, V y, V z)
    {
        const V xy01 = _mm_unpacklo_ps(x, y), xy23 = _mm_unpackhi_ps(x, y);
        const V z0z0x1x0 = _mm_shuffle_ps(z, xy01, _MM_SHUFFLE(0, 2, 0, 0));
        const V y1y1z1z1 = _mm_shuffle_ps(xy01, z, _MM_SHUFFLE(1, 1, 3, 3));
        const V z2z2x3x3 = _mm_shuffle_ps(z, xy23, _MM_SHUFFLE(2, 2, 2, 2));
        const V y3y3z3z3 = _mm_shuffle_ps(xy23, z, _MM_SHUFFLE(3, 3, 3, 3));
        _mm_storeu_ps(reinterpret_cast<float*>(p), _mm_shuffle_ps(xy01, z0z0x1x0, _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_storeu_ps(reinterpret_cast<float*>(p + 16), _mm_shuffle_ps(y1y1z1z1, xy23, _MM_SHUFFLE(1, 0, 2, 0)));
        _mm_storeu_ps(reinterpret_cast<float*>(p + 32), _mm_shuffle_ps(z2z2x3x3, y3y3z3z3, _MM_SHUFFLE(2, 0, 2, 0)));
    }
    // An integer shuffle: more execution ports take it than a float one.
    template<int kLane>
    static V SplatLane(V v)
    {
        return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(kLane, kLane, kLane, kLane)));
    }
    static V Splat(float s) { return _mm_set1_ps(s); }
    static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    static V Neg(V a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
    static void Transpose(V& a, V& b, V& c, V& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }
};
#else
typedef ScalarLanes SSE2Lanes;
#endif

constexpr VectorKernelSet kSSE2Kernels = MakeKernelSet<SSE2Lanes>();

#if defined(KEMRA_SCALAR_MATH)
typedef ScalarLanes ActiveLanes;
#else
typedef SSE2Lanes ActiveLanes;
#endif
} // namespace

const VectorKernelSet& GetSSE2VectorKernels() { return kSSE2Kernels; }
const VectorKernelSet& GetActiveVectorKernels()
{
#if defined(KEMRA_SCALAR_MATH)
    return GetScalarVectorKernels();
#else
    return kSSE2Kernels;
#endif
}

void CopyMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst) { CopyMatrixT<ActiveLanes>(src, dst); }
void TransposeMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst) { TransposeMatrixT<ActiveLanes>(src, dst); }
void MultiplyMatrices4x4NEON(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
    MultiplyMatricesT<ActiveLanes>(a, b, out);
}
void MultiplyMatrices4x4ArrayNEON(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count)
{
    MultiplyMatricesArrayT<ActiveLanes>(a, b, out, count);
}
void MultiplyMatrixArrayWithBase4x4NEON(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count)
{
    MultiplyMatrixArrayWithBaseT<ActiveLanes>(base, a, b, out, count);
}

const TransformVertexFunc TransformVertexKernels[kTransformVertexChannelRows][kTransformVertexExtraColumns] = {
    { TransformVertexT<ActiveLanes, false, false, 0>, TransformVertexT<ActiveLanes, false, false, 1>,
      TransformVertexT<ActiveLanes, false, false, 2>, TransformVertexT<ActiveLanes, false, false, 3>,
      TransformVertexT<ActiveLanes, false, false, 4>, TransformVertexT<ActiveLanes, false, false, 5> },
    { TransformVertexT<ActiveLanes, true, false, 0>, TransformVertexT<ActiveLanes, true, false, 1>,
      TransformVertexT<ActiveLanes, true, false, 2>, TransformVertexT<ActiveLanes, true, false, 3>,
      TransformVertexT<ActiveLanes, true, false, 4>, TransformVertexT<ActiveLanes, true, false, 5> },
    { TransformVertexT<ActiveLanes, true, true, 0>, TransformVertexT<ActiveLanes, true, true, 1>,
      TransformVertexT<ActiveLanes, true, true, 2>, TransformVertexT<ActiveLanes, true, true, 3>,
      TransformVertexT<ActiveLanes, true, true, 4>, TransformVertexT<ActiveLanes, true, true, 5> },
};

void TransformQuadVerticesPosColorUVNEON(const void* src, const void* srcEnd, const Matrix4x4f* matrix, void* dst, uint32_t color)
{
    TransformQuadT<ActiveLanes, kQuadPosColorUV>(src, srcEnd, matrix, dst, color);
}
void TransformQuadVerticesPosNormalColorUVNEON(const void* src, const void* srcEnd, const Matrix4x4f* matrix, void* dst, uint32_t color)
{
    TransformQuadT<ActiveLanes, kQuadPosNormalColorUV>(src, srcEnd, matrix, dst, color);
}
void TransformQuadVerticesPosNormalColorUVTangentNEON(const void* src, const void* srcEnd, const Matrix4x4f* matrix, void* dst, uint32_t color)
{
    TransformQuadT<ActiveLanes, kQuadPosNormalColorUVTangent>(src, srcEnd, matrix, dst, color);
}

#define KEMRA_SKIN_ENTRY(name, bones, normal, tangent) \
    void name(const Matrix4x4f* b, const void* src, const void* srcEnd, const void* influences, void* dst) \
    { SkinT<ActiveLanes, bones, normal, tangent>(b, src, srcEnd, influences, dst); }

KEMRA_SKIN_ENTRY(SkinVertices1BonePosNEON, 1, false, false)
KEMRA_SKIN_ENTRY(SkinVertices1BonePosNormalNEON, 1, true, false)
KEMRA_SKIN_ENTRY(SkinVertices1BonePosNormalTangentNEON, 1, true, true)
KEMRA_SKIN_ENTRY(SkinVertices2BonesPosNEON, 2, false, false)
KEMRA_SKIN_ENTRY(SkinVertices2BonesPosNormalNEON, 2, true, false)
KEMRA_SKIN_ENTRY(SkinVertices2BonesPosNormalTangentNEON, 2, true, true)
KEMRA_SKIN_ENTRY(SkinVertices4BonesPosNEON, 4, false, false)
KEMRA_SKIN_ENTRY(SkinVertices4BonesPosNormalNEON, 4, true, false)
KEMRA_SKIN_ENTRY(SkinVertices4BonesPosNormalTangentNEON, 4, true, true)
#undef KEMRA_SKIN_ENTRY
