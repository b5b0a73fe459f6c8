/*
 * Skins vertices whose stride or channel offsets the packed kernels cannot walk: one vertex at a
 * time is gathered into a packed local, run through the active packed kernel and scattered back. A
 * template holds that loop, and a macro stamps out one named function per bone count and channel
 * set. The two getters at the end turn a bone count and channel set into a function pointer,
 * packed or strided, and answer null for a combination outside their tables.
 */
#include "Runtime/Mesh/SkinningKernels.h"

#include <cstring>

namespace
{
// Table row for a bone count: 1, 2 and 4 give 0, 1 and 2. Other counts give -1, which the getters
// test before indexing.
int BoneRow(int bonesPerVertex)
{
    return bonesPerVertex == 1 ? 0 : bonesPerVertex == 2 ? 1 : bonesPerVertex == 4 ? 2 : -1;
}

template<int Bones>
constexpr int InfluenceSize()
{
    // A single bone is one 4-byte entry; otherwise each bone takes 8 bytes, so the step is 16 for
    // 2 bones and 32 for 4.
    return Bones == 1 ? 4 : Bones * 8;
}

template<int Bones, int Channels>
void SkinStrided(const Matrix4x4f* bones, const void* inVertices, int vertexCount, const void* influences,
    void* outVertices, const StridedSkinLayout& layout)
{
    const SkinFunc kernel = GetActiveVectorKernels().skin[BoneRow(Bones)][Channels];
    const uint8_t* in = static_cast<const uint8_t*>(inVertices);
    const uint8_t* influence = static_cast<const uint8_t*>(influences);
    uint8_t* out = static_cast<uint8_t*>(outVertices);
    const size_t copyBytes = size_t(layout.inStride < layout.outStride ? layout.inStride : layout.outStride);
    // The packed layout of the channels: position, normal, tangent.
    const size_t fieldBytes[3] = {12, 12, 16};
    // Position is fixed at offset 0. Offsets of channels beyond Channels are never used here, so
    // they need no meaningful value.
    const size_t fieldOffsets[3] = {0, size_t(layout.normalOffset), size_t(layout.tangentOffset)};
    for (int v = 0; v < vertexCount; ++v)
    {
        alignas(16) float packed[10];
        alignas(16) float skinned[10];
        size_t at = 0;
        for (int field = 0; field <= Channels; ++field)
        {
            std::memcpy(reinterpret_cast<uint8_t*>(packed) + at, in + fieldOffsets[field], fieldBytes[field]);
            at += fieldBytes[field];
        }
        // After the gather, at is the packed vertex size: 12, 24 or 40 bytes. Passing that point
        // as the end of the input limits the kernel to one vertex.
        kernel(bones, packed, reinterpret_cast<uint8_t*>(packed) + at, influence, skinned);
        // This has to precede the channel writes below, or it would put the unskinned values back
        // over them.
        std::memcpy(out, in, copyBytes);
        at = 0;
        for (int field = 0; field <= Channels; ++field)
        {
            std::memcpy(out + fieldOffsets[field], reinterpret_cast<uint8_t*>(skinned) + at, fieldBytes[field]);
            at += fieldBytes[field];
        }
        in += layout.inStride;
        out += layout.outStride;
        influence += InfluenceSize<Bones>();
    }
}
} // namespace

#define KEMRA_DEFINE_STRIDED_SKIN_KERNEL(Name, Bones, Channels)                                                      \
    void Name(const Matrix4x4f* b, const void* i, int n, const void* w, void* o, const StridedSkinLayout& l)         \
    {                                                                                                                \
        SkinStrided<Bones, Channels>(b, i, n, w, o, l);                                                              \
    }

KEMRA_DEFINE_STRIDED_SKIN_KERNEL(SkinVertices1BonePosStrided, 1, kSkinPosition)
KEMRA_DEFINE_STRIDED_SKIN_KERNEL(SkinVertices2BonesPosStrided, 2, kSkinPosition)
KEMRA_DEFINE_STRIDED_SKIN_KERNEL(SkinVertices4BonesPosStrided, 4, kSkinPosition)
KEMRA_DEFINE_STRIDED_SKIN_KERNEL(SkinVertices1BonePosNormalStrided, 1, kSkinPositionNormal)
KEMRA_DEFINE_STRIDED_SKIN_KERNEL(SkinVertices2BonesPosNormalStrided, 2, kSkinPositionNormal)
KEMRA_DEFINE_STRIDED_SKIN_KERNEL(SkinVertices4BonesPosNormalStrided, 4, kSkinPositionNormal)
KEMRA_DEFINE_STRIDED_SKIN_KERNEL(SkinVertices1BonePosNormalTangentStrided, 1, kSkinPositionNormalTangent)
KEMRA_DEFINE_STRIDED_SKIN_KERNEL(SkinVertices2BonesPosNormalTangentStrided, 2, kSkinPositionNormalTangent)
KEMRA_DEFINE_STRIDED_SKIN_KERNEL(SkinVertices4BonesPosNormalTangentStrided, 4, kSkinPositionNormalTangent)
#undef KEMRA_DEFINE_STRIDED_SKIN_KERNEL

SkinFunc GetPackedSkinKernel(int bonesPerVertex, int channels)
{
    const int row = BoneRow(bonesPerVertex);
    if (row < 0 || channels < 0 || channels > 2)
        return nullptr;
    return GetActiveVectorKernels().skin[row][channels];
}

StridedSkinKernel GetStridedSkinKernel(int bonesPerVertex, int channels)
{
    // Rows follow BoneRow and columns follow SkinChannels, so a change to either must reorder this
    // table too.
    static const StridedSkinKernel kStrided[3][3] = {
        {&SkinVertices1BonePosStrided, &SkinVertices1BonePosNormalStrided, &SkinVertices1BonePosNormalTangentStrided},
        {&SkinVertices2BonesPosStrided, &SkinVertices2BonesPosNormalStrided,
            &SkinVertices2BonesPosNormalTangentStrided},
        {&SkinVertices4BonesPosStrided, &SkinVertices4BonesPosNormalStrided,
            &SkinVertices4BonesPosNormalTangentStrided}};
    const int row = BoneRow(bonesPerVertex);
    if (row < 0 || channels < 0 || channels > 2)
        return nullptr;
    return kStrided[row][channels];
}
