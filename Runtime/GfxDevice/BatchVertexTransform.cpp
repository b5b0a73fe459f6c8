/*
 * Copies meshes into a shared batch: vertices are moved by the object's matrix into one packed
 * stream, and 16-bit indices are shifted to the batch's numbering. CopyVerticesForBatch works out
 * the source pointers and offsets from the vertex layout, then TransformVerticesForBatchWith
 * chooses between a vector kernel and the general loop. The general loop handles what the kernels
 * cannot, such as default values for absent channels. Packed vertices have no padding, so the
 * batch layout must match the channels and flags passed in.
 */
#include "Runtime/GfxDevice/BatchVertexTransform.h"

#include <cstring>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/VectorKernels.h"

namespace
{
// Blocks of 24 bytes and more have no kernel.
constexpr int kMaxFastBlockBytes = 24;
// Bits 2 to 6. CopyVerticesForBatch tests it against 1 << channel, so other channels never join
// the block.
constexpr uint32_t kColorAndTexCoordChannels = 0x7Cu;

// Three columns of three floats; the arithmetic below runs in the order the
// vector kernels use, so both paths write the same bytes.
struct Columns3
{
    float c[3][3];

    // Takes the upper left 3 × 3 part and leaves out the translation, which must not affect
    // directions.
    static Columns3 FromMatrix(const Matrix4x4f& m)
    {
        Columns3 r;
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                r.c[column][row] = m.Get(row, column);
        return r;
    }
    static Columns3 FromMatrix(const Matrix3x3f& m)
    {
        Columns3 r;
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                r.c[column][row] = m.Get(row, column);
        return r;
    }
    // (c0 x + c1 y) + c2 z
    void Direction(const float* v, float* out) const
    {
        // The result is not normalized: under a uniform scale of 2, the direction (0, 0, 1)
        // becomes (0, 0, 2).
        for (int row = 0; row < 3; ++row)
            out[row] = c[0][row] * v[0] + c[1][row] * v[1] + c[2][row] * v[2];
    }
};

// Goes through memcpy because vertex bytes need not be aligned for floats.
inline void ReadFloats(const uint8_t* p, float* out, int count)
{
    std::memcpy(out, p, sizeof(float) * size_t(count));
}

// The normal and tangent offsets count from each vertex's position, and blockWords counts units of
// 4 bytes.
struct GeneralArguments
{
    const Matrix4x4f* matrix;
    Columns3 normalMatrix;
    Columns3 tangentMatrix;
    int count;
    const uint8_t* positions;
    int normalOffset;
    int tangentOffset;
    int stride;
    const uint8_t* block;
    int blockStride;
    int blockWords;
    uint32_t flags;
};

// ((col3 + col0 x) + col1 y) + col2 z
inline void TransformPoint(const Matrix4x4f& m, const float* p, float* out)
{
    for (int row = 0; row < 3; ++row)
        out[row] = ((m.Get(row, 3) + m.Get(row, 0) * p[0]) + m.Get(row, 1) * p[1]) + m.Get(row, 2) * p[2];
}

// Writes position, normal, default colour, default texture coordinate, block and tangent, in that
// order, leaving out what is absent. With a normal, an 8-byte block and a tangent, a vertex takes
// 12 + 12 + 8 + 16 = 48 bytes. The template arguments are constants, so the tests on them cost
// nothing per vertex.
template<bool kNormal, bool kTangent, bool kDefaults>
void TransformGeneralLoop(const GeneralArguments& a, uint8_t* out)
{
    const uint8_t* source = a.positions;
    const uint8_t* block = a.block;
    // A source normal or tangent wins over its default. The colour and texture coordinate defaults
    // are not checked against the block and go in ahead of it whenever their flags are set.
    const bool defaultNormal = kDefaults && !kNormal && (a.flags & kBatchDefaultNormal) != 0;
    const bool defaultColor = kDefaults && (a.flags & kBatchDefaultColor) != 0;
    const bool defaultTexCoord = kDefaults && (a.flags & kBatchDefaultTexCoord0) != 0;
    const bool defaultTangent = kDefaults && !kTangent && (a.flags & kBatchDefaultTangent) != 0;
    const size_t blockBytes = size_t(a.blockWords) * 4;
    for (int i = 0; i < a.count; ++i)
    {
        float in[3], result[3];
        ReadFloats(source, in, 3);
        TransformPoint(*a.matrix, in, result);
        std::memcpy(out, result, 12);
        out += 12;
        if (kNormal)
        {
            ReadFloats(source + a.normalOffset, in, 3);
            a.normalMatrix.Direction(in, result);
            std::memcpy(out, result, 12);
            out += 12;
        }
        else if (defaultNormal)
        {
            // The default normal is (0, 0, 1), and a matrix times that vector is its third column,
            // so no multiplication is needed.
            std::memcpy(out, a.normalMatrix.c[2], 12);
            out += 12;
        }
        if (defaultColor)
        {
            std::memset(out, 0xFF, 4);
            out += 4;
        }
        if (defaultTexCoord)
        {
            std::memset(out, 0, 8);
            out += 8;
        }
        if (blockBytes > 0)
        {
            std::memcpy(out, block, blockBytes);
            block += a.blockStride;
            out += blockBytes;
        }
        if (kTangent)
        {
            ReadFloats(source + a.tangentOffset, in, 3);
            a.tangentMatrix.Direction(in, result);
            std::memcpy(out, result, 12);
            // The fourth component is copied bit for bit, as the matrix applies to the direction
            // alone.
            std::memcpy(out + 12, source + a.tangentOffset + 12, 4);
            out += 16;
        }
        else if (defaultTangent)
        {
            const float one = 1.0f;
            // The first column is the transformed default tangent (1, 0, 0); its fourth component
            // is 1.
            std::memcpy(out, a.tangentMatrix.c[0], 12);
            std::memcpy(out + 12, &one, 4);
            out += 16;
        }
        source += a.stride;
    }
}

typedef void (*GeneralLoop)(const GeneralArguments&, uint8_t*);
// [normals + 2 x tangents][defaults]
const GeneralLoop kGeneralLoops[4][2] = {
    {TransformGeneralLoop<false, false, false>, TransformGeneralLoop<false, false, true>},
    {TransformGeneralLoop<true, false, false>, TransformGeneralLoop<true, false, true>},
    {TransformGeneralLoop<false, true, false>, TransformGeneralLoop<false, true, true>},
    {TransformGeneralLoop<true, true, false>, TransformGeneralLoop<true, true, true>},
};
}

bool CanTransformVerticesForBatchFast(int normalOffset, int tangentOffset, int stride, const uint8_t* block,
    int blockStride, int blockSize, uint32_t flags)
{
    (void)stride;
    const bool hasNormals = normalOffset >= 0;
    const bool hasTangents = tangentOffset >= 0;
    // The kernels get a single stride, so a block must advance in step with the positions. They
    // also have no row for tangents without normals, and such vertices take the general loop.
    return flags == 0 && blockSize < kMaxFastBlockBytes && (block == nullptr || blockStride == stride) &&
        (!hasTangents || hasNormals);
}

void TransformVerticesForBatchGeneral(void* destination, const Matrix4x4f& matrix, int count,
    const uint8_t* positions, int normalOffset, int tangentOffset, int stride, const uint8_t* block, int blockStride,
    int blockSize, uint32_t flags)
{
    GeneralArguments a;
    a.matrix = &matrix;
    a.tangentMatrix = Columns3::FromMatrix(matrix);
    if (flags & kBatchNormalsInverseTranspose)
    {
        // Keeps normals perpendicular to the surface under uneven scale: with scale (2, 1, 1), a
        // normal's x is multiplied by 0.5 where a tangent's x is multiplied by 2.
        Matrix3x3f normalMatrix(matrix);
        normalMatrix.InvertTranspose();
        a.normalMatrix = Columns3::FromMatrix(normalMatrix);
    }
    else
        a.normalMatrix = a.tangentMatrix;
    a.count = count;
    a.positions = positions;
    a.normalOffset = normalOffset;
    a.tangentOffset = tangentOffset;
    a.stride = stride;
    a.block = block;
    a.blockStride = blockStride;
    // Counts whole words, so block sizes should be multiples of 4; 12 bytes give 3. Without a
    // block the count is 0, and the loop never touches the block pointer.
    a.blockWords = block != nullptr && blockSize > 0 ? blockSize / 4 : 0;
    a.flags = flags;
    // Selects the table row: 0 for neither, 1 for normals, 2 for tangents, 3 for both.
    const int kind = (normalOffset >= 0 ? 1 : 0) + (tangentOffset >= 0 ? 2 : 0);
    const int defaults = (flags & kBatchDefaultsMask) != 0 ? 1 : 0;
    kGeneralLoops[kind][defaults](a, static_cast<uint8_t*>(destination));
}

void TransformVerticesForBatchWith(const VectorKernelSet& kernels, void* destination, const Matrix4x4f& matrix,
    int count, const uint8_t* positions, int normalOffset, int tangentOffset, int stride, const uint8_t* block,
    int blockStride, int blockSize, uint32_t flags)
{
    if (count <= 0)
        return;
    if (!CanTransformVerticesForBatchFast(normalOffset, tangentOffset, stride, block, blockStride, blockSize, flags))
    {
        TransformVerticesForBatchGeneral(destination, matrix, count, positions, normalOffset, tangentOffset, stride,
            block, blockStride, blockSize, flags);
        return;
    }
    // Row 2 stands for normals and tangents together, since the check above turned away tangents
    // alone. Blocks are under 24 bytes here, so words is at most 5.
    const int row = tangentOffset >= 0 ? 2 : normalOffset >= 0 ? 1 : 0;
    const int words = block != nullptr && blockSize > 0 ? blockSize / 4 : 0;
    const uint8_t* tangents = tangentOffset >= 0 ? positions + tangentOffset : nullptr;
    // The second argument is the end of the source vertices: 100 vertices of stride 32 end 3200
    // bytes after the first.
    kernels.transformVertex[row][words](positions, positions + size_t(count) * size_t(stride), block, &matrix,
        destination, stride, tangents);
}

void TransformVerticesForBatch(void* destination, const Matrix4x4f& matrix, int count, const uint8_t* positions,
    int normalOffset, int tangentOffset, int stride, const uint8_t* block, int blockStride, int blockSize,
    uint32_t flags)
{
    TransformVerticesForBatchWith(GetActiveVectorKernels(), destination, matrix, count, positions, normalOffset,
        tangentOffset, stride, block, blockStride, blockSize, flags);
}

int CopyVerticesForBatch(void* destination, const Matrix4x4f& matrix, const VertexLayoutView& view, int firstVertex,
    int vertexCount, uint32_t channelMask, uint32_t flags)
{
    // Positions are read from the start of each vertex in stream 0, and the normal and tangent
    // offsets are added to that pointer. The position must therefore be at offset 0, and carried
    // normals and tangents must be in the same stream.
    const int stride = int(view.streamStrides[0]);
    // Normals and tangents the batch does not carry are left out: the batch
    // layout has no room for them.
    const auto offsetIfCarried = [&](int channel) {
        return view.HasChannel(channel) && (channelMask & (1u << channel)) ? int(view.channels[channel].offset) : -1;
    };
    const int normalOffset = offsetIfCarried(kShaderChannelNormal);
    const int tangentOffset = offsetIfCarried(kShaderChannelTangent);
    const uint8_t* block = nullptr;
    int blockStride = 0;
    int blockSize = 0;
    // Gathers the carried colour and texture coordinates into one block that is copied as raw
    // bytes. Only the first one found sets the address and stride, and later ones just add their
    // size, so they must follow it directly in the same stream. A 4-byte colour and an 8-byte
    // coordinate make a block of 12.
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel)
    {
        const ChannelInfo& info = view.channels[channel];
        if (!(channelMask & kColorAndTexCoordChannels & (1u << channel)) || info.dimension == 0)
            continue;
        if (block == nullptr)
        {
            block = view.data + view.streamOffsets[info.stream] + size_t(firstVertex) * view.streamStrides[info.stream] +
                info.offset;
            blockStride = int(view.streamStrides[info.stream]);
        }
        blockSize += int(GetChannelFormatSize(info.format) * info.dimension);
    }
    const uint8_t* positions = view.data + view.streamOffsets[0] + size_t(firstVertex) * size_t(stride);
    TransformVerticesForBatch(destination, matrix, vertexCount, positions, normalOffset, tangentOffset, stride, block,
        blockStride, blockSize, flags);
    return vertexCount;
}

int CopyIndicesWithOffset(uint16_t* destination, const uint16_t* source, uint32_t sourceByteOffset, int count,
    int firstSourceVertex, int batchBaseVertex, bool strip)
{
    // Wraps modulo 65536, so moving indices down works too. From first vertex 100 to base 40,
    // delta is 65476, and index 105 becomes 65581 − 65536 = 45.
    const uint16_t delta = uint16_t(batchBaseVertex - firstSourceVertex);
    const uint16_t* in = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(source) + sourceByteOffset);
    uint16_t* out = destination;
    // Joins this strip to the previous one by repeating the last index written and the first new
    // one, which makes triangles without area. A nonzero base is taken to mean that earlier
    // indices exist, so destination[-1] must be readable.
    if (strip && batchBaseVertex != 0 && count > 0)
    {
        out[0] = destination[-1];
        out[1] = uint16_t(in[0] + delta);
        out += 2;
    }
    for (int i = 0; i < count; ++i)
        *out++ = uint16_t(in[i] + delta);
    // Repeats the last index to make the length even, so that the next strip starts at an even
    // position and keeps its winding. A joined strip of 3 indices writes 2 + 3 + 1 = 6.
    if (strip && (count & 1) != 0)
    {
        *out = out[-1];
        ++out;
    }
    // For strips this can exceed count by up to 3, so the destination needs that much extra room.
    return int(out - destination);
}
