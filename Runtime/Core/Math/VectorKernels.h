#pragma once

#include <cstdint>

class Matrix4x4f;

// Hot loops of the math layer: 4x4 matrix copies, transposes and products,
// vertex stream transforms, quad vertex building and CPU skinning.
//
// Each kernel has two bodies with identical arguments, layouts and results:
// an SSE2 one and a portable scalar one. Both run the same multiplies and adds
// in the same order and never fuse them, so they agree bit for bit. The public
// names (kept from the ARM versions, hence "NEON") run the SSE2 body unless
// the build defines KEMRA_SCALAR_MATH.
//
// Matrices are read with unaligned loads; 3-float channels are read and written
// one float at a time, so no access passes the end of a buffer. An empty range
// (count 0, src == srcEnd) does nothing. Vertex streams must be 4-byte aligned.

// (src, srcEnd, extraSrc, matrix, dst, stride, tangentSrc): transforms the
// positions (and normals) at src, src + stride, ... below srcEnd; copies the
// per-vertex extra bytes at extraSrc; transforms tangents at tangentSrc (PNT
// only). Output is packed: position, normal, extra bytes, tangent.
typedef void (*TransformVertexFunc)(const void* src, const void* srcEnd, const void* extraSrc,
    const Matrix4x4f* matrix, void* dst, int stride, const void* tangentSrc);
// (src, srcEnd, matrix, dst, color): packed 20-byte vertices (position, uv).
typedef void (*TransformQuadFunc)(const void* src, const void* srcEnd, const Matrix4x4f* matrix, void* dst, uint32_t color);
// (bones, src, srcEnd, influences, dst). Influence records: int32 index (1
// bone); float weight[2], int32 index[2] (2 bones); float weight[4], int32
// index[4] (4 bones). Weights are used as given.
typedef void (*SkinFunc)(const Matrix4x4f* bones, const void* src, const void* srcEnd, const void* influences, void* dst);

enum
{
    kTransformVertexChannelRows = 3,    // P, PN, PNT
    kTransformVertexExtraColumns = 6    // 0, 4, ... 20 extra bytes
};

// One body's full set of kernels.
struct VectorKernelSet
{
    void (*copyMatrix)(const Matrix4x4f* src, Matrix4x4f* dst);
    void (*transposeMatrix)(const Matrix4x4f* src, Matrix4x4f* dst);
    void (*multiplyMatrices)(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out);
    void (*multiplyMatricesArray)(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count);
    void (*multiplyMatrixArrayWithBase)(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count);
    void (*transformPointsStrided)(const Matrix4x4f* m, const void* src, int srcStride, void* dst, int dstStride, int count);
    void (*transformDirectionsStrided)(const Matrix4x4f* m, const void* src, int srcStride, void* dst, int dstStride, int count);
    TransformVertexFunc transformVertex[kTransformVertexChannelRows][kTransformVertexExtraColumns];
    TransformQuadFunc quadPosColorUV;
    TransformQuadFunc quadPosNormalColorUV;
    TransformQuadFunc quadPosNormalColorUVTangent;
    SkinFunc skin[3][3];    // [1, 2, 4 bones][P, PN, PNT]
};

const VectorKernelSet& GetSSE2VectorKernels();
const VectorKernelSet& GetScalarVectorKernels();
// The set the public names below run.
const VectorKernelSet& GetActiveVectorKernels();

void CopyMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst);
void TransposeMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst);
// out = a · b; out may be a or b.
void MultiplyMatrices4x4NEON(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out);
// out[i] = a[i] · b[i].
void MultiplyMatrices4x4ArrayNEON(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count);
// out[i] = base · (a[i] · b[i]); out may be a.
void MultiplyMatrixArrayWithBase4x4NEON(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, int count);

// Rows P, PN, PNT; column = extra bytes / 4.
extern const TransformVertexFunc TransformVertexKernels[kTransformVertexChannelRows][kTransformVertexExtraColumns];

// Output: position', colour, uv (24 bytes).
void TransformQuadVerticesPosColorUVNEON(const void* src, const void* srcEnd, const Matrix4x4f* matrix, void* dst, uint32_t color);
// Output: position', -(column 2).xyz, colour, uv (36 bytes).
void TransformQuadVerticesPosNormalColorUVNEON(const void* src, const void* srcEnd, const Matrix4x4f* matrix, void* dst, uint32_t color);
// Output: as above, then (column 0.xyz, -1) (52 bytes).
void TransformQuadVerticesPosNormalColorUVTangentNEON(const void* src, const void* srcEnd, const Matrix4x4f* matrix, void* dst, uint32_t color);

void SkinVertices1BonePosNEON(const Matrix4x4f* bones, const void* src, const void* srcEnd, const void* influences, void* dst);
void SkinVertices1BonePosNormalNEON(const Matrix4x4f* bones, const void* src, const void* srcEnd, const void* influences, void* dst);
void SkinVertices1BonePosNormalTangentNEON(const Matrix4x4f* bones, const void* src, const void* srcEnd, const void* influences, void* dst);
void SkinVertices2BonesPosNEON(const Matrix4x4f* bones, const void* src, const void* srcEnd, const void* influences, void* dst);
void SkinVertices2BonesPosNormalNEON(const Matrix4x4f* bones, const void* src, const void* srcEnd, const void* influences, void* dst);
void SkinVertices2BonesPosNormalTangentNEON(const Matrix4x4f* bones, const void* src, const void* srcEnd, const void* influences, void* dst);
void SkinVertices4BonesPosNEON(const Matrix4x4f* bones, const void* src, const void* srcEnd, const void* influences, void* dst);
void SkinVertices4BonesPosNormalNEON(const Matrix4x4f* bones, const void* src, const void* srcEnd, const void* influences, void* dst);
void SkinVertices4BonesPosNormalTangentNEON(const Matrix4x4f* bones, const void* src, const void* srcEnd, const void* influences, void* dst);
