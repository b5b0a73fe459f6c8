/*
 * Runs the mesh deformation step on small hand-made records and compares the output stream byte by
 * byte or float by float. A record carries input and output streams, bone matrices with per-vertex
 * influences, and blend shape weights; the deform call applies what is present and copies or
 * leaves alone the rest. Output buffers start out filled with a marker byte, so a refused record
 * can be told from one that was written. Kernels are checked against each other instead of against
 * stored results, and malformed counts and offsets must leave the output or the vertex unchanged.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Mesh/BlendShapeData.h"
#include "Runtime/Mesh/SkinMeshInfo.h"
#include "Runtime/Mesh/SkinningKernels.h"

namespace
{
// A record over caller-owned vertices: `stride` bytes a vertex, normals and
// tangents at the given offsets (negative: none).
struct Record
{
    // Freed by the destructor. The input vertices, influences and blend shapes it points to are
    // borrowed, so they have to outlive the deform call.
    SkinMeshInfo* info;
    std::vector<uint8_t> output;

    Record(int bones, int weights, std::vector<uint8_t>& input, int stride, int vertexCount, int normalOffset,
        int tangentOffset)
        : info(AllocateSkinMeshInfo(bones, weights))
    {
        info->boneCount = bones;
        info->blendWeightCount = weights;
        info->inVertices = input.data();
        info->inStride = info->outStride = stride;
        info->vertexCount = vertexCount;
        // A negative offset switches the channel off and is stored as 0. A test that needs a truly
        // negative offset in the record has to write it after construction.
        info->hasNormals = normalOffset >= 0;
        info->normalOffset = normalOffset >= 0 ? normalOffset : 0;
        info->hasTangents = tangentOffset >= 0;
        info->tangentOffset = tangentOffset >= 0 ? tangentOffset : 0;
        // The 0xCD fill is the marker that shows whether the deform wrote anything.
        output.assign(size_t(stride) * size_t(vertexCount), 0xCD);
        info->outVertices = output.data();
    }
    ~Record() { DeleteSkinMeshInfo(info); }
    float At(int vertex, int byteOffset) const
    {
        float value;
        // The bytes are copied out because the buffer is a plain byte array; reading it through a
        // float pointer would break the aliasing rules.
        std::memcpy(&value, output.data() + size_t(vertex) * size_t(info->outStride) + size_t(byteOffset), 4);
        return value;
    }
};

// `at` is a byte offset and advances by 4 per value. The buffer must already be large enough,
// since nothing here grows it.
void PutFloats(std::vector<uint8_t>& bytes, size_t at, std::initializer_list<float> values)
{
    for (float v : values)
    {
        std::memcpy(bytes.data() + at, &v, 4);
        at += 4;
    }
}

// Seeded matrices and influences for `bones` per vertex.
struct SeededSkin
{
    std::vector<Matrix4x4f> matrices;
    std::vector<uint8_t> influences;
    std::vector<float> vertices;

    SeededSkin(int bonesPerVertex, int vertexCount, int floatsPerVertex, unsigned seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        std::uniform_real_distribution<float> weight(0.0f, 1.0f);
        matrices.resize(6);
        for (Matrix4x4f& m : matrices)
            for (int e = 0; e < 16; ++e)
                m[e] = (e % 4 == 3) ? (e == 15 ? 1.0f : 0.0f) : value(random);
        // With one bone a vertex stores only a 4-byte index. With more it stores the weights first
        // and then the indices: for two bones that is 16 bytes, weights at 0 and 4 and indices at
        // 8 and 12.
        const int influenceSize = bonesPerVertex == 1 ? 4 : bonesPerVertex * 8;
        influences.resize(size_t(influenceSize) * size_t(vertexCount));
        for (int v = 0; v < vertexCount; ++v)
        {
            uint8_t* record = influences.data() + size_t(v) * size_t(influenceSize);
            for (int k = 0; k < bonesPerVertex; ++k)
            {
                const int32_t index = int32_t(random() % 6);
                // The weight is drawn even for one bone, where it is not stored. Weights are not
                // normalised to a sum of 1, as the kernels only have to agree on the same input.
                const float w = weight(random);
                if (bonesPerVertex == 1)
                    std::memcpy(record, &index, 4);
                else
                {
                    std::memcpy(record + 4 * k, &w, 4);
                    std::memcpy(record + 4 * bonesPerVertex + 4 * k, &index, 4);
                }
            }
        }
        vertices.resize(size_t(floatsPerVertex) * size_t(vertexCount));
        for (float& f : vertices)
            f = value(random);
    }
};
} // namespace

// The packed kernels, their scalar twins and the strided forms agree bit for
// bit over seeded meshes of 1, 2 and 4 bones in the three channel sets.
TEST(SkinDeformTests, PackedScalarAndStridedKernelsAgreeBitForBit)
{
    // 37 is one more than a multiple of four, so a kernel that works in groups of two or four is
    // left with a remainder to handle.
    const int kVertices = 37;
    for (int bones : {1, 2, 4})
        for (int channels : {kSkinPosition, kSkinPositionNormal, kSkinPositionNormalTangent})
        {
            // Floats per vertex: 3 for position, 3 more for the normal and 4 more for the tangent.
            const int floats = channels == kSkinPosition ? 3 : channels == kSkinPositionNormal ? 6 : 10;
            SeededSkin skin(bones, kVertices, floats, unsigned(bones * 10 + channels));
            // The kernel tables have one row per influence count, so 1, 2 and 4 bones map to rows
            // 0, 1 and 2.
            const int row = bones == 1 ? 0 : bones == 2 ? 1 : 2;
            std::vector<float> vector(skin.vertices.size()), scalar(skin.vertices.size()), strided(skin.vertices.size());
            const float* end = skin.vertices.data() + skin.vertices.size();
            GetSSE2VectorKernels().skin[row][channels](
                skin.matrices.data(), skin.vertices.data(), end, skin.influences.data(), vector.data());
            GetScalarVectorKernels().skin[row][channels](
                skin.matrices.data(), skin.vertices.data(), end, skin.influences.data(), scalar.data());
            // The strided kernel is given the packed layout: equal input and output strides, the
            // normal at byte 12 and the tangent at 24. It takes a vertex count where the packed
            // kernels take an end pointer.
            const StridedSkinLayout layout = {floats * 4, floats * 4, 12, 24};
            GetStridedSkinKernel(bones, channels)(
                skin.matrices.data(), skin.vertices.data(), kVertices, skin.influences.data(), strided.data(), layout);
            // Comparing bytes is stricter than comparing floats: it tells 0 from -0 and treats
            // identical NaNs as equal.
            EXPECT_EQ(0, std::memcmp(vector.data(), scalar.data(), vector.size() * 4)) << bones << "/" << channels;
            EXPECT_EQ(0, std::memcmp(vector.data(), strided.data(), vector.size() * 4)) << bones << "/" << channels;
        }
}

// Position, normal and a colour in one 28-byte stream: the packed kernels
// cannot walk it, so the strided ones skin it and the colour comes through.
TEST(SkinDeformTests, AStreamWithAColourIsSkinnedStridedAndKeepsItsColour)
{
    const int kStride = 28, kVertices = 5;
    // Seven floats a vertex fill the 28 bytes; the seventh is then overwritten by the colour,
    // which differs per vertex so that a swapped or repeated one would be noticed.
    SeededSkin skin(2, kVertices, 7, 99);
    std::vector<uint8_t> input(size_t(kStride) * kVertices);
    std::memcpy(input.data(), skin.vertices.data(), input.size());
    for (int v = 0; v < kVertices; ++v)
    {
        const uint32_t colour = 0xFF0000FFu + uint32_t(v);
        std::memcpy(input.data() + size_t(v) * kStride + 24, &colour, 4);
    }
    Record record(6, 0, input, kStride, kVertices, 12, -1);
    // The matrices are copied into the record's own block, whereas the influences are only pointed
    // to.
    std::memcpy(record.info->boneMatrices, skin.matrices.data(), 6 * sizeof(Matrix4x4f));
    record.info->bonesPerVertex = 2;
    record.info->influences = skin.influences.data();
    // The packed path must report that it did not handle this stream; that answer is what sends
    // the deform to the strided kernels.
    EXPECT_FALSE(SkinVerticesPacked(*record.info));
    DeformSkinnedMesh(*record.info);

    // The reference: the packed kernel over the position and normal alone.
    std::vector<float> packed(size_t(kVertices) * 6), skinned(packed.size());
    for (int v = 0; v < kVertices; ++v)
        std::memcpy(packed.data() + v * 6, input.data() + size_t(v) * kStride, 24);
    // Row 1 is the two-bone row. The input was squeezed to 24 bytes a vertex, so its results can
    // be compared with the first 24 bytes of each 28-byte output vertex.
    GetScalarVectorKernels().skin[1][kSkinPositionNormal](skin.matrices.data(), packed.data(),
        packed.data() + packed.size(), skin.influences.data(), skinned.data());
    for (int v = 0; v < kVertices; ++v)
    {
        EXPECT_EQ(0, std::memcmp(skinned.data() + v * 6, record.output.data() + size_t(v) * kStride, 24)) << v;
        uint32_t colour;
        std::memcpy(&colour, record.output.data() + size_t(v) * kStride + 24, 4);
        EXPECT_EQ(0xFF0000FFu + uint32_t(v), colour) << v;
    }
}

// A stored layout whose channels run past its vertex (a normal at 12 of a
// 16-byte stride, a tangent at 24 of 32) is left unskinned: the kernels would
// read and write beyond the streams.
TEST(SkinDeformTests, ChannelsBeyondTheStrideLeaveTheOutputAsItWas)
{
    const struct
    {
        int stride;
        int normalOffset;
        int tangentOffset;
    } layouts[] = {{16, 12, -1}, {32, 12, 24}, {8, -1, -1}, {28, -4, -1}};
    for (const auto& layout : layouts)
    {
        SCOPED_TRACE(layout.stride);
        const int kVertices = 3;
        SeededSkin skin(1, kVertices, 4, 5);
        std::vector<uint8_t> input(size_t(layout.stride) * kVertices, 0x11);
        Record record(6, 0, input, layout.stride, kVertices, layout.normalOffset, layout.tangentOffset);
        std::memcpy(record.info->boneMatrices, skin.matrices.data(), 6 * sizeof(Matrix4x4f));
        record.info->bonesPerVertex = 1;
        record.info->influences = skin.influences.data();
        // The constructor has replaced the negative offset by 0 and cleared the flag, so the bad
        // value is put back here and the flag set again below.
        if (layout.normalOffset < -1)
            record.info->normalOffset = layout.normalOffset;
        record.info->hasNormals = layout.normalOffset != -1;
        const std::vector<uint8_t> before = record.output;
        DeformSkinnedMesh(*record.info);
        EXPECT_TRUE(before == record.output);
    }
}

// A stored mesh may give a vertex count without vertices: nothing is read.
TEST(SkinDeformTests, NoInputVerticesLeaveTheOutputAsItWas)
{
    const int kVertices = 3;
    SeededSkin skin(1, kVertices, 4, 5);
    std::vector<uint8_t> input(size_t(12) * kVertices, 0x11);
    Record record(6, 0, input, 12, kVertices, -1, -1);
    std::memcpy(record.info->boneMatrices, skin.matrices.data(), 6 * sizeof(Matrix4x4f));
    record.info->bonesPerVertex = 1;
    record.info->influences = skin.influences.data();
    // The count stays at 3 and the influences stay valid, so the null pointer is the only reason
    // to stop.
    record.info->inVertices = nullptr;
    const std::vector<uint8_t> before = record.output;
    DeformSkinnedMesh(*record.info);
    EXPECT_TRUE(before == record.output);
}

// Tangents without normals: the position-only strided form; the tangents
// come through unskinned.
TEST(SkinDeformTests, TangentsWithoutNormalsAreLeftAsTheyWere)
{
    std::vector<uint8_t> input(28);
    PutFloats(input, 0, {1, 2, 3, 0.5f, 0.25f, 0.125f, -1});
    Record record(1, 0, input, 28, 1, -1, 12);
    // The bone moves by 10 in x, so the position (1, 2, 3) becomes x = 11 with y still 2. The
    // tangent at bytes 12 to 27 has to arrive with its stored values, including the -1 in its last
    // component.
    record.info->boneMatrices[0].SetTranslate(Vector3f(10, 0, 0));
    const int32_t bone = 0;
    record.info->bonesPerVertex = 1;
    record.info->influences = &bone;
    DeformSkinnedMesh(*record.info);
    EXPECT_EQ(11.0f, record.At(0, 0));
    EXPECT_EQ(2.0f, record.At(0, 4));
    EXPECT_EQ(0.5f, record.At(0, 12));
    EXPECT_EQ(-1.0f, record.At(0, 24));
}

namespace
{
// One vertex at the origin; frame f moves it by (f + 1, 0, 0).
struct ShapeFixture
{
    BlendShapeData data;
    std::vector<uint8_t> input = std::vector<uint8_t>(12, 0);

    explicit ShapeFixture(std::initializer_list<float> fullWeights)
    {
        BlendShapeChannel channel;
        channel.frameIndex = 0;
        channel.frameCount = int32_t(fullWeights.size());
        data.channels.push_back(channel);
        uint32_t f = 0;
        for (float full : fullWeights)
        {
            data.shapes.push_back({f, 1, false, false});
            // The x deltas are powers of two, 1 for frame 0 and 2 for frame 1, so the resulting x
            // tells how much each frame contributed: 1.5 can be read as half of each.
            data.vertices.push_back({Vector3f(float(1u << f), 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0});
            data.fullWeights.push_back(full);
            ++f;
        }
    }
    // The x the weight gives; frame f adds 2^f times its weight.
    float Apply(float weight)
    {
        // No bones and one weight: the blended vertex is not skinned afterwards, and since it
        // starts at the origin its x is exactly the sum of the weighted deltas.
        Record record(0, 1, input, 12, 1, -1, -1);
        record.info->blendWeights[0] = weight;
        record.info->blendShapes = &data;
        DeformSkinnedMesh(*record.info);
        return record.At(0, 0);
    }
};
} // namespace

TEST(SkinDeformTests, FramesAreChosenAndWeightedByTheirFullWeights)
{
    struct Row
    {
        std::initializer_list<float> full;
        float weight;
        float x;
    } rows[] = {
        {{100}, 50, 0.5f},          // one frame at 0.5
        {{100}, 150, 1.0f},         // clamped to 1
        {{50, 100}, 25, 0.5f},      // frame 0 at 0.5 only
        {{50, 100}, 75, 0.5f + 1},  // frame 0 at 0.5, frame 1 at 0.5
        {{50, 100}, 100, 2.0f},     // frame 1 at 1
        {{50, 100}, 120, 2.0f},     // frame 1 at 1
        {{100}, 0.00005f, 0.0f},    // below the threshold
        {{50, 50}, 60, 2.0f},       // equal neighbours: the upper frame fully
    };
    for (const Row& row : rows)
    {
        ShapeFixture fixture(row.full);
        EXPECT_FLOAT_EQ(row.x, fixture.Apply(row.weight)) << row.weight;
    }
}

// Records from a file that point outside the data are skipped.
TEST(SkinDeformTests, BlendShapeRecordsOutsideTheirArraysAreSkipped)
{
    ShapeFixture vertexOutside({100});
    // The fixture has a single vertex, so index 1 is just past the end. At weight 100 an accepted
    // record would give x = 1, so 0 shows that it was skipped.
    vertexOutside.data.vertices[0].index = 1;
    EXPECT_EQ(0.0f, vertexOutside.Apply(100));

    ShapeFixture runOutside({100});
    runOutside.data.shapes[0].firstVertex = 1;
    EXPECT_EQ(0.0f, runOutside.Apply(100));
    runOutside.data.shapes[0] = {0, 2, false, false};
    EXPECT_EQ(0.0f, runOutside.Apply(100));
    // First vertex 0xFFFFFFFF plus count 2 wraps to 1 in 32 bits, which would pass a plain test of
    // the sum against the array size. The bounds test must not depend on that sum.
    runOutside.data.shapes[0] = {0xFFFFFFFFu, 2, false, false};
    EXPECT_EQ(0.0f, runOutside.Apply(100));

    ShapeFixture channelOutside({100});
    channelOutside.data.channels[0].frameIndex = 1;
    EXPECT_EQ(0.0f, channelOutside.Apply(100));
    channelOutside.data.channels[0] = BlendShapeChannel();
    channelOutside.data.channels[0].frameCount = 2;
    EXPECT_EQ(0.0f, channelOutside.Apply(100));
    // A frame index of -1 with one frame ends at 0, which is within the array, so the start has to
    // be checked as well as the end.
    channelOutside.data.channels[0].frameIndex = -1;
    channelOutside.data.channels[0].frameCount = 1;
    EXPECT_EQ(0.0f, channelOutside.Apply(100));
}

// Normals move only where both the stream and the frame have them.
TEST(SkinDeformTests, NormalDeltasNeedNormalsInTheStreamAndTheFrame)
{
    ShapeFixture fixture({100});
    fixture.data.vertices[0].normal = Vector3f(0, 1, 0);
    // The stream grows to 24 bytes so that it has a zero normal at byte 12. The loop varies only
    // the frame's flag; byte 16 is the normal's y, where the delta of 1 would appear.
    fixture.input.assign(24, 0);
    for (bool frameNormals : {false, true})
    {
        fixture.data.shapes[0].hasNormals = frameNormals;
        Record record(0, 1, fixture.input, 24, 1, 12, -1);
        record.info->blendWeights[0] = 100;
        record.info->blendShapes = &fixture.data;
        DeformSkinnedMesh(*record.info);
        EXPECT_EQ(frameNormals ? 1.0f : 0.0f, record.At(0, 16));
    }
}

TEST(SkinDeformTests, ARecordWithoutBonesOrWeightsCopiesTheStream)
{
    std::vector<uint8_t> input(24);
    PutFloats(input, 0, {1, 2, 3, 4, 5, 6});
    Record record(0, 0, input, 12, 2, -1, -1);
    // The allocation reserves a matrix slot even for zero bones, so the pointer has to be cleared
    // by hand to get a record without matrices.
    record.info->boneMatrices = nullptr;
    DeformSkinnedMesh(*record.info);
    EXPECT_EQ(0, std::memcmp(input.data(), record.output.data(), 24));
    Record none(0, 0, input, 12, 2, -1, -1);
    // Without an output the call must simply return. The marker shows that the buffer was not
    // touched.
    none.info->outVertices = nullptr;
    DeformSkinnedMesh(*none.info);
    EXPECT_EQ(0xCD, none.output[0]);
}

TEST(SkinDeformTests, TheRecordIsOneAlignedBlockWithAPaddedHeader)
{
    // The header is a multiple of 64 bytes and the block starts on a 64-byte boundary, so the
    // matrices behind the header are aligned as well. The weights follow straight after the last
    // matrix, which makes one delete enough for the whole record.
    EXPECT_EQ(0u, kSkinMeshInfoHeaderSize % 64);
    SkinMeshInfo* info = AllocateSkinMeshInfo(3, 2);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(info) % 64);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(info) + kSkinMeshInfoHeaderSize, reinterpret_cast<uint8_t*>(info->boneMatrices));
    EXPECT_EQ(reinterpret_cast<float*>(info->boneMatrices + 3), info->blendWeights);
    EXPECT_EQ(1, info->deleteAfterJob);
    DeleteSkinMeshInfo(info);
    SkinMeshInfo* empty = AllocateSkinMeshInfo(0, 0);
    EXPECT_NE(nullptr, empty->boneMatrices) << "one slot is reserved anyway";
    // Weights get no reserved slot, so zero weights means a null pointer, unlike the matrices.
    // Deleting a null record has to be accepted too.
    EXPECT_EQ(nullptr, empty->blendWeights);
    DeleteSkinMeshInfo(empty);
    DeleteSkinMeshInfo(nullptr);
}
