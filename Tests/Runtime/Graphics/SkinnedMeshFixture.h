/*
 * Builds the scene that skinned mesh tests start from: a three-vertex mesh weighted to two bones,
 * a renderer with those bones placed apart, and helpers that read skinned positions back from CPU
 * memory or from the recording device's buffer. Game objects are tracked here and destroyed in
 * TearDown, while meshes go into the base fixture's object list.
 */
#pragma once

// What the skinned mesh renderer tests share: game objects with skinned
// renderers on bones, and two-bone meshes, on the recording device.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Graphics/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Tests/Runtime/Graphics/MaterialFixture.h"

class SkinnedMeshRendererTest : public MaterialFixture
{
protected:
    void TearDown() override
    {
        // Renderers go before the base fixture is torn down, since they may still refer to its
        // meshes and its device. The hooks are reset after that, so they are still in place while
        // the renderers are destroyed.
        for (Kemra::GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediate(gameObject, false);
        m_GameObjects.clear();
        SetSkinnedMeshRendererHooks(nullptr);
        MaterialFixture::TearDown();
    }

    Kemra::GameObject& NewGameObject(const char* name = "Skinned")
    {
        Kemra::GameObject* gameObject = CreateGameObject(name, "Transform");
        m_GameObjects.push_back(gameObject);
        return *gameObject;
    }
    SkinnedMeshRenderer& AddRenderer(Kemra::GameObject& gameObject)
    {
        // The cast is valid because the component is created from SkinnedMeshRenderer's own class
        // ID.
        return *static_cast<SkinnedMeshRenderer*>(
            AddComponent(gameObject, SkinnedMeshRenderer::kClassID, nullptr, nullptr));
    }
    Mesh& NewMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(mesh);
        mesh->Reset();
        mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return *mesh;
    }
    // One vertex at the origin and one at (1, 1, 0) on two bones with
    // identity bind poses: vertex 0 weighted (0.25, 0.75), vertex 1 on bone 1.
    Mesh& NewSkinnedMesh(int blendShapeChannels = 0)
    {
        Mesh& mesh = NewMesh();
        const Matrix4x4f identity = Matrix4x4f::Identity();
        const Matrix4x4f poses[2] = {identity, identity};
        mesh.SetBindPose(poses, 2);
        // Each entry holds four weights, then the four bone indices they belong to. With the bones
        // of NewSkinnedRenderer at (4, 0, 0) and (0, 8, 0), vertex 0 blends to 0.25 * (4, 0, 0) +
        // 0.75 * (0, 8, 0) = (1, 6, 0) in world space. Vertex 1 moves to (1, 9, 0) and vertex 2,
        // wholly on bone 0, to (4, 1, 0).
        const BoneInfluence skin[3] = {{{0.25f, 0.75f, 0, 0}, {0, 1, 0, 0}}, {{1, 0, 0, 0}, {1, 0, 0, 0}},
            {{1, 0, 0, 0}, {0, 0, 0, 0}}};
        mesh.SetSkin(skin, 3);
        for (int c = 0; c < blendShapeChannels; ++c)
        {
            BlendShapeChannel channel;
            channel.name = ("Channel" + std::to_string(c)).c_str();
            // Read before the shape is pushed, so it is the index that the channel's single frame
            // is about to get: 0 for the first channel, 1 for the second.
            channel.frameIndex = int32_t(mesh.GetBlendShapeData().shapes.size());
            channel.frameCount = 1;
            mesh.GetBlendShapeData().shapes.push_back({0, 0, false, false});
            mesh.GetBlendShapeData().fullWeights.push_back(100.0f);
            mesh.GetBlendShapeData().channels.push_back(channel);
        }
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
        mesh.SetVertices(positions, 3);
        const int32_t triangle[3] = {0, 1, 2};
        mesh.SetTriangles(triangle, 3, 0);
        return mesh;
    }
    // Bones at (4, 0, 0) and (0, 8, 0) under the renderer's game object.
    SkinnedMeshRenderer& NewSkinnedRenderer(Mesh& mesh)
    {
        Kemra::GameObject& root = NewGameObject();
        SkinnedMeshRenderer& renderer = AddRenderer(root);
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        // The order matters: a bone's position in this list is the index used by the skin weights,
        // and the two entries match the mesh's two bind poses.
        const Vector3f places[2] = {Vector3f(4, 0, 0), Vector3f(0, 8, 0)};
        for (const Vector3f& place : places)
        {
            Kemra::GameObject& bone = NewGameObject("Bone");
            bone.QueryTransform()->SetPosition(place);
            bones.push_back(PPtr<Transform>(bone.QueryTransform()));
        }
        renderer.SetBones(bones);
        renderer.SetMesh(&mesh);
        return renderer;
    }
    static Vector3f OutputPosition(const SkinnedMeshRenderer& renderer, int vertex, int stride)
    {
        Vector3f p;
        // Copies the three floats of a position, 12 bytes, from the start of the vertex. With a
        // stride of 24, vertex 2 is read from byte 48. The caller must pass the stride the
        // renderer really used.
        std::memcpy(&p, renderer.GetCPUSkinnedVertices().data() + size_t(vertex) * size_t(stride), 12);
        return p;
    }

    // The first vertex's position in the renderer's buffer once its geometry
    // job is finished; NaN when nothing was written.
    Vector3f FirstSkinnedPosition(SkinnedMeshRenderer& renderer)
    {
        // The job writes the buffer, so reading before it has finished could give old or partial
        // data.
        SkinnedMeshRenderer::FinishGeometryJob(renderer);
        const uint8_t* written = renderer.GetSkinnedVertexBuffer() != nullptr
            ? m_Device.GetBufferData(renderer.GetSkinnedVertexBuffer())
            : nullptr;
        // EXPECT and not ASSERT, because a fatal GoogleTest assertion can be used only in a
        // function returning void.
        EXPECT_NE(nullptr, written);
        // NaN equals nothing, so a caller's comparison also fails when nothing was written, where
        // a zero vector might have matched by chance.
        Vector3f p(NAN, NAN, NAN);
        if (written != nullptr)
            std::memcpy(&p, written, 12);
        return p;
    }

    std::vector<Kemra::GameObject*> m_GameObjects;
};
