/*
 * Records rendering commands from script into a native command buffer whose pointer is kept in a
 * field of the script object. InitBuffer creates the buffer and ReleaseBuffer gives it up; the
 * other calls need one in place and raise without it. Engine objects are recorded by instance ID
 * and render targets as three-word references, so the stream holds no pointers to the script
 * objects passed in.
 */
#include "artifacts/generated/common/runtime/KemraEngineCommandBufferBindings.h"

#include <vector>

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// The null test must come first, because the buffer pointer is read out of the script object
// itself. An empty field, as ReleaseBuffer leaves it, raises in the same way as a null object.
RenderingCommandBuffer& Self(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullException(self);
    RenderingCommandBuffer* buffer = ScriptingObjectRecordField<RenderingCommandBuffer>(self);
    if (buffer == nullptr)
        RaiseNullException(self);
    return *buffer;
}

// What the stream names an engine object by: 0 for null or destroyed.
int32_t InstanceIDOf(ScriptingObjectPtr object)
{
    void* native = ScriptingObjectGetCachedPtr(object);
    return native != nullptr ? static_cast<::Object*>(native)->GetInstanceID() : 0;
}

// Takes the words in script order, type first, and stores them in the native order, instance ID
// first. The initialisation goes by position and all three arguments are int32_t, so swapping two
// would still compile.
RenderTargetRef Target(int32_t type, int32_t nameID, int32_t instanceID)
{
    return RenderTargetRef{instanceID, type, nameID};
}
}

// Lets other bindings, such as the camera's, resolve a buffer with the same exceptions. No
// reference is added for the caller.
RenderingCommandBuffer& ScriptingCommandBufferToNative(ScriptingObjectPtr buffer)
{
    return Self(buffer);
}

void CommandBuffer_CUSTOM_InitBuffer(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullException(self);
    // Bound as a reference to the pointer, so the assignment below writes into the script object,
    // which then holds the buffer until ReleaseBuffer or another InitBuffer lets it go.
    RenderingCommandBuffer*& field = ScriptingObjectRecordField<RenderingCommandBuffer>(self);
    // A constructor run twice must not lose the first buffer's reference.
    if (field != nullptr)
        field->Release(kMemRenderer);
    field = KEMRA_NEW(RenderingCommandBuffer, kMemRenderer)();
}

void CommandBuffer_CUSTOM_ReleaseBuffer(ScriptingObjectPtr self)
{
    // Unlike the other calls here, a null object is ignored rather than raised.
    if (self == nullptr)
        return;
    RenderingCommandBuffer*& field = ScriptingObjectRecordField<RenderingCommandBuffer>(self);
    // The field is emptied before the release, so a second call finds null and does nothing, and
    // later recording calls raise instead of reaching a buffer already given up.
    RenderingCommandBuffer* buffer = field;
    field = nullptr;
    if (buffer != nullptr)
        buffer->Release(kMemRenderer);
}

ScriptingStringPtr CommandBuffer_Get_Custom_PropName(ScriptingObjectPtr self)
{
    return ScriptingStringNew(Self(self).GetName().c_str());
}

void CommandBuffer_Set_Custom_PropName(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    RenderingCommandBuffer& buffer = Self(self);
    // A null value leaves this empty, so it sets an empty name. The copy through c_str ends at the
    // first zero character.
    EngineString name;
    if (value != nullptr)
        ScriptingStringToEngine(name, value);
    buffer.SetName(std::string(name.c_str()));
}

int32_t CommandBuffer_Get_Custom_PropSizeInBytes(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(Self(self).GetStream().size());
}

void CommandBuffer_CUSTOM_Clear(ScriptingObjectPtr self)
{
    Self(self).ClearCommands();
}

void CommandBuffer_CUSTOM_INTERNAL_CALL_DrawMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh, Matrix4x4f* matrix,
    ScriptingObjectPtr material, int32_t submeshIndex, int32_t shaderPass, ScriptingObjectPtr properties)
{
    RenderingCommandBuffer& buffer = Self(self);
    // The block is copied into the record: later changes to it do not reach
    // this draw.
    const ShaderPropertySheet* sheet =
        properties != nullptr ? ScriptingObjectRecordField<ShaderPropertySheet>(properties) : nullptr;
    // Stays empty when there are no properties or the sheet has none; both cases are then recorded
    // as a null block of size 0.
    std::vector<uint8_t> block;
    if (sheet != nullptr && sheet->GetPropertyCount() > 0)
    {
        // The block must be sized before the write, since WriteToStream gets a bare pointer and no
        // length.
        block.resize(sheet->GetStreamedSize());
        sheet->WriteToStream(block.data());
    }
    buffer.RecordDrawMesh(*matrix, InstanceIDOf(mesh), InstanceIDOf(material), submeshIndex, shaderPass,
        block.empty() ? nullptr : block.data(), int32_t(block.size()));
}

void CommandBuffer_CUSTOM_INTERNAL_CALL_DrawProcedural(ScriptingObjectPtr self, Matrix4x4f* matrix,
    ScriptingObjectPtr material, int32_t shaderPass, int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    Self(self).RecordDrawProcedural(*matrix, InstanceIDOf(material), shaderPass, topology, vertexCount, instanceCount);
}

void CommandBuffer_CUSTOM_DrawRenderer(ScriptingObjectPtr self, ScriptingObjectPtr renderer, ScriptingObjectPtr material,
    int32_t submeshIndex, int32_t shaderPass)
{
    Self(self).RecordDrawRenderer(InstanceIDOf(renderer), InstanceIDOf(material), submeshIndex, shaderPass);
}

void CommandBuffer_CUSTOM_Internal_SetRenderTarget(ScriptingObjectPtr self, int32_t type, int32_t nameID,
    int32_t instanceID)
{
    Self(self).RecordSetRenderTarget(Target(type, nameID, instanceID));
}

void CommandBuffer_CUSTOM_Internal_SetRenderTargets(ScriptingObjectPtr self, ScriptingArrayPtr colors,
    int32_t depthType, int32_t depthNameID, int32_t depthInstanceID)
{
    RenderingCommandBuffer& buffer = Self(self);
    // The script identifier's fields are the native reference's three words.
    struct ScriptIdentifier
    {
        // The array's elements are read in place through this layout, so its field order and
        // 12-byte size must match the script struct. Changing only one side would misread the
        // targets without any error.
        int32_t type, nameID, instanceID;
    };
    // A null array counts as no colour targets; the depth target is still recorded.
    const int count = colors != nullptr ? int(covane::ArrayLength(colors)) : 0;
    const ScriptIdentifier* elements =
        colors != nullptr ? reinterpret_cast<const ScriptIdentifier*>(covane::ArrayElements(colors)) : nullptr;
    // The record holds eight; a longer list keeps its count, which the
    // executor refuses when the buffer runs.
    RenderTargetRef targets[8];
    for (int i = 0; i < count && i < 8; ++i)
        targets[i] = Target(elements[i].type, elements[i].nameID, elements[i].instanceID);
    buffer.RecordSetRenderTargets(count, targets, Target(depthType, depthNameID, depthInstanceID));
}

void CommandBuffer_CUSTOM_Internal_IssuePluginEvent(ScriptingObjectPtr self, void* callback, int32_t eventID)
{
    // The callback is handed over for recording, not called here, so the function must still be
    // loaded whenever the buffer runs. The cast cannot check that it takes a single int.
    Self(self).RecordIssuePluginEvent(reinterpret_cast<void (*)(int)>(callback), eventID);
}

void CommandBuffer_CUSTOM_Internal_Blit(ScriptingObjectPtr self, int32_t sourceType, int32_t sourceNameID,
    int32_t sourceInstanceID, int32_t destinationType, int32_t destinationNameID, int32_t destinationInstanceID,
    ScriptingObjectPtr material, int32_t pass)
{
    Self(self).RecordBlit(Target(sourceType, sourceNameID, sourceInstanceID),
        Target(destinationType, destinationNameID, destinationInstanceID), InstanceIDOf(material), pass);
}

void CommandBuffer_CUSTOM_INTERNAL_CALL_ClearRenderTarget(ScriptingObjectPtr self, bool clearDepth, bool clearColor,
    ColorRGBAf* backgroundColor, float depth)
{
    // Copied field by field in red, green, blue, alpha order, so the result does not depend on how
    // ColorRGBAf is laid out.
    const float color[4] = {backgroundColor->r, backgroundColor->g, backgroundColor->b, backgroundColor->a};
    Self(self).RecordClearRenderTarget(clearDepth, clearColor, color, depth);
}

void CommandBuffer_CUSTOM_GetTemporaryRT(ScriptingObjectPtr self, int32_t nameID, int32_t width, int32_t height,
    int32_t depthBuffer, int32_t filterMode, int32_t format, int32_t readWrite, int32_t antiAliasing)
{
    Self(self).RecordGetTemporaryRT(nameID, width, height, depthBuffer, filterMode, format, readWrite, antiAliasing);
}

// Takes the nameID that was given to GetTemporaryRT; that number is the only link between the two
// records.
void CommandBuffer_CUSTOM_ReleaseTemporaryRT(ScriptingObjectPtr self, int32_t nameID)
{
    Self(self).RecordReleaseTemporaryRT(nameID);
}

void CommandBuffer_CUSTOM_SetGlobalFloat(ScriptingObjectPtr self, int32_t nameID, float value)
{
    Self(self).RecordSetGlobalFloat(nameID, value);
}

void CommandBuffer_CUSTOM_INTERNAL_CALL_SetGlobalVector(ScriptingObjectPtr self, int32_t nameID, Vector4f* value)
{
    Self(self).RecordSetGlobalVector(nameID, *value);
}

void CommandBuffer_CUSTOM_INTERNAL_CALL_SetGlobalMatrix(ScriptingObjectPtr self, int32_t nameID, Matrix4x4f* value)
{
    Self(self).RecordSetGlobalMatrix(nameID, *value);
}

// Two names are in play: nameID is the global property being set, while targetNameID is part of
// the reference to the texture it will receive.
void CommandBuffer_CUSTOM_Internal_SetGlobalTexture(ScriptingObjectPtr self, int32_t nameID, int32_t type,
    int32_t targetNameID, int32_t instanceID)
{
    Self(self).RecordSetGlobalTexture(nameID, Target(type, targetNameID, instanceID));
}
