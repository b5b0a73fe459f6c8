#pragma once

#include "Game/GameAssembly.h"
#include "ScriptAPI/math/MathValueTypes.h"
#include "ScriptAPI/rendering/CommandBuffer.h"
#include "ScriptAPI/rendering/MaterialPropertyBlock.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

// The command-buffer check scene's camera script: at start it attaches three
// command buffers to its camera. Before forward opaque objects one clears the
// colour to `clearColor`; after them another draws `mesh` with
// `opaqueMaterial` at `blockPosition` with a property block setting "_Color"
// to `blockColor`, then at `opaquePosition` without one (the block's colour
// must not outlive its draw); after everything the last clears a
// temporary texture to `temporaryColor`, sets it as the global texture
// "_CommandBufferCheckTex" and draws `mesh` with `texturedMaterial` (which
// samples that global) at `texturedPosition`, back on the camera's target.
// The quads are `quadSize` wide. The buffers are released at destruction.
struct CommandBufferCheck : KemraEngine::MonoBehaviour
{
    static constexpr const char* kScriptTypeName = "CommandBufferCheck";

    KemraEngine::Mesh* mesh;
    KemraEngine::Material* opaqueMaterial;
    KemraEngine::Material* texturedMaterial;
    KemraEngine::Color clearColor;
    KemraEngine::Color temporaryColor;
    KemraEngine::Color blockColor;
    KemraEngine::Vector3 opaquePosition;
    KemraEngine::Vector3 blockPosition;
    KemraEngine::Vector3 texturedPosition;
    float quadSize;

    KemraEngine::Rendering::CommandBuffer* clearBuffer;
    KemraEngine::Rendering::CommandBuffer* opaqueBuffer;
    KemraEngine::Rendering::CommandBuffer* temporaryBuffer;
    KemraEngine::MaterialPropertyBlock* block;

    void Start();
    void OnDestroy();
};
