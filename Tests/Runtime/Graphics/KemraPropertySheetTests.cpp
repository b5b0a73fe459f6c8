/*
 * Checks the saved property set of a material: its maps of floats, colours and texture
 * environments keyed by interned name. The tests follow the set through its three uses: being
 * written to and read from bytes, taking missing entries from a shader's declared sheet or from
 * another set, and pushing its values into a runtime sheet. Names rather than ids decide the order
 * on disk, because ids depend on the order of interning. Existing values win over incoming ones in
 * the merge tests, and the linear-space test swaps a global colour space hook that it must put
 * back.
 */
#include "Runtime/Graphics/KemraPropertySheet.h"

#include <string>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Tests/Runtime/Graphics/MaterialFixture.h"

namespace
{
class KemraPropertySheetTest : public MaterialFixture
{
};

FastPropertyName Named(const char* text)
{
    return FastPropertyName(PropertyID(text));
}
}

TEST_F(KemraPropertySheetTest, WritingListsEveryMapByNameWhateverTheIDs)
{
    // Interned in reverse order, so ID order and name order disagree.
    KemraPropertySheet sheet;
    sheet.m_Floats[Named("_Shininess")] = 1.0f;
    sheet.m_Floats[Named("_Cutoff")] = 2.0f;
    sheet.m_Colors[Named("_TintColor")] = ColorRGBAf(1, 0, 0, 1);
    sheet.m_Colors[Named("_Color")] = ColorRGBAf(0, 1, 0, 1);
    // A precondition for the checks below: if _Cutoff had the smaller id, writing in id order
    // would also put it first and the test would prove nothing.
    ASSERT_LT(PropertyID("_Shininess"), PropertyID("_Cutoff"));
    const std::vector<uint8_t> bytes = Write(sheet);
    // Find gives the offset of the first match. The search for _Color cannot stop inside
    // _TintColor, since that name has no underscore before its last word.
    EXPECT_LT(Find(bytes, "_Cutoff"), Find(bytes, "_Shininess"));
    EXPECT_LT(Find(bytes, "_Color"), Find(bytes, "_TintColor"));
    // Empty texture map first: a zero count, then two floats.
    ASSERT_GE(bytes.size(), 8u);
    // The OR is zero only if all four bytes of the count are zero. The next count starts at byte 4
    // with its lowest byte first, so that byte alone reads 2.
    EXPECT_EQ(0, bytes[0] | bytes[1] | bytes[2] | bytes[3]);
    EXPECT_EQ(2, bytes[4]);

    KemraPropertySheet read;
    read.m_Floats[Named("_Stale")] = 9.0f;
    Read(bytes, read);
    EXPECT_EQ(0u, read.m_Floats.count(Named("_Stale")));   // reading empties first
    EXPECT_EQ(2.0f, read.m_Floats[Named("_Cutoff")]);
    EXPECT_EQ(ColorRGBAf(0, 1, 0, 1), read.m_Colors[Named("_Color")]);
}

TEST_F(KemraPropertySheetTest, ADuplicateNameInAFileKeepsTheFirstEntry)
{
    // Two texture entries named alike, as a damaged or hand-made file has them.
    KemraPropertySheet first, second;
    // Indexing creates the entry, so setting the scale is enough to give each set one texture. The
    // scales 2 and 5 tell later which entry was kept.
    first.m_TexEnvs[Named("_MainTex")].m_Scale = Vector2f(2, 2);
    second.m_TexEnvs[Named("_MainTex")].m_Scale = Vector2f(5, 5);
    std::vector<uint8_t> a = Write(first), b = Write(second);
    // Splice b's entry after a's and raise the count to 2.
    const size_t entryStart = 4, entryEnd = a.size() - 8;   // the float and colour counts follow
    std::vector<uint8_t> bytes(a.begin(), a.begin() + long(entryEnd));
    bytes.insert(bytes.end(), b.begin() + long(entryStart), b.begin() + long(entryEnd));
    bytes.insert(bytes.end(), a.begin() + long(entryEnd), a.end());
    // The count is stored lowest byte first, so changing byte 0 turns 1 into 2.
    bytes[0] = 2;
    KemraPropertySheet read;
    Read(bytes, read);
    ASSERT_EQ(1u, read.m_TexEnvs.size());
    // A scale of 5 here would mean that the second entry had overwritten the first.
    EXPECT_EQ(2.0f, read.m_TexEnvs[Named("_MainTex")].m_Scale.x);
}

TEST_F(KemraPropertySheetTest, DeclaredPropertiesAreAddedOnceAndOnlyByTheirOwnKind)
{
    ShaderPropertySheet declared(kMemShader);
    declared.SetFloat(PropertyID("_Gloss"), 0.5f);
    declared.SetVector(PropertyID("_Color"), Vector4f(1, 0, 0, 1));
    declared.AddTextureProperty(PropertyID("_MainTex"));
    KemraPropertySheet sheet;
    // The return value reports whether anything was added, which is why the same call further
    // down, on a complete sheet, returns false.
    EXPECT_TRUE(sheet.AddMissingFromSheet(declared));
    EXPECT_EQ(0.5f, sheet.m_Floats[Named("_Gloss")]);
    ASSERT_EQ(1u, sheet.m_Colors.size());   // the texture's derived vectors are not saved
    const KemraTexEnv& texture = sheet.m_TexEnvs[Named("_MainTex")];
    EXPECT_EQ(1.0f, texture.m_Scale.x);
    EXPECT_EQ(0.0f, texture.m_Offset.y);
    // Instance id 0 is the empty reference: a texture property is added with scale 1 and offset 0
    // but no texture.
    EXPECT_EQ(0, texture.m_Texture.GetInstanceID());
    // A complete sheet gains nothing and keeps its values.
    sheet.m_Floats[Named("_Gloss")] = 3.0f;
    EXPECT_FALSE(sheet.AddMissingFromSheet(declared));
    EXPECT_EQ(3.0f, sheet.m_Floats[Named("_Gloss")]);

    // A colour saved for what the shader declares as a float is not applied.
    KemraPropertySheet saved;
    // The same name is saved as two kinds. Only the float matches the declaration, so 0.25 arrives
    // and no vector called _Gloss appears in the runtime sheet.
    saved.m_Colors[Named("_Gloss")] = ColorRGBAf(7, 7, 7, 7);
    saved.m_Floats[Named("_Gloss")] = 0.25f;
    ShaderPropertySheet runtime(kMemShader, declared);
    saved.AssignToSheet(runtime);
    EXPECT_EQ(0.25f, runtime.GetValueAt<float>(runtime.FindPropertyIndex(PropertyID("_Gloss"), ShaderPropertySheet::kFloat)));
    // A negative index means the name was not found among properties of that kind.
    EXPECT_LT(runtime.FindPropertyIndex(PropertyID("_Gloss"), ShaderPropertySheet::kVector), 0);
}

TEST_F(KemraPropertySheetTest, TheStoredTreeMarksTheTextureVectorsAndVersionsTheSheet)
{
    Material& material = MakeMaterial(&MakeShader());
    TypeTree tree;
    GenerateTypeTree(material, tree, 0);
    EXPECT_EQ(6, tree.Nodes()[0].m_Version);
    int marked = 0;
    bool sawSheet = false;
    for (const TypeTreeNode& node : tree.Nodes())
    {
        const std::string name = tree.GetString(node.m_NameStrOffset);
        const std::string type = tree.GetString(node.m_TypeStrOffset);
        if (name == "m_SavedProperties")
        {
            sawSheet = true;
            EXPECT_EQ(2, node.m_Version);
        }
        if (name == "m_Scale" || name == "m_Offset")
        {
            EXPECT_EQ("Vector2f", type) << name;
            // Masking leaves one bit to compare, so other flags on the node don't affect the
            // result.
            EXPECT_EQ(0x200000u, node.m_MetaFlag & 0x200000u) << name;
            ++marked;
        }
        if (name == "m_Texture")
        {
            EXPECT_EQ(0u, node.m_MetaFlag & 0x200000u);
        }
    }
    // Without this check, a tree lacking the node would skip the version test in the loop and
    // still pass.
    EXPECT_TRUE(sawSheet);
    // One texture environment's pair: the tree describes one array element.
    EXPECT_EQ(2, marked);
}

namespace
{
int LinearColorSpace()
{
    return kLinearColorSpace;
}
}

TEST_F(KemraPropertySheetTest, InLinearSpaceASavedColourIsGammaAndComesBackAsDeclared)
{
    // The hook is global state, so it has to be set before any colour is stored and cleared at the
    // end, or later tests would run in linear space.
    SetActiveColorSpaceHook(&LinearColorSpace);
    ShaderPropertySheet declared(kMemShader);
    const Vector4f colour(0.25f, 0.5f, 0.75f, 0.5f);
    declared.SetVector(PropertyID("_Color"), colour, true);
    KemraPropertySheet saved;
    ASSERT_TRUE(saved.AddMissingFromSheet(declared));
    const ColorRGBAf& stored = saved.m_Colors[Named("_Color")];
    EXPECT_NEAR(0.25f, stored.r, 1e-6f);
    EXPECT_NEAR(0.75f, stored.b, 1e-6f);

    ShaderPropertySheet fresh(kMemShader, declared);
    // The copy starts out with the declared colour. Zeroing it first means that a match below can
    // only come from AssignToSheet.
    fresh.SetVector(PropertyID("_Color"), Vector4f(0, 0, 0, 0));   // not what was declared any more
    saved.AssignToSheet(fresh);
    const int index = fresh.FindPropertyPosition(PropertyID("_Color"), ShaderPropertySheet::kVector);
    // The position is cast to size_t below, where a negative value would become a huge index, so
    // the test stops here if the colour is absent.
    ASSERT_GE(index, 0);
    const Vector4f back = fresh.GetVectorAt(index);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(colour[i], back[i], 1e-6f) << i;
    // Stored linear, as the shader reads it.
    EXPECT_NEAR(GammaToLinearSpace(0.5f), fresh.GetValueAt<Vector4f>(fresh.GetOffsets()[size_t(index)]).y, 1e-6f);
    SetActiveColorSpaceHook(nullptr);
}

TEST_F(KemraPropertySheetTest, MergingKeepsThisSetsValuesAndAddsTheOthers)
{
    KemraPropertySheet mine, other;
    // Only _Gloss is in both sets, so it alone shows which side wins: 1 is kept and 2 is dropped.
    // The other entries are missing from mine and are copied across.
    mine.m_Floats[Named("_Gloss")] = 1.0f;
    other.m_Floats[Named("_Gloss")] = 2.0f;
    other.m_Floats[Named("_Cutoff")] = 0.5f;
    other.m_Colors[Named("_Color")] = ColorRGBAf(0, 0, 1, 1);
    other.m_TexEnvs[Named("_MainTex")].m_Scale = Vector2f(3, 3);
    mine.MergeMissing(other);
    EXPECT_EQ(1.0f, mine.m_Floats[Named("_Gloss")]);
    EXPECT_EQ(0.5f, mine.m_Floats[Named("_Cutoff")]);
    EXPECT_EQ(ColorRGBAf(0, 0, 1, 1), mine.m_Colors[Named("_Color")]);
    EXPECT_EQ(3.0f, mine.m_TexEnvs[Named("_MainTex")].m_Scale.x);
}

TEST_F(KemraPropertySheetTest, SortedArraysAndTheStreamListNamesByTheirText)
{
    // The maps hold them by id, whatever order that gives.
    KemraPropertySheet sheet;
    for (const char* name : {"_MainTex", "_Cutoff", "_Color"})
        sheet.m_Floats[Named(name)] = 1.0f;
    sheet.m_Colors[Named("_MainTex")] = ColorRGBAf(1, 1, 1, 1);
    sheet.m_Colors[Named("_Color")] = ColorRGBAf(1, 1, 1, 1);
    // Indexing alone inserts a default entry, and only the name matters here.
    sheet.m_TexEnvs[Named("_MainTex")];
    sheet.m_TexEnvs[Named("_Cutoff")];
    std::vector<std::pair<FastPropertyName, float>> floats;
    sheet.GetSortedFloats(floats);
    ASSERT_EQ(3u, floats.size());
    EXPECT_EQ(std::string("_Color"), floats[0].first.GetName());
    EXPECT_EQ(std::string("_Cutoff"), floats[1].first.GetName());
    EXPECT_EQ(std::string("_MainTex"), floats[2].first.GetName());
    std::vector<std::pair<FastPropertyName, ColorRGBAf>> colours;
    sheet.GetSortedColors(colours);
    ASSERT_EQ(2u, colours.size());
    EXPECT_EQ(std::string("_Color"), colours[0].first.GetName());
    std::vector<std::pair<FastPropertyName, KemraTexEnv>> textures;
    sheet.GetSortedTexEnvs(textures);
    ASSERT_EQ(2u, textures.size());
    EXPECT_EQ(std::string("_Cutoff"), textures[0].first.GetName());

    // With floats alone, each name occurs once in the bytes. In the full sheet _MainTex and
    // _Cutoff also appear in the texture map, which is written first, and Find would stop there.
    KemraPropertySheet floatsOnly;
    floatsOnly.m_Floats = sheet.m_Floats;
    const std::vector<uint8_t> bytes = Write(floatsOnly);
    EXPECT_LT(Find(bytes, "_Color"), Find(bytes, "_Cutoff"));
    EXPECT_LT(Find(bytes, "_Cutoff"), Find(bytes, "_MainTex"));
}
