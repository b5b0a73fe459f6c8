/*
 * Checks how a material keeps its saved properties, its runtime sheet and its shader in step. The
 * saved set is what gets serialized, and a build combines it with the shader's declarations into
 * shared, reference-counted data that render code can hold. The tests cover which writes reach
 * which side, when the data is copied, rebuilt or marked stale, and what happens when no shader
 * can be found. Others cover instancing, tags and keywords, and pass selection. Each reference
 * obtained from GetReadyPropertySheet has to be released by the test that took it.
 */
#include "Runtime/Graphics/Material.h"

#include <thread>

#include "Runtime/Objects/EventManager.h"
#include "Runtime/Shaders/ShaderAssetHooks.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Runtime/Graphics/MaterialFixture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class MaterialTest : public MaterialFixture
{
};

// The first subshader has LOD 300 and one pass, the second LOD 100 and two, so the LOD limit
// decides which is active and the pass counts tell them apart.
const char* const kTwoSubShaders =
    "Shader \"Test/TwoSubShaders\" { SubShader { LOD 300 Pass { " KEMRA_TEST_PROGRAMS " } } "
    "SubShader { LOD 100 Pass { " KEMRA_TEST_PROGRAMS " } Pass { ZWrite Off " KEMRA_TEST_PROGRAMS " } } }";
}

TEST_F(MaterialTest, DefaultsAndTheDeclaredPropertiesAfterTheFirstBuild)
{
    Shader& shader = MakeShader();
    ASSERT_NE(nullptr, shader.GetParsedShader());
    Material& material = MakeMaterial(&shader);
    EXPECT_EQ(-1, material.GetCustomRenderQueue());
    EXPECT_EQ(5u, material.GetLightmapFlags());
    // No build was requested here: creating a material from a parsed shader already leaves it
    // built, with the declared properties copied into the saved set.
    EXPECT_TRUE(material.IsPropertiesBuilt());
    const KemraPropertySheet& saved = material.GetSavedProperties();
    EXPECT_EQ(1u, saved.m_Colors.count(FastPropertyName(PropertyID("_Color"))));
    EXPECT_EQ(1u, saved.m_TexEnvs.count(FastPropertyName(PropertyID("_MainTex"))));
    EXPECT_EQ(0.5f, material.GetFloat(PropertyID("_Gloss")));
    const ColorRGBAf colour = material.GetColor(PropertyID("_Color"));
    EXPECT_EQ(0.5f, colour.g);
    const std::vector<uint8_t> bytes = WriteObject(material);
    EXPECT_TRUE(Contains(bytes, "_Color"));
    EXPECT_TRUE(Contains(bytes, "_MainTex"));
}

TEST_F(MaterialTest, ASavedFloatTheShaderDoesNotDeclareSurvivesButReadsZero)
{
    Shader& shader = MakeShader();
    Material& material = MakeMaterial(&shader);
    // Written straight into the saved set, since SetFloat does not save a name the shader does not
    // declare.
    material.GetSavedProperties().m_Floats[FastPropertyName(PropertyID("_Retired"))] = 4.0f;
    const std::vector<uint8_t> bytes = WriteObject(material);
    Material& loaded = Keep(Material::CreateEmpty(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject));
    ReadObject(bytes, loaded);
    // Reading only restores the stored fields. Awakening has to follow before the getters are
    // used.
    loaded.AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(4.0f, loaded.GetSavedProperties().m_Floats[FastPropertyName(PropertyID("_Retired"))]);
    // Getters read the runtime sheet, which receives only declared properties, so the saved 4 is
    // kept for the next write but not reported.
    EXPECT_EQ(0.0f, loaded.GetFloat(PropertyID("_Retired")));
    EXPECT_TRUE(Contains(WriteObject(loaded), "_Retired"));
}

TEST_F(MaterialTest, AnUndeclaredFloatIsVisibleUntilTheNextBuild)
{
    Shader& shader = MakeShader();
    Material& material = MakeMaterial(&shader);
    // An undeclared value goes into the runtime sheet alone. The saved set has no trace of it, so
    // the next build cannot bring it back.
    material.SetFloat(PropertyID("_Extra"), 3.0f);
    EXPECT_EQ(3.0f, material.GetFloat(PropertyID("_Extra")));
    EXPECT_TRUE(material.HasProperty(PropertyID("_Extra")));
    EXPECT_EQ(0u, material.GetSavedProperties().m_Floats.count(FastPropertyName(PropertyID("_Extra"))));
    // Setting the same shader again is enough to force a rebuild.
    material.SetShader(&shader);
    EXPECT_EQ(0.0f, material.GetFloat(PropertyID("_Extra")));
    // A declared one is saved as well.
    material.SetFloat(PropertyID("_Gloss"), 0.75f);
    EXPECT_EQ(0.75f, material.GetSavedProperties().m_Floats[FastPropertyName(PropertyID("_Gloss"))]);
}

TEST_F(MaterialTest, AColourSetWhileRenderCodeHoldsTheDataGoesToAPrivateCopy)
{
    Shader& shader = MakeShader();
    Material& material = MakeMaterial(&shader);
    // This takes a second reference beside the material's own. While it is held, a write must not
    // touch the data in place.
    SharedMaterialData* held = material.GetReadyPropertySheet();
    const int colourID = PropertyID("_Color");
    // A job reads the held sheet while the main thread writes the material.
    float seen = -1.0f;
    // The loop reads the first vector in the sheet, whose x is 1 as declared. The new colour is
    // blue with red 0, so a write into the held data could show up here as 0.
    std::thread reader([&] {
        const ShaderPropertySheet& sheet = held->properties;
        for (int i = 0; i < 1000; ++i)
            seen = sheet.GetVectorAt(sheet.GetSectionStart(ShaderPropertySheet::kVector)).x;
    });
    material.SetColor(colourID, ColorRGBAf(0, 0, 1, 1));
    // The result may be read only once the thread has finished.
    reader.join();
    EXPECT_EQ(1.0f, seen);
    // The material now points to its own copy, and the held data still has the old colour.
    EXPECT_NE(held, &material.GetSharedMaterialData());
    EXPECT_EQ(1.0f, held->properties.GetVectorAt(held->properties.GetSectionStart(ShaderPropertySheet::kVector)).x);
    EXPECT_EQ(1.0f, material.GetColor(colourID).b);
    // The material gave up its reference when it moved to the copy, which leaves only the one held
    // here.
    EXPECT_EQ(1, held->GetRefCount());
    held->Release();
}

TEST_F(MaterialTest, SharedDataFlagsFollowBuildsSetsAndPassSetUp)
{
    Shader& shader = MakeShader();
    Material& material = MakeMaterial(&shader);
    // This reference is used only before the first set. Later checks fetch the data again, because
    // a set may replace the object.
    SharedMaterialData& data = material.GetSharedMaterialData();
    material.ClearPassCaches();
    EXPECT_EQ(SharedMaterialData::kPropertiesBuilt, data.flags);
    material.SetFloat(PropertyID("_Gloss"), 1.0f);
    EXPECT_TRUE(material.GetSharedMaterialData().flags & SharedMaterialData::kSheetChanged);
    // Preparing the sheet clears the changed flag. The reference is released at once, so that the
    // next write does not find the data shared.
    material.GetReadyPropertySheet()->Release();
    EXPECT_EQ(SharedMaterialData::kPropertiesBuilt, material.GetSharedMaterialData().flags);
    material.InvalidateProperties();
    // Invalidating removes the built flag as well as setting the changed one, hence the exact
    // comparison.
    EXPECT_EQ(SharedMaterialData::kSheetChanged, material.GetSharedMaterialData().flags);
    // Preparing for render code builds before it hands the reference out.
    SharedMaterialData* ready = material.GetReadyPropertySheet();
    EXPECT_TRUE(ready->flags & SharedMaterialData::kPropertiesBuilt);
    ready->Release();
}

TEST_F(MaterialTest, AFloatSelectingRenderStateMarksTheHashesStaleAfterTheShaderGainsIt)
{
    // Written first while the shader selects no state by a property, then
    // after a new text makes _Gloss choose the depth write.
    Shader& shader = MakeShader();
    Material& material = MakeMaterial(&shader);
    const int gloss = PropertyID("_Gloss");
    material.SetFloat(gloss, 1.0f);
    // Clears the flags left by the first write, so the check below sees only the effect of the
    // second.
    material.GetReadyPropertySheet()->Release();
    material.SetFloat(gloss, 0.0f);
    EXPECT_FALSE(material.GetSharedMaterialData().flags & SharedMaterialData::kHashesStale);
    // The new text reads the depth write from _Gloss, so from now on a change of that float also
    // changes render state.
    shader.SetScript(EngineString("Shader \"Test/Plain\" { Properties { _Gloss (\"Gloss\", Float) = 0.5 } "
                                  "SubShader { Pass { ZWrite [_Gloss] " KEMRA_TEST_PROGRAMS " } } }"));
    // The material has to be built against the new text before the float is written. That build
    // and the following release leave clean flags to test.
    material.SetShader(&shader);
    material.GetReadyPropertySheet()->Release();
    material.SetFloat(gloss, 1.0f);
    // The value goes from 0 to 1 with ZWrite bound to it, so hashes computed from the old state no
    // longer hold.
    EXPECT_TRUE(material.GetSharedMaterialData().flags & SharedMaterialData::kHashesStale);
}

TEST_F(MaterialTest, GettersWithoutAParsedShaderReportTheirDefaults)
{
    Material& material = Keep(Material::CreateEmpty(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject));
    EXPECT_EQ(0.0f, material.GetFloat(PropertyID("_Gloss")));
    EXPECT_EQ(ColorRGBAf(0, 0, 0, 0), material.GetColor(PropertyID("_Color")));
    EXPECT_EQ(nullptr, material.GetTexture(PropertyID("_MainTex")));
    const Vector4f st = material.GetTextureScaleAndOffset(PropertyID("_Unknown"));
    // The default is scale 1, 1 followed by offset 0, 0, which leaves texture coordinates
    // unchanged.
    EXPECT_EQ(Vector4f(1, 1, 0, 0), st);
    // No parsed shader: a texture reaches no sheet.
    material.SetTexture(PropertyID("_MainTex"), nullptr);
    EXPECT_FALSE(material.HasProperty(PropertyID("_MainTex")));
}

namespace
{
// Counts the calls to the hook below. The test resets it at the start of each round.
int s_BuiltinShaderLookups = 0;
// Returning null makes every search for a fallback shader fail, which keeps the material unable to
// build.
Object* FindNoBuiltinShader(int, const char*)
{
    ++s_BuiltinShaderLookups;
    return nullptr;
}
}

TEST_F(MaterialTest, AMaterialThatCannotBuildLooksAgainOnlyAfterItsShaderOrPropertiesChange)
{
    // No error shader exists to fall back to; every look for one is counted.
    const ShaderAssetHooks previous = GetShaderAssetHooks();
    const ShaderAssetHooks counting = {&FindNoBuiltinShader, nullptr};
    SetShaderAssetHooks(&counting);
    Material& material = Keep(Material::CreateEmpty(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject));
    // One round is three requests for the sheet, each followed by a getter. Without a memory of
    // the failed search, the count could grow with every call. The result is the number of
    // searches in that round alone.
    const auto lookupsOfThreeReadyCalls = [&] {
        s_BuiltinShaderLookups = 0;
        for (int i = 0; i < 3; ++i)
        {
            SharedMaterialData* ready = material.GetReadyPropertySheet();
            // Even when nothing can be built, the caller gets the material's own data and a
            // reference to release, not null.
            EXPECT_EQ(&material.GetSharedMaterialData(), ready);
            ready->Release();
            EXPECT_EQ(0.0f, material.GetFloat(PropertyID("_Gloss")));
        }
        return s_BuiltinShaderLookups;
    };
    // Nothing has changed since the material was created, so not even the first request searches.
    EXPECT_EQ(0, lookupsOfThreeReadyCalls());
    EXPECT_FALSE(material.IsPropertiesBuilt());

    // A shader parsed anywhere may be the missing one: one more look.
    Shader& shader = MakeShader();
    // The first request searches and fails, and the remaining calls rely on that result until
    // something changes again.
    EXPECT_EQ(1, lookupsOfThreeReadyCalls());
    // Its own shader builds at once, and losing it again looks once.
    material.m_Shader = &shader;
    SharedMaterialData* ready = material.GetReadyPropertySheet();
    EXPECT_TRUE(material.IsPropertiesBuilt());
    EXPECT_EQ(0.5f, material.GetFloat(PropertyID("_Gloss")));
    ready->Release();
    material.m_Shader = PPtr<Shader>();
    // Clearing the field is followed by an explicit invalidation, which drops the built state and
    // permits one new search.
    material.InvalidateProperties();
    EXPECT_EQ(1, lookupsOfThreeReadyCalls());
    // Invalidated properties look again, once.
    material.InvalidateProperties();
    EXPECT_EQ(1, lookupsOfThreeReadyCalls());
    SetShaderAssetHooks(&previous);
}

TEST_F(MaterialTest, SettingANullShaderGivesQueueMinusOneAndTheErrorShader)
{
    Shader& shader = MakeShader();
    Material& material = MakeMaterial(&shader);
    material.SetCustomRenderQueue(2500);
    // A null shader also discards the custom queue: 2500 becomes -1. Setting a real shader
    // afterwards takes the queue from its parsed text.
    material.SetShader(nullptr);
    EXPECT_EQ(-1, material.GetCustomRenderQueue());
    EXPECT_EQ(Shader::GetErrorShader(), material.GetShader());
    material.SetShader(&shader);
    EXPECT_EQ(shader.GetParsedShader()->GetQueue(), material.GetCustomRenderQueue());
}

TEST_F(MaterialTest, AnInstanceIsMadeOncePerRendererAndNamedAfterItsSource)
{
    Shader& shader = MakeShader();
    Material& source = MakeMaterial(&shader);
    source.SetName("Gold");
    source.SetTag(GetShaderTagID("RenderType"), GetShaderTagID("Opaque"));
    // Only the instance id of this object matters, as the owner recorded in the copy, so another
    // material can play the renderer.
    Material& renderer = Keep(Material::CreateEmpty(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject));
    LogCapture log;
    const bool playing = IsWorldPlaying();
    // The warning belongs to edit mode, so playing is switched off for this one call and then
    // restored for later tests.
    SetWorldPlaying(false);
    Material* copy = Material::InstantiateForRenderer(&source, renderer, false);
    SetWorldPlaying(playing);
    // The copy was not made through the fixture, so it is added to the list by hand to be
    // destroyed with the rest.
    m_Objects.push_back(copy);
    EXPECT_TRUE(log.Contains("Instantiating material due to calling renderer.material during edit mode."));
    ASSERT_NE(&source, copy);
    EXPECT_STREQ("Gold (Instance)", copy->GetName());
    EXPECT_EQ(renderer.GetInstanceID(), copy->GetOwnerRendererID());
    EXPECT_EQ(source.GetTagValue(GetShaderTagID("RenderType")), copy->GetTagValue(GetShaderTagID("RenderType")));
    EXPECT_EQ(0.5f, copy->GetFloat(PropertyID("_Gloss")));
    // The copy already belongs to this renderer, so it is returned as it is and no second instance
    // is made.
    EXPECT_EQ(copy, Material::InstantiateForRenderer(copy, renderer, true));
    // The copy's data is its own.
    copy->SetFloat(PropertyID("_Gloss"), 2.0f);
    EXPECT_EQ(0.5f, source.GetFloat(PropertyID("_Gloss")));
}

TEST_F(MaterialTest, TagsAndKeywordsTravelByName)
{
    Shader& shader = MakeShader();
    Material& material = MakeMaterial(&shader);
    material.SetTag(GetShaderTagID("Zebra"), GetShaderTagID("Stripes"));
    material.SetShaderKeywords("FOG_ON");
    const std::vector<uint8_t> bytes = WriteObject(material);
    // Tag ids are numbers that depend on registration order. Finding the text in the bytes shows
    // that the name itself is stored.
    EXPECT_TRUE(Contains(bytes, "Zebra"));
    Material& loaded = Keep(Material::CreateEmpty(kInstantiateOrCreateFromCodeAwakeFromLoad, kMemBaseObject));
    ReadObject(bytes, loaded);
    loaded.AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(GetShaderTagID("Stripes"), loaded.GetTagValue(GetShaderTagID("Zebra")));
    // The keyword set is rebuilt from the stored names when the material is loaded.
    EXPECT_TRUE(loaded.GetSharedMaterialData().keywords.IsEnabled(ShaderKeyword::Create("FOG_ON")));
}

TEST_F(MaterialTest, SetPassCountsOneSetPassAndPutsTheKeywordsBack)
{
    Shader& shader = MakeShader();
    Material& material = MakeMaterial(&shader);
    material.SetShaderKeywords("KEYWORD_A");
    ShaderPassContext& context = GetShaderPassContext();
    // Taken by value, so it still holds the old state after SetPass has worked on the context. The
    // material's KEYWORD_A must not remain for whatever is drawn next.
    const ShaderKeywordSet before = context.keywords;
    // Read as a baseline, because only the increase of one is of interest.
    const int setPasses = m_Device.GetFrameStats().m_Frame.setPassCalls;
    material.SetPass(0, context, 0);
    EXPECT_EQ(setPasses + 1, m_Device.GetFrameStats().m_Frame.setPassCalls);
    EXPECT_EQ(before, context.keywords);
}

TEST_F(MaterialTest, TheScriptSetPassChecksTheIndexAgainstSubShaderZero)
{
    // Subshader 0 is above the LOD limit, so subshader 1 (two passes) is active.
    Shader::SetGlobalMaximumLOD(200);
    Shader& shader = MakeShader(kTwoSubShaders);
    ASSERT_NE(nullptr, shader.GetParsedShader());
    ASSERT_EQ(2, shader.GetParsedShader()->GetSubShaderCount());
    ASSERT_EQ(1, shader.GetParsedShader()->GetActiveSubShaderIndex());
    Material& material = MakeMaterial(&shader);
    material.SetName("Two");
    EXPECT_EQ(2, material.GetPassCount());
    LogCapture log;
    // Pass 1 exists in the active subshader, which has two, but the index is checked against
    // subshader 0, which has one. Only index 0 would get through.
    EXPECT_FALSE(material.SetPassFromScript(1));
    EXPECT_TRUE(log.Contains("Trying to access pass 1, but material 'Two' subshader (0) has only 1 valid passes."));
    // A negative index is refused as well.
    EXPECT_FALSE(material.SetPassFromScript(-1));
}
