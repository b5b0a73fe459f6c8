#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/VertexDeclaration.h"

class Matrix4x4f;
struct VectorKernelSet;

// Writing small meshes into one dynamic batch: vertices moved into world
// space in the batch's packed layout, indices moved onto the vertices already
// in the batch. Plain functions over memory the caller owns; any thread.

// Flags of TransformVerticesForBatch: defaults for channels the batch needs
// and the mesh lacks, and normals by the inverse transpose (non-uniform scale).
constexpr uint32_t kBatchDefaultNormal = 0x01;
constexpr uint32_t kBatchDefaultColor = 0x02;
constexpr uint32_t kBatchDefaultTexCoord0 = 0x04;
constexpr uint32_t kBatchDefaultTangent = 0x08;
constexpr uint32_t kBatchNormalsInverseTranspose = 0x10;
constexpr uint32_t kBatchDefaultsMask = 0x0F;

// Writes `count` packed vertices to `destination`: position, normal (the
// mesh's or the default), default colour (0xFFFFFFFF), default texture
// coordinate 0 (eight zero bytes), the whole 32-bit words of the
// `blockSize`-byte block at `block` (advancing by `blockStride`), tangent.
// Absent fields take no room. `normalOffset` and `tangentOffset` are byte
// offsets from each position, -1 when the mesh lacks the channel. Default
// flags for channels the mesh has are ignored; normals are not renormalised.
// The caller sizes `destination` for `count` output vertices.
void TransformVerticesForBatch(void* destination, const Matrix4x4f& matrix, int count, const uint8_t* positions,
    int normalOffset, int tangentOffset, int stride, const uint8_t* block, int blockStride, int blockSize,
    uint32_t flags);
// The same with the vector kernels of `kernels` for the cases they cover, so
// that tests and benchmarks can hold the SSE2 kernels against their scalar twins.
void TransformVerticesForBatchWith(const VectorKernelSet& kernels, void* destination, const Matrix4x4f& matrix,
    int count, const uint8_t* positions, int normalOffset, int tangentOffset, int stride, const uint8_t* block,
    int blockStride, int blockSize, uint32_t flags);
// Always the general loops; writes the same bytes as the kernels where both apply.
void TransformVerticesForBatchGeneral(void* destination, const Matrix4x4f& matrix, int count,
    const uint8_t* positions, int normalOffset, int tangentOffset, int stride, const uint8_t* block, int blockStride,
    int blockSize, uint32_t flags);
// True when the flags and the layout let a vector kernel do the work.
bool CanTransformVerticesForBatchFast(int normalOffset, int tangentOffset, int stride, const uint8_t* block,
    int blockStride, int blockSize, uint32_t flags);

// A borrowed view of a mesh's vertex data: its block, channel table and the
// offset and stride of each of its streams.
struct VertexLayoutView
{
    static constexpr int kStreamCount = 4;

    const uint8_t* data = nullptr;
    ChannelInfo channels[kShaderChannelCount] = {};
    uint32_t streamOffsets[kStreamCount] = {};
    uint32_t streamStrides[kStreamCount] = {};

    bool HasChannel(int channel) const { return channels[channel].dimension != 0; }
};

// Writes `vertexCount` vertices from `firstVertex` of `view` into the batch
// layout of `channelMask`: positions, and the normals and tangents of the
// mask, of stream 0 by `matrix`; the mask's colour and texture-coordinate
// channels copied as one block. `flags` as for TransformVerticesForBatch.
// Answers `vertexCount`.
int CopyVerticesForBatch(void* destination, const Matrix4x4f& matrix, const VertexLayoutView& view, int firstVertex,
    int vertexCount, uint32_t channelMask, uint32_t flags);

// Copies `count` indices from `source` (at `sourceByteOffset` bytes) moved
// from `firstSourceVertex` onto `batchBaseVertex`, in 16-bit arithmetic. A
// strip joined after other vertices is preceded by two degenerate indices
// (the destination's previous index, then its own first), and an odd strip
// repeats its last index so that the next keeps its winding. Answers the
// indices written.
int CopyIndicesWithOffset(uint16_t* destination, const uint16_t* source, uint32_t sourceByteOffset, int count,
    int firstSourceVertex, int batchBaseVertex, bool strip);
