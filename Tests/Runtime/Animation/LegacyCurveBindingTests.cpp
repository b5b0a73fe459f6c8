/*
 * Checks how animated attributes, named by path, class and attribute text, are resolved to targets
 * and written. Identities are first inserted into a table, which gives each distinct one an index;
 * binding then walks the table from a root transform and fills the slot of the same index. A bound
 * slot records a kind and a target, and float writes go through it. Binding also reports which
 * transforms are affected and a mask of the kinds of transform change.
 */
#include <gtest/gtest.h>

#include "Runtime/Animation/LegacyCurveBinding.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Graphics/RendererClasses.h"
#include "Runtime/Mesh/MeshClasses.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"

namespace
{
// The hash is computed last because it covers the text fields, and must be recomputed if they
// change.
LegacyCurveID MakeID(const char* path, int classID, const char* attribute)
{
    LegacyCurveID id;
    id.path = path;
    id.classID = classID;
    id.attribute = attribute;
    ComputeCurveIDHash(id);
    return id;
}

class LegacyCurveBindingTests : public LegacyAnimationTest
{
protected:
    void SetUp() override { PrepareCurveIDTable(m_Table); }

    // Results are read by the index that Insert returned, so m_Bound[0] belongs to the first
    // identity inserted. Binding again with another root reuses the table.
    void Bind(Kemra::GameObject& root)
    {
        BindCurveIDs(GetTypeTreeCache(), m_Table, *root.GetTransformComponent(), m_Bound, m_Transforms, m_Mask);
    }
    uint32_t Insert(const char* path, int classID, const char* attribute)
    {
        return InsertCurveID(m_Table, MakeID(path, classID, attribute));
    }
    // A write creates the instance inside the renderer, not through NewObject, so it is added to
    // m_Assets here to be deleted at the end. Call this once per instance, or it would be listed
    // and deleted twice.
    Material& InstanceOf(MeshRenderer& renderer, int index)
    {
        Material* material = renderer.FindInstantiatedMaterial(index);
        EXPECT_NE(nullptr, material);
        m_Assets.push_back(material);
        return *material;
    }

    LegacyCurveIDTable m_Table;
    LegacyBoundCurves m_Bound{kMemAnimation};
    TransformList m_Transforms{kMemAnimation};
    uint32_t m_Mask = 0;
};
}

TEST(LegacyCurveHashTests, TheIdentityHashIsTheElfHashOfBothTextsOverSignedBytes)
{
    EXPECT_EQ(0x004D8297u, ComputeCurveIDHash("Body/Arm", "m_LocalRotation"));
    // "Ärm" in UTF-8: bytes above 0x7F count as negative.
    EXPECT_EQ(0x0BBAF2DDu, ComputeCurveIDHash("Body/\xC3\x84rm", "") ^ 4u);
    EXPECT_EQ(2u, ComputeCurveIDHash("", "\x04"));
}

TEST_F(LegacyCurveBindingTests, IdentitiesGetTheirIndicesInInsertionOrder)
{
    EXPECT_EQ(0u, Insert("A", 4, "m_LocalPosition"));
    EXPECT_EQ(1u, Insert("B", 4, "m_LocalPosition"));
    // A repeated identity returns its existing index and uses up no new one, so the next distinct
    // identity gets 2.
    EXPECT_EQ(0u, Insert("A", 4, "m_LocalPosition"));
    EXPECT_EQ(2u, Insert("A", 4, "m_LocalScale"));
    EXPECT_EQ(3u, m_Table.size());
}

TEST_F(LegacyCurveBindingTests, UnboundIdentitiesKeepZeroedSlotsAndOnlyTopmostTransformsAreListed)
{
    Kemra::GameObject& root = NewGameObject("Root");
    Kemra::GameObject& arm = NewGameObject("Arm", &root);
    Kemra::GameObject& hand = NewGameObject("Hand", &arm);
    Insert("Missing", 4, "m_LocalPosition");
    Insert("Arm", 4, "m_LocalRotation");
    Insert("Arm/Hand", 4, "m_LocalScale");
    // The path exists here but the field doesn't. That must leave the slot unbound just as a
    // missing path does, without shifting the slots of other identities.
    Insert("Arm", 4, "m_NotAField");
    Bind(root);
    ASSERT_EQ(4u, m_Bound.size());
    EXPECT_EQ(kLegacyUnbound, m_Bound[0].kind);
    EXPECT_EQ(nullptr, m_Bound[0].target);
    EXPECT_EQ(kLegacyLocalRotation, m_Bound[1].kind);
    // The target points straight at the transform's stored rotation, so the slot is valid just as
    // long as that transform lives.
    EXPECT_EQ(&arm.GetTransformComponent()->GetLocalRotation(), m_Bound[1].target);
    EXPECT_EQ(kLegacyLocalScale, m_Bound[2].kind);
    EXPECT_EQ(hand.GetTransformComponent()->GetInstanceID(), m_Bound[2].instanceID);
    EXPECT_EQ(kLegacyUnbound, m_Bound[3].kind);
    // Arm and Hand are both animated, but Hand lies below Arm, so listing Arm covers it. The
    // position bit is absent from the mask because the one position identity found no object.
    ASSERT_EQ(1u, m_Transforms.size());
    EXPECT_EQ(arm.GetTransformComponent(), m_Transforms[0]);
    EXPECT_EQ(kLegacyBindRotation | kLegacyBindScale, m_Mask);
    EXPECT_FALSE(SetLegacyFloatValue(m_Bound[0], 1.0f));
}

TEST_F(LegacyCurveBindingTests, ComponentFieldsAndTheActiveFlagBindThroughTheirTrees)
{
    Kemra::GameObject& root = NewGameObject("Root");
    Kemra::GameObject& child = NewGameObject("Child", &root);
    BindingFixture& fixture = Add<BindingFixture>(child);
    Insert("Child", BindingFixture::kClassID, "m_Speed");
    Insert("Child", BindingFixture::kClassID, "m_BoolByte");
    Insert("Child", BindingFixture::kClassID, "m_Byte");
    Insert("Child", 1, "m_IsActive");
    Bind(root);
    EXPECT_EQ(kLegacyFloat, m_Bound[0].kind);
    EXPECT_TRUE(SetLegacyFloatValue(m_Bound[0], 4.0f));
    EXPECT_EQ(4.0f, fixture.m_Speed);
    EXPECT_EQ(kLegacyBool, m_Bound[1].kind);
    // A bool is set by comparing with zero: 0.5 gives 1, where truncation to an integer would give
    // 0.
    EXPECT_TRUE(SetLegacyFloatValue(m_Bound[1], 0.5f));
    EXPECT_EQ(1, fixture.m_BoolByte);
    // m_Byte and m_BoolByte have the same C++ type. The 0x100 flag passed when m_BoolByte is
    // transferred is what lets it bind as a bool, while the plain byte stays unbound.
    EXPECT_EQ(kLegacyUnbound, m_Bound[2].kind);
    EXPECT_EQ(kLegacyGameObjectActive, m_Bound[3].kind);
    EXPECT_TRUE(SetLegacyFloatValue(m_Bound[3], 0.0f));
    EXPECT_FALSE(child.IsSelfActive());
}

TEST_F(LegacyCurveBindingTests, MaterialAttributesNameTheirIndexPropertyAndComponent)
{
    struct Case
    {
        const char* attribute;
        int32_t kind;
        int component;
        intptr_t index;
        const char* property;
    };
    // Components number r, g, b, a and x, y, z, w from 0 to 3. For textures one four-part vector
    // holds the scale in 0 and 1 and the offset in 2 and 3, so "offset.y" is 3. A "[1]." prefix
    // selects the second material; without a prefix the index is 0.
    const Case cases[] = {
        {"_Glossiness", kLegacyMaterialFloat, 0, 0, "_Glossiness"},
        {"_Color.r", kLegacyMaterialColor, 0, 0, "_Color"},
        {"[1]._Color.g", kLegacyMaterialColor, 1, 1, "_Color"},
        {"_Color.a", kLegacyMaterialColor, 3, 0, "_Color"},
        {"_Dir.z", kLegacyMaterialColor, 2, 0, "_Dir"},
        {"_MainTex.offset.y", kLegacyMaterialTextureST, 3, 0, "_MainTex"},
        {"_MainTex.offset.x", kLegacyMaterialTextureST, 2, 0, "_MainTex"},
        {"_MainTex.scale.x", kLegacyMaterialTextureST, 0, 0, "_MainTex"},
        {"_MainTex.scale.y", kLegacyMaterialTextureST, 1, 0, "_MainTex"},
    };
    Kemra::GameObject& root = NewGameObject("Root");
    NewRenderer(root, 1);
    for (const Case& c : cases)
    {
        LegacyBoundCurve curve;
        ASSERT_TRUE(ResolveLegacyBinding(GetTypeTreeCache(), Material::kClassID, *root.QueryComponentByType(25),
            c.attribute, curve))
            << c.attribute;
        EXPECT_EQ(c.kind, curve.BaseKind()) << c.attribute;
        EXPECT_EQ(c.component, curve.Component()) << c.attribute;
        // For material kinds the target field carries the material index, not an address, and must
        // not be dereferenced. Index 1 resolves even though this renderer has one material; the
        // range is checked when writing.
        EXPECT_EQ(c.index, reinterpret_cast<intptr_t>(curve.target)) << c.attribute;
        EXPECT_EQ(FastPropertyName::IDFromName(c.property), curve.propertyID) << c.attribute;
    }
    LegacyBoundCurve curve;
    // Neither name is taken as a plain float property: "q" is no component letter, and the
    // bracketed index lacks the dot that must follow it.
    EXPECT_FALSE(ResolveLegacyBinding(GetTypeTreeCache(), Material::kClassID, *root.QueryComponentByType(25),
        "_Color.q", curve));
    EXPECT_FALSE(ResolveLegacyBinding(GetTypeTreeCache(), Material::kClassID, *root.QueryComponentByType(25),
        "[1]_Color", curve));
}

TEST_F(LegacyCurveBindingTests, AColourOfTheSecondMaterialIsWrittenOnlyWhenThereIsOne)
{
    Kemra::GameObject& one = NewGameObject("One");
    MeshRenderer& single = NewRenderer(one, 1);
    Insert("", Material::kClassID, "[1]._Color.g");
    Bind(one);
    ASSERT_EQ(kLegacyMaterialColor, m_Bound[0].BaseKind());
    // Index 1 is past the single material, so the write is refused. It must not create an instance
    // of material 0 as a side effect.
    EXPECT_FALSE(SetLegacyFloatValue(m_Bound[0], 0.5f));
    EXPECT_EQ(nullptr, single.FindInstantiatedMaterial(0));

    Kemra::GameObject& two = NewGameObject("Two");
    MeshRenderer& pair = NewRenderer(two, 2);
    // Taken before the write, because writing puts an instance in place of the shared material for
    // this renderer.
    Material* shared = pair.m_Materials[1];
    Bind(two);
    EXPECT_TRUE(SetLegacyFloatValue(m_Bound[0], 0.5f));
    Material& instance = InstanceOf(pair, 1);
    EXPECT_NE(shared, &instance);
    EXPECT_EQ(0.5f, instance.GetColor(FastPropertyName::IDFromName("_Color")).g);
    // The shared material keeps its colour, so other renderers using it are not affected by the
    // animation.
    EXPECT_EQ(0.0f, shared->GetColor(FastPropertyName::IDFromName("_Color")).g);
}

TEST_F(LegacyCurveBindingTests, TextureScaleAndOffsetComponentsAreWritten)
{
    Kemra::GameObject& root = NewGameObject("Root");
    MeshRenderer& renderer = NewRenderer(root, 1);
    Insert("", Material::kClassID, "_MainTex.offset.y");
    Insert("", Material::kClassID, "_MainTex.scale.x");
    Bind(root);
    EXPECT_TRUE(SetLegacyFloatValue(m_Bound[0], 0.25f));
    EXPECT_TRUE(SetLegacyFloatValue(m_Bound[1], 3.0f));
    const Vector4f st = InstanceOf(renderer, 0).GetTextureScaleAndOffset(FastPropertyName::IDFromName("_MainTex"));
    // Scale x is component 0 and offset y is component 3. The two writes meet in one vector, and
    // the second must keep the first's 0.25 as well as the untouched 1 and 0 between them.
    EXPECT_EQ(3.0f, st.x);
    EXPECT_EQ(1.0f, st.y);
    EXPECT_EQ(0.0f, st.z);
    EXPECT_EQ(0.25f, st.w);
}

TEST_F(LegacyCurveBindingTests, ABuiltInVectorAnimatedAsAColourSetsThatProperty)
{
    const char* name = GetBuiltinVectorParamName(0);
    const int id = FastPropertyName::IDFromName(name);
    // Confirms that the name maps to a built-in id, as the rest of the test would otherwise
    // exercise an ordinary property.
    ASSERT_NE(0u, (uint32_t)id & FastPropertyName::kBuiltinMask);
    Kemra::GameObject& root = NewGameObject("Root");
    MeshRenderer& renderer = NewRenderer(root, 1);
    const std::string attribute = std::string(name) + ".b";
    Insert("", Material::kClassID, attribute.c_str());
    Bind(root);
    EXPECT_EQ(id, m_Bound[0].propertyID);
    EXPECT_TRUE(SetLegacyFloatValue(m_Bound[0], 0.75f));
    // The suffix ".b" picks component 2, and the value is read back as a colour through the same
    // built-in id that the binding stored.
    EXPECT_EQ(0.75f, InstanceOf(renderer, 0).GetColor(id).b);
}

TEST_F(LegacyCurveBindingTests, BlendShapesBindByChannelName)
{
    Kemra::GameObject& root = NewGameObject("Root");
    SkinnedMeshRenderer& renderer = Add<SkinnedMeshRenderer>(root);
    Mesh& mesh = static_cast<Mesh&>(NewObject(43));
    mesh.GetBlendShapeData().channels.resize(2);
    mesh.GetBlendShapeData().channels[0].name = "Smile";
    mesh.GetBlendShapeData().channels[1].name = "Blink";
    // The mesh must be assigned before Bind, since the channel name after "blendShape." is looked
    // up in the renderer's mesh.
    renderer.SetMesh(&mesh);
    EXPECT_EQ(1, mesh.GetBlendShapeData().GetChannelIndex("Blink"));
    EXPECT_EQ(-1, mesh.GetBlendShapeData().GetChannelIndex("Frown"));
    Insert("", 137, "blendShape.Blink");
    Insert("", 137, "blendShape.Frown");
    Bind(root);
    EXPECT_EQ(kLegacyBlendShape, m_Bound[0].BaseKind());
    EXPECT_TRUE(SetLegacyFloatValue(m_Bound[0], 40.0f));
    // "Blink" is channel 1, so the weight lands there and channel 0 stays at 0. "Frown" has index
    // -1, and its slot must remain unbound.
    EXPECT_EQ(40.0f, renderer.GetBlendShapeWeight(1));
    EXPECT_EQ(0.0f, renderer.GetBlendShapeWeight(0));
    EXPECT_EQ(kLegacyUnbound, m_Bound[1].kind);
}
