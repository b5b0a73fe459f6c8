/*
 * Checks the welding of equal vertices, which shrinks the vertex and attribute arrays in place,
 * rewrites the indices and fills a remap from old to new vertex numbers. The return value tells
 * whether anything merged. Two vertices merge when their positions compare equal and their
 * attributes, if given, match: floats within a small tolerance, words exactly. Candidates are
 * found through hash buckets, so vertices that should merge must also share a bucket; the last two
 * tests cover that.
 */
#include <gtest/gtest.h>

#include "Runtime/Physics/WeldVertices.h"

namespace
{
dynamic_array<Vector3f> Positions(std::initializer_list<Vector3f> list)
{
    dynamic_array<Vector3f> positions;
    for (const Vector3f& p : list)
        positions.push_back(p);
    return positions;
}

dynamic_array<uint16_t> Indices(std::initializer_list<uint16_t> list)
{
    dynamic_array<uint16_t> indices;
    for (uint16_t i : list)
        indices.push_back(i);
    return indices;
}

// Varies the first float and the first word and fixes the rest, so a test decides by these two
// values whether a pair matches.
WeldAttributes Attributes(float first, uint32_t word)
{
    return WeldAttributes {{first, 2.0f, 3.0f, 4.0f}, {word, 0u, 0u, 0u}};
}
}

// New numbers follow first occurrence: a, b, c, c, b, d become 0, 1, 2, 2, 1, 3. The indices were
// 0 to 5, so after the rewrite they equal the remap. The attribute array is empty, which leaves
// the positions to decide.
TEST(WeldVertices, QuadGivenAsSixVerticesBecomesFour)
{
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(1, 1, 0);
    dynamic_array<Vector3f> vertices = Positions({a, b, c, c, b, d});
    dynamic_array<WeldAttributes> attributes;
    dynamic_array<uint16_t> indices = Indices({0, 1, 2, 3, 4, 5});
    dynamic_array<uint16_t> remap;

    ASSERT_TRUE(WeldVertices(vertices, attributes, indices, remap));

    ASSERT_EQ(vertices.size(), 4u);
    EXPECT_EQ(vertices[3], d);
    const uint16_t expected[] = {0, 1, 2, 2, 1, 3};
    ASSERT_EQ(indices.size(), 6u);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(indices[i], expected[i]) << i;
        EXPECT_EQ(remap[i], expected[i]) << i;
    }
}

// A false answer still fills the remap, with each vertex mapped to itself, so a caller can use it
// without checking the result.
TEST(WeldVertices, DistinctVerticesAnswerFalseAndLeaveTheArrays)
{
    dynamic_array<Vector3f> vertices = Positions({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
    dynamic_array<WeldAttributes> attributes;
    dynamic_array<uint16_t> indices = Indices({2, 1, 0});
    dynamic_array<uint16_t> remap;

    EXPECT_FALSE(WeldVertices(vertices, attributes, indices, remap));

    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_EQ(vertices[1], Vector3f(1, 0, 0));
    ASSERT_EQ(remap.size(), 3u);
    for (uint16_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(remap[i], i);
        EXPECT_EQ(indices[i], 2 - i);
    }
}

// Vertex 2 differs from vertex 0 by 5e-7 in one float and merges into it. The exact 0.5 afterwards
// shows that values are not averaged. Vertex 1 keeps its own attributes at number 1, and index 2
// becomes 0.
TEST(WeldVertices, FirstOccurrenceKeepsItsAttributes)
{
    dynamic_array<Vector3f> vertices = Positions({Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(1, 1, 1)});
    dynamic_array<WeldAttributes> attributes;
    attributes.push_back(Attributes(0.5f, 7));
    attributes.push_back(Attributes(0.25f, 8));
    attributes.push_back(Attributes(0.5f + 5e-7f, 7));
    dynamic_array<uint16_t> indices = Indices({2, 1, 0});
    dynamic_array<uint16_t> remap;

    ASSERT_TRUE(WeldVertices(vertices, attributes, indices, remap));

    ASSERT_EQ(attributes.size(), 2u);
    EXPECT_EQ(attributes[0].values[0], 0.5f);
    EXPECT_EQ(attributes[1].words[0], 8u);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(remap[2], 0);
}

// 0.9e-6 merges and 1e-5 does not. In the last row the floats are equal, but word 4 against 3
// keeps the vertices apart. The base value is 0, so the small offsets are not rounded away.
TEST(WeldVertices, AttributesMergeWithinTheTolerance)
{
    struct Case
    {
        float offset;
        uint32_t word;
        bool merged;
    };
    const Case cases[] = {{1e-6f * 0.9f, 3, true}, {1e-5f, 3, false}, {0.0f, 4, false}};
    for (const Case& row : cases)
    {
        dynamic_array<Vector3f> vertices = Positions({Vector3f(0, 0, 1), Vector3f(0, 0, 1)});
        dynamic_array<WeldAttributes> attributes;
        attributes.push_back(Attributes(0.0f, 3));
        attributes.push_back(Attributes(row.offset, row.word));
        dynamic_array<uint16_t> indices = Indices({0, 1});
        dynamic_array<uint16_t> remap;

        EXPECT_EQ(WeldVertices(vertices, attributes, indices, remap), row.merged) << row.offset << " " << row.word;
        EXPECT_EQ(vertices.size(), row.merged ? 1u : 2u);
    }
}

// Both bucket counts are powers of two and agree on the low bits: 237 = 29 * 8 + 5. A change to
// the hash shows up here even if welding still works.
TEST(WeldVertices, BucketsFollowTheBitPatternHash)
{
    EXPECT_EQ(WeldBucket(Vector3f(1, 2, 3), 8), 5u);
    EXPECT_EQ(WeldBucket(Vector3f(1, 2, 3), 1024), 237u);
}

// The hash drops the sign bit of each coordinate's pattern (the factors are
// odd), so the two zeros share bucket 0 and, comparing equal, merge.
TEST(WeldVertices, SignedZerosMerge)
{
    // -0.0f has the pattern 0x80000000. Times an odd factor, modulo 2^32, it is the same again, so
    // it adds nothing below the dropped bit. In different buckets the two would not be compared at
    // all.
    EXPECT_EQ(WeldBucket(Vector3f(0, 0, 0), 16), 0u);
    EXPECT_EQ(WeldBucket(Vector3f(-0.0f, 0, 0), 16), 0u);
    dynamic_array<Vector3f> vertices = Positions({Vector3f(0, 0, 0), Vector3f(-0.0f, 0, 0)});
    dynamic_array<WeldAttributes> attributes;
    dynamic_array<uint16_t> indices = Indices({1, 0});
    dynamic_array<uint16_t> remap;

    ASSERT_TRUE(WeldVertices(vertices, attributes, indices, remap));
    EXPECT_EQ(vertices.size(), 1u);
    EXPECT_EQ(indices[0], 0);
}
