#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/VectorKernels.h"

// The kernels, written once against a four-lane vector type: VectorKernels.cpp
// instantiates them with SSE2 lanes, VectorKernelsScalar.cpp with the scalar
// lanes below. Because both perform the same single-precision operations in
// the same order, their results are identical.
//
// Everything here has internal linkage on purpose: each of the two files gets
// its own copies, compiled with its own options (the scalar file without the
// auto-vectoriser), so the linker never hands one file's code to the other.
namespace
{
inline float LoadFloat(const char* p)
{
    float f;
    memcpy(&f, p, sizeof(f));
    return f;
}

// One float at a time, written out lane by lane so that the lanes stay in
// registers rather than in an array the compiler would keep in memory.
struct ScalarLanes
{
    struct V { float x, y, z, w; };
    static V Load(const float* p) { return V{p[0], p[1], p[2], p[3]}; }
    static void Store(float* p, V v) { p[0] = v.x; p[1] = v.y; p[2] = v.z; p[3] = v.w; }
    static void Store3(char* p, V v)
    {
        memcpy(p, &v.x, 4);
        memcpy(p + 4, &v.y, 4);
        memcpy(p + 8, &v.z, 4);
    }
    // Stores x, y and z; a body with vector registers may also write w over
    // the next four bytes, which the caller always writes afterwards.
    static void Store3Over(char* p, V v) { Store3(p, v); }
    // Four floats from p, which need not be aligned.
    static V Load4(const char* p) { return V{LoadFloat(p), LoadFloat(p + 4), LoadFloat(p + 8), LoadFloat(p + 12)}; }
    // Whether results with lanes of mixed fields or vertices pay (the packed
    // position-normal-tangent and four-point paths): only when a register
    // holds four floats.
    static constexpr bool kPacksVertexLanes = false;
    template<int kLane>
    static V SplatLane(V v)
    {
        const float s = kLane == 0 ? v.x : kLane == 1 ? v.y : kLane == 2 ? v.z : v.w;
        return V{s, s, s, s};
    }
    static V Splat(float s) { return V{s, s, s, s}; }
    static V Mul(V a, V b) { return V{a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
    static V Add(V a, V b) { return V{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
    static V Neg(V a) { return V{-a.x, -a.y, -a.z, -a.w}; }
    static void Transpose(V& a, V& b, V& c, V& d)
    {
        V r0 = {a.x, b.x, c.x, d.x};
        V r1 = {a.y, b.y, c.y, d.y};
        V r2 = {a.z, b.z, c.z, d.z};
        V r3 = {a.w, b.w, c.w, d.w};
        a = r0; b = r1; c = r2; d = r3;
    }
};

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
    // ((col3 + col0·x) + col1·y) + col2·z, from x, y and z in every lane.
    typename L::V Point(typename L::V x, typename L::V y, typename L::V z) const
    {
        return L::Add(L::Add(L::Add(c[3], L::Mul(c[0], x)), L::Mul(c[1], y)), L::Mul(c[2], z));
    }
    typename L::V Point(float x, float y, float z) const { return Point(L::Splat(x), L::Splat(y), L::Splat(z)); }
    // (col0·x + col1·y) + col2·z
    typename L::V Direction(typename L::V x, typename L::V y, typename L::V z) const
    {
        return L::Add(L::Add(L::Mul(c[0], x), L::Mul(c[1], y)), L::Mul(c[2], z));
    }
    typename L::V Direction(float x, float y, float z) const { return Direction(L::Splat(x), L::Splat(y), L::Splat(z)); }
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
    int i = 0;
    if (srcStride >= 12)
    {
        // Every vertex but the last is read as four floats, one load instead
        // of three: the fourth lies in the next vertex, so no byte past the
        // source is touched. One result is stored as three floats: four-float
        // stores overlapping at a 12-byte stride measured slower than that.
        typedef typename L::V V;
        auto transform = [&cm](const char* at) {
            const V p = L::Load4(at);
            const V x = L::template SplatLane<0>(p), y = L::template SplatLane<1>(p), z = L::template SplatLane<2>(p);
            return kPoints ? cm.Point(x, y, z) : cm.Direction(x, y, z);
        };
        // Packed outputs go out four at a time, as three full stores; all
        // four vertices are read first, so a packed transform in place still
        // reads its own bytes.
        if constexpr (L::kPacksVertexLanes)
        {
            // Four results packed are x0 y0 z0 x1 | y1 z1 x2 y2 | z2 x3 y3 z3:
            // three registers computed whole, each lane with its own column
            // elements, the inputs spread to match. Lane by lane it is Point's
            // or Direction's arithmetic, with fewer operations than four
            // results computed apart and packed afterwards.
            if (dstStride == 12)
            {
                static constexpr int kLaneComponents[3][4] = { { 0, 1, 2, 0 }, { 1, 2, 0, 1 }, { 2, 0, 1, 2 } };
                const float* e = m->m_Data;
                V k[3][4];
                for (int r = 0; r < 3; ++r)
                    for (int j = 0; j < 4; ++j)
                    {
                        const float lanes[4] = { e[4 * j + kLaneComponents[r][0]], e[4 * j + kLaneComponents[r][1]],
                            e[4 * j + kLaneComponents[r][2]], e[4 * j + kLaneComponents[r][3]] };
                        k[r][j] = L::Load(lanes);
                    }
                auto combine = [](const V* kr, V x, V y, V z) [[gnu::always_inline]] {
                    return kPoints ? L::Add(L::Add(L::Add(kr[3], L::Mul(kr[0], x)), L::Mul(kr[1], y)), L::Mul(kr[2], z))
                                   : L::Add(L::Add(L::Mul(kr[0], x), L::Mul(kr[1], y)), L::Mul(kr[2], z));
                };
                for (; i + 4 < count; i += 4, s += 4 * srcStride, d += 48)
                {
                    const V p0 = L::Load4(s), p1 = L::Load4(s + srcStride), p2 = L::Load4(s + 2 * srcStride),
                            p3 = L::Load4(s + 3 * srcStride);
                    const V xy01 = L::UnpackLo(p0, p1), zw01 = L::UnpackHi(p0, p1);
                    const V xy23 = L::UnpackLo(p2, p3), zw23 = L::UnpackHi(p2, p3);
                    const V r0 = combine(k[0], L::template Shuffle2<0, 0, 0, 1>(p0, xy01),
                        L::template Shuffle2<1, 1, 2, 3>(p0, xy01), L::template Shuffle2<2, 2, 0, 1>(p0, zw01));
                    const V r1 = combine(k[1], L::template Shuffle2<0, 0, 0, 0>(p1, p2),
                        L::template Shuffle2<1, 1, 1, 1>(p1, p2), L::template Shuffle2<2, 2, 2, 2>(p1, p2));
                    const V r2 = combine(k[2], L::template Shuffle2<0, 1, 0, 0>(xy23, p3),
                        L::template Shuffle2<2, 3, 1, 1>(xy23, p3), L::template Shuffle2<0, 1, 2, 2>(zw23, p3));
                    L::Store(reinterpret_cast<float*>(d), r0);
                    L::Store(reinterpret_cast<float*>(d + 16), r1);
                    L::Store(reinterpret_cast<float*>(d + 32), r2);
                }
            }
        }
        for (; i + 1 < count; ++i, s += srcStride, d += dstStride)
            L::Store3(d, transform(s));
    }
    for (; i < count; ++i, s += srcStride, d += dstStride)
    {
        float x = LoadFloat(s), y = LoadFloat(s + 4), z = LoadFloat(s + 8);
        L::Store3(d, kPoints ? cm.Point(x, y, z) : cm.Direction(x, y, z));
    }
}

// Position, normal and tangent with nothing between them in the output: its
// first 36 bytes are P.xyz N.x | N.yz T.xy | T.z, so two four-lane results
// and one single float hold the nine values, where three four-lane results
// would leave a lane of each unused. Lane by lane the operations are
// Columns::Point's and Direction's in the same order; the normal's x, which
// shares a register with the point, adds its products to -0 in place of the
// translation, and -0 + a is a for every a (+0 included), so the bits match.
// Vertices go two at a time, so that the two tangent z share one register
// and one set of operations, each stored beside its w.
template<class L>
void TransformPackedPNT(const void* src, const void* srcEnd, const Matrix4x4f* matrix, void* dst, int stride,
    const void* tangentSrc)
{
    typedef typename L::V V;
    const float* m = matrix->m_Data;
    const float first[4][4] = {
        { m[0], m[1], m[2], m[0] }, { m[4], m[5], m[6], m[4] }, { m[8], m[9], m[10], m[8] }, { m[12], m[13], m[14], -0.0f } };
    const float second[3][4] = { { m[1], m[2], m[0], m[1] }, { m[5], m[6], m[4], m[5] }, { m[9], m[10], m[8], m[9] } };
    const float third[2][4] = { { m[2], m[2], m[6], m[6] }, { m[10], m[10], 0.0f, 0.0f } };
    const V a0 = L::Load(first[0]), a1 = L::Load(first[1]), a2 = L::Load(first[2]), a3 = L::Load(first[3]);
    const V b0 = L::Load(second[0]), b1 = L::Load(second[1]), b2 = L::Load(second[2]);
    const V cxy = L::Load(third[0]), cz = L::Load(third[1]);
    const char* s = static_cast<const char*>(src);
    const char* end = static_cast<const char*>(srcEnd);
    // The tangent is read at a fixed distance from the position: one pointer
    // fewer to step.
    const uintptr_t tangentOffset = reinterpret_cast<uintptr_t>(tangentSrc) - reinterpret_cast<uintptr_t>(src);
    char* d = static_cast<char*>(dst);
    // Every field of the vertex is read before its first store.
    auto transform = [&](const char* at, char* out) [[gnu::always_inline]] {
        const V t = L::Load4(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(at) + tangentOffset));
        // Each of these loads ends within the vertex's position and normal.
        const V x = L::template Shuffle<0, 0, 0, 3>(L::Load4(at));      // px px px nx
        const V y = L::template Shuffle<0, 0, 0, 3>(L::Load4(at + 4)); // py py py ny
        const V n = L::Load4(at + 8);                                  // pz nx ny nz
        const V z = L::template Shuffle<0, 0, 0, 3>(n);
        const V first4 = L::Add(L::Add(L::Add(a3, L::Mul(a0, x)), L::Mul(a1, y)), L::Mul(a2, z));
        const V second4 = L::Add(L::Add(L::Mul(b0, L::template Shuffle2<1, 1, 0, 0>(n, t)),
            L::Mul(b1, L::template Shuffle2<2, 2, 1, 1>(n, t))), L::Mul(b2, L::template Shuffle2<3, 3, 2, 2>(n, t)));
        L::Store(reinterpret_cast<float*>(out), first4);
        L::Store(reinterpret_cast<float*>(out + 16), second4);
        return t;
    };
    // The tangent z of two vertices from their tangents' three products,
    // summed in the order Direction sums them, and stored with their w:
    // lanes 0 and 1 of every step belong to the first and the second vertex.
    auto finish = [&](V t0, V t1, char* out0, char* out1) [[gnu::always_inline]] {
        const V xy = L::UnpackLo(t0, t1), zw = L::UnpackHi(t0, t1);
        const V products = L::Mul(cxy, xy);
        const V tz = L::Add(L::Add(products, L::template Shuffle<2, 3, 2, 3>(products)), L::Mul(cz, zw));
        const V last = L::UnpackLo(tz, L::template Shuffle<2, 3, 2, 3>(zw));
        L::StoreLow(out0 + 32, last);
        L::StoreHigh(out1 + 32, last);
    };
    auto pairs = [&](const char* at, char* out) [[gnu::always_inline]] {
        const V t0 = transform(at, out);
        const V t1 = transform(at + stride, out + 40);
        finish(t0, t1, out, out + 40);
    };
    // A pair starts wherever a second vertex follows below the end.
    const ptrdiff_t pairSpan = end - s > stride ? end - s - stride : 0;
    const char* pairEnd = s + pairSpan;
    if (stride == 40)
    {
        // Source and output advance alike: one pointer steps both.
        const uintptr_t dstOffset = reinterpret_cast<uintptr_t>(d) - reinterpret_cast<uintptr_t>(s);
        for (; s < pairEnd; s += 80)
            pairs(s, reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(s) + dstOffset));
        d = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(s) + dstOffset);
    }
    else
        for (; s < pairEnd; s += 2 * stride, d += 80)
            pairs(s, d);
    if (s < end)
    {
        // The last of an odd count: its pair is itself, stored once.
        const V t = transform(s, d);
        finish(t, t, d, d);
    }
}

// Position (and normal) at src, then extraWords words from extraSrc, then the
// tangent from tangentSrc; the output packs them in that order.
//
// Every field of a vertex is read before its first store, so a vertex
// transformed in place reads its own bytes. The position and the normal are
// read as four floats whenever the four bytes after the first three are read
// anyway (the normal from the position's z on, the tangent with its w), and a
// field followed by another is stored as four floats, its w overwritten by the
// next store: fewer loads, shuffles and stores for the same arithmetic.
template<class L, bool kNormal, bool kTangent, int kExtraWords>
void TransformVertexT(const void* src, const void* srcEnd, const void* extraSrc, const Matrix4x4f* matrix,
    void* dst, int stride, const void* tangentSrc)
{
    if constexpr (L::kPacksVertexLanes && kNormal && kTangent && kExtraWords == 0)
    {
        TransformPackedPNT<L>(src, srcEnd, matrix, dst, stride, tangentSrc);
        return;
    }
    typedef typename L::V V;
    Columns<L> cm;
    cm.Load(matrix);
    const char* s = static_cast<const char*>(src);
    const char* end = static_cast<const char*>(srcEnd);
    const char* extra = static_cast<const char*>(extraSrc);
    const char* tangent = static_cast<const char*>(tangentSrc);
    char* d = static_cast<char*>(dst);
    while (s < end)
    {
        V px, py, pz;
        if (kNormal)
        {
            const V p = L::Load4(s);
            px = L::template SplatLane<0>(p);
            py = L::template SplatLane<1>(p);
            pz = L::template SplatLane<2>(p);
        }
        else
        {
            px = L::Splat(LoadFloat(s));
            py = L::Splat(LoadFloat(s + 4));
            pz = L::Splat(LoadFloat(s + 8));
        }
        V nx, ny, nz;
        if (kNormal)
        {
            const V n = L::Load4(s + 8);
            nx = L::template SplatLane<1>(n);
            ny = L::template SplatLane<2>(n);
            nz = L::template SplatLane<3>(n);
        }
        char extraWords[kExtraWords > 0 ? kExtraWords * 4 : 1];
        if (kExtraWords > 0)
        {
            memcpy(extraWords, extra, kExtraWords * 4);
            extra += stride;
        }
        V tx, ty, tz;
        char tangentW[4];
        if (kTangent)
        {
            const V t = L::Load4(tangent);
            tx = L::template SplatLane<0>(t);
            ty = L::template SplatLane<1>(t);
            tz = L::template SplatLane<2>(t);
            memcpy(tangentW, tangent + 12, 4);
            tangent += stride;
        }
        const V point = cm.Point(px, py, pz);
        if (kNormal || kExtraWords > 0 || kTangent)
            L::Store3Over(d, point);
        else
            L::Store3(d, point);
        d += 12;
        if (kNormal)
        {
            const V normal = cm.Direction(nx, ny, nz);
            if (kExtraWords > 0 || kTangent)
                L::Store3Over(d, normal);
            else
                L::Store3(d, normal);
            d += 12;
        }
        if (kExtraWords > 0)
        {
            memcpy(d, extraWords, kExtraWords * 4);
            d += kExtraWords * 4;
        }
        if (kTangent)
        {
            L::Store3Over(d, cm.Direction(tx, ty, tz));
            memcpy(d + 12, tangentW, 4);
            d += 16;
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

// B = w0·M0, then + w1·M1 (+ w2·M2, + w3·M3), column by column. Always
// inlined: out of line, the scalar body would hand its sixteen lanes back
// through memory for every vertex.
template<class L, int kBones>
[[gnu::always_inline]] inline Columns<L> BlendBones(const Matrix4x4f* bones, const char* influence)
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
    // The columns written out: as a loop inside this one the compiler kept
    // them in memory, a store and a load per column and bone.
    for (int k = 1; k < kBones; ++k)
    {
        const float* mk = bones[indices[k]].m_Data;
        typename L::V wk = L::Splat(weights[k]);
        b.c[0] = L::Add(b.c[0], L::Mul(L::Load(mk), wk));
        b.c[1] = L::Add(b.c[1], L::Mul(L::Load(mk + 4), wk));
        b.c[2] = L::Add(b.c[2], L::Mul(L::Load(mk + 8), wk));
        b.c[3] = L::Add(b.c[3], L::Mul(L::Load(mk + 12), wk));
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
    typedef typename L::V V;
    for (; s < end; s += vertexSize, d += vertexSize, inf += influenceSize)
    {
        Columns<L> b = BlendBones<L, kBones>(bones, inf);
        if (!kNormal)
        {
            L::Store3(d, b.Point(LoadFloat(s), LoadFloat(s + 4), LoadFloat(s + 8)));
            continue;
        }
        // As in TransformVertexT: position and normal read as four floats
        // each from bytes of this vertex, every field read before the first
        // store (so skinning in place works), and a field followed by another
        // stored as four floats whose w the next store overwrites.
        const V p = L::Load4(s), n = L::Load4(s + 8);
        V t;
        char tangentW[4];
        if (kTangent)
        {
            t = L::Load4(s + 24);
            memcpy(tangentW, s + 36, 4);
        }
        L::Store3Over(d, b.Point(L::template SplatLane<0>(p), L::template SplatLane<1>(p), L::template SplatLane<2>(p)));
        const V normal = b.Direction(L::template SplatLane<1>(n), L::template SplatLane<2>(n), L::template SplatLane<3>(n));
        if (kTangent)
        {
            L::Store3Over(d + 12, normal);
            L::Store3Over(d + 24, b.Direction(L::template SplatLane<0>(t), L::template SplatLane<1>(t), L::template SplatLane<2>(t)));
            memcpy(d + 36, tangentW, 4);
        }
        else
            L::Store3(d + 12, normal);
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
} // namespace
