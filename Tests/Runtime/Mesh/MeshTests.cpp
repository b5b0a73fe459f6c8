/*
 * Tests the editing interface of a mesh: setters for vertices, channels and indices, sub-mesh
 * layout, bounds, messages to users, shared data and instantiation. Refused calls are checked in
 * two ways, by the logged message and by the old data still being in place. Messages are observed
 * through handlers registered at startup for text assets, which append to one shared list; a test
 * that reads the list clears it first. Other tests hold a second reference to the mesh data and
 * check that edits go to a private copy.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/EventManager.h"
#include "Runtime/Objects/MessageRegistry.h"
#include "Runtime/Objects/TextAsset.h"
#include "Tests/Runtime/Mesh/MeshTestSupport.h"
#include "Tests/Runtime/Objects/ObjectsStartup.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Text assets stand in for a mesh's users: they record the mesh messages they get.
struct ReceivedMessage
{
    // Used only to compare identity with the objects a test created; it is not dereferenced.
    void* receiver;
    std::string name;
};
// The list is created on first use, so it does not depend on the order in which globals are
// initialised. It lives as long as the process, and entries carry over until a test clears them.
std::vector<ReceivedMessage>& Received()
{
    static std::vector<ReceivedMessage> messages;
    return messages;
}
// A node a handler unlinks when it is called, to show that the walk survives it.
ListNode<Object>* s_UnlinkOnMessage = nullptr;

// The message is recorded before the node is unlinked, so a user that leaves the list during a
// call still appears as having received that message.
void RecordMeshMessage(void* receiver, int messageID, MessageData& data)
{
    EXPECT_EQ(Mesh::kClassID, data.type);
    Received().push_back({receiver, GetMessageRegistry()->GetMessageName(messageID)});
    if (s_UnlinkOnMessage != nullptr && s_UnlinkOnMessage->GetData() == receiver)
        s_UnlinkOnMessage->RemoveFromList();
}

void RegisterMeshUserHandlers()
{
    MessageRegistry::RegisterMessageCallback(TextAsset::kClassID, kDidModifyMesh, RecordMeshMessage, 0);
    MessageRegistry::RegisterMessageCallback(TextAsset::kClassID, kDidModifyBounds, RecordMeshMessage, 0);
    MessageRegistry::RegisterMessageCallback(TextAsset::kClassID, kDidDeleteMesh, RecordMeshMessage, 0);
}

// Registered while globals are initialised, before the tests run. GoogleTest takes ownership of
// the environment, so nothing here deletes it.
testing::Environment* const s_Startup = testing::AddGlobalTestEnvironment(new ObjectsStartup(&RegisterMeshUserHandlers));

// Vertex i is (i, 2i, -i). The expected boxes follow from this: three vertices span (0, 0, -2) to
// (2, 4, 0).
std::vector<Vector3f> Positions(uint32_t count)
{
    std::vector<Vector3f> positions(count);
    for (uint32_t i = 0; i < count; ++i)
        positions[i] = Vector3f(float(i), float(i) * 2.0f, -float(i));
    return positions;
}

struct HookRecorder : MeshHookUser
{
    std::vector<std::string> calls;
    void DidDeleteMesh(Mesh&) override { calls.push_back("delete"); }
    void DidModifyMeshBounds(Mesh&) override { calls.push_back("bounds"); }
};
} // namespace

TEST(MeshTests, NewMeshHasOneEmptySubMeshAndBothChangeFlags)
{
    MeshHandle mesh;
    ASSERT_NE(nullptr, mesh.mesh);
    EXPECT_EQ(1, mesh->GetSubMeshCount());
    EXPECT_EQ(0u, mesh->GetSubMeshFull(0).indexCount);
    // A new mesh counts as changed in both its vertices and its indices, although it holds neither
    // yet.
    EXPECT_EQ(Mesh::kVertexDataChanged | Mesh::kIndexDataChanged, mesh->GetMeshFlags());
    EXPECT_TRUE(mesh->IsReadable());
    EXPECT_EQ(Vector3f(0, 0, 0), mesh->GetLocalAABB().m_Extent);
    EXPECT_STREQ("Mesh", mesh->GetClassStringStatic());
}

TEST(MeshTests, VertexCountLimitIsTheIndexRange)
{
    MeshHandle mesh;
    // 65535 vertices use the indices 0 to 65534, which fit in 16 bits. One vertex more is refused,
    // and the mesh keeps its earlier data.
    std::vector<Vector3f> many = Positions(65535);
    mesh->SetVertices(many.data(), 65535);
    EXPECT_EQ(65535u, mesh->GetVertexCount());
    LogCapture log;
    std::vector<Vector3f> tooMany = Positions(65536);
    mesh->SetVertices(tooMany.data(), 65536);
    EXPECT_TRUE(log.Contains("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."));
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(mesh->GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_EQ(65535u, mesh->GetVertexCount());
}

TEST(MeshTests, FewerVerticesThanTheIndicesNeedAreRefused)
{
    MeshHandle mesh;
    FillQuad(*mesh);
    LogCapture log;
    // The quad uses index 3, so it needs four vertices.
    std::vector<Vector3f> three = Positions(3);
    mesh->SetVertices(three.data(), 3);
    EXPECT_TRUE(log.Contains("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                             "referenced by the triangles array."));
    EXPECT_EQ(4u, mesh->GetVertexCount());

    MeshHandle other;
    std::vector<Vector3f> six = Positions(6);
    other->SetVertices(six.data(), 6);
    const int32_t triangle[3] = {0, 1, 2};
    other->SetTriangles(triangle, 3, 0);
    log.Clear();
    // Shrinking is allowed as long as the indices still fit. The triangle uses 0 to 2, so going
    // from six vertices to four is accepted without a message.
    other->SetVertices(six.data(), 4);
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(4u, other->GetVertexCount());
}

TEST(MeshTests, BoundsChangeOnlyWithTheVertexCount)
{
    MeshHandle mesh;
    std::vector<Vector3f> positions = Positions(3);
    mesh->SetVertices(positions.data(), 3);
    const AABB first = mesh->GetLocalAABB();
    EXPECT_EQ(Vector3f(1, 2, -1), first.m_Center);
    EXPECT_EQ(Vector3f(1, 2, 1), first.m_Extent);
    // The same number of vertices with new values leaves the box alone, so a caller that moves
    // vertices has to call RecalculateBounds itself.
    positions[2] = Vector3f(10, 10, 10);
    mesh->SetVertices(positions.data(), 3);
    EXPECT_EQ(first.m_Center, mesh->GetLocalAABB().m_Center);
    mesh->RecalculateBounds();
    // The points are now (0, 0, 0), (1, 2, -1) and (10, 10, 10). z runs from -1 to 10, which gives
    // a half size of 5.5.
    EXPECT_EQ(Vector3f(5, 5, 5.5f), mesh->GetLocalAABB().m_Extent);
}

TEST(MeshTests, GrowingTheVertexCountFillsOtherChannelsWithDefaults)
{
    MeshHandle mesh;
    std::vector<Vector3f> positions = Positions(2);
    mesh->SetVertices(positions.data(), 2);
    const ColorRGBA32 colors[2] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8)};
    mesh->SetColors32(colors, 2);
    std::vector<Vector3f> more = Positions(4);
    // Growing from two to four vertices keeps the two old colours and fills the new ones with
    // white, 255 in each component.
    mesh->SetVertices(more.data(), 4);
    StrideIterator<ColorRGBA32> it = mesh->GetChannelIterator<ColorRGBA32>(kShaderChannelColor, kChannelFormatColor, 4);
    ASSERT_FALSE(it.IsNull());
    EXPECT_EQ(5, it[1].r);
    EXPECT_EQ(255, it[3].r);
    EXPECT_EQ(255, it[3].a);
}

TEST(MeshTests, ChannelSettersRemoveWithEmptyArraysAndRefuseWrongCounts)
{
    struct Case
    {
        const char* name;
        uint32_t bit;
        void (*set)(Mesh&, uint32_t count, bool null);
    };
    // These arrays are static because the lambdas below capture nothing, as they must to convert
    // to plain function pointers, and so could not use ordinary locals.
    static const Vector3f normals[4] = {};
    static const Vector4f tangents[4] = {};
    static const Vector2f uvs[4] = {};
    static const ColorRGBAf colors[4] = {};
    const Case cases[] = {
        {"normals", kNormal, [](Mesh& m, uint32_t n, bool null) { m.SetNormals(null ? nullptr : normals, n); }},
        {"tangents", kTangent, [](Mesh& m, uint32_t n, bool null) { m.SetTangents(null ? nullptr : tangents, n); }},
        {"uv", kUV0, [](Mesh& m, uint32_t n, bool null) { m.SetUV2D(0, null ? nullptr : uvs, n); }},
        {"uv2", kUV1, [](Mesh& m, uint32_t n, bool null) { m.SetUV2D(1, null ? nullptr : uvs, n); }},
        {"colors", kColor, [](Mesh& m, uint32_t n, bool null) { m.SetColors(null ? nullptr : colors, n); }},
    };
    for (const Case& c : cases)
    {
        MeshHandle mesh;
        FillQuad(*mesh);
        c.set(*mesh, 4, false);
        EXPECT_TRUE(mesh->GetAvailableChannels() & c.bit) << c.name;
        LogCapture log;
        // Three elements for four vertices are refused, and the channel set just before stays in
        // place.
        c.set(*mesh, 3, false);
        const std::string expected = std::string("Mesh.") + c.name +
            " is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.";
        EXPECT_TRUE(log.Contains(expected)) << c.name;
        ASSERT_EQ(1u, log.Count());
        // Unlike the index setters, these messages carry no object: the instance ID is 0.
        EXPECT_EQ(0, log.Entries()[0].instanceID) << c.name;
        EXPECT_TRUE(mesh->GetAvailableChannels() & c.bit) << c.name;
        // A channel is removed by a zero count with a valid pointer, and further down by a null
        // pointer with a full count. Either one is enough.
        c.set(*mesh, 0, false);
        EXPECT_FALSE(mesh->GetAvailableChannels() & c.bit) << c.name;
        c.set(*mesh, 4, false);
        c.set(*mesh, 4, true);
        EXPECT_FALSE(mesh->GetAvailableChannels() & c.bit) << c.name;
        EXPECT_EQ(4u, mesh->GetVertexCount()) << c.name;
    }
}

TEST(MeshTests, ScriptColoursAreStoredAsFloatsEvenOverPackedOnes)
{
    MeshHandle mesh;
    FillQuad(*mesh);
    const ColorRGBA32 packed[4] = {};
    mesh->SetColors32(packed, 4);
    EXPECT_EQ(kChannelFormatColor, mesh->GetVertexData().GetChannel(kShaderChannelColor).format);
    const ColorRGBAf colors[4] = {ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f)};
    // The float setter replaces the packed channel by one of four floats; it does not convert the
    // values into the existing format.
    mesh->SetColors(colors, 4);
    EXPECT_EQ(kChannelFormatFloat, mesh->GetVertexData().GetChannel(kShaderChannelColor).format);
    EXPECT_EQ(4, mesh->GetVertexData().GetChannel(kShaderChannelColor).dimension);
    StrideIterator<ColorRGBAf> it = mesh->GetChannelIterator<ColorRGBAf>(kShaderChannelColor, kChannelFormatFloat, 4);
    EXPECT_EQ(0.75f, it[0].b);
    // A format mismatch gives the empty iterator.
    StrideIterator<ColorRGBA32> wrong = mesh->GetChannelIterator<ColorRGBA32>(kShaderChannelColor, kChannelFormatColor, 4);
    EXPECT_TRUE(wrong.IsNull());
    EXPECT_EQ(0u, wrong.GetStride());
}

TEST(MeshTests, SetterMessagesAreVerbatim)
{
    MeshHandle mesh;
    FillQuad(*mesh);
    struct Case
    {
        const char* name;
        bool (*call)(Mesh&);
        const char* message;
    };
    // Each call breaks a single rule, so exactly one message is expected. In the last case, index
    // 4 is the first one past the quad's four vertices.
    const Case cases[] = {
        {"null", [](Mesh& m) { return m.SetTriangles(nullptr, 3, 0); }, "failed setting triangles. triangles is NULL"},
        {"submesh", [](Mesh& m) { const int32_t i[3] = {0, 1, 2}; return m.SetTriangles(i, 3, 1); },
            "Failed setting triangles. Submesh index is out of bounds."},
        {"multiple", [](Mesh& m) { const int32_t i[7] = {0, 1, 2, 0, 1, 2, 0}; return m.SetTriangles(i, 7, 0); },
            "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {"bounds", [](Mesh& m) { const int32_t i[3] = {0, 1, 4}; return m.SetTriangles(i, 3, 0); },
            "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, "
            "VertexCount: 4"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(c.call(*mesh)) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name;
        ASSERT_EQ(1u, log.Count()) << c.name;
        EXPECT_EQ(mesh->GetInstanceID(), log.Entries()[0].instanceID) << c.name;
        // The quad's six indices must survive the refusal, which means the checks run before
        // anything is written.
        EXPECT_EQ(6u, mesh->GetSubMeshFull(0).indexCount) << c.name;
    }
}

TEST(MeshTests, NegativeIndicesAreOutOfBounds)
{
    MeshHandle mesh;
    std::vector<Vector3f> positions = Positions(3);
    mesh->SetVertices(positions.data(), 3);
    LogCapture log;
    // -1 is below the vertex count as a signed number, so a check against the upper limit alone
    // would let it through.
    const int32_t indices[3] = {0, 1, -1};
    EXPECT_FALSE(mesh->SetTriangles(indices, 3, 0));
    EXPECT_TRUE(log.Contains("IndexCount: 3, VertexCount: 3"));
    EXPECT_TRUE(mesh->GetIndexBuffer().empty());
}

TEST(MeshTests, AnOutOfBoundsIndexAnywhereInALongListIsRefused)
{
    // 15 indices into 70 vertices, each row with one bad value at a place of
    // its own: the first, a last lane, the leftovers; too large or negative.
    const struct
    {
        size_t at;
        // Both 65536 and 0x80000000 become 0 when cut to 16 bits. They are caught only if the
        // check looks at the full 32-bit value before it is narrowed.
        int32_t value;
    } cases[] = {{0, 70}, {7, 70}, {11, -1}, {12, 65536}, {14, 70}, {3, int32_t(0x80000000u)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << " at " << c.at);
        MeshHandle mesh;
        std::vector<Vector3f> positions = Positions(70);
        mesh->SetVertices(positions.data(), 70);
        const int32_t before[3] = {1, 2, 3};
        ASSERT_TRUE(mesh->SetTriangles(before, 3, 0));
        // 69 is the highest valid index for 70 vertices, so the other 14 entries sit right at the
        // limit without crossing it.
        std::vector<int32_t> indices(15, 69);
        indices[c.at] = c.value;
        LogCapture log;
        EXPECT_FALSE(mesh->SetTriangles(indices.data(), 15, 0));
        EXPECT_TRUE(log.Contains("IndexCount: 15, VertexCount: 70"));
        ASSERT_EQ(1u, log.Count());
        // The earlier triangle (1, 2, 3) is still there, with its range starting at vertex 1 and
        // covering three vertices.
        EXPECT_EQ(3u, mesh->GetSubMeshFull(0).indexCount);
        EXPECT_EQ(1u, mesh->GetSubMeshFull(0).firstVertex);
        EXPECT_EQ(3u, mesh->GetSubMeshFull(0).vertexCount);
    }
}

TEST(MeshTests, StripsHaveNoCountRule)
{
    MeshHandle mesh;
    FillQuad(*mesh);
    // Seven indices are refused for a triangle list because seven is not a multiple of 3, but they
    // are valid for a strip.
    const int32_t indices[7] = {0, 1, 2, 3, 0, 1, 2};
    EXPECT_TRUE(mesh->SetIndicesChecked(indices, 7, 0, kSubMeshTriangleStrip, 0));
    EXPECT_EQ(kSubMeshTriangleStrip, mesh->GetSubMeshFull(0).topology);
    EXPECT_EQ(7u, mesh->GetSubMeshFull(0).indexCount);
}

TEST(MeshTests, GrowingOneSubMeshMovesTheNextAndKeepsItsIndices)
{
    MeshHandle mesh;
    FillQuad(*mesh);
    mesh->SetSubMeshCount(2, false);
    const int32_t first[3] = {0, 1, 2};
    const int32_t second[3] = {3, 2, 1};
    ASSERT_TRUE(mesh->SetTriangles(first, 3, 0));
    ASSERT_TRUE(mesh->SetTriangles(second, 3, 1));
    // Offsets are in bytes. Three 16-bit indices take 6 bytes, and once the first sub-mesh has six
    // indices the second starts at byte 12.
    EXPECT_EQ(6u, mesh->GetSubMeshFull(1).firstByte);
    const int32_t six[6] = {0, 1, 2, 2, 3, 0};
    ASSERT_TRUE(mesh->SetTriangles(six, 6, 0));
    EXPECT_EQ(12u, mesh->GetSubMeshFull(1).firstByte);
    // The pointer is fetched after the edit, since the second sub-mesh's indices have moved within
    // the buffer.
    const uint16_t* moved = mesh->GetSubMeshIndexPointer(1);
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(3, moved[0]);
    EXPECT_EQ(2, moved[1]);
    EXPECT_EQ(1, moved[2]);
    // Nine indices of two bytes, with no gap between the two sub-meshes.
    EXPECT_EQ(18u, mesh->GetIndexBuffer().size());
    EXPECT_EQ(1u, mesh->GetSubMeshFull(1).firstVertex);
    EXPECT_EQ(3u, mesh->GetSubMeshFull(1).vertexCount);
    // Shrinking the first again moves the second back.
    ASSERT_TRUE(mesh->SetTriangles(first, 3, 0));
    EXPECT_EQ(6u, mesh->GetSubMeshFull(1).firstByte);
    EXPECT_EQ(3, mesh->GetSubMeshIndexPointer(1)[0]);
}

TEST(MeshTests, SetIndicesGivesTheSubMeshTheRangeOfItsIndicesInEitherWidth)
{
    // The range starts at the lowest index and its count is highest - lowest + 1. For 40, 17, 33,
    // 17, 52, 40 that is 52 - 17 + 1 = 36, including vertices that no index names. An empty list
    // gives 0 and 0.
    const struct
    {
        std::vector<uint32_t> indices;
        uint32_t firstVertex;
        uint32_t vertexCount;
    } cases[] = {
        {{}, 0, 0},
        {{5, 5, 5}, 5, 1},
        {{69, 0, 12}, 0, 70},
        {{40, 17, 33, 17, 52, 40}, 17, 36},
        // Long enough to be read four at a time: the ends in different lanes
        // and in the few left over.
        {{3, 9, 27, 4, 60, 8, 2, 33, 41, 7, 19, 11}, 2, 59},
        {{20, 20, 20, 0, 20, 20, 20, 69, 20}, 0, 70},
        {{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 69, 1, 5}, 1, 69},
    };
    for (const bool narrow : {false, true})
    {
        for (int subMesh = 0; subMesh < 2; ++subMesh)
        {
            for (const auto& c : cases)
            {
                SCOPED_TRACE(testing::Message() << "16-bit " << narrow << ", sub-mesh " << subMesh << ", "
                                                << c.indices.size() << " indices from " << c.firstVertex);
                MeshHandle mesh;
                std::vector<Vector3f> positions = Positions(70);
                mesh->SetVertices(positions.data(), 70);
                mesh->SetSubMeshCount(2, false);
                // Sub-mesh 0 is filled first, so one pass replaces existing indices and the other
                // writes behind them, at an offset that is not zero.
                const int32_t before[3] = {1, 2, 3};
                ASSERT_TRUE(mesh->SetTriangles(before, 3, 0));
                std::vector<int32_t> wide(c.indices.begin(), c.indices.end());
                std::vector<uint16_t> small(c.indices.begin(), c.indices.end());
                const void* data = narrow ? static_cast<const void*>(small.data()) : wide.data();
                // The flag states the width of the supplied data. The count is in indices, not
                // bytes, in both widths.
                ASSERT_TRUE(mesh->SetIndicesChecked(data, uint32_t(c.indices.size()), subMesh, kSubMeshTriangles,
                    narrow ? Mesh::kIndices16Bit : 0));
                EXPECT_EQ(c.firstVertex, mesh->GetSubMeshFull(subMesh).firstVertex);
                EXPECT_EQ(c.vertexCount, mesh->GetSubMeshFull(subMesh).vertexCount);
                for (size_t k = 0; k < c.indices.size(); ++k)
                    EXPECT_EQ(c.indices[k], mesh->GetSubMeshIndexPointer(subMesh)[k]) << k;
                // The same as a scan of the stored indices.
                mesh->UpdateSubMeshVertexRange(subMesh);
                EXPECT_EQ(c.firstVertex, mesh->GetSubMeshFull(subMesh).firstVertex);
                EXPECT_EQ(c.vertexCount, mesh->GetSubMeshFull(subMesh).vertexCount);
            }
        }
    }
}

TEST(MeshTests, ASubMeshsBoundsCoverTheVerticesItsIndicesReferenceAndNoOthers)
{
    MeshHandle mesh;
    std::vector<Vector3f> positions;
    // y rises steadily with the index, so a box that took in unused vertices would be too tall.
    // The first set uses only vertices 3 to 27 of the 40.
    for (int i = 0; i < 40; ++i)
        positions.push_back(Vector3f(std::sin(float(i)) * 10.0f, float(i) - 20.0f, std::cos(float(i) * 0.7f) * 5.0f));
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetSubMeshCount(2, false);
    const std::vector<int32_t> sets[2] = {{3, 9, 27, 3, 27, 14}, {0, 39, 21}};
    for (int subMesh = 0; subMesh < 2; ++subMesh)
    {
        SCOPED_TRACE(subMesh);
        ASSERT_TRUE(mesh->SetTriangles(sets[subMesh].data(), uint32_t(sets[subMesh].size()), subMesh));
        // Starts from a vertex the sub-mesh really uses. Starting from zero would pull the origin
        // into the expected box.
        Vector3f lowest = positions[size_t(sets[subMesh][0])], highest = lowest;
        for (const int32_t index : sets[subMesh])
        {
            lowest = Min(lowest, positions[size_t(index)]);
            highest = Max(highest, positions[size_t(index)]);
        }
        const AABB& bounds = mesh->GetSubMeshFull(subMesh).localAABB;
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_FLOAT_EQ((lowest[axis] + highest[axis]) * 0.5f, bounds.m_Center[axis]);
            EXPECT_FLOAT_EQ((highest[axis] - lowest[axis]) * 0.5f, bounds.m_Extent[axis]);
        }
    }
}

TEST(MeshTests, SubMeshCountZeroLeavesNoneAndClearLeavesOneEmpty)
{
    MeshHandle mesh;
    FillQuad(*mesh);
    // Removing every sub-mesh also empties the index buffer. Clear, in contrast, puts one empty
    // sub-mesh back.
    mesh->SetSubMeshCount(0, false);
    EXPECT_EQ(0, mesh->GetSubMeshCount());
    EXPECT_TRUE(mesh->GetIndexBuffer().empty());
    mesh->Clear(true);
    EXPECT_EQ(1, mesh->GetSubMeshCount());
    EXPECT_EQ(0u, mesh->GetSubMeshFull(0).indexCount);
}

TEST(MeshTests, ClearKeepsTheLayoutOnlyWhenAsked)
{
    MeshHandle kept;
    FillQuad(*kept);
    const Vector3f normals[4] = {};
    kept->SetNormals(normals, 4);
    kept->Clear(true);
    EXPECT_EQ(0u, kept->GetVertexCount());
    // The layout outlives the data: the channels are still declared although there are no vertices
    // left.
    EXPECT_EQ(kVertex | kNormal, kept->GetAvailableChannels());
    MeshHandle dropped;
    FillQuad(*dropped);
    dropped->Clear(false);
    EXPECT_EQ(0u, dropped->GetVertexCount());
    EXPECT_EQ(0u, dropped->GetAvailableChannels());
    EXPECT_EQ(1, dropped->GetSubMeshCount());
}

TEST(MeshTests, EmptyMeshesAndSubMeshesHaveZeroBounds)
{
    MeshHandle mesh;
    mesh->RecalculateBounds();
    EXPECT_EQ(Vector3f(0, 0, 0), mesh->GetLocalAABB().m_Center);
    EXPECT_EQ(Vector3f(0, 0, 0), mesh->GetLocalAABB().m_Extent);
    std::vector<Vector3f> positions = Positions(3);
    mesh->SetVertices(positions.data(), 3);
    mesh->SetSubMeshCount(2, true);
    // A sub-mesh without indices must have a box of zero size, not an inverted one left over from
    // a search that found no vertex.
    EXPECT_EQ(Vector3f(0, 0, 0), mesh->GetSubMeshFull(1).localAABB.m_Extent);
    EXPECT_EQ(0u, mesh->GetSubMeshFull(1).firstVertex);
    EXPECT_EQ(0u, mesh->GetSubMeshFull(1).vertexCount);
}

TEST(MeshTests, BlendShapeDeltasWidenTheBounds)
{
    MeshHandle mesh;
    FillQuad(*mesh);
    // Vertex 2 can move from z = 0 to z = 5, so the box spans 5 and its half size is 2.5. The
    // entry is added directly, and the box changes with the recalculation that follows.
    BlendShapeVertex delta = {Vector3f(0, 0, 5), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 2};
    mesh->GetBlendShapeData().vertices.push_back(delta);
    mesh->RecalculateBounds();
    EXPECT_EQ(2.5f, mesh->GetLocalAABB().m_Extent.z);
}

TEST(MeshTests, UsersHearMessagesInListOrderAndMayUnlinkThemselves)
{
    TextAsset* first = static_cast<TextAsset*>(CreateObjectFromClassID(TextAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    TextAsset* second = static_cast<TextAsset*>(CreateObjectFromClassID(TextAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The nodes are declared outside the mesh's scope because the mesh unlinks them during its
    // clean-up, so they must still exist then.
    ListNode<Object> firstNode(first), secondNode(second);
    HookRecorder hooks;
    ListNode<MeshHookUser> hookNode(&hooks);
    {
        MeshHandle mesh;
        mesh->AddMessageUser(firstNode);
        mesh->AddMessageUser(secondNode);
        mesh->AddHookUser(hookNode);
        Received().clear();
        std::vector<Vector3f> positions = Positions(3);
        mesh->SetVertices(positions.data(), 3);
        // Two users get two messages each. The change of the mesh goes to both before the change
        // of the bounds goes to either.
        ASSERT_EQ(4u, Received().size());
        EXPECT_EQ(first, Received()[0].receiver);
        EXPECT_EQ("OnDidModifyMesh", Received()[0].name);
        EXPECT_EQ(second, Received()[1].receiver);
        EXPECT_EQ("OnDidModifyMeshBounds", Received()[2].name);
        EXPECT_EQ(first, Received()[2].receiver);
        ASSERT_EQ(1u, hooks.calls.size());
        EXPECT_EQ("bounds", hooks.calls[0]);

        Received().clear();
        // The first user leaves the list while it is being called. The second must still be
        // reached, which fails if the walk reads the next node from one already unlinked.
        s_UnlinkOnMessage = &firstNode;
        const Vector3f normals[3] = {};
        mesh->SetNormals(normals, 3);
        s_UnlinkOnMessage = nullptr;
        // New normals do not affect the bounds, so only the mesh message is sent, once per user.
        ASSERT_EQ(2u, Received().size());
        EXPECT_EQ(second, Received()[1].receiver);
        EXPECT_FALSE(firstNode.IsInList());
        // Cleared inside the scope, so that what is found after it comes from the mesh's deletion
        // alone.
        Received().clear();
    }
    // Clean-up tells the remaining users and unlinks them.
    ASSERT_EQ(1u, Received().size());
    EXPECT_EQ("OnDidModifyMeshDelete", Received()[0].name);
    EXPECT_FALSE(secondNode.IsInList());
    EXPECT_FALSE(hookNode.IsInList());
    EXPECT_EQ("delete", hooks.calls.back());
    DeleteObject(first);
    DeleteObject(second);
}

TEST(MeshTests, EditsCopyDataThatAnotherHolderSees)
{
    MeshHandle mesh;
    FillQuad(*mesh);
    SharedMeshData* snapshot = mesh->AcquireSharedMeshData();
    EXPECT_EQ(2, snapshot->GetRefCount());
    std::vector<Vector3f> positions = Positions(4);
    // With two holders, the setter gives the mesh a private copy and drops its hold on the old
    // data. The snapshot keeps (1, 1, 0) at vertex 2, where the mesh now has (2, 4, -2), and its
    // count falls to 1.
    mesh->SetVertices(positions.data(), 4);
    StrideIterator<Vector3f> held = snapshot->m_VertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    EXPECT_EQ(Vector3f(1, 1, 0), held[2]);
    EXPECT_EQ(1, snapshot->GetRefCount());
    // Whoever acquires the data has to release it; this is the last reference.
    snapshot->Release(kMemVertexData);
}

// A job thread reads its snapshot while the main thread edits: run under
// ThreadSanitizer, every write must go to a private copy.
TEST(MeshTests, SnapshotOnAnotherThreadStaysUnchangedWhileTheMainThreadEdits)
{
    MeshHandle mesh;
    FillQuad(*mesh);
    // Taken before the thread starts, so the reader works from a reference that is already held
    // and never touches the mesh itself.
    SharedMeshData* snapshot = mesh->AcquireSharedMeshData();
    std::atomic<bool> stop{false};
    std::atomic<int> mismatches{0};
    std::thread reader([&] {
        while (!stop.load())
        {
            StrideIterator<Vector3f> it = snapshot->m_VertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
            // The snapshot must keep showing the original quad: six indices of two bytes are 12
            // bytes. Differences are counted in an atomic and checked on the main thread after the
            // join.
            if (!(it[2] == Vector3f(1, 1, 0)) || snapshot->m_IndexBuffer.size() != 12)
                mismatches.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i)
    {
        // The count goes through 4, 5 and 6 and back, so the edits include growing and shrinking
        // as well as rewriting in place.
        std::vector<Vector3f> positions = Positions(4 + uint32_t(i % 3));
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        const int32_t triangle[3] = {0, 1, 2};
        mesh->SetTriangles(triangle, 3, 0);
    }
    stop.store(true);
    // The reader must have finished before the snapshot is released, since it reads that data
    // until it sees the stop flag.
    reader.join();
    EXPECT_EQ(0, mismatches.load());
    snapshot->Release(kMemVertexData);
}

TEST(MeshTests, ResizeKeepsSkinInStep)
{
    MeshHandle mesh;
    FillQuad(*mesh);
    EXPECT_EQ(mesh->GetVertexData().GetStream(0).channelMask & kVertex, kVertex);
    // The new size and the added UV channel both change the layout, and the existing positions
    // have to be carried over to it.
    mesh->ResizeVertices(6, kVertex | kUV0);
    EXPECT_EQ(6u, mesh->GetVertexCount());
    EXPECT_EQ(kVertex | kUV0, mesh->GetAvailableChannels());
    StrideIterator<Vector3f> it = mesh->GetChannelIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
    EXPECT_EQ(Vector3f(1, 1, 0), it[2]);
}

TEST(MeshTests, InstantiationCopiesOncePerOwner)
{
    MeshHandle source;
    FillQuad(*source);
    source->SetName("Rock");
    TextAsset* owner = static_cast<TextAsset*>(CreateObjectFromClassID(TextAsset::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The play state is shared by the whole process, so it is saved here and put back before the
    // next ASSERT can leave the test.
    const bool playing = IsWorldPlaying();
    SetWorldPlaying(false);
    LogCapture log;
    Mesh* copy = InstantiateMeshForOwner(source.mesh, *owner);
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(source.mesh, copy);
    EXPECT_STREQ("Rock Instance", copy->GetName());
    EXPECT_EQ(4u, copy->GetVertexCount());
    EXPECT_EQ(6u, copy->GetSubMeshFull(0).indexCount);
    // The copy already belongs to this owner, so asking again returns the same mesh and does not
    // copy the copy.
    EXPECT_EQ(copy, InstantiateMeshForOwner(copy, *owner));
    // Outside play mode the call is logged and goes on.
    EXPECT_TRUE(log.Contains("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak "
                             "meshes. Please use MeshFilter.sharedMesh instead."));
    EXPECT_EQ(owner->GetInstanceID(), log.Entries()[0].instanceID);
    SetWorldPlaying(true);
    log.Clear();
    // Without a source, the owner gets a new empty mesh. In play mode nothing is logged.
    Mesh* fresh = InstantiateMeshForOwner(nullptr, *owner);
    EXPECT_EQ(0u, log.Count());
    SetWorldPlaying(playing);
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(owner->GetInstanceID(), fresh->GetInstantiatedFor());
    EXPECT_EQ(0u, fresh->GetVertexCount());
    DeleteObject(copy);
    DeleteObject(fresh);
    DeleteObject(owner);
}

TEST(MeshTests, MeshHandlesComeWithTheFirstAwake)
{
    MeshHandle mesh;
    EXPECT_EQ(0u, mesh->GetMeshHandle());
    // The handle is 0 until the first awake. A second awake must keep the same handle, or anything
    // that stored it would lose the mesh.
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    const uint32_t handle = mesh->GetMeshHandle();
    EXPECT_NE(0u, handle);
    mesh->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(handle, mesh->GetMeshHandle());
}

TEST(MeshTests, ChannelsOffTheirAlignmentGiveNoTypedIterator)
{
    MeshHandle mesh;
    FillQuad(*mesh);
    // Position Float x 3 beside a one-byte colour: a 13-byte stride.
    VertexChannelFormats formats = VertexChannelFormats::Default;
    // One colour byte after 12 bytes of position makes the stride 13, so vertex 1 starts at byte
    // 13, where a float would not be aligned.
    formats.channels[kShaderChannelColor] = {kChannelFormatColor, 1};
    mesh->ResizeVerticesWithFormats(4, kVertex | kColor, kColor, formats);
    ASSERT_EQ(13, mesh->GetVertexData().GetStream(0).stride);
    EXPECT_TRUE(mesh->GetChannelIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3).IsNull());
    // Writing still goes byte-wise, and bounds skip what they cannot read.
    const std::vector<Vector3f> positions = Positions(4);
    mesh->SetVertices(positions.data(), 4);
    mesh->RecalculateBounds();
    EXPECT_EQ(Vector3f(0, 0, 0), mesh->GetLocalAABB().m_Extent);
    // Reads the position of vertex 3 as bytes and copies it out with memcpy, which needs no
    // alignment. The expected value is (3, 6, -3).
    StrideIterator<uint8_t> bytes = mesh->GetVertexData().MakeStrideIterator<uint8_t>(kShaderChannelVertex, 3);
    Vector3f last;
    std::memcpy(&last, &*bytes, sizeof(last));
    EXPECT_EQ(positions[3], last);
}
