#include "Runtime/Core/Math/VectorKernels.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Core/Math/Matrix4x4.h"

// The kernels are written once against a four-lane vector type; the SSE2 and
// scalar bodies are the two instantiations. Because both perform the same
// single-precision operations in the same order, their results are identical.
namespace
{
inline float LoadFloat(const char* p)
{
    float f;
    memcpy(&f, p, sizeof(f));
    return f;
}

struct ScalarLanes
{
    struct V { float f[4]; };
    static V Load(const float* p) { V v; for (int i = 0; i < 4; ++i) v.f[i] = p[i]; return v; }
    static void Store(float* p, V v) { for (int i = 0; i < 4; ++i) p[i] = v.f[i]; }
    static void Store3(char* p, V v) { memcpy(p, v.f, 12); }
    static V Splat(float s) { V v; for (int i = 0; i < 4; ++i) v.f[i] = s; return v; }
    static V Mul(V a, V b) { V v; for (int i = 0; i < 4; ++i) v.f[i] = a.f[i] * b.f[i]; return v; }
    static V Add(V a, V b) { V v; for (int i = 0; i < 4; ++i) v.f[i] = a.f[i] + b.f[i]; return v; }
    static V Neg(V a) { V v; for (int i = 0; i < 4; ++i) v.f[i] = -a.f[i]; return v; }
    static void Transpose(V& a, V& b, V& c, V& d)
    {
        V r0 = {{a.f[0], b.f[0], c.f[0], d.f[0]}};
        V r1 = {{a.f[1], b.f[1], c.f[1], d.f[1]}};
        V r2 = {{a.f[2], b.f[2], c.f[2], d.f[2]}};
        V r3 = {{a.f[3], b.f[3], c.f[3], d.f[3]}};
        a = r0; b = r1; c = r2; d = r3;
    }
};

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
    static V Splat(float s) { return _mm_set1_ps(s); }
    static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    static V Neg(V a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
    static void Transpose(V& a, V& b, V& c, V& d) { _MM_TRANSPOSE4_PS(a, b, c, d); }
};
#else
typedef ScalarLanes SSE2Lanes;
#endif

template<class L>
struct Columns
{
    typename L::V c[4];

    void Load(const Matrix4x4f* m)
    {
        for (int i = 0; i < 4; ++i)
            c[i] = L::Load(m->m_Data + 4 * i);
    }
    void Store(Matrix4x4f* m) const
    {
        for (int i = 0; i < 4; ++i)
            L::Store(m->m_Data + 4 * i, c[i]);
    }
    // ((col3 + col0·x) + col1·y) + col2·z
    typename L::V Point(float x, float y, float z) const
    {
        return L::Add(L::Add(L::Add(c[3], L::Mul(c[0], L::Splat(x))), L::Mul(c[1], L::Splat(y))), L::Mul(c[2], L::Splat(z)));
    }
    // (col0·x + col1·y) + col2·z
    typename L::V Direction(float x, float y, float z) const
    {
        return L::Add(L::Add(L::Mul(c[0], L::Splat(x)), L::Mul(c[1], L::Splat(y))), L::Mul(c[2], L::Splat(z)));
    }
};

// Column j = ((a.col0·b[j][0] + a.col1·b[j][1]) + a.col2·b[j][2]) + a.col3·b[j][3].
template<class L>
inline Columns<L> Product(const Columns<L>& a, const float* b)
{
    Columns<L> r;
    for (int j = 0; j < 4; ++j)
    {
        const float* bj = b + 4 * j;
        r.c[j] = L::Add(L::Add(L::Add(L::Mul(a.c[0], L::Splat(bj[0])), L::Mul(a.c[1], L::Splat(bj[1]))),
            L::Mul(a.c[2], L::Splat(bj[2]))), L::Mul(a.c[3], L::Splat(bj[3])));
    }
    return r;
}

template<class L>
void CopyMatrixT(const Matrix4x4f* src, Matrix4x4f* dst)
{
    Columns<L> m;
    m.Load(src);
    m.Store(dst);
}

template<class L>
void TransposeMatrixT(const Matrix4x4f* src, Matrix4x4f* dst)
{
    Columns<L> m;
    m.Load(src);
    L::Transpose(m.c[0], m.c[1], m.c[2], m.c[3]);
    m.Store(dst);
}

template<class L>
void MultiplyMatricesT(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out)
{
    // Both inputs are read completely before the first store, so out may alias.
    Columns<L> ca;
    ca.Load(a);
    float bcopy[16];
    memcpy(bcopy, b->m_Data, sizeof(bcopy));
    Product<L>(ca, bcopy).Store(out);
}

template<class L>
void MultiplyMatricesArrayT(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count)
{
    for (int i = 0; i < count; ++i)
        MultiplyMatricesT<L>(a + i, b + i, out + i);
}

template<class L>
void MultiplyMatrixArrayWithBaseT(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count)
{
    Columns<L> cbase;
    cbase.Load(base);
    for (int i = 0; i < count; ++i)
    {
        Columns<L> ca;
        ca.Load(a + i);
        Columns<L> ab = Product<L>(ca, b[i].m_Data);
        float abData[16];
        for (int c = 0; c < 4; ++c)
            L::Store(abData + 4 * c, ab.c[c]);
        Product<L>(cbase, abData).Store(out + i);
    }
}

template<class L, bool kPoints>
void TransformStridedT(const Matrix4x4f* m, const void* src, int srcStride, void* dst, int dstStride, int count)
{
    Columns<L> cm;
    cm.Load(m);
    const char* s = static_cast<const char*>(src);
    char* d = static_cast<char*>(dst);
    for (int i = 0; i < count; ++i, s += srcStride, d += dstStride)
    {
        float x = LoadFloat(s), y = LoadFloat(s + 4), z = LoadFloat(s + 8);
        L::Store3(d, kPoints ? cm.Point(x, y, z) : cm.Direction(x, y, z));
    }
}

// Position (and normal) at src, then extraWords words from extraSrc, then the
// tangent from tangentSrc; the output packs them in that order.
template<class L, bool kNormal, bool kTangent, int kExtraWords>
void TransformVertexT(const void* src, const void* srcEnd, const void* extraSrc, const Matrix4x4f* matrix,
    void* dst, int stride, const void* tangentSrc)
{
    Columns<L> cm;
    cm.Load(matrix);
    const char* s = static_cast<const char*>(src);
    const char* end = static_cast<const char*>(srcEnd);
    const char* extra = static_cast<const char*>(extraSrc);
    const char* tangent = static_cast<const char*>(tangentSrc);
    char* d = static_cast<char*>(dst);
    while (s < end)
    {
        L::Store3(d, cm.Point(LoadFloat(s), LoadFloat(s + 4), LoadFloat(s + 8)));
        d += 12;
        if (kNormal)
        {
            L::Store3(d, cm.Direction(LoadFloat(s + 12), LoadFloat(s + 16), LoadFloat(s + 20)));
            d += 12;
        }
        if (kExtraWords > 0)
        {
            memcpy(d, extra, kExtraWords * 4);
            d += kExtraWords * 4;
            extra += stride;
        }
        if (kTangent)
        {
            L::Store3(d, cm.Direction(LoadFloat(tangent), LoadFloat(tangent + 4), LoadFloat(tangent + 8)));
            memcpy(d + 12, tangent + 12, 4);
            d += 16;
            tangent += stride;
        }
        s += stride;
    }
}

enum QuadVariant { kQuadPosColorUV, kQuadPosNormalColorUV, kQuadPosNormalColorUVTangent };

template<class L, int kVariant>
void TransformQuadT(const void* src, const void* srcEnd, const Matrix4x4f* matrix, void* dst, uint32_t color)
{
    Columns<L> cm;
    cm.Load(matrix);
    const float* m = matrix->m_Data;
    const float normal[3] = { -m[8], -m[9], -m[10] };
    const float tangent[4] = { m[0], m[1], m[2], -1.0f };
    const char* s = static_cast<const char*>(src);
    const char* end = static_cast<const char*>(srcEnd);
    char* d = static_cast<char*>(dst);
    for (; s < end; s += 20)
    {
        L::Store3(d, cm.Point(LoadFloat(s), LoadFloat(s + 4), LoadFloat(s + 8)));
        d += 12;
        if (kVariant != kQuadPosColorUV)
        {
            memcpy(d, normal, 12);
            d += 12;
        }
        memcpy(d, &color, 4);
        memcpy(d + 4, s + 12, 8);
        d += 12;
        if (kVariant == kQuadPosNormalColorUVTangent)
        {
            memcpy(d, tangent, 16);
            d += 16;
        }
    }
}

// B = w0·M0, then + w1·M1 (+ w2·M2, + w3·M3), column by column.
template<class L, int kBones>
inline Columns<L> BlendBones(const Matrix4x4f* bones, const char* influence)
{
    Columns<L> b;
    if (kBones == 1)
    {
        int32_t index;
        memcpy(&index, influence, 4);
        b.Load(bones + index);
        return b;
    }
    float weights[kBones];
    int32_t indices[kBones];
    memcpy(weights, influence, sizeof(weights));
    memcpy(indices, influence + sizeof(weights), sizeof(indices));
    const float* m0 = bones[indices[0]].m_Data;
    typename L::V w0 = L::Splat(weights[0]);
    for (int c = 0; c < 4; ++c)
        b.c[c] = L::Mul(L::Load(m0 + 4 * c), w0);
    for (int k = 1; k < kBones; ++k)
    {
        const float* mk = bones[indices[k]].m_Data;
        typename L::V wk = L::Splat(weights[k]);
        for (int c = 0; c < 4; ++c)
            b.c[c] = L::Add(b.c[c], L::Mul(L::Load(mk + 4 * c), wk));
    }
    return b;
}

template<class L, int kBones, bool kNormal, bool kTangent>
void SkinT(const Matrix4x4f* bones, const void* src, const void* srcEnd, const void* influences, void* dst)
{
    const int vertexSize = 12 + (kNormal ? 12 : 0) + (kTangent ? 16 : 0);
    const int influenceSize = kBones == 1 ? 4 : kBones * 8;
    const char* s = static_cast<const char*>(src);
    const char* end = static_cast<const char*>(srcEnd);
    const char* inf = static_cast<const char*>(influences);
    char* d = static_cast<char*>(dst);
    for (; s < end; s += vertexSize, d += vertexSize, inf += influenceSize)
    {
        Columns<L> b = BlendBones<L, kBones>(bones, inf);
        L::Store3(d, b.Point(LoadFloat(s), LoadFloat(s + 4), LoadFloat(s + 8)));
        if (kNormal)
            L::Store3(d + 12, b.Direction(LoadFloat(s + 12), LoadFloat(s + 16), LoadFloat(s + 20)));
        if (kTangent)
        {
            L::Store3(d + 24, b.Direction(LoadFloat(s + 24), LoadFloat(s + 28), LoadFloat(s + 32)));
            memcpy(d + 36, s + 36, 4);
        }
    }
}

template<class L, bool kNormal, bool kTangent>
constexpr void FillVertexRow(TransformVertexFunc* row)
{
    row[0] = TransformVertexT<L, kNormal, kTangent, 0>;
    row[1] = TransformVertexT<L, kNormal, kTangent, 1>;
    row[2] = TransformVertexT<L, kNormal, kTangent, 2>;
    row[3] = TransformVertexT<L, kNormal, kTangent, 3>;
    row[4] = TransformVertexT<L, kNormal, kTangent, 4>;
    row[5] = TransformVertexT<L, kNormal, kTangent, 5>;
}

template<class L, int kBones>
constexpr void FillSkinRow(SkinFunc* row)
{
    row[0] = SkinT<L, kBones, false, false>;
    row[1] = SkinT<L, kBones, true, false>;
    row[2] = SkinT<L, kBones, true, true>;
}

template<class L>
constexpr VectorKernelSet MakeKernelSet()
{
    VectorKernelSet set = {};
    set.copyMatrix = CopyMatrixT<L>;
    set.transposeMatrix = TransposeMatrixT<L>;
    set.multiplyMatrices = MultiplyMatricesT<L>;
    set.multiplyMatricesArray = MultiplyMatricesArrayT<L>;
    set.multiplyMatrixArrayWithBase = MultiplyMatrixArrayWithBaseT<L>;
    set.transformPointsStrided = TransformStridedT<L, true>;
    set.transformDirectionsStrided = TransformStridedT<L, false>;
    FillVertexRow<L, false, false>(set.transformVertex[0]);
    FillVertexRow<L, true, false>(set.transformVertex[1]);
    FillVertexRow<L, true, true>(set.transformVertex[2]);
    set.quadPosColorUV = TransformQuadT<L, kQuadPosColorUV>;
    set.quadPosNormalColorUV = TransformQuadT<L, kQuadPosNormalColorUV>;
    set.quadPosNormalColorUVTangent = TransformQuadT<L, kQuadPosNormalColorUVTangent>;
    FillSkinRow<L, 1>(set.skin[0]);
    FillSkinRow<L, 2>(set.skin[1]);
    FillSkinRow<L, 4>(set.skin[2]);
    return set;
}

constexpr VectorKernelSet kSSE2Kernels = MakeKernelSet<SSE2Lanes>();
constexpr VectorKernelSet kScalarKernels = MakeKernelSet<ScalarLanes>();

#if defined(KEMRA_SCALAR_MATH)
typedef ScalarLanes ActiveLanes;
#else
typedef SSE2Lanes ActiveLanes;
#endif
} // namespace

const VectorKernelSet& GetSSE2VectorKernels() { return kSSE2Kernels; }
const VectorKernelSet& GetScalarVectorKernels() { return kScalarKernels; }
const VectorKernelSet& GetActiveVectorKernels()
{
#if defined(KEMRA_SCALAR_MATH)
    return kScalarKernels;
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
