/*
 * Runs the SSE2 and scalar kernel sets on the same input and demands identical bits from both,
 * then compares results with simple reference loops in double precision. Because the bodies have
 * already been shown equal, many tests check accuracy on the first output alone. Further tests
 * cover empty ranges, output written over input, gaps between strided elements, signed zeros and
 * tangent signs. Random input comes from fixed seeds, so a failure repeats, and exactly sized heap
 * buffers let AddressSanitizer report any access past the end.
 */
#include "Runtime/Core/Math/VectorKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

namespace
{
// Index 0 is SSE2 and index 1 is scalar throughout, matching kBodyNames and the out[2] pairs in
// the tests.
const VectorKernelSet* const kBodies[2] = { &GetSSE2VectorKernels(), &GetScalarVectorKernels() };
const char* const kBodyNames[2] = { "SSE2", "scalar" };

// Each new instance restarts the same sequence, so inserting a draw changes all values after it in
// that test. Values between -1 and 1 keep results small enough for a fixed tolerance of 1e-5.
struct Rng
{
    std::mt19937 engine{ 12345 };
    float Next() { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(engine); }
    Matrix4x4f NextMatrix()
    {
        Matrix4x4f m;
        for (float& f : m.m_Data)
            f = Next();
        return m;
    }
};

// Matrices are column by column: element (r, c) is at c·4 + r. For r = 1, c = 2 the sum starts
// with a[1]·b[8] and lands in out[9]. Summing in double keeps the reference's own rounding far
// below the tolerance.
void ReferenceProduct(const Matrix4x4f& a, const Matrix4x4f& b, double out[16])
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(a.m_Data[k * 4 + r]) * b.m_Data[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

void ExpectNearMatrix(const Matrix4x4f& actual, const double expected[16], const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m_Data[i], expected[i], 1e-5) << what << " element " << i;
}

// Exactly sized heap buffers, so AddressSanitizer catches any access past the end.
template<class T>
std::unique_ptr<T[]> Exact(size_t count) { return std::unique_ptr<T[]>(new T[count]); }

// w = 1 adds the translation in elements 12 to 14, for points. w = 0 leaves it out, for normals
// and tangents. The bottom row is not read, so there is no perspective divide.
void ReferencePoint(const double m[16], const float* p, double w, double out[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] * w;
}
} // namespace

TEST(VectorKernelsTests, MatrixKernelsAgreeBitForBitAndMatchDoubleLoop)
{
    // 37 is 4·9 + 1, so a body that works in groups of two, four or eight also has a remainder to
    // handle.
    const int kCount = 37;
    Rng rng;
    std::vector<Matrix4x4f> a(kCount), b(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        a[i] = rng.NextMatrix();
        b[i] = rng.NextMatrix();
    }
    Matrix4x4f base = rng.NextMatrix();

    std::vector<Matrix4x4f> products[2], withBase[2];
    Matrix4x4f single[2], transposed[2], copied[2];
    for (int body = 0; body < 2; ++body)
    {
        const VectorKernelSet& k = *kBodies[body];
        products[body].resize(kCount);
        withBase[body].resize(kCount);
        k.multiplyMatricesArray(a.data(), b.data(), products[body].data(), kCount);
        k.multiplyMatrixArrayWithBase(&base, a.data(), b.data(), withBase[body].data(), kCount);
        k.multiplyMatrices(&a[0], &b[0], &single[body]);
        k.transposeMatrix(&a[1], &transposed[body]);
        k.copyMatrix(&a[2], &copied[body]);
    }
    // memcmp is stricter than a float comparison: it tells -0 from +0, so both bodies must round
    // and add in ways that agree to the last bit.
    EXPECT_EQ(0, memcmp(products[0].data(), products[1].data(), kCount * sizeof(Matrix4x4f)));
    EXPECT_EQ(0, memcmp(withBase[0].data(), withBase[1].data(), kCount * sizeof(Matrix4x4f)));
    EXPECT_EQ(0, memcmp(&single[0], &single[1], sizeof(Matrix4x4f)));

    for (int i = 0; i < kCount; ++i)
    {
        double ref[16];
        ReferenceProduct(a[i], b[i], ref);
        ExpectNearMatrix(products[0][i], ref, "product");
        // ReferenceProduct takes float matrices, so the double product is narrowed before the base
        // is applied. That rounding stays well below 1e-5. The second call then overwrites ref
        // with base · (a · b).
        Matrix4x4f ab;
        for (int e = 0; e < 16; ++e)
            ab.m_Data[e] = static_cast<float>(ref[e]);
        ReferenceProduct(base, ab, ref);
        ExpectNearMatrix(withBase[0][i], ref, "with base");
    }
    for (int body = 0; body < 2; ++body)
    {
        // Transpose and copy do no arithmetic, so each body is checked exactly against the source
        // instead of against the other.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(transposed[body].Get(r, c), a[1].Get(c, r)) << kBodyNames[body];
        EXPECT_EQ(0, memcmp(&copied[body], &a[2], sizeof(Matrix4x4f))) << kBodyNames[body];
    }
}

TEST(VectorKernelsTests, MultiplyAllowsOutputToAliasEitherInput)
{
    Rng rng;
    for (int body = 0; body < 2; ++body)
    {
        const VectorKernelSet& k = *kBodies[body];
        Matrix4x4f a = rng.NextMatrix(), b = rng.NextMatrix(), expected;
        k.multiplyMatrices(&a, &b, &expected);
        // Writing over the left input is the harder case: every result column needs all of a, so
        // storing column 0 early would spoil columns 1 to 3. Over the right input, result column c
        // needs just column c of b.
        Matrix4x4f intoA = a, intoB = b;
        k.multiplyMatrices(&intoA, &b, &intoA);
        k.multiplyMatrices(&a, &intoB, &intoB);
        EXPECT_EQ(0, memcmp(&intoA, &expected, sizeof(expected))) << kBodyNames[body];
        EXPECT_EQ(0, memcmp(&intoB, &expected, sizeof(expected))) << kBodyNames[body];

        std::vector<Matrix4x4f> as(5), bs(5), separate(5);
        for (int i = 0; i < 5; ++i)
        {
            as[i] = rng.NextMatrix();
            bs[i] = rng.NextMatrix();
        }
        Matrix4x4f base = rng.NextMatrix();
        // The separate result must be computed first, because the next call overwrites the left
        // inputs.
        k.multiplyMatrixArrayWithBase(&base, as.data(), bs.data(), separate.data(), 5);
        k.multiplyMatrixArrayWithBase(&base, as.data(), bs.data(), as.data(), 5);
        EXPECT_EQ(0, memcmp(as.data(), separate.data(), 5 * sizeof(Matrix4x4f))) << kBodyNames[body];
    }
}

TEST(VectorKernelsTests, EmptyRangesTouchNothing)
{
    // Zero-sized allocations: any read or write would be reported by ASan.
    auto none = Exact<Matrix4x4f>(0);
    auto noBytes = Exact<char>(0);
    Matrix4x4f base = Matrix4x4f::Identity();
    for (int body = 0; body < 2; ++body)
    {
        const VectorKernelSet& k = *kBodies[body];
        k.multiplyMatricesArray(none.get(), none.get(), none.get(), 0);
        k.multiplyMatrixArrayWithBase(&base, none.get(), none.get(), none.get(), 0);
        k.transformPointsStrided(&base, noBytes.get(), 12, noBytes.get(), 12, 0);
        // Begin and end are the same pointer, so a loop that tested its end condition after the
        // first vertex would already touch memory here.
        for (auto& row : k.transformVertex)
            for (TransformVertexFunc f : row)
                f(noBytes.get(), noBytes.get(), noBytes.get(), &base, noBytes.get(), 60, noBytes.get());
        k.quadPosNormalColorUVTangent(noBytes.get(), noBytes.get(), &base, noBytes.get(), 0);
        for (auto& row : k.skin)
            for (SkinFunc f : row)
                f(&base, noBytes.get(), noBytes.get(), noBytes.get(), noBytes.get());
    }
    TransformPointsStrided(base, noBytes.get(), 12, noBytes.get(), 12, 0);
    // A negative count must behave like zero, with the null pointers never followed.
    TransformDirections(base, nullptr, nullptr, -3);
}

TEST(VectorKernelsTests, VertexTransformsAgreeAndPackTheirOutput)
{
    // Interleaved source: position, normal, 20 extra bytes, tangent (60 bytes),
    // sized to end exactly at the last vertex.
    const int kStride = 60, kVertices = 23;
    Rng rng;
    auto src = Exact<char>(kStride * kVertices);
    // The whole buffer is filled with floats, including the 20 extra bytes, so that a wrongly
    // copied extra word is noticed.
    for (int i = 0; i < kStride * kVertices / 4; ++i)
    {
        float f = rng.Next();
        memcpy(src.get() + i * 4, &f, 4);
    }
    Matrix4x4f m = rng.NextMatrix();
    double md[16];
    for (int i = 0; i < 16; ++i)
        md[i] = m.m_Data[i];

    // The row selects the channels: 0 is position, 1 adds the normal and 2 adds the tangent. The
    // column is the number of extra 4-byte words copied through, 0 to 5.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 6; ++column)
        {
            const int extra = column * 4;
            // Output is packed with no gaps. Row 1, column 2 gives 12 + 12 + 8 = 32 bytes, and row
            // 2, column 5 gives 12 + 12 + 20 + 16 = 60.
            const int outSize = 12 + (row >= 1 ? 12 : 0) + extra + (row == 2 ? 16 : 0);
            std::unique_ptr<char[]> out[2] = { Exact<char>(outSize * kVertices), Exact<char>(outSize * kVertices) };
            for (int body = 0; body < 2; ++body)
                kBodies[body]->transformVertex[row][column](src.get(), src.get() + kStride * kVertices, src.get() + 24,
                    &m, out[body].get(), kStride, src.get() + 44);
            // Stops the test on a mismatch, since the checks below look at out[0] alone.
            ASSERT_EQ(0, memcmp(out[0].get(), out[1].get(), outSize * kVertices)) << row << "/" << column;

            for (int v = 0; v < kVertices; ++v)
            {
                const char* s = src.get() + v * kStride;
                const char* o = out[0].get() + v * outSize;
                float got[4];
                double ref[3];
                ReferencePoint(md, reinterpret_cast<const float*>(s), 1.0, ref);
                memcpy(got, o, 12);
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(got[i], ref[i], 1e-5);
                // The offset walks the packed layout in order: position, normal if present, extra
                // words, tangent if present. In the source the same channels stay at fixed offsets
                // 0, 12, 24 and 44.
                int offset = 12;
                if (row >= 1)
                {
                    ReferencePoint(md, reinterpret_cast<const float*>(s + 12), 0.0, ref);
                    memcpy(got, o + offset, 12);
                    for (int i = 0; i < 3; ++i)
                        EXPECT_NEAR(got[i], ref[i], 1e-5);
                    offset += 12;
                }
                // Only the first column·4 of the 20 extra bytes are expected. With column 0 the
                // length is zero and the comparison passes trivially.
                EXPECT_EQ(0, memcmp(o + offset, s + 24, extra));
                offset += extra;
                if (row == 2)
                {
                    ReferencePoint(md, reinterpret_cast<const float*>(s + 44), 0.0, ref);
                    memcpy(got, o + offset, 16);
                    for (int i = 0; i < 3; ++i)
                        EXPECT_NEAR(got[i], ref[i], 1e-5);
                    // The tangent's fourth float, at 44 + 12 = 56 in the source, must be copied as
                    // bits and not transformed.
                    EXPECT_EQ(0, memcmp(got + 3, s + 56, 4));
                }
            }
        }
}

TEST(VectorKernelsTests, IdentityTransformCopiesEveryChannel)
{
    const int kStride = 60, kVertices = 4;
    auto src = Exact<char>(kStride * kVertices);
    for (int i = 0; i < kStride * kVertices / 4; ++i)
    {
        // None of these values is zero, since i · 0.37 never hits 5. Multiplying by 1 and adding
        // zeros therefore returns the same bits, which makes the memcmp below valid.
        float f = static_cast<float>(i) * 0.37f - 5.0f;
        memcpy(src.get() + i * 4, &f, 4);
    }
    // Replaces the fourth tangent float of each vertex with -1, a typical handedness sign.
    float w = -1.0f;
    for (int v = 0; v < kVertices; ++v)
        memcpy(src.get() + v * kStride + 56, &w, 4);
    Matrix4x4f identity = Matrix4x4f::Identity();
    const int outSize = 60;
    for (int body = 0; body < 2; ++body)
    {
        auto out = Exact<char>(outSize * kVertices);
        kBodies[body]->transformVertex[2][5](src.get(), src.get() + kStride * kVertices, src.get() + 24, &identity,
            out.get(), kStride, src.get() + 44);
        // Packed layout equals the source layout here: position, normal, extra, tangent.
        EXPECT_EQ(0, memcmp(out.get(), src.get(), kStride * kVertices)) << kBodyNames[body];
    }
}

TEST(VectorKernelsTests, QuadKernelsWriteColourNormalAndTangent)
{
    const int kVertices = 4;
    // Each source vertex is five floats, x y z u v. The end pointer is 5 · kVertices floats on,
    // right at the end of the allocation.
    auto src = Exact<float>(5 * kVertices);
    for (int i = 0; i < 5 * kVertices; ++i)
        src[i] = static_cast<float>(i) * 0.5f;
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), Vector3f(2, 3, 4));
    const uint32_t color = 0x80402010u;
    // Position, colour and texture coordinates take 12 + 4 + 8 = 24 bytes. A normal adds 12 for
    // 36, and a tangent adds 16 for 52.
    const int sizes[3] = { 24, 36, 52 };
    for (int variant = 0; variant < 3; ++variant)
    {
        std::unique_ptr<char[]> out[2] = { Exact<char>(sizes[variant] * kVertices), Exact<char>(sizes[variant] * kVertices) };
        for (int body = 0; body < 2; ++body)
        {
            const VectorKernelSet& k = *kBodies[body];
            TransformQuadFunc f = variant == 0 ? k.quadPosColorUV : variant == 1 ? k.quadPosNormalColorUV : k.quadPosNormalColorUVTangent;
            f(src.get(), src.get() + 5 * kVertices, &m, out[body].get(), color);
        }
        ASSERT_EQ(0, memcmp(out[0].get(), out[1].get(), sizes[variant] * kVertices));
        for (int v = 0; v < kVertices; ++v)
        {
            const char* o = out[0].get() + v * sizes[variant];
            const float* s = src.get() + v * 5;
            float pos[3];
            memcpy(pos, o, 12);
            // Scale and translation without rotation keep this easy to follow: vertex 1 has x =
            // 2.5 and gives 2.5·2 + 1 = 6.
            EXPECT_FLOAT_EQ(pos[0], s[0] * 2 + 1);
            EXPECT_FLOAT_EQ(pos[1], s[1] * 3 + 2);
            EXPECT_FLOAT_EQ(pos[2], s[2] * 4 + 3);
            int offset = 12;
            if (variant >= 1)
            {
                float normal[3];
                memcpy(normal, o + offset, 12);
                // The normal is the negated third column of the matrix, here (0, 0, -4), and is
                // not normalised. EXPECT_EQ accepts a zero of either sign.
                EXPECT_EQ(normal[0], -0.0f);
                EXPECT_EQ(normal[2], -4.0f);
                offset += 12;
            }
            uint32_t c;
            memcpy(&c, o + offset, 4);
            EXPECT_EQ(c, color);
            EXPECT_EQ(0, memcmp(o + offset + 4, s + 3, 8));
            // Steps over the colour (4 bytes) and the texture coordinates (8 bytes), which are
            // copied unchanged.
            offset += 12;
            if (variant == 2)
            {
                float tangent[4];
                memcpy(tangent, o + offset, 16);
                // The tangent is the first matrix column, with its scale of 2 kept, and a fixed
                // fourth component of -1.
                EXPECT_EQ(tangent[0], 2.0f);
                EXPECT_EQ(tangent[3], -1.0f);
            }
        }
    }
}

TEST(VectorKernelsTests, SkinningAgreesAndMatchesWeightedBlend)
{
    const int kBones = 8, kVertices = 19;
    Rng rng;
    std::vector<Matrix4x4f> bones(kBones);
    for (Matrix4x4f& b : bones)
        b = rng.NextMatrix();
    // One master set of vertices, ten floats each: position 3, normal 3, tangent 4. The smaller
    // layouts below copy the front part of each vertex.
    auto pnt = Exact<float>(10 * kVertices);
    for (int i = 0; i < 10 * kVertices; ++i)
        pnt[i] = rng.Next();
    // Influence records sized exactly for the vertex count.
    auto inf1 = Exact<int32_t>(kVertices);
    auto inf2 = Exact<char>(16 * kVertices);
    auto inf4 = Exact<char>(32 * kVertices);
    std::mt19937 indices(7);
    for (int v = 0; v < kVertices; ++v)
    {
        // Indices must stay below kBones, since they address the bone array directly.
        inf1[v] = static_cast<int32_t>(indices() % kBones);
        // The weights are random and need not add up to 1. The kernels must form the plain
        // weighted sum without normalising, or the comparison with the reference fails.
        float w2[2] = { rng.Next(), rng.Next() };
        int32_t i2[2] = { static_cast<int32_t>(indices() % kBones), static_cast<int32_t>(indices() % kBones) };
        // A record stores all its weights first and then all its indices: 8 + 8 bytes for two
        // bones, 16 + 16 for four. One-bone records are a bare index with an implied weight of 1.
        memcpy(inf2.get() + v * 16, w2, 8);
        memcpy(inf2.get() + v * 16 + 8, i2, 8);
        float w4[4] = { rng.Next(), rng.Next(), rng.Next(), rng.Next() };
        int32_t i4[4];
        for (int32_t& i : i4)
            i = static_cast<int32_t>(indices() % kBones);
        memcpy(inf4.get() + v * 32, w4, 16);
        memcpy(inf4.get() + v * 32 + 16, i4, 16);
    }
    const void* influences[3] = { inf1.get(), inf2.get(), inf4.get() };
    const int boneCounts[3] = { 1, 2, 4 };

    for (int family = 0; family < 3; ++family)
        for (int channels = 0; channels < 3; ++channels)
        {
            // Floats per vertex: 3 for position, 6 with the normal, 10 with the tangent. Source
            // and output share this packed layout.
            const int floats = channels == 0 ? 3 : channels == 1 ? 6 : 10;
            auto src = Exact<float>(floats * kVertices);
            for (int v = 0; v < kVertices; ++v)
                memcpy(src.get() + v * floats, pnt.get() + v * 10, floats * 4);
            std::unique_ptr<float[]> out[2] = { Exact<float>(floats * kVertices), Exact<float>(floats * kVertices) };
            for (int body = 0; body < 2; ++body)
                kBodies[body]->skin[family][channels](bones.data(), src.get(), src.get() + floats * kVertices,
                    influences[family], out[body].get());
            ASSERT_EQ(0, memcmp(out[0].get(), out[1].get(), floats * 4 * kVertices)) << family << "/" << channels;

            for (int v = 0; v < kVertices; ++v)
            {
                // The reference blends the bone matrices first and then transforms once, in double
                // precision.
                double blend[16] = {};
                for (int k = 0; k < boneCounts[family]; ++k)
                {
                    float weight = 1.0f;
                    int32_t index;
                    if (family == 0)
                        index = inf1[v];
                    else
                    {
                        // Each bone takes 8 bytes, so a record is 16 bytes for two bones and 32
                        // for four. The indices start after boneCount · 4 bytes of weights.
                        const char* rec = static_cast<const char*>(influences[family]) + v * boneCounts[family] * 8;
                        memcpy(&weight, rec + k * 4, 4);
                        memcpy(&index, rec + boneCounts[family] * 4 + k * 4, 4);
                    }
                    for (int e = 0; e < 16; ++e)
                        blend[e] += static_cast<double>(weight) * bones[index].m_Data[e];
                }
                const float* s = src.get() + v * floats;
                const float* o = out[0].get() + v * floats;
                double ref[3];
                ReferencePoint(blend, s, 1.0, ref);
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(o[i], ref[i], 1e-5);
                if (channels >= 1)
                {
                    // The normal uses the same blended matrix with w = 0. It is neither normalised
                    // nor put through an inverse transpose.
                    ReferencePoint(blend, s + 3, 0.0, ref);
                    for (int i = 0; i < 3; ++i)
                        EXPECT_NEAR(o[3 + i], ref[i], 1e-5);
                }
                if (channels == 2)
                {
                    ReferencePoint(blend, s + 6, 0.0, ref);
                    for (int i = 0; i < 3; ++i)
                        EXPECT_NEAR(o[6 + i], ref[i], 1e-5);
                    // The tangent's fourth float passes through without being weighted.
                    EXPECT_EQ(o[9], s[9]);
                }
            }
        }
}

TEST(VectorKernelsTests, TwoBonesOnOneIndexEqualOneBoneAndKeepTangentSign)
{
    // Quarter steps keep 0.25·M + 0.75·M exact.
    std::vector<Matrix4x4f> bones(3);
    // The elements are multiples of 0.25 from -1 to 1, so products with 0.25 and 0.75 are
    // multiples of 1/16 and carry no rounding. For b = 2, e = 0 the value is 6·0.25 - 1 = 0.5.
    for (int b = 0; b < 3; ++b)
        for (int e = 0; e < 16; ++e)
            bones[b].m_Data[e] = static_cast<float>((e * 7 + b * 3) % 9) * 0.25f - 1.0f;
    const float vertex[10] = { 0.5f, -1.0f, 2.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f };
    const int32_t one[1] = { 2 };
    char two[16];
    const float weights[2] = { 0.25f, 0.75f };
    // Both influences name bone 2, the same as the one-bone record, and the weights add up to
    // exactly 1. The blend is then bone 2 itself, so the two outputs must match bit for bit.
    const int32_t indices[2] = { 2, 2 };
    memcpy(two, weights, 8);
    memcpy(two + 8, indices, 8);
    for (int body = 0; body < 2; ++body)
    {
        float a[10], b[10];
        kBodies[body]->skin[0][2](bones.data(), vertex, vertex + 10, one, a);
        kBodies[body]->skin[1][2](bones.data(), vertex, vertex + 10, two, b);
        EXPECT_EQ(0, memcmp(a, b, sizeof(a))) << kBodyNames[body];
        EXPECT_EQ(a[9], -1.0f);
    }
}

TEST(VectorKernelsTests, PublicNamesRunTheActiveBody)
{
    Rng rng;
    Matrix4x4f a = rng.NextMatrix(), b = rng.NextMatrix(), viaName, viaSet;
    // Calls through the public name and through the active set must give the same bits, whichever
    // body is active.
    MultiplyMatrices4x4NEON(&a, &b, &viaName);
    GetActiveVectorKernels().multiplyMatrices(&a, &b, &viaSet);
    EXPECT_EQ(0, memcmp(&viaName, &viaSet, sizeof(viaName)));

    const float points[6] = { 1.0f, 2.0f, 3.0f, -4.0f, 5.0f, -6.0f };
    float byTable[6], bySet[6];
    // Row 0, column 0 transforms positions alone, so null is passed for the extra and tangent
    // pointers. The two points are packed, hence the stride of 12.
    TransformVertexKernels[0][0](points, points + 6, nullptr, &a, byTable, 12, nullptr);
    GetActiveVectorKernels().transformVertex[0][0](points, points + 6, nullptr, &a, bySet, 12, nullptr);
    EXPECT_EQ(0, memcmp(byTable, bySet, sizeof(bySet)));
}

namespace
{
// A source of `count` strided (x y z) triples ending exactly at the last one,
// so that AddressSanitizer reports any read past the buffer.
std::unique_ptr<char[]> StridedSource(Rng& rng, int count, int stride)
{
    // The last triple has no padding after it: three triples at stride 40 take 2·40 + 12 = 92
    // bytes. Zero is handled apart because count - 1 would be negative.
    const size_t size = count == 0 ? 0 : static_cast<size_t>(count - 1) * stride + 12;
    auto src = Exact<char>(size);
    // Fills the gaps between triples as well, so a body that reads from the wrong offset gets
    // plausible but different numbers.
    for (size_t i = 0; i + 4 <= size; i += 4)
    {
        float f = rng.Next();
        memcpy(src.get() + i, &f, 4);
    }
    return src;
}
} // namespace

TEST(VectorKernelsTests, StridedTransformsAgreeForEveryCountAndStride)
{
    // Short and odd counts (a body may work in groups), strides packed and interleaved.
    const int kStrides[][2] = { { 12, 12 }, { 40, 12 }, { 16, 20 }, { 40, 40 }, { 12, 28 } };
    const unsigned char kUntouched = 0xAB;
    Rng rng;
    for (int points = 0; points < 2; ++points)
        for (const auto& strides : kStrides)
            for (int count = 0; count <= 13; ++count)
            {
                const int srcStride = strides[0], dstStride = strides[1];
                auto src = StridedSource(rng, count, srcStride);
                Matrix4x4f m = rng.NextMatrix();
                const size_t dstSize = count == 0 ? 0 : static_cast<size_t>(count - 1) * dstStride + 12;
                std::unique_ptr<char[]> out[2] = { Exact<char>(dstSize), Exact<char>(dstSize) };
                for (int body = 0; body < 2; ++body)
                {
                    // The pattern gives the gap bytes a known value. Without it the memcmp of the
                    // whole output would compare uninitialised memory.
                    memset(out[body].get(), kUntouched, dstSize);
                    const VectorKernelSet& k = *kBodies[body];
                    (points ? k.transformPointsStrided : k.transformDirectionsStrided)(&m, src.get(), srcStride,
                        out[body].get(), dstStride, count);
                }
                const std::string where = std::string(points ? "points " : "directions ") + std::to_string(srcStride) + "/" +
                    std::to_string(dstStride) + " count " + std::to_string(count);
                ASSERT_EQ(0, memcmp(out[0].get(), out[1].get(), dstSize)) << where;

                double md[16];
                for (int i = 0; i < 16; ++i)
                    md[i] = m.m_Data[i];
                for (int v = 0; v < count; ++v)
                {
                    double ref[3];
                    // The same source serves points with w = 1 and directions with w = 0, so just
                    // the first adds the translation.
                    ReferencePoint(md, reinterpret_cast<const float*>(src.get() + v * srcStride), points ? 1.0 : 0.0, ref);
                    float got[3];
                    memcpy(got, out[0].get() + v * dstStride, 12);
                    for (int i = 0; i < 3; ++i)
                        EXPECT_NEAR(got[i], ref[i], 1e-5) << where << " vertex " << v;
                    // The bytes between outputs belong to someone else.
                    for (int gap = 12; gap < dstStride && v + 1 < count; ++gap)
                        EXPECT_EQ(kUntouched, static_cast<unsigned char>(out[0][v * dstStride + gap])) << where;
                }
            }
}

TEST(VectorKernelsTests, StridedTransformsInPlaceEqualTheCopy)
{
    Rng rng;
    const int kStrides[] = { 12, 40 };
    for (int body = 0; body < 2; ++body)
        for (int stride : kStrides)
            for (int count : { 5, 9, 11 })
            {
                auto src = StridedSource(rng, count, stride);
                const size_t size = static_cast<size_t>(count - 1) * stride + 12;
                Matrix4x4f m = rng.NextMatrix();
                auto copy = Exact<char>(size);
                memcpy(copy.get(), src.get(), size);
                // Source and destination are one buffer with one stride. A body that works in
                // groups must load a vertex before any store reaches it.
                kBodies[body]->transformPointsStrided(&m, copy.get(), stride, copy.get(), stride, count);
                auto separate = Exact<char>(size);
                // Copying the source first gives the gaps the same bytes as in the in-place
                // buffer, so the whole buffers can be compared.
                memcpy(separate.get(), src.get(), size);
                kBodies[body]->transformPointsStrided(&m, src.get(), stride, separate.get(), stride, count);
                EXPECT_EQ(0, memcmp(copy.get(), separate.get(), size)) << kBodyNames[body] << " stride " << stride << " count " << count;
            }
}

TEST(VectorKernelsTests, VertexTransformsAgreeForEveryCount)
{
    // Channels packed back to back, so the stride is the smallest each row allows
    // and the source ends exactly at the last vertex.
    Rng rng;
    Matrix4x4f m = rng.NextMatrix();
    for (int row = 0; row < 3; ++row)
        for (int column : { 0, 1, 5 })
            for (int count = 1; count <= 10; ++count)
            {
                const int extra = column * 4;
                // Ranges from 12 bytes for row 0, column 0 to 60 for row 2, column 5. With no
                // slack between vertices, reading four floats for the last three-float field would
                // run past the allocation.
                const int stride = 12 + (row >= 1 ? 12 : 0) + extra + (row == 2 ? 16 : 0);
                const size_t size = static_cast<size_t>(stride) * count;
                auto src = Exact<char>(size);
                for (size_t i = 0; i < size; i += 4)
                {
                    float f = rng.Next();
                    memcpy(src.get() + i, &f, 4);
                }
                // The extra words follow the position in row 0, and the normal in rows 1 and 2.
                // The tangent comes right after them.
                const int extraOffset = 12 + (row >= 1 ? 12 : 0);
                std::unique_ptr<char[]> out[2] = { Exact<char>(size), Exact<char>(size) };
                // For rows 0 and 1 the layout has no tangent, and the pointer passed for it is
                // just one vertex past the start.
                for (int body = 0; body < 2; ++body)
                    kBodies[body]->transformVertex[row][column](src.get(), src.get() + size, src.get() + extraOffset, &m,
                        out[body].get(), stride, src.get() + extraOffset + extra);
                ASSERT_EQ(0, memcmp(out[0].get(), out[1].get(), size)) << row << "/" << column << " count " << count;
                // The output layout equals this source layout; the extra bytes pass through.
                for (int v = 0; v < count; ++v)
                    EXPECT_EQ(0, memcmp(out[0].get() + v * stride + extraOffset, src.get() + v * stride + extraOffset, extra));
            }
}

TEST(VectorKernelsTests, VertexTransformsAndSkinningInPlaceEqualTheCopy)
{
    // Packed layouts, where the output of each vertex lands on its own input:
    // every field must be read before the first store over it.
    Rng rng;
    // 11 is 2·4 + 3, so groups and a remainder both occur for a body working in fours.
    const int kCount = 11, kBones = 3;
    Matrix4x4f bones[kBones];
    for (Matrix4x4f& b : bones)
        b = rng.NextMatrix();
    for (int body = 0; body < 2; ++body)
        for (int row = 0; row < 3; ++row)
            for (int column : { 0, 2 })
            {
                const int stride = 12 + (row >= 1 ? 12 : 0) + column * 4 + (row == 2 ? 16 : 0);
                const size_t size = static_cast<size_t>(stride) * kCount;
                auto src = Exact<char>(size);
                for (size_t i = 0; i < size; i += 4)
                {
                    float f = rng.Next();
                    memcpy(src.get() + i, &f, 4);
                }
                const int extraOffset = 12 + (row >= 1 ? 12 : 0);
                Matrix4x4f m = rng.NextMatrix();
                auto inPlace = Exact<char>(size), separate = Exact<char>(size);
                memcpy(inPlace.get(), src.get(), size);
                // Begin, end, extra and tangent pointers all refer to the buffer being written, so
                // each of them can see data already changed by an early store.
                kBodies[body]->transformVertex[row][column](inPlace.get(), inPlace.get() + size, inPlace.get() + extraOffset, &m,
                    inPlace.get(), stride, inPlace.get() + extraOffset + column * 4);
                kBodies[body]->transformVertex[row][column](src.get(), src.get() + size, src.get() + extraOffset, &m,
                    separate.get(), stride, src.get() + extraOffset + column * 4);
                EXPECT_EQ(0, memcmp(inPlace.get(), separate.get(), size)) << kBodyNames[body] << " " << row << "/" << column;

                // Skinning is run once per row, for column 0, where the stride is 12, 24 or 40
                // bytes and matches the skin layouts without extra words.
                if (column != 0)
                    continue;
                // Skinning's vertices have no extra bytes; two bones per vertex.
                std::vector<char> influences(kCount * 16);
                for (int v = 0; v < kCount; ++v)
                {
                    const float w[2] = { 0.25f, 0.75f };
                    // Two neighbouring bones, wrapping around: vertex 4 uses bones 1 and 2, vertex
                    // 5 uses 2 and 0.
                    const int32_t index[2] = { v % kBones, (v + 1) % kBones };
                    memcpy(&influences[v * 16], w, 8);
                    memcpy(&influences[v * 16 + 8], index, 8);
                }
                // The transform above has overwritten this buffer, so the source is restored. The
                // separate buffer needs no reset, because the packed skin output covers all of it.
                memcpy(inPlace.get(), src.get(), size);
                kBodies[body]->skin[1][row](bones, inPlace.get(), inPlace.get() + size, influences.data(), inPlace.get());
                kBodies[body]->skin[1][row](bones, src.get(), src.get() + size, influences.data(), separate.get());
                EXPECT_EQ(0, memcmp(inPlace.get(), separate.get(), size)) << kBodyNames[body] << " skin " << row;
            }
}

TEST(VectorKernelsTests, PositionNormalTangentTransformKeepsSignedZerosAndTangentSignBits)
{
    // Zeros of both signs against matrices of both signs make products of
    // -0, whose sum stays -0 only when nothing else is added to it; infinities
    // and subnormals go through the same operations; the tangent's w is copied
    // bit for bit, a signalling NaN included.
    const uint32_t kValueBits[] = { 0x00000000u, 0x80000000u, 0x3f800000u, 0xbf800000u, 0x7f800000u, 0xff800000u,
        0x00000001u, 0x807fffffu, 0x40600000u, 0xc1200000u };
    const uint32_t kWBits[] = { 0x3f800000u, 0xbf800000u, 0x7f800001u, 0xffc00123u, 0x80000000u };
    struct Case
    {
        float matrixSign; // every element's sign, or 0: -0 everywhere but a negative translation
        int stride;       // 40: tangent right after the normal; otherwise in a stream of its own
        int count;
    };
    // The stride decides the layout, and the counts 7, 8, 5, 3 and 1 cover full groups of four,
    // remainders and a single vertex.
    const Case kCases[] = { { -1.0f, 40, 7 }, { 1.0f, 40, 8 }, { -1.0f, 52, 5 }, { 0.0f, 40, 3 }, { -1.0f, 44, 1 } };
    std::mt19937 rng(7);
    for (const Case& c : kCases)
    {
        Matrix4x4f m;
        for (int i = 0; i < 16; ++i)
        {
            const float magnitude = 0.25f + 0.125f * static_cast<float>(i % 5);
            // With matrixSign 0, elements 0 to 11 are -0 and the translation is negative. Since -0
            // + -0 is -0 but -0 + +0 is +0, adding even a zero translation term to a normal could
            // flip the sign bit of its result.
            m.m_Data[i] = c.matrixSign == 0.0f ? (i >= 12 ? -magnitude : -0.0f) : c.matrixSign * magnitude;
        }
        const size_t size = static_cast<size_t>(c.stride) * c.count;
        auto src = Exact<char>(size);
        auto tangents = Exact<char>(size);
        // Gives a known value to bytes that no channel fills, such as those after the normal when
        // the tangent lives in its own stream.
        memset(src.get(), 0x5a, size);
        for (int v = 0; v < c.count; ++v)
        {
            char* vertex = src.get() + v * c.stride;
            // A separate tangent stream uses the same stride as the vertices, since the kernel
            // takes a single stride for both.
            char* tangent = c.stride == 40 ? vertex + 24 : tangents.get() + v * c.stride;
            for (int i = 0; i < 6; ++i)
            {
                // The first two vertices all +0 or all -0, the others mostly
                // zeros, so that whole sums of -0 products occur.
                const uint32_t bits = v < 2 ? kValueBits[v] : rng() % 3 ? kValueBits[rng() % 2] : kValueBits[rng() % 10];
                memcpy(vertex + 4 * i, &bits, 4);
            }
            for (int i = 0; i < 3; ++i)
            {
                // From the third vertex on, two draws in three give a zero of random sign, and the
                // rest pick from the whole table.
                const uint32_t bits = v < 2 ? kValueBits[v] : rng() % 3 ? kValueBits[rng() % 2] : kValueBits[rng() % 10];
                memcpy(tangent + 4 * i, &bits, 4);
            }
            memcpy(tangent + 12, &kWBits[v % 5], 4);
        }
        const char* tangentSrc = c.stride == 40 ? src.get() + 24 : tangents.get();
        std::unique_ptr<char[]> out[2] = { Exact<char>(40 * c.count), Exact<char>(40 * c.count) };
        for (int body = 0; body < 2; ++body)
            kBodies[body]->transformVertex[2][0](src.get(), src.get() + size, nullptr, &m, out[body].get(), c.stride, tangentSrc);
        // Infinities can turn into NaN in these sums. A comparison of bits still works there,
        // while a float comparison would fail on equal NaNs.
        EXPECT_EQ(0, memcmp(out[0].get(), out[1].get(), 40 * c.count)) << "stride " << c.stride << " count " << c.count;
        // The packed output vertex is 40 bytes, so the fourth tangent float sits at 12 + 12 + 12 =
        // 36. Passing it through float arithmetic could change the bits of a signalling NaN.
        for (int v = 0; v < c.count; ++v)
            EXPECT_EQ(0, memcmp(out[0].get() + v * 40 + 36, tangentSrc + v * c.stride + 12, 4)) << v;
    }
}
