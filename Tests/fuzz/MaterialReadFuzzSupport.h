#pragma once

// What the material fuzz target reads: a material (class 21) with its saved
// property sheet, over the test shader, and a mesh renderer's fields (23) on
// a game object whose filter holds a mesh of two sub-meshes. The first input
// byte picks the class (low bit) and the reader (0x80 byte-swapped, 0x40 type
// tree); the rest is the stored form.
#include <cstdint>

#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Tests/Runtime/Graphics/TestShaderSource.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace materialfuzz
{
using namespace objectfuzz;

enum Kind : uint8_t
{
    kMaterialKind = 0,
    kMeshRendererKind = 1,
    kKindCount = 2,
};

struct Engine
{
    RecordingGfxDevice device;
    Shader* shader = nullptr;
    Mesh* mesh = nullptr;
    Material* material = nullptr;
};

// Sub-mesh i is one triangle spanning x in [2i, 2i + 1].
inline Mesh* MakeTwoSubMeshMesh()
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    const Vector3f positions[6] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(2, 0, 0),
        Vector3f(3, 0, 0), Vector3f(3, 1, 1)};
    mesh->SetVertices(positions, 6);
    mesh->SetSubMeshCount(2, true);
    for (int i = 0; i < 2; ++i)
    {
        const int32_t triangle[3] = {3 * i, 3 * i + 1, 3 * i + 2};
        mesh->SetTriangles(triangle, 3, i);
    }
    return mesh;
}

// The object model, a recording device, the test shader, the mesh and a
// material the renderers' seeds name. Made in this order in the target and
// the seed program alike, so stored references find the same objects.
inline Engine& StartEngine()
{
    static Engine* engine = [] {
        Start();
        StartObjectModel();
        Tesslar::InitializeGlobalMaximumLOD();
        Engine* made = new Engine();
        SetGfxDevice(&made->device);
        made->shader = NewTestShader();
        made->mesh = MakeTwoSubMeshMesh();
        made->material = Material::CreateMaterial(made->shader, 0);
        return made;
    }();
    return *engine;
}

inline Material* MakeMaterial()
{
    Material* material = static_cast<Material*>(
        CreateObjectFromClassID(Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    material->Reset();
    return material;
}

// A mesh renderer beside a filter of the engine's mesh, on a new game object.
inline MeshRenderer* MakeRenderer(Engine& engine)
{
    Kemra::GameObject* gameObject = CreateGameObject("Fuzzed", "Transform", "MeshFilter", "MeshRenderer");
    gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(engine.mesh);
    return gameObject->QueryComponent<MeshRenderer>();
}
} // namespace materialfuzz
