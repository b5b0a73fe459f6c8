/*
 * Exercises command buffers on the camera of its own object by drawing test quads in known
 * colours. Start records three buffers and attaches them before the opaque pass, after it and at
 * the end of the frame; the camera runs them whenever it renders. OnDestroy releases them.
 */
#include "Game/Gameplay/CommandBufferCheck.h"

#include "ScriptAPI/rendering/Camera.h"

namespace
{
using namespace KemraEngine;
using namespace KemraEngine::Rendering;

CommandBuffer* NamedBuffer(const char* name)
{
    CommandBuffer* buffer = CommandBuffer::New();
    buffer->set_name(covane::StringNew(name));
    return buffer;
}

// Unrotated and scaled in x and y only, so the mesh's own plane decides which way the quad faces.
Matrix4x4 QuadAt(Vector3 position, float size)
{
    return Matrix4x4::TRS(position, Quaternion::get_identity(), Vector3(size, size, 1.0f));
}
}

void CommandBufferCheck::Start()
{
    Camera* camera = GetComponent<Camera>();
    constexpr int32_t kEveryPass = -1;

    clearBuffer = NamedBuffer("Check clear");
    // Clears colour but not depth, so the depth value passed has no effect.
    clearBuffer->ClearRenderTarget(false, true, clearColor, 1.0f);
    camera->AddCommandBuffer(CameraEvent::BeforeForwardOpaque, clearBuffer);

    block = MaterialPropertyBlock::New();
    // The block overrides _Color for the first draw alone. The second uses the same mesh and
    // material without it, so the two quads differ in colour only if the override works.
    block->SetColor(Shader::PropertyToID(covane::StringNew("_Color")), blockColor);
    opaqueBuffer = NamedBuffer("Check opaque");
    opaqueBuffer->DrawMeshWithProperties(mesh, QuadAt(blockPosition, quadSize), opaqueMaterial, 0, kEveryPass, block);
    opaqueBuffer->DrawMesh(mesh, QuadAt(opaquePosition, quadSize), opaqueMaterial, 0, kEveryPass);
    camera->AddCommandBuffer(CameraEvent::AfterForwardOpaque, opaqueBuffer);

    const int32_t temporary = Shader::PropertyToID(covane::StringNew("_CommandBufferCheckTemp"));
    const int32_t global = Shader::PropertyToID(covane::StringNew("_CommandBufferCheckTex"));
    temporaryBuffer = NamedBuffer("Check temporary");
    // The order matters: the 16 by 16 texture is created, filled with temporaryColor and published
    // under the global name before the camera's target is restored for the quad. Without that
    // restore the quad would be drawn into the texture.
    temporaryBuffer->GetTemporaryRT(temporary, 16, 16, 0, FilterMode::Point, 0, 0, 1);
    temporaryBuffer->SetRenderTarget(RenderTargetIdentifier::FromNameID(temporary));
    temporaryBuffer->ClearRenderTarget(false, true, temporaryColor, 1.0f);
    temporaryBuffer->SetGlobalTexture(global, RenderTargetIdentifier::FromNameID(temporary));
    temporaryBuffer->SetRenderTarget(RenderTargetIdentifier::FromBuiltin(BuiltinRenderTextureType::CameraTarget));
    temporaryBuffer->DrawMesh(mesh, QuadAt(texturedPosition, quadSize), texturedMaterial, 0, kEveryPass);
    // Recorded after the draw, so the texture still exists when the quad samples it.
    temporaryBuffer->ReleaseTemporaryRT(temporary);
    camera->AddCommandBuffer(CameraEvent::AfterEverything, temporaryBuffer);
}

void CommandBufferCheck::OnDestroy()
{
    for (CommandBuffer* buffer : {clearBuffer, opaqueBuffer, temporaryBuffer})
    {
        // A buffer is null if Start did not get as far as creating it.
        if (buffer != nullptr)
            buffer->Release();
    }
}

namespace
{
using namespace covane;

// Meshes, materials, colours and positions are set from outside; the buffers and the property
// block are made by Start and not serialized.
constexpr FieldDef kFields[] = {
    COVANE_FIELD(CommandBufferCheck, mesh, kFieldPublic),
    COVANE_FIELD(CommandBufferCheck, opaqueMaterial, kFieldPublic),
    COVANE_FIELD(CommandBufferCheck, texturedMaterial, kFieldPublic),
    COVANE_FIELD(CommandBufferCheck, clearColor, kFieldPublic),
    COVANE_FIELD(CommandBufferCheck, temporaryColor, kFieldPublic),
    COVANE_FIELD(CommandBufferCheck, blockColor, kFieldPublic),
    COVANE_FIELD(CommandBufferCheck, opaquePosition, kFieldPublic),
    COVANE_FIELD(CommandBufferCheck, blockPosition, kFieldPublic),
    COVANE_FIELD(CommandBufferCheck, texturedPosition, kFieldPublic),
    COVANE_FIELD(CommandBufferCheck, quadSize, kFieldPublic),
    COVANE_FIELD(CommandBufferCheck, clearBuffer, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CommandBufferCheck, opaqueBuffer, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CommandBufferCheck, temporaryBuffer, kFieldPrivate | kFieldNotSerialized),
    COVANE_FIELD(CommandBufferCheck, block, kFieldPrivate | kFieldNotSerialized),
};
constexpr MethodDef kMethods[] = {
    COVANE_METHOD(CommandBufferCheck, Start, kMethodPrivate),
    COVANE_METHOD(CommandBufferCheck, OnDestroy, kMethodPrivate),
};
KEMRA_GAME_CLASS(CommandBufferCheckClass, With(Game::DeclareGameClass("CommandBufferCheck", "KemraEngine.MonoBehaviour",
    kTypePublic | kTypeSerializable, sizeof(CommandBufferCheck)), kFields, kMethods))
}
