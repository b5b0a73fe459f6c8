/*
 * Passes script calls for drawing, GL state, gizmos and frustum tests to the engine's native
 * functions, each found by a key that spells out its full script signature. Matrices, colours,
 * vectors and bounds cross by address and are read there as the engine's own math types, without
 * conversion. What is decided on this side is small: null checks on the material, the tap offsets
 * and the camera, and the allocation of the array that receives the frustum planes. The tables at
 * the end register the methods, with the by-address INTERNAL_ forms private.
 */
#include "ScriptAPI/rendering/Graphics.h"

#include "Platform/ScriptRuntime/ScriptException.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/rendering/Camera.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"
#include "ScriptAPI/rendering/Textures.h"

namespace KemraEngine
{
using namespace covane;

// Only sizes are compared here. A change to the order of the fields in one of these types has to
// be matched in its counterpart by hand.
static_assert(sizeof(Bounds) == sizeof(AABB) && sizeof(Color) == sizeof(ColorRGBAf) &&
        sizeof(Vector3) == sizeof(Vector3f) && sizeof(Matrix4x4) == sizeof(Matrix4x4f),
    "the natives read the script values in place");

namespace
{
// Changes the type of the pointer and nothing else: no copy is made, and null stays null. Use it
// only for the pairs whose sizes are asserted above.
template<class Native, class Value>
Native* As(Value* value)
{
    return reinterpret_cast<Native*>(value);
}

Class* PlaneClass()
{
    // Looked up on first use and kept, so later calls skip the search by name.
    static Class* klass = ClassFromFullName("KemraEngine.Plane");
    return klass;
}
}

// Yields something callable, so the native's arguments follow in a second pair of parentheses. The
// signature and the key describe the same function and must be changed together: a pointer to a
// value in the signature appears in the key as a type ending in "&". The macro takes the signature
// first, the reverse of KEMRA_INTERNAL_CALL.
#define FORWARD(Signature, key) \
    KEMRA_INTERNAL_CALL(key, Signature)

void Graphics::Internal_DrawMeshNow2(Mesh* mesh, Matrix4x4 matrix, int32_t materialIndex)
{
    // `matrix` is this call's own copy, so its address is good only until the function returns.
    INTERNAL_CALL_Internal_DrawMeshNow2(mesh, &matrix, materialIndex);
}

void Graphics::INTERNAL_CALL_Internal_DrawMeshNow2(Mesh* mesh, Matrix4x4* matrix, int32_t materialIndex)
{
    FORWARD(void(ScriptingObjectPtr, Matrix4x4f*, int32_t),
        "KemraEngine.Graphics::INTERNAL_CALL_Internal_DrawMeshNow2(KemraEngine.Mesh,KemraEngine.Matrix4x4&,System.Int32)")(
        mesh, As<Matrix4x4f>(matrix), materialIndex);
}

void Graphics::DrawTexture(InternalDrawTextureArguments* arguments)
{
    // The argument struct has one type on both sides, so no cast is needed. Its layout is not
    // among those asserted above, and a change to it affects the native reader too.
    FORWARD(void(InternalDrawTextureArguments*),
        "KemraEngine.Graphics::DrawTexture(KemraEngine.InternalDrawTextureArguments&)")(arguments);
}

void Graphics::Blit(Texture* source, RenderTexture* dest)
{
    // Source and destination are passed on unchecked, null included.
    FORWARD(void(ScriptingObjectPtr, ScriptingObjectPtr),
        "KemraEngine.Graphics::Blit(KemraEngine.Texture,KemraEngine.RenderTexture)")(source, dest);
}

void Graphics::BlitPass(Texture* source, RenderTexture* dest, Material* mat, int32_t pass)
{
    // Only the material is tested; the textures go on as they are. A missing material gives
    // ArgumentException, not the NullReferenceException used for a missing camera further down.
    if (mat == nullptr)
        RaiseNew("System", "ArgumentException", "material is null");
    // This route always passes true for setRT. A call with pass 2 arrives as (source, dest, mat,
    // 2, true).
    Internal_BlitMaterial(source, dest, mat, pass, true);
}

void Graphics::Internal_BlitMaterial(Texture* source, RenderTexture* dest, Material* mat, int32_t pass, bool setRT)
{
    // The adjacent string literals join into one key, so a stray space at the seam would make it a
    // different name.
    FORWARD(void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, int32_t, bool),
        "KemraEngine.Graphics::Internal_BlitMaterial(KemraEngine.Texture,KemraEngine.RenderTexture,"
        "KemraEngine.Material,System.Int32,System.Boolean)")(source, dest, mat, pass, setRT);
}

void Graphics::BlitMultiTap(Texture* source, RenderTexture* dest, Material* mat, Array* offsets)
{
    // The material is tested first, so if both it and the offsets are null, the message names the
    // material.
    if (mat == nullptr)
        RaiseNew("System", "ArgumentException", "material is null");
    if (offsets == nullptr)
        RaiseNew("System", "ArgumentException", "offsets is null");
    Internal_BlitMultiTap(source, dest, mat, offsets);
}

void Graphics::Internal_BlitMultiTap(Texture* source, RenderTexture* dest, Material* mat, Array* offsets)
{
    // The array object itself is passed, with no separate element count.
    FORWARD(void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, ScriptingArrayPtr),
        "KemraEngine.Graphics::Internal_BlitMultiTap(KemraEngine.Texture,KemraEngine.RenderTexture,"
        "KemraEngine.Material,KemraEngine.Vector2[])")(source, dest, mat, offsets);
}

void GL::Begin(int32_t mode)
{
    // The mode goes on as a plain integer, with no range check on this side.
    FORWARD(void(int32_t), "KemraEngine.GL::Begin(System.Int32)")(mode);
}

void GL::End()
{
    FORWARD(void(), "KemraEngine.GL::End()")();
}

void GL::Vertex3(float x, float y, float z)
{
    // Plain floats travel by value, so this method needs no second, by-address form as the colour
    // and matrix calls do.
    FORWARD(void(float, float, float), "KemraEngine.GL::Vertex3(System.Single,System.Single,System.Single)")(x, y, z);
}

// The parameter type is qualified because GL has a method called Color, which would hide the
// type's name in this scope.
void GL::INTERNAL_CALL_Color(KemraEngine::Color* c)
{
    FORWARD(void(ColorRGBAf*), "KemraEngine.GL::INTERNAL_CALL_Color(KemraEngine.Color&)")(As<ColorRGBAf>(c));
}

void GL::TexCoord2(float x, float y)
{
    FORWARD(void(float, float), "KemraEngine.GL::TexCoord2(System.Single,System.Single)")(x, y);
}

void GL::MultiTexCoord2(int32_t unit, float x, float y)
{
    // The unit index is not checked here before it goes to the engine.
    FORWARD(void(int32_t, float, float), "KemraEngine.GL::MultiTexCoord2(System.Int32,System.Single,System.Single)")(
        unit, x, y);
}

void GL::LoadOrtho()
{
    FORWARD(void(), "KemraEngine.GL::LoadOrtho()")();
}

void GL::INTERNAL_CALL_LoadProjectionMatrix(Matrix4x4* matrix)
{
    // The engine reads the caller's matrix in place, so the pointer must stay valid for the whole
    // call.
    FORWARD(void(Matrix4x4f*), "KemraEngine.GL::INTERNAL_CALL_LoadProjectionMatrix(KemraEngine.Matrix4x4&)")(
        As<Matrix4x4f>(matrix));
}

void GL::LoadIdentity()
{
    FORWARD(void(), "KemraEngine.GL::LoadIdentity()")();
}

void GL::PushMatrix()
{
    // No depth is counted on this side, so keeping pushes and pops in balance is up to the caller.
    FORWARD(void(), "KemraEngine.GL::PushMatrix()")();
}

void GL::PopMatrix()
{
    FORWARD(void(), "KemraEngine.GL::PopMatrix()")();
}

void GL::INTERNAL_CALL_Internal_Clear(bool clearDepth, bool clearColor, KemraEngine::Color* backgroundColor, float depth)
{
    // The two flags are independent, and the colour and depth are passed whatever the flags say. A
    // depth-only clear therefore still supplies a colour address.
    FORWARD(void(bool, bool, ColorRGBAf*, float),
        "KemraEngine.GL::INTERNAL_CALL_Internal_Clear(System.Boolean,System.Boolean,KemraEngine.Color&,System.Single)")(
        clearDepth, clearColor, As<ColorRGBAf>(backgroundColor), depth);
}

void GL::ClearWithSkybox(bool clearDepth, Camera* camera)
{
    // A null camera is not stopped here, unlike in CalculateFrustumPlanes.
    FORWARD(void(bool, ScriptingObjectPtr), "KemraEngine.GL::ClearWithSkybox(System.Boolean,KemraEngine.Camera)")(
        clearDepth, camera);
}

void Gizmos::INTERNAL_CALL_DrawLine(Vector3* from, Vector3* to)
{
    // Both pointers have the same type, so swapping them would compile without complaint; the
    // order is that of the key, `from` and then `to`.
    FORWARD(void(Vector3f*, Vector3f*),
        "KemraEngine.Gizmos::INTERNAL_CALL_DrawLine(KemraEngine.Vector3&,KemraEngine.Vector3&)")(
        As<Vector3f>(from), As<Vector3f>(to));
}

void Gizmos::INTERNAL_CALL_DrawWireSphere(Vector3* center, float radius)
{
    // The wire and the solid sphere have identical signatures and differ only in the key. A key
    // copied from the other would still compile and would draw the wrong shape.
    FORWARD(void(Vector3f*, float), "KemraEngine.Gizmos::INTERNAL_CALL_DrawWireSphere(KemraEngine.Vector3&,System.Single)")(
        As<Vector3f>(center), radius);
}

void Gizmos::INTERNAL_CALL_DrawSphere(Vector3* center, float radius)
{
    FORWARD(void(Vector3f*, float), "KemraEngine.Gizmos::INTERNAL_CALL_DrawSphere(KemraEngine.Vector3&,System.Single)")(
        As<Vector3f>(center), radius);
}

void Gizmos::INTERNAL_CALL_DrawWireCube(Vector3* center, Vector3* size)
{
    // The centre comes first and the size second. Both are Vector3 pointers, so the compiler
    // cannot catch a mix-up.
    FORWARD(void(Vector3f*, Vector3f*),
        "KemraEngine.Gizmos::INTERNAL_CALL_DrawWireCube(KemraEngine.Vector3&,KemraEngine.Vector3&)")(
        As<Vector3f>(center), As<Vector3f>(size));
}

void Gizmos::INTERNAL_set_color(KemraEngine::Color* value)
{
    // This key has no "CALL_" part, unlike the other by-address calls here. It has to stay exactly
    // as the engine knows it.
    FORWARD(void(ColorRGBAf*), "KemraEngine.Gizmos::INTERNAL_set_color(KemraEngine.Color&)")(As<ColorRGBAf>(value));
}

Array* GeometryUtility::CalculateFrustumPlanes(Camera* camera)
{
    // Tested before the two matrix getters below are called on the camera.
    if (camera == nullptr)
        RaiseNew("System", "NullReferenceException", "Object reference not set to an instance of an object");
    // The order of the factors matters: a world point goes through the camera matrix first and the
    // projection second, which gives the world-to-projection matrix the other overload expects.
    // Swapped factors would in general give different planes.
    return CalculateFrustumPlanesOfMatrix(
        Matrix4x4::op_Multiply(camera->get_projectionMatrix(), camera->get_worldToCameraMatrix()));
}

Array* GeometryUtility::CalculateFrustumPlanesOfMatrix(Matrix4x4 worldToProjectionMatrix)
{
    // A frustum has six sides, hence the fixed length. The array is created here because the
    // native fills one it is given. Each call allocates a new array, so results from earlier calls
    // are not overwritten, but frequent callers create garbage.
    Array* planes = ArrayNew(PlaneClass(), 6);
    Internal_ExtractPlanes(planes, worldToProjectionMatrix);
    return planes;
}

void GeometryUtility::INTERNAL_CALL_Internal_ExtractPlanes(Array* planes, Matrix4x4* worldToProjectionMatrix)
{
    // The planes come back through the array argument, as the native returns nothing.
    FORWARD(void(ScriptingArrayPtr, Matrix4x4f*),
        "KemraEngine.GeometryUtility::INTERNAL_CALL_Internal_ExtractPlanes(KemraEngine.Plane[],KemraEngine.Matrix4x4&)")(
        planes, As<Matrix4x4f>(worldToProjectionMatrix));
}

bool GeometryUtility::INTERNAL_CALL_TestPlanesAABB(Array* planes, Bounds* bounds)
{
    // Calls the underlying macro directly, so the key comes first and the signature second. This
    // is the one native here whose result is used: its bool goes straight back to the caller.
    return KEMRA_INTERNAL_CALL(
        "KemraEngine.GeometryUtility::INTERNAL_CALL_TestPlanesAABB(KemraEngine.Plane[],KemraEngine.Bounds&)",
        bool(ScriptingArrayPtr, AABB*))(
        planes, As<AABB>(bounds));
}
#undef FORWARD

namespace
{
// The first set is for methods that scripts may call, the second for the inner steps that those
// methods go through.
constexpr uint32_t kStatic = kMethodPublic | kMethodStatic;
constexpr uint32_t kPrivateStatic = kMethodPrivate | kMethodStatic;

constexpr FieldDef kDrawTextureFields[] = {
    COVANE_FIELD(InternalDrawTextureArguments, screenRect, kFieldPublic),
    COVANE_FIELD(InternalDrawTextureArguments, texture, kFieldPublic),
    COVANE_FIELD(InternalDrawTextureArguments, sourceRect, kFieldPublic),
    COVANE_FIELD(InternalDrawTextureArguments, leftBorder, kFieldPublic),
    COVANE_FIELD(InternalDrawTextureArguments, rightBorder, kFieldPublic),
    COVANE_FIELD(InternalDrawTextureArguments, topBorder, kFieldPublic),
    COVANE_FIELD(InternalDrawTextureArguments, bottomBorder, kFieldPublic),
    COVANE_FIELD(InternalDrawTextureArguments, color, kFieldPublic),
    COVANE_FIELD(InternalDrawTextureArguments, mat, kFieldPublic),
};
// As a value type it is declared with room for an object header before its fields. The native call
// in DrawTexture gets a pointer to the bare struct.
KEMRA_ENGINE_CLASS(InternalDrawTextureArguments, WithFields(DeclareEngineClass("KemraEngine",
    "InternalDrawTextureArguments", "System.ValueType", kTypePublic | kTypeSealed,
    kObjectHeaderSize + sizeof(InternalDrawTextureArguments)), kDrawTextureFields))

constexpr MethodDef kGraphicsMethods[] = {
    COVANE_METHOD(Graphics, DrawMeshNow, kStatic),
    COVANE_METHOD(Graphics, Internal_DrawMeshNow2, kPrivateStatic),
    COVANE_METHOD(Graphics, INTERNAL_CALL_Internal_DrawMeshNow2, kPrivateStatic),
    COVANE_METHOD(Graphics, DrawTexture, kStatic),
    COVANE_METHOD_NAMED("Blit", &Graphics::Blit, kStatic),
    COVANE_METHOD_NAMED("Blit", &Graphics::BlitMaterial, kStatic),
    COVANE_METHOD_NAMED("Blit", &Graphics::BlitPass, kStatic),
    COVANE_METHOD(Graphics, Internal_BlitMaterial, kPrivateStatic),
    COVANE_METHOD(Graphics, BlitMultiTap, kStatic),
    COVANE_METHOD(Graphics, Internal_BlitMultiTap, kPrivateStatic),
};
// Three C++ functions, Blit, BlitMaterial and BlitPass, are registered under the one script name
// "Blit". Their parameter lists tell the overloads apart, so no two may have the same one.
KEMRA_ENGINE_CLASS(Graphics, WithMethods(DeclareEngineClass("KemraEngine", "Graphics", "System.Object",
    kTypePublic | kTypeSealed, sizeof(Graphics)), kGraphicsMethods))

constexpr MethodDef kGLMethods[] = {
    COVANE_METHOD(GL, Begin, kStatic),
    COVANE_METHOD(GL, End, kStatic),
    COVANE_METHOD(GL, Vertex3, kStatic),
    COVANE_METHOD(GL, Color, kStatic),
    COVANE_METHOD(GL, INTERNAL_CALL_Color, kPrivateStatic),
    COVANE_METHOD(GL, TexCoord2, kStatic),
    COVANE_METHOD(GL, MultiTexCoord2, kStatic),
    COVANE_METHOD(GL, LoadOrtho, kStatic),
    COVANE_METHOD(GL, LoadProjectionMatrix, kStatic),
    COVANE_METHOD(GL, INTERNAL_CALL_LoadProjectionMatrix, kPrivateStatic),
    COVANE_METHOD(GL, LoadIdentity, kStatic),
    COVANE_METHOD(GL, PushMatrix, kStatic),
    COVANE_METHOD(GL, PopMatrix, kStatic),
    COVANE_METHOD_NAMED("Clear", &GL::Clear, kStatic),
    COVANE_METHOD_NAMED("Clear", &GL::ClearWithDepth, kStatic),
    COVANE_METHOD(GL, INTERNAL_CALL_Internal_Clear, kPrivateStatic),
    COVANE_METHOD(GL, ClearWithSkybox, kStatic),
};
// Clear and ClearWithDepth likewise share the script name "Clear".
KEMRA_ENGINE_CLASS(GL, WithMethods(DeclareEngineClass("KemraEngine", "GL", "System.Object", kTypePublic | kTypeSealed,
    sizeof(GL)), kGLMethods))

constexpr MethodDef kGizmosMethods[] = {
    COVANE_METHOD(Gizmos, DrawLine, kStatic),
    COVANE_METHOD(Gizmos, INTERNAL_CALL_DrawLine, kPrivateStatic),
    COVANE_METHOD(Gizmos, DrawWireSphere, kStatic),
    COVANE_METHOD(Gizmos, INTERNAL_CALL_DrawWireSphere, kPrivateStatic),
    COVANE_METHOD(Gizmos, DrawSphere, kStatic),
    COVANE_METHOD(Gizmos, INTERNAL_CALL_DrawSphere, kPrivateStatic),
    COVANE_METHOD(Gizmos, DrawWireCube, kStatic),
    COVANE_METHOD(Gizmos, INTERNAL_CALL_DrawWireCube, kPrivateStatic),
    COVANE_METHOD(Gizmos, set_color, kStatic),
    COVANE_METHOD(Gizmos, INTERNAL_set_color, kPrivateStatic),
};
// The methods come in pairs, a public one and the private by-address form that makes the native
// call. A new gizmo method of this kind needs both rows.
KEMRA_ENGINE_CLASS(Gizmos, WithMethods(DeclareEngineClass("KemraEngine", "Gizmos", "System.Object",
    kTypePublic | kTypeSealed, sizeof(Gizmos)), kGizmosMethods))

constexpr MethodDef kGeometryUtilityMethods[] = {
    COVANE_METHOD_NAMED("CalculateFrustumPlanes", &GeometryUtility::CalculateFrustumPlanes, kStatic),
    COVANE_METHOD_NAMED("CalculateFrustumPlanes", &GeometryUtility::CalculateFrustumPlanesOfMatrix, kStatic),
    COVANE_METHOD(GeometryUtility, Internal_ExtractPlanes, kPrivateStatic),
    COVANE_METHOD(GeometryUtility, INTERNAL_CALL_Internal_ExtractPlanes, kPrivateStatic),
    COVANE_METHOD(GeometryUtility, TestPlanesAABB, kStatic),
    COVANE_METHOD(GeometryUtility, INTERNAL_CALL_TestPlanesAABB, kPrivateStatic),
};
// CalculateFrustumPlanes has two overloads, one taking a camera and one a matrix; the first
// computes the matrix and calls the second.
KEMRA_ENGINE_CLASS(GeometryUtility, WithMethods(DeclareEngineClass("KemraEngine", "GeometryUtility", "System.Object",
    kTypePublic | kTypeSealed, sizeof(GeometryUtility)), kGeometryUtilityMethods))
}
}
