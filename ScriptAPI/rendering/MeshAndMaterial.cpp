#include "ScriptAPI/rendering/MeshAndMaterial.h"

#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/EngineAssembly.h"

namespace KemraEngine
{
using namespace covane;

static_assert(sizeof(Vector2) == sizeof(Vector2f) && sizeof(Vector4) == sizeof(Vector4f) &&
        sizeof(Color) == sizeof(ColorRGBAf),
    "the script value types are the engine's own layouts");

namespace
{
template<class T>
T* NewOf()
{
    static Class* klass = ClassFromFullName(T::kScriptTypeName);
    auto* object = static_cast<T*>(NewObject(klass));
    if (object == nullptr)
        RaiseNew("System", "OutOfMemoryException", "An engine object could not be made");
    return object;
}

int32_t PropertyID(String* name)
{
    return Shader::PropertyToID(name);
}

String* MainTextureName()
{
    static String* name = nullptr;
    if (name == nullptr)
    {
        name = StringNew("_MainTex");
        GCHandleNew(name);
    }
    return name;
}
}

// ---- Texture ----

int32_t Texture::Internal_GetWidth(Texture* texture)
{
    static InternalCallSlot<int32_t(ScriptingObjectPtr)> s_Native;
    return s_Native.Get("KemraEngine.Texture::Internal_GetWidth(KemraEngine.Texture)")(texture);
}

int32_t Texture::Internal_GetHeight(Texture* texture)
{
    static InternalCallSlot<int32_t(ScriptingObjectPtr)> s_Native;
    return s_Native.Get("KemraEngine.Texture::Internal_GetHeight(KemraEngine.Texture)")(texture);
}

int32_t Texture::get_width()
{
    return Internal_GetWidth(this);
}

int32_t Texture::get_height()
{
    return Internal_GetHeight(this);
}

// ---- Shader ----

Shader* Shader::Find(String* name)
{
    static InternalCallSlot<ScriptingObjectPtr(ScriptingStringPtr)> s_Native;
    return static_cast<Shader*>(s_Native.Get("KemraEngine.Shader::Find(System.String)")(name));
}

int32_t Shader::PropertyToID(String* name)
{
    static InternalCallSlot<int32_t(ScriptingStringPtr)> s_Native;
    return s_Native.Get("KemraEngine.Shader::PropertyToID(System.String)")(name);
}

bool Shader::get_isSupported()
{
    static InternalCallSlot<bool(ScriptingObjectPtr)> s_Native;
    return s_Native.Get("KemraEngine.Shader::get_isSupported()")(this);
}

// ---- Material ----

void Material::ConstructWithShader(Shader* shader)
{
    static InternalCallSlot<void(ScriptingObjectPtr, ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.Material::Internal_CreateWithShader(KemraEngine.Material,KemraEngine.Shader)")(
        this, shader);
}

void Material::ConstructWithMaterial(Material* source)
{
    static InternalCallSlot<void(ScriptingObjectPtr, ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.Material::Internal_CreateWithMaterial(KemraEngine.Material,KemraEngine.Material)")(
        this, source);
}

Material* Material::New(Shader* shader)
{
    Material* material = NewOf<Material>();
    material->ConstructWithShader(shader);
    return material;
}

Material* Material::NewCopy(Material* source)
{
    Material* material = NewOf<Material>();
    material->ConstructWithMaterial(source);
    return material;
}

Shader* Material::get_shader()
{
    static InternalCallSlot<ScriptingObjectPtr(ScriptingObjectPtr)> s_Native;
    return static_cast<Shader*>(s_Native.Get("KemraEngine.Material::get_shader()")(this));
}

void Material::set_shader(Shader* value)
{
    static InternalCallSlot<void(ScriptingObjectPtr, ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.Material::set_shader(KemraEngine.Shader)")(this, value);
}

Texture* Material::GetTexture(String* propertyName)
{
    static InternalCallSlot<ScriptingObjectPtr(ScriptingObjectPtr, int32_t)> s_Native;
    return static_cast<Texture*>(
        s_Native.Get("KemraEngine.Material::GetTexture(System.Int32)")(this, PropertyID(propertyName)));
}

void Material::SetTexture(String* propertyName, Texture* texture)
{
    static InternalCallSlot<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.Material::SetTexture(System.Int32,KemraEngine.Texture)")(
        this, PropertyID(propertyName), texture);
}

Texture* Material::get_mainTexture()
{
    return GetTexture(MainTextureName());
}

void Material::set_mainTexture(Texture* value)
{
    SetTexture(MainTextureName(), value);
}

Vector4 Material::GetTextureScaleAndOffset(String* propertyName)
{
    static InternalCallSlot<void(ScriptingObjectPtr, ScriptingStringPtr, Vector4f*)> s_Native;
    Vector4 value{};
    s_Native.Get("KemraEngine.Material::Internal_GetTextureScaleAndOffset(System.String,KemraEngine.Vector4&)")(
        this, propertyName, reinterpret_cast<Vector4f*>(&value));
    return value;
}

void Material::SetTextureOffset(String* propertyName, Vector2 offset)
{
    static InternalCallSlot<void(ScriptingObjectPtr, ScriptingStringPtr, Vector2f*)> s_Native;
    s_Native.Get("KemraEngine.Material::INTERNAL_CALL_SetTextureOffset(KemraEngine.Material,System.String,"
                 "KemraEngine.Vector2&)")(this, propertyName, reinterpret_cast<Vector2f*>(&offset));
}

void Material::SetTextureScale(String* propertyName, Vector2 scale)
{
    static InternalCallSlot<void(ScriptingObjectPtr, ScriptingStringPtr, Vector2f*)> s_Native;
    s_Native.Get("KemraEngine.Material::INTERNAL_CALL_SetTextureScale(KemraEngine.Material,System.String,"
                 "KemraEngine.Vector2&)")(this, propertyName, reinterpret_cast<Vector2f*>(&scale));
}

Vector2 Material::get_mainTextureOffset()
{
    const Vector4 value = GetTextureScaleAndOffset(MainTextureName());
    return Vector2(value.z, value.w);
}

void Material::set_mainTextureOffset(Vector2 value)
{
    SetTextureOffset(MainTextureName(), value);
}

Vector2 Material::get_mainTextureScale()
{
    const Vector4 value = GetTextureScaleAndOffset(MainTextureName());
    return Vector2(value.x, value.y);
}

void Material::set_mainTextureScale(Vector2 value)
{
    SetTextureScale(MainTextureName(), value);
}

Color Material::GetColor(String* propertyName)
{
    static InternalCallSlot<void(ScriptingObjectPtr, int32_t, ColorRGBAf*)> s_Native;
    Color value{};
    s_Native.Get("KemraEngine.Material::INTERNAL_CALL_GetColor(KemraEngine.Material,System.Int32,"
                 "KemraEngine.Color&)")(this, PropertyID(propertyName), reinterpret_cast<ColorRGBAf*>(&value));
    return value;
}

void Material::SetColor(String* propertyName, Color color)
{
    static InternalCallSlot<void(ScriptingObjectPtr, int32_t, ColorRGBAf*)> s_Native;
    s_Native.Get("KemraEngine.Material::INTERNAL_CALL_SetColor(KemraEngine.Material,System.Int32,"
                 "KemraEngine.Color&)")(this, PropertyID(propertyName), reinterpret_cast<ColorRGBAf*>(&color));
}

Vector4 Material::GetVector(String* propertyName)
{
    const Color c = GetColor(propertyName);
    return Vector4(c.r, c.g, c.b, c.a);
}

void Material::SetVector(String* propertyName, Vector4 value)
{
    SetColor(propertyName, Color{value.x, value.y, value.z, value.w});
}

void Material::SetFloat(String* propertyName, float value)
{
    static InternalCallSlot<void(ScriptingObjectPtr, int32_t, float)> s_Native;
    s_Native.Get("KemraEngine.Material::SetFloat(System.Int32,System.Single)")(this, PropertyID(propertyName), value);
}

float Material::GetFloat(String* propertyName)
{
    static InternalCallSlot<float(ScriptingObjectPtr, int32_t)> s_Native;
    return s_Native.Get("KemraEngine.Material::GetFloat(System.Int32)")(this, PropertyID(propertyName));
}

bool Material::HasProperty(String* propertyName)
{
    static InternalCallSlot<bool(ScriptingObjectPtr, int32_t)> s_Native;
    return s_Native.Get("KemraEngine.Material::HasProperty(System.Int32)")(this, PropertyID(propertyName));
}

int32_t Material::get_passCount()
{
    static InternalCallSlot<int32_t(ScriptingObjectPtr)> s_Native;
    return s_Native.Get("KemraEngine.Material::get_passCount()")(this);
}

// ---- Mesh ----

void Mesh::Construct()
{
    static InternalCallSlot<void(ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.Mesh::Internal_Create(KemraEngine.Mesh)")(this);
}

Mesh* Mesh::New()
{
    Mesh* mesh = NewOf<Mesh>();
    mesh->Construct();
    return mesh;
}

void Mesh::Clear(bool keepVertexLayout)
{
    static InternalCallSlot<void(ScriptingObjectPtr, bool)> s_Native;
    s_Native.Get("KemraEngine.Mesh::Clear(System.Boolean)")(this, keepVertexLayout);
}

int32_t Mesh::get_vertexCount()
{
    static InternalCallSlot<int32_t(ScriptingObjectPtr)> s_Native;
    return s_Native.Get("KemraEngine.Mesh::get_vertexCount()")(this);
}

void Mesh::RecalculateBounds()
{
    static InternalCallSlot<void(ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.Mesh::RecalculateBounds()")(this);
}

#define MESH_STREAM(member, scriptType)                                                   \
    void Mesh::member(Array* values)                                                      \
    {                                                                                     \
        static InternalCallSlot<void(ScriptingObjectPtr, ScriptingArrayPtr)> s_Native;    \
        s_Native.Get("KemraEngine.Mesh::" #member "(" scriptType "[])")(this, values);    \
    }
MESH_STREAM(set_vertices, "KemraEngine.Vector3")
MESH_STREAM(set_normals, "KemraEngine.Vector3")
MESH_STREAM(set_tangents, "KemraEngine.Vector4")
MESH_STREAM(set_uv, "KemraEngine.Vector2")
MESH_STREAM(set_colors, "KemraEngine.Color")
MESH_STREAM(set_triangles, "System.Int32")
#undef MESH_STREAM

// ---- MeshFilter, Renderer ----

Mesh* MeshFilter::get_mesh()
{
    static InternalCallSlot<ScriptingObjectPtr(ScriptingObjectPtr)> s_Native;
    return static_cast<Mesh*>(s_Native.Get("KemraEngine.MeshFilter::get_mesh()")(this));
}

void MeshFilter::set_mesh(Mesh* value)
{
    static InternalCallSlot<void(ScriptingObjectPtr, ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.MeshFilter::set_mesh(KemraEngine.Mesh)")(this, value);
}

bool Renderer::get_enabled()
{
    static InternalCallSlot<bool(ScriptingObjectPtr)> s_Native;
    return s_Native.Get("KemraEngine.Renderer::get_enabled()")(this);
}

void Renderer::set_enabled(bool value)
{
    static InternalCallSlot<void(ScriptingObjectPtr, bool)> s_Native;
    s_Native.Get("KemraEngine.Renderer::set_enabled(System.Boolean)")(this, value);
}

Material* Renderer::get_sharedMaterial()
{
    static InternalCallSlot<ScriptingObjectPtr(ScriptingObjectPtr)> s_Native;
    return static_cast<Material*>(s_Native.Get("KemraEngine.Renderer::get_sharedMaterial()")(this));
}

void Renderer::set_sharedMaterial(Material* value)
{
    static InternalCallSlot<void(ScriptingObjectPtr, ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.Renderer::set_sharedMaterial(KemraEngine.Material)")(this, value);
}

Material* Renderer::get_material()
{
    static InternalCallSlot<ScriptingObjectPtr(ScriptingObjectPtr)> s_Native;
    return static_cast<Material*>(s_Native.Get("KemraEngine.Renderer::get_material()")(this));
}

void Renderer::set_material(Material* value)
{
    static InternalCallSlot<void(ScriptingObjectPtr, ScriptingObjectPtr)> s_Native;
    s_Native.Get("KemraEngine.Renderer::set_material(KemraEngine.Material)")(this, value);
}

Array* Renderer::get_sharedMaterials()
{
    static InternalCallSlot<ScriptingArrayPtr(ScriptingObjectPtr)> s_Native;
    return s_Native.Get("KemraEngine.Renderer::get_sharedMaterials()")(this);
}

void Renderer::set_sharedMaterials(Array* values)
{
    static InternalCallSlot<void(ScriptingObjectPtr, ScriptingArrayPtr)> s_Native;
    s_Native.Get("KemraEngine.Renderer::set_sharedMaterials(KemraEngine.Material[])")(this, values);
}

Array* Renderer::get_materials()
{
    static InternalCallSlot<ScriptingArrayPtr(ScriptingObjectPtr)> s_Native;
    return s_Native.Get("KemraEngine.Renderer::get_materials()")(this);
}

Bounds Renderer::get_bounds()
{
    static InternalCallSlot<void(ScriptingObjectPtr, AABB*)> s_Native;
    Bounds value{};
    s_Native.Get("KemraEngine.Renderer::INTERNAL_get_bounds(KemraEngine.Bounds&)")(this, reinterpret_cast<AABB*>(&value));
    return value;
}

Color Material::get_color()
{
    return GetColor(covane::StringNew("_Color"));
}

void Material::set_color(Color value)
{
    SetColor(covane::StringNew("_Color"), value);
}

namespace
{
constexpr uint32_t kPublic = kMethodPublic;
constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;

constexpr MethodDef kTextureMethods[] = {
    COVANE_METHOD(Texture, get_width, kPublic),
    COVANE_METHOD(Texture, get_height, kPublic),
    COVANE_METHOD(Texture, Internal_GetWidth, kMethodPrivate | kMethodStatic),
    COVANE_METHOD(Texture, Internal_GetHeight, kMethodPrivate | kMethodStatic),
};
KEMRA_ENGINE_CLASS(Texture, WithMethods(DeclareEngineClass("KemraEngine", "Texture", "KemraEngine.Object", kTypePublic,
    sizeof(Texture)), kTextureMethods))
KEMRA_ENGINE_CLASS(Texture2D, DeclareEngineClass("KemraEngine", "Texture2D", "KemraEngine.Texture",
    kTypePublic | kTypeSealed, sizeof(Texture2D)))

constexpr MethodDef kShaderMethods[] = {
    COVANE_METHOD(Shader, Find, kStatic),
    COVANE_METHOD(Shader, PropertyToID, kStatic),
    COVANE_METHOD(Shader, get_isSupported, kPublic),
};
KEMRA_ENGINE_CLASS(Shader, WithMethods(DeclareEngineClass("KemraEngine", "Shader", "KemraEngine.Object",
    kTypePublic | kTypeSealed, sizeof(Shader)), kShaderMethods))

constexpr MethodDef kMaterialMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &Material::ConstructWithShader, kPublic),
    COVANE_METHOD_NAMED(".ctor", &Material::ConstructWithMaterial, kPublic),
    COVANE_METHOD(Material, get_shader, kPublic),
    COVANE_METHOD(Material, set_shader, kPublic),
    COVANE_METHOD(Material, get_mainTexture, kPublic),
    COVANE_METHOD(Material, set_mainTexture, kPublic),
    COVANE_METHOD(Material, get_mainTextureOffset, kPublic),
    COVANE_METHOD(Material, set_mainTextureOffset, kPublic),
    COVANE_METHOD(Material, get_mainTextureScale, kPublic),
    COVANE_METHOD(Material, set_mainTextureScale, kPublic),
    COVANE_METHOD(Material, SetTextureOffset, kPublic),
    COVANE_METHOD(Material, SetTextureScale, kPublic),
    COVANE_METHOD(Material, GetTexture, kPublic),
    COVANE_METHOD(Material, SetTexture, kPublic),
    COVANE_METHOD(Material, GetColor, kPublic),
    COVANE_METHOD(Material, SetColor, kPublic),
    COVANE_METHOD(Material, GetVector, kPublic),
    COVANE_METHOD(Material, SetVector, kPublic),
    COVANE_METHOD(Material, GetFloat, kPublic),
    COVANE_METHOD(Material, SetFloat, kPublic),
    COVANE_METHOD(Material, HasProperty, kPublic),
    COVANE_METHOD(Material, get_passCount, kPublic),
    COVANE_METHOD(Material, get_color, kPublic),
    COVANE_METHOD(Material, set_color, kPublic),
};
KEMRA_ENGINE_CLASS(Material, WithMethods(DeclareEngineClass("KemraEngine", "Material", "KemraEngine.Object",
    kTypePublic, sizeof(Material)), kMaterialMethods))

constexpr MethodDef kMeshMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &Mesh::Construct, kPublic),
    COVANE_METHOD(Mesh, Clear, kPublic),
    COVANE_METHOD_NAMED("Clear", &Mesh::ClearAll, kPublic),
    COVANE_METHOD(Mesh, get_vertexCount, kPublic),
    COVANE_METHOD(Mesh, RecalculateBounds, kPublic),
    COVANE_METHOD(Mesh, set_vertices, kPublic),
    COVANE_METHOD(Mesh, set_normals, kPublic),
    COVANE_METHOD(Mesh, set_tangents, kPublic),
    COVANE_METHOD(Mesh, set_uv, kPublic),
    COVANE_METHOD(Mesh, set_colors, kPublic),
    COVANE_METHOD(Mesh, set_triangles, kPublic),
};
KEMRA_ENGINE_CLASS(Mesh, WithMethods(DeclareEngineClass("KemraEngine", "Mesh", "KemraEngine.Object",
    kTypePublic | kTypeSealed, sizeof(Mesh)), kMeshMethods))

constexpr MethodDef kMeshFilterMethods[] = {
    COVANE_METHOD(MeshFilter, get_mesh, kPublic),
    COVANE_METHOD(MeshFilter, set_mesh, kPublic),
};
KEMRA_ENGINE_CLASS(MeshFilter, WithMethods(DeclareEngineClass("KemraEngine", "MeshFilter", "KemraEngine.Component",
    kTypePublic | kTypeSealed, sizeof(MeshFilter)), kMeshFilterMethods))

constexpr MethodDef kRendererMethods[] = {
    COVANE_METHOD(Renderer, get_enabled, kPublic),
    COVANE_METHOD(Renderer, set_enabled, kPublic),
    COVANE_METHOD(Renderer, get_sharedMaterial, kPublic),
    COVANE_METHOD(Renderer, set_sharedMaterial, kPublic),
    COVANE_METHOD(Renderer, get_material, kPublic),
    COVANE_METHOD(Renderer, set_material, kPublic),
    COVANE_METHOD(Renderer, get_sharedMaterials, kPublic),
    COVANE_METHOD(Renderer, set_sharedMaterials, kPublic),
    COVANE_METHOD(Renderer, get_materials, kPublic),
    COVANE_METHOD(Renderer, get_bounds, kPublic),
};
KEMRA_ENGINE_CLASS(Renderer, WithMethods(DeclareEngineClass("KemraEngine", "Renderer", "KemraEngine.Component",
    kTypePublic, sizeof(Renderer)), kRendererMethods))
KEMRA_ENGINE_CLASS(MeshRenderer, DeclareEngineClass("KemraEngine", "MeshRenderer", "KemraEngine.Renderer",
    kTypePublic, sizeof(MeshRenderer)))
}
}
