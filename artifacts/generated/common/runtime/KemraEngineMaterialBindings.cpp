/*
 * Lets scripts read, change and create native materials, and fill property blocks. Material calls
 * resolve the script object through one helper and then use the material's own operations; the
 * creating calls build a native material and bind it to the script object. SetPass also leaves a
 * record in one shared state, which a later immediate draw reads, so it must succeed before that
 * draw. Property blocks instead keep a counted native sheet in a field of the script object, from
 * InitBlock to DestroyBlock.
 */
#include "artifacts/generated/common/runtime/KemraEngineMaterialBindings.h"

#include "Runtime/Core/MemoryManager.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// One state for the whole program, built on the first call. It is returned by reference, so
// SetPass writes the same record that the drawing side reads.
ImmediateDrawState& GetImmediateDrawState()
{
    static ImmediateDrawState s_State;
    return s_State;
}

namespace
{
// Can return a reference because a null or destroyed material raises during the conversion, before
// there is anything to dereference.
Material& Self(ScriptingObjectPtr self)
{
    return *ScriptingObjectToNative<Material>(self);
}

// Arguments other than the material may be null or gone: they pass as null.
template<class T>
T* NativeOrNull(ScriptingObjectPtr object)
{
    return static_cast<T*>(ScriptingObjectGetCachedPtr(object));
}

// Binds a material made for a script object, as the script's constructor expects.
void BindCreated(ScriptingObjectPtr self, Material* material)
{
    // When creation gives no material the script object stays unbound, so later calls on it raise
    // as for a destroyed one.
    if (material != nullptr)
        BindScriptObjectToNative(self, material);
}
}

ScriptingObjectPtr Material_Get_Custom_PropShader(ScriptingObjectPtr self)
{
    return ScriptingObjectFromNative(Self(self).GetShader());
}

void Material_Set_Custom_PropShader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
{
    Self(self).SetShader(NativeOrNull<Shader>(shader));
}

void Material_CUSTOM_INTERNAL_CALL_SetColor(ScriptingObjectPtr self, int32_t nameID, ColorRGBAf* color)
{
    Self(self).SetColor(nameID, *color);
}

void Material_CUSTOM_INTERNAL_CALL_GetColor(ScriptingObjectPtr self, int32_t nameID, ColorRGBAf* value)
{
    *value = Self(self).GetColor(nameID);
}

void Material_CUSTOM_SetTexture(ScriptingObjectPtr self, int32_t nameID, ScriptingObjectPtr texture)
{
    Self(self).SetTexture(nameID, NativeOrNull<Texture>(texture));
}

ScriptingObjectPtr Material_CUSTOM_GetTexture(ScriptingObjectPtr self, int32_t nameID)
{
    return ScriptingObjectFromNative(Self(self).GetTexture(nameID));
}

void Material_CUSTOM_Internal_GetTextureScaleAndOffset(ScriptingObjectPtr self, ScriptingStringPtr propertyName,
    Vector4f* value)
{
    // The material is resolved before the name, so a dead material raises before any property
    // lookup.
    Material& material = Self(self);
    *value = material.GetTextureScaleAndOffset(ShaderPropertyIDFromScriptString(propertyName));
}

void Material_CUSTOM_INTERNAL_CALL_SetTextureOffset(ScriptingObjectPtr self, ScriptingStringPtr propertyName,
    Vector2f* offset)
{
    Material& material = Self(self);
    const int nameID = ShaderPropertyIDFromScriptString(propertyName);
    // Scale and offset are stored together and written together, so the current pair is read first
    // to keep the scale. With (2, 2, 0.5, 0) stored, setting the offset to (0.25, 0.25) writes (2,
    // 2, 0.25, 0.25).
    const Vector4f current = material.GetTextureScaleAndOffset(nameID);
    material.SetTextureScaleAndOffset(nameID, Vector2f(current.x, current.y), *offset);
}

void Material_CUSTOM_INTERNAL_CALL_SetTextureScale(ScriptingObjectPtr self, ScriptingStringPtr propertyName,
    Vector2f* scale)
{
    Material& material = Self(self);
    const int nameID = ShaderPropertyIDFromScriptString(propertyName);
    // The reverse of SetTextureOffset: z and w carry the offset to keep. With (2, 2, 0.5, 0)
    // stored, a scale of (3, 1) writes (3, 1, 0.5, 0).
    const Vector4f current = material.GetTextureScaleAndOffset(nameID);
    material.SetTextureScaleAndOffset(nameID, *scale, Vector2f(current.z, current.w));
}

void Material_CUSTOM_INTERNAL_CALL_SetMatrix(ScriptingObjectPtr self, int32_t nameID, Matrix4x4f* matrix)
{
    Self(self).SetMatrix(nameID, *matrix);
}

void Material_CUSTOM_SetFloat(ScriptingObjectPtr self, int32_t nameID, float value)
{
    Self(self).SetFloat(nameID, value);
}

float Material_CUSTOM_GetFloat(ScriptingObjectPtr self, int32_t nameID)
{
    return Self(self).GetFloat(nameID);
}

bool Material_CUSTOM_HasProperty(ScriptingObjectPtr self, int32_t nameID)
{
    return Self(self).HasProperty(nameID);
}

int32_t Material_Get_Custom_PropPassCount(ScriptingObjectPtr self)
{
    return Self(self).GetPassCount();
}

void Material_CUSTOM_Internal_CreateWithString(ScriptingObjectPtr self, ScriptingStringPtr contents)
{
    EngineString source;
    ScriptingStringToEngine(source, contents);
    BindCreated(self, Material::CreateWithShaderSource(source.c_str(), 0));
}

void Material_CUSTOM_Internal_CreateWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader)
{
    // Unlike the shader setter, which lets null through, this conversion raises, so no material is
    // made without a shader.
    Shader* native = ScriptingObjectToNative<Shader>(shader);
    BindCreated(self, Material::CreateMaterial(native, 0));
}

void Material_CUSTOM_Internal_CreateWithMaterial(ScriptingObjectPtr self, ScriptingObjectPtr source)
{
    const Material& native = *ScriptingObjectToNative<Material>(source);
    BindCreated(self, Material::CreateCopy(native, 0));
}

bool Material_CUSTOM_SetPass(ScriptingObjectPtr self, int32_t pass)
{
    Material& material = Self(self);
    const ChannelAssigns* channels = material.SetPassFromScript(pass);
    // Leaving here keeps the record of the last pass that did succeed.
    if (channels == nullptr)
        return false;
    ImmediateDrawState& state = GetImmediateDrawState();
    // The shader is noted by instance ID and the channels by a borrowed pointer; this record owns
    // neither. Both are set together so that they describe the same pass.
    state.shaderInstanceID = material.GetShader()->GetInstanceID();
    state.channels = channels;
    return true;
}

void MaterialPropertyBlock_CUSTOM_InitBlock(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullException(self);
    // A reference to the field inside the script object, so the assignment below stores the new
    // sheet there directly.
    ShaderPropertySheet*& field = ScriptingObjectRecordField<ShaderPropertySheet>(self);
    // A constructor run twice must not lose the first sheet's reference.
    if (field != nullptr)
        field->Release(kMemShader);
    // The memory label given here must match the one passed to each Release of the sheet.
    field = KEMRA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
}

void MaterialPropertyBlock_CUSTOM_DestroyBlock(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    ShaderPropertySheet*& field = ScriptingObjectRecordField<ShaderPropertySheet>(self);
    ShaderPropertySheet* sheet = field;
    // Cleared before the release, so a second DestroyBlock finds nothing to give back and
    // SetVector raises instead of using a released sheet.
    field = nullptr;
    if (sheet != nullptr)
        sheet->Release(kMemShader);
}

void MaterialPropertyBlock_CUSTOM_INTERNAL_CALL_SetVector(ScriptingObjectPtr self, int32_t nameID, Vector4f* value)
{
    // The field is read only when there is an object, so a null block and a released one both
    // arrive at the same exception below.
    ShaderPropertySheet* sheet = self != nullptr ? ScriptingObjectRecordField<ShaderPropertySheet>(self) : nullptr;
    if (sheet == nullptr)
        RaiseNullException(self);
    sheet->SetVector(nameID, *value);
    // Must follow the write, so that the hash is computed with the new value in the sheet.
    sheet->ComputeHash();
}
