#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/EngineAssembly.h"
#include "ScriptAPI/math/MathValueTypes.h"
#include "ScriptAPI/rendering/MaterialPropertyBlock.h"
#include "ScriptAPI/rendering/Textures.h"

// KemraEngine.Rendering.CommandBuffer: a script object owning one reference
// to a native recorded list of rendering commands, which cameras and lights
// run at their render events (Camera.AddCommandBuffer,
// Light.AddCommandBuffer). Every recording member appends one command;
// nothing draws until an event runs the buffer. Release (or Dispose) gives
// the reference back at once; the finaliser gives back one never released.
// A released buffer raises NullReferenceException from every member but
// Release. Main thread only.
namespace KemraEngine
{
struct Mesh;
struct Material;
struct Renderer;

namespace Rendering
{
// Where in a camera's frame a command buffer runs.
enum class CameraEvent : int32_t
{
    BeforeDepthTexture = 0,
    AfterDepthTexture = 1,
    BeforeDepthNormalsTexture = 2,
    AfterDepthNormalsTexture = 3,
    BeforeGBuffer = 4,
    AfterGBuffer = 5,
    BeforeLighting = 6,
    AfterLighting = 7,
    BeforeFinalPass = 8,
    AfterFinalPass = 9,
    BeforeForwardOpaque = 10,
    AfterForwardOpaque = 11,
    BeforeImageEffectsOpaque = 12,
    AfterImageEffectsOpaque = 13,
    BeforeSkybox = 14,
    AfterSkybox = 15,
    BeforeForwardAlpha = 16,
    AfterForwardAlpha = 17,
    BeforeImageEffects = 18,
    AfterImageEffects = 19,
    AfterEverything = 20,
    BeforeReflections = 21,
    AfterReflections = 22,
};

// Where in a light's shadow work a command buffer runs.
enum class LightEvent : int32_t
{
    BeforeShadowMap = 0,
    AfterShadowMap = 1,
    BeforeScreenspaceMask = 2,
    AfterScreenspaceMask = 3,
};

// The engine's own render textures a command can name; 3 to 14 are the
// current camera's render-loop slots, passed as their numbers.
enum class BuiltinRenderTextureType : int32_t
{
    None = 0,
    CurrentActive = 1,
    CameraTarget = 2,
};

// A render texture a command draws into or reads: a built-in kind, a
// temporary's shader property ID (-1: none), or a texture's instance ID. The
// natives take its three fields as they stand.
struct RenderTargetIdentifier
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Rendering.RenderTargetIdentifier";

    int32_t m_Type;
    int32_t m_NameID;
    int32_t m_InstanceID;

    static RenderTargetIdentifier FromBuiltin(BuiltinRenderTextureType type)
    {
        return RenderTargetIdentifier{static_cast<int32_t>(type), -1, 0};
    }
    static RenderTargetIdentifier FromNameID(int32_t nameID) { return RenderTargetIdentifier{0, nameID, 0}; }
    // A null texture names nothing.
    static RenderTargetIdentifier FromTexture(Texture* texture);
};

struct CommandBuffer : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Rendering.CommandBuffer";

    // The native buffer; null once released. The engine reads the first field.
    void* m_Ptr;

    // `new CommandBuffer()`: an empty, unnamed buffer.
    static CommandBuffer* New();
    void Construct();
    static void InitBuffer(CommandBuffer* self);
    void Release() { ReleaseBuffer(); }
    void Dispose() { ReleaseBuffer(); }
    void ReleaseBuffer();
    static void Finalize(covane::Object* self);

    covane::String* get_name();
    void set_name(covane::String* value);
    // The recorded stream's length in bytes.
    int32_t get_sizeInBytes();
    // Drops every recorded command.
    void Clear();

    // A shader pass of -1 draws every pass of the material.
    void DrawMesh(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t submeshIndex, int32_t shaderPass);
    // The script's DrawMesh with a property block, whose values (taken as
    // they are now) go over the material's for this draw alone; null: none.
    void DrawMeshWithProperties(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t submeshIndex,
        int32_t shaderPass, MaterialPropertyBlock* properties);
    static void INTERNAL_CALL_DrawMesh(CommandBuffer* self, Mesh* mesh, Matrix4x4* matrix, Material* material,
        int32_t submeshIndex, int32_t shaderPass, MaterialPropertyBlock* properties);
    void DrawRenderer(Renderer* renderer, Material* material, int32_t submeshIndex, int32_t shaderPass);
    // `vertexCount` vertices `instanceCount` times with no mesh: the
    // material's shader makes the geometry. `topology`: 0 triangles, 2
    // quads, 3 lines, 4 line strip, 5 points.
    void DrawProcedural(Matrix4x4 matrix, Material* material, int32_t shaderPass, int32_t topology, int32_t vertexCount,
        int32_t instanceCount);
    static void INTERNAL_CALL_DrawProcedural(CommandBuffer* self, Matrix4x4* matrix, Material* material,
        int32_t shaderPass, int32_t topology, int32_t vertexCount, int32_t instanceCount);
    void SetRenderTarget(RenderTargetIdentifier target);
    void Internal_SetRenderTarget(int32_t type, int32_t nameID, int32_t instanceID);
    // Several colour targets (RenderTargetIdentifier[]) drawn at once with
    // one depth; the engine refuses fewer than 1 or more than 8 when it runs.
    void SetRenderTargets(covane::Array* colors, RenderTargetIdentifier depth);
    void Internal_SetRenderTargets(covane::Array* colors, int32_t depthType, int32_t depthNameID,
        int32_t depthInstanceID);
    // Calls a native plug-in's `void callback(int eventID)` (a function
    // pointer) when the buffer runs, between the device's plug-in events.
    void IssuePluginEvent(void* callback, int32_t eventID);
    void Internal_IssuePluginEvent(void* callback, int32_t eventID);
    // Without a material the plain copy; a pass of -1 with a material: every pass.
    void Blit(RenderTargetIdentifier source, RenderTargetIdentifier destination, Material* material, int32_t pass);
    void Internal_Blit(int32_t sourceType, int32_t sourceNameID, int32_t sourceInstanceID, int32_t destinationType,
        int32_t destinationNameID, int32_t destinationInstanceID, Material* material, int32_t pass);
    void ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth);
    static void INTERNAL_CALL_ClearRenderTarget(CommandBuffer* self, bool clearDepth, bool clearColor,
        Color* backgroundColor, float depth);
    // A texture held under `nameID` (also set as that global texture) until
    // released or until the camera has rendered; a negative size is that
    // fraction of the camera's pixel size; the depth buffer in bits.
    void GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, FilterMode filter,
        int32_t format, int32_t readWrite, int32_t antiAliasing);
    void ReleaseTemporaryRT(int32_t nameID);
    void SetGlobalFloat(int32_t nameID, float value);
    void SetGlobalVector(int32_t nameID, Vector4 value);
    static void INTERNAL_CALL_SetGlobalVector(CommandBuffer* self, int32_t nameID, Vector4* value);
    // The colour as it stands, no colour-space conversion.
    void SetGlobalColor(int32_t nameID, Color value);
    void SetGlobalMatrix(int32_t nameID, Matrix4x4 value);
    static void INTERNAL_CALL_SetGlobalMatrix(CommandBuffer* self, int32_t nameID, Matrix4x4* value);
    void SetGlobalTexture(int32_t nameID, RenderTargetIdentifier value);
    void Internal_SetGlobalTexture(int32_t nameID, int32_t type, int32_t targetNameID, int32_t instanceID);
};
}
}

COVANE_SCRIPT_TYPE_NAME(KemraEngine::Rendering::CameraEvent, "KemraEngine.Rendering.CameraEvent")
COVANE_SCRIPT_TYPE_NAME(KemraEngine::Rendering::LightEvent, "KemraEngine.Rendering.LightEvent")
COVANE_SCRIPT_TYPE_NAME(KemraEngine::Rendering::BuiltinRenderTextureType, "KemraEngine.Rendering.BuiltinRenderTextureType")
