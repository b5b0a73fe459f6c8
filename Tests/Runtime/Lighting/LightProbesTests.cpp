/*
 * Builds small probe sets whose answers can be worked out by hand, and checks the cell walk, the
 * light blended from it, the stored form and which renderers take probes. The fixture creates the
 * probe objects, fills them through SetBakedData and deletes them after the test. Weights found
 * for an inner point must rebuild that point from the cell's corners. A hint carries the walk's
 * cell in and out, so searches can start where the last one ended. Two tests damage cells in place
 * to see how a walk or a load reports it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/Object.h"
#include "Tests/Runtime/Serialize/TypeTreeTransferTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
typedef int32_t Quad[4];

// Light that is the same from every direction: each colour channel has nine coefficients, so 0, 9
// and 18 are the constant terms of red, green and blue, and the rest stay zero.
SphericalHarmonicsL2 Constant(float r, float g, float b)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh.sh[0] = r;
    sh.sh[9] = g;
    sh.sh[18] = b;
    return sh;
}

// The unit cube's corners (bit 0 x, bit 1 y, bit 2 z), split into a central
// tetrahedron and four at alternate corners.
const Vector3f kCube[8] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
// The order matters to the tests: cell 0 is the central one, cell 1 sits at corner 0, and indices
// from 5 up belong to the outer cells the builder appends.
const Quad kCubeTetrahedra[5] = {{1, 2, 4, 7}, {0, 1, 2, 4}, {3, 1, 2, 7}, {5, 1, 4, 7}, {6, 2, 4, 7}};

class LightProbesTests : public testing::Test
{
protected:
    void TearDown() override
    {
        for (LightProbes* made : m_Made)
            DeleteObject(made);
    }
    // The object is recorded at once, so TearDown deletes it even when an ASSERT ends the test
    // early. Tests must not delete it themselves.
    LightProbes* Make()
    {
        LightProbes* probes = static_cast<LightProbes*>(
            CreateObjectFromClassID(LightProbes::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(probes);
        return probes;
    }
    // The cube with probe i carrying red i.
    LightProbes* Cube()
    {
        // Corner numbers are coordinate bits, so red equals x + 2y + 4z and blends linearly inside
        // the cube. The centre gives 0.5 + 1 + 2 = 3.5, which is also the mean of probes 1, 2, 4
        // and 7.
        std::vector<SphericalHarmonicsL2> sh;
        for (int i = 0; i < 8; ++i)
            sh.push_back(Constant(float(i), 1.0f, 0.0f));
        LightProbes* probes = Make();
        EXPECT_TRUE(probes->SetBakedData(kCube, sh.data(), 8, kCubeTetrahedra, 5));
        return probes;
    }
    // One tetrahedron: its four corners' weights reproduce any inner point.
    LightProbes* Single()
    {
        const Vector3f positions[4] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
        const SphericalHarmonicsL2 sh[4] = {Constant(1, 0, 0), Constant(0, 1, 0), Constant(0, 0, 1), Constant(1, 1, 1)};
        const Quad tetrahedra[1] = {{0, 1, 2, 3}};
        LightProbes* probes = Make();
        EXPECT_TRUE(probes->SetBakedData(positions, sh, 4, tetrahedra, 1));
        return probes;
    }
    // Sums the corner positions scaled by their weights. It fits inner cells only: an outer cell
    // has a negative fourth index, which the cast to size_t would turn into a huge subscript.
    Vector3f Reproduce(const LightProbes& probes, int cell, const float weights[4])
    {
        const LightProbeTetrahedron& t = probes.GetTetrahedron(cell);
        Vector3f sum(0, 0, 0);
        for (int i = 0; i < 4; ++i)
        {
            const Vector3f& p = probes.GetPositions()[size_t(t.indices[i])];
            sum = Vector3f(sum.x + p.x * weights[i], sum.y + p.y * weights[i], sum.z + p.z * weights[i]);
        }
        return sum;
    }

private:
    std::vector<LightProbes*> m_Made;
};
}

TEST_F(LightProbesTests, TheBuilderAddsOneOuterCellPerHullFaceAndJoinsNeighbours)
{
    LightProbes* probes = Cube();
    // Five inner cells and the cube's twelve hull triangles.
    ASSERT_EQ(17, probes->GetTetrahedraCount());
    for (int t = 0; t < probes->GetTetrahedraCount(); ++t)
    {
        const LightProbeTetrahedron& cell = probes->GetTetrahedron(t);
        // Outer cells follow the five inner ones and are told apart by a negative fourth index.
        EXPECT_EQ(t >= 5, cell.indices[3] < 0) << t;
        for (int i = 0; i < 4; ++i)
        {
            // No side is left open, even on outer cells, so a walk can step through any face and
            // still land in a cell.
            ASSERT_GE(cell.neighbors[i], 0) << t << " " << i;
            // Neighbourhood is mutual.
            const LightProbeTetrahedron& other = probes->GetTetrahedron(cell.neighbors[i]);
            EXPECT_TRUE(std::find(other.neighbors, other.neighbors + 4, t) != other.neighbors + 4) << t;
        }
    }
    // A corner's hull direction points away from the cube's centre.
    const Vector3f ray = probes->GetHullRays()[7];
    EXPECT_GT(ray.x, 0.5f);
    EXPECT_GT(ray.y, 0.5f);
    EXPECT_GT(ray.z, 0.5f);
    EXPECT_NEAR(1.0f, std::sqrt(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z), 1e-5f);
}

TEST_F(LightProbesTests, PointsInTheCubeFindWeightsThatReproduceThem)
{
    LightProbes* probes = Cube();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Declared outside the loop so that each search starts from the cell found for the previous
    // point, and walks between different cells get exercised.
    int hint = -1;
    for (int i = 0; i < 1000; ++i)
    {
        const Vector3f point(unit(random), unit(random), unit(random));
        float weights[4];
        int steps = 0;
        ASSERT_TRUE(probes->FindTetrahedron(point, hint, weights, steps));
        ASSERT_GE(hint, 0);
        // This must stop the test before Reproduce runs, because that helper cannot take an outer
        // cell.
        ASSERT_LT(hint, 5) << "an inner point ends in an inner cell";
        for (float w : weights)
            EXPECT_GE(w, -1e-6f);
        const Vector3f back = Reproduce(*probes, hint, weights);
        EXPECT_NEAR(point.x, back.x, 1e-5f);
        EXPECT_NEAR(point.y, back.y, 1e-5f);
        EXPECT_NEAR(point.z, back.z, 1e-5f);
    }
}

TEST_F(LightProbesTests, APointOnASharedFaceStaysInTheHintedCell)
{
    LightProbes* probes = Cube();
    // The face (1, 2, 4) is shared by cells 0 and 1.
    const Vector3f onFace(0.25f, 0.25f, 0.5f);
    // The point satisfies x + y + z = 1, the plane of the shared face, so both cells hold it. The
    // walk must take no step, or the result would depend on more than the hint. The weight near
    // zero belongs to the corner off the face: probe 7 at slot 3 of cell 0, probe 0 at slot 0 of
    // cell 1.
    for (int start : {0, 1})
    {
        int hint = start;
        float weights[4];
        int steps = -1;
        ASSERT_TRUE(probes->FindTetrahedron(onFace, hint, weights, steps));
        EXPECT_EQ(start, hint);
        EXPECT_EQ(0, steps);
        const int opposite = start == 0 ? 3 : 0;
        EXPECT_NEAR(0.0f, weights[opposite], 1e-6f);
    }
}

TEST_F(LightProbesTests, AHintOutsideTheCellsStartsAtTheFirst)
{
    LightProbes* probes = Single();
    // Covers a hint below the range and one past the end; both must be replaced before they index
    // a cell.
    for (int start : {-1, 1000})
    {
        int hint = start;
        float weights[4];
        int steps = -1;
        ASSERT_TRUE(probes->FindTetrahedron(Vector3f(0.25f, 0.25f, 0.25f), hint, weights, steps));
        EXPECT_EQ(0, hint);
        EXPECT_EQ(0, steps);
    }
}

TEST_F(LightProbesTests, InterpolationBlendsTheCornersByWeight)
{
    LightProbes* probes = Single();
    int hint = -1;
    float weights[4];
    SphericalHarmonicsL2 sh;
    // (0.5, 0.5, 0.5) has weights (0.25, 0.25, 0.25, 0.25) for corners 1, 2, 3 and 0.
    probes->InterpolateSH(Vector3f(0.5f, 0.5f, 0.5f), 2.0f, hint, weights, sh);
    EXPECT_EQ(0, hint);
    // Red is 1 at corners 0 and 3, green at 1 and 3, blue at 2 and 3, so each channel sums to 0.25
    // + 0.25 = 0.5. The argument 2.0 does not scale this baked light.
    EXPECT_NEAR(0.5f, sh.sh[0], 1e-6f);
    EXPECT_NEAR(0.5f, sh.sh[9], 1e-6f);
    EXPECT_NEAR(0.5f, sh.sh[18], 1e-6f);
}

TEST_F(LightProbesTests, APointOutsideTheHullBlendsThreeProbesOfAnOuterCell)
{
    LightProbes* probes = Cube();
    // Three points face one side of the cube each; the last lies beyond corner 7, on its diagonal.
    const Vector3f outside[] = {{0.5f, 0.5f, 3.0f}, {-2.0f, 0.3f, 0.4f}, {0.2f, 5.0f, 0.7f}, {3.0f, 3.0f, 3.0f}};
    for (const Vector3f& point : outside)
    {
        int hint = 0;
        float weights[4];
        int steps = 0;
        ASSERT_TRUE(probes->FindTetrahedron(point, hint, weights, steps));
        ASSERT_GE(hint, 5) << point.x << " " << point.y << " " << point.z;
        EXPECT_NEAR(1.0f, weights[0] + weights[1] + weights[2], 1e-5f);
        EXPECT_GE(weights[3], 0.0f);
        SphericalHarmonicsL2 sh;
        int interpolationHint = 0;
        probes->InterpolateSH(point, 1.0f, interpolationHint, weights, sh);
        // Every probe has green 1: three weights summing to 1.
        EXPECT_NEAR(1.0f, sh.sh[9], 1e-5f);
    }
}

TEST_F(LightProbesTests, DynamicDataOfTheWrongLengthIsIgnored)
{
    LightProbes* probes = Single();
    // Twelve floats per probe, for five probes. The set has four, so the first call must leave
    // probe 0's red at 1, while the second, with a count of 4, changes it.
    std::vector<float> records(12 * 5, 0.5f);
    probes->SetDynamicProbeData(records.data(), 5);
    SphericalHarmonicsL2 sh;
    probes->GetProbeSH(0, 1.0f, sh);
    EXPECT_EQ(1.0f, sh.sh[0]);
    probes->SetDynamicProbeData(records.data(), 4);
    probes->GetProbeSH(0, 1.0f, sh);
    EXPECT_NE(1.0f, sh.sh[0]);
    // Index 4 is one past the last probe and reads as zero light.
    probes->GetProbeSH(4, 1.0f, sh);
    EXPECT_EQ(0.0f, sh.sh[0]);
}

TEST_F(LightProbesTests, TheSetIndexFindsStoredKeysOnly)
{
    LightProbes* probes = Single();
    LightProbes::SetIndexEntry entries[3];
    for (int i = 0; i < 3; ++i)
    {
        // Byte 0 rises (0, 1, 2) while byte 4 falls (3, 2, 1), so the keys' order depends on which
        // byte is compared first. Lookups must find them either way.
        entries[i].key.bytes[4] = uint8_t(3 - i);
        entries[i].key.bytes[0] = uint8_t(i);
        entries[i].value = 10 + i;
    }
    probes->RebuildSetIndex(entries, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(10 + i, probes->FindSetIndex(entries[i].key));
    Hash128 missing;
    missing.bytes[7] = 1;
    EXPECT_EQ(-1, probes->FindSetIndex(missing));
}

TEST_F(LightProbesTests, TheBuilderRefusesCornersThatDoNotExist)
{
    // Only four probes are passed, so corner 9 does not exist. The refusal must leave the object
    // without cells.
    const Quad bad[1] = {{0, 1, 2, 9}};
    const SphericalHarmonicsL2 sh[4] = {};
    LightProbes* probes = Make();
    LogCapture log;
    EXPECT_FALSE(probes->SetBakedData(kCube, sh, 4, bad, 1));
    EXPECT_TRUE(log.Contains("names probe 9 of 4"));
    EXPECT_EQ(0, probes->GetTetrahedraCount());
}

TEST_F(LightProbesTests, AWalkIntoADamagedNeighbourEndsWithNoHintAndZeroLight)
{
    LightProbes* probes = Cube();
    // A cell on the way to the point names neighbour 99 of the cube's cells.
    LightProbeTetrahedron& damaged = const_cast<LightProbeTetrahedron&>(probes->GetTetrahedron(1));
    for (int& neighbor : damaged.neighbors)
        neighbor = 99;
    LogCapture log;
    for (int pass = 0; pass < 2; ++pass)
    {
        // Cell 1 covers corner 0, and the point lies beyond its inner face, so the walk has to
        // leave through a damaged link at once.
        int hint = 1;
        float weights[4];
        SphericalHarmonicsL2 sh;
        probes->InterpolateSH(Vector3f(0.9f, 0.9f, 0.9f), 1.0f, hint, weights, sh);
        EXPECT_EQ(-1, hint);
        for (float c : sh.sh)
            EXPECT_EQ(0.0f, c);
    }
    // Two passes but one message: the damage is reported once, not on every query.
    EXPECT_EQ(1u, log.CountContaining("names a probe or neighbour that does not exist"));
}

TEST_F(LightProbesTests, RenderersTakeProbesOnlyWhenNotLightmapped)
{
    // Usage 1 needs `available`, usage 2 needs `indexAllowed`, and usage 0 takes no probes.
    // Indices 0xFFFF and 0xFFFE count as not lightmapped; a baked index of 3 or a realtime index
    // of 0 rules probes out.
    const struct
    {
        int usage;
        bool available, indexAllowed;
        uint16_t baked, realtime;
        bool expected;
    } rows[] = {
        {1, true, false, 0xFFFF, 0xFFFF, true}, {1, false, true, 0xFFFF, 0xFFFF, false},
        {2, false, true, 0xFFFE, 0xFFFF, true}, {2, true, false, 0xFFFF, 0xFFFF, false},
        {1, true, true, 3, 0xFFFF, false}, {1, true, true, 0xFFFF, 0, false}, {0, true, true, 0xFFFF, 0xFFFF, false},
    };
    Renderer* renderer = static_cast<Renderer*>(CreateObjectFromClassID(23, 0, kMemBaseObject, kCreateObjectDefault));
    for (const auto& row : rows)
    {
        renderer->SetLightProbeUsage(row.usage);
        renderer->SetLightmapIndex(row.baked);
        renderer->SetRealtimeLightmapIndex(row.realtime);
        EXPECT_EQ(row.expected, UsesLightProbes(*renderer, row.available, row.indexAllowed)) << row.usage << row.baked;
    }
    DeleteObject(renderer);
}

TEST_F(LightProbesTests, TheStoredFormBringsTheCellsBackAndTheReaderReportsDamage)
{
    LightProbes* probes = Cube();
    const std::vector<uint8_t> bytes = WriteObjectBytes(*probes);
    LightProbes* read = Make();
    ReadObjectBytes<StreamedReader>(*read, bytes);
    // Writing the read object again compares all stored fields at once, without naming them.
    EXPECT_EQ(bytes, WriteObjectBytes(*read));
    ASSERT_EQ(probes->GetTetrahedraCount(), read->GetTetrahedraCount());
    EXPECT_EQ(8, read->GetProbeCount());
    {
        LogCapture log;
        read->AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_EQ(0u, log.Count());
    }
    int hint = -1;
    float weights[4];
    SphericalHarmonicsL2 sh;
    read->InterpolateSH(Vector3f(0.5f, 0.5f, 0.5f), 1.0f, hint, weights, sh);
    EXPECT_NEAR(3.5f, sh.sh[0], 1e-5f);

    // The set has probes 0 to 7, so 40 is out of range. Waking the object again must check the
    // cells and name the damaged one.
    const_cast<LightProbeTetrahedron&>(read->GetTetrahedron(2)).indices[1] = 40;
    LogCapture log;
    read->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(1u, log.CountContaining("tetrahedron 2 names a probe or neighbour that does not exist"));
}
