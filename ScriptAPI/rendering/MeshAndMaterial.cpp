/*
 * Carries script calls on shaders, materials, meshes, renderers, fog and lights to the engine's
 * natives, and declares those classes to the script runtime. Material accessors that take a
 * property name turn it into an integer id and continue in the ByID form, except for texture scale
 * and offset, which send the name itself. Structs cross by address: a public method takes or
 * returns a value, and an internal one beneath it hands the engine a pointer recast to the
 * engine's own type. The tables at the end bind the methods to the names scripts call them by.
 */
#include "ScriptAPI/rendering/MeshAndMaterial.h"

#include "Platform/ScriptRuntime/GCHandle.h"
#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/EngineAssembly.h"

namespace KemraEngine
{
using namespace covane;

// These types are handed over by recasting their addresses, so a size mismatch would let the
// engine read or write past the script's struct. The check compares sizes alone; the members must
// also stay in the same order.
static_assert(sizeof(Vector2) == sizeof(Vector2f) && sizeof(Vector4) == sizeof(Vector4f) &&
        sizeof(Color) == sizeof(ColorRGBAf),
    "the script value types are the engine's own layouts");

namespace
{
// Common first step of the accessors that take a name. Code that runs often can look the id up
// once through Shader::PropertyToID and use the ByID forms, which skip this step.
int32_t PropertyID(String* name)
{
    return Shader::PropertyToID(name);
}

// Made on the first call and returned from then on, so the main texture accessors share one string
// instead of building one each time.
String* MainTextureName()
{
    static String* name = nullptr;
    if (name == nullptr)
    {
        name = StringNew("_MainTex");
        // The handle keeps the collector from freeing a string that only the static pointer refers
        // to. Nothing here releases the handle, so the string stays for good.
        GCHandleNew(name);
    }
    return name;
}
}

// ---- Shader ----

Shader* Shader::Find(String* name)
{
    // The string identifies the engine method by class, name and script parameter types; the
    // second argument is the C++ signature it is called through. Both describe the same call and
    // have to be changed together. A static method such as this one sends no object, while an
    // instance method sends this as its first argument.
    return static_cast<Shader*>(KEMRA_INTERNAL_CALL("KemraEngine.Shader::Find(System.String)",
        ScriptingObjectPtr(ScriptingStringPtr))(name));
}

int32_t Shader::PropertyToID(String* name)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Shader::PropertyToID(System.String)", int32_t(ScriptingStringPtr))(name);
}

bool Shader::get_isSupported()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Shader::get_isSupported()", bool(ScriptingObjectPtr))(this);
}

// No shader is passed along, so the limit is a global one and not a setting of a single shader.
void Shader::set_globalMaximumLOD(int32_t lod)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Shader::set_globalMaximumLOD(System.Int32)", void(int32_t))(lod);
}

// ---- Material ----

void Material::Internal_CreateWithShader(Material* self, Shader* shader)
{
    // The engine creates the native material for self. Until this or one of the other two creators
    // has run, the script object has no material behind it, so the accessors must not be used
    // before.
    KEMRA_INTERNAL_CALL("KemraEngine.Material::Internal_CreateWithShader(KemraEngine.Material,KemraEngine.Shader)",
        void(ScriptingObjectPtr, ScriptingObjectPtr))(self, shader);
}

void Material::Internal_CreateWithMaterial(Material* self, Material* source)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Material::Internal_CreateWithMaterial(KemraEngine.Material,KemraEngine.Material)",
        void(ScriptingObjectPtr, ScriptingObjectPtr))(
        self, source);
}

void Material::Internal_CreateWithString(Material* self, String* contents)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Material::Internal_CreateWithString(KemraEngine.Material,System.String)",
        void(ScriptingObjectPtr, ScriptingStringPtr))(self, contents);
}

// The three Construct methods are the bodies of the script constructors. All are registered as
// .ctor, so scripts pick one by the type of the argument.
void Material::ConstructWithShader(Shader* shader)
{
    Internal_CreateWithShader(this, shader);
}

void Material::ConstructWithMaterial(Material* source)
{
    Internal_CreateWithMaterial(this, source);
}

void Material::ConstructWithString(String* contents)
{
    Internal_CreateWithString(this, contents);
}

// Does in C++ what new does in a script: NewOf makes the object, and the explicit constructor call
// then gives it its native material. Without the second step the caller would get an object with
// nothing behind it.
Material* Material::New(Shader* shader)
{
    Material* material = NewOf<Material>();
    material->ConstructWithShader(shader);
    return material;
}

// Copying is the engine's work; this side only passes the source along and copies no properties
// itself.
Material* Material::NewCopy(Material* source)
{
    Material* material = NewOf<Material>();
    material->ConstructWithMaterial(source);
    return material;
}

Shader* Material::get_shader()
{
    return static_cast<Shader*>(KEMRA_INTERNAL_CALL("KemraEngine.Material::get_shader()",
        ScriptingObjectPtr(ScriptingObjectPtr))(this));
}

void Material::set_shader(Shader* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Material::set_shader(KemraEngine.Shader)",
        void(ScriptingObjectPtr, ScriptingObjectPtr))(this, value);
}

// The ByID suffix exists only in C++, to keep the two forms apart; scripts see both as overloads
// of GetTexture, which is why the call string lacks the suffix. The cast is not checked at run
// time and relies on the engine returning a Texture.
Texture* Material::GetTextureByID(int32_t nameID)
{
    return static_cast<Texture*>(KEMRA_INTERNAL_CALL("KemraEngine.Material::GetTexture(System.Int32)",
        ScriptingObjectPtr(ScriptingObjectPtr, int32_t))(this, nameID));
}

Texture* Material::GetTexture(String* propertyName)
{
    return GetTextureByID(PropertyID(propertyName));
}

void Material::SetTextureByID(int32_t nameID, Texture* texture)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Material::SetTexture(System.Int32,KemraEngine.Texture)",
        void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr))(this, nameID, texture);
}

void Material::SetTexture(String* propertyName, Texture* texture)
{
    SetTextureByID(PropertyID(propertyName), texture);
}

// Shorthand for GetTexture with _MainTex, so it does not reach a texture that a shader declares
// under another name.
Texture* Material::get_mainTexture()
{
    return GetTexture(MainTextureName());
}

void Material::set_mainTexture(Texture* value)
{
    SetTexture(MainTextureName(), value);
}

// Sends the property name itself and not an id, as the offset and scale setters do. The engine
// packs both settings into one vector: scale in x and y, offset in z and w.
void Material::Internal_GetTextureScaleAndOffset(Material* self, String* propertyName, Vector4* output)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Material::Internal_GetTextureScaleAndOffset(KemraEngine.Material,System.String,"
                 "KemraEngine.Vector4&)",
        void(ScriptingObjectPtr, ScriptingStringPtr, Vector4f*))(self, propertyName, reinterpret_cast<Vector4f*>(output));
}

// One call fetches both pairs and the getters each pick their half. For a texture tiled 2 by 3 and
// shifted by 0.5 and 0.25 the result is (2, 3, 0.5, 0.25): the scale getter returns (2, 3), the
// offset getters (0.5, 0.25). It is not in the method table, so it serves as a C++ helper behind
// those getters.
Vector4 Material::GetTextureScaleAndOffset(String* propertyName)
{
    Vector4 value{};
    Internal_GetTextureScaleAndOffset(this, propertyName, &value);
    return value;
}

// The offset is the second pair; x and y would give the scale.
Vector2 Material::GetTextureOffset(String* propertyName)
{
    const Vector4 value = GetTextureScaleAndOffset(propertyName);
    return Vector2(value.z, value.w);
}

void Material::INTERNAL_CALL_SetTextureOffset(Material* self, String* propertyName, Vector2* offset)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Material::INTERNAL_CALL_SetTextureOffset(KemraEngine.Material,System.String,"
                 "KemraEngine.Vector2&)",
        void(ScriptingObjectPtr, ScriptingStringPtr, Vector2f*))(self, propertyName, reinterpret_cast<Vector2f*>(offset));
}

void Material::INTERNAL_CALL_SetTextureScale(Material* self, String* propertyName, Vector2* scale)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Material::INTERNAL_CALL_SetTextureScale(KemraEngine.Material,System.String,"
                 "KemraEngine.Vector2&)",
        void(ScriptingObjectPtr, ScriptingStringPtr, Vector2f*))(self, propertyName, reinterpret_cast<Vector2f*>(scale));
}

// The parameter is this call's own copy, and its address is good only until the native returns.
// Scale has a native of its own, so changing both takes two calls.
void Material::SetTextureOffset(String* propertyName, Vector2 offset)
{
    INTERNAL_CALL_SetTextureOffset(this, propertyName, &offset);
}

void Material::SetTextureScale(String* propertyName, Vector2 scale)
{
    INTERNAL_CALL_SetTextureScale(this, propertyName, &scale);
}

// Unpacks the vector itself instead of calling GetTextureOffset, so the two have to go on picking
// the same components.
Vector2 Material::get_mainTextureOffset()
{
    const Vector4 value = GetTextureScaleAndOffset(MainTextureName());
    return Vector2(value.z, value.w);
}

void Material::set_mainTextureOffset(Vector2 value)
{
    SetTextureOffset(MainTextureName(), value);
}

// Takes the first pair, where the offset getter takes the second.
Vector2 Material::get_mainTextureScale()
{
    const Vector4 value = GetTextureScaleAndOffset(MainTextureName());
    return Vector2(value.x, value.y);
}

void Material::set_mainTextureScale(Vector2 value)
{
    SetTextureScale(MainTextureName(), value);
}

// Here the pointer is an output that the engine fills, while in INTERNAL_CALL_SetColor it is an
// input. The recast is needed because Color and ColorRGBAf are unrelated types to the compiler,
// and it depends on the size check near the top.
void Material::INTERNAL_CALL_GetColor(Material* self, int32_t nameID, Color* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Material::INTERNAL_CALL_GetColor(KemraEngine.Material,System.Int32,KemraEngine.Color&)",
        void(ScriptingObjectPtr, int32_t, ColorRGBAf*))(
        self, nameID, reinterpret_cast<ColorRGBAf*>(value));
}

// The result is a copy: changing it leaves the material as it was until it is passed to
// SetColorByID.
Color Material::GetColorByID(int32_t nameID)
{
    Color value{};
    INTERNAL_CALL_GetColor(this, nameID, &value);
    return value;
}

Color Material::GetColor(String* propertyName)
{
    return GetColorByID(PropertyID(propertyName));
}

void Material::INTERNAL_CALL_SetColor(Material* self, int32_t nameID, Color* color)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Material::INTERNAL_CALL_SetColor(KemraEngine.Material,System.Int32,KemraEngine.Color&)",
        void(ScriptingObjectPtr, int32_t, ColorRGBAf*))(
        self, nameID, reinterpret_cast<ColorRGBAf*>(color));
}

// The address given to the engine is that of the parameter, so the caller's own struct is never
// exposed.
void Material::SetColorByID(int32_t nameID, Color color)
{
    INTERNAL_CALL_SetColor(this, nameID, &color);
}

void Material::SetColor(String* propertyName, Color color)
{
    SetColorByID(PropertyID(propertyName), color);
}

// Matrix4x4 has to keep the size and element order of Matrix4x4f, because the engine reads the
// elements straight through the recast pointer. Reordering them on the script side would scramble
// the matrix without a compile error.
void Material::INTERNAL_CALL_SetMatrix(Material* self, int32_t nameID, Matrix4x4* matrix)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Material::INTERNAL_CALL_SetMatrix(KemraEngine.Material,System.Int32,"
                 "KemraEngine.Matrix4x4&)",
        void(ScriptingObjectPtr, int32_t, Matrix4x4f*))(self, nameID, reinterpret_cast<Matrix4x4f*>(matrix));
}

void Material::SetMatrixByID(int32_t nameID, Matrix4x4 matrix)
{
    INTERNAL_CALL_SetMatrix(this, nameID, &matrix);
}

void Material::SetMatrix(String* propertyName, Matrix4x4 matrix)
{
    SetMatrixByID(PropertyID(propertyName), matrix);
}

// Vectors travel as colours, x as r, y as g, z as b and w as a. A vector (10, 20, 0, 1) given to
// SetVector reaches SetColor as r 10, g 20, b 0, a 1; this side does not clamp it to the usual
// colour range.
Vector4 Material::GetVector(String* propertyName)
{
    const Color c = GetColor(propertyName);
    return Vector4(c.r, c.g, c.b, c.a);
}

// Goes through the same native as SetColor, so a vector and a colour set under one name replace
// each other.
void Material::SetVector(String* propertyName, Vector4 value)
{
    SetColor(propertyName, Color{value.x, value.y, value.z, value.w});
}

void Material::SetFloatByID(int32_t nameID, float value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Material::SetFloat(System.Int32,System.Single)",
        void(ScriptingObjectPtr, int32_t, float))(this, nameID, value);
}

void Material::SetFloat(String* propertyName, float value)
{
    SetFloatByID(PropertyID(propertyName), value);
}

float Material::GetFloatByID(int32_t nameID)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Material::GetFloat(System.Int32)",
        float(ScriptingObjectPtr, int32_t))(this, nameID);
}

float Material::GetFloat(String* propertyName)
{
    return GetFloatByID(PropertyID(propertyName));
}

// Lets a caller find out whether a property exists before using a getter or setter, since those do
// not ask first.
bool Material::HasPropertyByID(int32_t nameID)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Material::HasProperty(System.Int32)",
        bool(ScriptingObjectPtr, int32_t))(this, nameID);
}

bool Material::HasProperty(String* propertyName)
{
    return HasPropertyByID(PropertyID(propertyName));
}

int32_t Material::get_passCount()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Material::get_passCount()", int32_t(ScriptingObjectPtr))(this);
}

// Has to come before Graphics.DrawMeshNow, which draws with the pass last set up here. The index
// is not compared with get_passCount on this side, and the engine's answer is returned for the
// caller to act on.
bool Material::SetPass(int32_t pass)
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Material::SetPass(System.Int32)",
        bool(ScriptingObjectPtr, int32_t))(this, pass);
}

// ---- Mesh ----

void Mesh::Internal_Create(Mesh* self)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Mesh::Internal_Create(KemraEngine.Mesh)", void(ScriptingObjectPtr))(self);
}

void Mesh::Construct()
{
    Internal_Create(this);
}

// The order is that of Material::New: first the script object, then the native mesh that later
// calls work on.
Mesh* Mesh::New()
{
    Mesh* mesh = NewOf<Mesh>();
    mesh->Construct();
    return mesh;
}

// Scripts can also call Clear in a second form, registered in the mesh table from ClearAll.
void Mesh::Clear(bool keepVertexLayout)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Mesh::Clear(System.Boolean)",
        void(ScriptingObjectPtr, bool))(this, keepVertexLayout);
}

int32_t Mesh::get_vertexCount()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Mesh::get_vertexCount()", int32_t(ScriptingObjectPtr))(this);
}

// The stream setters below do not make this call themselves; a caller that wants the bounds worked
// out by this native has to ask for it.
void Mesh::RecalculateBounds()
{
    KEMRA_INTERNAL_CALL("KemraEngine.Mesh::RecalculateBounds()", void(ScriptingObjectPtr))(this);
}

// Writes one array setter. The # operator turns the C++ name into text, and the adjoining literals
// join into one call string: set_uv with KemraEngine.Vector2 gives
// KemraEngine.Mesh::set_uv(KemraEngine.Vector2[]). The member name must therefore equal the
// engine's name exactly.
#define MESH_STREAM(member, scriptType)                                                   \
    void Mesh::member(Array* values)                                                      \
    {                                                                                     \
        KEMRA_INTERNAL_CALL("KemraEngine.Mesh::" #member "(" scriptType "[])",            \
            void(ScriptingObjectPtr, ScriptingArrayPtr))(this, values);                   \
    }
// The second argument is the element type alone, as the macro adds the brackets. It states what
// the array must hold, which the C++ parameter type does not show: Vector4 elements for tangents,
// but Int32 for triangles.
MESH_STREAM(set_vertices, "KemraEngine.Vector3")
MESH_STREAM(set_normals, "KemraEngine.Vector3")
MESH_STREAM(set_tangents, "KemraEngine.Vector4")
MESH_STREAM(set_uv, "KemraEngine.Vector2")
MESH_STREAM(set_uv2, "KemraEngine.Vector2")
MESH_STREAM(set_colors, "KemraEngine.Color")
MESH_STREAM(set_triangles, "System.Int32")
#undef MESH_STREAM

// ---- MeshFilter, Renderer ----

Mesh* MeshFilter::get_mesh()
{
    // The script side keeps no mesh pointer of its own; each read asks the engine.
    return static_cast<Mesh*>(KEMRA_INTERNAL_CALL("KemraEngine.MeshFilter::get_mesh()",
        ScriptingObjectPtr(ScriptingObjectPtr))(this));
}

void MeshFilter::set_mesh(Mesh* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.MeshFilter::set_mesh(KemraEngine.Mesh)",
        void(ScriptingObjectPtr, ScriptingObjectPtr))(this, value);
}

bool Renderer::get_enabled()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Renderer::get_enabled()", bool(ScriptingObjectPtr))(this);
}

void Renderer::set_enabled(bool value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Renderer::set_enabled(System.Boolean)",
        void(ScriptingObjectPtr, bool))(this, value);
}

// The shared and the plain material accessors call different engine methods, so one pair cannot
// stand in for the other although the code differs only in the name.
Material* Renderer::get_sharedMaterial()
{
    return static_cast<Material*>(KEMRA_INTERNAL_CALL("KemraEngine.Renderer::get_sharedMaterial()",
        ScriptingObjectPtr(ScriptingObjectPtr))(this));
}

void Renderer::set_sharedMaterial(Material* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Renderer::set_sharedMaterial(KemraEngine.Material)",
        void(ScriptingObjectPtr, ScriptingObjectPtr))(this, value);
}

Material* Renderer::get_material()
{
    return static_cast<Material*>(KEMRA_INTERNAL_CALL("KemraEngine.Renderer::get_material()",
        ScriptingObjectPtr(ScriptingObjectPtr))(this));
}

void Renderer::set_material(Material* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Renderer::set_material(KemraEngine.Material)",
        void(ScriptingObjectPtr, ScriptingObjectPtr))(this, value);
}

// The elements are Material objects, as the setter's call string spells out. In the method table
// the shared list has a getter and a setter, while get_materials has a getter alone.
Array* Renderer::get_sharedMaterials()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Renderer::get_sharedMaterials()",
        ScriptingArrayPtr(ScriptingObjectPtr))(this);
}

void Renderer::set_sharedMaterials(Array* values)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Renderer::set_sharedMaterials(KemraEngine.Material[])",
        void(ScriptingObjectPtr, ScriptingArrayPtr))(this, values);
}

Array* Renderer::get_materials()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Renderer::get_materials()", ScriptingArrayPtr(ScriptingObjectPtr))(this);
}

// An instance method, unlike the INTERNAL_CALL_ ones, so the object comes from this and not from a
// self argument. Bounds has to match AABB in layout, because the engine writes its box straight
// into the script's struct.
void Renderer::INTERNAL_get_bounds(Bounds* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Renderer::INTERNAL_get_bounds(KemraEngine.Bounds&)",
        void(ScriptingObjectPtr, AABB*))(this, reinterpret_cast<AABB*>(value));
}

// The box is a snapshot taken at the call and does not follow later changes to the renderer.
Bounds Renderer::get_bounds()
{
    Bounds value{};
    INTERNAL_get_bounds(&value);
    return value;
}

// Shorthand for the property _Color. The name is built on each call and GetColor then turns it
// into an id, so frequent reads do less work with GetColorByID and a stored id.
Color Material::get_color()
{
    return GetColor(covane::StringNew("_Color"));
}

void Material::set_color(Color value)
{
    SetColor(covane::StringNew("_Color"), value);
}

// ---- RenderSettings, Light ----

void RenderSettings::INTERNAL_get_fogColor(Color* value)
{
    // Fog settings have no instance, so the pointer to the colour is the only argument.
    KEMRA_INTERNAL_CALL("KemraEngine.RenderSettings::INTERNAL_get_fogColor(KemraEngine.Color&)", void(ColorRGBAf*))(
        reinterpret_cast<ColorRGBAf*>(value));
}

void RenderSettings::INTERNAL_set_fogColor(Color* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.RenderSettings::INTERNAL_set_fogColor(KemraEngine.Color&)", void(ColorRGBAf*))(
        reinterpret_cast<ColorRGBAf*>(value));
}

Color RenderSettings::get_fogColor()
{
    Color value{};
    INTERNAL_get_fogColor(&value);
    return value;
}

void RenderSettings::set_fogColor(Color value)
{
    INTERNAL_set_fogColor(&value);
}

// Writes a getter and setter pair for one float. For fogDensity the call strings end in
// get_fogDensity() and set_fogDensity(System.Single). The ## operator forms the C++ names and #
// the text, so both come from the same word and cannot drift apart.
#define FOG_PROPERTY(name)                                                                                   \
    float RenderSettings::get_##name()                                                                       \
    {                                                                                                        \
        return KEMRA_INTERNAL_CALL("KemraEngine.RenderSettings::get_" #name "()", float())();                \
    }                                                                                                        \
    void RenderSettings::set_##name(float value)                                                             \
    {                                                                                                        \
        KEMRA_INTERNAL_CALL("KemraEngine.RenderSettings::set_" #name "(System.Single)", void(float))(value); \
    }
// The fog colour is not written this way because a struct goes through a pointer, while a float is
// passed and returned directly. The start and end distances are set independently, with no
// ordering between them enforced here.
FOG_PROPERTY(fogDensity)
FOG_PROPERTY(fogStartDistance)
FOG_PROPERTY(fogEndDistance)
#undef FOG_PROPERTY

void Light::INTERNAL_get_color(Color* value)
{
    // Sends this along, unlike the fog colour natives, because the colour belongs to one light.
    KEMRA_INTERNAL_CALL("KemraEngine.Light::INTERNAL_get_color(KemraEngine.Color&)",
        void(ScriptingObjectPtr, ColorRGBAf*))(this, reinterpret_cast<ColorRGBAf*>(value));
}

void Light::INTERNAL_set_color(Color* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Light::INTERNAL_set_color(KemraEngine.Color&)",
        void(ScriptingObjectPtr, ColorRGBAf*))(this, reinterpret_cast<ColorRGBAf*>(value));
}

// Changing the returned colour does not change the light; the result has to go back through
// set_color.
Color Light::get_color()
{
    Color value{};
    INTERNAL_get_color(&value);
    return value;
}

void Light::set_color(Color value)
{
    INTERNAL_set_color(&value);
}

// The event crosses as a plain int32_t, but the call string must still name its script enum type,
// since that is part of the method's signature.
void Light::AddCommandBuffer(Rendering::LightEvent event, Rendering::CommandBuffer* buffer)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Light::AddCommandBuffer(KemraEngine.Rendering.LightEvent,"
                 "KemraEngine.Rendering.CommandBuffer)",
        void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr))(this, static_cast<int32_t>(event), buffer);
}

// A removal names one event, just as an addition does, so it has to be given the event the buffer
// was added under. RemoveAllCommandBuffers takes no event.
void Light::RemoveCommandBuffer(Rendering::LightEvent event, Rendering::CommandBuffer* buffer)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Light::RemoveCommandBuffer(KemraEngine.Rendering.LightEvent,"
                 "KemraEngine.Rendering.CommandBuffer)",
        void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr))(this, static_cast<int32_t>(event), buffer);
}

void Light::RemoveAllCommandBuffers()
{
    KEMRA_INTERNAL_CALL("KemraEngine.Light::RemoveAllCommandBuffers()", void(ScriptingObjectPtr))(this);
}

namespace
{
// The flags have to match how the C++ methods are declared. kStatic means public and static;
// kPrivateStatic marks internal entries, which on Material and Mesh take the object as an ordinary
// first argument.
constexpr uint32_t kPublic = kMethodPublic;
constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
constexpr uint32_t kPrivateStatic = kMethodPrivate | kMethodStatic;

// COVANE_METHOD takes the script name from the C++ name, so renaming a method also renames it for
// scripts. COVANE_METHOD_NAMED, used in the tables below, gives the script name separately.
constexpr MethodDef kShaderMethods[] = {
    COVANE_METHOD(Shader, Find, kStatic),
    COVANE_METHOD(Shader, PropertyToID, kStatic),
    COVANE_METHOD(Shader, get_isSupported, kPublic),
    COVANE_METHOD(Shader, set_globalMaximumLOD, kStatic),
};
// The instance size comes from sizeof and so follows the struct when a field is added. The base
// class is given as text, which the compiler cannot check.
KEMRA_ENGINE_CLASS(Shader, WithMethods(DeclareEngineClass("KemraEngine", "Shader", "KemraEngine.Object",
    kTypePublic | kTypeSealed, sizeof(Shader)), kShaderMethods))

constexpr MethodDef kMaterialMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &Material::ConstructWithShader, kPublic),
    COVANE_METHOD_NAMED(".ctor", &Material::ConstructWithMaterial, kPublic),
    COVANE_METHOD_NAMED(".ctor", &Material::ConstructWithString, kPublic),
    COVANE_METHOD(Material, Internal_CreateWithShader, kPrivateStatic),
    COVANE_METHOD(Material, Internal_CreateWithMaterial, kPrivateStatic),
    COVANE_METHOD(Material, Internal_CreateWithString, kPrivateStatic),
    COVANE_METHOD(Material, Internal_GetTextureScaleAndOffset, kPrivateStatic),
    COVANE_METHOD(Material, INTERNAL_CALL_SetTextureOffset, kPrivateStatic),
    COVANE_METHOD(Material, INTERNAL_CALL_SetTextureScale, kPrivateStatic),
    COVANE_METHOD(Material, INTERNAL_CALL_GetColor, kPrivateStatic),
    COVANE_METHOD(Material, INTERNAL_CALL_SetColor, kPrivateStatic),
    COVANE_METHOD(Material, INTERNAL_CALL_SetMatrix, kPrivateStatic),
    COVANE_METHOD(Material, GetTextureOffset, kPublic),
    COVANE_METHOD_NAMED("GetTexture", &Material::GetTextureByID, kPublic),
    COVANE_METHOD_NAMED("SetTexture", &Material::SetTextureByID, kPublic),
    COVANE_METHOD_NAMED("GetColor", &Material::GetColorByID, kPublic),
    COVANE_METHOD_NAMED("SetColor", &Material::SetColorByID, kPublic),
    COVANE_METHOD_NAMED("SetMatrix", &Material::SetMatrixByID, kPublic),
    COVANE_METHOD(Material, SetMatrix, kPublic),
    COVANE_METHOD_NAMED("SetFloat", &Material::SetFloatByID, kPublic),
    COVANE_METHOD_NAMED("GetFloat", &Material::GetFloatByID, kPublic),
    COVANE_METHOD_NAMED("HasProperty", &Material::HasPropertyByID, kPublic),
    COVANE_METHOD(Material, SetPass, kPublic),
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
// Entries that share a script name are overloads told apart by their parameters: GetTexture
// appears once for GetTextureByID, with an integer, and once for the form that takes a string.
// Unlike Shader and Mesh the class is not sealed, so others may derive from it.
KEMRA_ENGINE_CLASS(Material, WithMethods(DeclareEngineClass("KemraEngine", "Material", "KemraEngine.Object",
    kTypePublic, sizeof(Material)), kMaterialMethods))

constexpr MethodDef kMeshMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &Mesh::Construct, kPublic),
    COVANE_METHOD(Mesh, Internal_Create, kPrivateStatic),
    COVANE_METHOD(Mesh, Clear, kPublic),
    COVANE_METHOD_NAMED("Clear", &Mesh::ClearAll, kPublic),
    COVANE_METHOD(Mesh, get_vertexCount, kPublic),
    COVANE_METHOD(Mesh, RecalculateBounds, kPublic),
    COVANE_METHOD(Mesh, set_vertices, kPublic),
    COVANE_METHOD(Mesh, set_normals, kPublic),
    COVANE_METHOD(Mesh, set_tangents, kPublic),
    COVANE_METHOD(Mesh, set_uv, kPublic),
    COVANE_METHOD(Mesh, set_uv2, kPublic),
    COVANE_METHOD(Mesh, set_colors, kPublic),
    COVANE_METHOD(Mesh, set_triangles, kPublic),
};
// Clear is listed twice, once with the bool and once from ClearAll. The vertex streams and
// triangles have setters only, so scripts cannot read them back through this table.
KEMRA_ENGINE_CLASS(Mesh, WithMethods(DeclareEngineClass("KemraEngine", "Mesh", "KemraEngine.Object",
    kTypePublic | kTypeSealed, sizeof(Mesh)), kMeshMethods))

constexpr MethodDef kMeshFilterMethods[] = {
    COVANE_METHOD(MeshFilter, get_mesh, kPublic),
    COVANE_METHOD(MeshFilter, set_mesh, kPublic),
};
// The base is KemraEngine.Component, as it is for Renderer, and not KemraEngine.Object as it is
// for meshes and materials.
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
    COVANE_METHOD(Renderer, INTERNAL_get_bounds, kMethodPrivate),
};
// Must stay unsealed, because MeshRenderer, declared right after it, names it as its base.
// MeshRenderer has no table of its own and relies on the methods listed here. INTERNAL_get_bounds
// is private but not static, in line with its use of this.
KEMRA_ENGINE_CLASS(Renderer, WithMethods(DeclareEngineClass("KemraEngine", "Renderer", "KemraEngine.Component",
    kTypePublic, sizeof(Renderer)), kRendererMethods))
KEMRA_ENGINE_CLASS(MeshRenderer, DeclareEngineClass("KemraEngine", "MeshRenderer", "KemraEngine.Renderer",
    kTypePublic, sizeof(MeshRenderer)))

constexpr MethodDef kRenderSettingsMethods[] = {
    COVANE_METHOD(RenderSettings, get_fogColor, kStatic),
    COVANE_METHOD(RenderSettings, set_fogColor, kStatic),
    COVANE_METHOD(RenderSettings, INTERNAL_get_fogColor, kPrivateStatic),
    COVANE_METHOD(RenderSettings, INTERNAL_set_fogColor, kPrivateStatic),
    COVANE_METHOD(RenderSettings, get_fogDensity, kStatic),
    COVANE_METHOD(RenderSettings, set_fogDensity, kStatic),
    COVANE_METHOD(RenderSettings, get_fogStartDistance, kStatic),
    COVANE_METHOD(RenderSettings, set_fogStartDistance, kStatic),
    COVANE_METHOD(RenderSettings, get_fogEndDistance, kStatic),
    COVANE_METHOD(RenderSettings, set_fogEndDistance, kStatic),
};
// Every entry in the table is static, so scripts use the class without an instance.
KEMRA_ENGINE_CLASS(RenderSettings, WithMethods(DeclareEngineClass("KemraEngine", "RenderSettings", "KemraEngine.Object",
    kTypePublic | kTypeSealed, sizeof(RenderSettings)), kRenderSettingsMethods))

constexpr MethodDef kLightMethods[] = {
    COVANE_METHOD(Light, get_color, kPublic),
    COVANE_METHOD(Light, set_color, kPublic),
    COVANE_METHOD(Light, INTERNAL_get_color, kMethodPrivate),
    COVANE_METHOD(Light, INTERNAL_set_color, kMethodPrivate),
    COVANE_METHOD(Light, AddCommandBuffer, kPublic),
    COVANE_METHOD(Light, RemoveCommandBuffer, kPublic),
    COVANE_METHOD(Light, RemoveAllCommandBuffers, kPublic),
};
// The two INTERNAL_ colour entries are private instance methods, leaving get_color and set_color
// as the public way to the colour.
KEMRA_ENGINE_CLASS(Light, WithMethods(DeclareEngineClass("KemraEngine", "Light", "KemraEngine.Behaviour", kTypePublic,
    sizeof(Light)), kLightMethods))
}
}
