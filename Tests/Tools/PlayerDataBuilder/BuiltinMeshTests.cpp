// The built-in meshes the player-data builder writes for the deferred
// paths' light volumes and probe boxes, as the player loads them by name:
// the render loop's own shapes, corner for corner, and what the render loop
// finds when it draws a volume.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Camera/DeferredLights.h"
#include "Runtime/Camera/LightVolumeShapes.h"
#include "Runtime/Mesh/Mesh.h"
#include "Tests/Tools/PlayerDataBuilder/BuiltinDataGLESFixture.h"

namespace
{
// As the player answers built-in resources.
Object* FromBuiltinResources(int classID, const char* name)
{
    return GetBuiltinResourceManager().GetResource(classID, name);
}

class BuiltinMeshes : public BuiltinDataGLESFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StartBuiltinData(8, 8, "/tmp/kemra_builtin_meshes_XXXXXX"));
        SetShaderAssetHooks(&kPlayerHooks);
    }
    void TearDown() override
    {
        SetShaderAssetHooks(&shadertests::kBuiltins);
        StopBuiltinData();
    }
    static constexpr ShaderAssetHooks kPlayerHooks = {&FromBuiltinResources, nullptr};
};
}

TEST_F(BuiltinMeshes, EachVolumeShapeIsAMeshOfItsTrianglesFoundByTheRenderLoop)
{
    struct Case
    {
        const char* name;
        LightVolumeShape shape;
        size_t corners;
    };
    const Case cases[] = {{"icosphere.fbx", kLightVolumeIcosphere, 240}, {"icosahedron.fbx", kLightVolumeIcosahedron, 60},
        {"pyramid.fbx", kLightVolumePyramid, 18}, {"Cube.fbx", kLightVolumeBox, 36}};
    for (const Case& c : cases)
    {
        Mesh* mesh = static_cast<Mesh*>(GetBuiltinResourceManager().GetResource(Mesh::kClassID, c.name));
        ASSERT_NE(nullptr, mesh) << c.name;
        EXPECT_EQ(mesh, FindBuiltinVolumeMesh(c.shape)) << c.name;
        EXPECT_STREQ(c.name, mesh->GetName());
        const dynamic_array<Vector3f>& triangles = GetLightVolumeTriangles(c.shape);
        ASSERT_EQ(c.corners, triangles.size()) << c.name;
        ASSERT_EQ(triangles.size(), size_t(mesh->GetVertexCount())) << c.name;
        ASSERT_EQ(1, mesh->GetSubMeshCount()) << c.name;
        std::vector<Vector3f> vertices(mesh->GetVertexCount());
        mesh->ExtractVertices(vertices.data());
        for (size_t i = 0; i < triangles.size(); ++i)
            EXPECT_EQ(triangles[i], vertices[i]) << c.name << " corner " << i;
        // Sixteen-bit indices 0, 1, 2, ... : a vertex per corner, in order.
        const dynamic_array<uint8_t>& indices = mesh->GetIndexBuffer();
        ASSERT_EQ(triangles.size() * 2, indices.size()) << c.name;
        for (size_t i = 0; i < triangles.size(); ++i)
            EXPECT_EQ(i, size_t(indices[2 * i] | (indices[2 * i + 1] << 8))) << c.name;
    }
}
