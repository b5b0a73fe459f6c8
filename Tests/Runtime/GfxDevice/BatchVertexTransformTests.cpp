/*
 * Checks how vertices and indices are packed into a shared batch. Source vertices go through a
 * matrix into a tight output of position, normal, copied block and tangent, leaving out what is
 * absent, and the result is compared byte by byte with streams built by hand. Random layouts then
 * go through the SSE2 kernels, the scalar kernels and the general loops, which must agree exactly.
 * The last tests cover moving indices onto a batch and choosing channels by a mask.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/GfxDevice/BatchVertexTransform.h"

namespace
{
// Scales x by 2 and moves by (1, 2, 3): every result below is exact.
Matrix4x4f ScaleXMove()
{
    Matrix4x4f m = Matrix4x4f::Identity();
    m.Get(0, 0) = 2.0f;
    // The move sits in column 3. Position (1, 1, 1) becomes (2 * 1 + 1, 1 + 2, 1 + 3) = (3, 3, 4),
    // and (-1, 0, 2) becomes (-1, 2, 5).
    m.Get(0, 3) = 1.0f;
    m.Get(1, 3) = 2.0f;
    m.Get(2, 3) = 3.0f;
    return m;
}

// Builds an expected output stream piece by piece, mixing floats and raw bytes in the order in
// which the transform writes them.
struct Bytes
{
    std::vector<uint8_t> data;
    void Floats(std::initializer_list<float> values)
    {
        for (float f : values)
        {
            uint8_t b[4];
            // The float's own bits are stored, so the later comparison is exact and even tells 0
            // from -0.
            std::memcpy(b, &f, 4);
            data.insert(data.end(), b, b + 4);
        }
    }
    void Raw(std::initializer_list<uint8_t> values) { data.insert(data.end(), values); }
};

// Two vertices of 44 bytes: position, normal, a 12-byte block (colour bytes
// and a texture coordinate), tangent.
struct SourceVertex
{
    float position[3];
    float normal[3];
    uint8_t block[12];
    float tangent[4];
};
// 12 + 12 + 12 + 16 = 52 with no padding. The tests pass this size as the stride and use offsetof
// for the attributes.
static_assert(sizeof(SourceVertex) == 52, "packed source vertex");

std::vector<SourceVertex> TwoVertices()
{
    std::vector<SourceVertex> v(2);
    // The two tangents differ in the sign of w, so a transform that overwrote w with a constant
    // would fail on one of them.
    v[0] = {{1, 1, 1}, {1, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0, 1, 0, -1}};
    v[1] = {{-1, 0, 2}, {0, 0, 1}, {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32}, {1, 0, 0, 1}};
    return v;
}
}

TEST(BatchVertexTransformTests, WritesThePackedLayoutOfEachCase)
{
    const std::vector<SourceVertex> v = TwoVertices();
    const uint8_t* base = reinterpret_cast<const uint8_t*>(v.data());
    const int stride = int(sizeof(SourceVertex));
    const int normal = offsetof(SourceVertex, normal);
    const int tangent = offsetof(SourceVertex, tangent);
    const uint8_t* block = base + offsetof(SourceVertex, block);
    // The same 12 block bytes in a stream of their own.
    std::vector<uint8_t> blockStream;
    for (const SourceVertex& s : v)
        blockStream.insert(blockStream.end(), s.block, s.block + 12);

    Bytes positionsOnly;
    positionsOnly.Floats({3, 3, 4, -1, 2, 5});
    Bytes withNormalAndBlock;
    withNormalAndBlock.Floats({3, 3, 4, 2, 0, 0});
    withNormalAndBlock.Raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    withNormalAndBlock.Floats({-1, 2, 5, 0, 0, 1});
    withNormalAndBlock.Raw({21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32});
    // A size of 6 holds one whole 32-bit word, so 4 bytes are copied per vertex and the other 2
    // are dropped.
    Bytes sixByteBlock;
    sixByteBlock.Floats({3, 3, 4});
    sixByteBlock.Raw({1, 2, 3, 4});
    sixByteBlock.Floats({-1, 2, 5});
    sixByteBlock.Raw({21, 22, 23, 24});
    // With no block or tangent given, the flags fill in white, a zero coordinate pair (8 zero
    // bytes) and a tangent. That tangent is (2, 0, 0, 1), which is what the matrix makes of the
    // direction (1, 0, 0) with w kept at 1.
    Bytes defaults;
    defaults.Floats({3, 3, 4, 2, 0, 0});
    defaults.Raw({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0});
    defaults.Floats({2, 0, 0, 1});
    defaults.Floats({-1, 2, 5, 0, 0, 1});
    defaults.Raw({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0});
    defaults.Floats({2, 0, 0, 1});
    Bytes meshNormals;
    meshNormals.Floats({3, 3, 4, 2, 0, 0, -1, 2, 5, 0, 0, 1});
    // The inverse transpose turns the x scale of 2 into 1/2, so normal (1, 0, 0) becomes (0.5, 0,
    // 0), while (0, 0, 1) stays as it is.
    Bytes inverseTranspose;
    inverseTranspose.Floats({3, 3, 4, 0.5f, 0, 0, -1, 2, 5, 0, 0, 1});
    Bytes withTangents;
    withTangents.Floats({3, 3, 4, 2, 0, 0, 0, 1, 0, -1, -1, 2, 5, 0, 0, 1, 2, 0, 0, 1});

    // An offset of -1 marks an absent attribute. The fast path is expected when no flag is set and
    // the block, if there is one, lies in the vertex stream; a block in a stream of its own or a
    // flag needs the general loops.
    const struct
    {
        const char* name;
        int count, normalOffset, tangentOffset;
        const uint8_t* block;
        int blockStride, blockSize;
        uint32_t flags;
        bool fast;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"positions only", 2, -1, -1, nullptr, 0, 0, 0, true, positionsOnly.data},
        {"block in the vertex stream", 2, normal, -1, block, stride, 12, 0, true, withNormalAndBlock.data},
        {"block in a second stream", 2, normal, -1, blockStream.data(), 12, 12, 0, false, withNormalAndBlock.data},
        {"six-byte block copies one word", 2, -1, -1, block, stride, 6, 0, true, sixByteBlock.data},
        {"colour, coordinate and tangent defaults", 2, normal, -1, nullptr, 0, 0,
            kBatchDefaultColor | kBatchDefaultTexCoord0 | kBatchDefaultTangent, false, defaults.data},
        {"default normal ignored with normals", 2, normal, -1, nullptr, 0, 0, kBatchDefaultNormal, false,
            meshNormals.data},
        {"normals by the inverse transpose", 2, normal, -1, nullptr, 0, 0, kBatchNormalsInverseTranspose, false,
            inverseTranspose.data},
        {"tangents by the matrix, w kept", 2, normal, tangent, nullptr, 0, 0, 0, true, withTangents.data},
        {"no vertices", 0, normal, tangent, block, stride, 12, 0, true, {}},
    };
    const Matrix4x4f m = ScaleXMove();
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.fast, CanTransformVerticesForBatchFast(c.normalOffset, c.tangentOffset, stride, c.block,
                              c.blockStride, c.blockSize, c.flags))
            << c.name;
        // The 64 extra bytes act as a guard: they must still read 0xAB afterwards. For the case
        // without vertices the whole buffer is guard, so a single written byte shows.
        std::vector<uint8_t> out(c.expected.size() + 64, 0xAB);
        TransformVerticesForBatch(out.data(), m, c.count, base, c.normalOffset, c.tangentOffset, stride, c.block,
            c.blockStride, c.blockSize, c.flags);
        EXPECT_EQ(c.expected, std::vector<uint8_t>(out.begin(), out.begin() + c.expected.size())) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(64, 0xAB), std::vector<uint8_t>(out.begin() + c.expected.size(), out.end()))
            << c.name << ": wrote past its vertices";
    }
}

// Without the flag a normal goes through the matrix as a plain direction: (1, 0, 0) becomes (2, 0,
// 0), neither moved nor brought back to unit length. Each output vertex is 6 floats, so the first
// normal starts at out[3].
TEST(BatchVertexTransformTests, ScaledNormalWithoutInverseTransposeKeepsTheScale)
{
    const std::vector<SourceVertex> v = TwoVertices();
    float out[12];
    TransformVerticesForBatch(out, ScaleXMove(), 2, reinterpret_cast<const uint8_t*>(v.data()),
        offsetof(SourceVertex, normal), -1, int(sizeof(SourceVertex)), nullptr, 0, 0, 0);
    EXPECT_EQ(2.0f, out[3]);
    EXPECT_EQ(0.0f, out[4]);
    EXPECT_EQ(0.0f, out[5]);
}

// Random layouts that the kernels cover: the SSE2 kernels, their scalar
// twins and the general loops write the same bytes.
TEST(BatchVertexTransformTests, KernelsScalarTwinsAndGeneralLoopsAgreeBitForBit)
{
    // A fixed seed gives the same layouts and values on each run, so a failing round can be
    // repeated.
    std::mt19937 random(115);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    for (int round = 0; round < 60; ++round)
    {
        const bool normals = (round % 3) != 0;
        // Tangents are tried just together with normals, matching the layouts that the assertion
        // below expects the kernels to accept.
        const bool tangents = normals && (round % 2) == 0;
        const int words = round % 6;
        // The last term leaves a gap of 0 to 12 bytes after each source vertex. Round 2 has
        // normals, tangents and 2 words: the stride is 12 + 12 + 8 + 16 + 8 = 56, while the output
        // takes 48 bytes per vertex.
        const int stride = 12 + (normals ? 12 : 0) + words * 4 + (tangents ? 16 : 0) + 4 * (round % 4);
        // Counts run from 1 to 17, so both very short runs and leftovers after a group of vertices
        // are covered.
        const int count = 1 + round % 17;
        std::vector<float> source(size_t(stride / 4) * size_t(count));
        for (float& f : source)
            f = value(random);
        Matrix4x4f m;
        for (int i = 0; i < 16; ++i)
            m.m_Data[i] = value(random);
        const uint8_t* base = reinterpret_cast<const uint8_t*>(source.data());
        const int normalOffset = normals ? 12 : -1;
        const int blockOffset = 12 + (normals ? 12 : 0);
        const int tangentOffset = tangents ? blockOffset + words * 4 : -1;
        // With no words to copy the block pointer is null, as a caller without colour or
        // coordinates would pass it.
        const uint8_t* block = words > 0 ? base + blockOffset : nullptr;
        const size_t outSize = size_t(count) * size_t(12 + (normals ? 12 : 0) + words * 4 + (tangents ? 16 : 0));
        // If the layout were refused here, comparing the kernels on it would prove nothing, so the
        // test stops.
        ASSERT_TRUE(CanTransformVerticesForBatchFast(normalOffset, tangentOffset, stride, block, stride, words * 4, 0));
        std::vector<uint8_t> sse(outSize), scalar(outSize), general(outSize);
        TransformVerticesForBatchWith(GetSSE2VectorKernels(), sse.data(), m, count, base, normalOffset, tangentOffset,
            stride, block, stride, words * 4, 0);
        TransformVerticesForBatchWith(GetScalarVectorKernels(), scalar.data(), m, count, base, normalOffset,
            tangentOffset, stride, block, stride, words * 4, 0);
        TransformVerticesForBatchGeneral(general.data(), m, count, base, normalOffset, tangentOffset, stride, block,
            stride, words * 4, 0);
        EXPECT_EQ(sse, scalar) << "round " << round;
        EXPECT_EQ(sse, general) << "round " << round;
    }
}

TEST(BatchVertexTransformTests, IndicesMoveOntoTheBatchAndStripsJoinWithDegenerates)
{
    // The offset of 2 passed below counts bytes: it skips the 99, and reading starts at index 4.
    // Each index then becomes index - firstSourceVertex + batchBase, so 5 gives 5 - 4 + 10 = 11.
    const uint16_t source[5] = {99, 4, 5, 6, 7};
    const struct
    {
        const char* name;
        int count, firstSourceVertex, batchBase;
        bool strip;
        std::vector<uint16_t> expected;
    } cases[] = {
        {"list moved on", 3, 4, 10, false, {10, 11, 12}},
        {"first strip, even", 4, 4, 0, true, {0, 1, 2, 3}},
        {"first strip, odd", 3, 4, 0, true, {0, 1, 2, 2}},
        {"later strip, odd", 3, 4, 10, true, {50, 10, 10, 11, 12, 12}},
        {"later strip, even", 4, 4, 10, true, {50, 10, 10, 11, 12, 13}},
        {"16-bit wrap", 2, 4, 0xFFFF, false, {0xFFFF, 0}},
    };
    for (const auto& c : cases)
    {
        // The 50 stands for the last index already in the batch. A later strip repeats it and then
        // its own first index, giving 50, 10 before 10, 11, 12. An odd strip also repeats its last
        // index, which keeps the written count even and so the winding of the next strip. With a
        // batch base of 0 there is nothing to join.
        uint16_t buffer[16] = {50};
        const int written =
            CopyIndicesWithOffset(buffer + 1, source, 2, c.count, c.firstSourceVertex, c.batchBase, c.strip);
        EXPECT_EQ(std::vector<uint16_t>(c.expected), std::vector<uint16_t>(buffer + 1, buffer + 1 + written)) << c.name;
    }
}

TEST(BatchVertexTransformTests, CopyVerticesTakesTheColourAndCoordinateBlockOfTheMask)
{
    // Position, colour, two texture coordinates: 12 + 4 + 8 + 8 = 32 bytes.
    struct Vertex
    {
        float position[3];
        uint8_t color[4];
        float uv0[2];
        float uv1[2];
    };
    const Vertex vertices[3] = {
        {{0, 0, 0}, {1, 2, 3, 4}, {0.5f, 0.25f}, {9, 9}},
        {{1, 0, 0}, {5, 6, 7, 8}, {1, 0}, {8, 8}},
        {{0, 1, 0}, {9, 10, 11, 12}, {0, 1}, {7, 7}},
    };
    VertexLayoutView view;
    view.data = reinterpret_cast<const uint8_t*>(vertices);
    // The second number of each entry is the byte offset in Vertex: 0, 12, 16 and 24.
    view.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    view.channels[kShaderChannelColor] = ChannelInfo{0, 12, kChannelFormatColor, 4};
    view.channels[kShaderChannelTexCoord0] = ChannelInfo{0, 16, kChannelFormatFloat, 2};
    view.channels[kShaderChannelTexCoord1] = ChannelInfo{0, 24, kChannelFormatFloat, 2};
    view.streamStrides[0] = sizeof(Vertex);
    Matrix4x4f move = Matrix4x4f::Identity();
    move.SetTranslate(Vector3f(0, 0, 5));
    // The mask leaves TexCoord1 out: 24 bytes per vertex from vertex 1 on.
    uint8_t out[48];
    // Copies two vertices starting at vertex 1 and returns that count; 2 * 24 bytes fill the
    // output exactly.
    EXPECT_EQ(2, CopyVerticesForBatch(out, move, view, 1, 2, 0x0D, 0));
    float position[3];
    // The second output vertex is source vertex 2, (0, 1, 0), moved by 5 along z. It is copied out
    // because a byte array need not be aligned for floats.
    std::memcpy(position, out + 24, 12);
    EXPECT_EQ(0.0f, position[0]);
    EXPECT_EQ(1.0f, position[1]);
    EXPECT_EQ(5.0f, position[2]);
    // Colour and first coordinate lie side by side in the source, so one 12-byte comparison covers
    // both.
    EXPECT_EQ(0, std::memcmp(out + 12, vertices[1].color, 12));
    EXPECT_EQ(0, std::memcmp(out + 36, vertices[2].color, 12));
}
