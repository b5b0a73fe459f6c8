#pragma once

#include <cstdint>

#include "Runtime/Core/PackedBitVector.h"

class Mesh;

// Bit sizes of one compression level; -1 everywhere for a level without
// packing (0 and anything above 3).
struct MeshCompressionSettings
{
    int positionBits;
    int normalBits;
    int uvBits;
    int colorBits;
};
MeshCompressionSettings GetMeshCompressionSettings(int level);

// The stored form of a mesh of compression level 1-3: every channel
// quantised into packed bit vectors. Normals and tangents keep x and y and
// the sign of z; bone weights are fifths of 31 with the last weight implied
// (see Compress). Indices are the 16-bit index buffer as packed integers.
// m_UVInfo has four bits per texture-coordinate set k (bits 4k-4k+3):
// dimension - 1 in bits 0-1, bit 2 when the set is present.
struct CompressedMesh
{
    PackedBitVector m_Vertices, m_UV, m_Normals, m_Tangents, m_Weights, m_NormalSigns, m_TangentSigns,
        m_FloatColors, m_BoneIndices, m_Triangles;
    uint32_t m_UVInfo = 0;

    static const char* GetTypeString() { return "CompressedMesh"; }
    static constexpr bool kMightContainPPtr = false;

    // Packs the mesh's vertices, indices and bone weights with `settings`.
    void Compress(const Mesh& mesh, const MeshCompressionSettings& settings);
    // Rebuilds the mesh's vertex data, index buffer and bone weights. Stored
    // data are untrusted: anything that does not describe a whole mesh of at
    // most 65,535 vertices logs "Corrupt compressed mesh" and answers false
    // with the mesh as it was.
    bool Decompress(Mesh& mesh) const;
    // The item counts agree with each other (the cheap part of the checks).
    bool IsValid() const;
    bool IsEmpty() const { return m_Vertices.m_NumItems == 0 && m_Triangles.m_NumItems == 0; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PackedUIntsField weights{m_Weights}, normalSigns{m_NormalSigns}, tangentSigns{m_TangentSigns},
            boneIndices{m_BoneIndices}, triangles{m_Triangles};
        TransferFloats(transfer, m_Vertices, "m_Vertices");
        TransferFloats(transfer, m_UV, "m_UV");
        TransferFloats(transfer, m_Normals, "m_Normals");
        TransferFloats(transfer, m_Tangents, "m_Tangents");
        transfer.Transfer(weights, "m_Weights");
        transfer.Transfer(normalSigns, "m_NormalSigns");
        transfer.Transfer(tangentSigns, "m_TangentSigns");
        TransferFloats(transfer, m_FloatColors, "m_FloatColors");
        transfer.Transfer(boneIndices, "m_BoneIndices");
        transfer.Transfer(triangles, "m_Triangles");
        transfer.Transfer(m_UVInfo, "m_UVInfo");
    }

private:
    template<class TransferFunction>
    static void TransferFloats(TransferFunction& transfer, PackedBitVector& vector, const char* name)
    {
        transfer.TransferWithTypeString(vector, name, "PackedBitVector");
    }
};
