/*
 * Covers what the GI solver is told about light: colour conversion, light records, and the hashes
 * that reveal a change. A light's hash serves as its key in the manager, so an edited light shows
 * up as one removed and another added. The environment hash chains the ambient settings, or the
 * skybox material's hash, with the intensity and a closing constant; an invalid hash means there
 * is no environment to use. FillEnvironment produces the matching cube of colours.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GI/GILights.h"
#include "Runtime/GI/SortedHashList.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Tests/Runtime/GI/GITestSupport.h"

namespace
{
using namespace gitests;

TEST(GIColourTests, SRGBToLinearKnownAnswers)
{
    // 0.04045 is the end of the curve's straight part, 0.04045 / 12.92. Above 1 the expected value
    // is 2 to the power 2.2; the sRGB formula would give about 4.95 for 2.
    EXPECT_NEAR(GammaToLinearSpace(0.5f), 0.21404114f, 1e-7f);
    EXPECT_NEAR(GammaToLinearSpace(0.04045f), 0.0031308f, 1e-7f);
    EXPECT_NEAR(GammaToLinearSpace(2.0f), 4.5947934f, 1e-6f);
    EXPECT_EQ(GammaToLinearSpace(1.0f), 1.0f);
}

TEST(GILightTests, SpotConeAngles)
{
    float outer = 0, inner = 0;
    // The angle goes in as degrees and both come out in radians. 30 degrees is 0.5236, so it is
    // not halved; the inner angle is about 21.8 degrees.
    SpotLightAngles(30.0f, outer, inner);
    EXPECT_NEAR(outer, 0.5235988f, 1e-7f);
    EXPECT_NEAR(inner, 0.3805181f, 1e-7f);
}

TEST(GILightTests, EnvironmentClosingConstant)
{
    // The constant is chained last into the environment hashes expected below, so another value
    // would change them for unchanged settings.
    EXPECT_EQ(kEnvironmentHashClosingConstant, 201507210u);
}

TEST(GILightTests, HashQuantisationSaturates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values are scaled by 1000. The -999 for -1 fits adding a half and cutting towards zero:
    // -999.5 becomes -999. 3e6 would be 3e9, beyond 32 bits, so it stops at the limit. Converting
    // NaN or an out-of-range float to an integer is undefined in C++, so these cases need answers
    // of their own.
    const struct { float value; int32_t expected; } cases[] = {
        {0.0f, 0}, {1.0f, 1000}, {-1.0f, -999}, {2147.0f, 2147000}, {3e6f, std::numeric_limits<int32_t>::max()},
        {-3e6f, std::numeric_limits<int32_t>::min()}, {nan, 0},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuantiseForHash(c.value), c.expected) << c.value;
}

class GILightFixture : public GIFixture
{
};

TEST_F(GILightFixture, AFarLightHashesAsOneAtTheSaturatedPosition)
{
    // 3e6 and 2147483.648, times 1000, both pass the largest 32-bit integer and end on the same
    // value. Lights that differ only beyond that distance therefore share a hash.
    Light& far = MakeLight(2, Vector3f(3e6f, 0, 0));
    Light& saturated = MakeLight(2, Vector3f(2147483.648f, 0, 0));
    Light& near = MakeLight(2, Vector3f(5, 0, 0));
    EXPECT_EQ(ComputeLightHash(far), ComputeLightHash(saturated));
    EXPECT_NE(ComputeLightHash(far), ComputeLightHash(near));
}

TEST_F(GILightFixture, DirectionalLightsHashWithoutTheirPosition)
{
    // Type 1 is directional and type 2 a point light. The same two positions are used for both
    // types, so position is the only difference within a pair.
    Light& a = MakeLight(1, Vector3f(1, 2, 3));
    Light& b = MakeLight(1, Vector3f(-7, 0, 9));
    Light& pointA = MakeLight(2, Vector3f(1, 2, 3));
    Light& pointB = MakeLight(2, Vector3f(-7, 0, 9));
    EXPECT_EQ(ComputeLightHash(a), ComputeLightHash(b));
    EXPECT_NE(ComputeLightHash(pointA), ComputeLightHash(pointB));
}

TEST_F(GILightFixture, LightKindsMapToTheSolversKinds)
{
    // An area light, type 3, has no solver kind: the conversion returns false, and its record is
    // not looked at.
    const struct { int type; bool sent; int kind; } cases[] = {
        {0, true, Enlighten::kSpotLight}, {1, true, Enlighten::kDirectionalLight}, {2, true, Enlighten::kPointLight},
        {3, false, 0},
    };
    Enlighten::LightFalloffTable falloff;
    FillLightFalloffTable(falloff);
    for (const auto& c : cases)
    {
        Light& light = MakeLight(c.type, Vector3f(1, 2, 3));
        Enlighten::LightRecord record;
        EXPECT_EQ(ConvertLightForSolver(light, ComputeLightHash(light), falloff, record), c.sent) << c.type;
        if (c.sent)
        {
            EXPECT_EQ(record.kind, c.kind) << c.type;
        }
        // Position is checked for spot and point lights only, as a directional light is defined by
        // its direction.
        if (c.sent && c.kind != Enlighten::kDirectionalLight)
        {
            EXPECT_EQ(record.position[0], 1.0f) << c.type;
        }
    }
}

TEST_F(GILightFixture, AreaLightsNeverTakePart)
{
    Light& area = MakeLight(3);
    Light& point = MakeLight(2);
    EXPECT_FALSE(LightTakesPartInGI(area, 4));
    EXPECT_TRUE(LightTakesPartInGI(point, 4));
    // The point light starts in a mode that takes part. Baked-only and real-time-only each take it
    // out.
    point.SetLightmapping(kLightmappingBakedOnly);
    EXPECT_FALSE(LightTakesPartInGI(point, 4));
    point.SetLightmapping(kLightmappingRealtimeOnly);
    EXPECT_FALSE(LightTakesPartInGI(point, 4));
}

TEST_F(GILightFixture, ChangingIntensityRemovesAndAddsTheLight)
{
    // The system is written and mapped before LoadGIData, which is called once here and not
    // repeated for the lights.
    WriteSystem(TestSystem{MakeHash(0x11, 1), MakeHash(0x3f, 2)});
    MapSystems({TestSystem{MakeHash(0x11, 1), MakeHash(0x3f, 2)}});
    Light& light = MakeLight(2, Vector3f(0, 0, 1));
    Manager().LoadGIData(folder.c_str());
    Manager().UpdateLights();
    ASSERT_EQ(Manager().GetLights().size(), 1u);
    // Copied rather than referenced, because the entry that holds this key is removed by the next
    // UpdateLights.
    const Hash128 before = Manager().GetLights().begin()->first;
    light.SetIntensity(2.0f);
    Manager().UpdateLights();
    // Still one light: the entry under the old hash has to go, not just a new one be added.
    ASSERT_EQ(Manager().GetLights().size(), 1u);
    EXPECT_NE(Manager().GetLights().begin()->first, before);
    EXPECT_EQ(Manager().GetLights().begin()->first, ComputeLightHash(light));
}

TEST_F(GILightFixture, EnvironmentHashFollowsTheAmbient)
{
    RenderSettings* render =
        static_cast<RenderSettings*>(CreateObjectFromClassID(RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    render->Reset();
    GISettings gi;
    // Mode 1 blends sky, equator and ground colours, so changing the ground alone must change the
    // hash.
    render->m_AmbientMode = 1;
    render->m_AmbientIntensity = 1.0f;
    render->m_AmbientSkyColor = ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f);
    const Hash128 trilight = GetEnvironmentHash(&gi, render, 0);
    EXPECT_TRUE(trilight.IsValid());
    render->m_AmbientGroundColor = ColorRGBAf(0.9f, 0.1f, 0.1f, 1.0f);
    EXPECT_NE(GetEnvironmentHash(&gi, render, 0), trilight);
    // Zero intensity gives an invalid hash, and so does switching real-time lightmaps off below.
    // Each is restored before the next check, so one cause is tested at a time.
    render->m_AmbientIntensity = 0.0f;
    EXPECT_FALSE(GetEnvironmentHash(&gi, render, 0).IsValid());
    render->m_AmbientIntensity = 1.0f;
    gi.m_EnableRealtimeLightmaps = false;
    EXPECT_FALSE(GetEnvironmentHash(&gi, render, 0).IsValid());
    gi.m_EnableRealtimeLightmaps = true;
    render->m_AmbientMode = 3;
    render->m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 1);
    // A black flat sky: only the intensity and the closing constant, from zero.
    const float intensity = 1.0f;
    // The ground colour is still the reddish one set above, so a flat sky must leave it out of the
    // hash.
    const Hash128 expected = ChainValue(ChainValue(Hash128(), intensity), kEnvironmentHashClosingConstant);
    EXPECT_EQ(GetEnvironmentHash(&gi, render, 0), expected);
    // Six faces of 8 by 8 pixels with four floats each. A face takes 64 * 4 floats, so +Y, face 2,
    // starts at 512 and -Y, face 3, at 768.
    std::vector<float> buffer(6 * 8 * 8 * 4);
    render->m_AmbientMode = 1;
    ASSERT_TRUE(FillEnvironment(*render, 8, buffer.data()));
    // +Y is the sky, -Y the ground, the rest the equator.
    EXPECT_NEAR(buffer[2 * 64 * 4], GammaToLinearSpace(0.0f), 1e-6f);
    // The colour is rounded to a whole 255th before conversion: 0.9 becomes 230/255. The sky was
    // set to black above, hence 0 on +Y.
    EXPECT_NEAR(buffer[3 * 64 * 4], GammaToLinearSpace(std::round(0.9f * 255.0f) / 255.0f), 1e-6f);
    EXPECT_EQ(buffer[3], 1.0f);
    DeleteObject(render);
}
}  // namespace

namespace
{
using namespace gitests;

class SkyboxHashTests : public GIFixture
{
protected:
    // The fixture keeps ownership and deletes the material in TearDown, so a test must not delete
    // it.
    Material* MakeMaterial()
    {
        Material* material =
            static_cast<Material*>(CreateObjectFromClassID(Material::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        material->Reset();
        m_Materials.push_back(material);
        return material;
    }
    void TearDown() override
    {
        for (Material* material : m_Materials)
            DeleteObject(material);
        GIFixture::TearDown();
    }

private:
    std::vector<Material*> m_Materials;
};

TEST_F(SkyboxHashTests, MaterialHashIgnoresPropertyOrderButNotValues)
{
    Material* a = MakeMaterial();
    Material* b = MakeMaterial();
    const FastPropertyName exposure(FastPropertyName::IDFromName("_Exposure"));
    const FastPropertyName tint(FastPropertyName::IDFromName("_Tint"));
    // The two materials get equal values in opposite order.
    a->GetSavedProperties().m_Floats[exposure] = 1.5f;
    a->GetSavedProperties().m_Colors[tint] = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    b->GetSavedProperties().m_Colors[tint] = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    b->GetSavedProperties().m_Floats[exposure] = 1.5f;
    EXPECT_EQ(ComputeMaterialContentHash(*a), ComputeMaterialContentHash(*b));
    b->GetSavedProperties().m_Floats[exposure] = 2.0f;
    EXPECT_NE(ComputeMaterialContentHash(*a), ComputeMaterialContentHash(*b));
    // Puts the exposure back, so the flags flipped on the next line are the only difference left.
    b->GetSavedProperties().m_Floats[exposure] = 1.5f;
    b->SetLightmapFlags(b->GetLightmapFlags() ^ 2);
    EXPECT_NE(ComputeMaterialContentHash(*a), ComputeMaterialContentHash(*b));
}

TEST_F(SkyboxHashTests, TheSunsDirectionChangesTheSkyboxHash)
{
    Material* sky = MakeMaterial();
    // This half turn reverses the z axis, so the sun's direction differs from the one used when
    // there is no sun.
    Light& sun = MakeLight(1, Vector3f(0, 0, 0), Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    const Hash128 noSun = ComputeSkyboxHash(*sky, nullptr);
    EXPECT_NE(ComputeSkyboxHash(*sky, &sun), noSun);
    Light& ahead = MakeLight(1);
    // The identity rotation points the sun along (0, 0, -1), as no sun does.
    EXPECT_EQ(ComputeSkyboxHash(*sky, &ahead), noSun);
}

TEST_F(SkyboxHashTests, SkyboxEnvironmentChainsTheSkyboxHash)
{
    RenderSettings* render =
        static_cast<RenderSettings*>(CreateObjectFromClassID(RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    render->Reset();
    Material* sky = MakeMaterial();
    render->m_AmbientMode = 0;
    render->m_AmbientIntensity = 1.25f;
    render->SetSkyboxMaterial(sky);
    GISettings gi;
    const Hash128 skyHash = ComputeSkyboxHash(*sky, render->GetSun());
    // The order is part of the result: the skybox's hash, the integer 1, the intensity, then the
    // closing constant.
    Hash128 expected = ChainHash(Hash128(), skyHash.bytes, 16);
    expected = ChainValue(expected, (int32_t)1);
    expected = ChainValue(expected, 1.25f);
    expected = ChainValue(expected, kEnvironmentHashClosingConstant);
    EXPECT_EQ(GetEnvironmentHash(&gi, render, kLinearColorSpace), expected);
    // The null device cannot render into a texture: the capture fails and
    // the solver's environment is cleared instead.
    std::vector<float> buffer(6 * 8 * 8 * 4);
    EXPECT_FALSE(FillEnvironment(*render, 8, buffer.data()));
    // The settings go first; the material they point to is deleted later, in TearDown.
    DeleteObject(render);
}
}  // namespace
