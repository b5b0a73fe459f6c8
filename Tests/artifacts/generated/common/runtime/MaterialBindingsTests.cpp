// The material and renderer natives over the materials' and renderers' own
// operations, and the immediate mesh draw's refusals.
#include <gtest/gtest.h>

#include "Platform/ScriptRuntime/Metadata.h"
#include "Platform/ScriptRuntime/ScriptString.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Mono/ScriptingObject.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Substance/ProceduralMaterial.h"
#include "Runtime/Substance/SubstanceModule.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RaisedScriptException.h"
#include "Tests/artifacts/generated/common/runtime/BindingsWorld.h"
#include "artifacts/generated/common/runtime/KemraEngineMaterialBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineRendererBindings.h"
#include "artifacts/generated/common/runtime/KemraEngineShaderBindings.h"

namespace
{
// Calls the generated natives the way a script would, with script objects as self, and then checks
// the result on the native material, renderer or mesh behind them. Helpers create the native
// objects, and Script turns one into the script object the natives take. Refusals are observed in
// two ways: RaisedBy catches script exceptions, and LogCapture sees those that only log. The draw
// tests also depend on the global immediate draw state, which they set before use.
class MaterialBindingsTests : public BindingsTest
{
protected:
    Material& NewMaterial(const char* name)
    {
        Material* material = Material::CreateMaterial(nullptr, 0);
        material->SetName(name);
        Own(*material);
        return *material;
    }
    // Builds the renderer through its class ID and resets it before it is added, so the component
    // has its default values when it awakes on the game object.
    MeshRenderer& AddRenderer(Kemra::GameObject& gameObject)
    {
        auto* renderer = static_cast<MeshRenderer*>(
            CreateObjectFromClassID(MeshRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        renderer->Reset();
        gameObject.AddComponentAndAwake(renderer);
        return *renderer;
    }
    static ScriptingObjectPtr Script(Object& object) { return ScriptingObjectFromNative(&object); }
    // The array's element class is the base Object, which a material's script object can be stored
    // in.
    static ScriptingArrayPtr NewMaterialArray(int length)
    {
        return ScriptingNewArray(covane::ClassFromFullName("KemraEngine.Object"), length);
    }
};

// Most property natives take the integer ID, but the texture scale and offset natives take the
// name as a script string, so the tests use both forms.
int32_t ID(const char* name)
{
    return Shader_CUSTOM_PropertyToID(covane::StringNew(name));
}
}

TEST_F(MaterialBindingsTests, PropertiesRoundTripAndTextureHalvesKeepEachOther)
{
    Material& material = NewMaterial("Props");
    ScriptingObjectPtr self = Script(material);
    ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    Material_CUSTOM_INTERNAL_CALL_SetColor(self, ID("_Color"), &red);
    ColorRGBAf read;
    Material_CUSTOM_INTERNAL_CALL_GetColor(self, ID("_Color"), &read);
    EXPECT_EQ(1.0f, read.r);
    EXPECT_EQ(0.0f, read.g);
    Material_CUSTOM_SetFloat(self, ID("_Cutoff"), 0.25f);
    EXPECT_EQ(0.25f, Material_CUSTOM_GetFloat(self, ID("_Cutoff")));

    // Scale and offset share one four-float value: x and y hold the scale, z and w the offset.
    // Each setter therefore has to preserve the half it does not write, which is why they are
    // called alternately: (2, 3) then (0.5, 0.75) reads back as (2, 3, 0.5, 0.75).
    covane::String* name = covane::StringNew("_MainTex");
    Vector2f scale(2.0f, 3.0f);
    Vector2f offset(0.5f, 0.75f);
    Material_CUSTOM_INTERNAL_CALL_SetTextureScale(self, name, &scale);
    Material_CUSTOM_INTERNAL_CALL_SetTextureOffset(self, name, &offset);
    Vector4f st;
    Material_CUSTOM_Internal_GetTextureScaleAndOffset(self, name, &st);
    EXPECT_EQ(2.0f, st.x);
    EXPECT_EQ(3.0f, st.y) << "the offset setter kept the scale";
    EXPECT_EQ(0.5f, st.z);
    EXPECT_EQ(0.75f, st.w);
    // Now the scale is written last, so an offset of 0.75 in w shows that this setter keeps the
    // other half as well.
    Vector2f again(4.0f, 4.0f);
    Material_CUSTOM_INTERNAL_CALL_SetTextureScale(self, name, &again);
    Material_CUSTOM_Internal_GetTextureScaleAndOffset(self, name, &st);
    EXPECT_EQ(0.75f, st.w) << "the scale setter kept the offset";
    // Storing a scale and offset for _MainTex does not give it a texture: the getter still answers
    // null.
    EXPECT_EQ(nullptr, Material_CUSTOM_GetTexture(self, ID("_MainTex")));
}

TEST_F(MaterialBindingsTests, WithoutAShaderTheErrorShaderAnswersAndCreationNeedsAShader)
{
    Material& material = NewMaterial("Bare");
    ScriptingObjectPtr self = Script(material);
    Material_Set_Custom_PropShader(self, nullptr);
    EXPECT_EQ(ScriptingObjectFromNative(Shader::GetErrorShader()), Material_Get_Custom_PropShader(self));
    // A script object without a native material behind it yet. The refused creation leaves it
    // usable, so the next creation fills the same object.
    ScriptingObjectPtr fresh = ScriptingNewObject(covane::ClassFromFullName("KemraEngine.Object"));
    const Raised raised = RaisedBy([&] { Material_CUSTOM_Internal_CreateWithShader(fresh, nullptr); });
    EXPECT_EQ("System.NullReferenceException", raised.className);
    // The exception carries no message, unlike the null material array in a later test, which
    // names its cause.
    EXPECT_EQ("", raised.message);
    Material_CUSTOM_Internal_CreateWithMaterial(fresh, self);
    // The cached pointer is how the script object finds its native. It must be set by the creation
    // call, and the new native is then handed to Own like the others.
    auto* copy = static_cast<Material*>(ScriptingObjectGetCachedPtr(fresh));
    ASSERT_NE(nullptr, copy);
    Own(*copy);
    EXPECT_EQ(0, copy->GetHideFlags());
    EXPECT_STREQ("Bare", copy->GetName());
    // A null self stands for a destroyed material: the getter raises instead of answering a count.
    const Raised destroyed = RaisedBy([] { Material_Get_Custom_PropPassCount(nullptr); });
    EXPECT_EQ("System.NullReferenceException", destroyed.className);
}

TEST_F(MaterialBindingsTests, SetPassOutsideThePassesLogsAndAnswersFalse)
{
    Material& material = NewMaterial("Passless");
    const int count = Material_Get_Custom_PropPassCount(Script(material));
    LogCapture log;
    // Passes run from 0 to count - 1, so count itself is the first index out of range. The refusal
    // is a log line and a false result, and the expected text is built from the real count so it
    // does not depend on the shader.
    EXPECT_FALSE(Material_CUSTOM_SetPass(Script(material), count));
    EXPECT_TRUE(log.Contains("Trying to access pass " + std::to_string(count) + ", but material 'Passless'"));
}

TEST_F(MaterialBindingsTests, SetMaterialGrowsAnEmptyListAndKeepsALongerOne)
{
    Kemra::GameObject& gameObject = NewGameObject("Drawn");
    MeshRenderer& renderer = AddRenderer(gameObject);
    ScriptingObjectPtr self = Script(renderer);
    // With no slots the single getter answers null and the array getter answers an empty array,
    // not null.
    renderer.SetMaterialCount(0);
    EXPECT_EQ(nullptr, Renderer_Get_Custom_PropSharedMaterial(self));
    EXPECT_EQ(0, ScriptingArrayGetLength(Renderer_Get_Custom_PropMaterials(self)));
    Material& first = NewMaterial("First");
    Renderer_Set_Custom_PropMaterial(self, Script(first));
    ASSERT_EQ(1, renderer.GetMaterialCount());
    EXPECT_EQ(Script(first), Renderer_Get_Custom_PropSharedMaterial(self));

    // Widened to three slots so the next set can show that it replaces slot 0 only and does not
    // cut the list back to one.
    renderer.SetMaterialCount(3);
    Material& second = NewMaterial("Second");
    Renderer_Set_Custom_PropSharedMaterial(self, Script(second));
    EXPECT_EQ(3, renderer.GetMaterialCount());
    EXPECT_EQ(second.GetInstanceID(), renderer.GetMaterial(0).GetInstanceID());
    Renderer_Set_Custom_PropMaterial(self, nullptr);
    // Assigning null empties the slot: it then refers to instance ID 0.
    EXPECT_EQ(0, renderer.GetMaterial(0).GetInstanceID());
}

// renderer.material clones a procedural material by its own clone, which a
// frozen one refuses: the script sees the refusal as an exception.
TEST_F(MaterialBindingsTests, TheMaterialOfAFrozenProceduralMaterialRaisesItsRefusal)
{
    // Installed before the procedural material is created and removed on the last line, so the
    // module is present for the whole life of the clone calls.
    InstallSubstanceModule();
    Kemra::GameObject& gameObject = NewGameObject("Procedural");
    MeshRenderer& renderer = AddRenderer(gameObject);
    ScriptingObjectPtr self = Script(renderer);
    auto* procedural = static_cast<ProceduralMaterial*>(
        CreateObjectFromClassID(ProceduralMaterial::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    procedural->Reset();
    procedural->SetName("Frozen");
    Own(*procedural);
    Renderer_Set_Custom_PropSharedMaterial(self, Script(*procedural));
    // Frozen only after it sits in the renderer, so the assignment itself is not what gets
    // refused.
    procedural->GetData().m_Flags |= kProceduralFrozen;
    const char* refusal =
        "ProceduralMaterial Frozen has been frozen with FreezeAndReleaseSourceData() and Clone() cannot be used anymore.";
    // Member 0 is the single getter and 1 the array getter. Both clone the renderer's materials on
    // reading, so both have to surface the same refusal.
    for (int member = 0; member < 2; ++member)
    {
        const Raised raised = RaisedBy([&] {
            if (member == 0)
                Renderer_Get_Custom_PropMaterial(self);
            else
                Renderer_Get_Custom_PropMaterials(self);
        });
        EXPECT_EQ("System.InvalidOperationException", raised.className) << member;
        EXPECT_EQ(refusal, raised.message) << member;
        // A failed clone must not leave an empty or half-made material behind in the slot.
        EXPECT_EQ(procedural->GetInstanceID(), renderer.GetMaterial(0).GetInstanceID()) << "the slot keeps its source";
    }

    // Clears just the frozen bit and keeps the other flags, after which the same getter succeeds.
    procedural->GetData().m_Flags &= ~kProceduralFrozen;
    ScriptingObjectPtr copy = Renderer_Get_Custom_PropMaterial(self);
    ASSERT_NE(nullptr, copy);
    // Reading the property made a new native object, so it goes to Own here; the source was handed
    // over earlier.
    Material* instance = ScriptingObjectToNative<Material>(copy);
    Own(*instance);
    // The copy is still a procedural material, not a plain one, which shows that the procedural
    // clone was used.
    EXPECT_EQ(ProceduralMaterial::kClassID, instance->GetClassID());
    EXPECT_EQ("Frozen (Instance)", std::string(instance->GetName()));
    // The second read returns the same script object. Without the stored copy each read would
    // clone again.
    EXPECT_EQ(copy, Renderer_Get_Custom_PropMaterial(self)) << "the renderer keeps its copy";
    UninstallSubstanceModule();
}

TEST_F(MaterialBindingsTests, SharedMaterialsStoreGoneOnesAsEmptySlots)
{
    Kemra::GameObject& gameObject = NewGameObject("Shared");
    MeshRenderer& renderer = AddRenderer(gameObject);
    ScriptingObjectPtr self = Script(renderer);
    Material& kept = NewMaterial("Kept");
    Material& gone = NewMaterial("Gone");
    ScriptingArrayPtr materials = NewMaterialArray(2);
    ScriptingArraySetObject(materials, 0, Script(kept));
    ScriptingArraySetObject(materials, 1, Script(gone));
    // Destroyed after it was put in the array, so the array still holds a script object whose
    // native is gone.
    DestroyObjectImmediate(&gone, true);
    Renderer_Set_Custom_PropSharedMaterials(self, materials);
    // The gone material keeps its place: two elements give two slots, with index 1 empty, so later
    // materials would not shift down.
    ASSERT_EQ(2, renderer.GetMaterialCount());
    EXPECT_EQ(kept.GetInstanceID(), renderer.GetMaterial(0).GetInstanceID());
    EXPECT_EQ(0, renderer.GetMaterial(1).GetInstanceID());
    ScriptingArrayPtr read = Renderer_Get_Custom_PropSharedMaterials(self);
    ASSERT_EQ(2, ScriptingArrayGetLength(read));
    EXPECT_EQ(Script(kept), ScriptingArrayGetPointer(read, 0));
    EXPECT_EQ(nullptr, ScriptingArrayGetPointer(read, 1));
    const Raised raised = RaisedBy([&] { Renderer_Set_Custom_PropSharedMaterials(self, nullptr); });
    EXPECT_EQ("System.NullReferenceException", raised.className);
    EXPECT_EQ("material array is null", raised.message);
    // Filled with nines first, so the zeros read below must have been written by the native and
    // cannot be left over from the start.
    AABB bounds(Vector3f(9.0f, 9.0f, 9.0f), Vector3f(9.0f, 9.0f, 9.0f));
    Renderer_CUSTOM_INTERNAL_get_bounds(self, &bounds);
    EXPECT_EQ(0.0f, bounds.m_Extent.x) << "no mesh: an empty box reads as zero";
    EXPECT_EQ(0.0f, bounds.m_Center.x);
}

TEST_F(MaterialBindingsTests, DrawMeshBeforeAnySetPassLogsAndDrawsNothingEvenWithoutAMesh)
{
    // The draw state is global and may hold a pass from an earlier test, so it is put back to its
    // default, meaning no pass set.
    GetImmediateDrawState() = ImmediateDrawState{};
    Matrix4x4f identity;
    identity.SetIdentity();
    LogCapture log;
    // Both the pass and the mesh are missing. An empty class name means nothing was raised, so the
    // log line about the pass came first and the null mesh was never reached.
    const Raised raised = RaisedBy([&] { Graphics_CUSTOM_INTERNAL_CALL_Internal_DrawMeshNow2(nullptr, &identity, 0); });
    EXPECT_EQ("", raised.className) << "the pass is checked before the mesh";
    EXPECT_TRUE(log.Contains("DrawMesh requires material.SetPass before!"));
}

TEST_F(MaterialBindingsTests, DrawMeshRefusesASubMeshTheMeshDoesNotHave)
{
    auto* shader = static_cast<Shader*>(CreateObjectFromClassID(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    Own(*shader);
    // Static because the draw state keeps its address, and it has to stay valid for as long as the
    // state points to it.
    static const ChannelAssigns kChannels;
    // Imitates a successful SetPass by recording the shader's instance ID and channels directly,
    // so the draw gets past the pass check and reaches the sub-mesh check.
    GetImmediateDrawState() = ImmediateDrawState{shader->GetInstanceID(), &kChannels};
    auto* mesh = static_cast<Mesh*>(CreateObjectFromClassID(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Reset();
    mesh->SetName("Quad");
    Own(*mesh);
    // Four corners and two triangles sharing the edge from 0 to 2 form one sub-mesh, so 0 is the
    // only valid index.
    const Vector3f corners[4] = {Vector3f(-1, -1, 0), Vector3f(1, -1, 0), Vector3f(1, 1, 0), Vector3f(-1, 1, 0)};
    const int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetVertices(corners, 4);
    mesh->SetSubMeshCount(1, false);
    ASSERT_TRUE(mesh->SetTriangles(triangles, 6, 0));
    Matrix4x4f identity;
    identity.SetIdentity();
    LogCapture log;
    Graphics_CUSTOM_INTERNAL_CALL_Internal_DrawMeshNow2(Script(*mesh), &identity, 5);
    EXPECT_TRUE(log.Contains("mesh 'Quad' has 1 sub-meshes, none at index 5"));
    // A destroyed shader no longer counts as a set pass.
    DestroyObjectImmediate(shader, true);
    // Drops the earlier refusal, so what the capture holds next comes from the second draw. That
    // draw uses the valid index 0, which leaves the destroyed shader as the reason to refuse.
    log.Clear();
    Graphics_CUSTOM_INTERNAL_CALL_Internal_DrawMeshNow2(Script(*mesh), &identity, 0);
    EXPECT_TRUE(log.Contains("DrawMesh requires material.SetPass before!"));
    // Leaves no destroyed shader ID in the global state for later tests.
    GetImmediateDrawState() = ImmediateDrawState{};
}
