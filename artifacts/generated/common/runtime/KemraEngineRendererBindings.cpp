/*
 * Serves script access to renderers, their materials and meshes, and carries out immediate mesh
 * draws and blits. Material reads come in two kinds: one hands out the renderer's own copies,
 * which may have to be created, and the other returns what the slots hold. Both array getters
 * share one loop, and both single-material setters share one helper. The immediate draw depends on
 * state left by an earlier SetPass, while the blits first sort their texture arguments through a
 * common check.
 */
#include "artifacts/generated/common/runtime/KemraEngineRendererBindings.h"

#include "Platform/ScriptRuntime/ScriptArray.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Camera/GraphicsBlit.h"
#include "Runtime/Core/LogAssert.h"
#include "Runtime/Core/StringUtilities.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Substance/ProceduralMaterial.h"
#include "artifacts/generated/common/runtime/KemraEngineMaterialBindings.h"

namespace
{
// The render texture behind a blit's texture argument (null stays null);
// false, with the message logged, for another kind of texture.
bool BlitTexture(ScriptingObjectPtr texture, RenderTexture*& renderTexture)
{
    // A script object whose native texture is gone yields null here too, and is then treated just
    // like a null argument.
    Object* native = texture != nullptr ? static_cast<Object*>(ScriptingObjectGetCachedPtr(texture)) : nullptr;
    renderTexture = nullptr;
    if (native == nullptr)
        return true;
    // The class is tested before the downcast below, since a script may pass another kind of
    // texture, which must not be used as a RenderTexture.
    if (!native->IsDerivedFromClassID(RenderTexture::kClassID))
    {
        LogError(FormatString("Graphics.Blit: '%s' is not a render texture; only render textures are blitted",
            native->GetName()));
        return false;
    }
    renderTexture = static_cast<RenderTexture*>(native);
    return true;
}

// Raises instead of returning when there is no native renderer, so callers use the reference
// without a test.
Renderer& Self(ScriptingObjectPtr self)
{
    return *ScriptingObjectToNative<Renderer>(self);
}

// Serves both the material and the sharedMaterial setter, so the two behave alike: the given
// material is stored itself, not a copy.
void SetFirstMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    Renderer& renderer = Self(self);
    // Slot 0 must exist before it is written. A renderer with three slots skips this and keeps
    // slots 1 and 2 as they were.
    if (renderer.GetMaterialCount() < 1)
        renderer.SetMaterialCount(1);
    renderer.SetMaterialAt(0, PPtr<Material>(static_cast<Material*>(ScriptingObjectGetCachedPtr(material))));
}

// The renderer's own copy of the slot's material, made on first use. A
// frozen procedural material cannot be cloned: its refusal is raised into
// the script as an InvalidOperationException, and the slot keeps it.
Material* InstantiatedMaterial(Renderer& renderer, int slot)
{
    // A slot past the end gives a null source, for example slot 0 of a renderer without materials.
    // That skips the frozen test but still goes on to GetInstantiatedMaterial.
    Material* source = slot < renderer.GetMaterialCount() ? static_cast<Material*>(renderer.GetMaterial(slot)) : nullptr;
    // An owner ID equal to this renderer's marks a copy it already has, so nothing needs cloning
    // and the frozen state does not matter.
    if (source != nullptr && source->GetClassID() == ProceduralMaterial::kClassID &&
        source->GetOwnerRendererID() != renderer.GetInstanceID())
    {
        const ProceduralMaterial& procedural = static_cast<const ProceduralMaterial&>(*source);
        if (procedural.IsFrozen())
            RaiseInvalidOperationException("%s", procedural.GetFrozenMessage("Clone").c_str());
    }
    return renderer.GetInstantiatedMaterial(slot, false);
}

// Takes the slot lookup as a callable, so the caller decides whether slots are copied or read as
// stored. The array gets its length from the slot count, read once before the loop.
template<class MaterialOfSlot>
ScriptingArrayPtr MaterialArray(Renderer& renderer, MaterialOfSlot materialOfSlot)
{
    const int count = renderer.GetMaterialCount();
    ScriptingArrayPtr array = ScriptingNewArray(ScriptingClassForClassIDOrBase(Material::kClassID), count);
    for (int i = 0; i < count; ++i)
        ScriptingArraySetObject(array, i, ScriptingObjectFromNative(materialOfSlot(i)));
    return array;
}
}

bool Renderer_Get_Custom_PropEnabled(ScriptingObjectPtr self)
{
    return Self(self).GetEnabled();
}

void Renderer_Set_Custom_PropEnabled(ScriptingObjectPtr self, bool value)
{
    Self(self).SetEnabled(value);
}

ScriptingObjectPtr Renderer_Get_Custom_PropMaterial(ScriptingObjectPtr self)
{
    // Reading this property can raise, when slot 0 holds a frozen procedural material that the
    // renderer does not own.
    return ScriptingObjectFromNative(InstantiatedMaterial(Self(self), 0));
}

void Renderer_Set_Custom_PropMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    SetFirstMaterial(self, material);
}

ScriptingObjectPtr Renderer_Get_Custom_PropSharedMaterial(ScriptingObjectPtr self)
{
    Renderer& renderer = Self(self);
    // With no materials there is no slot 0 to read, so the empty list is answered first.
    if (renderer.GetMaterialCount() == 0)
        return nullptr;
    return ScriptingObjectFromNative(renderer.GetMaterial(0));
}

void Renderer_Set_Custom_PropSharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    SetFirstMaterial(self, material);
}

ScriptingArrayPtr Renderer_Get_Custom_PropMaterials(ScriptingObjectPtr self)
{
    Renderer& renderer = Self(self);
    // Slots are handled in order. If slot 2 raises for a frozen material, slots 0 and 1 have
    // already been instantiated, yet the script receives no array.
    return MaterialArray(renderer, [&renderer](int slot) { return InstantiatedMaterial(renderer, slot); });
}

ScriptingArrayPtr Renderer_Get_Custom_PropSharedMaterials(ScriptingObjectPtr self)
{
    Renderer& renderer = Self(self);
    return MaterialArray(renderer, [&renderer](int slot) -> Material* { return renderer.GetMaterial(slot); });
}

void Renderer_Set_Custom_PropSharedMaterials(ScriptingObjectPtr self, ScriptingArrayPtr materials)
{
    Renderer& renderer = Self(self);
    // The renderer was resolved above, so a null renderer raises before a null array does. This
    // test has to come before the length is read.
    if (materials == nullptr)
        RaiseNullExceptionFormat("material array is null");
    const int count = ScriptingArrayGetLength(materials);
    // Resizing first makes every index written below valid. The list also shrinks: two elements
    // given to a renderer with five slots leave two, and an empty array leaves none.
    renderer.SetMaterialCount(count);
    for (int i = 0; i < count; ++i)
    {
        // Gone materials are stored as empty slots, not as dangling IDs.
        auto* material = static_cast<Material*>(ScriptingObjectGetCachedPtr(ScriptingArrayGetPointer(materials, i)));
        renderer.SetMaterialAt(i, PPtr<Material>(material));
    }
}

void Renderer_CUSTOM_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* value)
{
    *value = Self(self).GetBoundsForScript();
}

ScriptingObjectPtr MeshFilter_Get_Custom_PropMesh(ScriptingObjectPtr self)
{
    return ScriptingObjectFromNative(ScriptingObjectToNative<MeshFilter>(self)->GetInstantiatedMesh());
}

void MeshFilter_Set_Custom_PropMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    ScriptingObjectToNative<MeshFilter>(self)->SetSharedMesh(static_cast<Mesh*>(ScriptingObjectGetCachedPtr(mesh)));
}

void Graphics_CUSTOM_INTERNAL_CALL_Internal_DrawMeshNow2(ScriptingObjectPtr mesh, Matrix4x4f* matrix,
    int32_t subsetIndex)
{
    // The shader is kept as an instance ID and looked up again at each draw, so one destroyed
    // since the last SetPass counts as no pass. The channels pointer is tested as well because it
    // is dereferenced for the draw.
    const ImmediateDrawState& state = GetImmediateDrawState();
    if (PPtr<Shader>::FromInstanceID(state.shaderInstanceID).Dereference() == nullptr || state.channels == nullptr)
    {
        LogError("DrawMesh requires material.SetPass before!");
        return;
    }
    // With three sub-meshes, indices 0 to 2 and -1 pass the test below, while 3 and -2 are logged
    // and draw nothing.
    Mesh& native = *ScriptingObjectToNative<Mesh>(mesh);
    // An index past the sub-meshes would read beyond the mesh's own table.
    if (subsetIndex != -1 && (subsetIndex < 0 || subsetIndex >= native.GetSubMeshCount()))
    {
        LogError(FormatString("DrawMesh: mesh '%s' has %d sub-meshes, none at index %d", native.GetName(),
            native.GetSubMeshCount(), subsetIndex));
        return;
    }
    DrawUtil::DrawMeshNow(native, subsetIndex, *matrix, *state.channels);
}

void Graphics_CUSTOM_Blit(ScriptingObjectPtr source, ScriptingObjectPtr destination)
{
    RenderTexture* from = nullptr;
    RenderTexture* to = nullptr;
    // The destination is looked at only if the source passed, so two unsuitable textures produce
    // one message, about the source.
    if (BlitTexture(source, from) && BlitTexture(destination, to))
        Graphics::Blit(from, to);
}

void Graphics_CUSTOM_Internal_BlitMaterial(ScriptingObjectPtr source, ScriptingObjectPtr destination,
    ScriptingObjectPtr material, int32_t pass, bool setTarget)
{
    // Resolved before the textures, so a null material raises even when a texture would have been
    // refused with a log message.
    Material& blitMaterial = *ScriptingObjectToNative<Material>(material);
    RenderTexture* from = nullptr;
    RenderTexture* to = nullptr;
    if (BlitTexture(source, from) && BlitTexture(destination, to))
        Graphics::BlitWithMaterial(from, to, blitMaterial, pass, setTarget, -1, Vector2f(1.0f, 1.0f),
            Vector2f(0.0f, 0.0f));
}

void Graphics_CUSTOM_Internal_BlitMultiTap(ScriptingObjectPtr source, ScriptingObjectPtr destination,
    ScriptingObjectPtr material, ScriptingArrayPtr offsets)
{
    Material& blitMaterial = *ScriptingObjectToNative<Material>(material);
    RenderTexture* from = nullptr;
    RenderTexture* to = nullptr;
    if (!BlitTexture(source, from) || !BlitTexture(destination, to))
        return;
    // The script array's elements are read in place as Vector2f, without conversion, so both sides
    // must share the same layout.
    const Vector2f* taps = offsets != nullptr ? reinterpret_cast<const Vector2f*>(covane::ArrayElements(offsets)) : nullptr;
    // A null array becomes a null pointer with count 0 and still goes to the blit, which reports
    // it.
    const int count = offsets != nullptr ? int(covane::ArrayLength(offsets)) : 0;
    Graphics::BlitMultiTap(from, to, blitMaterial, taps, count);
}
