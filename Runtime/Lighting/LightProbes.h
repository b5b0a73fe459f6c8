#pragma once

#include <cstdint>

#include "Runtime/Core/Hash128.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Serialize/Transfer/SerializeUtility.h"

// One cell of the probes' tetrahedralisation. An inner tetrahedron has four
// probe corners and `matrix` holds the 3 × 3 map (row by row) from
// (position - corner 3) to the first three barycentric weights. An outer
// cell (fourth corner negative) is the open prism over a hull triangle
// (corners 0-2, counter-clockwise seen from outside) swept along the hull
// directions; `matrix` holds the three normal polynomials of the swept
// triangle N0, N1, N2 (N(t) = N0 + t N1 + t² N2) and d0 · N0, d0 · N1,
// d0 · N2, from which the cubic in the sweep parameter follows for any
// position. The neighbour opposite corner i sits at position i.
struct LightProbeTetrahedron
{
    DECLARE_SERIALIZE_NO_PPTR(LightProbeTetrahedron)
    int32_t indices[4] = {-1, -1, -1, -1};
    int32_t neighbors[4] = {-1, -1, -1, -1};
    float matrix[12] = {};
};

// A scene's baked light probes: positions, one set of spherical harmonics
// per probe and their tetrahedralisation, with the hull's outer cells, so
// that any position finds the cell it lies in and blends its corners'
// harmonics. A named asset of ours, built from a description of probes and
// tetrahedra (SetBakedData works out everything else). Positions outside the
// hull fall into outer cells.
// Thread safety: main thread only.
class LightProbes : public NamedObject
{
public:
    static constexpr int kClassID = 310;
    static constexpr bool kIsAbstract = false;
    typedef NamedObject Super;
    static const char* GetClassStringStatic() { return "LightProbes"; }

    explicit LightProbes(MemoryLabel label);
    ~LightProbes() override {}
    int GetClassID() const override { return kClassID; }
    DECLARE_OBJECT_SERIALIZE()
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Builds the cells from probes and inner tetrahedra given as probe-index
    // quadruples: neighbours, the hull's outer cells, the hull directions,
    // the inner matrices and the outer cells' coefficients. False, logged,
    // and nothing kept, when a quadruple names a probe that does not exist,
    // repeats a probe or is flat, when a face is shared by more than two
    // tetrahedra, or when the counts of positions and coefficients differ.
    bool SetBakedData(const Vector3f* positions, const SphericalHarmonicsL2* coefficients, int probeCount,
        const int32_t (*tetrahedra)[4], int tetrahedronCount);

    int GetProbeCount() const { return int(m_BakedCoefficients.size()); }
    int GetTetrahedraCount() const { return int(m_Tetrahedra.size()); }
    const LightProbeTetrahedron& GetTetrahedron(int index) const { return m_Tetrahedra[size_t(index)]; }
    const dynamic_array<Vector3f>& GetPositions() const { return m_Positions; }
    const dynamic_array<Vector3f>& GetHullRays() const { return m_HullRays; }

    // SH at a position: zero when nothing contains it. `hint` (in and out)
    // is the cell found last time; -1 after a walk through damaged cells.
    void InterpolateSH(const Vector3f& position, float scale, int& hint, float weights[4], SphericalHarmonicsL2& sh) const;
    // The walk from the hinted cell to the one containing the position.
    // False when a cell on the way names a corner or neighbour that does
    // not exist (the hint is then -1, logged once per asset).
    bool FindTetrahedron(const Vector3f& position, int& hint, float weights[4], int& steps) const;
    void BlendTetrahedronSH(int tetrahedron, const float weights[4], float scale, SphericalHarmonicsL2& sh) const;
    // Zero past the probes; dynamic data, when attached, added times the scale.
    void GetProbeSH(int probe, float scale, SphericalHarmonicsL2& sh) const;
    // Twelve floats per probe (four coefficients per colour channel); kept
    // only when `count` equals the number of probes, else ignored.
    void SetDynamicProbeData(const float* records, int count);

    // The key table of the GI runtime: sorted by the key's words 1, 0, 3, 2.
    struct SetIndexEntry
    {
        Hash128 key;
        int32_t value;
    };
    void RebuildSetIndex(const SetIndexEntry* entries, int count);
    int FindSetIndex(const Hash128& key) const;

private:
    // The outer cell's weights of the three hull corners (w[0..2]) and its
    // sweep parameter (w[3], negative on the inner side of the face).
    void SolveOuterCellWeights(const Vector3f& position, const LightProbeTetrahedron& cell, float weights[4]) const;
    bool CellIsSound(const LightProbeTetrahedron& cell) const;
    void ComputeInnerMatrix(LightProbeTetrahedron& cell) const;
    void ComputeOuterCoefficients(LightProbeTetrahedron& cell) const;
    void Clear();

    dynamic_array<Vector3f> m_Positions;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients;
    dynamic_array<LightProbeTetrahedron> m_Tetrahedra;
    // Per probe: the outward direction at a hull vertex, zero inside.
    dynamic_array<Vector3f> m_HullRays;
    dynamic_array<float> m_DynamicProbeData;
    dynamic_array<SetIndexEntry> m_SetIndex;
    mutable bool m_LoggedDamage = false;
};

template<class TransferFunction>
void LightProbeTetrahedron::Transfer(TransferFunction& transfer)
{
    static const char* const kIndices[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
    static const char* const kNeighbors[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
    static const char* const kMatrix[12] = {"matrix[0]", "matrix[1]", "matrix[2]", "matrix[3]", "matrix[4]",
        "matrix[5]", "matrix[6]", "matrix[7]", "matrix[8]", "matrix[9]", "matrix[10]", "matrix[11]"};
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(indices[i], kIndices[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbors[i], kNeighbors[i]);
    for (int i = 0; i < 12; ++i)
        transfer.Transfer(matrix[i], kMatrix[i]);
}
