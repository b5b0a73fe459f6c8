#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/math/MathValueTypes.h"
#include "ScriptAPI/rendering/CommandBuffer.h"
#include "ScriptAPI/rendering/Textures.h"

// KemraEngine.Mesh, MeshFilter, Renderer, MeshRenderer, Material, Shader,
// RenderSettings and Light as scripts see them: each member forwards to the engine's internal
// calls; a null or destroyed object raises NullReferenceException from them.
// Main thread only.
namespace KemraEngine
{
struct Shader : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Shader";
    // The loaded shader of that name, else null.
    static Shader* Find(covane::String* name);
    static int32_t PropertyToID(covane::String* name);
    bool get_isSupported();
    // Every shader re-selects its subshader under the new limit.
    static void set_globalMaximumLOD(int32_t lod);
};

struct Material : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Material";

    void ConstructWithShader(Shader* shader);
    void ConstructWithMaterial(Material* source);
    // A material whose shader is built from the source text.
    void ConstructWithString(covane::String* contents);
    static void Internal_CreateWithShader(Material* self, Shader* shader);
    static void Internal_CreateWithMaterial(Material* self, Material* source);
    static void Internal_CreateWithString(Material* self, covane::String* contents);
    static Material* New(Shader* shader);
    static Material* NewCopy(Material* source);

    Shader* get_shader();
    void set_shader(Shader* value);
    Texture* get_mainTexture();
    void set_mainTexture(Texture* value);
    Vector2 get_mainTextureOffset();
    void set_mainTextureOffset(Vector2 value);
    Vector2 get_mainTextureScale();
    void set_mainTextureScale(Vector2 value);
    void SetTextureOffset(covane::String* propertyName, Vector2 offset);
    void SetTextureScale(covane::String* propertyName, Vector2 scale);
    Vector2 GetTextureOffset(covane::String* propertyName);
    // (scale x, scale y, offset x, offset y)
    Vector4 GetTextureScaleAndOffset(covane::String* propertyName);
    static void Internal_GetTextureScaleAndOffset(Material* self, covane::String* propertyName, Vector4* output);
    static void INTERNAL_CALL_SetTextureOffset(Material* self, covane::String* propertyName, Vector2* offset);
    static void INTERNAL_CALL_SetTextureScale(Material* self, covane::String* propertyName, Vector2* scale);
    Texture* GetTextureByID(int32_t nameID);
    Texture* GetTexture(covane::String* propertyName);
    void SetTextureByID(int32_t nameID, Texture* texture);
    void SetTexture(covane::String* propertyName, Texture* texture);
    Color GetColorByID(int32_t nameID);
    Color GetColor(covane::String* propertyName);
    static void INTERNAL_CALL_GetColor(Material* self, int32_t nameID, Color* value);
    void SetColorByID(int32_t nameID, Color color);
    void SetColor(covane::String* propertyName, Color color);
    static void INTERNAL_CALL_SetColor(Material* self, int32_t nameID, Color* color);
    void SetMatrixByID(int32_t nameID, Matrix4x4 matrix);
    void SetMatrix(covane::String* propertyName, Matrix4x4 matrix);
    static void INTERNAL_CALL_SetMatrix(Material* self, int32_t nameID, Matrix4x4* matrix);
    // A vector property is stored as a colour of the same four floats.
    Vector4 GetVector(covane::String* propertyName);
    void SetVector(covane::String* propertyName, Vector4 value);
    void SetFloatByID(int32_t nameID, float value);
    void SetFloat(covane::String* propertyName, float value);
    float GetFloatByID(int32_t nameID);
    float GetFloat(covane::String* propertyName);
    bool HasPropertyByID(int32_t nameID);
    bool HasProperty(covane::String* propertyName);
    int32_t get_passCount();
    // Sets that pass up on the device for immediate drawing; false when it
    // could not be.
    bool SetPass(int32_t pass);
    // The main colour ("_Color").
    Color get_color();
    void set_color(Color value);
};

struct Mesh : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Mesh";

    void Construct();
    static Mesh* New();
    static void Internal_Create(Mesh* self);

    void Clear(bool keepVertexLayout);
    void ClearAll() { Clear(true); }
    int32_t get_vertexCount();
    void RecalculateBounds();
    // Each stream is copied by the engine.
    void set_vertices(covane::Array* values);
    void set_normals(covane::Array* values);
    void set_tangents(covane::Array* values);
    void set_uv(covane::Array* values);
    void set_uv2(covane::Array* values);
    void set_colors(covane::Array* values);
    void set_triangles(covane::Array* values);
};

struct MeshFilter : Component
{
    static constexpr const char* kScriptTypeName = "KemraEngine.MeshFilter";
    Mesh* get_mesh();
    void set_mesh(Mesh* value);
};

struct Renderer : Component
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Renderer";
    bool get_enabled();
    void set_enabled(bool value);
    Material* get_sharedMaterial();
    void set_sharedMaterial(Material* value);
    Material* get_material();
    void set_material(Material* value);
    // A new array of "KemraEngine.Material", one element per slot.
    covane::Array* get_sharedMaterials();
    void set_sharedMaterials(covane::Array* values);
    // The renderer's own copies of its materials, made on first use.
    covane::Array* get_materials();
    // The world-space box of what it draws.
    Bounds get_bounds();
    void INTERNAL_get_bounds(Bounds* value);
};

struct MeshRenderer : Renderer
{
    static constexpr const char* kScriptTypeName = "KemraEngine.MeshRenderer";
};

// The fog of the active scene's render settings.
struct RenderSettings : covane::Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.RenderSettings";
    static Color get_fogColor();
    static void set_fogColor(Color value);
    static void INTERNAL_get_fogColor(Color* value);
    static void INTERNAL_set_fogColor(Color* value);
    static float get_fogDensity();
    static void set_fogDensity(float value);
    static float get_fogStartDistance();
    static void set_fogStartDistance(float value);
    static float get_fogEndDistance();
    static void set_fogEndDistance(float value);
};

struct Light : Behaviour
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Light";
    Color get_color();
    // Refreshes the light's derived data.
    void set_color(Color value);
    void INTERNAL_get_color(Color* value);
    void INTERNAL_set_color(Color* value);
    // Runs `buffer` at `event` of the light's shadow work, after the buffers
    // added there before; a null buffer raises NullReferenceException, an
    // event outside 0..3 ArgumentException.
    void AddCommandBuffer(Rendering::LightEvent event, Rendering::CommandBuffer* buffer);
    void RemoveCommandBuffer(Rendering::LightEvent event, Rendering::CommandBuffer* buffer);
    void RemoveAllCommandBuffers();
};
}
