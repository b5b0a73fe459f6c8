/*
 * Checks how render settings reach the global shader state. Most tests write fields on the
 * fixture's `settings` object, call a method that pushes them, and read the result back through
 * global vectors, keywords or the ambient probe in use. Those globals and the colour space hook
 * keep their values between the steps of a test, so a later expectation often rests on an earlier
 * push. The remaining tests cover the switch of the active scene, the texels of the built-in
 * attenuation and halo textures, and the texture bound for a light type.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Lighting/EnabledLightList.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightPassSetup.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Lighting/ReflectionProbeRegistry.h"
#include "Runtime/Objects/RuntimeSceneManager.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"

using namespace lightingtests;

namespace
{
typedef RenderSettingsFixture RenderSettingsApplyTests;

// Builds a full probe from the sparse list, so coefficients that are not listed are expected to be
// zero rather than ignored. An index is the flat position across the three colour channels, nine
// coefficients apart: 0, 9 and 18 are the constant terms of red, green and blue.
void ExpectProbe(const SphericalHarmonicsL2& probe, std::initializer_list<std::pair<int, float>> expected)
{
    SphericalHarmonicsL2 all;
    all.SetZero();
    for (const auto& [index, value] : expected)
        all.sh[index] = value;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_NEAR(all.sh[i], probe.sh[i], 1e-6f) << i;
}
}

// The rows share one settings object and run in order, so a value or keyword left over from the
// previous row shows up as a failure in the next.
TEST_F(RenderSettingsApplyTests, FogPushesItsValuesAndExactlyOneKeyword)
{
    const struct
    {
        const char* name;
        bool fog;
        int mode;
        float density, start, end;
        // In the exponential modes params holds density / sqrt(ln 2) in x and density / ln 2 in y:
        // 0.5 gives 0.6005612 and 0.7213475. In linear mode z is -1 / (end - start) and w is end /
        // (end - start): 10 to 110 gives -0.01 and 1.1. With start equal to end both stay 0, which
        // avoids the division by zero.
        Vector4f start4, end4, density4, params;
        // Null means that none of the three fog keywords may be on.
        const char* keyword;
    } rows[] = {
        {"off", false, 3, 0.3f, 1.0f, 2.0f, Vector4f(10000, 10000, 10000, 10000), Vector4f(20000, 20000, 20000, 20000),
            Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), nullptr},
        {"exp2", true, 3, 0.01f, 0.0f, 300.0f, Vector4f(0, 0, 0, 0), Vector4f(300, 300, 300, 300),
            Vector4f(0.01f, 0.01f, 0.01f, 0.01f), Vector4f(0.012011224f, 0.014426949f, 0, 0), "FOG_EXP2"},
        {"exp", true, 2, 0.5f, 0.0f, 300.0f, Vector4f(0, 0, 0, 0), Vector4f(300, 300, 300, 300),
            Vector4f(0.5f, 0.5f, 0.5f, 0.5f), Vector4f(0.6005612f, 0.7213475f, 0, 0), "FOG_EXP"},
        {"linear", true, 1, 0.0f, 10.0f, 110.0f, Vector4f(10, 10, 10, 10), Vector4f(110, 110, 110, 110),
            Vector4f(0, 0, 0, 0), Vector4f(0, 0, -0.01f, 1.1f), "FOG_LINEAR"},
        {"linear without range", true, 1, 0.0f, 20.0f, 20.0f, Vector4f(20, 20, 20, 20), Vector4f(20, 20, 20, 20),
            Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), "FOG_LINEAR"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        settings->m_Fog = row.fog;
        settings->m_FogMode = row.mode;
        settings->m_FogDensity = row.density;
        settings->m_LinearFogStart = row.start;
        settings->m_LinearFogEnd = row.end;
        settings->UpdateShaderGlobals();
        ExpectVector(row.start4, BuiltinVector("kemra_FogStart"));
        ExpectVector(row.end4, BuiltinVector("kemra_FogEnd"));
        ExpectVector(row.density4, BuiltinVector("kemra_FogDensity"));
        ExpectVector(row.params, BuiltinVector("kemra_FogParams"));
        // The global mode reads 0 while fog is off, even though the field still holds 3 in that
        // row.
        EXPECT_EQ(row.fog ? row.mode : 0, GetGlobalFogMode());
        // All three keywords are checked, not just the expected one, because a stale keyword
        // beside the right one would otherwise go unnoticed.
        for (const char* keyword : {"FOG_LINEAR", "FOG_EXP", "FOG_EXP2"})
            EXPECT_EQ(row.keyword != nullptr && std::strcmp(row.keyword, keyword) == 0, GlobalKeyword(keyword)) << keyword;
    }
}

TEST_F(RenderSettingsApplyTests, TheFogColourIsLinearisedInLinearSpaceOnly)
{
    settings->m_FogColor = ColorRGBAf(0.8f, 0.4f, 0.2f, 1.0f);
    settings->UpdateShaderGlobals();
    ExpectVector(Vector4f(0.8f, 0.4f, 0.2f, 1.0f), BuiltinVector("kemra_FogColor"));
    // The field is not touched between the two pushes; the conversion happens during the push. Red
    // 0.8 becomes 0.60382736, while alpha stays 1.
    SetActiveColorSpaceHook(&LinearSpace);
    settings->UpdateShaderGlobals();
    ExpectVector(Vector4f(0.60382736f, 0.13286832f, 0.033104766f, 1.0f), BuiltinVector("kemra_FogColor"));
}

TEST_F(RenderSettingsApplyTests, TheSettersStoreUnclampedAndPushAtOnce)
{
    // The keyword shows that the fixture leaves the fog mode at exponential squared, since no mode
    // is set here.
    settings->SetUseFog(true);
    EXPECT_TRUE(GlobalKeyword("FOG_EXP2"));
    settings->SetFogDensity(5.0f);
    EXPECT_EQ(5.0f, settings->GetFogDensity());
    EXPECT_FLOAT_EQ(5.0f * 1.2011224f, BuiltinVector("kemra_FogParams").x);
    // An end in front of the start is accepted as given: -4 and -8 arrive in the globals without
    // being swapped or raised to zero.
    settings->SetLinearFogStart(-4.0f);
    settings->SetLinearFogEnd(-8.0f);
    EXPECT_EQ(-8.0f, BuiltinVector("kemra_FogEnd").w);
    EXPECT_EQ(-4.0f, BuiltinVector("kemra_FogStart").x);
    settings->SetFogColor(ColorRGBAf(2.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(2.0f, BuiltinVector("kemra_FogColor").x);
    settings->SetUseFog(false);
    EXPECT_FALSE(GlobalKeyword("FOG_EXP2"));
    // Turning fog off replaces the pushed start of -4 with the far value 10000.
    EXPECT_EQ(10000.0f, BuiltinVector("kemra_FogStart").y);
}

TEST_F(RenderSettingsApplyTests, TheAmbientProbeInUseFollowsTheAmbientMode)
{
    // Reset defaults, mode 0 without a skybox: the sky colour as a constant term.
    settings->UpdateAmbientProbe();
    ExpectProbe(settings->GetAmbientProbeInUse(), {{0, 0.036967587f}, {9, 0.042149454f}, {18, 0.054553833f}});

    // The same in linear space: the probe is linear in every colour space.
    SetActiveColorSpaceHook(&LinearSpace);
    settings->UpdateAmbientProbe();
    ExpectProbe(settings->GetAmbientProbeInUse(), {{0, 0.036967587f}, {9, 0.042149454f}, {18, 0.054553833f}});

    // The linear hook is still set from the step above. The gradient adds coefficients 1, 6 and 8
    // to the constant term of each channel, hence 10, 15, 17 for green and 19, 24, 26 for blue.
    settings->m_AmbientMode = RenderSettings::kAmbientTrilight;
    settings->UpdateAmbientProbe();
    ExpectProbe(settings->GetAmbientProbeInUse(),
        {{0, 0.016092159f}, {1, 0.015668782f}, {6, -0.001174263f}, {8, -0.0035227865f}, {9, 0.018299291f},
            {10, 0.018265478f}, {15, -0.0012341928f}, {17, -0.0037025763f}, {18, 0.0219063f}, {19, 0.024397578f},
            {24, -0.001868085f}, {26, -0.0056042522f}});

    // A custom probe is handed over coefficient by coefficient without conversion, so the
    // comparison is exact although linear space is active.
    settings->m_AmbientMode = RenderSettings::kAmbientCustom;
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        settings->m_AmbientProbe.sh[i] = (float)i;
    settings->UpdateAmbientProbe();
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        EXPECT_EQ((float)i, settings->GetAmbientProbeInUse().sh[i]);
}

TEST_F(RenderSettingsApplyTests, SetupAmbientWritesTheColoursAndHalfTheSkyAsTheLightModelAmbient)
{
    settings->m_AmbientIntensity = 2.0f;
    settings->m_AmbientSkyColor = ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f);
    settings->SetupAmbient();
    // Colours are multiplied by the intensity, which is also stored in w: sky red 0.2 * 2 = 0.4.
    // The light model ambient is half of that scaled sky, 0.2 again, with w fixed at 1.
    ExpectVector(Vector4f(0.4f, 0.6f, 0.8f, 2.0f), BuiltinVector("kemra_AmbientSky"));
    ExpectVector(Vector4f(0.228f, 0.25f, 0.266f, 2.0f), BuiltinVector("kemra_AmbientEquator"));
    ExpectVector(Vector4f(0.094f, 0.086f, 0.07f, 2.0f), BuiltinVector("kemra_AmbientGround"));
    ExpectVector(Vector4f(0.2f, 0.3f, 0.4f, 1.0f), BuiltinVector("glstate_lightmodel_ambient"));

    SetActiveColorSpaceHook(&LinearSpace);
    settings->SetupAmbient();
    // The order matters in linear space: the intensity is applied first and the product is
    // converted, so red is the conversion of 0.4 and not twice the conversion of 0.2. The halving
    // for the light model ambient comes after the conversion.
    const float r = GammaToLinearSpace(0.4f), g = GammaToLinearSpace(0.6f), b = GammaToLinearSpace(0.8f);
    ExpectVector(Vector4f(r, g, b, 2.0f), BuiltinVector("kemra_AmbientSky"));
    ExpectVector(Vector4f(0.5f * r, 0.5f * g, 0.5f * b, 1.0f), BuiltinVector("glstate_lightmodel_ambient"));
}

TEST_F(RenderSettingsApplyTests, ApplyingSetsTheGlobalTexturesAndTheSkyReflection)
{
    ASSERT_NE(nullptr, GetEnabledLightList());
    ASSERT_NE(nullptr, GetReflectionProbeRegistry());
    ASSERT_NE(nullptr, GetBuiltinAttenuationTexture());
    settings->m_ReflectionIntensity = 0.25f;
    settings->m_Fog = true;
    settings->ApplyRenderSettings();
    EXPECT_TRUE(GlobalKeyword("FOG_EXP2"));
    EXPECT_EQ(0.25f, GetReflectionProbeRegistry()->GetSkyIntensity());
    EXPECT_EQ(nullptr, GetReflectionProbeRegistry()->GetSkyReflection());
    EXPECT_EQ(nullptr, settings->GetSpotCookie());
    EXPECT_EQ(nullptr, settings->GetSun());
}

TEST_F(RenderSettingsApplyTests, AwakeFromLoadAppliesOnlyInDefaultModeForTheActiveSettings)
{
    settings->m_Fog = true;
    settings->m_FogMode = RenderSettings::kFogLinear;
    RenderSettings* other = Make();
    other->m_Fog = true;
    other->m_FogMode = RenderSettings::kFogExp;

    // The setter pushes fog off and so clears the keywords; writing the field directly afterwards
    // leaves the globals behind the object. A keyword that appears later can therefore come only
    // from an awake call. The two objects use different modes so that the keyword tells which one
    // was applied.
    settings->SetUseFog(false);
    settings->m_Fog = true;
    settings->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_FALSE(GlobalKeyword("FOG_LINEAR"));
    other->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(GlobalKeyword("FOG_EXP"));
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(GlobalKeyword("FOG_LINEAR"));
}

TEST_F(RenderSettingsApplyTests, MakingASceneActivePushesItsFogAndALoadedSceneDoesNot)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    KemraScene* first = scenes.CreateScene();
    KemraScene* second = scenes.CreateScene();
    RenderSettings* firstSettings = Make();
    firstSettings->m_FogColor = ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f);
    RenderSettings* secondSettings = Make();
    secondSettings->m_FogColor = ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f);
    // Scene managers are stored by their offset from the first scene settings class, not by the
    // class identifier itself.
    const int slot = kRenderSettings - kSceneSettings;
    first->SetLevelManager(slot, firstSettings->GetInstanceID());
    second->SetLevelManager(slot, secondSettings->GetInstanceID());
    first->SetState(KemraScene::kLoaded);

    KemraScene* previous = scenes.GetActiveScene();
    ASSERT_TRUE(scenes.SetActiveScene(first));
    EXPECT_EQ(0.1f, BuiltinVector("kemra_FogColor").x);
    // Loaded beside the active scene (as an additive load leaves it): nothing is pushed.
    second->SetState(KemraScene::kLoaded);
    EXPECT_EQ(0.1f, BuiltinVector("kemra_FogColor").x);
    ASSERT_TRUE(scenes.SetActiveScene(second));
    EXPECT_EQ(0.9f, BuiltinVector("kemra_FogColor").x);
    EXPECT_EQ(secondSettings, GetRenderSettings());

    // The scene manager outlives this test, so the earlier active scene is put back first. The
    // slots are then cleared, so that the two scenes no longer refer to the settings objects when
    // they are removed.
    if (previous != nullptr)
        scenes.SetActiveScene(previous);
    first->SetLevelManager(slot, 0);
    second->SetLevelManager(slot, 0);
    scenes.RemoveScene(first);
    scenes.RemoveScene(second);
}

TEST(BuiltinTexturesTests, TheAttenuationAndHaloTexelsFollowTheirCurves)
{
    EXPECT_EQ(65535u, BuiltinAttenuationTexel(0, 1024, 65535.0f));
    // Texel 1 agrees with 1 / (1 + 25x) at x = 1/1024, about 0.97617: that is 63973 of 65535, and
    // 248.9 of 255, rounded to 249. At the far end the same formula would still give about 2523,
    // so the expected 7 shows that the ramp is also faded towards zero.
    EXPECT_EQ(63973u, BuiltinAttenuationTexel(1, 1024, 65535.0f));
    EXPECT_EQ(7u, BuiltinAttenuationTexel(1023, 1024, 65535.0f));
    EXPECT_EQ(255u, BuiltinAttenuationTexel(0, 1024, 255.0f));
    EXPECT_EQ(249u, BuiltinAttenuationTexel(1, 1024, 255.0f));
    EXPECT_EQ(0u, BuiltinAttenuationTexel(1023, 1024, 255.0f));
    EXPECT_EQ(255, BuiltinHaloTexel(32, 32, 64, 64));
    EXPECT_EQ(0, BuiltinHaloTexel(0, 0, 64, 64));
    // Column 16 lies halfway between the left edge and the centre at column 32.
    EXPECT_EQ(195, BuiltinHaloTexel(16, 32, 64, 64));
}

TEST(BuiltinTexturesTests, TheTexturesAreMadeOnceWithTheirTexels)
{
    Texture2D* attenuation = GetBuiltinAttenuationTexture();
    Texture2D* halo = GetBuiltinHaloTexture();
    ASSERT_NE(nullptr, attenuation);
    ASSERT_NE(nullptr, halo);
    // A repeated initialisation must keep the existing textures, since pointers fetched earlier
    // stay in use.
    InitializeBuiltinTextures();
    EXPECT_EQ(attenuation, GetBuiltinAttenuationTexture());
    EXPECT_STREQ("KemraAttenuation", attenuation->GetName());
    EXPECT_STREQ("KemraHalo", halo->GetName());
    EXPECT_EQ(1024, attenuation->GetDataWidth());
    EXPECT_EQ(64, halo->GetDataHeight());
    const uint8_t* texels = attenuation->GetRawImageData();
    ASSERT_NE(nullptr, texels);
    // The ramp may be stored with 16 or 8 bits per texel, so the second texel starts at byte 2 or
    // byte 1. The 16-bit value is copied out because the raw data is a byte pointer.
    if (attenuation->GetStoredFormat() == kTexFormatAlphaLum16)
    {
        uint16_t second;
        std::memcpy(&second, texels + 2, 2);
        EXPECT_EQ(63973, second);
    }
    else
    {
        EXPECT_EQ(kTexFormatAlpha8, attenuation->GetStoredFormat());
        EXPECT_EQ(249, texels[1]);
    }
    EXPECT_EQ(195, halo->GetRawImageData()[32 * 64 + 16]);
}

TEST_F(RenderSettingsApplyTests, EachLightTypeBindsItsLightTexture)
{
    Texture2D* spotCookie = static_cast<Texture2D*>(
        CreateObjectFromClassID(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    spotCookie->Reset();
    spotCookie->InitTexture(8, 8, kTexFormatRGBA32);
    settings->m_SpotCookie = PPtr<Texture2D>(spotCookie);
    // Must hold before the table is built: a null ramp would turn the point row into one that
    // expects no texture.
    ASSERT_NE(nullptr, GetBuiltinAttenuationTexture());
    const struct
    {
        const char* name;
        int type;
        const Texture* expected;
    } rows[] = {
        {"spot: the default spot cookie", kLightSpot, spotCookie},
        {"point: the attenuation ramp", kLightPoint, GetBuiltinAttenuationTexture()},
        {"directional: nothing", kLightDirectional, nullptr},
        {"area: nothing", kLightArea, nullptr},
    };
    const int lightTexture = FastPropertyName::IDFromName("_LightTexture0");
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        SharedLightData* light = KEMRA_NEW(SharedLightData, kMemRenderer)();
        light->m_Type = row.type;
        light->m_Intensity = 2.0f;
        light->Precalc();
        // A fresh context per row keeps a texture bound for the previous light from being found
        // for a type that binds none.
        ShaderPassContext context;
        SetupLightTexture(*light, 0.5f, context);
        // The intensity 2 and the factor 0.5 passed in cancel out, which leaves a colour of 1.
        lightingtests::ExpectVector(Vector4f(1, 1, 1, 1), lightingtests::BuiltinVector("_LightColor0"));
        const int at = context.properties.FindPropertyIndex(lightTexture, ShaderPropertySheet::kTexture);
        if (row.expected == nullptr)
            EXPECT_EQ(-1, at);
        else
        {
            ASSERT_GE(at, 0);
            EXPECT_EQ(row.expected->GetTextureID(), context.properties.GetValueAt<TextureEnvironment>(at).textureID);
        }
        light->Release(kMemRenderer);
    }
    // The settings drop their reference before the cookie is destroyed, so they never point at a
    // dead texture.
    settings->m_SpotCookie = PPtr<Texture2D>();
    DestroyObjectImmediate(spotCookie, false);
}
