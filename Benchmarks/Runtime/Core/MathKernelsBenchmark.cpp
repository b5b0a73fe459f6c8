/*
 * Runs matrix, point, vertex and skinning kernels over two lazily built data sets and times them
 * against plain loops. A template index picks the SSE2 or the scalar kernel table, so both bodies
 * go through the same case code with the same arguments. Inputs come from fixed seeds and are
 * shared between cases, while the output arrays are overwritten by each case in turn. Two further
 * cases only copy bytes, to show how much of the time is memory traffic.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/VectorKernels.h"

// Each kernel beside a naive scalar loop over the same data: the ratio is
// what the SSE2 body buys. The scalar body runs too, for comparison.
namespace
{
// 256 matrices of 16 floats make 16 KiB per array, while 65536 vertices of 40 bytes make 2.5 MiB
// each for source and destination. The matrix cases thus weigh arithmetic, the vertex cases memory
// as well.
const int kMatrices = 256;
const int kVertices = 65536;
const int kBones = 64;

float NextFloat(std::mt19937& rng) { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng); }

// The seed is fixed, so a rerun with the same standard library multiplies the same numbers. The
// cases read a, b and base and write to out.
struct MatrixData
{
    std::vector<Matrix4x4f> a, b, out;
    Matrix4x4f base;
    MatrixData() : a(kMatrices), b(kMatrices), out(kMatrices)
    {
        std::mt19937 rng(1);
        for (int i = 0; i < kMatrices; ++i)
            for (int e = 0; e < 16; ++e)
            {
                a[i].m_Data[e] = NextFloat(rng);
                b[i].m_Data[e] = NextFloat(rng);
            }
        for (float& f : base.m_Data)
            f = NextFloat(rng);
    }
};

// Computes a * b with columns stored one after another: row r of column c is at c * 4 + r. For c =
// 1, r = 0 that is out[4] = a[0]*b[4] + a[4]*b[5] + a[8]*b[6] + a[12]*b[7]. The output must not
// overlap an input, as elements are written while later ones are still being computed.
void NaiveMultiply(const float* a, const float* b, float* out)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

// Takes p with an implied fourth component of 1, so the translation in m[12] to m[14] is added.
// The bottom row is ignored and there is no divide by w.
void NaivePoint(const float* m, const float* p, float* out)
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

// As NaivePoint with a fourth component of 0: translation drops out. The result is not normalised.
void NaiveDirection(const float* m, const float* p, float* out)
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2];
}

// Position, normal, tangent: 40-byte vertices.
struct VertexData
{
    // Ten floats a vertex: position at 0, normal at 3, tangent at 6 with its fourth component at
    // 9. The destination has the same size, so it also holds the packed 12-byte points.
    std::vector<float> src, dst;
    std::vector<Matrix4x4f> bones;
    std::vector<char> influences2, influences4;
    Matrix4x4f matrix;
    VertexData() : src(kVertices * 10), dst(kVertices * 10), bones(kBones), influences2(kVertices * 16), influences4(kVertices * 32)
    {
        std::mt19937 rng(2);
        for (float& f : src)
            f = NextFloat(rng);
        for (Matrix4x4f& m : bones)
            for (float& f : m.m_Data)
                f = NextFloat(rng);
        for (float& f : matrix.m_Data)
            f = NextFloat(rng);
        for (int v = 0; v < kVertices; ++v)
        {
            // An influence record is its float weights followed by as many 32-bit bone indices: 8
            // + 8 bytes for two bones, 16 + 16 for four. The weights sum to 1. The modulo keeps
            // indices within 0 to 63, and a bone may occur twice in a record, in which case its
            // weights add up.
            float w2[2] = { 0.3f, 0.7f };
            int32_t i2[2] = { static_cast<int32_t>(rng() % kBones), static_cast<int32_t>(rng() % kBones) };
            memcpy(&influences2[v * 16], w2, 8);
            memcpy(&influences2[v * 16 + 8], i2, 8);
            float w4[4] = { 0.1f, 0.2f, 0.3f, 0.4f };
            int32_t i4[4];
            for (int32_t& i : i4)
                i = static_cast<int32_t>(rng() % kBones);
            memcpy(&influences4[v * 32], w4, 16);
            memcpy(&influences4[v * 32 + 16], i4, 16);
        }
    }
};

// Built on first use and kept for the rest of the run. Each case fetches its data before the loop,
// so filling it is not timed.
MatrixData& Matrices() { static MatrixData data; return data; }
VertexData& Vertices() { static VertexData data; return data; }

// Index 0 gives the SSE2 table, any other the scalar one.
template<int kBodyIndex>
const VectorKernelSet& Body() { return kBodyIndex == 0 ? GetSSE2VectorKernels() : GetScalarVectorKernels(); }
} // namespace

// One call per matrix, where the array cases below hand all 256 to a single call.
static void BM_MultiplyMatrices4x4NEON(benchmark::State& state)
{
    MatrixData& d = Matrices();
    for (auto _ : state)
    {
        for (int i = 0; i < kMatrices; ++i)
            MultiplyMatrices4x4NEON(&d.a[i], &d.b[i], &d.out[i]);
        benchmark::DoNotOptimize(d.out.data());
        // Makes the compiler assume the memory behind the pointer just passed is read here, so the
        // stores of each iteration must really happen.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MultiplyMatrices4x4NEON);

template<int kBodyIndex>
static void BM_MultiplyMatrices4x4Array(benchmark::State& state)
{
    MatrixData& d = Matrices();
    const VectorKernelSet& k = Body<kBodyIndex>();
    for (auto _ : state)
    {
        k.multiplyMatricesArray(d.a.data(), d.b.data(), d.out.data(), kMatrices);
        benchmark::DoNotOptimize(d.out.data());
        benchmark::ClobberMemory();
    }
}
// Target: the SSE2 body at ratio <= 0.5 against BM_MultiplyMatrices4x4Array/Scalar.
BENCHMARK_TEMPLATE(BM_MultiplyMatrices4x4Array, 0)->Name("BM_MultiplyMatrices4x4Array/SSE2");
BENCHMARK_TEMPLATE(BM_MultiplyMatrices4x4Array, 1)->Name("BM_MultiplyMatrices4x4Array/Scalar");

static void BM_MultiplyMatricesReferenceNaiveLoop(benchmark::State& state)
{
    MatrixData& d = Matrices();
    for (auto _ : state)
    {
        for (int i = 0; i < kMatrices; ++i)
            NaiveMultiply(d.a[i].m_Data, d.b[i].m_Data, d.out[i].m_Data);
        benchmark::DoNotOptimize(d.out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MultiplyMatricesReferenceNaiveLoop);

// Three inputs per result; the plain loop further down computes base * (a * b).
template<int kBodyIndex>
static void BM_MultiplyMatrixArrayWithBase(benchmark::State& state)
{
    MatrixData& d = Matrices();
    const VectorKernelSet& k = Body<kBodyIndex>();
    for (auto _ : state)
    {
        k.multiplyMatrixArrayWithBase(&d.base, d.a.data(), d.b.data(), d.out.data(), kMatrices);
        benchmark::DoNotOptimize(d.out.data());
        benchmark::ClobberMemory();
    }
}
// Target: the SSE2 body at ratio <= 0.5 against BM_MultiplyMatrixArrayWithBase/Scalar.
BENCHMARK_TEMPLATE(BM_MultiplyMatrixArrayWithBase, 0)->Name("BM_MultiplyMatrixArrayWithBase/SSE2");
BENCHMARK_TEMPLATE(BM_MultiplyMatrixArrayWithBase, 1)->Name("BM_MultiplyMatrixArrayWithBase/Scalar");

static void BM_MultiplyMatrixArrayWithBaseReferenceNaiveLoop(benchmark::State& state)
{
    MatrixData& d = Matrices();
    for (auto _ : state)
    {
        for (int i = 0; i < kMatrices; ++i)
        {
            // The inner product needs its own buffer because NaiveMultiply must not write over its
            // input. Each result costs two full products, 128 multiplications.
            float ab[16];
            NaiveMultiply(d.a[i].m_Data, d.b[i].m_Data, ab);
            NaiveMultiply(d.base.m_Data, ab, d.out[i].m_Data);
        }
        benchmark::DoNotOptimize(d.out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MultiplyMatrixArrayWithBaseReferenceNaiveLoop);

template<int kBodyIndex>
static void BM_TransformPointsStrided(benchmark::State& state)
{
    VertexData& d = Vertices();
    const VectorKernelSet& k = Body<kBodyIndex>();
    for (auto _ : state)
    {
        // Strides are in bytes: 40 steps over a whole source vertex, 12 packs the results without
        // gaps.
        k.transformPointsStrided(&d.matrix, d.src.data(), 40, d.dst.data(), 12, kVertices);
        benchmark::DoNotOptimize(d.dst.data());
        benchmark::ClobberMemory();
    }
}
// Target: the SSE2 body at ratio <= 0.5 against its scalar body. The floor
// below (the same bytes moved without arithmetic) takes under 0.3 of the
// scalar body when case and reference are timed side by side.
BENCHMARK_TEMPLATE(BM_TransformPointsStrided, 0)->Name("BM_TransformPointsStrided/SSE2");
BENCHMARK_TEMPLATE(BM_TransformPointsStrided, 1)->Name("BM_TransformPointsStrided/Scalar");

static void BM_TransformPointsStridedReferenceNaiveLoop(benchmark::State& state)
{
    VertexData& d = Vertices();
    for (auto _ : state)
    {
        // Here the steps are in floats, 10 and 3, matching the 40 and 12 bytes above: vertex 2
        // reads src[20] to src[22] and writes dst[6] to dst[8].
        for (int v = 0; v < kVertices; ++v)
            NaivePoint(d.matrix.m_Data, &d.src[v * 10], &d.dst[v * 3]);
        benchmark::DoNotOptimize(d.dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformPointsStridedReferenceNaiveLoop);

// No arithmetic, only the bytes the kernel must move: 12 of every 40 read,
// 12 written. With the source larger than the core's own cache, this is the
// floor that any body of the kernel stands on.
static void BM_TransformPointsStridedReferenceChannelCopy(benchmark::State& state)
{
    VertexData& d = Vertices();
    for (auto _ : state)
    {
        for (int v = 0; v < kVertices; ++v)
            memcpy(&d.dst[v * 3], &d.src[v * 10], 12);
        benchmark::DoNotOptimize(d.dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformPointsStridedReferenceChannelCopy);

template<int kBodyIndex>
static void BM_TransformVertexPNT(benchmark::State& state)
{
    VertexData& d = Vertices();
    const VectorKernelSet& k = Body<kBodyIndex>();
    for (auto _ : state)
    {
        // The range is given by a start and an end pointer, not a count; the end lies kVertices *
        // 10 floats, or 2621440 bytes, past the start. The last argument points at the first
        // vertex's tangent, 24 bytes in.
        k.transformVertex[2][0](d.src.data(), d.src.data() + kVertices * 10, nullptr, &d.matrix, d.dst.data(), 40, d.src.data() + 6);
        benchmark::DoNotOptimize(d.dst.data());
        benchmark::ClobberMemory();
    }
}
// Target: the SSE2 body at ratio <= 0.5 against BM_TransformVertexPNT/Scalar.
BENCHMARK_TEMPLATE(BM_TransformVertexPNT, 0)->Name("BM_TransformVertexPNT/SSE2");
BENCHMARK_TEMPLATE(BM_TransformVertexPNT, 1)->Name("BM_TransformVertexPNT/Scalar");

static void BM_TransformVertexPNTReferenceNaiveLoop(benchmark::State& state)
{
    VertexData& d = Vertices();
    for (auto _ : state)
    {
        for (int v = 0; v < kVertices; ++v)
        {
            const float* s = &d.src[v * 10];
            float* o = &d.dst[v * 10];
            NaivePoint(d.matrix.m_Data, s, o);
            NaiveDirection(d.matrix.m_Data, s + 3, o + 3);
            NaiveDirection(d.matrix.m_Data, s + 6, o + 6);
            // The tangent's fourth component is carried over unchanged, since NaiveDirection
            // writes three floats.
            o[9] = s[9];
        }
        benchmark::DoNotOptimize(d.dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformVertexPNTReferenceNaiveLoop);

// The same 40 bytes a vertex read and written, without arithmetic: the floor.
static void BM_TransformVertexPNTReferenceCopy(benchmark::State& state)
{
    VertexData& d = Vertices();
    for (auto _ : state)
    {
        memcpy(d.dst.data(), d.src.data(), kVertices * 40);
        benchmark::DoNotOptimize(d.dst.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformVertexPNTReferenceCopy);

// kFamily is an index into the skin table, not a bone count: 1 goes with the two-bone records and
// 2 with the four-bone ones.
template<int kBodyIndex, int kFamily>
static void BM_SkinPNT(benchmark::State& state)
{
    VertexData& d = Vertices();
    const VectorKernelSet& k = Body<kBodyIndex>();
    const void* influences = kFamily == 1 ? static_cast<const void*>(d.influences2.data()) : d.influences4.data();
    for (auto _ : state)
    {
        // The bone array comes first, then the source's start and end. The influence records form
        // a separate stream, one per vertex in the same order.
        k.skin[kFamily][2](d.bones.data(), d.src.data(), d.src.data() + kVertices * 10, influences, d.dst.data());
        benchmark::DoNotOptimize(d.dst.data());
        benchmark::ClobberMemory();
    }
}
// Target: the SSE2 body at ratio <= 0.5 against BM_Skin2BonesPNT/Scalar.
BENCHMARK_TEMPLATE(BM_SkinPNT, 0, 1)->Name("BM_Skin2BonesPNT/SSE2");
BENCHMARK_TEMPLATE(BM_SkinPNT, 1, 1)->Name("BM_Skin2BonesPNT/Scalar");
// Target: the SSE2 body at ratio <= 0.5 against BM_Skin4BonesPNT/Scalar.
BENCHMARK_TEMPLATE(BM_SkinPNT, 0, 2)->Name("BM_Skin4BonesPNT/SSE2");
BENCHMARK_TEMPLATE(BM_SkinPNT, 1, 2)->Name("BM_Skin4BonesPNT/Scalar");

// Unlike kFamily, kWeights is the real number of bones per vertex, and it sets the record size: 2
// * 8 = 16 bytes or 4 * 8 = 32.
template<int kWeights>
static void BM_SkinPNTReferenceNaiveLoop(benchmark::State& state)
{
    VertexData& d = Vertices();
    const char* influences = kWeights == 2 ? d.influences2.data() : d.influences4.data();
    for (auto _ : state)
    {
        for (int v = 0; v < kVertices; ++v)
        {
            const char* rec = influences + v * kWeights * 8;
            float weights[kWeights];
            int32_t indices[kWeights];
            // Copied out with memcpy because the records sit in a char buffer that mixes floats
            // and integers.
            memcpy(weights, rec, sizeof(weights));
            memcpy(indices, rec + sizeof(weights), sizeof(indices));
            // The matrices are blended first and the vertex is transformed once by the result.
            // With two bones, each element is 0.3 times the first bone's plus 0.7 times the
            // second's. The buffer must start at zero for every vertex, or the previous blend
            // would leak into the sum.
            float blend[16] = {};
            for (int k = 0; k < kWeights; ++k)
                for (int e = 0; e < 16; ++e)
                    blend[e] += weights[k] * d.bones[indices[k]].m_Data[e];
            const float* s = &d.src[v * 10];
            float* o = &d.dst[v * 10];
            NaivePoint(blend, s, o);
            NaiveDirection(blend, s + 3, o + 3);
            NaiveDirection(blend, s + 6, o + 6);
            o[9] = s[9];
        }
        benchmark::DoNotOptimize(d.dst.data());
        benchmark::ClobberMemory();
    }
}
// The names pair each loop with the kernel case of the same bone count.
BENCHMARK_TEMPLATE(BM_SkinPNTReferenceNaiveLoop, 2)->Name("BM_Skin2BonesPNTReferenceNaiveLoop");
BENCHMARK_TEMPLATE(BM_SkinPNTReferenceNaiveLoop, 4)->Name("BM_Skin4BonesPNTReferenceNaiveLoop");
