/*
 * Checks the path from a mesh to the kit's collision meshes: extracting vertices and 16-bit
 * indices, cooking them to bytes or to a kit object, and reading cooked bytes back. A test builds
 * a TestMesh, fills it through SetPositions and PlaceIndices, then compares the counts, indices
 * and log text that extraction or cooking gives. The cooking object and its parameters are global,
 * so a target platform set for one cook has to be put back. Kit objects come back as void pointers
 * and have to be released. Two tests without the fixture cover the growth and read limits of
 * MemoryStream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Platform/PhysicsKit/PxExtensions.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mesh/MeshPhysicsHooks.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicsStartup.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// A readable mesh made as a script makes one, deleted at the end of the scope.
struct TestMesh
{
    // Owned: the destructor deletes it. Copying is deleted because two copies would delete the
    // same mesh twice.
    Mesh* mesh;
    TestMesh() : mesh(static_cast<Mesh*>(CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault)))
    {
        // The expected log texts quote this name, so changing it breaks them.
        mesh->SetName("Probe");
    }
    ~TestMesh() { DeleteObject(mesh); }
    TestMesh(const TestMesh&) = delete;
    TestMesh& operator=(const TestMesh&) = delete;
    Mesh& operator*() const { return *mesh; }
};

void SetPositions(Mesh& mesh, std::initializer_list<Vector3f> positions)
{
    // The pointer leads into the caller's temporary list, so it is good for this call only.
    mesh.SetVertices(positions.begin(), (uint32_t)positions.size());
}

// Indices placed as loaded mesh data places them: unchecked.
void PlaceIndices(Mesh& mesh, int subMesh, std::initializer_list<uint16_t> indices, int topology)
{
    // Grows the sub-mesh count when needed and never shrinks it, so filling sub-mesh 1 after
    // sub-mesh 0 keeps both. The count is cast because subMesh is signed.
    if ((int)mesh.GetSubMeshCount() <= subMesh)
        mesh.SetSubMeshCount(subMesh + 1, false);
    mesh.SetSubMeshIndexData(subMesh, (uint32_t)indices.size(), indices.begin(), topology, Mesh::kIndices16Bit);
}

// The eight corners of the unit cube and its twelve triangles.
void FillCube(Mesh& mesh)
{
    // Corners 0 to 3 lie at z = 0, and corner n + 4 is corner n moved to z = 1.
    SetPositions(mesh, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1),
                           Vector3f(1, 0, 1), Vector3f(1, 1, 1), Vector3f(0, 1, 1)});
    // Six faces of two triangles each make 36 indices, which give the 12 triangles and 8 shared
    // vertices counted after cooking.
    PlaceIndices(mesh, 0, {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5},
        kSubMeshTriangles);
}

// For tests that need only the result and the log: the weld remap is thrown away. The welding test
// calls ExtractCollisionData itself because it checks that remap.
bool Extract(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices)
{
    dynamic_array<uint16_t> remap;
    return ExtractCollisionData(mesh, vertices, indices, remap);
}

// gtest makes a new fixture for each test, so m_Log is in place before the test's mesh is built.
// Tests that expect exactly 0 or 1 entries rely on building the mesh without a message.
class MeshCooking : public testing::Test
{
protected:
    physx::PxPhysics& Physics() { return *GetPxPhysics(); }
    LogCapture m_Log;
};
}

TEST_F(MeshCooking, QuadsInSubMeshOneFailWithTheHint)
{
    TestMesh mesh;
    FillCube(*mesh);
    // Sub-mesh 0 keeps its valid triangles, so the check has to go on past it, and the message
    // must name index 1 rather than 0.
    PlaceIndices(*mesh, 1, {0, 1, 2, 3}, kSubMeshQuads);
    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> indices;

    EXPECT_FALSE(Extract(*mesh, vertices, indices));
    EXPECT_TRUE(m_Log.Contains("Failed to extract collision data: Submesh 1 uses unsupported primitive type \"Quads\". "
                               "Please use either \"TriangleStrip\" or \"Triangles\". Please make sure you have unchecked "
                               "\"Keep Quads\" on your model's Import Settings. Mesh name \"Probe\""));
}

TEST_F(MeshCooking, TopologiesBeyondPointsAreUnknown)
{
    TestMesh mesh;
    FillCube(*mesh);
    // Replaces the cube's triangles in sub-mesh 0 with a topology for which the message has only a
    // fallback name.
    PlaceIndices(*mesh, 0, {0, 1}, 7);
    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> indices;

    EXPECT_FALSE(Extract(*mesh, vertices, indices));
    EXPECT_TRUE(m_Log.Contains("Submesh 0 uses unsupported primitive type \"Unknown type\". Please use either \"TriangleStrip\" "
                               "or \"Triangles\". Mesh name \"Probe\""));
    // The import hint belongs to the quads message and must not turn up for other topologies.
    EXPECT_FALSE(m_Log.Contains("Keep Quads"));
}

TEST_F(MeshCooking, NonAccessibleMeshesAreRefused)
{
    TestMesh mesh;
    FillCube(*mesh);
    (*mesh).SetIsReadable(false);
    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> indices;

    EXPECT_FALSE(Extract(*mesh, vertices, indices));
    // Asserted rather than expected, because the lines after it read entry 0. The exact count also
    // shows that the refusal brings no second message.
    ASSERT_EQ(m_Log.Count(), 1u);
    EXPECT_EQ(m_Log.Entries()[0].message,
        "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible. Mesh name \"Probe\"");
    EXPECT_EQ(m_Log.Entries()[0].instanceID, (*mesh).GetInstanceID());
}

TEST_F(MeshCooking, MeshesWithoutVerticesFailSilently)
{
    // Left as created, the mesh has no vertices. The caller learns of that through the false
    // result alone.
    TestMesh mesh;
    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> indices;
    EXPECT_FALSE(Extract(*mesh, vertices, indices));
    EXPECT_EQ(m_Log.Count(), 0u);
}

TEST_F(MeshCooking, StripsBecomeTriangleListsAndEqualPositionsWeld)
{
    TestMesh mesh;
    // The last two positions are equal on purpose: five vertices go in and the weld leaves four.
    SetPositions(*mesh, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(1, 1, 0)});
    // Four strip indices give 4 - 2 = 2 triangles, 0 1 2 and 1 2 4 apart from their winding, hence
    // 6 list indices. The weld then turns index 4 into 3.
    PlaceIndices(*mesh, 0, {0, 1, 2, 4}, kSubMeshTriangleStrip);
    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> indices;
    dynamic_array<uint16_t> remap;

    ASSERT_TRUE(ExtractCollisionData(*mesh, vertices, indices, remap));
    EXPECT_EQ(vertices.size(), 4u);
    ASSERT_EQ(indices.size(), 6u);
    EXPECT_EQ(remap[4], 3);
    // After the weld the indices refer to the new vertices 0 to 3; a leftover 4 would point past
    // the end.
    for (uint16_t index : indices)
        EXPECT_LT(index, 4);

    // Cooks the same mesh in one call to show that the kit receives the welded list and not the
    // five stored vertices.
    void* kit = CreateCookedMesh(*mesh, kCookedTriangleMesh, Matrix4x4f::Identity(), 0);
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(static_cast<physx::PxTriangleMesh*>(kit)->getNbVertices(), 4u);
    EXPECT_EQ(static_cast<physx::PxTriangleMesh*>(kit)->getNbTriangles(), 2u);
    static_cast<physx::PxTriangleMesh*>(kit)->release();
}

// Loaded mesh data can name vertices that are not there; the weld remap
// must never be read with such an index.
TEST_F(MeshCooking, IndicesBeyondTheVerticesAreRefused)
{
    TestMesh mesh;
    SetPositions(*mesh, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(0, 0, 1),
                           Vector3f(1, 0, 1), Vector3f(0, 1, 1), Vector3f(1, 1, 1)});
    // Eight vertices allow the indices 0 to 7, so 8 is the smallest one out of range and catches a
    // check that is off by one.
    PlaceIndices(*mesh, 0, {0, 1, 2, 5, 6, 8}, kSubMeshTriangles);
    dynamic_array<Vector3f> vertices;
    dynamic_array<uint16_t> indices;

    EXPECT_FALSE(Extract(*mesh, vertices, indices));
    EXPECT_TRUE(m_Log.Contains("Submesh 0 refers to vertex 8, but the mesh has 8 vertices. Mesh name \"Probe\""));
}

TEST_F(MeshCooking, TheFirstNonFiniteVertexWarnsAndCookingGoesOn)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    TestMesh mesh;
    // Vertices 1 and 3 are both non-finite, but only the first one found is reported: one warning,
    // naming index 1.
    SetPositions(*mesh, {Vector3f(0, 0, 0), Vector3f(nan, 0, 0), Vector3f(0, 1, 0), Vector3f(0, nan, 0)});
    PlaceIndices(*mesh, 0, {0, 1, 2, 0, 2, 3}, kSubMeshTriangles);
    dynamic_array<uint8_t> bytes;

    CookMeshToBytes(*mesh, kCookedTriangleMesh, 0, bytes);

    EXPECT_EQ(m_Log.CountContaining("contains a non-finite value"), 1u);
    ASSERT_TRUE(m_Log.Contains("Collision mesh vertex at index 1 contains a non-finite value (nan, 0.000000, 0.000000). "
                               "This might cause a crash. Mesh name \"Probe\""));
    EXPECT_EQ(m_Log.Entries()[0].mode, kLogModeWarning);
    // The warning does not stop the cook, so bytes still come out.
    EXPECT_FALSE(bytes.empty());
}

TEST_F(MeshCooking, ACubeWithInteriorPointsCooksToEightHullVertices)
{
    TestMesh mesh;
    // Eight corners and two points strictly inside. A convex hull drops inner points, so 10
    // vertices become 8.
    SetPositions(*mesh, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1),
                           Vector3f(1, 0, 1), Vector3f(1, 1, 1), Vector3f(0, 1, 1), Vector3f(0.5f, 0.5f, 0.5f),
                           Vector3f(0.25f, 0.5f, 0.75f)});
    // The triangles leave out corners 4 to 7, so a hull with 8 vertices shows that the convex cook
    // uses the mesh's vertices and not just those its triangles name.
    PlaceIndices(*mesh, 0, {0, 1, 2, 8, 9, 3}, kSubMeshTriangles);

    void* kit = CreateCookedMesh(*mesh, kCookedConvexMesh, Matrix4x4f::Identity(), 0);
    ASSERT_NE(kit, nullptr);
    physx::PxConvexMesh* hull = static_cast<physx::PxConvexMesh*>(kit);
    EXPECT_EQ(hull->getNbVertices(), 8u);
    // A lower bound, so a cube face that is split into several polygons still passes.
    EXPECT_GE(hull->getNbPolygons(), 6u);
    hull->release();
}

TEST_F(MeshCooking, FlagsTransformAndFlipTheWinding)
{
    TestMesh mesh;
    SetPositions(*mesh, {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
    PlaceIndices(*mesh, 0, {0, 1, 2}, kSubMeshTriangles);
    // Doubles x and moves it by 100. Vertex 1 at x = 1 would land at 102 if the translation
    // counted; with the flag set it must land at 2.
    Matrix4x4f scale = Matrix4x4f::Identity();
    scale.Get(0, 0) = 2.0f;
    scale.Get(0, 3) = 100.0f;

    void* plain = CreateCookedMesh(*mesh, kCookedTriangleMesh, scale, 0);
    // The flag makes the matrix count as well, whereas the same matrix has no effect with flags 0.
    void* flipped = CreateCookedMesh(*mesh, kCookedTriangleMesh, scale, kCookFlipWinding);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(flipped, nullptr);
    const physx::PxTriangleMesh& a = *static_cast<physx::PxTriangleMesh*>(plain);
    const physx::PxTriangleMesh& b = *static_cast<physx::PxTriangleMesh*>(flipped);
    EXPECT_EQ(a.getVertices()[1].x, 1.0f) << "flags 0 leave the vertices";
    EXPECT_EQ(b.getVertices()[1].x, 2.0f) << "the 3x3 part scales, the translation is dropped";
    // Flipping swaps the last two indices of the triangle: 0 1 2 becomes 0 2 1.
    EXPECT_EQ(a.getTriangles()[1], 1);
    EXPECT_EQ(b.getTriangles()[1], 2);
    EXPECT_EQ(b.getTriangles()[2], 1);
    static_cast<physx::PxTriangleMesh*>(plain)->release();
    static_cast<physx::PxTriangleMesh*>(flipped)->release();
}

TEST_F(MeshCooking, CookedBytesReadBackToEqualCounts)
{
    TestMesh mesh;
    FillCube(*mesh);
    // Read before the first cook, because CookMeshToBytes is given another platform and works on
    // shared parameters. If the old value did not come back, later cooks would aim at the wrong
    // platform.
    const physx::PxPlatform::Enum startPlatform = GetPxCooking()->getParams().targetPlatform;
    // The two kinds must add up to 1, since 1 - kind further down has to name the other one.
    for (int kind : {kCookedTriangleMesh, kCookedConvexMesh})
    {
        dynamic_array<uint8_t> bytes;
        ASSERT_TRUE(CookMeshToBytes(*mesh, kind, physx::PxPlatform::eXENON, bytes));
        EXPECT_EQ(GetPxCooking()->getParams().targetPlatform, startPlatform);
        void* kit = CreateMeshFromCookedData(kind, bytes.data(), (int)bytes.size());
        ASSERT_NE(kit, nullptr) << kind;
        // The void pointer carries no type, so the kind has to choose the cast.
        if (kind == kCookedTriangleMesh)
        {
            EXPECT_EQ(static_cast<physx::PxTriangleMesh*>(kit)->getNbTriangles(), 12u);
            EXPECT_EQ(static_cast<physx::PxTriangleMesh*>(kit)->getNbVertices(), 8u);
            static_cast<physx::PxTriangleMesh*>(kit)->release();
        }
        else
        {
            EXPECT_EQ(static_cast<physx::PxConvexMesh*>(kit)->getNbVertices(), 8u);
            static_cast<physx::PxConvexMesh*>(kit)->release();
        }
        // The wrong kind and every truncation are refused.
        EXPECT_EQ(CreateMeshFromCookedData(1 - kind, bytes.data(), (int)bytes.size()), nullptr);
        EXPECT_EQ(CreateMeshFromCookedData(kind, bytes.data(), (int)bytes.size() - 1), nullptr);
    }
}

TEST_F(MeshCooking, AFailingMeshGivesNoBytesAndRestoresTheParameters)
{
    TestMesh mesh;
    FillCube(*mesh);
    (*mesh).SetIsReadable(false);
    dynamic_array<uint8_t> bytes;
    // A leftover byte, so that the empty array after the failed cook shows it was cleared and not
    // just left alone.
    bytes.push_back(1);
    const physx::PxPlatform::Enum startPlatform = GetPxCooking()->getParams().targetPlatform;

    EXPECT_FALSE(CookMeshToBytes(*mesh, kCookedTriangleMesh, physx::PxPlatform::eXENON, bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(GetPxCooking()->getParams().targetPlatform, startPlatform);
}

TEST(MemoryStream, GrowsPastTheCapacityInSteps)
{
    struct Case
    {
        uint32_t initial;
        uint32_t written;
        uint32_t capacity;
    };
    // The in-place test is strict: writing exactly up to the capacity grows.
    const Case cases[] = {{100, 99, 100}, {100, 100, 4196}, {0, 4096, 4096}, {0, 5000, 10000}, {16, 5000, 10016}};
    // A write that does not fit adds a step to the old capacity. The writes of 100 and 4096 bytes
    // add 4096, as in 100 + 4096 = 4196; the writes of 5000 add twice their size, as in 16 + 2 *
    // 5000 = 10016.
    for (const Case& row : cases)
    {
        MemoryStream stream(nullptr, row.initial);
        std::vector<uint8_t> bytes(row.written, 7);
        EXPECT_EQ(stream.write(bytes.data(), row.written), row.written);
        EXPECT_EQ(stream.GetCapacity(), row.capacity) << row.initial << " + " << row.written;
        EXPECT_EQ(stream.GetWritePosition(), row.written);
        EXPECT_EQ(std::memcmp(stream.GetData(), bytes.data(), row.written), 0);
    }
}

TEST(MemoryStream, ReadsOnlyWhatWasWrittenOrWhatItWasGiven)
{
    MemoryStream owning(nullptr, 0);
    std::vector<uint8_t> written(100, 3);
    owning.write(written.data(), 100);
    // The capacity is 4096 with only 100 bytes written, so a read bounded by the capacity would
    // hand out 3996 bytes that were never stored.
    ASSERT_EQ(owning.GetCapacity(), 4096u);
    std::vector<uint8_t> out(4096, 0);
    EXPECT_EQ(owning.read(out.data(), 4096), 100u);
    // The first read used up the 100 bytes and reading goes on from there, so nothing is left.
    EXPECT_EQ(owning.read(out.data(), 4096), 0u);

    const uint8_t foreign[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    MemoryStream reader(foreign, sizeof(foreign));
    EXPECT_EQ(reader.read(out.data(), 4), 4u);
    // Four of the ten bytes are gone, so a request for 100 gives the other 6. They start with the
    // value 5 and land at the front of out.
    EXPECT_EQ(reader.read(out.data(), 100), 6u);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(reader.write(foreign, 1), 0u) << "a stream over foreign bytes is never written";
}

TEST_F(MeshCooking, MeshesReachTheCookingThroughTheirSeamWhileThePhysicsModuleRuns)
{
    // A table of function pointers. The pointer is asserted before the first call because calling
    // through null would end the whole test program.
    const MeshPhysicsHooks& hooks = GetMeshPhysicsHooks();
    ASSERT_NE(hooks.createMeshCollision, nullptr);
    TestMesh mesh;
    FillCube(*mesh);
    void* triangles = hooks.createMeshCollision(*mesh, kCookedTriangleMesh);
    ASSERT_NE(triangles, nullptr);
    EXPECT_EQ(static_cast<physx::PxTriangleMesh*>(triangles)->getNbTriangles(), 12u);
    // The hooks hand out void pointers, so the release hook must match the kind that was created:
    // triangles here, convex below.
    hooks.releaseTriangleMesh(triangles);

    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(CookMeshToBytes(*mesh, kCookedConvexMesh, GetPxCooking()->getParams().targetPlatform, bytes));
    void* convex = hooks.createMeshFromCookedData(kCookedConvexMesh, bytes.data(), bytes.size());
    ASSERT_NE(convex, nullptr);
    EXPECT_EQ(static_cast<physx::PxConvexMesh*>(convex)->getNbVertices(), 8u);
    hooks.releaseConvexMesh(convex);
    // A block larger than any file the reader takes is refused whole.
    EXPECT_EQ(hooks.createMeshFromCookedData(kCookedConvexMesh, bytes.data(), size_t(1) << 32), nullptr);
}
