/*
 * Binds the shared kernel templates to a four-lane SSE2 type and exports the result twice: as a
 * VectorKernelSet table of function pointers, and as plain functions fixed at compile time to
 * ActiveLanes. Where __SSE2__ is not defined, the SSE2 name becomes an alias of the scalar lanes,
 * so the table still builds. KEMRA_SCALAR_MATH switches the plain functions,
 * TransformVertexKernels and GetActiveVectorKernels together, and these have to keep naming the
 * same body.
 */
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
    // Writes exactly 12 bytes: lanes 0 and 1 as one 8-byte store, then lane 2, which movehl first
    // brings down to lane 0.
    static void Store3(char* p, V v)
    {
        _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
        _mm_store_ss(reinterpret_cast<float*>(p + 8), _mm_movehl_ps(v, v));
    }
    // Writes 16 bytes for a 3-float value, so lane 3 lands on the four bytes after it. The caller
    // needs room there and must write whatever belongs there afterwards.
    static void Store3Over(char* p, V v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }
    static V Load4(const char* p) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); }
    // Results whose lanes mix fields or vertices, computed whole.
    static constexpr bool kPacksVertexLanes = true;
    // a0 b0 a1 b1 and a2 b2 a3 b3.
    static V UnpackLo(V a, V b) { return _mm_unpacklo_ps(a, b); }
    static V UnpackHi(V a, V b) { return _mm_unpackhi_ps(a, b); }
    // Lanes 0 and 1, or 2 and 3, as eight bytes.
    static void StoreLow(char* p, V v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), v); }
    static void StoreHigh(char* p, V v) { _mm_storeh_pi(reinterpret_cast<__m64*>(p), v); }
    // Lane i of the result is lane k(i) of v. _MM_SHUFFLE takes its arguments from the highest
    // lane down, hence the reversed order: Shuffle<1, 2, 0, 3> turns (x, y, z, w) into (y, z, x,
    // w).
    template<int k0, int k1, int k2, int k3>
    static V Shuffle(V v)
    {
        return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(k3, k2, k1, k0)));
    }
    // Lanes k0 and k1 of a, then lanes k2 and k3 of b.
    template<int k0, int k1, int k2, int k3>
    static V Shuffle2(V a, V b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(k3, k2, k1, k0)); }
    // An integer shuffle: more execution ports take it than a float one.
    template<int kLane>
    static V SplatLane(V v)
    {
        return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(kLane, kLane, kLane, kLane)));
    }
    static V Splat(float s) { return _mm_set1_ps(s); }
    static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    // Flips the sign bit instead of subtracting from zero, so 0 becomes -0 as it does with a
    // scalar minus; 0 - 0 would give +0.
    static V Neg(V a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
    static void Transpose(V& a, V& b, V& c, V& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }
};
#else
typedef ScalarLanes SSE2Lanes;
#endif

// Being constexpr, the table is filled in before any dynamic initialiser runs, so static
// constructors elsewhere can already call through it.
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

// The two flags are normal and tangent, and the number is the count of extra 4-byte words; it has
// to equal the column. Position and normal with 8 extra bytes is therefore entry [1][2]. There is
// no row for a tangent without a normal.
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

// Bone count and channel flags are template arguments, so each name below gets its own
// instantiation. Nothing checks that a name agrees with its three arguments. The influence record
// layout follows from the bone count, so a wrong number would misread the stream.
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
