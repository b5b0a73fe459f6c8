/*
 * Exercises the interface that GetIPhysics returns while the physics module is up: cooking a mesh,
 * building kit meshes and height fields, releasing them by reference count, and asking a collider
 * for its mesh. The fixture creates the module before the mesh and destroys the mesh before the
 * module, so the mesh never outlives it. The last test stands outside the fixture because it makes
 * and destroys the module itself to watch the pointer become null.
 */
#include <gtest/gtest.h>

#include "Platform/PhysicsKit/PxCollisionMesh.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class PhysicsModuleSlots : public testing::Test
{
protected:
    void SetUp() override
    {
        CreatePhysicsModule();
        m_Mesh = static_cast<Mesh*>(CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f corners[5] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(1, 1, 1)};
        m_Mesh->SetVertices(corners, 5);
        // Corner 4 at (1,1,1) lies beyond the slanted face x+y+z=1, so the convex hull keeps all
        // five corners while the triangle mesh has four faces.
        const int32_t triangles[12] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 4};
        m_Mesh->SetTriangles(triangles, 12, 0);
    }
    void TearDown() override
    {
        DeleteObject(m_Mesh);
        DestroyPhysicsModule();
    }
    IPhysics& Physics() { return *GetIPhysics(); }
    Mesh* m_Mesh = nullptr;
};
}

TEST_F(PhysicsModuleSlots, CookingSlotsMakeAndReleaseKitMeshes)
{
    LogCapture log;
    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(Physics().CookMeshToBytes(*m_Mesh, 0, 0, bytes));
    auto* triangles = static_cast<physx::PxTriangleMesh*>(Physics().CreateMeshFromCookedData(0, bytes.data(), (int)bytes.size()));
    ASSERT_NE(triangles, nullptr);
    EXPECT_EQ(triangles->getNbTriangles(), 4u);
    // The extra reference lets the count be read after the first release; the second release gives
    // up the last one.
    triangles->acquireReference();
    Physics().ReleaseTriangleMesh(triangles);
    EXPECT_EQ(triangles->getReferenceCount(), 1u);
    Physics().ReleaseTriangleMesh(triangles);

    auto* hull = static_cast<physx::PxConvexMesh*>(Physics().CreateCookedMesh(*m_Mesh, 1, Matrix4x4f::Identity(), 0));
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->getNbVertices(), 5u);
    hull->acquireReference();
    Physics().ReleaseConvexMesh(hull);
    EXPECT_EQ(hull->getReferenceCount(), 1u);
    Physics().ReleaseConvexMesh(hull);
    EXPECT_FALSE(log.Contains("not built yet"));
}

TEST_F(PhysicsModuleSlots, HeightFieldsKeepTheirSamples)
{
    physx::PxHeightFieldSample samples[6] = {};
    // Samples run row by row, so with three columns index 4 is row 1, column 1.
    samples[4].height = 12;
    physx::PxHeightFieldDesc desc;
    desc.nbRows = 2;
    desc.nbColumns = 3;
    desc.samples.data = samples;
    desc.samples.stride = sizeof(physx::PxHeightFieldSample);

    auto* field = static_cast<physx::PxHeightField*>(Physics().CreateHeightField(&desc));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getNbColumns(), 3u);
    EXPECT_EQ(field->getSamples()[4].height, 12);
    Physics().ReleaseHeightField(field);

    desc.nbRows = 0;
    EXPECT_EQ(Physics().CreateHeightField(&desc), nullptr);
}

TEST_F(PhysicsModuleSlots, NoComponentIsAMeshCollider)
{
    LogCapture log;
    BoxCollider* box = NewObject<BoxCollider>();
    EXPECT_EQ(Physics().GetMeshColliderMesh(*box), 0);
    EXPECT_EQ(log.Count(), 0u);
    DeleteObject(box);
}

TEST(PhysicsModule, InterfaceIsGoneAfterCleanUp)
{
    CreatePhysicsModule();
    EXPECT_NE(GetIPhysics(), nullptr);
    DestroyPhysicsModule();
    EXPECT_EQ(GetIPhysics(), nullptr);
}
