#pragma once

#include <cstdint>

#include "Platform/ScriptRuntime/CoreLibrary.h"
#include "ScriptAPI/core/Behaviours.h"
#include "ScriptAPI/math/MathValueTypes.h"

// KemraEngine.Mesh, MeshFilter, Renderer, MeshRenderer, Material, Shader and
// Texture as scripts see them: each member forwards to the engine's internal
// calls; a null or destroyed object raises NullReferenceException from them.
// Main thread only.
namespace KemraEngine
{
struct Texture : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Texture";
    int32_t get_width();
    int32_t get_height();
    static int32_t Internal_GetWidth(Texture* texture);
    static int32_t Internal_GetHeight(Texture* texture);
};

struct Texture2D : Texture
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Texture2D";
};

struct Shader : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Shader";
    // The loaded shader of that name, else null.
    static Shader* Find(covane::String* name);
    static int32_t PropertyToID(covane::String* name);
    bool get_isSupported();
};

struct Material : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Material";

    void ConstructWithShader(Shader* shader);
    void ConstructWithMaterial(Material* source);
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
    Vector4 GetTextureScaleAndOffset(covane::String* propertyName);
    Texture* GetTexture(covane::String* propertyName);
    void SetTexture(covane::String* propertyName, Texture* texture);
    Color GetColor(covane::String* propertyName);
    void SetColor(covane::String* propertyName, Color color);
    // A vector property is stored as a colour of the same four floats.
    Vector4 GetVector(covane::String* propertyName);
    void SetVector(covane::String* propertyName, Vector4 value);
    void SetFloat(covane::String* propertyName, float value);
    float GetFloat(covane::String* propertyName);
    bool HasProperty(covane::String* propertyName);
    int32_t get_passCount();
    // The main colour ("_Color").
    Color get_color();
    void set_color(Color value);
};

struct Mesh : Object
{
    static constexpr const char* kScriptTypeName = "KemraEngine.Mesh";

    void Construct();
    static Mesh* New();

    void Clear(bool keepVertexLayout);
    void ClearAll() { Clear(true); }
    int32_t get_vertexCount();
    void RecalculateBounds();
    // Each stream is copied by the engine.
    void set_vertices(covane::Array* values);
    void set_normals(covane::Array* values);
    void set_tangents(covane::Array* values);
    void set_uv(covane::Array* values);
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
};

struct MeshRenderer : Renderer
{
    static constexpr const char* kScriptTypeName = "KemraEngine.MeshRenderer";
};
}
