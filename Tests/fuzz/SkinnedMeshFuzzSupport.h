#pragma once

// What the skinned mesh fuzz target and its seed program share. The input:
// a reader byte (0x80 byte-swapped, 0x40 type tree, else the plain stream),
// the mesh's stored form's size as 4 little-endian bytes, the mesh's stored
// form, then the skinned mesh renderer's stored form.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Graphics/SkinnedMeshRenderer.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Tests/Support/ObjectModelStartup.h"
#include "Tests/Support/RecordingGfxDevice.h"
#include "Tests/fuzz/ObjectFuzzSupport.h"

namespace skinnedmeshfuzz
{
using namespace objectfuzz;

// The object model and a recording device the skinning writes into.
inline void StartEngine()
{
    static bool started = [] {
        Start();
        StartObjectModel();
        static RecordingGfxDevice device{kGfxRendererNull};
        SetGfxDevice(&device);
        return true;
    }();
    (void)started;
}

inline Mesh* MakeMesh()
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return mesh;
}

inline SkinnedMeshRenderer* MakeRenderer()
{
    Kemra::GameObject* gameObject = CreateGameObject("Fuzzed", "Transform", "SkinnedMeshRenderer");
    return gameObject->QueryComponent<SkinnedMeshRenderer>();
}

// The seed layout of a mesh's and a renderer's stored forms.
inline std::vector<uint8_t> Join(const std::vector<uint8_t>& mesh, const std::vector<uint8_t>& renderer)
{
    std::vector<uint8_t> bytes(4);
    const uint32_t size = uint32_t(mesh.size());
    std::memcpy(bytes.data(), &size, 4);
    bytes.insert(bytes.end(), mesh.begin(), mesh.end());
    bytes.insert(bytes.end(), renderer.begin(), renderer.end());
    return bytes;
}
} // namespace skinnedmeshfuzz
