#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "ScriptAPI/core/EngineAssembly.h"
#include "ScriptAPI/math/MathValueTypes.h"

// Immediate drawing from scripts: Graphics (a mesh now, a screen-space
// texture, blits), GL (immediate primitives, matrices, clears), Gizmos
// (inert in the player) and GeometryUtility (frustum planes, box tests).
// Members forward to the engine's natives; the script side adds the
// defaults, the argument checks and the plane arrays. Main thread only.
namespace KemraEngine
{
struct Camera;
struct Material;
struct Mesh;
struct RenderTexture;
struct Texture;

// What the immediate GUI hands Graphics.DrawTexture by reference; the engine
// reads it in place. Borders in pixels; screen y grows downward.
struct InternalDrawTextureArguments
{
    Rect screenRect;
    Texture* texture;
    Rect sourceRect;
    int32_t leftBorder;
    int32_t rightBorder;
    int32_t topBorder;
    int32_t bottomBorder;
    Color32 color;
    Material* mat;
    static constexpr const char* kScriptTypeName = "KemraEngine.InternalDrawTextureArguments";
};
static_assert(sizeof(InternalDrawTextureArguments) == 72 && offsetof(InternalDrawTextureArguments, texture) == 16 &&
        offsetof(InternalDrawTextureArguments, sourceRect) == 24 &&
        offsetof(InternalDrawTextureArguments, leftBorder) == 40 &&
        offsetof(InternalDrawTextureArguments, bottomBorder) == 52 &&
        offsetof(InternalDrawTextureArguments, color) == 56 && offsetof(InternalDrawTextureArguments, mat) == 64,
    "the engine reads the draw-texture record in place");

struct Graphics : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Graphics";

    // Every submesh, with the pass last set up by Material.SetPass.
    static void DrawMeshNow(Mesh* mesh, Matrix4x4 matrix) { Internal_DrawMeshNow2(mesh, matrix, -1); }
    static void Internal_DrawMeshNow2(Mesh* mesh, Matrix4x4 matrix, int32_t materialIndex);
    static void INTERNAL_CALL_Internal_DrawMeshNow2(Mesh* mesh, Matrix4x4* matrix, int32_t materialIndex);
    static void DrawTexture(InternalDrawTextureArguments* arguments);
    // A null destination is the screen.
    static void Blit(Texture* source, RenderTexture* dest);
    // Every pass of `mat` in order; a null material raises ArgumentException.
    static void BlitMaterial(Texture* source, RenderTexture* dest, Material* mat) { BlitPass(source, dest, mat, -1); }
    static void BlitPass(Texture* source, RenderTexture* dest, Material* mat, int32_t pass);
    static void Internal_BlitMaterial(Texture* source, RenderTexture* dest, Material* mat, int32_t pass, bool setRT);
    // Samples the source at each offset ("_BlurOffsets").
    static void BlitMultiTap(Texture* source, RenderTexture* dest, Material* mat, covane::Array* offsets);
    static void Internal_BlitMultiTap(Texture* source, RenderTexture* dest, Material* mat, covane::Array* offsets);
};

struct GL : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GL";

    // Modes 1 lines, 4 triangles, 5 triangle strip, 7 quads; another raises.
    static void Begin(int32_t mode);
    static void End();
    static void Vertex3(float x, float y, float z);
    static void Color(KemraEngine::Color c) { INTERNAL_CALL_Color(&c); }
    static void INTERNAL_CALL_Color(KemraEngine::Color* c);
    static void TexCoord2(float x, float y);
    static void MultiTexCoord2(int32_t unit, float x, float y);
    static void LoadOrtho();
    static void LoadProjectionMatrix(Matrix4x4 matrix) { INTERNAL_CALL_LoadProjectionMatrix(&matrix); }
    static void INTERNAL_CALL_LoadProjectionMatrix(Matrix4x4* matrix);
    static void LoadIdentity();
    static void PushMatrix();
    static void PopMatrix();
    // Depth 1.0.
    static void Clear(bool clearDepth, bool clearColor, KemraEngine::Color backgroundColor)
    {
        ClearWithDepth(clearDepth, clearColor, backgroundColor, 1.0f);
    }
    static void ClearWithDepth(bool clearDepth, bool clearColor, KemraEngine::Color backgroundColor, float depth)
    {
        INTERNAL_CALL_Internal_Clear(clearDepth, clearColor, &backgroundColor, depth);
    }
    static void INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, KemraEngine::Color* backgroundColor,
        float depth);
    static void ClearWithSkybox(bool clearDepth, Camera* camera);
};

// Editor gizmos: the natives draw nothing in the player.
struct Gizmos : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Gizmos";

    static void DrawLine(Vector3 from, Vector3 to) { INTERNAL_CALL_DrawLine(&from, &to); }
    static void INTERNAL_CALL_DrawLine(Vector3* from, Vector3* to);
    static void DrawWireSphere(Vector3 center, float radius) { INTERNAL_CALL_DrawWireSphere(&center, radius); }
    static void INTERNAL_CALL_DrawWireSphere(Vector3* center, float radius);
    static void DrawSphere(Vector3 center, float radius) { INTERNAL_CALL_DrawSphere(&center, radius); }
    static void INTERNAL_CALL_DrawSphere(Vector3* center, float radius);
    static void DrawWireCube(Vector3 center, Vector3 size) { INTERNAL_CALL_DrawWireCube(&center, &size); }
    static void INTERNAL_CALL_DrawWireCube(Vector3* center, Vector3* size);
    static void set_color(KemraEngine::Color value) { INTERNAL_set_color(&value); }
    static void INTERNAL_set_color(KemraEngine::Color* value);
};

struct GeometryUtility : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.GeometryUtility";

    // The camera's projection times its world-to-camera matrix; a null
    // camera raises NullReferenceException.
    static covane::Array* CalculateFrustumPlanes(Camera* camera);
    // A new Plane[6] on every call: left, right, bottom, top, near, far.
    static covane::Array* CalculateFrustumPlanesOfMatrix(Matrix4x4 worldToProjectionMatrix);
    static void Internal_ExtractPlanes(covane::Array* planes, Matrix4x4 worldToProjectionMatrix)
    {
        INTERNAL_CALL_Internal_ExtractPlanes(planes, &worldToProjectionMatrix);
    }
    static void INTERNAL_CALL_Internal_ExtractPlanes(covane::Array* planes, Matrix4x4* worldToProjectionMatrix);
    // Inside or intersecting the volume the planes bound.
    static bool TestPlanesAABB(covane::Array* planes, Bounds bounds) { return INTERNAL_CALL_TestPlanesAABB(planes, &bounds); }
    static bool INTERNAL_CALL_TestPlanesAABB(covane::Array* planes, Bounds* bounds);
};
}
