/*
 * Turns the recording calls that scripts make on a command buffer into engine internal calls, then
 * describes the buffer and its target identifier to the script runtime. Large value types cross by
 * address through static INTERNAL_CALL_ members that take the buffer as an explicit first
 * argument, while render target identifiers are split into three integers for the Internal_
 * members. No command list is kept on this side: the object holds one native pointer, which the
 * engine calls fill in and clear. Construction must therefore run InitBuffer before anything is
 * recorded, and release or finalisation ends the pointer's use. The tables at the end bind script
 * names and visibility to these functions.
 */
#include "ScriptAPI/rendering/CommandBuffer.h"

#include <cstddef>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "ScriptAPI/core/HandleFinalizer.h"
#include "ScriptAPI/rendering/MeshAndMaterial.h"

// Native code finds the buffer by position, not by name, so a field placed ahead of m_Ptr would
// make it read the wrong memory. This stops the build instead.
static_assert(offsetof(KemraEngine::Rendering::CommandBuffer, m_Ptr) == covane::kObjectHeaderSize,
    "the native buffer is the first field");

namespace KemraEngine
{
namespace Rendering
{
using namespace covane;

// Builds the identifier for a texture by its instance ID, leaving the kind at 0 and the name ID at
// -1, so neither of those selects a target. A texture whose instance ID is 4812 gives {0, -1,
// 4812}.
RenderTargetIdentifier RenderTargetIdentifier::FromTexture(Texture* texture)
{
    // The null test comes before GetInstanceID, so a null texture raises nothing here and yields
    // {0, -1, 0}, the same value FromBuiltin gives for None.
    return RenderTargetIdentifier{0, -1, texture != nullptr ? texture->GetInstanceID() : 0};
}

// Does for C++ callers what `new` does for scripts, which reach the same Construct through the
// ".ctor" entry in the method table.
CommandBuffer* CommandBuffer::New()
{
    CommandBuffer* buffer = NewOf<CommandBuffer>();
    // Allocation alone attaches no native buffer; recording into the object before this step would
    // have nothing to record into.
    buffer->Construct();
    return buffer;
}

void CommandBuffer::Construct()
{
    InitBuffer(this);
}

// Hands over the whole object rather than returning a pointer, so the engine side stores the new
// buffer in m_Ptr itself; no code here assigns that field.
void CommandBuffer::InitBuffer(CommandBuffer* self)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::InitBuffer(KemraEngine.Rendering.CommandBuffer)",
        void(ScriptingObjectPtr))(self);
}

// The single way out for the native reference: Release, Dispose and the finaliser all end here. It
// does not test m_Ptr itself.
void CommandBuffer::ReleaseBuffer()
{
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::ReleaseBuffer()", void(ScriptingObjectPtr))(this);
}

// Runs when the collector finalises the object. The release step is a lambda without captures, so
// it works only from the object it is handed.
void CommandBuffer::Finalize(covane::Object* self)
{
    FinalizeHandleObject(
        self,
        [](covane::Object* object) {
            auto* buffer = static_cast<CommandBuffer*>(object);
            // An explicit Release or Dispose has already left m_Ptr null, and this test keeps the
            // finaliser from giving the same reference back twice.
            if (buffer->m_Ptr != nullptr)
                buffer->ReleaseBuffer();
        },
        "System.Object");
}

String* CommandBuffer::get_name()
{
    return static_cast<String*>(KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::get_name()",
        ScriptingStringPtr(ScriptingObjectPtr))(this));
}

void CommandBuffer::set_name(String* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::set_name(System.String)",
        void(ScriptingObjectPtr, ScriptingStringPtr))(this, value);
}

int32_t CommandBuffer::get_sizeInBytes()
{
    return KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::get_sizeInBytes()",
        int32_t(ScriptingObjectPtr))(this);
}

void CommandBuffer::Clear()
{
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::Clear()", void(ScriptingObjectPtr))(this);
}

// The quoted signature and the C++ function type beside it describe the same call and must be
// changed together, in the same parameter order. The matrix is reinterpreted, not converted, so
// the script and engine matrix types must keep identical layouts.
void CommandBuffer::INTERNAL_CALL_DrawMesh(CommandBuffer* self, Mesh* mesh, Matrix4x4* matrix, Material* material,
    int32_t submeshIndex, int32_t shaderPass, MaterialPropertyBlock* properties)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::INTERNAL_CALL_DrawMesh(KemraEngine.Rendering.CommandBuffer,"
                 "KemraEngine.Mesh,KemraEngine.Matrix4x4&,KemraEngine.Material,System.Int32,System.Int32,"
                 "KemraEngine.MaterialPropertyBlock)",
        void(ScriptingObjectPtr, ScriptingObjectPtr, Matrix4x4f*, ScriptingObjectPtr, int32_t, int32_t, ScriptingObjectPtr))(self, mesh, reinterpret_cast<Matrix4x4f*>(matrix), material,
        submeshIndex, shaderPass, properties);
}

void CommandBuffer::DrawMesh(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t submeshIndex, int32_t shaderPass)
{
    // `matrix` is this method's own copy, so its address is good only until the call returns. The
    // final null stands for no property block.
    INTERNAL_CALL_DrawMesh(this, mesh, &matrix, material, submeshIndex, shaderPass, nullptr);
}

// Has its own C++ name so that a plain member pointer can identify it; the method table publishes
// it to scripts as a second "DrawMesh" overload.
void CommandBuffer::DrawMeshWithProperties(Mesh* mesh, Matrix4x4 matrix, Material* material, int32_t submeshIndex,
    int32_t shaderPass, MaterialPropertyBlock* properties)
{
    INTERNAL_CALL_DrawMesh(this, mesh, &matrix, material, submeshIndex, shaderPass, properties);
}

void CommandBuffer::INTERNAL_CALL_DrawProcedural(CommandBuffer* self, Matrix4x4* matrix, Material* material,
    int32_t shaderPass, int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::INTERNAL_CALL_DrawProcedural(KemraEngine.Rendering.CommandBuffer,"
                 "KemraEngine.Matrix4x4&,KemraEngine.Material,System.Int32,System.Int32,System.Int32,System.Int32)",
        void(ScriptingObjectPtr, Matrix4x4f*, ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t))(self,
        reinterpret_cast<Matrix4x4f*>(matrix), material, shaderPass, topology, vertexCount, instanceCount);
}

// The last four arguments are all int32_t, so swapping two of them still compiles. Keep shader
// pass, topology, vertex count, instance count in this order through both layers.
void CommandBuffer::DrawProcedural(Matrix4x4 matrix, Material* material, int32_t shaderPass, int32_t topology,
    int32_t vertexCount, int32_t instanceCount)
{
    INTERNAL_CALL_DrawProcedural(this, &matrix, material, shaderPass, topology, vertexCount, instanceCount);
}

// Takes only references and integers, so it goes to the engine directly as an instance call, with
// no static by-address step in between.
void CommandBuffer::DrawRenderer(Renderer* renderer, Material* material, int32_t submeshIndex, int32_t shaderPass)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::DrawRenderer(KemraEngine.Renderer,KemraEngine.Material,"
                 "System.Int32,System.Int32)",
        void(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr, int32_t, int32_t))(this, renderer, material, submeshIndex, shaderPass);
}

void CommandBuffer::Internal_SetRenderTarget(int32_t type, int32_t nameID, int32_t instanceID)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::Internal_SetRenderTarget(System.Int32,System.Int32,"
                 "System.Int32)",
        void(ScriptingObjectPtr, int32_t, int32_t, int32_t))(this, type, nameID, instanceID);
}

// Splits the identifier into its three fields, so the camera's target, FromBuiltin(CameraTarget),
// is sent as 2, -1, 0.
void CommandBuffer::SetRenderTarget(RenderTargetIdentifier target)
{
    Internal_SetRenderTarget(target.m_Type, target.m_NameID, target.m_InstanceID);
}

void CommandBuffer::Internal_SetRenderTargets(Array* colors, int32_t depthType, int32_t depthNameID,
    int32_t depthInstanceID)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::Internal_SetRenderTargets("
                 "KemraEngine.Rendering.RenderTargetIdentifier[],System.Int32,System.Int32,System.Int32)",
        void(ScriptingObjectPtr, ScriptingArrayPtr, int32_t, int32_t, int32_t))(this,
        colors, depthType, depthNameID, depthInstanceID);
}

// Only the depth identifier is split into integers; the colour identifiers stay in their script
// array, which the engine reads itself.
void CommandBuffer::SetRenderTargets(Array* colors, RenderTargetIdentifier depth)
{
    // A null array is refused here, before the engine call. The array's length is not checked at
    // this point, so a wrong count does not show up while recording.
    if (colors == nullptr)
        RaiseNew("System", "ArgumentNullException", "Value cannot be null.\nParameter name: colors");
    Internal_SetRenderTargets(colors, depth.m_Type, depth.m_NameID, depth.m_InstanceID);
}

void CommandBuffer::Internal_IssuePluginEvent(void* callback, int32_t eventID)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::Internal_IssuePluginEvent(System.IntPtr,System.Int32)",
        void(ScriptingObjectPtr, void*, int32_t))(this,
        callback, eventID);
}

// The function pointer is passed on as it is and is called when the buffer runs, not now, so the
// plug-in's function has to stay loaded for as long as the buffer may still run.
void CommandBuffer::IssuePluginEvent(void* callback, int32_t eventID)
{
    Internal_IssuePluginEvent(callback, eventID);
}

void CommandBuffer::Internal_Blit(int32_t sourceType, int32_t sourceNameID, int32_t sourceInstanceID,
    int32_t destinationType, int32_t destinationNameID, int32_t destinationInstanceID, Material* material, int32_t pass)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::Internal_Blit(System.Int32,System.Int32,System.Int32,"
                 "System.Int32,System.Int32,System.Int32,KemraEngine.Material,System.Int32)",
        void(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, ScriptingObjectPtr, int32_t))(this, sourceType,
        sourceNameID, sourceInstanceID, destinationType, destinationNameID, destinationInstanceID, material, pass);
}

// Flattens both identifiers, source first. Copying from the temporary with name ID 7 to the
// camera's target sends 0, 7, 0 and then 2, -1, 0, followed by the material and pass. All six are
// plain integers, so the compiler would not notice source and destination being exchanged.
void CommandBuffer::Blit(RenderTargetIdentifier source, RenderTargetIdentifier destination, Material* material,
    int32_t pass)
{
    Internal_Blit(source.m_Type, source.m_NameID, source.m_InstanceID, destination.m_Type, destination.m_NameID,
        destination.m_InstanceID, material, pass);
}

void CommandBuffer::INTERNAL_CALL_ClearRenderTarget(CommandBuffer* self, bool clearDepth, bool clearColor,
    Color* backgroundColor, float depth)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::INTERNAL_CALL_ClearRenderTarget("
                 "KemraEngine.Rendering.CommandBuffer,System.Boolean,System.Boolean,KemraEngine.Color&,System.Single)",
        void(ScriptingObjectPtr, bool, bool, ColorRGBAf*, float))(
        self, clearDepth, clearColor, reinterpret_cast<ColorRGBAf*>(backgroundColor), depth);
}

// The colour and depth values are passed along whatever the two flags say. The flags are
// neighbouring bools, depth before colour, and would swap without a compile error.
void CommandBuffer::ClearRenderTarget(bool clearDepth, bool clearColor, Color backgroundColor, float depth)
{
    INTERNAL_CALL_ClearRenderTarget(this, clearDepth, clearColor, &backgroundColor, depth);
}

// The name ID given here is the handle for later commands: FromNameID with the same number refers
// to this texture, and ReleaseTemporaryRT takes that number again.
void CommandBuffer::GetTemporaryRT(int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer,
    FilterMode filter, int32_t format, int32_t readWrite, int32_t antiAliasing)
{
    // The signature names the script enum, while the C++ function type carries it as int32_t,
    // hence the cast on `filter`.
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::GetTemporaryRT(System.Int32,System.Int32,System.Int32,"
                 "System.Int32,KemraEngine.FilterMode,System.Int32,System.Int32,System.Int32)",
        void(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t))(this, nameID, width, height, depthBuffer,
        static_cast<int32_t>(filter), format, readWrite, antiAliasing);
}

void CommandBuffer::ReleaseTemporaryRT(int32_t nameID)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::ReleaseTemporaryRT(System.Int32)",
        void(ScriptingObjectPtr, int32_t))(this, nameID);
}

void CommandBuffer::SetGlobalFloat(int32_t nameID, float value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::SetGlobalFloat(System.Int32,System.Single)",
        void(ScriptingObjectPtr, int32_t, float))(this, nameID, value);
}

void CommandBuffer::INTERNAL_CALL_SetGlobalVector(CommandBuffer* self, int32_t nameID, Vector4* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::INTERNAL_CALL_SetGlobalVector("
                 "KemraEngine.Rendering.CommandBuffer,System.Int32,KemraEngine.Vector4&)",
        void(ScriptingObjectPtr, int32_t, Vector4f*))(self, nameID,
        reinterpret_cast<Vector4f*>(value));
}

void CommandBuffer::SetGlobalVector(int32_t nameID, Vector4 value)
{
    INTERNAL_CALL_SetGlobalVector(this, nameID, &value);
}

// Has no engine call of its own: red, green, blue and alpha become the four vector components in
// that order, so (1, 0.5, 0, 1) is recorded as the vector (1, 0.5, 0, 1).
void CommandBuffer::SetGlobalColor(int32_t nameID, Color value)
{
    SetGlobalVector(nameID, Vector4(value.r, value.g, value.b, value.a));
}

void CommandBuffer::INTERNAL_CALL_SetGlobalMatrix(CommandBuffer* self, int32_t nameID, Matrix4x4* value)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::INTERNAL_CALL_SetGlobalMatrix("
                 "KemraEngine.Rendering.CommandBuffer,System.Int32,KemraEngine.Matrix4x4&)",
        void(ScriptingObjectPtr, int32_t, Matrix4x4f*))(self, nameID,
        reinterpret_cast<Matrix4x4f*>(value));
}

// As with the other by-address calls, the engine gets a pointer to a local copy, which it may not
// keep after the call.
void CommandBuffer::SetGlobalMatrix(int32_t nameID, Matrix4x4 value)
{
    INTERNAL_CALL_SetGlobalMatrix(this, nameID, &value);
}

void CommandBuffer::Internal_SetGlobalTexture(int32_t nameID, int32_t type, int32_t targetNameID, int32_t instanceID)
{
    KEMRA_INTERNAL_CALL("KemraEngine.Rendering.CommandBuffer::Internal_SetGlobalTexture(System.Int32,System.Int32,"
                 "System.Int32,System.Int32)",
        void(ScriptingObjectPtr, int32_t, int32_t, int32_t, int32_t))(this, nameID, type, targetNameID, instanceID);
}

// Two different name IDs travel here: the shader property being set, then the identifier's own.
// Setting property 12 to the temporary named 7 sends 12, 0, 7, 0.
void CommandBuffer::SetGlobalTexture(int32_t nameID, RenderTargetIdentifier value)
{
    Internal_SetGlobalTexture(nameID, value.m_Type, value.m_NameID, value.m_InstanceID);
}

namespace
{
KEMRA_ENGINE_ENUM(CameraEventEnum, "KemraEngine.Rendering", "CameraEvent")
KEMRA_ENGINE_ENUM(LightEventEnum, "KemraEngine.Rendering", "LightEvent")
KEMRA_ENGINE_ENUM(BuiltinRenderTextureTypeEnum, "KemraEngine.Rendering", "BuiltinRenderTextureType")

constexpr FieldDef kIdentifierFields[] = {
    COVANE_FIELD(RenderTargetIdentifier, m_Type, kFieldPrivate),
    COVANE_FIELD(RenderTargetIdentifier, m_NameID, kFieldPrivate),
    COVANE_FIELD(RenderTargetIdentifier, m_InstanceID, kFieldPrivate),
};
// Three op_Implicit overloads, told apart by parameter type, let script code pass a built-in kind,
// a property ID or a texture wherever an identifier is expected.
constexpr MethodDef kIdentifierMethods[] = {
    COVANE_METHOD_NAMED("op_Implicit", &RenderTargetIdentifier::FromBuiltin, kMethodPublic | kMethodStatic),
    COVANE_METHOD_NAMED("op_Implicit", &RenderTargetIdentifier::FromNameID, kMethodPublic | kMethodStatic),
    COVANE_METHOD_NAMED("op_Implicit", &RenderTargetIdentifier::FromTexture, kMethodPublic | kMethodStatic),
};
// The C++ struct has no object header, so the header size is added to its three integers.
// CommandBuffer below derives from Object, and its sizeof already includes the header.
KEMRA_ENGINE_CLASS(RenderTargetIdentifierClass, With(DeclareEngineClass("KemraEngine.Rendering", "RenderTargetIdentifier",
    "System.ValueType", kTypePublic | kTypeSealed, kObjectHeaderSize + sizeof(RenderTargetIdentifier)),
    kIdentifierFields, kIdentifierMethods))

constexpr uint32_t kPublic = kMethodPublic;
constexpr uint32_t kPrivate = kMethodPrivate;
// For the members that take the buffer as an explicit `self` argument; registering one of them as
// an instance method would misstate its parameters.
constexpr uint32_t kPrivateStatic = kMethodPrivate | kMethodStatic;

// The field is a void* in C++, so its script type is spelled out as System.IntPtr.
constexpr FieldDef kBufferFields[] = {
    COVANE_FIELD_TYPED(CommandBuffer, m_Ptr, "System.IntPtr", kFieldPrivate),
};
// Scripts see two overloads each of DrawMesh and SetRenderTarget, whose C++ functions have
// separate names. New and Finalize are not listed: scripts construct through ".ctor", and the
// finaliser is attached to the class definition below.
constexpr MethodDef kBufferMethods[] = {
    COVANE_METHOD_NAMED(".ctor", &CommandBuffer::Construct, kPublic),
    COVANE_METHOD(CommandBuffer, InitBuffer, kPrivateStatic),
    COVANE_METHOD(CommandBuffer, Release, kPublic),
    COVANE_METHOD(CommandBuffer, Dispose, kPublic),
    COVANE_METHOD(CommandBuffer, ReleaseBuffer, kPrivate),
    COVANE_METHOD(CommandBuffer, get_name, kPublic),
    COVANE_METHOD(CommandBuffer, set_name, kPublic),
    COVANE_METHOD(CommandBuffer, get_sizeInBytes, kPublic),
    COVANE_METHOD(CommandBuffer, Clear, kPublic),
    COVANE_METHOD(CommandBuffer, DrawMesh, kPublic),
    COVANE_METHOD_NAMED("DrawMesh", &CommandBuffer::DrawMeshWithProperties, kPublic),
    COVANE_METHOD(CommandBuffer, INTERNAL_CALL_DrawMesh, kPrivateStatic),
    COVANE_METHOD(CommandBuffer, DrawRenderer, kPublic),
    COVANE_METHOD(CommandBuffer, DrawProcedural, kPublic),
    COVANE_METHOD(CommandBuffer, INTERNAL_CALL_DrawProcedural, kPrivateStatic),
    COVANE_METHOD(CommandBuffer, SetRenderTarget, kPublic),
    COVANE_METHOD(CommandBuffer, Internal_SetRenderTarget, kPrivate),
    COVANE_METHOD_NAMED("SetRenderTarget", &CommandBuffer::SetRenderTargets, kPublic),
    COVANE_METHOD(CommandBuffer, Internal_SetRenderTargets, kPrivate),
    COVANE_METHOD(CommandBuffer, IssuePluginEvent, kPublic),
    COVANE_METHOD(CommandBuffer, Internal_IssuePluginEvent, kPrivate),
    COVANE_METHOD(CommandBuffer, Blit, kPublic),
    COVANE_METHOD(CommandBuffer, Internal_Blit, kPrivate),
    COVANE_METHOD(CommandBuffer, ClearRenderTarget, kPublic),
    COVANE_METHOD(CommandBuffer, INTERNAL_CALL_ClearRenderTarget, kPrivateStatic),
    COVANE_METHOD(CommandBuffer, GetTemporaryRT, kPublic),
    COVANE_METHOD(CommandBuffer, ReleaseTemporaryRT, kPublic),
    COVANE_METHOD(CommandBuffer, SetGlobalFloat, kPublic),
    COVANE_METHOD(CommandBuffer, SetGlobalVector, kPublic),
    COVANE_METHOD(CommandBuffer, INTERNAL_CALL_SetGlobalVector, kPrivateStatic),
    COVANE_METHOD(CommandBuffer, SetGlobalColor, kPublic),
    COVANE_METHOD(CommandBuffer, SetGlobalMatrix, kPublic),
    COVANE_METHOD(CommandBuffer, INTERNAL_CALL_SetGlobalMatrix, kPrivateStatic),
    COVANE_METHOD(CommandBuffer, SetGlobalTexture, kPublic),
    COVANE_METHOD(CommandBuffer, Internal_SetGlobalTexture, kPrivate),
};
// Built in a lambda that is called on the spot, because the finaliser has to be set on the
// definition after the tables are attached and before it is handed over.
KEMRA_ENGINE_CLASS(CommandBufferClass, [] {
    ClassDef def = With(DeclareEngineClass("KemraEngine.Rendering", "CommandBuffer", "System.Object",
        kTypePublic | kTypeSealed, sizeof(CommandBuffer)), kBufferFields, kBufferMethods);
    // Without this, a buffer that a script drops without releasing would keep its native
    // reference.
    def.finalizer = &CommandBuffer::Finalize;
    return def;
}())
}
}
}
