/*
 * Checks how renderer curve attributes become animation bindings and what reads and writes through
 * those bindings do. An attribute string is parsed to a GenericBinding, that is bound to a game
 * object to give a BoundValueTarget, and the target is then read or written, with the outcome
 * checked on the renderer, its property block, its materials or its blend shape weights. The tests
 * share one registry and one list of recorded emission calls, so the fixture registers the
 * bindings afresh before each test and cleans them up after it. The last two tests use the legacy
 * curve table and take the bindings away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Animation/KinetraAnimation.h"
#include "Runtime/Animation/LegacyCurveBinding.h"
#include "Runtime/Animation/RendererAnimationBindings.h"
#include "Runtime/Core/CRC32.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/RendererClasses.h"
#include "Runtime/Mesh/MeshClasses.h"
#include "Runtime/Player/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"

namespace
{
constexpr int kMeshRendererClassID = 23;

// Computes the name hash that bindings and mesh channels carry, so that expected words and test
// channels can be made from plain text.
uint32_t Crc(const char* text)
{
    return CRC32::Finalize(CRC32::Update(CRC32::Init(), text, std::strlen(text)));
}

int PropertyID(const char* name)
{
    return FastPropertyName::IDFromName(name);
}

// A function-local static, because the emission hook is a plain function with no access to the
// fixture. It outlives each test, so SetUp has to clear it.
std::vector<std::pair<Renderer*, ColorRGBAf>>& EmissionCalls()
{
    static std::vector<std::pair<Renderer*, ColorRGBAf>> calls;
    return calls;
}

// Keeps the renderer's address and a copy of the colour, so a test can tell which renderer was
// notified and with what value.
void RecordEmission(Renderer& renderer, const ColorRGBAf& colour)
{
    EmissionCalls().push_back({&renderer, colour});
}

// The animation module started for the test (the object model alone does not
// start it), with the renderer bindings registered afresh.
class RendererAnimationBindingTests : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        m_Registry = GetAnimationBindingRegistry();
        ASSERT_NE(nullptr, m_Registry);
        // Taken before the bindings are registered, so that TearDown can cut the class map back to
        // the size it had.
        m_ClassMapSize = m_Registry->classMap.size();
        // Remembers whether the module is this fixture's own. TearDown destroys it only in that
        // case; a module that was already running is left alone.
        m_Started = GetIAnimation() == nullptr;
        if (m_Started)
            KinetraAnimation::Create();
        // Cleaned up first, so that bindings from an earlier start do not stand beside the new
        // ones. Registration has to follow the creation of the module, since without one the
        // Initialize calls leave the slots empty, as the last test shows.
        CleanupRendererAnimationBindings();
        CleanupBlendshapePropertyBinding();
        InitializeRendererAnimationBindings();
        InitializeBlendshapePropertyBinding();
        EmissionCalls().clear();
    }
    void TearDown() override
    {
        // Removed first, so that nothing done during the rest of the teardown reaches
        // RecordEmission.
        SetRendererEmissionHook(nullptr);
        LegacyAnimationTest::TearDown();
        if (m_Started)
            KinetraAnimation::Destroy();
        CleanupRendererAnimationBindings();
        CleanupBlendshapePropertyBinding();
        m_Registry->classMap.resize_uninitialized(m_ClassMapSize);
    }

    // Runs the parsing step alone, with no game object involved. A customType of 0 in the result
    // means that no custom binding took the attribute.
    GenericBinding Parse(int classID, const char* attribute, bool isPPtr)
    {
        return GenerateGenericBinding(*m_Registry, "", classID, 0, attribute, isPPtr);
    }
    // Parses and binds in one go. A wrong result is reported with the attribute's name but does
    // not stop the test, and a caller that expects kNotBound simply drops the returned target.
    BoundValueTarget BindFloat(Kemra::GameObject& gameObject, int classID, const char* attribute, int32_t expected)
    {
        BoundValueTarget target;
        EXPECT_EQ(expected, BindFloatValue(*m_Registry, Parse(classID, attribute, false), gameObject, target))
            << attribute;
        return target;
    }
    Mesh& NewMeshWithChannels(int count)
    {
        Mesh& mesh = static_cast<Mesh&>(NewObject(43));
        BlendShapeData& shapes = mesh.GetBlendShapeData();
        shapes.channels.resize(size_t(count));
        for (int i = 0; i < count; ++i)
        {
            shapes.channels[size_t(i)].name = ("Shape" + std::to_string(i)).c_str();
            // The same CRC that a blendShape attribute parses to, which is what lets
            // "blendShape.Shape4" be matched with the channel at index 4.
            shapes.channels[size_t(i)].nameHash = Crc(shapes.channels[size_t(i)].name.c_str());
        }
        return mesh;
    }

    AnimationBindingRegistry* m_Registry = nullptr;
    size_t m_ClassMapSize = 0;
    bool m_Started = false;
};

// One attribute and the outcome expected from parsing it. The attributeWord is compared only when
// customType is not 0, so the 0 in the refused rows is never checked.
struct ParseRow
{
    int classID;
    const char* attribute;
    bool isPPtr;
    int customType;
    uint32_t attributeWord;
};
}

// For a material property the low 28 bits of the word hold the name's CRC and the top four bits
// its form: 0 to 3 for x to w, 4 to 7 for r to a, and 8 for a property without a suffix. So
// _Color.g is 0x0DAF8B71 plus 0x50000000, which gives 0x5DAF8B71. A material slot is stored as its
// plain index, 2 for data[2], and a blend shape as the full CRC of its name.
TEST_F(RendererAnimationBindingTests, AttributesParseToTheirBindingAndEncodedWordOrAreRefused)
{
    // CRC-32 of "_Color" 0x2DAF8B71 and "_MainTex" 0x6D6A83C9; low 28 bits kept.
    const ParseRow rows[] = {
        {kMeshRendererClassID, "m_Materials.Array.data[2]", true, 21, 2u},
        {kMeshRendererClassID, "m_Materials.Array.data[0]", true, 21, 0u},
        {kMeshRendererClassID, "m_Materials.Array.data[2]", false, 0, 0u},
        {kMeshRendererClassID, "m_Materials.Array.data[-1]", true, 0, 0u},
        // Fault 6: every negative slot is refused.
        {kMeshRendererClassID, "m_Materials.Array.data[-5]", true, 0, 0u},
        {kMeshRendererClassID, "m_Materials.Array.data[2", true, 0, 0u},
        {kMeshRendererClassID, "material._Color", false, 22, 0x8DAF8B71u},
        {kMeshRendererClassID, "material._Color.r", false, 22, 0x4DAF8B71u},
        {kMeshRendererClassID, "material._Color.g", false, 22, 0x5DAF8B71u},
        {kMeshRendererClassID, "material._Color.b", false, 22, 0x6DAF8B71u},
        {kMeshRendererClassID, "material._Color.a", false, 22, 0x7DAF8B71u},
        {kMeshRendererClassID, "material._MainTex.x", false, 22, 0x0D6A83C9u},
        {kMeshRendererClassID, "material._MainTex.y", false, 22, 0x1D6A83C9u},
        {kMeshRendererClassID, "material._MainTex.z", false, 22, 0x2D6A83C9u},
        {kMeshRendererClassID, "material._MainTex.w", false, 22, 0x3D6A83C9u},
        {kMeshRendererClassID, "material._Color.rg", false, 0, 0u},
        {kMeshRendererClassID, "material._Color.", false, 0, 0u},
        {kMeshRendererClassID, "material._Color.q", false, 0, 0u},
        {kMeshRendererClassID, "material._Color", true, 0, 0u},
        // The skinned renderer is a renderer: offered all three bindings.
        {SkinnedMeshRenderer::kClassID, "material._Color.g", false, 22, 0x5DAF8B71u},
        {SkinnedMeshRenderer::kClassID, "blendShape.Smile", false, 20, Crc("Smile")},
        {SkinnedMeshRenderer::kClassID, "blendShape.Smile", true, 0, 0u},
        {kMeshRendererClassID, "blendShape.Smile", false, 0, 0u},
    };
    for (const ParseRow& row : rows)
    {
        const GenericBinding binding = Parse(row.classID, row.attribute, row.isPPtr);
        EXPECT_EQ(row.customType, binding.customType) << row.attribute;
        if (row.customType != 0)
        {
            EXPECT_EQ(row.attributeWord, binding.attribute) << row.attribute;
        }
    }
    // Parsing interned the property names.
    EXPECT_NE(-1, FastPropertyName::FindByHash(0x0DAF8B71u));
}

TEST_F(RendererAnimationBindingTests, BindingReplacesTheHashByThePropertyIDAndKeepsTheKindAndComponent)
{
    Kemra::GameObject& root = NewGameObject("Root");
    NewRenderer(root, 1);
    // The renderer's one material has no _Color, and the bind must still succeed. A missing
    // property matters only when the value is read.
    const BoundValueTarget target = BindFloat(root, kMeshRendererClassID, "material._Color.b", kBoundFloatValue);
    EXPECT_EQ(22, target.kind);
    // The target field holds the 32-bit word itself and is not an address to follow. After
    // binding, its low 28 bits are the property ID, while the top four still hold 6 for the b
    // component.
    const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(target.target));
    EXPECT_EQ(uint32_t(PropertyID("_Color")) & 0x0FFFFFFFu, word & 0x0FFFFFFFu);
    EXPECT_EQ(0x60000000u, word & 0xF0000000u);
}

// One parsed binding is bound to two objects. The slot number comes from the attribute, and
// whether the slot exists depends on the renderer it is bound to.
TEST_F(RendererAnimationBindingTests, AMaterialSlotCurveSwapsTheSlotOnlyWhenTheRendererHasIt)
{
    Material& replacement = static_cast<Material&>(NewObject(Material::kClassID));
    const GenericBinding binding = Parse(kMeshRendererClassID, "m_Materials.Array.data[2]", true);

    Kemra::GameObject& three = NewGameObject("Three");
    MeshRenderer& renderer = NewRenderer(three, 3);
    const int32_t first = renderer.GetMaterial(0).GetInstanceID();
    BoundValueTarget target;
    // A successful bind of an object reference returns the class ID of the type the slot holds.
    ASSERT_EQ(Material::kClassID, BindObjectReferenceValue(*m_Registry, binding, three, target));
    EXPECT_EQ(renderer.GetMaterial(2).GetInstanceID(), GetBoundObjectReference(target));
    SetBoundObjectReference(target, replacement.GetInstanceID());
    EXPECT_EQ(replacement.GetInstanceID(), renderer.GetMaterial(2).GetInstanceID());
    EXPECT_EQ(first, renderer.GetMaterial(0).GetInstanceID());

    Kemra::GameObject& two = NewGameObject("Two");
    MeshRenderer& small = NewRenderer(two, 2);
    BoundValueTarget smallTarget;
    // The bind succeeds although this renderer has only slots 0 and 1. The read then gives 0, and
    // the write changes nothing: it neither adds a slot nor falls back to another one.
    ASSERT_EQ(Material::kClassID, BindObjectReferenceValue(*m_Registry, binding, two, smallTarget));
    EXPECT_EQ(0, GetBoundObjectReference(smallTarget));
    SetBoundObjectReference(smallTarget, replacement.GetInstanceID());
    EXPECT_EQ(2, small.GetMaterialCount());
    EXPECT_NE(replacement.GetInstanceID(), small.GetMaterial(0).GetInstanceID());
    EXPECT_NE(replacement.GetInstanceID(), small.GetMaterial(1).GetInstanceID());
}

// Each step changes one source and reads again through the same target, so the lookup has to
// happen at the read and cannot be settled when binding.
TEST_F(RendererAnimationBindingTests, ReadsTakeTheBlockFirstThenTheFirstMaterialWithTheProperty)
{
    const int colour = PropertyID("_Color");
    Kemra::GameObject& root = NewGameObject("Root");
    MeshRenderer& renderer = NewRenderer(root, 3);
    const BoundValueTarget red = BindFloat(root, kMeshRendererClassID, "material._Color.r", kBoundFloatValue);
    // No material has it: 0.
    EXPECT_EQ(0.0f, GetBoundFloatValue(red));
    // Slot 0 lacks it, slots 1 and 2 have it: slot 1 wins.
    renderer.GetMaterial(1)->SetColor(colour, ColorRGBAf(0.25f, 0.0f, 0.0f, 1.0f));
    renderer.GetMaterial(2)->SetColor(colour, ColorRGBAf(0.75f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(0.25f, GetBoundFloatValue(red));
    // A block holding _Color wins.
    renderer.GetWritablePropertyBlock()->SetVector(colour, Vector4f(0.5f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(0.5f, GetBoundFloatValue(red));
    // A block without it leaves the materials to answer.
    renderer.ClearPropertyBlock();
    // The renderer has a block again, but with _Other alone in it. The mere presence of a block
    // must not hide the 0.25 of slot 1.
    renderer.GetWritablePropertyBlock()->SetFloat(PropertyID("_Other"), 3.0f);
    EXPECT_EQ(0.25f, GetBoundFloatValue(red));
    // Float properties likewise.
    const BoundValueTarget gloss = BindFloat(root, kMeshRendererClassID, "material._Gloss", kBoundFloatValue);
    // The block holds no _Gloss and neither does any material yet, so the read falls through to 0.
    EXPECT_EQ(0.0f, GetBoundFloatValue(gloss));
    renderer.GetMaterial(2)->SetFloat(PropertyID("_Gloss"), 0.125f);
    EXPECT_EQ(0.125f, GetBoundFloatValue(gloss));
    renderer.GetWritablePropertyBlock()->SetFloat(PropertyID("_Gloss"), 2.0f);
    EXPECT_EQ(2.0f, GetBoundFloatValue(gloss));
}

// A material can be shared by several renderers, so an animated value is kept in the block of the
// one renderer and the material stays as it was.
TEST_F(RendererAnimationBindingTests, WritesGoIntoThePropertyBlockNotTheSharedMaterials)
{
    const int colour = PropertyID("_Color");
    Kemra::GameObject& root = NewGameObject("Root");
    MeshRenderer& renderer = NewRenderer(root, 1);
    renderer.GetMaterial(0)->SetColor(colour, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    // There is no block until the first write creates one.
    EXPECT_EQ(nullptr, renderer.GetCustomProperties());
    const BoundValueTarget green = BindFloat(root, kMeshRendererClassID, "material._Color.g", kBoundFloatValue);
    SetBoundFloatValue(green, 0.5f);
    const ShaderPropertySheet* block = renderer.GetCustomProperties();
    ASSERT_NE(nullptr, block);
    const int index = block->GetSectionStart(ShaderPropertySheet::kVector);
    // The sections lie one after another, so a next section that starts one further on means that
    // exactly one vector was stored.
    ASSERT_EQ(index + 1, block->GetSectionStart(ShaderPropertySheet::kVector + 1));
    EXPECT_EQ(colour, block->GetNames()[size_t(index)]);
    EXPECT_EQ(0, block->GetFlags()[size_t(index)] & ShaderPropertySheet::kColor);
    // The g component is y. The others are 0 although the material is white: the first write
    // starts from a zero vector and does not copy the material's colour.
    const Vector4f value = block->GetVectorAt(index);
    EXPECT_EQ(0.0f, value.x);
    EXPECT_EQ(0.5f, value.y);
    EXPECT_EQ(0.0f, value.z);
    EXPECT_EQ(0.0f, value.w);
    EXPECT_EQ(1.0f, renderer.GetMaterial(0)->GetColor(colour).g);
    // The hash is recomputed after each write.
    const uint32_t hash = block->GetHash();
    SetBoundFloatValue(green, 0.25f);
    EXPECT_NE(hash, renderer.GetCustomProperties()->GetHash());

    const BoundValueTarget gloss = BindFloat(root, kMeshRendererClassID, "material._Gloss", kBoundFloatValue);
    SetBoundFloatValue(gloss, 4.0f);
    block = renderer.GetCustomProperties();
    // Floats and vectors share one array of names, and the section's start gives the place of the
    // first float in it.
    const int floatIndex = block->GetSectionStart(ShaderPropertySheet::kFloat);
    EXPECT_EQ(PropertyID("_Gloss"), block->GetNames()[size_t(floatIndex)]);
    EXPECT_EQ(4.0f, block->GetFloatAt(floatIndex));
}

TEST_F(RendererAnimationBindingTests, OnlyTheBComponentOfEmissionNotifiesGlobalIlluminationBelowIndex0xFFFE)
{
    SetRendererEmissionHook(&RecordEmission);
    Kemra::GameObject& root = NewGameObject("Root");
    MeshRenderer& renderer = NewRenderer(root, 1);
    const char* const components[] = {"material._EmissionColor.r", "material._EmissionColor.g",
        "material._EmissionColor.b", "material._EmissionColor.a"};
    // Filled in the order of the components, so targets[2] is b and targets[3] is a.
    std::vector<BoundValueTarget> targets;
    for (const char* attribute : components)
        targets.push_back(BindFloat(root, kMeshRendererClassID, attribute, kBoundFloatValue));
    // At index 0xFFFF even the write to b notifies nobody, though all four values still go into
    // the block.
    renderer.SetRealtimeLightmapIndex(0xFFFF);
    for (const BoundValueTarget& target : targets)
        SetBoundFloatValue(target, 0.5f);
    EXPECT_TRUE(EmissionCalls().empty());
    // At index 3 the writes to r, g and a remain silent, which leaves b as the one component that
    // notifies. A curve set over all four components thus causes one call and not four.
    renderer.SetRealtimeLightmapIndex(3);
    SetBoundFloatValue(targets[0], 0.25f);
    SetBoundFloatValue(targets[1], 0.25f);
    SetBoundFloatValue(targets[3], 0.25f);
    EXPECT_TRUE(EmissionCalls().empty());
    // The hook receives the whole colour and not just the changed component: r is the 0.25 written
    // silently above, b the new 0.75.
    SetBoundFloatValue(targets[2], 0.75f);
    ASSERT_EQ(1u, EmissionCalls().size());
    EXPECT_EQ(&renderer, EmissionCalls()[0].first);
    EXPECT_EQ(0.25f, EmissionCalls()[0].second.r);
    EXPECT_EQ(0.75f, EmissionCalls()[0].second.b);
    // "_EmissionColor.z" is the vector form of the same component.
    const BoundValueTarget z = BindFloat(root, kMeshRendererClassID, "material._EmissionColor.z", kBoundFloatValue);
    SetBoundFloatValue(z, 0.5f);
    EXPECT_EQ(2u, EmissionCalls().size());
    // Without the interface nothing is notified.
    SetRendererEmissionHook(nullptr);
    SetBoundFloatValue(targets[2], 0.5f);
    EXPECT_EQ(2u, EmissionCalls().size());
}

TEST_F(RendererAnimationBindingTests, BlendShapeCurvesBindToTheMeshChannelAndConvertPaths)
{
    Kemra::GameObject& root = NewGameObject("Root");
    SkinnedMeshRenderer& renderer = Add<SkinnedMeshRenderer>(root);
    // No mesh: refused.
    BindFloat(root, SkinnedMeshRenderer::kClassID, "blendShape.Shape4", kNotBound);
    Mesh& five = NewMeshWithChannels(5);
    renderer.SetMesh(&five);
    // The mesh has Shape0 to Shape4, so an unknown name is refused when binding, unlike a missing
    // material property.
    BindFloat(root, SkinnedMeshRenderer::kClassID, "blendShape.Frown", kNotBound);
    const BoundValueTarget target = BindFloat(root, SkinnedMeshRenderer::kClassID, "blendShape.Shape4", kBoundFloatValue);
    EXPECT_EQ(20, target.kind);
    // The target carries the channel's index in place of an address, here 4 for Shape4.
    EXPECT_EQ(4, int(reinterpret_cast<uintptr_t>(target.target)));
    // A weight of 150 shows that the value is stored as given and not limited to 100.
    SetBoundFloatValue(target, 150.0f);
    EXPECT_EQ(150.0f, renderer.GetBlendShapeWeight(4));
    EXPECT_EQ(150.0f, GetBoundFloatValue(target));
    EXPECT_EQ(0.0f, renderer.GetBlendShapeWeight(3));

    IAnimationBinding& binding = *target.binding;
    // Conversion works both ways. The target's index gives the serialized path, and the index in a
    // path is turned back into a name through the mesh the renderer has at that moment.
    EXPECT_EQ("m_BlendShapeWeights.Array.data[4]", std::string(binding.BoundTargetToSerializedPropertyPath(target).c_str()));
    EXPECT_EQ("blendShape.Shape4",
        std::string(binding.SerializedPropertyPathToCurveAttribute(renderer, "m_BlendShapeWeights.Array.data[4]").c_str()));
    EXPECT_EQ("", std::string(binding.SerializedPropertyPathToCurveAttribute(renderer, "m_Other.Array.data[4]").c_str()));
    Kemra::GameObject& other = NewGameObject("Other");
    MeshRenderer& plain = NewRenderer(other, 0);
    EXPECT_EQ("", std::string(binding.SerializedPropertyPathToCurveAttribute(plain, "m_BlendShapeWeights.Array.data[0]").c_str()));
    // Four channels have the indices 0 to 3, so index 4, which had a name on the previous mesh,
    // has none on this one.
    renderer.SetMesh(&NewMeshWithChannels(4));
    EXPECT_EQ("", std::string(binding.SerializedPropertyPathToCurveAttribute(renderer, "m_BlendShapeWeights.Array.data[4]").c_str()));
}

// Follows a material curve through the legacy route: its ID goes into a table, BindCurveIDs
// resolves the table against the root's transform, and SetLegacyFloatValue writes through the
// bound curve.
TEST_F(RendererAnimationBindingTests, TheLegacyComponentWritesAMaterialCurveIntoThePropertyBlock)
{
    const int colour = PropertyID("_Color");
    Kemra::GameObject& root = NewGameObject("Root");
    MeshRenderer& renderer = NewRenderer(root, 1);
    Material* shared = renderer.GetMaterial(0);
    shared->SetColor(colour, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));

    LegacyCurveIDTable table;
    PrepareCurveIDTable(table);
    LegacyCurveID id;
    id.classID = kMeshRendererClassID;
    id.attribute = "material._Color.g";
    // The hash depends on the class and attribute set above, so it is computed after them and
    // before the ID goes into the table.
    ComputeCurveIDHash(id);
    InsertCurveID(table, id);
    LegacyBoundCurves bound(kMemAnimation);
    TransformList transforms(kMemAnimation);
    uint32_t mask = 0;
    BindCurveIDs(GetTypeTreeCache(), table, *root.GetTransformComponent(), bound, transforms, mask);
    ASSERT_EQ(1u, bound.size());
    ASSERT_EQ(kLegacyCustom, bound[0].BaseKind());
    EXPECT_TRUE(SetLegacyFloatValue(bound[0], 0.5f));
    ASSERT_NE(nullptr, renderer.GetCustomProperties());
    EXPECT_EQ(0.5f, renderer.GetCustomProperties()->GetVectorAt(
                        renderer.GetCustomProperties()->GetSectionStart(ShaderPropertySheet::kVector)).y);
    // The slot still refers to the same material, no instance was made for this renderer, and the
    // shared g is still 1. The 0.5 is in the block alone.
    EXPECT_EQ(shared, renderer.GetMaterial(0).Dereference());
    EXPECT_EQ(nullptr, renderer.FindInstantiatedMaterial(0));
    EXPECT_EQ(1.0f, shared->GetColor(colour).g);
}

TEST_F(RendererAnimationBindingTests, WithoutTheAnimationModuleNoBindingExists)
{
    // The bindings are taken away while the module still runs, so the same attributes that parse
    // elsewhere are no longer recognised.
    CleanupRendererAnimationBindings();
    CleanupBlendshapePropertyBinding();
    EXPECT_EQ(0, Parse(kMeshRendererClassID, "material._Color", false).customType);
    EXPECT_EQ(0, Parse(SkinnedMeshRenderer::kClassID, "blendShape.Smile", false).customType);
    // This half needs the module gone, so it runs only when the fixture started it. Clearing
    // m_Started keeps TearDown from destroying the module a second time.
    if (m_Started)
    {
        KinetraAnimation::Destroy();
        m_Started = false;
        InitializeRendererAnimationBindings();
        InitializeBlendshapePropertyBinding();
        EXPECT_EQ(nullptr, m_Registry->GetBinding(RendererMaterialAnimationBinding::kBindingSlot));
        EXPECT_EQ(nullptr, m_Registry->GetBinding(BlendshapePropertyBinding::kBindingSlot));
    }
}
